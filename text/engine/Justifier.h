// Justification rule sets: which atoms are spaces, which spacing rule holds
// between two neighbouring atoms, which atoms hang at a line end and which
// break candidate to keep. The line breaker asks them (LineBreaker.h).
#pragma once

#include "text/engine/EngineStatus.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace qel::textengine {

struct LocaleRecord;
class WidthAccumulator;

// Factors in ems of the element size (21.11: 2048 = 1 em); levels order
// which rules stretch or shrink first; priority -1 is none.
struct SpacingRule {
    int32_t shrinkLevel = 0;
    int32_t minimum = 0;
    int32_t optimum = 0;
    int32_t maximum = 0;
    int32_t stretchLevel = 0;
    int32_t priority = -1;
};

// Justification modes of a paragraph's lines.
enum JustificationMode : int32_t {
    kJustifyNone = 0,
    kJustifyAllButLast = 1,
    kJustifyAll = 2,
    kJustifyAllButMandatoryBreak = 3,
};

// Spacing classes of the space rule set.
enum SpaceClass : uint8_t {
    kSpaceOther = 0,
    kSpaceTab = 1,
    kSpaceMandatoryBreak = 2,
    kSpaceBreaking = 5,
    kSpaceFixed = 6,
    kSpaceThinFixed = 7,
};

class LayoutServices {
public:
    virtual ~LayoutServices() = default;
    int32_t justificationMode() const { return mode_; }
    void setJustificationMode(int32_t mode) { mode_ = mode; }

    // The class of atom [start, end) of text; sets *unbreakableAfter when the
    // boundary after the atom must not break (French spacing).
    virtual uint8_t classifyAtom(const uint32_t* text, size_t length, size_t start, size_t end, bool vertical,
                                 bool* unbreakableAfter) const = 0;
    virtual bool isDeferred(uint8_t cls) const = 0;
    // East Asian punctuation class of a character: where the ink of a
    // full-width glyph sits (0 right half, 1 middle, 2 left half), 3 none.
    virtual int punctuationClassOf(uint32_t, bool) const { return 3; }
    virtual bool ownRule(uint8_t cls, SpacingRule* rule) const = 0;
    // side 0: own right side, 1: own left side.
    virtual bool pairRule(uint8_t own, uint8_t neighbour, int side, SpacingRule* rule) const = 0;
    virtual bool trackingApplies(uint8_t own, uint8_t neighbour, int side) const = 0;
    virtual bool mayMeasureWithoutSpacing() const = 0;
    virtual bool mustMeasureSpacing(const WidthAccumulator& accumulator) const = 0;
    // Keep the fitting break (true) or take the overflowing candidate.
    // classAt gives the spacing class of the atom starting at a text index.
    virtual bool keepFittingBreak(const WidthAccumulator& fitting, uint8_t classAtFittingEnd,
                                  const WidthAccumulator& overflow, uint8_t classBeforeOverflowEnd, int32_t width) const;

protected:
    int32_t mode_ = kJustifyAllButLast;
};

// Word spaces stretch and shrink; letter spacing where the language needs
// it; French spacing before and after some punctuation.
class SpaceJustifierServices final : public LayoutServices {
public:
    explicit SpaceJustifierServices(const LocaleRecord* locale);
    // Class index 1 is the breaking space; the factors are multiples of the
    // space's own width (21.11).
    void setSpaceRule(int classIndex, int32_t minimum, int32_t optimum, int32_t maximum);
    void setLetterSpacingRule(int32_t minimum, int32_t optimum, int32_t maximum);
    bool french() const { return french_; }

    uint8_t classifyAtom(const uint32_t* text, size_t length, size_t start, size_t end, bool vertical,
                         bool* unbreakableAfter) const override;
    bool isDeferred(uint8_t cls) const override;
    bool ownRule(uint8_t cls, SpacingRule* rule) const override;
    bool pairRule(uint8_t own, uint8_t neighbour, int side, SpacingRule* rule) const override;
    bool trackingApplies(uint8_t own, uint8_t neighbour, int side) const override;
    bool mayMeasureWithoutSpacing() const override { return letterSpacing_.maximum == 0; }
    bool mustMeasureSpacing(const WidthAccumulator& accumulator) const override;

private:
    bool french_ = false;
    SpacingRule breakingSpace_{0, 1024, 2048, 3072, 0, 0};
    SpacingRule fixedSpace_{1, 2048, 2048, 2048, 1, 1};
    SpacingRule thinFixedSpace_{1, 1024, 1024, 1024, 1, 1};
    SpacingRule letterSpacing_{2, 0, 0, 0, 2, 2};
};

enum EastAsianStyle : int32_t {
    kPushInKinsoku = 0,
    kPushOutOnly = 1,
    kPrioritizeLeastAdjustment = 2,
};

// Japanese and Chinese punctuation classes with pairwise spacing rules and
// line-start and line-end (kinsoku) choices.
class EastAsianJustifierServices final : public LayoutServices {
public:
    EastAsianJustifierServices() = default;
    void setJustificationStyle(int32_t style) { style_ = style; }
    int32_t justificationStyle() const { return style_; }
    void setDeferIdeographicSpaces(bool on) { deferIdeographicSpaces_ = on; }

    // 0 ink in the right half (opening), 1 centred, 2 left half (closing),
    // 3 whole em.
    static int punctuationClass(uint32_t c, bool vertical);
    static uint8_t characterClass(uint32_t c, bool vertical);

    uint8_t classifyAtom(const uint32_t* text, size_t length, size_t start, size_t end, bool vertical,
                         bool* unbreakableAfter) const override;
    bool isDeferred(uint8_t cls) const override;
    int punctuationClassOf(uint32_t c, bool vertical) const override { return punctuationClass(c, vertical); }
    bool ownRule(uint8_t, SpacingRule*) const override { return false; }
    bool pairRule(uint8_t own, uint8_t neighbour, int side, SpacingRule* rule) const override;
    bool trackingApplies(uint8_t own, uint8_t neighbour, int side) const override;
    bool mayMeasureWithoutSpacing() const override { return false; }
    bool mustMeasureSpacing(const WidthAccumulator&) const override { return true; }
    bool keepFittingBreak(const WidthAccumulator& fitting, uint8_t classAtFittingEnd, const WidthAccumulator& overflow,
                          uint8_t classBeforeOverflowEnd, int32_t width) const override;

private:
    int32_t style_ = kPushInKinsoku;
    bool deferIdeographicSpaces_ = true;
};

} // namespace qel::textengine

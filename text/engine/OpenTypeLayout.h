// OpenType layout lookups ("GSUB" and "GPOS") over a run of glyph elements.
#pragma once

#include "text/engine/EngineFont.h"

#include <vector>

namespace qel::textengine {

struct GlyphElement {
    uint32_t glyph = 0;
    uint32_t cluster = 0;      // index of the first character it came from
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t advance = 0;
    int32_t vAdvance = 0;
    uint32_t mask = 0;         // features allowed at this element (bit per requested feature)
    uint16_t ligId = 0;
    uint16_t ligComponents = 1;
    uint8_t level = 0;         // bidi level
    bool atomStart = true;     // starts a cluster of base and marks
    bool attached = false;
    bool unpositioned = true;
    uint8_t category = 0;      // shaper's own class (Arabic joining form, Indic category)
    uint8_t syllable = 0;
    uint8_t ligLevel = 2;      // ligature level of the boundary before this element
    uint8_t kernFlag = 1;      // kerning flag of the boundary before this element
    uint8_t joiner = 2;        // Indic joiner state of the boundary before: 0 ZWNJ, 1 ZWJ, 2 none
    bool wordStart = false;    // a word boundary lies before this element
    bool zeroAdvance = false;
    bool isSpace = false;      // synthesized space: keeps its width, never substituted
    uint8_t caseCode = 0;      // typographic case code, read by the case features' filter
};

// Bounds against hostile fonts: nesting depth of contextual lookups,
// subtable applications allowed per element of the run over all lookups,
// how far substitutions may grow a run, and how far back a mark looks
// for its base.
constexpr int kMaxLookupNesting = 8;
constexpr uint64_t kLayoutOpsPerElement = 16384;
constexpr size_t kMaxGrowthFactor = 16;
constexpr size_t kMaxMarkBaseDistance = 256;

// The elements of a run, held with a gap at the last edit: the lookups
// walk forward, so substitutions that add or remove elements move only the
// elements between two edits, and a long run stays linear.
class ElementArray {
public:
    size_t size() const { return buf_.size() - gapLen_; }
    GlyphElement& operator[](size_t i) { return buf_[i < gapStart_ ? i : i + gapLen_]; }
    const GlyphElement& operator[](size_t i) const { return buf_[i < gapStart_ ? i : i + gapLen_]; }
    void insert(size_t pos, const GlyphElement* items, size_t n);
    void erase(size_t pos);
    // Empties the array, keeping its storage for the next run.
    void clear() {
        buf_.clear();
        gapStart_ = gapLen_ = 0;
    }
    // The elements as a plain vector (closes the gap).
    std::vector<GlyphElement>& vec();
    const std::vector<GlyphElement>& vec() const { return const_cast<ElementArray*>(this)->vec(); }

private:
    void moveGap(size_t pos);
    std::vector<GlyphElement> buf_;
    size_t gapStart_ = 0;
    size_t gapLen_ = 0;
};

struct ElementStore {
    ElementArray elements;
    EngineStatus status = 0;
    // Bounds against hostile fonts: growth of the run by substitutions and
    // the work done by one application run.
    size_t maxElements = 0;             // 0: set from the run's size on first use
    uint64_t operationBudget = kBudgetUnset;
    bool budgetExhausted = false;       // lookups stopped early on a hostile font
    static constexpr uint64_t kBudgetUnset = ~uint64_t(0);
};

struct LayoutRequest {
    uint32_t table;            // "GSUB" or "GPOS"
    uint32_t script;
    uint32_t language;
    const uint32_t* features;  // requested feature tags, in order
    uint32_t featureCount;
    // Match filter: given the matched positions and the bits (bit i =
    // features[i]) of the features the lookup belongs to, answers whether
    // the lookup may act there. None: every match applies.
    bool (*filter)(void* user, const ElementStore&, const size_t* positions, size_t count, uint32_t features) = nullptr;
    void* filterUser = nullptr;
    // Glyphs set down a column (GPOS): +1 turned a quarter counter-clockwise
    // (upright in a line run down), -1 the other way, 0 along a row. Marks
    // then attach across the vertical advances of the glyphs between.
    int8_t vertical = 0;
};


bool layoutHasScript(EngineStatus*, EngineFont*, bool gsub, uint32_t script);
bool layoutFeaturesApply(EngineStatus*, EngineFont*, const LayoutRequest&);
// Runs the lookups of the request over elements [start, end); returns the new end.
size_t applyLayoutFeatures(EngineFont*, const LayoutRequest&, ElementStore&, size_t start, size_t end);

} // namespace qel::textengine

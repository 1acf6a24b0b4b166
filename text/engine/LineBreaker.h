// Paragraph layout: analysis of one paragraph (bidi levels, shaping per
// run, atoms, break opportunities, spacing classes), line breaking with
// tab stops and justification, and the composed lines in visual order.
#pragma once

#include "text/engine/Justifier.h"
#include "text/engine/Shaper.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qel::textengine {

// How far a line must be stretched or shrunk to reach a width: the lowest
// adjustment level that reaches it (INT_MAX when none does) and the amount
// (the ratio within that level, or the shortfall).
struct Adjustment {
    int32_t level = 0;
    int64_t amount = 0;
};

// The solution of an accumulator for a target width.
struct WidthSolution {
    int direction = 0;                // +1 stretching, -1 shrinking, 0 natural
    static constexpr int kLevels = 8; // adjustment levels a rule may name
    int32_t fraction[kLevels] = {};   // share of each level used, 1.0 = 65536
    int64_t letterSpacing = 0;        // ems added at the priority, 21.11 with 16 more fraction bits
    int32_t priority = INT_MAX;
    int64_t width = 0;                // the width reached
    bool reached = false;

    // The width of a rule of weight a (21.11) at this solution.
    int64_t evaluate(const SpacingRule& rule, int64_t weight) const;
};

// The natural width of a line so far with how far it can stretch and
// shrink: amounts per adjustment level, and the weights at each priority.
class WidthAccumulator {
public:
    void clearLists();
    void addWidth(int64_t w) { width_ += w; }
    // Adds (or with a negative weight removes) a rule of weight a.
    void addRule(const SpacingRule& rule, int64_t weight);
    int64_t width() const { return width_; }
    int32_t lowestPriority() const;
    WidthSolution solve(int64_t target, bool oddLevelRule = true) const;
    bool fits(int64_t width) const { return solve(width).width <= width; }
    Adjustment adjustmentFor(int64_t target) const;

private:
    int64_t width_ = 0;
    int64_t stretch_[WidthSolution::kLevels] = {};
    int64_t shrink_[WidthSolution::kLevels] = {};
    static constexpr int kPriorities = 8;
    int64_t priorityWeight_[kPriorities] = {};
};

// One formatted range of a paragraph.
struct ParagraphRun {
    size_t start = 0;
    size_t end = 0;
    EngineFont* font = nullptr;  // none: a graphic of the given box
    // Fonts for the characters the run's font lacks: the fallback chains
    // of the locale (none: every character takes the run's font).
    FallbackFontRegistry* fallback = nullptr;
    const LocaleRecord* locale = nullptr;
    int32_t size = 12 << 11;     // font size in pixels (21.11)
    uint32_t color = 0;
    int32_t trackingLeft = 0;    // pixels (21.11)
    int32_t trackingRight = 0;
    int32_t baselineShift = 0;   // pixels (21.11), down positive
    uint8_t ligatureLevel = 2;
    bool nonLinearScaling = false; // system fonts take their device widths at the whole pixel size
    uint8_t kerning = 1;         // 0 off, 1 on, 2 automatic (none next to Han and kana)
    // Line breaks the content sets, before each character but the first
    // and before the first: 0 by the rules, 1 none, 2 allowed, 3 mandatory.
    uint8_t breakClass = 0;
    uint8_t firstBreakClass = 0;
    // The ligature level and kerning at the boundary before the run's
    // first character (the enclosing group's, or the previous element's).
    uint8_t firstLigatureLevel = 2;
    uint8_t firstKerning = 1;
    uint8_t caseCode = 0;        // typographic case code, or a case transform (ShapeRequest)
    uint8_t caseTransform = 0;
    uint32_t caseFlags = 0;
    uint8_t digitCase = 0;
    uint8_t digitWidth = 0;
    bool proportionalAlternates = false;  // East Asian proportional-alternate metrics ("palt", "vpal")
    uint32_t language = 0;       // OpenType language tag, 0 default
    std::vector<FeatureSetting> features;
    uint8_t rotation = 0;        // quarter turns of the element in the line
    // Quarter turns of the characters within the element (their format's
    // text rotation, 0 to 3), or kAutomaticRotation: characters upright in
    // vertical text take the paragraph's upright rotation, the others none.
    uint8_t formatRotation = 0;
    intptr_t userData = 0;       // the caller's element (render word)
    // Runs of one element (or group) turned in the line share a non-zero
    // number: their text is laid out as one horizontal run with its own
    // baseline and metrics, unbreakable, and turned whole by the rotation.
    // It names the innermost turned element holding the run; the
    // paragraph's table of turned elements (TurnedElement) says where that
    // one lies, so turned elements may nest.
    uint32_t turnedRun = 0;
    // Without a table of turned elements: the quarter turns of the whole
    // turned run (its group's), when they differ from the run's own (a
    // graphic turned within the group); 0 takes those of the run's first
    // text.
    uint8_t turnedRotation = 0;
    uint8_t dominantBaseline = 3;  // baseline codes: 0 ideographic top ... 3 roman, 4 ascent, 5 descent
    uint8_t alignmentBaseline = 3;
    int32_t graphicWidth = 0;    // graphics: box in pixels (21.11)
    int32_t graphicAscent = 0;
    int32_t graphicDescent = 0;
    int32_t ascent = 0;          // line metrics of the run (21.11), from the font when 0
    int32_t descent = 0;
};

constexpr uint8_t kAutomaticRotation = 4;

// An element (or group) turned in the line, numbered from 1 in document
// order: the turned element it lies in (its number, 0 the line; a number
// not below its own counts as 0) and its quarter turns in the line (its own
// composed with those around it).
struct TurnedElement {
    uint32_t parent = 0;
    uint8_t rotation = 0;
};
// Turned elements nested deeper than this lie in the deepest one allowed,
// their characters turned one by one.
constexpr uint32_t kMaxTurnedDepth = 16;

enum TabAlignment : uint8_t { kTabNone = 0, kTabStart = 1, kTabCenter = 2, kTabDecimal = 3, kTabEnd = 4 };

// A stop of a line (the default grid comes from setTabGrid).
struct TabStopSpec {
    int32_t position = 0; // pixels (21.11)
    uint8_t alignment = kTabStart;
    std::vector<uint32_t> decimalToken;
};

// One atom: the characters one caret stop spans, and their glyphs.
struct Atom {
    size_t start = 0;        // text indices [start, end)
    size_t end = 0;
    size_t glyphStart = 0;   // glyphs [glyphStart, glyphEnd) in logical order
    size_t glyphEnd = 0;
    size_t run = 0;
    int64_t width = 0;       // sum of the advances (21.11)
    uint8_t level = 0;
    uint8_t spacingClass = 0;
    uint8_t breakBefore = 0; // 0 none, 2 allowed, 3 mandatory
    bool unbreakableAfter = false;
    bool wordStart = false;
    uint32_t turned = 0;     // the turned run holding the atom (its index + 1), 0 none
    // Filled by the line breaker for the line that holds the atom.
    int64_t spaceBefore = 0;
    int64_t spaceAfter = 0;
    int64_t tabAdvance = 0;  // tabs
};

struct PlacedGlyph {
    EngineFont* font;
    uint32_t glyph;
    int32_t size;
    uint32_t color;
    intptr_t userData;
    int64_t x;  // 21.11, from the line's origin
    int64_t y;
    uint8_t rotation;
    size_t atom;
    uint32_t turned = 0;  // the line's turned run holding it (index + 1), 0 none
    // Its run's extents above and below the line's baseline (21.11), a
    // graphic's box included; for a cluster outside a turned run.
    int64_t top = 0, bottom = 0;
};

// A cluster's edges run along the line, or for a cluster of a turned run
// along that run from its origin (its box is turned with the run).
struct LineCluster {
    int64_t xLeft, xCenter, xRight;
    size_t start, end;
    bool wordBoundaryLeft, wordBoundaryRight;
    uint8_t level;
    size_t atom;
    uint32_t turned = 0;  // the line's turned run holding it (index + 1), 0 none
    // Its run's extents above and below the line's baseline (21.11), a
    // graphic's box included; for a cluster outside a turned run.
    int64_t top = 0, bottom = 0;
};

// A run turned whole in the line: its origin (21.11, y up, from the line's
// origin), its quarter turns in the line and its own extents (from its
// origin's baseline) and length. A run nested in another names it (its
// index in the line's runs + 1; 0 the line itself).
struct LineTurnedRun {
    int64_t x, y;
    uint8_t rotation;
    int32_t ascent, descent;
    int64_t width;
    uint32_t parent = 0;
};

// A graphic's box by its top-left corner (21.11, y up, from the line's
// origin), turned as it stands, and the pen it stands at: the start of its
// box on the baseline it stands on, turned with its run.
struct LineGraphic {
    intptr_t userData;
    int64_t x, y;
    uint8_t rotation;
    int64_t penX = 0, penY = 0;
};

// The hyphen a line broken at a soft hyphen shows in its place.
struct LineHyphen {
    GlyphElement glyph;        // advance and offsets in 21.11
    EngineFont* font = nullptr;
    size_t run = 0;            // the soft hyphen's run (its format)
};

struct LineBreakResult {
    size_t start = 0;          // text index of the line's first character
    size_t visibleEnd = 0;     // text index: the trailing deferred atoms follow it
    size_t end = 0;            // text index of the next line's start
    int64_t naturalWidth = 0;  // 21.11
    int64_t justifiedWidth = 0;
    bool hasTab = false;
    bool spacing = false;
    bool endsText = false;
    bool mandatoryBreak = false;
    // The line ends at a soft hyphen inside a word: the hyphen replaces it
    // (its width is in the line's widths). A later break of the same text
    // starts without it.
    bool hyphenated = false;
    LineHyphen hyphen;
};

// A composed line: glyphs, graphics and clusters in visual order.
struct ComposedLine {
    size_t start = 0, end = 0, visibleEnd = 0;
    int64_t width = 0;       // 21.11
    int64_t naturalWidth = 0;
    int32_t ascent = 0, descent = 0;   // every run's and graphic's extents together
    // The inline graphics' extents alone (their boxes turned and lifted as
    // drawn), above and below the line's baseline; 0 without graphics.
    int32_t graphicsAscent = 0, graphicsDescent = 0;
    std::vector<PlacedGlyph> glyphs;
    std::vector<LineGraphic> graphics;
    std::vector<LineCluster> clusters;
    std::vector<LineTurnedRun> turnedRuns;
    bool hasTab = false;
};

class Paragraph {
public:
    // baseLevel: 0 or 1, or -1 to take it from the first strong character.
    // The runs cover [0, text.size()) in order. uprightRotation: the turn
    // that automatic characters upright in vertical text take (1 in lines
    // turned to run down, else 0). Sets status on failure.
    // turned: the table of turned elements the runs name (empty: each
    // number a turned run of the line, as its runs say).
    Paragraph(std::vector<uint32_t> text, std::vector<ParagraphRun> runs, int baseLevel, const LayoutServices* services,
              uint8_t uprightRotation = 0, std::vector<TurnedElement> turned = {});
    // The per-character and per-atom arrays go back to the thread's spare
    // set, for the next paragraph to fill.
    ~Paragraph();
    Paragraph(const Paragraph&) = default;
    Paragraph& operator=(const Paragraph&) = default;
    Paragraph(Paragraph&&) = default;
    Paragraph& operator=(Paragraph&&) = default;

    void setTabStops(std::vector<TabStopSpec> stops) { tabs_ = std::move(stops); }
    // Start stops every interval past the last stop, counted from offset
    // before the line's start (21.11; an interval of 0: none).
    void setTabGrid(int64_t interval, int64_t offset) { tabGrid_ = interval, tabGridOffset_ = offset; }
    bool hasTabStops() const { return !tabs_.empty() || tabGrid_ > 0; }
    // Whether a tab that reaches no stop gets at least one pixel.
    void setMinimalTabAdvance(bool on) { minimalTab_ = on; }

    // Breaks the line starting at text index start for a width (21.11,
    // INT_MAX for unlimited). emergencyFirst accepts the first position even
    // when nothing fits.
    LineBreakResult breakLine(size_t start, int64_t width, bool emergencyFirst);
    // The line of a break result, positioned.
    // runLift: per run, how far its baseline is raised above the line's zero
    // baseline (21.11, y up; the baselines it aligns by), or null for none.
    // lineBaselines: the line's six baseline positions (21.11, y up, from its
    // zero baseline); glyphs turned a quarter align by them with their
    // turned boxes (null: they take runLift too).
    // baselineZero: the baseline code (0 to 5) a turned run's own zero
    // baseline is (its extents and origin are counted from it).
    ComposedLine composeLine(const LineBreakResult& result, const int64_t* runLift = nullptr,
                             const int64_t* lineBaselines = nullptr, uint8_t baselineZero = 3) const;

    const std::vector<uint32_t>& text() const { return text_; }
    const std::vector<Atom>& atoms() const { return atoms_; }
    const std::vector<GlyphElement>& glyphs() const { return glyphs_; }
    const std::vector<ParagraphRun>& runs() const { return runs_; }
    uint8_t baseLevel() const { return baseLevel_; }
    EngineStatus status() const { return status_; }
    // Quarter turns of the glyphs of a text index in the line (the
    // element's and its format's, automatic ones resolved).
    uint8_t rotationAt(size_t textIndex) const { return textIndex < rotations_.size() ? rotations_[textIndex] : 0; }
    // The atom that starts at or holds a text index.
    size_t atomAt(size_t textIndex) const;
    // Whether a caret may stop before a text index: every atom start, and
    // the component starts inside a ligature (the end of the text too).
    bool caretStop(size_t textIndex) const;

private:
    struct TurnedRun {
        size_t first = SIZE_MAX, end = 0; // atoms, those of the runs nested in it too
        uint8_t rotation = 0;     // quarter turns in the line
        uint8_t turn = 0;         // quarter turns within its parent run
        uint32_t parent = 0;      // the run it lies in (index + 1), 0 the line
        uint32_t top = 0;         // the outermost run holding it (index + 1)
        int64_t width = 0;        // along the run (21.11)
        int32_t ascent = 0, descent = 0; // its own extents, from its roman baseline
        int64_t advance = 0;      // along its parent (the line for an outermost run)
        EngineFont* baselineFont = nullptr; // its largest font, whose baselines its runs align to
        int32_t baselineSize = 0;
    };
    // One item of a turned run's layout in a line: an atom (its place in
    // the line's visual order) or a run nested in it.
    struct TurnedItem {
        bool nested;
        size_t value;
    };
    // How far a run of a turned run is raised to align by the turned run's
    // own baselines (from its roman one).
    int64_t turnedLift(const TurnedRun& t, const ParagraphRun& run) const;
    // A graphic's box turned by rotation: its top above and its bottom
    // below the baseline it stands on (21.11).
    static void graphicExtents(const ParagraphRun& run, uint8_t rotation, int32_t* ascent, int32_t* descent);
    // The graphic's top-left corner turned by rotation, for its box placed
    // at pen with its baseline at y (y up).
    static void graphicCorner(const ParagraphRun& run, uint8_t rotation, int64_t pen, int64_t y, int64_t* cx,
                              int64_t* cy);
    // The quarter turns of a graphic within its turned run.
    uint8_t graphicTurn(const Atom& a, const ParagraphRun& run) const {
        return a.turned ? uint8_t((run.rotation - turned_[a.turned - 1].rotation) & 3) : run.rotation;
    }
    // Takes the arrays from the thread's spare set, or gives them back.
    void exchangeSpares(bool giving);
    void analyse();
    void resolveTurnedRuns(std::vector<TurnedElement> table);
    void findTurnedRuns();
    void resolveRotations(uint8_t uprightRotation);
    // The turned run (index + 1) a paragraph run lies in, 0 none.
    uint32_t turnedOf(const ParagraphRun& run) const { return runTurned_.empty() ? 0 : runTurned_[size_t(&run - runs_.data())]; }
    // The quarter turns a character is shaped with: within a turned run,
    // only those it has within that run (the run is turned whole).
    uint8_t shapingRotation(size_t textIndex, const ParagraphRun& run) const {
        uint32_t t = turnedOf(run);
        return uint8_t((rotations_[textIndex] - (t ? turned_[t - 1].rotation : 0)) & 3);
    }
    const TurnedRun& topRun(const Atom& a) const { return turned_[turned_[a.turned - 1].top - 1]; }
    // The length an atom takes along the line: a turned run's whole length
    // goes to its first atom.
    int64_t alongWidth(size_t k) const {
        const Atom& a = atoms_[k];
        if (!a.turned) return a.width;
        const TurnedRun& t = topRun(a);
        return k == t.first ? t.advance : 0;
    }
    // Whether a line may not end before the atom (inside a turned run).
    bool insideTurned(size_t k) const {
        return k < atoms_.size() && atoms_[k].turned && topRun(atoms_[k]).first != k;
    }
    // The baseline position of a code in a run's baseline font, from its
    // roman baseline.
    static int64_t runBaseline(const TurnedRun& t, int code);
    int32_t atomSize(size_t a) const { return runs_[atoms_[a].run].size; }
    int32_t leftTracking(size_t atom, size_t left) const;
    void measureSpacing(WidthAccumulator& acc, size_t prev, size_t atom, bool spacing) const;
    void splitLigature(std::vector<LineCluster>& out, const LineCluster& whole, const Atom& a, int64_t glyphLeft,
                       int64_t glyphRight) const;
    LineCluster atomCluster(size_t k, int64_t left, int64_t centre, int64_t right, uint8_t level) const;
    void placeTurnedRun(ComposedLine& line, const std::vector<size_t>& order, const std::vector<uint8_t>& level,
                        uint32_t top, const std::vector<std::vector<TurnedItem>>& items,
                        const std::unordered_map<uint32_t, size_t>& slot, int64_t& pen, const int64_t* lineBaselines,
                        uint8_t baselineZero, int32_t& ascent, int32_t& descent) const;
    void finishLine(size_t first, size_t visibleEnd, size_t end, WidthAccumulator& acc, int64_t target, bool spacing,
                    int64_t hyphen);
    // The hyphen for a line that would end before atom h, when the text
    // before it is a soft hyphen strictly inside a word (not its first or
    // last character); null otherwise.
    const LineHyphen* hyphenBefore(size_t h);

    std::vector<uint32_t> text_;
    std::vector<ParagraphRun> runs_;
    std::vector<uint8_t> levels_;
    std::vector<uint8_t> rotations_;     // per character
    std::vector<GlyphElement> glyphs_;   // per atom, logical order, advances in 21.11
    std::vector<EngineFont*> glyphFonts_;
    std::vector<Atom> atoms_;
    std::vector<TurnedRun> turned_;
    std::vector<uint32_t> runTurned_;    // per run: its turned run (index + 1), 0 none
    std::vector<size_t> atomOfChar_;
    std::vector<uint8_t> wordBoundary_;  // per text index (and the end): a word boundary before it
    std::vector<LineHyphen> hyphens_;    // per run, shaped on first use (font null: none yet)
    std::vector<TabStopSpec> tabs_;
    int64_t tabGrid_ = 0, tabGridOffset_ = 0;
    const LayoutServices* services_;
    uint8_t baseLevel_ = 0;
    bool minimalTab_ = true;
    bool tracking_ = false;
    EngineStatus status_ = 0;
};

} // namespace qel::textengine

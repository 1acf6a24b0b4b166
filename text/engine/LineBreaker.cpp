#include "text/engine/LineBreaker.h"

#include "text/engine/Bidi.h"
#include "text/engine/LineBreak.h"
#include "text/engine/UnicodeData.h"

#include <algorithm>
#include <iterator>

namespace qel::textengine {

namespace {

constexpr int64_t kOne = 65536; // 1.0 of a level fraction

int64_t scaled(int64_t units, int32_t size, uint32_t upem) { return scaleFontUnits(units, size, upem); }

int clampLevel(int32_t l) { return l < 0 ? 0 : (l >= WidthSolution::kLevels ? WidthSolution::kLevels - 1 : l); }

} // namespace

// ---- accumulator ----

void WidthAccumulator::clearLists() {
    std::fill(std::begin(stretch_), std::end(stretch_), 0);
    std::fill(std::begin(shrink_), std::end(shrink_), 0);
    std::fill(std::begin(priorityWeight_), std::end(priorityWeight_), 0);
}

void WidthAccumulator::addRule(const SpacingRule& rule, int64_t weight) {
    width_ += weight * rule.optimum / 2048;
    if (rule.priority >= 0 && rule.priority < kPriorities) priorityWeight_[rule.priority] += weight;
    if (rule.maximum != rule.optimum) stretch_[clampLevel(rule.stretchLevel)] += weight * (rule.maximum - rule.optimum) / 2048;
    if (rule.optimum != rule.minimum) shrink_[clampLevel(rule.shrinkLevel)] += weight * (rule.optimum - rule.minimum) / 2048;
}

int32_t WidthAccumulator::lowestPriority() const {
    for (int p = 0; p < kPriorities; ++p)
        if (priorityWeight_[p] > 0) return p;
    return INT_MAX;
}

WidthSolution WidthAccumulator::solve(int64_t target, bool oddLevelRule) const {
    WidthSolution s;
    s.priority = lowestPriority();
    int64_t c = target - width_;
    s.width = width_;
    if (c == 0) {
        s.reached = true;
        return s;
    }
    s.direction = c > 0 ? 1 : -1;
    const int64_t* pieces = c > 0 ? stretch_ : shrink_;
    int64_t left = c > 0 ? c : -c;
    for (int level = 0; level < WidthSolution::kLevels && left > 0; ++level) {
        int64_t amount = pieces[level];
        if (amount <= 0) continue;
        // Odd levels hold rules that keep their width while the even ones
        // before them can still give.
        if (c > 0 && oddLevelRule && (level & 1)) continue;
        if (amount <= left) {
            s.fraction[level] = int32_t(kOne);
            left -= amount;
        } else {
            s.fraction[level] = int32_t(left * kOne / amount);
            left = 0;
        }
    }
    if (left > 0 && c > 0 && s.priority != INT_MAX && priorityWeight_[s.priority] > 0) {
        // Finer than 1/2048 em: the shares of a long line would each lose
        // up to a unit of the size, and the line end short of its width.
        __int128 ls = (__int128(left) << 27) / priorityWeight_[s.priority];
        s.letterSpacing = ls > INT64_MAX ? INT64_MAX : int64_t(ls);
        left = 0;
    }
    s.width = c > 0 ? target - left : target + left;
    s.reached = left == 0;
    return s;
}

int64_t WidthSolution::evaluate(const SpacingRule& rule, int64_t weight) const {
    // The optimum and the piece the rule put in the accumulator's lists,
    // each as the accumulator counted it, the piece scaled by its level's
    // fraction: the shares of a line then add up to the solved width.
    int64_t share = weight * rule.optimum / 2048;
    if (direction > 0)
        share += weight * (rule.maximum - rule.optimum) / 2048 * fraction[clampLevel(rule.stretchLevel)] / kOne;
    else if (direction < 0)
        share -= weight * (rule.optimum - rule.minimum) / 2048 * fraction[clampLevel(rule.shrinkLevel)] / kOne;
    if (direction > 0 && rule.priority == priority && letterSpacing)
        share += int64_t((__int128(weight) * letterSpacing) >> 27);
    return share;
}

Adjustment WidthAccumulator::adjustmentFor(int64_t target) const {
    WidthSolution s = solve(target);
    if (!s.reached) return {INT_MAX, s.direction > 0 ? target - s.width : s.width - target};
    if (s.letterSpacing) return {s.priority == INT_MAX ? INT_MAX : s.priority + 1, s.letterSpacing >> 16};
    int64_t ratio = 0;
    for (int l = 0; l < WidthSolution::kLevels; ++l) ratio += s.fraction[l];
    return {0, ratio};
}

// ---- analysis ----

namespace {
// The arrays of the last paragraph a thread let go of, cleared, with their
// storage: a long paragraph's arrays run to megabytes, and taking fresh
// pages for every layout (the allocator hands big blocks back to the
// system) cost more than the analysis itself. Arrays above the limit are
// freed as usual.
struct SpareArrays {
    std::vector<Atom> atoms;
    std::vector<GlyphElement> glyphs;
    std::vector<EngineFont*> glyphFonts;
    std::vector<size_t> atomOfChar;
    std::vector<uint8_t> wordBoundary;
};
constexpr size_t kSpareLimit = size_t(32) << 20; // bytes
SpareArrays& spareArrays() {
    static thread_local SpareArrays spare;
    return spare;
}
template <typename T> void takeSpare(std::vector<T>& own, std::vector<T>& spare) {
    if (spare.capacity() > own.capacity()) own.swap(spare);
    own.clear();
}
template <typename T> void keepSpare(std::vector<T>& own, std::vector<T>& spare) {
    if (own.capacity() <= spare.capacity() || own.capacity() * sizeof(T) > kSpareLimit) return;
    own.clear();
    spare.swap(own);
}
} // namespace

void Paragraph::exchangeSpares(bool giving) {
    SpareArrays& spare = spareArrays();
    auto one = [giving](auto& own, auto& kept) { giving ? keepSpare(own, kept) : takeSpare(own, kept); };
    one(atoms_, spare.atoms);
    one(glyphs_, spare.glyphs);
    one(glyphFonts_, spare.glyphFonts);
    one(atomOfChar_, spare.atomOfChar);
    one(wordBoundary_, spare.wordBoundary);
}

Paragraph::~Paragraph() { exchangeSpares(true); }

Paragraph::Paragraph(std::vector<uint32_t> text, std::vector<ParagraphRun> runs, int baseLevel,
                     const LayoutServices* services, uint8_t uprightRotation, std::vector<TurnedElement> turned)
    : text_(std::move(text)), runs_(std::move(runs)), services_(services) {
    if (baseLevel < 0) {
        std::vector<BidiClass> cls(text_.size());
        for (size_t i = 0; i < text_.size(); ++i) cls[i] = bidiClass(text_[i]);
        baseLevel_ = firstStrongLevel(cls.data(), cls.size());
    } else {
        baseLevel_ = uint8_t(baseLevel & 1);
    }
    resolveTurnedRuns(std::move(turned));
    resolveRotations(uprightRotation);
    analyse();
}

// The turned runs from the table of turned elements (or, without one, one
// outermost run per number the runs give): each run in its parent, turned
// by the difference of their turns, nested at most kMaxTurnedDepth deep
// (a deeper element lies in its deepest allowed ancestor).
void Paragraph::resolveTurnedRuns(std::vector<TurnedElement> table) {
    if (std::none_of(runs_.begin(), runs_.end(), [](const ParagraphRun& r) { return r.turnedRun != 0; })) return;
    if (table.empty()) {
        uint32_t count = 0;
        for (const ParagraphRun& r : runs_) count = std::max(count, r.turnedRun);
        table.assign(count, TurnedElement{});
        std::vector<uint8_t> seen(count, 0);  // 1 rotation from a text, 2 from the run's own turn
        for (const ParagraphRun& r : runs_) {
            if (!r.turnedRun) continue;
            TurnedElement& e = table[r.turnedRun - 1];
            uint8_t& how = seen[r.turnedRun - 1];
            if (r.turnedRotation) e.rotation = r.turnedRotation & 3, how = 2;
            else if (r.font && !how) e.rotation = r.rotation & 3, how = 1;
        }
    }
    size_t n = table.size();
    turned_.assign(n, TurnedRun{});
    std::vector<uint32_t> depth(n, 0), kept(n, 0);
    for (size_t i = 0; i < n; ++i) {
        uint32_t id = uint32_t(i + 1);
        uint32_t parent = table[i].parent < id ? table[i].parent : 0;
        depth[i] = parent ? depth[parent - 1] + 1 : 1;
        if (depth[i] > kMaxTurnedDepth) {
            kept[i] = kept[parent - 1];
            continue;
        }
        kept[i] = id;
        TurnedRun& t = turned_[i];
        t.parent = parent;
        t.rotation = table[i].rotation & 3;
        t.top = parent ? turned_[parent - 1].top : id;
        t.turn = uint8_t((t.rotation - (parent ? turned_[parent - 1].rotation : 0)) & 3);
    }
    runTurned_.assign(runs_.size(), 0);
    // An outermost run is one stretch of the text: runs that would reopen
    // one after another run came between are not turned with it.
    std::vector<uint8_t> closed(n, 0);
    uint32_t open = 0;
    for (size_t r = 0; r < runs_.size(); ++r) {
        uint32_t id = runs_[r].turnedRun && runs_[r].turnedRun <= n ? kept[runs_[r].turnedRun - 1] : 0;
        uint32_t top = id ? turned_[id - 1].top : 0;
        if (top != open) {
            if (open) closed[open - 1] = 1;
            if (top && closed[top - 1]) id = top = 0;
            open = top;
        }
        runTurned_[r] = id;
    }
}

// Every character turns with its element and, within it, by its format;
// an automatic format turns a whole atom by its first character: upright in
// vertical text, it takes the upright rotation, otherwise none. Inside a
// turned element automatic characters stay as the element has them.
void Paragraph::resolveRotations(uint8_t uprightRotation) {
    size_t n = text_.size();
    rotations_.assign(n, 0);
    for (const ParagraphRun& run : runs_) {
        uint8_t own = 0;
        for (size_t i = std::min(run.start, n), end = std::min(run.end, n); i < end; ++i) {
            uint8_t format = run.font ? run.formatRotation : 0;
            if (format == kAutomaticRotation && uprightRotation == 0) {
                format = 0;  // nothing stands upright
            } else if (format == kAutomaticRotation) {
                if (i == run.start || startsAtom(text_.data(), n, i))
                    own = run.rotation == 0 && !turnedOf(run) && isUprightInVertical(text_[i]) ? uprightRotation : 0;
                format = own;
            }
            rotations_[i] = uint8_t(addTextRotation(run.rotation, format & 3));
        }
    }
}

bool Paragraph::caretStop(size_t textIndex) const {
    if (textIndex >= text_.size()) return true;
    size_t a = atomOfChar_[textIndex];
    if (a < atoms_.size() && atoms_[a].start == textIndex) return true;
    return startsAtom(text_.data(), text_.size(), textIndex);
}

size_t Paragraph::atomAt(size_t textIndex) const {
    if (textIndex >= text_.size()) return atoms_.size();
    return atomOfChar_[textIndex];
}

namespace {
// Whether two neighbouring runs of text shape as one: everything that
// chooses glyphs or places them alike (colour, tracking and breaks aside;
// ligature levels and kerning go with each boundary).
bool shapesWith(const ParagraphRun& a, const ParagraphRun& b) {
    auto sameFeatures = [](const std::vector<FeatureSetting>& x, const std::vector<FeatureSetting>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const FeatureSetting& p, const FeatureSetting& q) { return p.tag == q.tag && p.on == q.on; });
    };
    return a.font && a.font == b.font && a.fallback == b.fallback && a.locale == b.locale && a.size == b.size &&
           a.baselineShift == b.baselineShift &&
           a.nonLinearScaling == b.nonLinearScaling && a.caseCode == b.caseCode &&
           a.caseTransform == b.caseTransform && a.caseFlags == b.caseFlags && a.digitCase == b.digitCase &&
           a.digitWidth == b.digitWidth && a.proportionalAlternates == b.proportionalAlternates &&
           a.language == b.language && a.rotation == b.rotation && a.formatRotation == b.formatRotation &&
           a.turnedRun == b.turnedRun && a.turnedRotation == b.turnedRotation &&
           a.dominantBaseline == b.dominantBaseline && a.alignmentBaseline == b.alignmentBaseline &&
           a.trackingLeft == b.trackingLeft && a.trackingRight == b.trackingRight && a.ascent == b.ascent &&
           a.descent == b.descent && sameFeatures(a.features, b.features);
}
} // namespace

void Paragraph::analyse() {
    size_t n = text_.size();
    levels_ = resolveBidiLevels(text_.data(), n, baseLevel_);
    exchangeSpares(false);
    atomOfChar_.assign(n, 0);
    // About one atom and one glyph per character: growing by doubling would
    // copy a long paragraph's arrays and touch fresh pages several times.
    atoms_.reserve(n);
    glyphs_.reserve(n);
    glyphFonts_.reserve(n);
    for (const ParagraphRun& r : runs_)
        if (r.trackingLeft || r.trackingRight) tracking_ = true;
    for (size_t ri = 0; ri < runs_.size(); ++ri) {
        const ParagraphRun& run = runs_[ri];
        // Following elements of the same font, size, locale, rotation and
        // baseline settings are shaped with this one: kerning and ligatures
        // reach across their boundaries. Each atom keeps the run of its
        // first character.
        size_t last = ri;
        if (run.font)
            while (last + 1 < runs_.size() && runs_[last + 1].start == runs_[last].end &&
                   shapesWith(runs_[last + 1], run))
                ++last;
        size_t i = std::min(run.start, n), runEnd = std::min(runs_[last].end, n);
        size_t atomRun = ri;
        auto runOf = [&](size_t c) {
            while (atomRun < last && c >= runs_[atomRun].end) ++atomRun;
            return atomRun;
        };
        while (i < runEnd) {
            if (!run.font) {
                // A graphic: one atom of its box per character.
                Atom a;
                a.start = i;
                a.end = i + 1;
                a.glyphStart = a.glyphEnd = glyphs_.size();
                a.run = ri;
                // A quarter turn lays its height along the line.
                a.width = isQuarterTurnOdd(run.rotation) ? int64_t(run.graphicAscent) + run.graphicDescent
                                                         : run.graphicWidth;
                a.level = levels_[i];
                atomOfChar_[i] = atoms_.size();
                atoms_.push_back(a);
                ++i;
                continue;
            }
            // A segment of one level and one script.
            size_t j = i + 1;
            uint8_t script = scriptOf(text_[i]);
            if (script == 126) script = 0;
            while (j < runEnd) {
                // A character inside an atom (a mark, a prepended character's
                // follower) stays with it whatever its level or block.
                bool inAtom = !startsAtom(text_.data(), n, j);
                if (!inAtom && (levels_[j] != levels_[i] || rotations_[j] != rotations_[i])) break;
                uint8_t s = scriptOf(text_[j]);
                if (!inAtom && s != 126 && s != 0 && !isMark(text_[j])) {
                    if (script == 0) script = s;
                    else if (s != script) break;
                }
                ++j;
            }
            ShapeRequest req;
            req.text.assign(text_.begin() + long(i), text_.begin() + long(j));
            req.scriptCode = script;
            if (run.language) req.language = run.language;
            req.level = levels_[i];
            req.ligatureLevel = run.ligatureLevel;
            req.rotation = shapingRotation(i, run);
            if (run.nonLinearScaling) req.devicePixels = uint32_t(std::max(0, (run.size + 1024) >> 11));
            req.kerning = run.kerning;
            // Ligature levels and kerning by boundary where the runs shaped
            // together differ: a run's first character takes its junction's.
            if (last > ri) {
                size_t r = ri;
                for (size_t c = i; c < j; ++c) {
                    while (r < last && c >= runs_[r].end) ++r;
                    const ParagraphRun& cr = runs_[r];
                    const bool junction = c == cr.start && r > ri;
                    const uint8_t lig = junction ? cr.firstLigatureLevel : cr.ligatureLevel;
                    const uint8_t kern = junction ? cr.firstKerning : cr.kerning;
                    if (req.ligatureLevels.empty() && (lig != run.ligatureLevel || kern != run.kerning)) {
                        req.ligatureLevels.assign(j - i, run.ligatureLevel);
                        req.kernings.assign(j - i, run.kerning);
                    }
                    if (!req.ligatureLevels.empty()) {
                        req.ligatureLevels[c - i] = lig;
                        req.kernings[c - i] = kern;
                    }
                }
            }
            req.caseCode = run.caseCode;
            req.caseTransform = run.caseTransform;
            req.caseFlags = run.caseFlags;
            req.digitCase = run.digitCase;
            req.digitWidth = run.digitWidth;
            req.proportionalAlternates = run.proportionalAlternates;
            if (services_) {
                bool any = false;
                req.punctuation.resize(j - i);
                for (size_t c = i; c < j; ++c) {
                    req.punctuation[c - i] =
                        uint8_t(services_->punctuationClassOf(text_[c], isQuarterTurnOdd(shapingRotation(c, run))));
                    any |= req.punctuation[c - i] != 3;
                }
                if (!any) req.punctuation.clear();
            }
            req.features = run.features;
            std::vector<FontRun> fontRuns;
            ShapeResult shaped = run.fallback ? shapeWithFallback(run.font, run.fallback, run.locale, req, &fontRuns)
                                              : shapeRun(run.font, req);
            if (shaped.status) setEngineError(&status_, shaped.status);
            std::vector<GlyphElement>& g = shaped.glyphs;
            if (req.level & 1) std::reverse(g.begin(), g.end());
            auto byCluster = [](const GlyphElement& a, const GlyphElement& b) { return a.cluster < b.cluster; };
            // Mostly in order already: the sort would take a buffer as large.
            if (!std::is_sorted(g.begin(), g.end(), byCluster)) std::stable_sort(g.begin(), g.end(), byCluster);
            // The font of a glyph: the fallback run holding its cluster (the
            // runs are in text order and cover the segment).
            auto fontOf = [&](uint32_t cluster) {
                auto it = std::upper_bound(fontRuns.begin(), fontRuns.end(), size_t(cluster),
                                           [](size_t c, const FontRun& fr) { return c < fr.start; });
                if (it == fontRuns.begin() || cluster >= std::prev(it)->end) return run.font;
                return std::prev(it)->font;
            };
            size_t k = 0, segLen = j - i;
            // Characters before the first glyph's cluster join the first atom.
            size_t atomStart = 0;
            while (k < g.size() || atomStart < segLen) {
                size_t clusterEnd = segLen;
                size_t kEnd = k;
                uint32_t cl = k < g.size() ? g[k].cluster : uint32_t(segLen);
                while (kEnd < g.size() && g[kEnd].cluster == cl) ++kEnd;
                if (kEnd < g.size()) clusterEnd = std::min<size_t>(g[kEnd].cluster, segLen);
                if (clusterEnd <= atomStart) clusterEnd = atomStart + 1;
                Atom a;
                a.start = i + atomStart;
                a.end = std::min(i + clusterEnd, j);
                a.glyphStart = glyphs_.size();
                for (size_t q = k; q < kEnd; ++q) {
                    GlyphElement e = g[q];
                    EngineFont* font = fontOf(e.cluster);
                    uint32_t upem = font->unitsPerEm();
                    e.cluster += uint32_t(i);
                    e.advance = int32_t(scaled(e.advance, run.size, upem));
                    e.xOffset = int32_t(scaled(e.xOffset, run.size, upem));
                    e.yOffset = int32_t(scaled(e.yOffset, run.size, upem));
                    e.vAdvance = int32_t(scaled(e.vAdvance, run.size, upem));
                    a.width += e.advance;
                    glyphs_.push_back(e);
                    glyphFonts_.push_back(font);
                }
                a.glyphEnd = glyphs_.size();
                a.run = runOf(a.start);
                a.level = levels_[a.start];
                for (size_t c = a.start; c < a.end; ++c) atomOfChar_[c] = atoms_.size();
                atoms_.push_back(a);
                atomStart = a.end - i;
                k = kEnd;
                if (atomStart >= segLen) {
                    // Glyphs whose cluster lies past the segment fold into the last atom.
                    while (k < g.size()) ++k;
                    break;
                }
            }
            i = j;
        }
        ri = last;
    }
    // Break opportunities and word boundaries, by text index.
    struct Source : LineBreakClassSource {
        const uint32_t* text;
    } lb;
    lb.text = text_.data();
    lb.classAt = [](const LineBreakClassSource* s, size_t i) {
        return lineBreakClass(static_cast<const Source*>(s)->text[i]);
    };
    std::vector<uint8_t> breakAt(n + 1, 0);
    for (size_t p = 0; p < n;) {
        int kind = 0;
        size_t q = findLineBreak(p, n, &lb, &kind);
        if (q <= p) q = p + 1;
        if (q < n) breakAt[q] = kind == kBreakMandatory ? 3 : 2;
        p = q;
    }
    // Where the content sets the breaks, its classes stand over the rules.
    for (const ParagraphRun& run : runs_)
        for (size_t q = std::max<size_t>(run.start, 1); q < run.end && q < n; ++q)
            if (uint8_t cls = q == run.start ? run.firstBreakClass : run.breakClass) breakAt[q] = cls == 1 ? 0 : cls;
    struct WordSource : WordBreakClassSource {
        const uint32_t* text;
    } wb;
    wb.text = text_.data();
    wb.classAt = [](const WordBreakClassSource* s, size_t i) {
        return wordBreakClass(static_cast<const WordSource*>(s)->text[i]);
    };
    std::vector<uint8_t>& wordAt = wordBoundary_;
    wordAt.assign(n + 1, 0);
    wordAt[0] = 1;
    for (size_t p = 0; p < n;) {
        size_t q = findNextWordBoundary(p, n, &wb);
        if (q <= p) q = p + 1;
        wordAt[std::min(q, n)] = 1;
        p = q;
    }
    for (size_t k = 0; k < atoms_.size(); ++k) {
        Atom& a = atoms_[k];
        a.breakBefore = breakAt[a.start];
        a.wordStart = wordBoundary_[a.start] != 0;
        if (services_) {
            bool unbreakable = false;
            bool vertical = a.start < n && isQuarterTurnOdd(shapingRotation(a.start, runs_[a.run]));
            a.spacingClass = services_->classifyAtom(text_.data(), n, a.start, a.end, vertical, &unbreakable);
            a.unbreakableAfter = unbreakable;
        }
        if (k > 0 && atoms_[k - 1].unbreakableAfter && a.breakBefore == 2) a.breakBefore = 0;
    }
    findTurnedRuns();
}

// The atoms of an element turned in the line form one run: no line ends
// inside it, nothing is justified inside it (its atoms take the neutral
// spacing class), and it takes its turned length along the line: its own
// top and bottom extents for a quarter turn, its width for a half turn.
// The graphics of a turned group belong to its run: their boxes lie along
// it as in an unturned line (turned only by their own rotation within the
// group) and widen its extents. A turned element inside a turned run is a
// run nested in it, laid out along its own baseline and turned within its
// parent as an outermost run is in the line: a quarter turn stands its
// length across the parent, centred on the parent's ideographic centre.
void Paragraph::findTurnedRuns() {
    if (turned_.empty()) return;
    // The atoms of each run and its largest font (the first one of the size
    // wins), the nested runs' included.
    for (size_t k = 0; k < atoms_.size(); ++k) {
        Atom& a = atoms_[k];
        a.turned = turnedOf(runs_[a.run]);
        const ParagraphRun& r = runs_[a.run];
        for (uint32_t id = a.turned; id; id = turned_[id - 1].parent) {
            TurnedRun& t = turned_[id - 1];
            t.first = std::min(t.first, k);
            t.end = k + 1;
            if (r.font && (!t.baselineFont || r.size > t.baselineSize)) t.baselineFont = r.font, t.baselineSize = r.size;
        }
    }
    // Each atom's length and extents go to its own run.
    for (size_t k = 0; k < atoms_.size(); ++k) {
        Atom& a = atoms_[k];
        if (!a.turned) continue;
        TurnedRun& t = turned_[a.turned - 1];
        const ParagraphRun& r = runs_[a.run];
        int32_t asc = r.ascent, desc = r.descent;
        if (!r.font) {
            uint8_t turn = uint8_t((r.rotation - t.rotation) & 3);
            graphicExtents(r, turn, &asc, &desc);
            a.width = isQuarterTurnOdd(turn) ? int64_t(r.graphicAscent) + r.graphicDescent : r.graphicWidth;
        } else if (!asc && !desc) {
            int32_t fa = 0, fd = 0, gap = 0;
            r.font->lineMetrics(&fa, &fd, &gap);
            asc = int32_t(scaled(fa, r.size, r.font->unitsPerEm()));
            desc = int32_t(scaled(fd < 0 ? -fd : fd, r.size, r.font->unitsPerEm()));
        }
        // Shifted and aligned runs widen the run's extents.
        int64_t lift = turnedLift(t, r) - r.baselineShift;
        t.ascent = std::max(t.ascent, int32_t(std::clamp<int64_t>(asc + lift, INT32_MIN, INT32_MAX)));
        t.descent = std::max(t.descent, int32_t(std::clamp<int64_t>(desc - lift, INT32_MIN, INT32_MAX)));
        t.width += a.width;
        a.spacingClass = 0;
        if (k != topRun(a).first) a.breakBefore = 0;
        a.unbreakableAfter = false;
    }
    // Nested runs (numbered after their parents) give their parents their
    // turned length and extents, innermost first.
    for (size_t i = turned_.size(); i-- > 0;) {
        TurnedRun& t = turned_[i];
        if (t.first == SIZE_MAX) continue;
        t.advance = isQuarterTurnOdd(t.turn) ? int64_t(t.ascent) + t.descent : t.width;
        if (!t.parent) continue;
        TurnedRun& p = turned_[t.parent - 1];
        p.width += t.advance;
        int64_t top = t.ascent, bottom = -int64_t(t.descent);
        if (isQuarterTurnOdd(t.turn)) {
            int64_t centre = runBaseline(p, 1);
            bottom = centre - t.width / 2;
            top = bottom + t.width;
        }
        p.ascent = std::max(p.ascent, int32_t(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)));
        p.descent = std::max(p.descent, int32_t(std::clamp<int64_t>(-bottom, INT32_MIN, INT32_MAX)));
    }
}

int64_t Paragraph::runBaseline(const TurnedRun& t, int code) {
    EngineFont* f = t.baselineFont;
    if (!f || !f->unitsPerEm()) return 0;
    return scaled(f->baseline(code, false) - f->baseline(3, false), t.baselineSize, f->unitsPerEm());
}

int64_t Paragraph::turnedLift(const TurnedRun& t, const ParagraphRun& run) const {
    auto position = [](EngineFont* f, int32_t size, int code) -> int64_t {
        if (!f || !f->unitsPerEm()) return 0;
        return scaled(f->baseline(code, false) - f->baseline(3, false), size, f->unitsPerEm());
    };
    int64_t own = 0;
    if (run.font) {
        own = position(run.font, run.size, run.dominantBaseline % 6);
    } else {
        // A graphic's baselines are its box's top, middle and bottom.
        int32_t asc = 0, desc = 0;
        graphicExtents(run, uint8_t((run.rotation - t.rotation) & 3), &asc, &desc);
        switch (run.dominantBaseline % 6) {
        case 0: case 4: own = asc; break;
        case 1: own = (int64_t(asc) - desc) / 2; break;
        default: own = -int64_t(desc); break;
        }
    }
    return position(t.baselineFont, t.baselineSize, run.alignmentBaseline % 6) - own;
}

void Paragraph::graphicExtents(const ParagraphRun& run, uint8_t rotation, int32_t* ascent, int32_t* descent) {
    int32_t h = run.graphicAscent + run.graphicDescent, w = run.graphicWidth;
    switch (rotation & 3) {
    case 1: *ascent = w, *descent = 0; break;
    case 2: *ascent = 0, *descent = h; break;
    case 3: *ascent = 0, *descent = w; break;
    default: *ascent = run.graphicAscent, *descent = run.graphicDescent; break;
    }
}

void Paragraph::graphicCorner(const ParagraphRun& run, uint8_t rotation, int64_t pen, int64_t y, int64_t* cx,
                              int64_t* cy) {
    int64_t w = run.graphicWidth, h = int64_t(run.graphicAscent) + run.graphicDescent;
    int64_t bottom = y + run.graphicAscent - h;
    rotation &= 3;
    *cx = rotation == 2 ? pen + w : rotation == 3 ? pen + h : pen;
    *cy = rotation == 0 ? bottom + h : rotation == 2 ? bottom - h : bottom;
}

// ---- breaking ----

// An atom's left tracking is kept in ems of its own size and set at the
// size of its left neighbour.
int32_t Paragraph::leftTracking(size_t k, size_t left) const {
    const int32_t tracking = runs_[atoms_[k].run].trackingLeft;
    const int32_t own = atomSize(k);
    if (left == SIZE_MAX || own <= 0 || atomSize(left) == own) return tracking;
    return int32_t(std::clamp(int64_t(tracking) * atomSize(left) / own, int64_t(INT32_MIN), int64_t(INT32_MAX)));
}

void Paragraph::measureSpacing(WidthAccumulator& acc, size_t prev, size_t k, bool spacing) const {
    const Atom& a = atoms_[k];
    // A turned run is measured once, whole, at its first atom.
    if (insideTurned(k)) return;
    SpacingRule rule;
    uint8_t cls = a.spacingClass;
    if (spacing && services_) {
        const ParagraphRun& run = runs_[a.run];
        if (prev != SIZE_MAX) {
            const Atom& p = atoms_[prev];
            const ParagraphRun& prun = runs_[p.run];
            int64_t pw = atomSize(prev);
            if (services_->pairRule(p.spacingClass, kSpaceMandatoryBreak, 0, &rule)) acc.addRule(rule, -pw);
            if (services_->pairRule(p.spacingClass, cls, 0, &rule)) acc.addRule(rule, pw);
            if (services_->trackingApplies(p.spacingClass, kSpaceMandatoryBreak, 0)) acc.addWidth(-prun.trackingRight);
            if (services_->trackingApplies(p.spacingClass, cls, 0)) acc.addWidth(prun.trackingRight);
        }
        uint8_t left = prev != SIZE_MAX ? atoms_[prev].spacingClass : uint8_t(kSpaceMandatoryBreak);
        if (services_->pairRule(cls, left, 1, &rule)) acc.addRule(rule, atomSize(k));
        if (services_->pairRule(cls, kSpaceMandatoryBreak, 0, &rule)) acc.addRule(rule, atomSize(k));
        if (services_->trackingApplies(cls, left, 1)) acc.addWidth(leftTracking(k, prev));
        if (services_->trackingApplies(cls, kSpaceMandatoryBreak, 0)) acc.addWidth(run.trackingRight);
    }
    if (services_ && services_->ownRule(cls, &rule)) acc.addRule(rule, alongWidth(k));
    else acc.addWidth(alongWidth(k));
}

namespace {

struct Candidate {
    bool has = false;
    size_t end = 0;      // atom index after the line
    size_t visible = 0;  // atom index after the visible part
    WidthAccumulator acc;  // with the hyphen's width when it ends at one
    const LineHyphen* hyphen = nullptr;
    size_t tabAtom = SIZE_MAX;
    int64_t tabAdvance = 0;
};

} // namespace

LineBreakResult Paragraph::breakLine(size_t start, int64_t width, bool emergencyFirst) {
    LineBreakResult result;
    size_t n = atoms_.size();
    size_t a0 = atomAt(start);
    result.end = result.visibleEnd = text_.size();
    if (status_ || a0 >= n) return result;
    int32_t mode = services_ ? services_->justificationMode() : 0;
    bool spacing = services_ ? (!services_->mayMeasureWithoutSpacing() || tracking_) : false;
    for (int pass = 0; pass < 2; ++pass) {
        WidthAccumulator acc;
        Candidate fitting, emergency, overflow, chosen;
        size_t pending = SIZE_MAX, prev = SIZE_MAX;
        uint8_t tabAlign = kTabNone;
        size_t tabAtom = SIZE_MAX;
        bool tokenSeen = false;
        bool hasTab = false, mandatory = false, endsText = false, overflowed = false;
        auto measure = [&](size_t k) {
            int64_t before = acc.width();
            measureSpacing(acc, prev, k, spacing);
            prev = k;
            if (tabAlign >= kTabCenter && tabAtom != SIZE_MAX) {
                int64_t c = acc.width() - before, take = 0;
                if (tabAlign == kTabCenter) take = c / 2;
                else if (tabAlign == kTabEnd) take = c;
                else if (!tokenSeen) take = c; // before the decimal token, or no token: as an end tab
                take = std::min(take, atoms_[tabAtom].tabAdvance);
                if (take > 0) {
                    atoms_[tabAtom].tabAdvance -= take;
                    acc.addWidth(-take);
                }
            }
        };
        auto save = [&](Candidate& c, size_t end, size_t visible, const LineHyphen* hyphen = nullptr) {
            c.has = true;
            c.end = end;
            c.visible = visible;
            c.acc = acc;
            c.hyphen = hyphen;
            if (hyphen) c.acc.addWidth(hyphen->glyph.advance);
            c.tabAtom = tabAtom;
            c.tabAdvance = tabAtom != SIZE_MAX ? atoms_[tabAtom].tabAdvance : 0;
        };
        const TabStopSpec* decimalStop = nullptr;
        for (size_t k = a0; k < n; ++k) {
            Atom& a = atoms_[k];
            bool isTab = a.spacingClass == kSpaceTab && text_[a.start] == 0x09;
            if (isTab) {
                hasTab = true;
                if (hasTabStops()) {
                    if (pending != SIZE_MAX)
                        for (size_t q = pending; q < k; ++q) measure(q);
                    pending = SIZE_MAX;
                    int64_t cur = acc.width();
                    const TabStopSpec* stop = nullptr;
                    for (const TabStopSpec& t : tabs_)
                        if (t.position > cur) {
                            stop = &t;
                            break;
                        }
                    TabStopSpec gridStop;
                    if (!stop && tabGrid_ > 0) {
                        int64_t at = cur + tabGridOffset_;
                        int64_t cell = at >= 0 ? at / tabGrid_ : -((-at + tabGrid_ - 1) / tabGrid_);
                        gridStop.position = int32_t(std::clamp<int64_t>((cell + 1) * tabGrid_ - tabGridOffset_,
                                                                        INT32_MIN, INT32_MAX));
                        stop = &gridStop;
                    }
                    if (stop && stop->position <= width) {
                        tabAlign = stop->alignment;
                        a.tabAdvance = stop->position - cur;
                        decimalStop = stop->alignment == kTabDecimal ? stop : nullptr;
                        tokenSeen = false;
                    } else {
                        tabAlign = kTabStart;
                        a.tabAdvance = width == INT_MAX ? 0 : width - cur;
                        if (k + 1 < n && atoms_[k + 1].breakBefore == 0) atoms_[k + 1].breakBefore = 2;
                        if (a.tabAdvance < 2048) a.tabAdvance = minimalTab_ ? 2048 : 0;
                    }
                    acc.addWidth(a.tabAdvance);
                    acc.clearLists();
                    tabAtom = k;
                    prev = SIZE_MAX;
                }
            } else if (services_ && services_->isDeferred(a.spacingClass)) {
                if (pending == SIZE_MAX) pending = k;
            } else {
                if (pending != SIZE_MAX)
                    for (size_t q = pending; q < k; ++q) measure(q);
                pending = SIZE_MAX;
                if (decimalStop && tabAlign == kTabDecimal && !tokenSeen && !decimalStop->decimalToken.empty()) {
                    const std::vector<uint32_t>& t = decimalStop->decimalToken;
                    if (a.start + t.size() <= text_.size() && std::equal(t.begin(), t.end(), text_.begin() + long(a.start))) {
                        tokenSeen = true;
                        // The token itself takes half its width from the tab; what follows nothing.
                        int64_t before = acc.width();
                        measureSpacing(acc, prev, k, spacing);
                        prev = k;
                        int64_t take = std::min((acc.width() - before) / 2, atoms_[tabAtom].tabAdvance);
                        atoms_[tabAtom].tabAdvance -= take;
                        acc.addWidth(-take);
                        tabAlign = kTabStart;
                        goto measured;
                    }
                }
                measure(k);
            }
        measured:
            size_t h = k + 1;
            size_t visible = pending != SIZE_MAX ? pending : h;
            if (h >= n) {
                // The end of the text is a break that may overflow too.
                if (acc.width() > width && (fitting.has || emergency.has)) {
                    overflowed = true;
                    save(overflow, h, visible);
                    break;
                }
                // The rest of the text is one piece wider than the line, and
                // the caller did not ask for a first position anyway.
                if (acc.width() > width && !emergencyFirst && acc.solve(width).width > width) {
                    result.start = result.end = result.visibleEnd = atoms_[a0].start;
                    return result;
                }
                endsText = true;
                save(chosen, n, visible);
                break;
            }
            uint8_t brk = atoms_[h].breakBefore;
            if (fitting.has && brk == 0) {
                if (acc.width() > width && mode == kJustifyNone) break;
                continue;
            }
            // A line ending at a soft hyphen inside a word shows a hyphen
            // there, and must hold it too. An emergency break may still fall
            // there when only the hyphen does not fit: it shows none.
            const LineHyphen* hyphen = hyphenBefore(h);
            int64_t ending = acc.width() + (hyphen ? hyphen->glyph.advance : 0);
            if (!fitting.has && !insideTurned(h) && (acc.width() <= width || (emergencyFirst && !emergency.has)))
                save(emergency, h, visible, ending <= width ? hyphen : nullptr);
            if (!fitting.has && acc.width() > width && emergency.has && brk == 0) break;
            if (brk) {
                if (ending > width) {
                    overflowed = true;
                    save(overflow, h, visible, hyphen);
                    break;
                }
                save(fitting, h, visible, hyphen);
                if (brk == 3) {
                    mandatory = true;
                    chosen = fitting;
                    break;
                }
            }
        }
        if (!chosen.has) {
            if (fitting.has) chosen = fitting;
            else if (overflowed && !emergency.has && overflow.acc.solve(width).width > width) {
                // Nothing fits, and the caller did not ask for a first position anyway.
                result.start = result.end = result.visibleEnd = atoms_[a0].start;
                return result;
            } else if (overflowed) chosen = (emergency.has && emergency.acc.width() < overflow.acc.width()) ? emergency : overflow;
            else if (emergency.has) chosen = emergency;
            else save(chosen, n, pending != SIZE_MAX ? pending : n);
        }
        bool justified = mode == kJustifyAll || (mode == kJustifyAllButLast && !endsText) ||
                         (mode == kJustifyAllButMandatoryBreak && !mandatory && !endsText);
        if (!spacing && services_ && pass == 0) {
            bool need = services_->mustMeasureSpacing(chosen.acc) ||
                        (overflowed && mode != 0 && services_->mustMeasureSpacing(overflow.acc));
            if (justified && need) {
                spacing = true;
                continue;
            }
        }
        if (mode != 0 && overflowed && fitting.has && services_ && chosen.end == fitting.end) {
            uint8_t atFit = fitting.end < n ? atoms_[fitting.end].spacingClass : 0;
            uint8_t beforeOver = overflow.visible > 0 ? atoms_[overflow.visible - 1].spacingClass : 0;
            if (!services_->keepFittingBreak(fitting.acc, atFit, overflow.acc, beforeOver, int32_t(std::min<int64_t>(width, INT_MAX))))
                chosen = overflow;
        }
        if (chosen.tabAtom != SIZE_MAX) atoms_[chosen.tabAtom].tabAdvance = chosen.tabAdvance;
        result.start = atoms_[a0].start;
        result.end = chosen.end < n ? atoms_[chosen.end].start : text_.size();
        result.visibleEnd = chosen.visible < n ? atoms_[chosen.visible].start : text_.size();
        result.endsText = chosen.end >= n;
        result.mandatoryBreak = chosen.end < n && atoms_[chosen.end].breakBefore == 3;
        result.naturalWidth = chosen.acc.width();
        result.hasTab = hasTab;
        result.spacing = spacing;
        result.hyphenated = chosen.hyphen != nullptr;
        if (chosen.hyphen) result.hyphen = *chosen.hyphen;
        bool justify = mode == kJustifyAll || (mode == kJustifyAllButLast && !result.endsText) ||
                       (mode == kJustifyAllButMandatoryBreak && !result.mandatoryBreak && !result.endsText);
        int64_t target = width;
        if (width == INT_MAX || (!justify && result.naturalWidth < width)) target = result.naturalWidth;
        finishLine(a0, chosen.visible, chosen.end, chosen.acc, target, spacing,
                   chosen.hyphen ? chosen.hyphen->glyph.advance : 0);
        result.justifiedWidth = chosen.acc.solve(target).width;
        break;
    }
    return result;
}

void Paragraph::finishLine(size_t first, size_t visibleEnd, size_t end, WidthAccumulator& acc, int64_t target, bool spacing,
                           int64_t hyphen) {
    WidthSolution solved = acc.solve(target);
    // A tab stands where the natural widths before it put it: the atoms
    // before the line's last tab keep their natural spacing, and only what
    // follows it stretches or shrinks (the accumulator forgot the rest).
    const WidthSolution natural;
    size_t lastTab = first;
    for (size_t k = first; k < visibleEnd; ++k)
        if (atoms_[k].spacingClass == kSpaceTab && text_[atoms_[k].start] == 0x09 && hasTabStops()) lastTab = k;
    SpacingRule rule;
    for (size_t k = first; k < end; ++k) {
        Atom& a = atoms_[k];
        a.spaceBefore = a.spaceAfter = 0;
        if (k >= visibleEnd || !services_ || insideTurned(k)) continue;
        bool isTab = a.spacingClass == kSpaceTab && text_[a.start] == 0x09 && hasTabStops();
        if (isTab) continue;
        const WidthSolution& s = k < lastTab ? natural : solved;
        const ParagraphRun& run = runs_[a.run];
        if (spacing) {
            uint8_t left = k > first ? atoms_[k - 1].spacingClass : uint8_t(kSpaceMandatoryBreak);
            uint8_t right = k + 1 < visibleEnd ? atoms_[k + 1].spacingClass : uint8_t(kSpaceMandatoryBreak);
            if (services_->pairRule(a.spacingClass, left, 1, &rule)) a.spaceBefore += s.evaluate(rule, atomSize(k));
            if (services_->trackingApplies(a.spacingClass, left, 1)) a.spaceBefore += leftTracking(k, k > first ? k - 1 : SIZE_MAX);
            if (services_->pairRule(a.spacingClass, right, 0, &rule)) a.spaceAfter += s.evaluate(rule, atomSize(k));
            if (services_->trackingApplies(a.spacingClass, right, 0)) a.spaceAfter += run.trackingRight;
        }
        if (services_->ownRule(a.spacingClass, &rule)) a.spaceAfter += s.evaluate(rule, a.width) - a.width;
    }
    // The rounding of the shares goes to the last visible atom, so that a
    // justified line ends exactly at its width.
    if (solved.reached && visibleEnd > first && services_) {
        int64_t total = hyphen;
        for (size_t k = first; k < visibleEnd; ++k) {
            const Atom& a = atoms_[k];
            bool isTab = a.spacingClass == kSpaceTab && text_[a.start] == 0x09 && hasTabStops();
            total += a.spaceBefore + a.spaceAfter + (isTab ? a.tabAdvance : alongWidth(k));
        }
        // Each share rounds down once per side of an atom.
        int64_t diff = target - total, slack = 64 + 4 * int64_t(visibleEnd - first);
        if (diff > -slack && diff < slack) atoms_[visibleEnd - 1].spaceAfter += diff;
    }
}

const LineHyphen* Paragraph::hyphenBefore(size_t h) {
    if (h == 0 || h >= atoms_.size()) return nullptr;
    size_t after = atoms_[h].start;
    if (after < 2 || text_[after - 1] != 0xAD) return nullptr;
    // Not a word's first or last character: no word boundary on either side.
    if (wordBoundary_[after - 1] || wordBoundary_[after]) return nullptr;
    const Atom& a = atoms_[h - 1];
    // The soft hyphen's own format, also when it is folded into the glyph
    // of a character of another element.
    auto holding = std::upper_bound(runs_.begin(), runs_.end(), after - 1,
                                    [](size_t i, const ParagraphRun& r) { return i < r.start; });
    size_t ri = holding == runs_.begin() ? a.run : size_t(holding - runs_.begin()) - 1;
    if (ri >= runs_.size() || after - 1 >= runs_[ri].end) ri = a.run;
    const ParagraphRun& run = runs_[ri];
    // Not among glyphs standing upright across a vertical line.
    if (a.turned || !run.font || isQuarterTurnOdd(rotationAt(after - 1))) return nullptr;
    if (hyphens_.size() < runs_.size()) hyphens_.resize(runs_.size());
    LineHyphen& hyphen = hyphens_[ri];
    if (!hyphen.font) {
        // "-" in the soft hyphen's format, with no ligature or kerning.
        ShapeRequest req;
        req.text = {0x2D};
        req.level = a.level;
        req.ligatureLevel = 0;
        req.kerning = 0;
        req.rotation = shapingRotation(after - 1, run);
        if (run.nonLinearScaling) req.devicePixels = uint32_t(std::max(0, (run.size + 1024) >> 11));
        req.caseCode = run.caseCode;
        req.features = run.features;
        std::vector<FontRun> fontRuns;
        ShapeResult shaped = run.fallback ? shapeWithFallback(run.font, run.fallback, run.locale, req, &fontRuns)
                                          : shapeRun(run.font, req);
        hyphen.font = fontRuns.empty() || !fontRuns.front().font ? run.font : fontRuns.front().font;
        hyphen.run = ri;
        if (!shaped.status && shaped.glyphs.size() == 1) {
            GlyphElement e = shaped.glyphs.front();
            uint32_t upem = hyphen.font->unitsPerEm();
            e.cluster = uint32_t(after - 1);
            e.advance = int32_t(scaled(e.advance, run.size, upem));
            e.xOffset = int32_t(scaled(e.xOffset, run.size, upem));
            e.yOffset = int32_t(scaled(e.yOffset, run.size, upem));
            e.vAdvance = int32_t(scaled(e.vAdvance, run.size, upem));
            hyphen.glyph = e;
        }
    }
    // A font with no hyphen at all shows none.
    return hyphen.glyph.glyph ? &hyphen : nullptr;
}

// ---- composition ----

// A ligature (one glyph for characters a caret may stop between) becomes
// one cluster per component, split at the font's ligature carets when it
// has one for every inner component start, else evenly over the glyph.
// Components run right to left at odd levels; clusters are kept in
// visual order.
void Paragraph::splitLigature(std::vector<LineCluster>& out, const LineCluster& whole, const Atom& a,
                              int64_t glyphLeft, int64_t glyphRight) const {
    std::vector<size_t> starts{a.start};
    for (size_t c = a.start + 1; c < a.end; ++c)
        if (caretStop(c)) starts.push_back(c);
    size_t n = starts.size();
    if (n < 2) {
        out.push_back(whole);
        return;
    }
    // A control or default-ignorable character the shaper folded into the
    // glyph before it has no ink of its own: it stops the caret at the
    // glyph's far edge with no width, and takes no share of the glyph.
    std::vector<bool> folded(n);
    size_t inked = 0;
    for (size_t k = 0; k < n; ++k) {
        uint32_t ch = text_[starts[k]];
        folded[k] = k > 0 && (ch < 0x20 || isDefaultIgnorable(ch)) && !isVariationSelector(ch);
        if (!folded[k]) ++inked;
    }
    const GlyphElement& g = glyphs_[a.glyphStart];
    EngineFont* font = glyphFonts_[a.glyphStart];
    const ParagraphRun& run = runs_[a.run];
    std::vector<int64_t> edges(inked + 1);
    edges[0] = whole.xLeft;
    edges[inked] = whole.xRight;
    int32_t carets[16];
    EngineStatus st = 0;
    int32_t count = font && inked > 1 ? font->ligatureCarets(&st, g.glyph, carets, 16) : 0;
    // A caret list that cannot be read leaves the ligature whole.
    if (count < 0) {
        out.push_back(whole);
        return;
    }
    bool rtl = (a.level & 1) != 0;
    if (inked > 1 && count == int32_t(inked - 1)) {
        std::sort(carets, carets + count);
        int64_t origin = glyphLeft + g.xOffset;
        for (size_t k = 1; k < inked; ++k) edges[k] = origin + scaled(carets[k - 1], run.size, font->unitsPerEm());
    } else {
        for (size_t k = 1; k < inked; ++k) edges[k] = glyphLeft + int64_t(k) * (glyphRight - glyphLeft) / int64_t(inked);
    }
    for (size_t k = 1; k <= inked; ++k) edges[k] = std::max(edges[k], edges[k - 1]);
    // Each component's edges in logical order: the j-th inked component
    // takes the j-th piece from the line's start side of the glyph; a folded
    // one stands where the pieces before it end.
    std::vector<LineCluster> parts(n, whole);
    size_t done = 0;
    for (size_t k = 0; k < n; ++k) {
        LineCluster& c = parts[k];
        size_t lo = rtl ? inked - done - (folded[k] ? 0 : 1) : done;
        size_t hi = folded[k] ? lo : lo + 1;
        if (!folded[k]) ++done;
        c.xLeft = edges[lo];
        c.xRight = edges[hi];
        int64_t inkLeft = std::max(c.xLeft, glyphLeft), inkRight = std::min(c.xRight, glyphRight);
        c.xCenter = inkLeft <= inkRight ? (inkLeft + inkRight) / 2 : (c.xLeft + c.xRight) / 2;
        c.start = starts[k];
        c.end = k + 1 < n ? starts[k + 1] : a.end;
    }
    for (size_t v = 0; v < n; ++v) {
        LineCluster c = parts[rtl ? n - 1 - v : v];
        c.wordBoundaryLeft = v == 0 ? whole.wordBoundaryLeft : false;
        c.wordBoundaryRight = v + 1 == n ? whole.wordBoundaryRight : false;
        out.push_back(c);
    }
}

// The cluster of atom k at its edges; its word boundaries swap sides at odd
// levels.
LineCluster Paragraph::atomCluster(size_t k, int64_t left, int64_t centre, int64_t right, uint8_t level) const {
    const Atom& a = atoms_[k];
    bool rtl = (a.level & 1) != 0;
    bool wordAtStart = a.wordStart;
    bool wordAtEnd = k + 1 < atoms_.size() ? atoms_[k + 1].wordStart : true;
    LineCluster c;
    c.xLeft = left;
    c.xCenter = centre;
    c.xRight = right;
    c.start = a.start;
    c.end = a.end;
    c.wordBoundaryLeft = rtl ? wordAtEnd : wordAtStart;
    c.wordBoundaryRight = rtl ? wordAtStart : wordAtEnd;
    c.level = level;
    c.atom = k;
    return c;
}

// A turned run laid out along its own baseline from its origin, then
// turned whole into the line at the pen: a quarter turn stands its length
// across the line, centred on the line's ideographic centre, and advances
// by its own extents; a half turn stands it upside down with its own
// ideographic centre on the line's.
// Its clusters keep the run's own edges (queries turn their boxes with it).
// The runs nested in it are placed in their parents the same way, centred
// on their parents' ideographic centres, parents before children.
// items: per turned run of the line (slot), its atoms and nested runs in
// visual order.
void Paragraph::placeTurnedRun(ComposedLine& line, const std::vector<size_t>& order, const std::vector<uint8_t>& level,
                               uint32_t top, const std::vector<std::vector<TurnedItem>>& items,
                               const std::unordered_map<uint32_t, size_t>& slot, int64_t& pen,
                               const int64_t* lineBaselines, uint8_t baselineZero, int32_t& ascent,
                               int32_t& descent) const {
    const TurnedRun& t = turned_[top - 1];
    int64_t w = t.width;
    const Atom& head = atoms_[t.first];
    pen += head.spaceBefore;
    // The run's own zero baseline is its baseline font's baselineZero: its
    // extents and origin are counted from there (the glyphs stay put).
    int64_t zero = runBaseline(t, baselineZero % 6);
    int64_t asc = int64_t(t.ascent) - zero, desc = int64_t(t.descent) + zero;
    int64_t centre = lineBaselines ? lineBaselines[1] : 0;
    int64_t ox = pen, oy = 0, topEdge = asc, bottom = -desc;
    switch (t.rotation & 3) {
    case 1:
        ox = pen + asc, oy = centre - w / 2, topEdge = oy + w, bottom = oy;
        break;
    case 2:
        // Upside down about its own zero baseline, its ideographic centre on
        // the line's, as an upright run's would be.
        ox = pen + w, oy = centre + (runBaseline(t, 1) - zero), topEdge = oy + desc, bottom = oy - asc;
        break;
    case 3:
        ox = pen + desc, oy = centre + w - w / 2, topEdge = oy, bottom = oy - w;
        break;
    default:
        break;
    }
    ascent = std::max(ascent, int32_t(std::clamp<int64_t>(topEdge, INT32_MIN, INT32_MAX)));
    descent = std::max(descent, int32_t(std::clamp<int64_t>(-bottom, INT32_MIN, INT32_MAX)));
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // A point of a run's own frame (along it, up from the baseline its
    // origin is on) in the line, for its origin and quarter turns.
    auto turnPoint = [](int64_t ox, int64_t oy, uint8_t rotation, int64_t lx, int64_t ly, int64_t* x, int64_t* y) {
        switch (rotation & 3) {
        case 1: *x = ox - ly, *y = oy + lx; break;
        case 2: *x = ox - lx, *y = oy - ly; break;
        case 3: *x = ox + ly, *y = oy - lx; break;
        default: *x = ox + lx, *y = oy + ly; break;
        }
    };
    // The runs being laid out: the outermost one and, in visual order, those
    // nested in it, each where its parent meets it (at most kMaxTurnedDepth
    // deep). Nested runs count from their roman baseline.
    struct Placing {
        uint32_t id;
        int64_t ox, oy;
        uint8_t rotation;
        int64_t zero;
        uint32_t index;  // in the line's runs (index + 1)
        const std::vector<TurnedItem>* items;
        size_t next;     // the next item
        int64_t local;   // the pen along the run
    };
    std::vector<Placing> stack;
    auto open = [&](uint32_t id, int64_t x, int64_t y, uint8_t rotation, int64_t z, int64_t rAsc, int64_t rDesc,
                    uint32_t parent) {
        const TurnedRun& r = turned_[id - 1];
        line.turnedRuns.push_back({x, y, rotation, clamp32(rAsc), clamp32(rDesc), r.width, parent});
        auto it = slot.find(id);
        stack.push_back({id, x, y, rotation, z, uint32_t(line.turnedRuns.size()),
                         it == slot.end() ? nullptr : &items[it->second], 0, 0});
    };
    open(top, ox, oy, t.rotation, zero, asc, desc, 0);
    while (!stack.empty()) {
        Placing& p = stack.back();
        if (!p.items || p.next >= p.items->size()) {
            stack.pop_back();
            continue;
        }
        const TurnedItem item = (*p.items)[p.next++];
        const TurnedRun& r = turned_[p.id - 1];
        if (item.nested) {
            const TurnedRun& c = turned_[item.value - 1];
            // Its origin in this run, then in the line.
            int64_t cx = p.local, cy = 0;
            switch (c.turn & 3) {
            case 1: cx = p.local + c.ascent, cy = runBaseline(r, 1) - c.width / 2; break;
            case 2: cx = p.local + c.width, cy = int64_t(c.ascent) - c.descent; break;
            case 3: cx = p.local + c.descent, cy = runBaseline(r, 1) + c.width - c.width / 2; break;
            default: break;
            }
            int64_t x = 0, y = 0;
            turnPoint(p.ox, p.oy, p.rotation, cx, cy - p.zero, &x, &y);
            p.local += c.advance;
            uint8_t rotation = uint8_t((p.rotation + c.turn) & 3);
            uint32_t parent = p.index;
            if (stack.size() < kMaxTurnedDepth + 1) open(uint32_t(item.value), x, y, rotation, 0, c.ascent, c.descent, parent);
            continue;
        }
        size_t q = item.value;
        size_t k = order[q];
        const Atom& a = atoms_[k];
        const ParagraphRun& run = runs_[a.run];
        bool rtl = (a.level & 1) != 0;
        int64_t left = p.local;
        size_t count = a.glyphEnd - a.glyphStart;
        if (!run.font) {
            // Its corner in the run, then turned with it.
            uint8_t own = graphicTurn(a, run);
            int64_t lx = 0, ly = 0, x = 0, y = 0;
            graphicCorner(run, own, p.local, turnedLift(r, run) - run.baselineShift - p.zero, &lx, &ly);
            turnPoint(p.ox, p.oy, p.rotation, lx, ly, &x, &y);
            int64_t base = turnedLift(r, run) - run.baselineShift - p.zero, penX = 0, penY = 0;
            turnPoint(p.ox, p.oy, p.rotation, p.local, base, &penX, &penY);
            line.graphics.push_back({run.userData, x, y, uint8_t((p.rotation + own) & 3), penX, penY});
            // Its box in the run, turned into the line by two corners.
            int32_t ga = 0, gd = 0;
            graphicExtents(run, own, &ga, &gd);
            int64_t y0 = 0, y1 = 0, xs = 0;
            turnPoint(p.ox, p.oy, p.rotation, p.local, base + ga, &xs, &y0);
            turnPoint(p.ox, p.oy, p.rotation, p.local + a.width, base - gd, &xs, &y1);
            line.graphicsAscent = std::max(line.graphicsAscent, clamp32(std::max(y0, y1)));
            line.graphicsDescent = std::max(line.graphicsDescent, clamp32(-std::min(y0, y1)));
            p.local += a.width;
        }
        for (size_t g = 0; g < count; ++g) {
            size_t gi = rtl ? a.glyphEnd - 1 - g : a.glyphStart + g;
            const GlyphElement& e = glyphs_[gi];
            int64_t x = 0, y = 0;
            turnPoint(p.ox, p.oy, p.rotation, p.local + e.xOffset,
                      int64_t(e.yOffset) - run.baselineShift + turnedLift(r, run) - p.zero, &x, &y);
            PlacedGlyph placed{glyphFonts_[gi], e.glyph, run.size, run.color, run.userData, x, y, rotationAt(a.start), k};
            placed.turned = p.index;
            line.glyphs.push_back(placed);
            p.local += e.advance;
        }
        LineCluster c = atomCluster(k, left, (left + p.local) / 2, p.local, level[q]);
        c.turned = p.index;
        size_t before = line.clusters.size();
        if (count == 1 && run.font) splitLigature(line.clusters, c, a, left, p.local);
        else line.clusters.push_back(c);
        for (size_t m = before; m < line.clusters.size(); ++m) line.clusters[m].turned = p.index;
    }
    pen += isQuarterTurnOdd(t.rotation) ? asc + desc : w;
    pen += head.spaceAfter;
}

ComposedLine Paragraph::composeLine(const LineBreakResult& r, const int64_t* runLift, const int64_t* lineBaselines,
                                    uint8_t baselineZero) const {
    ComposedLine line;
    line.start = r.start;
    line.end = r.end;
    line.visibleEnd = r.visibleEnd;
    line.naturalWidth = r.naturalWidth;
    line.width = r.justifiedWidth;
    line.hasTab = r.hasTab;
    size_t first = atomAt(r.start), end = atomAt(r.end), visible = atomAt(r.visibleEnd);
    if (first >= end) return line;
    // Levels for the visual order: trailing white space at the base level.
    std::vector<size_t> order;
    std::vector<uint8_t> level;
    uint8_t maxLevel = 0, minOdd = 255;
    for (size_t k = first; k < end; ++k) {
        uint8_t l = k < visible ? atoms_[k].level : baseLevel_;
        order.push_back(k);
        level.push_back(l);
        maxLevel = std::max(maxLevel, l);
        if (l & 1) minOdd = std::min(minOdd, l);
    }
    for (int l = maxLevel; l >= int(minOdd) && l > 0; --l) {
        for (size_t i = 0; i < order.size();) {
            if (level[i] < l) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && level[j] >= l) ++j;
            std::reverse(order.begin() + long(i), order.begin() + long(j));
            std::reverse(level.begin() + long(i), level.begin() + long(j));
            i = j;
        }
    }
    int64_t pen = 0;
    if (baseLevel_ & 1) {
        // The trailing white space hangs before the line's start.
        for (size_t k = visible; k < end; ++k) pen -= atoms_[k].spaceBefore + alongWidth(k) + atoms_[k].spaceAfter;
    }
    int32_t ascent = 0, descent = 0;
    // The atoms and nested runs of each turned run in the line, in visual
    // order (bidi levels may part them): a nested run where its parent first
    // meets one of its atoms.
    std::vector<std::vector<TurnedItem>> items;
    std::unordered_map<uint32_t, size_t> slot;
    auto itemsOf = [&](uint32_t id) -> std::vector<TurnedItem>& {
        auto [it, added] = slot.emplace(id, items.size());
        if (added) items.emplace_back();
        return items[it->second];
    };
    for (size_t i = 0; i < order.size() && !turned_.empty(); ++i) {
        uint32_t id = atoms_[order[i]].turned;
        if (!id) continue;
        bool seen = slot.count(id) != 0;
        itemsOf(id).push_back({false, i});
        for (uint32_t c = id; !seen && turned_[c - 1].parent; c = turned_[c - 1].parent) {
            uint32_t parent = turned_[c - 1].parent;
            seen = slot.count(parent) != 0;
            itemsOf(parent).push_back({true, c});
        }
    }
    std::vector<uint32_t> placedTops;
    for (size_t i = 0; i < order.size(); ++i) {
        size_t k = order[i];
        const Atom& a = atoms_[k];
        const ParagraphRun& run = runs_[a.run];
        if (a.turned) {
            uint32_t top = turned_[a.turned - 1].top;
            if (std::find(placedTops.begin(), placedTops.end(), top) == placedTops.end()) {
                placedTops.push_back(top);
                placeTurnedRun(line, order, level, top, items, slot, pen, lineBaselines, baselineZero, ascent, descent);
            }
            continue;
        }
        uint8_t rotation = rotationAt(a.start);
        // Glyphs turned a quarter stand across the line on their horizontal
        // advances: they align by their turned boxes and give the line its
        // extents glyph by glyph (below).
        bool turned = run.font && lineBaselines && isQuarterTurnOdd(rotation);
        int32_t asc = run.ascent, desc = run.descent;
        if (!turned && !asc && !desc) {
            if (run.font) {
                int32_t fa = 0, fd = 0, gap = 0;
                run.font->lineMetrics(&fa, &fd, &gap);
                asc = int32_t(scaled(fa, run.size, run.font->unitsPerEm()));
                desc = int32_t(scaled(fd < 0 ? -fd : fd, run.size, run.font->unitsPerEm()));
            } else {
                // A graphic's box turned with it.
                graphicExtents(run, run.rotation, &asc, &desc);
            }
        }
        int64_t shift = run.baselineShift - (runLift ? runLift[a.run] : 0);
        // The atom's box: its run's extents where it stands (a glyph turned
        // a quarter by its own turned box, below).
        int64_t boxTop = INT64_MIN, boxBottom = INT64_MIN;
        if (!turned) {
            ascent = std::max(ascent, int32_t(asc - shift));
            descent = std::max(descent, int32_t(desc + shift));
            boxTop = int64_t(asc) - shift;
            boxBottom = int64_t(desc) + shift;
        }
        bool rtl = (a.level & 1) != 0;
        int64_t left = pen;
        pen += a.spaceBefore;
        int64_t glyphLeft = pen;
        int64_t hyphenLeft = 0, hyphenRight = 0;
        bool isTab = a.spacingClass == kSpaceTab && text_[a.start] == 0x09 && hasTabStops();
        if (!run.font) {
            // Its top-left corner turned with it about the box's place.
            int64_t cx = 0, cy = 0;
            graphicCorner(run, run.rotation, pen, -shift, &cx, &cy);
            line.graphics.push_back({run.userData, cx, cy, run.rotation, pen, -shift});
            int32_t ga = 0, gd = 0;
            graphicExtents(run, run.rotation, &ga, &gd);
            line.graphicsAscent = std::max(line.graphicsAscent, int32_t(std::clamp<int64_t>(ga - shift, INT32_MIN, INT32_MAX)));
            line.graphicsDescent = std::max(line.graphicsDescent, int32_t(std::clamp<int64_t>(gd + shift, INT32_MIN, INT32_MAX)));
            pen += a.width;
        } else if (isTab) {
            pen += a.tabAdvance;
        } else {
            size_t count = a.glyphEnd - a.glyphStart;
            // The hyphen in place of the line's last soft hyphen, at the
            // atom's logical end.
            bool hyphen = r.hyphenated && k + 1 == visible;
            auto placeHyphen = [&] {
                const GlyphElement& g = r.hyphen.glyph;
                const ParagraphRun& own = r.hyphen.run < runs_.size() ? runs_[r.hyphen.run] : run;
                int64_t lift = own.baselineShift - (runLift ? runLift[r.hyphen.run] : 0);
                line.glyphs.push_back({r.hyphen.font, g.glyph, own.size, own.color, own.userData, pen + g.xOffset,
                                       int64_t(g.yOffset) - lift, rotation, k});
                hyphenLeft = pen;
                pen += g.advance;
                hyphenRight = pen;
            };
            // A soft hyphen shaped on its own: the hyphen stands for its glyph.
            if (hyphen && a.end - a.start == 1) count = 0;
            if (hyphen && rtl) placeHyphen();
            for (size_t q = 0; q < count; ++q) {
                size_t gi = rtl ? a.glyphEnd - 1 - q : a.glyphStart + q;
                const GlyphElement& g = glyphs_[gi];
                int64_t y = int64_t(g.yOffset) - shift;
                if (turned) {
                    // Its dominant baseline across the turned box: the far
                    // side for the ideographic top, the middle for the
                    // centre, the near side for the others; a glyph turned
                    // the other way has its box on the other side.
                    // A mark attached to its base stands by the base's box.
                    size_t bi = gi;
                    while (bi > a.glyphStart && glyphs_[bi].attached) --bi;
                    EngineFont* f = glyphFonts_[bi];
                    EngineStatus st = 0;
                    int64_t across =
                        f->unitsPerEm() ? scaled(f->advanceWidth(&st, glyphs_[bi].glyph), run.size, f->unitsPerEm()) : 0;
                    uint8_t dominant = run.dominantBaseline;
                    int64_t at = dominant == 0 ? across : dominant == 1 ? across / 2 : 0;
                    if (rotation == 3) at -= across;
                    y = int64_t(g.yOffset) - run.baselineShift + lineBaselines[run.alignmentBaseline % 6] - at;
                    int64_t bottom = rotation == 3 ? y - across : y;
                    ascent = std::max(ascent, int32_t(std::clamp<int64_t>(bottom + across, INT32_MIN, INT32_MAX)));
                    descent = std::max(descent, int32_t(std::clamp<int64_t>(-bottom, INT32_MIN, INT32_MAX)));
                    boxTop = std::max(boxTop, bottom + across);
                    boxBottom = std::max(boxBottom, -bottom);
                }
                line.glyphs.push_back({glyphFonts_[gi], g.glyph, run.size, run.color, run.userData, pen + g.xOffset,
                                       y, rotation, k});
                pen += g.advance;
            }
            if (hyphen && !rtl) placeHyphen();
        }
        int64_t glyphRight = pen;
        pen += a.spaceAfter;
        LineCluster c = atomCluster(k, left, (glyphLeft + glyphRight) / 2, pen, level[i]);
        size_t before = line.clusters.size();
        bool split = run.font && !isTab && a.glyphEnd - a.glyphStart == 1;
        if (split && hyphenRight > hyphenLeft) {
            // The atom's own glyph splits as without the hyphen; the soft
            // hyphen's caret stop spans the hyphen.
            int64_t from = rtl ? hyphenRight : glyphLeft, to = rtl ? glyphRight : hyphenLeft;
            splitLigature(line.clusters, c, a, from, to);
            for (size_t m = before; m < line.clusters.size(); ++m) {
                LineCluster& part = line.clusters[m];
                if (part.start + 1 == a.end && text_[part.start] == 0xAD) {
                    part.xLeft = rtl ? left : hyphenLeft;
                    part.xRight = rtl ? hyphenRight : pen;
                    part.xCenter = (hyphenLeft + hyphenRight) / 2;
                } else if (rtl ? part.xLeft < hyphenRight : part.xRight > hyphenLeft) {
                    (rtl ? part.xLeft : part.xRight) = rtl ? hyphenRight : hyphenLeft;
                }
            }
        } else if (split) {
            splitLigature(line.clusters, c, a, glyphLeft, glyphRight);
        } else {
            line.clusters.push_back(c);
        }
        if (boxTop == INT64_MIN) boxTop = boxBottom = 0;  // a turned atom without glyphs
        for (size_t m = before; m < line.clusters.size(); ++m) {
            line.clusters[m].top = boxTop;
            line.clusters[m].bottom = boxBottom;
        }
    }
    line.ascent = ascent;
    line.descent = descent;
    return line;
}

} // namespace qel::textengine

// Break opportunities, word boundaries, case mapping, the justification
// rule sets and the line breaker over a font whose every glyph is 10 px
// wide at 20 px, so widths can be counted in characters.
#include "text/engine/FontFallback.h"
#include "text/engine/LineBreak.h"
#include "text/engine/LineBreaker.h"
#include "text_engine_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qel::textengine;
using namespace qel::textengine::testing;

namespace {

constexpr int64_t kPx = 2048;

std::vector<uint32_t> cps(const char* utf8) { return decodeUtf8(utf8); }

struct ClassSource : LineBreakClassSource {
    const std::vector<uint32_t>* text;
    explicit ClassSource(const std::vector<uint32_t>& t) : text(&t) {
        classAt = [](const LineBreakClassSource* s, size_t i) {
            return lineBreakClass((*static_cast<const ClassSource*>(s)->text)[i]);
        };
    }
};

TEST(EngineLineBreak, OpportunitiesAndKinds) {
    struct Case {
        std::vector<uint32_t> text;
        size_t start;
        size_t want;
        int kind;
    };
    const Case cases[] = {
        {cps("a b"), 0, 2, kBreakAllowed},                 // after the space, before b
        {{0x0A, 'a'}, 0, 1, kBreakMandatory},              // a text starting with LF
        {{0x0D, 0x0A, 'a'}, 0, 2, kBreakMandatory},        // CR LF stays together
        {{0x200B, ')'}, 0, 1, kBreakAllowed},              // ZW directly before CL
        {{0x200B, ' ', ')'}, 0, 3, kBreakMandatory},       // ZW, space, CL: none (end of text)
        {cps("(abc)"), 0, 5, kBreakMandatory},             // brackets hold
        {cps("1,000.5%"), 0, 8, kBreakMandatory},          // numbers hold together
        {cps("co-op"), 0, 3, kBreakAllowed},               // after a hyphen
        {cps("日本"), 0, 1, kBreakAllowed},                 // between ideographs
        {cps("日。本"), 0, 2, kBreakAllowed},               // not before the full stop
        {cps("「本"), 0, 2, kBreakMandatory},               // not after an opening bracket
        {cps("a\u0301 b"), 0, 3, kBreakAllowed},           // a mark stays with its base
    };
    for (const Case& c : cases) {
        ClassSource src(c.text);
        int kind = 0;
        EXPECT_EQ(findLineBreak(c.start, c.text.size(), &src, &kind), c.want) << c.text[0];
        EXPECT_EQ(kind, c.kind) << c.text[0];
    }
    // The Latin-1 fast path agrees with the range tables it was read from.
    auto fromTable = [](const linebreak_tables::ClassRange* r, size_t n, uint32_t c) {
        size_t i = 0;
        while (i + 1 < n && r[i + 1].first <= c) ++i;
        return r[i].value;
    };
    for (uint32_t c = 0; c < 0x200; ++c) {
        EXPECT_EQ(lineBreakClass(c), fromTable(linebreak_tables::kLineBreakClass, linebreak_tables::kLineBreakClassCount, c)) << c;
        EXPECT_EQ(wordBreakClass(c), fromTable(linebreak_tables::kWordBreakClass, linebreak_tables::kWordBreakClassCount, c)) << c;
    }
    EXPECT_EQ(lineBreakClass(0xAC00), kLbH2);
    EXPECT_EQ(lineBreakClass(0xAC01), kLbH3);
}

TEST(EngineLineBreak, WordBoundaries) {
    struct Source : WordBreakClassSource {
        const std::vector<uint32_t>* text;
    };
    struct Case {
        const char* text;
        size_t start;
        size_t want;
    };
    const Case cases[] = {
        {"can't stop", 0, 5},  // the apostrophe sits between letters
        {"can' stop", 0, 3},   // not before a space
        {"3.14 x", 0, 4},      // decimal point between digits
        {"ab cd", 2, 3},       // a space is a word of its own
        {"カタカナです", 0, 4},   // katakana run ends at hiragana
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> t = cps(c.text);
        Source s;
        s.text = &t;
        s.classAt = [](const WordBreakClassSource* src, size_t i) {
            return wordBreakClass((*static_cast<const Source*>(src)->text)[i]);
        };
        EXPECT_EQ(findNextWordBoundary(c.start, t.size(), &s), c.want) << c.text;
    }
}

TEST(EngineLineBreak, CaseMapping) {
    struct Case {
        uint32_t c;
        bool upper;
        uint32_t flags;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {0xDF, true, 0, {0x53, 0x53}},
        {0xDF, true, kCaseCapitalSharpS, {0x1E9E}},
        {0x49, false, 0, {0x69}},
        {0x49, false, kCaseTurkic, {0x131}},
        {0x69, true, kCaseTurkic, {0x130}},
        {0x130, false, 0, {0x69, 0x307}},
        {0x130, false, kCaseTurkic, {0x69}},
        {0xFB01, true, 0, {0x46, 0x49}},
        {0x1F80, true, 0, {0x1F08, 0x399}},
        {0x1F80, true, kCaseKeepIotaSubscript, {0x1F88}},
        {0x3A3, false, 0, {0x3C3}},
        {0x41, true, 0, {0x41}},
        {0x4E00, false, 0, {0x4E00}},
    };
    for (const Case& c : cases) {
        uint32_t out[3] = {};
        int n = c.upper ? toUpperFull(c.c, c.flags, out) : toLowerFull(c.c, c.flags, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.want) << std::hex << c.c;
    }
}

TEST(EngineJustifier, SpaceRuleSetClassesAndFrenchSpacing) {
    SpaceJustifierServices fr(LocaleRecord::parse("fr_FR", 5));
    SpaceJustifierServices en(LocaleRecord::parse("en", 2));
    std::vector<uint32_t> t = cps("a : b ! \u00AB c\tx");
    bool unbreakable = false;
    EXPECT_EQ(fr.classifyAtom(t.data(), t.size(), 1, 2, false, &unbreakable), kSpaceFixed);
    EXPECT_TRUE(unbreakable);
    unbreakable = false;
    EXPECT_EQ(fr.classifyAtom(t.data(), t.size(), 5, 6, false, &unbreakable), kSpaceThinFixed);
    EXPECT_TRUE(unbreakable);
    EXPECT_EQ(fr.classifyAtom(t.data(), t.size(), 9, 10, false, &unbreakable), kSpaceFixed); // after the guillemet
    unbreakable = false;
    EXPECT_EQ(en.classifyAtom(t.data(), t.size(), 1, 2, false, &unbreakable), kSpaceBreaking);
    EXPECT_FALSE(unbreakable);
    EXPECT_EQ(en.classifyAtom(t.data(), t.size(), 11, 12, false, &unbreakable), kSpaceTab);
    SpacingRule r;
    ASSERT_TRUE(fr.ownRule(kSpaceThinFixed, &r));
    EXPECT_EQ(r.optimum, 1024);
    EXPECT_TRUE(en.mayMeasureWithoutSpacing());
    SpaceJustifierServices th(LocaleRecord::parse("th", 2));
    EXPECT_FALSE(th.mayMeasureWithoutSpacing()); // Thai may letter-space up to one em
    ASSERT_TRUE(th.pairRule(0, 0, 0, &r));
    EXPECT_EQ(r.maximum, 2048);
    EXPECT_FALSE(th.pairRule(0, kSpaceTab, 0, &r));
}

TEST(EngineJustifier, EastAsianClassesAndPairRules) {
    EastAsianJustifierServices ea;
    EXPECT_EQ(ea.characterClass(0x300C, false), 5);
    EXPECT_EQ(ea.characterClass(0x4E00, false), 30);
    EXPECT_EQ(ea.characterClass(0xFF1A, false), 18);
    EXPECT_EQ(ea.characterClass(0xFF1A, true), 30); // horizontal only
    EXPECT_EQ(ea.characterClass(0x2013, false), 37);
    EXPECT_EQ(ea.characterClass(0x2013, true), 30);
    EXPECT_EQ(ea.characterClass(0xFE41, true), 5);
    EXPECT_EQ(ea.punctuationClass(0x3001, false), 2);
    EXPECT_EQ(ea.punctuationClass(0xFE17, false), 3);
    EXPECT_EQ(ea.punctuationClass(0xFE17, true), 0);
    EXPECT_EQ(ea.punctuationClass(0xFF1A, true), 3);
    EXPECT_EQ(ea.punctuationClass(0x4E00, false), 3);
    SpacingRule r;
    ASSERT_TRUE(ea.pairRule(5, 30, 0, &r));
    EXPECT_EQ(r.maximum, 2048); // rule 1
    ASSERT_TRUE(ea.pairRule(5, 30, 1, &r));
    EXPECT_EQ(r.stretchLevel, 3); // rule 7
    EXPECT_FALSE(ea.pairRule(30, 5, 0, &r));
    // An ideographic space hangs at the line end unless asked not to.
    EXPECT_TRUE(ea.isDeferred(24));
    ea.setDeferIdeographicSpaces(false);
    EXPECT_FALSE(ea.isDeferred(24));
}

TEST(EngineJustifier, AccumulatorSolving) {
    WidthAccumulator a;
    a.addWidth(100 * kPx);
    WidthSolution s = a.solve(150 * kPx);
    EXPECT_FALSE(s.reached); // nothing can stretch
    EXPECT_EQ(s.width, 100 * kPx);
    // A space rule of weight 10 px: optimum 1, maximum 1.5, priority 0.
    a.addRule(SpacingRule{0, 1024, 2048, 3072, 0, 0}, 10 * kPx);
    EXPECT_EQ(a.width(), 110 * kPx);
    s = a.solve(115 * kPx);
    EXPECT_TRUE(s.reached);
    EXPECT_EQ(s.evaluate(SpacingRule{0, 1024, 2048, 3072, 0, 0}, 10 * kPx), 15 * kPx);
    // Beyond the maximum the rest goes to the weights at the lowest priority.
    s = a.solve(130 * kPx);
    EXPECT_TRUE(s.reached);
    EXPECT_EQ(s.evaluate(SpacingRule{0, 1024, 2048, 3072, 0, 0}, 10 * kPx), 30 * kPx);
    s = a.solve(100 * kPx);
    EXPECT_EQ(s.width, 105 * kPx); // shrinks to half a space and no further
    EXPECT_FALSE(s.reached);
    EXPECT_EQ(a.adjustmentFor(113 * kPx).level, 0);
    EXPECT_EQ(a.adjustmentFor(100 * kPx).level, INT_MAX);
}

// ---- the line breaker ----

// A font of the printable ASCII range, the Hebrew letters and a few CJK
// characters, every glyph 500 units wide in 1000.
struct FixedFont {
    std::vector<uint8_t> file;
    FontStream* fs = nullptr;
    EngineFont* font = nullptr;
    EngineStatus status = 0;
    FixedFont() {
        std::map<std::string, Bytes> t;
        t["head"] = headTable(1000);
        t["hhea"] = hheaTable(1);
        Bytes hmtx;
        hmtx.u16(500).s16(0);
        t["hmtx"] = hmtx;
        const uint32_t groups[][3] = {{0x09, 0x0A, 1}, {0x20, 0x7E, 3}, {0x5D0, 0x5EA, 100}, {0x3000, 0x30FF, 200},
                                      {0x4E00, 0x4E10, 500}, {0xFF01, 0xFF60, 600}};
        Bytes sub;
        size_t n = sizeof groups / sizeof groups[0];
        sub.u16(12).u16(0).u32(uint32_t(16 + 12 * n)).u32(0).u32(uint32_t(n));
        for (auto& g : groups) sub.u32(g[0]).u32(g[1]).u32(g[2]);
        Bytes cmap;
        cmap.u16(0).u16(1).u16(3).u16(10).u32(12).append(sub);
        t["cmap"] = cmap;
        Bytes maxp;
        maxp.u32(0x00005000).u16(800);
        t["maxp"] = maxp;
        file = buildSfnt(t);
        fs = FontStream::createFromMemory(defaultEngineAllocator(), &status, file.data(), int64_t(file.size()), 0, nullptr);
        font = fs ? EngineFont::open(defaultEngineAllocator(), &status, fs, 0) : nullptr;
    }
    ~FixedFont() {
        if (font) font->destroy();
        if (fs) fs->destroy(fs);
    }
};

struct Lines {
    std::vector<LineBreakResult> results;
    std::vector<ComposedLine> lines;
};

// Breaks a paragraph in the fixed font at 20 px (10 px a character).
Lines breakAll(EngineFont* font, const std::vector<uint32_t>& text, int64_t width, LayoutServices* services,
               int base = 0, std::vector<TabStopSpec> tabs = {}, bool emergencyFirst = false) {
    ParagraphRun run;
    run.end = text.size();
    run.font = font;
    run.size = 20 * 2048;
    Paragraph p(text, {run}, base, services);
    p.setTabStops(std::move(tabs));
    Lines out;
    for (size_t start = 0; start < text.size();) {
        LineBreakResult r = p.breakLine(start, width, emergencyFirst);
        EXPECT_EQ(p.status(), 0);
        out.results.push_back(r);
        out.lines.push_back(p.composeLine(r));
        if (r.end <= start || out.results.size() > text.size()) break;
        start = r.end;
    }
    return out;
}

TEST(EngineLineBreaker, BreaksAtOpportunitiesAndDefersTrailingSpaces) {
    FixedFont f;
    ASSERT_NE(f.font, nullptr);
    SpaceJustifierServices sp(LocaleRecord::root());
    sp.setJustificationMode(kJustifyNone);
    struct Case {
        const char* what;
        const char* text;
        int64_t width;
        bool emergencyFirst;
        std::vector<size_t> ends;        // each line's end
        std::vector<size_t> visibleEnds; // without trailing spaces
    };
    const Case cases[] = {
        {"two words a line", "aaa bbb ccc ddd", 75, false, {8, 15}, {7, 15}},
        {"trailing spaces are not measured", "aaaa    bbbb", 40, false, {8, 12}, {4, 12}},
        {"a long word breaks where it fits", "abcdefghij", 35, false, {3, 6, 9, 10}, {3, 6, 9, 10}},
        {"nothing fits: one character each with emergencyFirst", "abc", 5, true, {1, 2, 3}, {1, 2, 3}},
        {"a mandatory break ends the line", "ab\ncd ef", 1000, false, {3, 8}, {2, 8}},
        {"unlimited", "aaa bbb ccc", INT_MAX, false, {11}, {11}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> t = cps(c.text);
        Lines l = breakAll(f.font, t, c.width == INT_MAX ? INT_MAX : c.width * kPx, &sp, 0, {}, c.emergencyFirst);
        std::vector<size_t> ends, visible;
        for (auto& r : l.results) {
            ends.push_back(r.end);
            visible.push_back(r.visibleEnd);
            if (c.width != INT_MAX && !c.emergencyFirst) {
                EXPECT_LE(r.naturalWidth, c.width * kPx) << c.what;
            }
        }
        EXPECT_EQ(ends, c.ends) << c.what;
        EXPECT_EQ(visible, c.visibleEnds) << c.what;
    }
}

TEST(EngineLineBreaker, JustificationModes) {
    FixedFont f;
    std::vector<uint32_t> t = cps("aa bb cc dd ee ff gg");
    struct Case {
        int32_t mode;
        bool lastStretched;
    };
    for (Case c : {Case{kJustifyAllButLast, false}, Case{kJustifyAll, true}}) {
        SpaceJustifierServices sp(LocaleRecord::root());
        sp.setJustificationMode(c.mode);
        Lines l = breakAll(f.font, t, 100 * kPx, &sp);
        ASSERT_GE(l.results.size(), 2u);
        for (size_t i = 0; i + 1 < l.results.size(); ++i) {
            EXPECT_EQ(l.results[i].justifiedWidth, 100 * kPx) << c.mode << " line " << i;
            // The glyphs of a justified line end at its width.
            const ComposedLine& line = l.lines[i];
            for (const LineCluster& cl : line.clusters)
                if (cl.end == line.visibleEnd) {
                    EXPECT_EQ(cl.xRight, 100 * kPx) << c.mode << " line " << i;
                }
        }
        const LineBreakResult& last = l.results.back();
        EXPECT_EQ(last.justifiedWidth == 100 * kPx, c.lastStretched) << c.mode;
    }
}

// A line that would have to shrink more than its spaces allow keeps the
// shorter break, even when that one cannot be stretched to the width.
TEST(EngineLineBreaker, OverflowThatCannotShrinkIsNotTaken) {
    FixedFont f;
    SpaceJustifierServices sp(LocaleRecord::root());
    sp.setJustificationMode(kJustifyAll);
    Lines l = breakAll(f.font, cps("abcdefgh ijklmnop"), 150 * kPx, &sp);
    ASSERT_EQ(l.results.size(), 2u);
    EXPECT_EQ(l.results[0].end, 9u);
    for (const LineBreakResult& r : l.results) EXPECT_LE(r.justifiedWidth, 150 * kPx);
}

TEST(EngineLineBreaker, TabStops) {
    FixedFont f;
    SpaceJustifierServices sp(LocaleRecord::root());
    sp.setJustificationMode(kJustifyNone);
    struct Case {
        const char* what;
        const char* text;
        std::vector<TabStopSpec> stops;
        int64_t textLeft;  // x of the character after the tab, px
    };
    const Case cases[] = {
        {"start tab", "ab\tcd", {{100 * 2048, kTabStart, {}}}, 100},
        {"end tab: text ends at the stop", "ab\tcdefg", {{200 * 2048, kTabEnd, {}}}, 150},
        {"end tab with too much text shrinks to nothing", "ab\tcdefghijklmnopqrstuvwxy", {{200 * 2048, kTabEnd, {}}}, 20},
        {"centre tab", "ab\tcdef", {{100 * 2048, kTabCenter, {}}}, 80},
        {"decimal tab", "ab\t12.50", {{100 * 2048, kTabDecimal, {'.'}}}, 75},
        {"no stop beyond: to the line width", "ab\tcd", {{10 * 2048, kTabStart, {}}}, 300},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> t = cps(c.text);
        Lines l = breakAll(f.font, t, 300 * kPx, &sp, 0, c.stops);
        ASSERT_FALSE(l.lines.empty()) << c.what;
        const ComposedLine& line = l.lines[0];
        bool found = false;
        for (const LineCluster& cl : line.clusters)
            if (cl.start == 3) {
                EXPECT_EQ(cl.xLeft, c.textLeft * kPx) << c.what;
                found = true;
            }
        EXPECT_TRUE(found || c.textLeft == 300) << c.what;
    }
}

TEST(EngineLineBreaker, RightToLeftLineOrderAndHangingSpace) {
    FixedFont f;
    SpaceJustifierServices sp(LocaleRecord::root());
    sp.setJustificationMode(kJustifyNone);
    // Hebrew letters, a space, Latin and digits: the space before "ab" is
    // trailing on the first line and hangs before the line's start.
    std::vector<uint32_t> t = {0x5D0, 0x5D1, ' ', 'a', 'b', ' ', '1', '2', ' ', 0x5D2, 0x5D3};
    Lines l = breakAll(f.font, t, 80 * kPx, &sp, 1);
    ASSERT_EQ(l.lines.size(), 2u);
    const ComposedLine& first = l.lines[0];
    // Visual order of the first line "אב ab 12 ": the digits follow the
    // Latin letters, so "ab 12" reads left to right, then the Hebrew.
    std::vector<size_t> order;
    for (const LineCluster& c : first.clusters) order.push_back(c.start);
    EXPECT_EQ(order, (std::vector<size_t>{8, 3, 4, 5, 6, 7, 2, 1, 0}));
    EXPECT_EQ(first.clusters.front().xLeft, -10 * kPx); // the trailing space hangs outside
    EXPECT_EQ(first.clusters.back().xRight, 80 * kPx);
}

TEST(EngineLineBreaker, EastAsianLinesKeepKinsoku) {
    FixedFont f;
    EastAsianJustifierServices ea;
    ea.setJustificationMode(kJustifyAllButLast);
    // No line may start with a closing bracket or a full stop, nor end
    // with an opening bracket.
    std::vector<uint32_t> t = cps("一二三「四五」六。七八九、十一二三四五六七八九");
    for (int64_t width : {40, 50, 60, 70}) {
        Lines l = breakAll(f.font, t, width * kPx, &ea);
        for (size_t i = 0; i < l.results.size(); ++i) {
            const LineBreakResult& r = l.results[i];
            uint32_t firstChar = t[r.start];
            EXPECT_TRUE(firstChar != 0x300D && firstChar != 0x3002 && firstChar != 0x3001) << width << " " << i;
            uint32_t lastChar = t[r.visibleEnd - 1];
            EXPECT_NE(lastChar, 0x300C) << width << " " << i;
            EXPECT_LE(r.justifiedWidth, width * kPx) << width << " " << i;
        }
        // Ideographs stretch apart; a full stop has no rule against them.
        EXPECT_EQ(l.results[0].justifiedWidth, width * kPx) << width;
    }
}

// Turned elements nest in turned runs up to a depth; a table that names
// later parents or numbers past its end, or a turned run that would open
// again after other text, still lays out.
TEST(EngineLineBreaker, TurnedRunsNestBoundedly) {
    FixedFont f;
    SpaceJustifierServices sp(LocaleRecord::root());
    ParagraphRun base;
    base.font = f.font;
    base.size = 20 * 2048;
    // One character, then 20 turned elements each inside the one before,
    // each turned a quarter within its parent, one character each.
    std::vector<uint32_t> text(21, 0x4E00);
    std::vector<ParagraphRun> runs;
    std::vector<TurnedElement> table;
    for (size_t i = 0; i <= 20; ++i) {
        ParagraphRun r = base;
        r.start = i;
        r.end = i + 1;
        if (i) {
            table.push_back({uint32_t(i - 1), uint8_t(i & 3)});
            r.turnedRun = uint32_t(i);
            r.rotation = uint8_t(i & 3);
        }
        runs.push_back(r);
    }
    Paragraph p(text, runs, 0, &sp, 0, table);
    ASSERT_EQ(p.status(), 0);
    // No line ends inside the turned run, however narrow.
    LineBreakResult first = p.breakLine(0, 5 * kPx, true);
    EXPECT_EQ(first.end, 1u);
    LineBreakResult second = p.breakLine(1, 5 * kPx, true);
    EXPECT_EQ(second.end, 21u);
    int64_t baselines[6] = {0, 5 * kPx, 0, 0, 0, 0};
    ComposedLine line = p.composeLine(second, nullptr, baselines);
    EXPECT_EQ(line.glyphs.size(), 20u);
    EXPECT_EQ(line.clusters.size(), 20u);
    ASSERT_EQ(line.turnedRuns.size(), size_t(kMaxTurnedDepth));
    for (size_t i = 0; i < line.turnedRuns.size(); ++i) {
        EXPECT_EQ(line.turnedRuns[i].parent, uint32_t(i));  // each inside the one before
        EXPECT_EQ(line.turnedRuns[i].rotation, uint8_t((i + 1) & 3));
    }
    for (const PlacedGlyph& g : line.glyphs) EXPECT_GE(g.turned, 1u);
    // The deeper ones lie in the deepest run, their glyphs turned one by one.
    EXPECT_EQ(line.glyphs.back().turned, uint32_t(kMaxTurnedDepth));
    EXPECT_EQ(line.glyphs.back().rotation, uint8_t(20 & 3));

    // A damaged table, and run 1 opening again after unturned text: that
    // text and the rest may start lines of their own.
    std::vector<uint32_t> three(3, 0x4E00);
    std::vector<ParagraphRun> split(3, base);
    for (size_t i = 0; i < 3; ++i) split[i].start = i, split[i].end = i + 1;
    split[0].turnedRun = split[2].turnedRun = 1;
    split[0].rotation = split[2].rotation = 1;
    for (std::vector<TurnedElement> bad : {std::vector<TurnedElement>{{1, 1}}, std::vector<TurnedElement>{{7, 1}, {2, 3}},
                                           std::vector<TurnedElement>{}}) {
        Paragraph q(three, split, 0, &sp, 0, bad);
        ASSERT_EQ(q.status(), 0);
        std::vector<size_t> ends;
        for (size_t start = 0; start < three.size() && ends.size() < 4;) {
            LineBreakResult r = q.breakLine(start, 10 * kPx, true);
            q.composeLine(r, nullptr, baselines);
            ends.push_back(r.end);
            start = r.end;
        }
        EXPECT_EQ(ends, (std::vector<size_t>{1, 2, 3}));
    }
    // A run naming a number past the table is not turned.
    split[1].turnedRun = 9;
    Paragraph r(three, split, 0, &sp, 0, {{0, 1}});
    EXPECT_EQ(r.breakLine(0, 100 * kPx, true).end, 3u);
}

} // namespace

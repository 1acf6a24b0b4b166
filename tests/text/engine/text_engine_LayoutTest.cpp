// OpenType lookups on small fonts built here, damaged on purpose where the
// case needs it: nothing may crash, loop or grow without bound.
#include "text/engine/OpenTypeLayout.h"
#include "text/engine/Shaper.h"
#include "text_engine_fixture.h"

#include <gtest/gtest.h>

using namespace qel::textengine;
using namespace qel::textengine::testing;

namespace {

// A GSUB or GPOS table with one script (DFLT), one feature ("test") holding
// lookup 0, and the given lookups (each: type, flags, one subtable).
Bytes layoutTable(const std::vector<std::pair<uint32_t, Bytes>>& lookups) {
    Bytes t;
    t.u32(0x00010000).u16(10).u16(30).u16(44);
    // Script list at 10: one record, the script at +8 from the list.
    t.u16(1).tag("DFLT").u16(8);
    // Script at 18: default language system at +4, no languages.
    t.u16(4).u16(0);
    // Language system at 22: no order, no required feature, one feature (0).
    t.u16(0).u16(0xFFFF).u16(1).u16(0);
    // Feature list at 30: one record "test", the feature at +8.
    t.u16(1).tag("test").u16(8);
    // Feature at 38: no parameters, one lookup: 0.
    t.u16(0).u16(1).u16(0);
    // Lookup list at 44.
    size_t list = t.size();
    t.u16(uint32_t(lookups.size()));
    for (size_t i = 0; i < lookups.size(); ++i) t.u16(0);
    for (size_t i = 0; i < lookups.size(); ++i) {
        t.put16(list + 2 + 2 * i, uint32_t(t.size() - list));
        size_t lookup = t.size();
        t.u16(lookups[i].first).u16(0).u16(1).u16(8);
        (void)lookup;
        t.append(lookups[i].second);
    }
    return t;
}

Bytes coverage1(std::initializer_list<uint32_t> glyphs) {
    Bytes c;
    c.u16(1).u16(uint32_t(glyphs.size()));
    for (uint32_t g : glyphs) c.u16(g);
    return c;
}

struct TestFont {
    std::vector<uint8_t> file;
    FontStream* fs = nullptr;
    EngineFont* font = nullptr;
    EngineStatus status = 0;
    explicit TestFont(const std::map<std::string, Bytes>& extra) {
        std::map<std::string, Bytes> t = extra;
        t["head"] = headTable(1000);
        t["hhea"] = hheaTable(1);
        Bytes hmtx;
        hmtx.u16(500).s16(0);
        t["hmtx"] = hmtx;
        t["cmap"] = cmapFormat4(0x41, 0x44, 1);
        file = buildSfnt(t);
        fs = FontStream::createFromMemory(defaultEngineAllocator(), &status, file.data(), int64_t(file.size()), 0, nullptr);
        font = fs ? EngineFont::open(defaultEngineAllocator(), &status, fs, 0) : nullptr;
    }
    ~TestFont() {
        if (font) font->destroy();
        if (fs) fs->destroy(fs);
    }
};

ElementStore storeOf(std::initializer_list<uint32_t> glyphs) {
    ElementStore st;
    std::vector<GlyphElement> v;
    uint32_t cluster = 0;
    for (uint32_t g : glyphs) {
        GlyphElement e;
        e.glyph = g;
        e.cluster = cluster++;
        v.push_back(e);
    }
    st.elements.vec() = v;
    return st;
}

size_t apply(TestFont& f, const char* table, ElementStore& st) {
    uint32_t tag = makeTag("test");
    LayoutRequest req{makeTag(table), makeTag("DFLT"), makeTag("dflt"), &tag, 1};
    return applyLayoutFeatures(f.font, req, st, 0, st.elements.size());
}

TEST(EngineLayout, SubstitutionsAndTheirDamagedForms) {
    // Single (delta +2), multiple (1 -> 2 3), ligature (1 2 -> 4).
    Bytes single;
    single.u16(1).u16(6).u16(2).append(coverage1({1}));
    Bytes multiple;
    multiple.u16(1).u16(8).u16(1).u16(14).append(coverage1({1})).u16(2).u16(2).u16(3);
    Bytes emptySeq;
    emptySeq.u16(1).u16(8).u16(1).u16(14).append(coverage1({1})).u16(0);
    Bytes liga;
    // format, coverage at 8, one set at 14; the set: one ligature at +4.
    liga.u16(1).u16(8).u16(1).u16(14).append(coverage1({1})).u16(1).u16(4).u16(4).u16(2).u16(2);
    struct Case { const char* what; uint32_t type; Bytes sub; std::vector<uint32_t> want; uint32_t kind; };
    const Case cases[] = {
        {"single", 1, single, {3, 2}, 0},
        {"multiple", 2, multiple, {2, 3, 2}, 0},
        {"empty sequence deletes nothing", 2, emptySeq, {1, 2}, kErrMalformed},
        {"ligature", 4, liga, {4}, 0},
    };
    for (const Case& c : cases) {
        std::map<std::string, Bytes> t;
        t["GSUB"] = layoutTable({{c.type, c.sub}});
        TestFont f(t);
        ASSERT_NE(f.font, nullptr) << c.what;
        ElementStore st = storeOf({1, 2});
        size_t end = apply(f, "GSUB", st);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < st.elements.size(); ++i) got.push_back(st.elements[i].glyph);
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(end, c.want.size()) << c.what;
        EXPECT_EQ(engineErrorKind(st.status), c.kind) << c.what;
    }
}

TEST(EngineLayout, SelfNestingContextEnds) {
    // A context lookup (format 3) whose record applies itself at the same
    // position: the nesting bound ends it.
    Bytes ctx;
    ctx.u16(3).u16(1).u16(1).u16(12).u16(0).u16(0).append(coverage1({1}));
    std::map<std::string, Bytes> t;
    t["GSUB"] = layoutTable({{5, ctx}});
    TestFont f(t);
    ASSERT_NE(f.font, nullptr);
    ElementStore st = storeOf({1, 1, 1, 1});
    apply(f, "GSUB", st);
    EXPECT_EQ(st.elements.size(), 4u);
}

TEST(EngineLayout, GrowthIsBounded) {
    // A context lookup applying a 1 -> 1 1 multiple substitution eight times
    // at the same position, over a long run: the run stops growing at the bound.
    Bytes ctx;
    ctx.u16(3).u16(1).u16(8);
    ctx.u16(6 + 2 + 4 * 8);
    for (int i = 0; i < 8; ++i) ctx.u16(0).u16(1);
    ctx.append(coverage1({1}));
    Bytes multiple;
    multiple.u16(1).u16(8).u16(1).u16(14).append(coverage1({1})).u16(2).u16(1).u16(1);
    std::map<std::string, Bytes> t;
    t["GSUB"] = layoutTable({{5, ctx}, {2, multiple}});
    TestFont f(t);
    ASSERT_NE(f.font, nullptr);
    ElementStore st = storeOf({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    apply(f, "GSUB", st);
    EXPECT_LE(st.elements.size(), 10 * kMaxGrowthFactor + 64);
    EXPECT_GT(st.elements.size(), 10u);
}

TEST(EngineLayout, PairAdjustmentAndBadClassCounts) {
    // Pair format 2: classes of first glyph 1 -> 1, second glyph 2 -> 1;
    // x advance -70 for (1, 1). A second font declares more classes than
    // its records hold.
    for (bool overrun : {false, true}) {
        Bytes pair;
        pair.u16(2).u16(0).u16(4).u16(0);            // format, coverage (set below), vf1 = x advance, vf2 = 0
        pair.u16(0).u16(0);                           // class defs (set below)
        pair.u16(2).u16(overrun ? 200 : 2);           // class-1 count, class-2 count
        for (int c1 = 0; c1 < 2; ++c1)
            for (int c2 = 0; c2 < 2; ++c2) pair.s16(c1 == 1 && c2 == 1 ? -70 : 0);
        size_t cov = pair.size();
        pair.append(coverage1({1}));
        size_t cd1 = pair.size();
        pair.u16(1).u16(1).u16(1).u16(1);            // glyph 1 -> class 1
        size_t cd2 = pair.size();
        pair.u16(1).u16(2).u16(1).u16(1);            // glyph 2 -> class 1
        pair.put16(2, uint32_t(cov));
        pair.put16(8, uint32_t(cd1));
        pair.put16(10, uint32_t(cd2));
        std::map<std::string, Bytes> t;
        t["GPOS"] = layoutTable({{2, pair}});
        TestFont f(t);
        ASSERT_NE(f.font, nullptr);
        ElementStore st = storeOf({1, 2});
        apply(f, "GPOS", st);
        if (!overrun) {
            EXPECT_EQ(st.elements[0].advance, -70);
        }
        EXPECT_EQ(st.elements.size(), 2u);
    }
}

TEST(EngineLayout, TruncatedTablesNeverReadOutside) {
    // Every prefix of a layout table: the lookups answer or fail, never crash.
    Bytes liga;
    liga.u16(1).u16(8).u16(1).u16(14).append(coverage1({1})).u16(1).u16(4).u16(4).u16(2).u16(2);
    Bytes full = layoutTable({{4, liga}});
    for (size_t n = 0; n < full.size(); ++n) {
        Bytes cut;
        cut.b.assign(full.b.begin(), full.b.begin() + long(n));
        std::map<std::string, Bytes> t;
        t["GSUB"] = cut;
        TestFont f(t);
        if (!f.font) continue;
        ElementStore st = storeOf({1, 2, 1, 2});
        apply(f, "GSUB", st);
        EXPECT_LE(st.elements.size(), 4u);
    }
}

} // namespace

#include <fstream>
#include <iterator>

namespace {

// Thai in a font without layout tables (a subset of Garuda with its
// presentation forms and no "GSUB"): the engine's own forms.
TEST(EngineThai, FallbackFormsWithoutLayoutTables) {
    std::ifstream in("tests/text/engine/fonts/thai-nolayout.ttf", std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    EngineStatus s = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, data.data(), int64_t(data.size()), 0, nullptr);
    EngineFont* font = EngineFont::open(defaultEngineAllocator(), &s, fs, 0);
    ASSERT_NE(font, nullptr);
    ASSERT_FALSE(font->hasGSUB());
    auto g = [&](uint32_t c) { return font->glyphFor(&s, c); };
    struct Case { const char* what; std::vector<uint32_t> text; std::vector<uint32_t> want; };
    const Case cases[] = {
        {"PO PLA + MAI EK: lowered and shifted left", {0x0E1B, 0x0E48}, {g(0x0E1B), g(0xF705)}},
        {"PO PLA + SARA II + MAI EK", {0x0E1B, 0x0E35, 0x0E48}, {g(0x0E1B), g(0xF702), g(0xF713)}},
        {"YO YING + SARA U: no descender", {0x0E0D, 0x0E38}, {g(0xF70F), g(0x0E38)}},
        {"KO KAI + MAI EK: lowered", {0x0E01, 0x0E48}, {g(0x0E01), g(0xF70A)}},
        {"TO PATAK + SARA U: lowered vowel", {0x0E0F, 0x0E38}, {g(0x0E0F), g(0xF718)}},
    };
    for (const Case& c : cases) {
        ShapeRequest req;
        req.text = c.text;
        ShapeResult r = shapeRun(font, req);
        std::vector<uint32_t> got;
        for (const GlyphElement& e : r.glyphs) got.push_back(e.glyph);
        EXPECT_EQ(got, c.want) << c.what;
    }
    font->destroy();
    fs->destroy(fs);
}

} // namespace

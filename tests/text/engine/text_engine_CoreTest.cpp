/*
 * Checks the text engine from its fixed-point helpers up to opened fonts, using font files that
 * the tests build in memory. A font test starts from minimalFont(), adds or replaces tables, turns
 * them into one file with buildSfnt(), wraps that in a FontStream and opens an EngineFont on the
 * stream. Teardown goes the other way: the font first, then its stream, while the bytes are still
 * alive. One EngineStatus runs through the calls and keeps its first error, so a test sets it back
 * to 0 before it checks another failure. The tests for numbers, Unicode properties, bidi levels
 * and the element array need no font.
 */
#include "text/engine/EngineFont.h"
#include "text/engine/OpenTypeLayout.h"
#include "text/engine/Shaper.h"
#include "text/engine/UnicodeData.h"
#include "text_engine_fixture.h"

#include <gtest/gtest.h>

using namespace qel::textengine;
using namespace qel::textengine::testing;

namespace {

TEST(EngineFixedPoint, HelpersRoundAndSaturate) {
    struct Case { const char* what; int32_t got; int32_t want; };
    // The Fix helpers count 0x10000 as one and the Fix11 helpers count 2048 as one, so -0x10000
    // times 0x8000 is -1 times 0.5, or -0x8000. A zero divisor gives the largest or smallest
    // int32_t by the sign of the dividend. mulDiv rounds 21 / 2 = 10.5 up to 11. sqrt64 takes the
    // low word first and the high word second, which is why (0, -1) is a negative input.
    const Case cases[] = {
        {"mulFix saturates", mulFix(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF},
        {"mulFix sign", mulFix(-0x10000, 0x8000), -0x8000},
        {"divFix by zero", divFix(1, 0), 0x7FFFFFFF},
        {"divFix negative by zero", divFix(-1, 0), int32_t(0x80000000)},
        {"divFix third", divFix(0x10000, 0x30000), 0x5555},
        {"mulFix11 one", mulFix11(2048, 4096), 4096},
        {"divFix11 half", divFix11(1024, 2048), 1024},
        {"mulDiv rounds", mulDiv(7, 3, 2), 11},
        {"mulDiv shift", mulDiv(0x400000, 3, 0x400000), 3},
        {"mulDiv zero divisor", mulDiv(-5, 3, 0), int32_t(0x80000000)},
        {"sqrt64", sqrt64(1000001, 0), 1000},
        {"sqrt64 negative", sqrt64(0, -1), int32_t(0x80000000)},
        {"floorTo3", floorTo3(8), 6},
        {"ceilTo3", ceilTo3(7), 9},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    int32_t a = 1, b = 2, cc = 3, d = 4;
    // The box is changed in place. One step turns (1, 2, 3, 4) into (-3, -4, 2, 1): the last two
    // values come first with their signs changed, and the first two follow in swapped order.
    rotateBox(1, a, b, cc, d);
    EXPECT_EQ((std::vector<int32_t>{a, b, cc, d}), (std::vector<int32_t>{-3, -4, 2, 1}));
    // Rotations add modulo four: 3 + 2 = 5 wraps to 1.
    EXPECT_EQ(addTextRotation(3, 2), 1);
}

TEST(EngineStatusWord, FirstErrorStays) {
    EngineStatus s = 0;
    setEngineError(&s, 7, kModByteStream, kErrDataUnavailable);
    // The status already holds an error, so this call must change neither the kind nor the upper
    // half, where the 7 of the first call sits.
    setEngineError(&s, 8, kModCmap, kErrMalformed);
    EXPECT_EQ(engineErrorKind(s), kErrDataUnavailable);
    EXPECT_EQ(uint32_t(s) >> 16, 7u);
    // Passing 0 does not clear an error either. A caller that wants to go on has to assign 0 to
    // the status itself.
    setEngineError(&s, 0);
    EXPECT_EQ(engineErrorKind(s), kErrDataUnavailable);
}

TEST(EngineByteStream, ReadsStayInsideTheData) {
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EngineStatus s = 0;
    ByteStream* b = ByteStream::createOnMemory(defaultEngineAllocator(), &s, data, 8, false);
    ASSERT_NE(b, nullptr);
    // Values are big-endian. Offset 4 plus four bytes ends exactly at byte 8, the last read of
    // this width that fits.
    EXPECT_EQ(b->readU32(&s, 4), 0x05060708u);
    EXPECT_EQ(s, 0);
    // Offset 5 would need byte 8, one past the end. The read gives 0, which could also be real
    // data, so the status is what tells a failure.
    EXPECT_EQ(b->readU32(&s, 5), 0u);
    EXPECT_EQ(engineErrorKind(s), kErrDataUnavailable);
    s = 0;
    EXPECT_EQ(b->readU24(&s, 1), 0x020304u);
    // A negative offset is refused like one past the end, with 0 and an error, and must not reach
    // bytes in front of the buffer.
    EXPECT_EQ(b->readS16(&s, -1), 0);
    EXPECT_NE(s, 0);
    s = 0;
    ByteWindow w;
    // The window starts right at the end of the eight bytes, so nothing is left to map. The length
    // of -1 has to come back as 0 together with a null pointer.
    w.offset = 8;
    w.length = -1;
    b->mapWindow(&s, &w);
    EXPECT_EQ(w.length, 0);
    EXPECT_EQ(w.mapped, nullptr);
    b->release();
    s = 0;
    // A negative size is an argument error, not missing data: there is no stream to release, and
    // the kind differs from that of a failed read.
    EXPECT_EQ(ByteStream::createOnMemory(defaultEngineAllocator(), &s, data, -1, false), nullptr);
    EXPECT_EQ(engineErrorKind(s), kErrInvalidArgument);
}

std::map<std::string, Bytes> minimalFont() {
    std::map<std::string, Bytes> t;
    t["head"] = headTable(1000);
    // The 2 is the number of full advance and bearing pairs in "hmtx". It has to agree with the
    // table built below, or the advances of the later glyphs are read from the wrong place.
    t["hhea"] = hheaTable(2);
    Bytes hmtx;
    // Glyphs 0 and 1 have full entries (500, 0) and (600, 10). Glyphs 2 and 3 have only the
    // bearings 20 and 30 and reuse the last advance, 600.
    hmtx.u16(500).s16(0).u16(600).s16(10).s16(20).s16(30);
    t["hmtx"] = hmtx;
    // Maps 0x41 to 0x43 to glyphs 1 to 3. Later tests rely on these numbers and on every other
    // character giving glyph 0.
    t["cmap"] = cmapFormat4(0x41, 0x43, 1);
    return t;
}

TEST(EngineFontStream, DirectoryAndTableBounds) {
    auto file = buildSfnt(minimalFont());
    EngineStatus s = 0;
    int faces = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, &faces);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(faces, 1);
    EXPECT_TRUE(fs->hasTable(&s, fs, 0, makeTag("cmap")));
    EXPECT_FALSE(fs->hasTable(&s, fs, 0, makeTag("GSUB")));
    EXPECT_EQ(s, 0); // a missing tag is no error
    fs->destroy(fs);

    // A table whose length runs one byte past the file is refused.
    file.resize(file.size() - 1 - (file.size() % 4 ? 0 : 0));
    s = 0;
    // The stream is still created although the file is now too short for its last table. The
    // damage shows when that table is asked for, so the null pointer and the status have to be
    // checked there.
    fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
    ASSERT_NE(fs, nullptr);
    uint32_t len = 0;
    // The last table in the directory is "hmtx"; it ends at the file's end.
    const uint8_t* p = fs->getTableData(&s, fs, 0, makeTag("hmtx"), &len);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(engineErrorKind(s), kErrMalformed);
    fs->destroy(fs);

    // Fewer than four bytes: a stream with a read error and no tables.
    uint8_t tiny[3] = {0, 1, 0};
    s = 0;
    fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, tiny, 3, 0, nullptr);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(engineErrorKind(s), kErrDataUnavailable);
    fs->destroy(fs);
}

TEST(EngineFontOpen, MetricsMapAndFallbacks) {
    auto file = buildSfnt(minimalFont());
    EngineStatus s = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
    EngineFont* f = EngineFont::open(defaultEngineAllocator(), &s, fs, 0);
    ASSERT_NE(f, nullptr) << std::hex << s;
    EXPECT_EQ(f->unitsPerEm(), 1000u);
    struct Case { uint32_t c; uint32_t glyph; int32_t advance; };
    // Glyphs 2 and 3 have no advance of their own and get the 600 of glyph 1. Unmapped 0x44 and
    // 0xFFFF fall to glyph 0, whose advance is 500, without setting an error.
    const Case cases[] = {{0x41, 1, 600}, {0x42, 2, 600}, {0x43, 3, 600}, {0x44, 0, 500}, {0xFFFF, 0, 500}};
    for (const Case& c : cases) {
        uint32_t g = f->glyphFor(&s, c.c);
        EXPECT_EQ(g, c.glyph) << std::hex << c.c;
        EXPECT_EQ(f->advanceWidth(&s, g), c.advance) << std::hex << c.c;
    }
    int32_t asc, desc, gap;
    f->lineMetrics(&asc, &desc, &gap);
    EXPECT_EQ(asc, 800); // no OS/2: the "hhea" values
    EXPECT_EQ(desc, -200);
    EXPECT_EQ(s, 0);
    // The font goes before the stream it was opened on. The tests below keep the same order.
    f->destroy();
    fs->destroy(fs);

    // Only a (1, 0) map: the font does not open.
    auto t = minimalFont();
    Bytes mac;
    // The map offset 12 is the 4-byte header plus one 8-byte record. The format 0 map is 262 bytes
    // long: 6 bytes of header and the 256 glyph bytes added by the loop.
    mac.u16(0).u16(1).u16(1).u16(0).u32(12).u16(0).u16(262).u16(0);
    for (int i = 0; i < 256; ++i) mac.u8(0);
    t["cmap"] = mac;
    file = buildSfnt(t);
    s = 0;
    fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
    // A failed open does not take the stream with it, so the stream still has to be destroyed
    // afterwards.
    EXPECT_EQ(EngineFont::open(defaultEngineAllocator(), &s, fs, 0), nullptr);
    EXPECT_EQ(engineErrorKind(s), kErrMalformed);
    fs->destroy(fs);
}

// Line, decoration and script metrics when the tables that hold them are
// missing, and the typographic values of "OS/2" against "hhea". The
// fallbacks are round(1000 x k / 2048) of the engine's constants.
TEST(EngineFontOpen, MetricFallbacksAndTypographicDescenders) {
    // Builds a version 0 "OS/2" table of 78 bytes in which all but the patched fields are zero.
    // The numbers given to put16 are byte offsets into the table; 72 is the typographic line gap.
    // The masks keep the low 16 bits, so a descender of -200 would be stored as 0xFF38.
    auto os2 = [](int32_t typoAscender, int32_t typoDescender) {
        Bytes o;
        o.u16(0);
        while (o.size() < 78) o.u8(0);
        o.put16(26, 40);  // strikeout size
        o.put16(28, 300); // strikeout position
        o.put16(68, uint32_t(typoAscender) & 0xFFFF);
        o.put16(70, uint32_t(typoDescender) & 0xFFFF);
        o.put16(72, 90);
        return o;
    };
    struct Case {
        const char* what;
        bool hhea, withOs2, post;
        int32_t typoAscender, typoDescender;
        int32_t ascender, descender, gap, strikeout[2];
    };
    // Strikeout values are position first, then size: 300 and 40 from "OS/2". A typographic
    // descender of 200 comes out as -200 when "hhea" is there and stays 200 when it is not. In the
    // last row 0 and 0 are no usable pair, so the ascender and descender come from "hhea", yet the
    // gap of 90 is still the one from "OS/2".
    const Case cases[] = {
        {"no hhea, OS/2 or post", false, false, false, 0, 0, 723, -272, 200, {262, 50}},
        {"positive typographic descender beside hhea's negative one", true, true, true, 800, 200, 800, -200, 90, {300, 40}},
        {"positive typographic descender without hhea", false, true, false, 800, 200, 800, 200, 90, {300, 40}},
        {"typographic descender not below the ascender: hhea", true, true, false, 0, 0, 800, -200, 90, {300, 40}},
    };
    for (const Case& c : cases) {
        auto t = minimalFont();
        if (!c.hhea)
            t.erase("hhea");
        if (c.withOs2)
            t["OS/2"] = os2(c.typoAscender, c.typoDescender);
        if (c.post) {
            Bytes p;
            // Underline position -120 and thickness 60 follow the version and the italic angle.
            // The zeros after them fill the table to its 32-byte header.
            p.u32(0x00030000).u32(0).s16(-120).s16(60);
            while (p.size() < 32) p.u8(0);
            t["post"] = p;
        }
        auto file = buildSfnt(t);
        EngineStatus s = 0;
        FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
        EngineFont* f = EngineFont::open(defaultEngineAllocator(), &s, fs, 0);
        ASSERT_NE(f, nullptr) << c.what << std::hex << " " << s;
        int32_t asc, desc, gap;
        f->lineMetrics(&asc, &desc, &gap);
        EXPECT_EQ(asc, c.ascender) << c.what;
        EXPECT_EQ(desc, c.descender) << c.what;
        EXPECT_EQ(gap, c.gap) << c.what;
        // No x-height in a version-0 "OS/2" or without one: 897 units per 2048.
        EXPECT_EQ(f->xHeight(), 438) << c.what;
        EXPECT_EQ(f->strikeoutMetrics()[0], c.strikeout[0]) << c.what;
        EXPECT_EQ(f->strikeoutMetrics()[1], c.strikeout[1]) << c.what;
        // Underline values have no scaled fallback like the strikeout ones: without "post" both
        // are 0.
        EXPECT_EQ(f->underlineMetrics()[0], c.post ? -120 : 0) << c.what;
        EXPECT_EQ(f->underlineMetrics()[1], c.post ? 60 : 0) << c.what;
        if (!c.withOs2) {
            // Subscript 1229, 1331, 0, 154 and superscript 1229, 1331, 0, 717.
            const int32_t sub[4] = {600, 650, 0, 75}, super[4] = {600, 650, 0, 350};
            // Rounding matters here too: 1331 gives 649.9 and becomes 650, while 154 gives 75.2
            // and becomes 75.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(f->subscriptMetrics()[i], sub[i]) << c.what << " " << i;
                EXPECT_EQ(f->superscriptMetrics()[i], super[i]) << c.what << " " << i;
            }
        }
        f->destroy();
        fs->destroy(fs);
    }
}

TEST(EngineCharacterMap, SubtableFormats) {
    // One cmap with formats 12 and 14 and a format-6 record.
    Bytes f12;
    // One group maps 0x20 to 0x10FFFF onto glyphs from 5 up. The length 28 is a 16-byte header and
    // one 12-byte group.
    f12.u16(12).u16(0).u32(28).u32(0).u32(1).u32(0x20).u32(0x10FFFF).u32(5);
    Bytes f6;
    // Maps 0x30 and 0x31 to glyphs 7 and 8. It is filed under (1, 0), beside a (3, 10) record that
    // is the one used for lookups.
    f6.u16(6).u16(14).u16(0).u16(0x30).u16(2).u16(7).u16(8);
    Bytes f14;
    // One selector FE00: default covers U+845B, non-default maps U+845B -> 99 under E0100.
    f14.u16(14).u32(0).u32(2);
    // The header takes 10 bytes, so the first selector record starts at 10. Each record is 11
    // bytes: a 3-byte selector, then the offset of its default table and the offset of its
    // non-default table, 4 bytes each. An offset of 0 means there is no such table.
    size_t rec1 = f14.size();
    f14.u24(0xFE00).u32(0).u32(0);
    f14.u24(0xE0100).u32(0).u32(0);
    uint32_t defOff = uint32_t(f14.size());
    f14.u32(1).u24(0x845B).u8(0);
    uint32_t ndefOff = uint32_t(f14.size());
    f14.u32(1).u24(0x845B).u16(99);
    auto put32 = [&](size_t at, uint32_t v) { f14.b[at] = uint8_t(v >> 24); f14.b[at + 1] = uint8_t(v >> 16); f14.b[at + 2] = uint8_t(v >> 8); f14.b[at + 3] = uint8_t(v); };
    // Offsets count from the start of the format 14 map and are known only now that the tables are
    // appended. Byte 13 gets the default offset of the first record, 32; byte 28 gets the
    // non-default offset of the second, 40. The total length, 49, goes in at byte 2.
    put32(rec1 + 3, defOff);
    put32(rec1 + 11 + 7, ndefOff);
    put32(2, uint32_t(f14.size()));
    Bytes cmap;
    // 4 bytes of header and three 8-byte records make 28. The maps therefore start at 28, 28 + 28
    // = 56 and 56 + 14 = 70, in the order in which they are appended below.
    uint32_t base = 4 + 8 * 3;
    cmap.u16(0).u16(3);
    cmap.u16(3).u16(10).u32(base);
    cmap.u16(1).u16(0).u32(base + uint32_t(f12.size()));
    cmap.u16(0).u16(5).u32(base + uint32_t(f12.size() + f6.size()));
    cmap.append(f12).append(f6).append(f14);
    auto t = minimalFont();
    t["cmap"] = cmap;
    auto file = buildSfnt(t);
    EngineStatus s = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
    EngineFont* f = EngineFont::open(defaultEngineAllocator(), &s, fs, 0);
    ASSERT_NE(f, nullptr) << std::hex << s;
    // 0xE9 is 233, and 233 - 32 + 5 gives glyph 206. Had the format 6 map been used, this
    // character would have no glyph.
    EXPECT_EQ(f->glyphFor(&s, 0xE9), 0xE9u - 0x20 + 5);
    EXPECT_EQ(f->glyphFor(&s, 0x4E00), (0x4E00u - 0x20 + 5) & 0xFFFF);
    // A default entry holds no glyph of its own; it says that the plain character map already
    // gives the right one.
    EXPECT_EQ(f->glyphForVariation(&s, 0x845B, 0xFE00), f->glyphFor(&s, 0x845B));
    EXPECT_EQ(f->glyphForVariation(&s, 0x845B, 0xE0100), 99u);
    // A selector without a record gives 0 rather than the glyph of the bare character, and sets no
    // error. A caller that wants that glyph has to ask for it with glyphFor().
    EXPECT_EQ(f->glyphForVariation(&s, 0x845B, 0xFE01), 0u);
    EXPECT_EQ(s, 0);
    f->destroy();
    fs->destroy(fs);
}

TEST(EngineKerning, VersionZeroAndOneLayouts) {
    for (bool v1 : {false, true}) {
        Bytes k;
        if (v1) k.u32(0x00010000).u32(1);
        else k.u16(0).u16(1);
        // Format 0 with two pairs: (1,2) -50, (2,3) 30.
        Bytes sub;
        // The pairs are sorted by left glyph and then right glyph, as a format 0 search needs. The
        // subtable body is 8 bytes of header and two 6-byte pairs, 20 in all.
        sub.u16(2).u16(6).u16(0).u16(0);
        sub.u16(1).u16(2).s16(-50);
        sub.u16(2).u16(3).s16(30);
        // The two layouts have different subtable headers: 8 bytes that start with a 32-bit length
        // in version 1, 6 bytes with a 16-bit length in version 0. The stored length includes the
        // header, so it is 28 or 26 for the same 20-byte body.
        if (v1) k.u32(uint32_t(8 + sub.size())).u16(0x0000).u16(0);
        else k.u16(0).u16(uint32_t(6 + sub.size())).u16(0x0001);
        k.append(sub);
        auto t = minimalFont();
        t["kern"] = k;
        auto file = buildSfnt(t);
        EngineStatus s = 0;
        FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
        EngineFont* f = EngineFont::open(defaultEngineAllocator(), &s, fs, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kerning(&s, 1, 2), -50) << v1;
        EXPECT_EQ(f->kerning(&s, 2, 3), 30) << v1;
        // Glyph 1 occurs as a left glyph and glyph 3 as a right one, but not together. A match
        // needs both halves of the pair.
        EXPECT_EQ(f->kerning(&s, 1, 3), 0) << v1;
        f->destroy();
        fs->destroy(fs);
    }
}

TEST(EngineUnicode, Properties) {
    EXPECT_EQ(generalCategory(0x0100), kGcLu);
    EXPECT_EQ(generalCategory(0x0101), kGcLl);
    EXPECT_EQ(generalCategory(0x0301), kGcMn);
    EXPECT_EQ(bidiClass(0x05D0), kBidiR);
    EXPECT_EQ(bidiClass(0x0627), kBidiAL);
    EXPECT_EQ(bidiClass(0x0661), kBidiAN);
    EXPECT_EQ(bidiClass(0x0041), kBidiL);
    EXPECT_EQ(joiningType(0x0628), kJoinD);
    EXPECT_EQ(joiningType(0x0627), kJoinR);
    EXPECT_EQ(scriptOf(0x41), 35);
    EXPECT_EQ(scriptOf(0x20), 126);
    EXPECT_EQ(scriptOf(0x0915), 14);
    EXPECT_EQ(mirroredChar('('), uint32_t(')'));
    EXPECT_EQ(mirroredChar(0x2208), 0x220Bu);
    EXPECT_TRUE(isDefaultIgnorable(0x200D));
    // 0xD800 is not followed by a low surrogate, so it becomes one U+FFFD and the 0x42 after it is
    // kept. The two stray 0xDC00 units give a single U+FFFD between them. 0xD83D 0xDE00 is a good
    // pair: 0x10000 + 0x3D x 0x400 + 0x200 = 0x1F600.
    uint16_t bad[] = {0x41, 0xD800, 0x42, 0xDC00, 0xDC00, 0xD83D, 0xDE00};
    EXPECT_EQ(decodeUtf16(bad, 7), (std::vector<uint32_t>{0x41, 0xFFFD, 0x42, 0xFFFD, 0x1F600}));
}

} // namespace

#include "text/engine/Bidi.h"

namespace {

std::vector<uint8_t> levelsOf(std::initializer_list<uint32_t> chars, uint8_t base) {
    std::vector<uint32_t> v(chars);
    return resolveBidiLevels(v.data(), v.size(), base);
}

// RLE at base 0 opens level 1, and left-to-right letters inside an odd level go one higher, hence
// the 2. In the second text the space stands between an Arabic letter and an Arabic number, which
// both count as right-to-left, so it takes level 1 while the digits go to 2.
TEST(EngineBidi, ExplicitLevelsAndNumbers) {
    // Latin, RLE, Latin, PDF at base 0: the embedded letters go to level 2,
    // the explicit characters take the level before them.
    EXPECT_EQ(levelsOf({'a', 'b', 'c', 0x202B, 'd', 'e', 'f', 0x202C}, 0),
              (std::vector<uint8_t>{0, 0, 0, 0, 2, 2, 2, 2}));
    // European digits after Arabic letters become Arabic numbers.
    EXPECT_EQ(levelsOf({0x627, 0x644, ' ', '1', '2'}, 0), (std::vector<uint8_t>{1, 1, 1, 2, 2}));
    // A left-to-right paragraph without right-to-left characters stays at 0.
    EXPECT_EQ(levelsOf({'a', '(', '1', ')'}, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(EngineBidi, EmbeddingOverflowIsBounded) {
    // 70 RLE/LRE pairs: levels stop at 61, and the PDFs first take back the
    // embeddings that overflowed.
    std::vector<uint32_t> text;
    // RLE asks for the next odd level and LRE for the next even one, so by taking turns each
    // character adds exactly one level. The first 61 reach level 61 and the other 9 overflow.
    for (int i = 0; i < 70; ++i) text.push_back(i % 2 ? 0x202A : 0x202B);
    text.push_back('a');
    // The first 9 of these cancel the overflowed embeddings and the other 61 close the real ones.
    // If overflow were not counted, the levels would close too early.
    for (int i = 0; i < 70; ++i) text.push_back(0x202C);
    text.push_back('b');
    auto levels = resolveBidiLevels(text.data(), text.size(), 0);
    // The letter stands inside level 61, which is odd, so as a left-to-right character it rises to
    // 62. That is why the bound is one above the deepest embedding.
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()), 62);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_EQ(levels[70] % 2, 0); // 'a' at an even level
}

} // namespace

#include <random>

namespace {

// The gap-buffer element array against a plain vector under random edits.
TEST(EngineElementArray, EditsMatchAPlainVector) {
    // The seed is fixed, so each run makes the same edits and a failure can be repeated.
    std::mt19937 rng(7);
    ElementArray a;
    std::vector<GlyphElement> plain;
    for (int step = 0; step < 4000; ++step) {
        size_t n = plain.size();
        int op = int(rng() % 3);
        // Two out of three operations insert one to three elements, and an erase takes away one,
        // so the array grows over the run. An empty array always gets an insert, since there is no
        // position to erase.
        if (op < 2 || n == 0) {
            // The range includes n itself, so appending at the end is tested as well.
            size_t pos = n ? rng() % (n + 1) : 0;
            GlyphElement items[3];
            size_t count = 1 + rng() % 3;
            // At most three elements are added per step, so step x 4 + k never repeats and a
            // misplaced element cannot pass for another one.
            for (size_t k = 0; k < count; ++k) items[k].glyph = uint32_t(step * 4 + int(k));
            a.insert(pos, items, count);
            plain.insert(plain.begin() + long(pos), items, items + count);
        } else {
            size_t pos = rng() % n;
            a.erase(pos);
            plain.erase(plain.begin() + long(pos));
        }
        // Runs at steps 0, 500 and so on up to 3500, and editing goes on after it, so the array
        // must be able to open its gap again.
        if (step % 500 == 0) a.vec(); // closing the gap midway changes nothing
        ASSERT_EQ(a.size(), plain.size());
    }
    // Reads through the index operator come first, while the gap may still be open inside the
    // array. The call to vec() below closes it, so the other order would not test indexing across
    // a gap.
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(a[i].glyph, plain[i].glyph) << i;
    std::vector<GlyphElement>& v = a.vec();
    ASSERT_EQ(v.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(v[i].glyph, plain[i].glyph) << i;
}

} // namespace

namespace {

// Opens minimalFont() with extra tables; the caller destroys both.
struct ExtraTablesFont {
    explicit ExtraTablesFont(const std::map<std::string, Bytes>& extra) {
        auto t = minimalFont();
        // An extra table replaces one with the same tag from minimalFont(), and a new tag is
        // added.
        for (const auto& [tag, bytes] : extra) t[tag] = bytes;
        file = buildSfnt(t);
        EngineStatus s = 0;
        fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
        // If the font cannot be opened the pointer stays null, so a test has to check it before
        // use. The status is local to the constructor and is not passed on.
        font = fs ? EngineFont::open(defaultEngineAllocator(), &s, fs, 0) : nullptr;
    }
    // The font is destroyed before its stream. The file bytes are a member, so they outlive both:
    // members are destroyed only after this body has run.
    ~ExtraTablesFont() {
        if (font) font->destroy();
        if (fs) fs->destroy(fs);
    }
    std::vector<uint8_t> file;
    FontStream* fs = nullptr;
    EngineFont* font = nullptr;
};

// A "name" table with one record (platform, encoding, language, id) whose
// string offset may be moved past the table.
Bytes nameTable(const std::string& text, uint32_t platform = 1, uint32_t id = 5, uint32_t extraOffset = 0) {
    Bytes n;
    // The strings start at 18, after a 6-byte header and one 12-byte record. With the 35-character
    // text the table is 53 bytes long, so an extraOffset of 40 puts the string at 58, beyond the
    // end.
    n.u16(0).u16(1).u16(6 + 12).u16(platform).u16(0).u16(0).u16(id).u16(uint32_t(text.size())).u16(extraOffset);
    for (char c : text) n.u8(uint8_t(c));
    return n;
}

} // namespace

TEST(EngineFontTables, VersionStringCheck) {
    struct Case { const char* label; Bytes name; bool want; };
    // After "Core 1.0." a 2 or 3 has to be followed by another digit: 1.0.35 and 1.0.29 pass,
    // 1.0.45 and 1.0.3 do not. The text that is too short has 15 bytes, one below the limit. The
    // last table is a bare 6-byte header that announces three records.
    const Case cases[] = {
        {"form A", nameTable("OTF 1.000;PS 1.000;Core 1.0.35;tool"), true},
        {"form A, Core 1.0.2 and a digit", nameTable("OTF 1.0;PS 001.000;Core 1.0.29"), true},
        {"form A, Core 1.0.4x", nameTable("OTF 1.000;PS 1.000;Core 1.0.45;tool"), false},
        {"form A, no digit after 3", nameTable("OTF 1.000;PS 1.000;Core 1.0.3;tool"), false},
        {"form A, ';' right after OTF", nameTable("OTF;1.000;PS 1.000;Core 1.0.35;tool"), false},
        {"form B", nameTable("Version 2.1;Core;tavrond.lib 1"), true},
        {"form B, nothing after the token", nameTable("Version 2.1 Core;tavrond.lib"), false},
        {"form B, another token", nameTable("Version 2.1 Core;other.lib 1.0"), false},
        {"shorter than 16 bytes", nameTable("OTF 1;PS 1;Core"), false},
        {"a Windows record", nameTable("OTF 1.000;PS 1.000;Core 1.0.35;tool", 3), false},
        {"another name id", nameTable("OTF 1.000;PS 1.000;Core 1.0.35;tool", 1, 4), false},
        {"string past the table", nameTable("OTF 1.000;PS 1.000;Core 1.0.35;tool", 1, 5, 40), false},
        {"header only", Bytes().u16(0).u16(3).u16(42), false},
    };
    for (const Case& c : cases) {
        ExtraTablesFont f({{"name", c.name}});
        ASSERT_NE(f.font, nullptr) << c.label;
        EXPECT_EQ(f.font->checkVersionString(), c.want) << c.label;
        // Asks the same font twice, because the second answer comes from the stored result and
        // must not differ. Each case opens its own font, so nothing stored carries over.
        EXPECT_EQ(f.font->checkVersionString(), c.want) << c.label << " (cached)";
    }
    ExtraTablesFont none({});
    EXPECT_FALSE(none.font->checkVersionString());
}

TEST(EngineFontTables, DeviceAdvanceFromHdmx) {
    // minimalFont: glyphs 0..3, advances 500 600 600 600, 1000 units per em.
    auto hdmx = [](uint32_t version, int32_t recordSize, std::vector<uint32_t> sizes, size_t cut = 0) {
        Bytes h;
        // The header has the version, the number of records and the size of one record. Each
        // record is two bytes followed by one width per glyph, so a record size of 8 holds six
        // widths and a size of 4 only those of glyphs 0 and 1.
        h.u16(version).s16(int32_t(sizes.size())).u32(uint32_t(recordSize));
        for (uint32_t px : sizes) {
            h.u8(px).u8(px);
            // The width of glyph g is half the size plus g: at size 30, glyph 3 gets 15 + 3 = 18.
            for (int32_t g = 0; g + 2 < recordSize; ++g) h.u8(px / 2 + uint32_t(g));
        }
        // Cutting 8 bytes removes the whole last record, the one for size 30, while the header
        // still counts three.
        if (cut) h.b.resize(h.b.size() - cut);
        return h;
    };
    struct Case { const char* label; Bytes table; uint32_t glyph, ppem; bool device; int32_t want; };
    const Case cases[] = {
        {"first size", hdmx(0, 8, {10, 20, 30}), 1, 10, true, 6},
        {"last size", hdmx(0, 8, {10, 20, 30}), 3, 30, true, 18},
        {"size not in the table", hdmx(0, 8, {10, 20, 30}), 1, 21, false, 13},
        {"glyph past the record", hdmx(0, 4, {10, 20}), 2, 20, false, 12},
        {"version 1", hdmx(1, 8, {10, 20, 30}), 1, 20, false, 12},
        {"cut short", hdmx(0, 8, {10, 20, 30}, 8), 1, 30, false, 18},
        {"record size 0", hdmx(0, 0, {10}), 1, 10, false, 6},
    };
    for (const Case& c : cases) {
        ExtraTablesFont f({{"hdmx", c.table}});
        ASSERT_NE(f.font, nullptr) << c.label;
        EngineStatus s = 0;
        // Starts at -1 so that a width that was never written shows up. Without a usable record
        // the advance is scaled and rounded: 600 x 21 / 1000 = 12.6 gives 13. At size 10 both ways
        // give 6 for glyph 1, so the returned flag is what tells them apart.
        int32_t width = -1;
        EXPECT_EQ(f.font->deviceAdvance(&s, c.glyph, c.ppem, &width), c.device) << c.label;
        EXPECT_EQ(width, c.want) << c.label;
        EXPECT_EQ(s, 0) << c.label; // a damaged "hdmx" never sets the status
    }
}

TEST(EngineFontTables, LigatureCarets) {
    // GDEF 1.0 with a caret list at 12: coverage of glyphs 2 and 3; glyph 2
    // has carets 150 (format 1) and 400 (format 3), glyph 3 a contour point.
    auto gdef = [](uint32_t secondFormat, uint32_t glyphs) {
        Bytes g;
        g.u32(0x00010000).u16(0).u16(0).u16(12).u16(0);
        size_t list = g.size();
        g.u16(0).u16(glyphs).u16(0).u16(0);
        size_t cov = g.size();
        // Offsets inside the caret list count from the list, not from the table. The coverage lies
        // at 20, so 8 is stored; the entries of glyphs 2 and 3 lie at 28 and 44, stored as 16 and
        // 32. They must follow the order of the coverage.
        g.put16(list, uint32_t(cov - list));
        g.u16(1).u16(2).u16(2).u16(3);
        size_t lig2 = g.size();
        g.put16(list + 4, uint32_t(lig2 - list));
        // Two carets at 6 and 10 from the start of this entry. The first takes 4 bytes; the second
        // has an extra device table offset, here 0 for none.
        g.u16(2).u16(6).u16(10).u16(1).s16(150).u16(3).s16(400).u16(0);
        size_t lig3 = g.size();
        g.put16(list + 6, uint32_t(lig3 - list));
        g.u16(1).u16(4).u16(secondFormat).u16(7);
        return g;
    };
    ExtraTablesFont f({{"GDEF", gdef(2, 2)}});
    ASSERT_NE(f.font, nullptr);
    EngineStatus s = 0;
    int32_t out[4] = {};
    EXPECT_EQ(f.font->ligatureCarets(&s, 2, out, 4), 2);
    EXPECT_EQ(out[0], 150);
    EXPECT_EQ(out[1], 400);
    EXPECT_EQ(f.font->ligatureCarets(&s, 2, out, 1), 2); // too small: only the count
    EXPECT_EQ(f.font->ligatureCarets(&s, 1, out, 4), 0); // not covered
    EXPECT_EQ(s, 0);
    EXPECT_EQ(f.font->ligatureCarets(&s, 3, out, 4), -1); // a contour point
    EXPECT_NE(s, 0);
    // Glyph 2 has two carets, but with an error already in the status the call does nothing and
    // returns 0. The status has to be cleared before the answer means anything.
    EXPECT_EQ(f.font->ligatureCarets(&s, 2, out, 4), 0); // after an error
    // The coverage still names glyph 2 here, but the list counts no entries, so the result has to
    // be 0 and not a read through an offset beyond the count.
    ExtraTablesFont none({{"GDEF", gdef(1, 0)}});
    s = 0;
    EXPECT_EQ(none.font->ligatureCarets(&s, 2, out, 4), 0); // no ligature glyphs
}

TEST(EngineFontTables, VerticalOrigin) {
    // "VORG": default 700, glyph 2 at 650.
    Bytes vorg;
    vorg.u16(1).u16(0).s16(700).u16(1).u16(2).s16(650);
    ExtraTablesFont with({{"VORG", vorg}});
    ASSERT_NE(with.font, nullptr);
    EngineStatus s = 0;
    // Glyph 1 is not listed and gets the table's default, while glyph 2 has an entry of its own.
    EXPECT_EQ(with.font->verticalOrigin(&s, 1), 700);
    EXPECT_EQ(with.font->verticalOrigin(&s, 2), 650);
    EXPECT_EQ(s, 0);
    // Neither "VORG" nor TrueType outlines: the ideographic top, here the
    // ascent line of "hhea" (800).
    ExtraTablesFont without({});
    EXPECT_EQ(without.font->verticalOrigin(&s, 1), 800);
}

namespace {
// Opens a minimal font with the given "cmap" table; the status comes back in s.
EngineFont* openWithCmap(const Bytes& cmap, std::vector<uint8_t>& file, FontStream*& fs, EngineStatus& s) {
    auto t = minimalFont();
    t["cmap"] = cmap;
    file = buildSfnt(t);
    s = 0;
    fs = FontStream::createFromMemory(defaultEngineAllocator(), &s, file.data(), int64_t(file.size()), 0, nullptr);
    return EngineFont::open(defaultEngineAllocator(), &s, fs, 0);
}
} // namespace

TEST(EngineCharacterMap, ClosingSegmentRepeatedRecordsAndFormats2And3) {
    std::vector<uint8_t> file;
    FontStream* fs = nullptr;
    EngineStatus s = 0;

    // Two (3, 1) records: the later one (format 4 with only the closing
    // segment, delta 5) is used, so every character but U+FFFF maps to 0.
    Bytes closing;
    // The length 24 is 14 bytes of header and five 16-bit values for the one segment: end,
    // padding, start, delta and range offset.
    closing.u16(4).u16(24).u16(0).u16(2).u16(2).u16(0).u16(0); // segCountX2 = 2
    closing.u16(0xFFFF).u16(0).u16(0xFFFF).s16(5).u16(0);
    Bytes first; // format 6 mapping 'A' to glyph 7
    first.u16(6).u16(12).u16(0).u16(0x41).u16(1).u16(7);
    Bytes cmap;
    uint32_t base = 4 + 8 * 2;
    cmap.u16(0).u16(2);
    cmap.u16(3).u16(1).u32(base);
    cmap.u16(3).u16(1).u32(base + uint32_t(first.size()));
    cmap.append(first).append(closing);
    EngineFont* f = openWithCmap(cmap, file, fs, s);
    ASSERT_NE(f, nullptr) << std::hex << s;
    // The first record would give glyph 7 here, so 0 shows that the later one is in use.
    EXPECT_EQ(f->glyphFor(&s, 0x41), 0u);
    EXPECT_EQ(f->glyphFor(&s, 0x4E00), 0u);
    // The delta is added modulo 65536: 0xFFFF + 5 = 0x10004 becomes glyph 4.
    EXPECT_EQ(f->glyphFor(&s, 0xFFFF), (0xFFFFu + 5) & 0xFFFF);
    EXPECT_EQ(s, 0);
    f->destroy();
    fs->destroy(fs);

    // Format 2: high byte 0x81 has a subheader whose range covers low byte
    // 0x40 (first code 0x40, one entry, delta 0): code 0x8140 maps to 9.
    Bytes f2;
    f2.u16(2).u16(0).u16(0);
    // The keys are byte offsets into the subheaders, which are 8 bytes each, so 8 picks subheader
    // 1 for the high byte 0x81 and 0 picks subheader 0 for the others.
    for (int i = 0; i < 256; ++i) f2.u16(i == 0x81 ? 8 : 0);
    f2.u16(0).u16(0).s16(0).u16(2 * 8 - 6 + 2);         // subheader 0: empty, its range offset past both
    // A range offset counts from its own position. This field sits at byte 532 of the map, so 2
    // leads to 534, where the single glyph index follows. The one in subheader 0 sits at 524, and
    // its 12 leads to 536, the end of the map.
    f2.u16(0x40).u16(1).s16(0).u16(2);                    // subheader 1: 0x40, one glyph index just after it
    f2.u16(9);
    f2.put16(2, uint32_t(f2.size()));
    Bytes cmap2;
    cmap2.u16(0).u16(1).u16(3).u16(1).u32(12).append(f2);
    f = openWithCmap(cmap2, file, fs, s);
    ASSERT_NE(f, nullptr) << std::hex << s;
    EXPECT_EQ(f->glyphFor(&s, 0x8140), 9u);
    f->destroy();
    fs->destroy(fs);

    // Format 3 cannot be read: the font does not open, with kind 4.
    Bytes f3;
    f3.u16(3).u16(8).u16(0).u16(0);
    Bytes cmap3;
    cmap3.u16(0).u16(1).u16(3).u16(1).u32(12).append(f3);
    // The record is (3, 1), which would be used, but the format is not supported. The kind
    // therefore differs from the malformed error for a font with only a (1, 0) map.
    EXPECT_EQ(openWithCmap(cmap3, file, fs, s), nullptr);
    EXPECT_EQ(engineErrorKind(s), kErrUnsupported);
    fs->destroy(fs);
}

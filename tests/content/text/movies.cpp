// The text family's movies: embedded fonts bound to classes for the Font
// rules.
#include "tests/content/ContentMovie.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/FontTags.h"
#include "tests/text/engine/text_engine_fixture.h"

using contentMovie::binaryData;
using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

struct KerningPair {
    char16_t first, second;
    int16_t adjust;
};

// A font of square glyphs with its layout: `ascent`, `descent`, leading 0,
// one advance a code (read unsigned), bounds, `kerning`; `flags` adds to
// the font flags (bold 1, italic 2, SmallText 0x20).
Bytes metricFont(uint16_t id, const std::string& name, const std::u16string& codes,
                 const std::vector<uint16_t>& advances, uint16_t ascent, uint16_t descent, uint8_t flags,
                 const std::vector<KerningPair>& kerning = {}) {
    Bytes body = squareGlyphFont(id, name, codes);
    body[2] |= uint8_t(0x80 | flags);
    ByteWriter layout;
    layout.u16(ascent).u16(descent).u16(0);
    for (size_t i = 0; i < codes.size(); ++i)
        layout.u16(advances[i < advances.size() ? i : advances.size() - 1]);
    for (size_t i = 0; i < codes.size(); ++i)
        layout.rect(0, 10240, -10240, 0);
    layout.u16(uint32_t(kerning.size()));
    for (const KerningPair& k : kerning) // wide codes
        layout.u16(k.first).u16(k.second).s16(k.adjust);
    const Bytes tail = layout.take();
    body.insert(body.end(), tail.begin(), tail.end());
    return body;
}

// A DefineFont3 of square glyphs 11264 wide, ascent 16384, descent 4096;
// `style` is its bold (1) and italic (2) bits.
Bytes layoutFont(uint16_t id, const std::string& name, const std::u16string& codes, uint8_t style) {
    return metricFont(id, name, codes, {11264}, 16384, 4096, style);
}

// A DefineFont4: `flags` (bit 0 bold, bit 1 italic, bit 2 font data), the
// name, and with bit 2 a small CFF-flavoured OpenType program whose code
// table maps `first` to `last` to glyphs 1 on.
Bytes cffFont(uint16_t id, const std::string& name, uint8_t flags, char16_t first, char16_t last) {
    namespace te = qel::textengine::testing;
    ByteWriter w;
    w.u16(id).u8(flags);
    w.bytes(reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1);
    if (flags & 0x04) {
        const uint32_t glyphs = uint32_t(last - first) + 2;
        te::Bytes hmtx;
        for (uint32_t g = 0; g < glyphs; ++g)
            hmtx.u16(500).s16(0);
        te::Bytes cff;
        cff.u8(1).u8(0).u8(4).u8(1); // a header the lookup never reads further
        const std::vector<uint8_t> program = te::buildSfnt(
            {{"head", te::headTable()}, {"hhea", te::hheaTable(glyphs)}, {"hmtx", hmtx},
             {"cmap", te::cmapFormat4(first, last, 1)}, {"CFF ", cff}},
            0x4F54544F);
        w.bytes(program.data(), program.size());
    }
    return w.take();
}

// A DefineFont4 of a font program read from a file beside this source;
// damage 1 overwrites the CFF data's header, so that the program opens as
// an sfnt but its outlines cannot be read; damage 2 cuts the program inside
// its table directory.
Bytes fileCffFont(uint16_t id, const std::string& name, const char* file, int damage) {
    std::ifstream in(std::string(QEL_CONTENT_FAMILY_DIR) + "/fonts/" + file, std::ios::binary);
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty()) {
        std::fprintf(stderr, "cannot read %s\n", file);
        std::exit(1);
    }
    if (damage == 2) program.resize(40);
    if (damage == 1) {
        // The table directory: find "CFF " and spoil its first bytes.
        uint32_t tables = uint32_t(program[4]) << 8 | program[5];
        for (uint32_t t = 0; t < tables; ++t) {
            const uint8_t* e = program.data() + 12 + 16 * t;
            if (std::memcmp(e, "CFF ", 4) != 0) continue;
            uint32_t at = uint32_t(e[8]) << 24 | uint32_t(e[9]) << 16 | uint32_t(e[10]) << 8 | e[11];
            for (uint32_t k = 0; k < 16 && at + k < program.size(); ++k) program[at + k] = 0xFF;
        }
    }
    ByteWriter w;
    w.u16(id).u8(0x04);
    w.bytes(reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1);
    w.bytes(program.data(), program.size());
    return w.take();
}

// A DefineText2 in font 1 at 20 pixels: "AB" with its baseline at (100,
// 400) twips, then (with `twoLines`) "BA" on the baseline 800; glyphs 220
// twips apart, the advance of layoutFont's glyphs at that height.
Bytes staticText(uint16_t id, uint16_t font, bool twoLines) {
    ByteWriter b;
    b.u16(id).rect(0, 2000, 0, 1000);
    b.matrix(Matrix{});
    b.u8(1).u8(10); // glyph bits, advance bits
    b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(font).rgba(0xff336699u).s16(100).s16(400).u16(400);
    b.u8(2);
    b.ubits(0, 1).sbits(220, 10).ubits(1, 1).sbits(220, 10).flushBits();
    if (twoLines) {
        b.u8(0x80 | 0x02 | 0x01).s16(100).s16(800);
        b.u8(2);
        b.ubits(1, 1).sbits(220, 10).ubits(0, 1).sbits(220, 10).flushBits();
    }
    b.u8(0);
    return b.take();
}

// Two static texts on the root: "AB" over "BA" at depth 1, "AB" at depth 2
// moved 100 pixels right.
Bytes staticSnapshotMovie(Movie& m) {
    m.tag(75, layoutFont(1, "Sq", u"AB", 0));
    m.tag(33, staticText(2, 1, true));
    m.tag(33, staticText(3, 1, false));
    m.swf.raw(contentMovie::placeTag(1, 2, "lines"));
    qeltest::PlaceObject2 p;
    p.depth = 2;
    p.characterId = 3;
    const Matrix moved = Matrix::translate(2000, 0);
    p.matrix = &moved;
    m.swf.raw(qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p)));
    // A text in a font the movie does not have: nothing of it can be read.
    m.tag(33, staticText(4, 9, false));
    m.swf.raw(contentMovie::placeTag(3, 4, "unreadable"));
    m.script();
    m.showFrame();
    return m.swf.build();
}

// A clip "clip" on the root holding "AB" at depth 1 (tabIndex 2), "AB"
// over "BA" 50 pixels lower at depth 2 (tabIndex 1) and a text field made
// from static text, "XY", 100 pixels right at depth 3 (no tabIndex).
Bytes staticSelectionMovie(Movie& m) {
    m.tag(75, layoutFont(1, "Sq", u"AB", 0));
    m.tag(33, staticText(2, 1, true));
    m.tag(33, staticText(3, 1, false));
    ByteWriter field;
    field.u16(4).rect(0, 2000, 0, 400);
    field.u8(0x80).u8(0x04); // has text; was static
    field.string("").string("XY");
    m.tag(37, field.take());
    auto placeAt = [](uint16_t depth, uint16_t id, int32_t x, int32_t y) {
        qeltest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        const Matrix moved = Matrix::translate(x, y);
        p.matrix = &moved;
        return qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    };
    auto tabIndex = [](uint16_t depth, uint16_t index) {
        ByteWriter w;
        w.u16(depth).u16(index);
        return qeltest::tag(66, w.take());
    };
    const Bytes body = contentMovie::join({placeAt(1, 3, 0, 0), placeAt(2, 2, 0, 1000), placeAt(3, 4, 2000, 0),
                                           tabIndex(1, 2), tabIndex(2, 1), qeltest::tag(qeltest::tags::kShowFrame, {})});
    m.tag(qeltest::movietags::kDefineSprite, qeltest::defineSpriteBody(5, 1, body));
    m.swf.raw(contentMovie::placeTag(1, 5, "clip"));
    m.script();
    m.showFrame();
    return m.swf.build();
}

// A multiline HTML field "field" on the root, 200 by 100 pixels, whose text
// holds an image: "ab", the image, "cd".
Bytes placedImagesMovie(Movie& m) {
    ByteWriter field;
    field.u16(1).rect(0, 4000, 0, 2000);
    field.u8(0x80 | 0x40 | 0x20 | 0x08).u8(0x02); // has text, wrap, multiline, read-only; HTML
    field.string("").string("ab<img src=\"images/red.png\" id=\"p\">cd");
    m.tag(37, field.take());
    m.swf.raw(contentMovie::placeTag(1, 1, "field"));
    m.script();
    m.showFrame();
    return m.swf.build();
}

// Fonts whose advances and metrics do not scale to whole twips: "Odd" a
// DefineFont3 (em 20480; A 10000, B 40000 wide, ascent 17000, descent
// 5500), "Small" the same with the SmallText flag, "Old" a DefineFont2
// (em 1024; A 500, B 2000, ascent 850, descent 275), "Kern" as "Odd" with
// the pair A B kerned by -2000.
Bytes embeddedArithmeticMovie(Movie& m) {
    m.tag(75, metricFont(1, "Odd", u"AB", {10000, 40000}, 17000, 5500, 0));
    m.tag(75, metricFont(2, "Small", u"AB", {10000, 40000}, 17000, 5500, 0x20));
    m.tag(48, metricFont(3, "Old", u"AB", {500, 2000}, 850, 275, 0));
    m.tag(75, metricFont(4, "Kern", u"AB", {10000, 40000}, 17000, 5500, 0, {{u'A', u'B', -2000}}));
    m.script({});
    m.showFrame();
    return m.swf.build();
}

} // namespace

// Two plain one-line fields holding "abc": "zero" with bounds from 0, 0 and
// "gutter" from -2, -2 pixels as authoring tools write them, placed 100
// pixels apart.
Bytes tagFieldQueriesMovie(Movie& m) {
    auto field = [&](uint16_t id, int32_t from) {
        ByteWriter w;
        w.u16(id).rect(from, 4000, from, 400);
        w.u8(0x80).u8(0x00); // has text
        w.string("").string("abc");
        m.tag(37, w.take());
    };
    field(1, 0);
    field(2, -40);
    m.swf.raw(contentMovie::placeTag(1, 1, "zero"));
    qeltest::PlaceObject2 p;
    p.depth = 2;
    p.characterId = 2;
    p.name = "gutter";
    const Matrix moved = Matrix::translate(0, 2000);
    p.matrix = &moved;
    m.swf.raw(qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p)));
    m.script();
    m.showFrame();
    return m.swf.build();
}

int main(int argc, char** argv) {
    return contentMovie::run(argc, argv, {
        {"StaticSnapshot", staticSnapshotMovie},
        {"StaticSnapshotOld", staticSnapshotMovie},
        {"SnapshotLimits", staticSnapshotMovie},
        {"StaticSelection", staticSelectionMovie},
        {"StaticSelectionOld", staticSelectionMovie},
        {"PlacedImages", placedImagesMovie},
        {"TagFieldQueries", tagFieldQueriesMovie},
        {"FontRules", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"AB", 1));
             m.tag(75, squareGlyphFont(31, "NoLayout", u"A"));
             m.tag(75, layoutFont(32, "Sq", u"A", 0));
             m.script({{30, "SqBold"}, {31, "NoLayoutFont"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"AntiAliasSwitch", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"AB", 0));
             m.script({{30, "SqFont"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"RendererRedraw", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"AB", 0));
             m.script({{30, "RedrawSq"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"PixelFitting", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"A", 0));
             m.script({{30, "FitSq"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"EmbeddedTyping", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"AB", 0));
             m.script({{30, "TypedSq"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"EmbeddedAdvances", [](Movie& m) {
             m.tag(75, layoutFont(1, "Sq", u"AB", 0));
             m.script({});
             m.showFrame();
             return m.swf.build();
         }},
        {"TurnedFieldPixels", [](Movie& m) {
             m.tag(75, layoutFont(30, "Sq", u"AB", 0));
             m.script({{30, "TurnSq"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"EmbeddedArithmetic", embeddedArithmeticMovie},
        {"EmbeddedArithmetic8", embeddedArithmeticMovie},
        {"EmbeddedArithmetic7", embeddedArithmeticMovie},
        {"SmallTextPen", embeddedArithmeticMovie},
        {"EmbeddedCff", [](Movie& m) {
             m.tag(91, fileCffFont(50, "NotoSubset", "NotoSansCJKjp-Subset.otf", 0));
             m.tag(91, fileCffFont(51, "Damaged", "NotoSansCJKjp-Subset.otf", 1));
             m.tag(91, fileCffFont(52, "Cut", "NotoSansCJKjp-Subset.otf", 2));
             // Every glyph program calls a tree of subroutines far beyond the
             // step budget (fonts/hostile, out of the fuzz seeds).
             m.tag(91, fileCffFont(53, "Hostile", "hostile/Hostile-CallTree.otf", 0));
             m.script({});
             m.showFrame();
             return m.swf.build();
         }},
        {"CffMetrics", [](Movie& m) {
             m.tag(91, fileCffFont(70, "Decorations", "CffDecorations.otf", 0));
             m.tag(91, fileCffFont(71, "Bare", "CffBare.otf", 0));
             m.script({});
             m.showFrame();
             return m.swf.build();
         }},
        {"CffFonts", [](Movie& m) {
             m.tag(91, fileCffFont(60, "Units2048", "Cff2048.otf", 0));
             m.tag(91, fileCffFont(61, "Slant", "CffSlant.otf", 0));
             m.tag(91, fileCffFont(62, "NotoSubset", "NotoSansCJKjp-Subset.otf", 0));
             m.script({});
             m.showFrame();
             return m.swf.build();
         }},
        {"MovieFonts", [](Movie& m) {
             m.tag(91, cffFont(40, "Cff", 0x04 | 0x02, u'A', u'B'));
             m.tag(91, cffFont(41, "NoData", 0x00, 0, 0));
             m.tag(75, layoutFont(42, "Sq", u"A", 0));
             // The movie it loads: fonts of both kinds, the same block (run
             // in a domain of its own, no document class) binding KidFont
             // to its ordinary font.
             SwfMovie kid(10, 2000, 2000, 12 << 8);
             kid.tag(69, fileAttributesBody(0x08));
             kid.tag(75, layoutFont(1, "Kid", u"K", 1));
             kid.tag(91, cffFont(2, "KidCff", 0x04, u'k', u'k'));
             kid.tag(movietags::kDoABC2, doAbc2Body(0, "kid", m.abc));
             kid.tag(movietags::kSymbolClass, symbolClassBody({{1, "KidFont"}}));
             kid.showFrame();
             m.tag(movietags::kDefineBinaryData, binaryData(43, kid.build()));
             m.script({{40, "CffItalic"}, {41, "NoDataCff"}, {43, "KidMovie"}});
             m.showFrame();
             return m.swf.build();
         }},
    });
}

// The CFF glyph renderer against FreeType (outlines and 16 px grey
// coverage) and fontTools (charstring paths), on the CID-keyed CFF of Noto
// Sans CJK (fonts-noto-cjk), plus hand-made charstrings for the
// interpreter's limits.
#include "text/engine/CffFont.h"
#include "text/engine/FontStream.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace qel::textengine;

namespace cfftest {

const char* const kCjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first face of the CJK collection, opened by the engine.
struct CjkFace {
    std::vector<uint8_t> bytes;
    FontStream* stream = nullptr;
    EngineFont* font = nullptr;
    CffGlyphRenderer* renderer = nullptr;
    explicit CjkFace(int mode = CffGlyphRenderer::kGrey) {
        bytes = readFile(kCjkFont);
        if (bytes.empty()) return;
        EngineStatus s = 0;
        stream = FontStream::createFromMemory(defaultEngineAllocator(), &s, bytes.data(), int64_t(bytes.size()), 0,
                                              nullptr);
        font = stream ? EngineFont::open(defaultEngineAllocator(), &s, stream, 0) : nullptr;
        renderer = font ? CffGlyphRenderer::create(defaultEngineAllocator(), &s, font, mode, 0) : nullptr;
    }
    ~CjkFace() {
        if (renderer) renderer->destroy();
        if (font) font->destroy();
        if (stream) stream->destroy(stream);
    }
};

CffTransform scale(double s) {
    int32_t v = int32_t(std::lround(s * 65536));
    return CffTransform{v, 0, 0, v, 0, 0};
}

// Points of an outline (cubic form) as "M x y", "L x y", "C x y x y x y"
// lines per contour, in font units rounded, without zero-length lines and
// without the closing line back to the contour's start.
std::vector<std::vector<std::string>> contoursOf(const CffOutline& o, double unit) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::pair<long, long>> starts;
    size_t i = 0;
    long cx = 0, cy = 0;
    auto r = [&](int32_t v) { return std::lround(v / 65536.0 / unit); };
    while (i < o.words.size()) {
        int kind = o.words[i++];
        int n = kind == 4 ? 3 : kind == 3 ? 2 : 1;
        std::ostringstream line;
        line << (kind == 1 ? "M" : kind == 2 ? "L" : "C");
        long lx = 0, ly = 0;
        for (int k = 0; k < n; ++k) {
            lx = r(o.words[i + 2 * k]);
            ly = r(o.words[i + 2 * k + 1]);
            line << ' ' << lx << ' ' << ly;
        }
        i += 2 * size_t(n);
        if (kind == 1) {
            out.emplace_back();
            starts.emplace_back(lx, ly);
        } else if (kind == 2 && lx == cx && ly == cy) {
            continue;
        }
        out.back().push_back(line.str());
        cx = lx;
        cy = ly;
    }
    for (size_t c = 0; c < out.size(); ++c) {
        std::ostringstream close;
        close << "L " << starts[c].first << ' ' << starts[c].second;
        if (out[c].size() > 1 && out[c].back() == close.str()) out[c].pop_back();
    }
    return out;
}

struct FtPath {
    std::vector<std::vector<std::string>> contours;
    long cx = 0, cy = 0, sx = 0, sy = 0;
    void add(const char* op, std::initializer_list<const FT_Vector*> pts) {
        std::ostringstream line;
        line << op;
        for (const FT_Vector* p : pts) line << ' ' << p->x << ' ' << p->y;
        contours.back().push_back(line.str());
        cx = pts.end()[-1]->x;
        cy = pts.end()[-1]->y;
    }
};

std::vector<std::vector<std::string>> freetypeContours(FT_Face face, uint32_t glyph) {
    FtPath path;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return {};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        auto* p = static_cast<FtPath*>(u);
        p->contours.emplace_back();
        p->add("M", {to});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        auto* p = static_cast<FtPath*>(u);
        if (to->x != p->cx || to->y != p->cy) p->add("L", {to});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void*) { return 1; };
    funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
        static_cast<FtPath*>(u)->add("C", {a, b, to});
        return 0;
    };
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &path);
    for (auto& c : path.contours) {
        if (c.size() < 2) continue;
        std::string start = "L" + c.front().substr(1);
        if (c.back() == start) c.pop_back();
    }
    return path.contours;
}

// The same face through FreeType.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FreeTypeFace() {
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kCjkFont, 0, &face) != 0) face = nullptr;
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

TEST(CffRenderer, OutlinesMatchFreeTypeOnCjkFont) {
    CjkFace face;
    if (!face.renderer) GTEST_SKIP() << "no " << kCjkFont;
    FreeTypeFace freetype;
    ASSERT_TRUE(freetype.face);
    FT_Face ft = freetype.face;
    ASSERT_EQ(face.renderer->glyphCount(), uint32_t(ft->num_glyphs));
    EngineStatus s = 0;
    face.renderer->setOutlineForm(&s, CffGlyphRenderer::kFormCubic);
    int compared = 0, differing = 0;
    for (uint32_t g = 0; g < face.renderer->glyphCount(); g += 37) {
        CffOutline o;
        s = 0;
        // 1000 units to 1000 pixels: outline points in font units.
        ASSERT_TRUE(face.renderer->getGlyphOutline(&s, g, scale(1000), &o)) << "glyph " << g << " status " << s;
        auto ours = contoursOf(o, 1.0);
        auto theirs = freetypeContours(ft, g);
        ++compared;
        if (ours != theirs) {
            ++differing;
            if (differing < 4) ADD_FAILURE() << "glyph " << g << " differs from FreeType";
        }
        // The advance against FreeType's unscaled advance.
        EXPECT_NEAR(o.advanceX / 65536.0, double(ft->glyph->metrics.horiAdvance), 1.0) << "glyph " << g;
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
}

// The 16 px grey coverage of every 13th glyph against FreeType's unhinted
// rendering, placed by their boxes. Both flatten curves to about a fifth
// of a pixel, each its own way, so pixels on tight curves differ: the
// tolerance is a mean difference below 1 level of 255, at most 1% of the
// pixels beyond 16 levels and none beyond 64 (measured: mean 0.79, 0.5%,
// worst 49; against coverage box-filtered from 256 px both are about 1.7
// levels off on average).
TEST(CffRenderer, GreyBitmapsMatchFreeTypeAt16px) {
    CjkFace face;
    if (!face.renderer) GTEST_SKIP() << "no " << kCjkFont;
    FreeTypeFace freetype;
    ASSERT_TRUE(freetype.face);
    FT_Face ft = freetype.face;
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, 16), 0);
    int worst = 0;
    double total = 0;
    long pixels = 0, over16 = 0;
    for (uint32_t g = 0; g < face.renderer->glyphCount(); g += 13) {
        CffBitmap bm;
        EngineStatus s = 0;
        ASSERT_TRUE(face.renderer->getGlyphBitmap(&s, g, scale(16), &bm)) << "glyph " << g;
        ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_Bitmap& fb = ft->glyph->bitmap;
        int fl = ft->glyph->bitmap_left, ftop = ft->glyph->bitmap_top;
        int x0 = std::min(fl, bm.left), x1 = std::max(fl + int(fb.width), bm.left + bm.width);
        int y0 = std::min(ftop - int(fb.rows), bm.top - bm.height), y1 = std::max(ftop, bm.top);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                int ours = 0, theirs = 0;
                int ox = x - bm.left, oy = bm.top - 1 - y;
                if (ox >= 0 && ox < bm.width && oy >= 0 && oy < bm.height)
                    ours = bm.buffer[size_t(oy) * bm.bytesPerRow + ox];
                int fx = x - fl, fy = ftop - 1 - y;
                if (fx >= 0 && fx < int(fb.width) && fy >= 0 && fy < int(fb.rows))
                    theirs = fb.buffer[fy * fb.pitch + fx];
                int d = std::abs(ours - theirs);
                if (d > worst) worst = d;
                if (d > 16) ++over16;
                total += d;
                ++pixels;
            }
    }
    std::printf("16 px grey against FreeType: worst %d, mean %.4f, %.4f%% of pixels beyond 16\n", worst,
                total / double(pixels), 100.0 * double(over16) / double(pixels));
    EXPECT_LE(worst, 64);
    EXPECT_LT(total / double(pixels), 1.0);
    EXPECT_LT(double(over16) / double(pixels), 0.01);
}

// fontTools' charstring paths of the same glyphs, through the system
// Python (python3-fonttools).
TEST(CffRenderer, PathsMatchFontTools) {
    CjkFace face;
    if (!face.renderer) GTEST_SKIP() << "no " << kCjkFont;
    const char* script =
        "import sys\n"
        "from fontTools.ttLib import TTCollection\n"
        "from fontTools.pens.basePen import BasePen\n"
        "f = TTCollection(sys.argv[1])[0]\n"
        "order = f.getGlyphOrder(); cs = f['CFF '].cff.topDictIndex[0].CharStrings\n"
        "r = lambda v: str(int(round(v)))\n"
        "class P(BasePen):\n"
        "  def __init__(s): s.c = []; s.cur = None\n"
        "  def moveTo(s, p): s.c.append(['M ' + r(p[0]) + ' ' + r(p[1])]); s.start = p; s.cur = p\n"
        "  def lineTo(s, p):\n"
        "    if (r(p[0]), r(p[1])) != (r(s.cur[0]), r(s.cur[1])): s.c[-1].append('L ' + r(p[0]) + ' ' + r(p[1]))\n"
        "    s.cur = p\n"
        "  def curveTo(s, a, b, p): s.c[-1].append('C ' + ' '.join(r(v) for q in (a, b, p) for v in q)); s.cur = p\n"
        "  def closePath(s):\n"
        "    if len(s.c[-1]) > 1 and s.c[-1][-1] == 'L ' + r(s.start[0]) + ' ' + r(s.start[1]): s.c[-1].pop()\n"
        "  endPath = closePath\n"
        "for g in range(0, len(order), 101):\n"
        "  p = P(); cs[order[g]].draw(p)\n"
        "  print(g, '|'.join(';'.join(c) for c in p.c))\n";
    std::string path = testing::TempDir() + "cff_paths.py";
    {
        std::ofstream out(path);
        out << script;
    }
    std::string command = "/usr/bin/python3 " + path + " " + kCjkFont + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string all;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) all.append(buffer, n);
    if (all.empty()) GTEST_SKIP() << "no fontTools";
    std::istringstream lines(all);
    std::string line;
    int compared = 0, differing = 0;
    EngineStatus s = 0;
    face.renderer->setOutlineForm(&s, CffGlyphRenderer::kFormCubic);
    while (std::getline(lines, line)) {
        size_t sp = line.find(' ');
        uint32_t g = uint32_t(std::stoul(line.substr(0, sp)));
        CffOutline o;
        s = 0;
        ASSERT_TRUE(face.renderer->getGlyphOutline(&s, g, scale(1000), &o));
        std::string ours;
        for (const auto& c : contoursOf(o, 1.0)) {
            if (!ours.empty()) ours += '|';
            for (size_t k = 0; k < c.size(); ++k) ours += (k ? ";" : "") + c[k];
        }
        ++compared;
        if (ours != line.substr(sp + 1) && ++differing < 4) ADD_FAILURE() << "glyph " << g << " differs from fontTools";
    }
    EXPECT_GT(compared, 500);
    EXPECT_EQ(differing, 0);
}

// ---- hand-made fonts ----

// A minimal non-CID CFF around the given charstrings and local
// subroutines, with a Private DICT of `privateDict` operators.
std::vector<uint8_t> buildCff(const std::vector<std::vector<uint8_t>>& glyphs,
                              const std::vector<std::vector<uint8_t>>& subrs = {},
                              const std::vector<uint8_t>& privateExtra = {}, int nameCount = 1) {
    auto index = [](const std::vector<std::vector<uint8_t>>& items) {
        std::vector<uint8_t> out;
        out.push_back(uint8_t(items.size() >> 8));
        out.push_back(uint8_t(items.size()));
        if (items.empty()) return out;
        out.push_back(4);
        uint32_t at = 1;
        auto off = [&](uint32_t v) {
            for (int k = 3; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
        };
        off(at);
        for (const auto& i : items) off(at += uint32_t(i.size()));
        for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
        return out;
    };
    auto int29 = [](std::vector<uint8_t>& d, int32_t v) {
        d.push_back(29);
        for (int k = 3; k >= 0; --k) d.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    };
    std::vector<uint8_t> header{1, 0, 4, 4};
    std::vector<std::vector<uint8_t>> names(size_t(nameCount), std::vector<uint8_t>{'T'});
    std::vector<uint8_t> nameIndex = index(names), strings = index({}), gsubrs = index({});
    std::vector<uint8_t> charStrings = index(glyphs);
    std::vector<uint8_t> priv = privateExtra;
    std::vector<uint8_t> localSubrs = index(subrs);
    if (!subrs.empty()) {
        int29(priv, 0); // patched below
        priv.push_back(19);
    }
    // Top DICT of fixed size: CharStrings (29 x 17) and Private (29 s 29 o 18).
    size_t topSize = 5 + 1 + 5 + 5 + 1;
    std::vector<uint8_t> topIndexProbe = index({std::vector<uint8_t>(topSize)});
    size_t base = header.size() + nameIndex.size() + topIndexProbe.size() + strings.size() + gsubrs.size();
    size_t charStringsAt = base, privateAt = base + charStrings.size();
    if (!subrs.empty()) {
        int32_t subrsOffset = int32_t(priv.size());
        size_t p = priv.size() - 6;
        priv[p + 1] = uint8_t(subrsOffset >> 24), priv[p + 2] = uint8_t(subrsOffset >> 16);
        priv[p + 3] = uint8_t(subrsOffset >> 8), priv[p + 4] = uint8_t(subrsOffset);
    }
    std::vector<uint8_t> top;
    int29(top, int32_t(charStringsAt));
    top.push_back(17);
    int29(top, int32_t(priv.size()));
    int29(top, int32_t(privateAt));
    top.push_back(18);
    std::vector<uint8_t> out = header;
    for (const auto* part : {&nameIndex}) out.insert(out.end(), part->begin(), part->end());
    std::vector<uint8_t> topIndex = index({top});
    out.insert(out.end(), topIndex.begin(), topIndex.end());
    out.insert(out.end(), strings.begin(), strings.end());
    out.insert(out.end(), gsubrs.begin(), gsubrs.end());
    out.insert(out.end(), charStrings.begin(), charStrings.end());
    out.insert(out.end(), priv.begin(), priv.end());
    if (!subrs.empty()) out.insert(out.end(), localSubrs.begin(), localSubrs.end());
    return out;
}

uint8_t num(int v) { return uint8_t(v + 139); }
// Any 16-bit operand (charstring and DICT encoding 28).
std::vector<uint8_t> enc(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.insert(out.end(), {28, uint8_t(uint16_t(v) >> 8), uint8_t(v)});
    return out;
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct DataFont {
    std::vector<uint8_t> data;
    CffGlyphRenderer* r = nullptr;
    EngineStatus status = 0;
    explicit DataFont(std::vector<uint8_t> d, int mode = CffGlyphRenderer::kGrey) : data(std::move(d)) {
        r = CffGlyphRenderer::createOnData(defaultEngineAllocator(), &status, data.data(), int64_t(data.size()), mode, 0);
    }
    ~DataFont() {
        if (r) r->destroy();
    }
};

// A 100-unit square: hmoveto with a width, then three lines, endchar.
std::vector<uint8_t> squareGlyph() {
    return {num(50), num(10), 22, num(100), 6, num(100), 7, num(-100), 6, 14};
}

TEST(CffRenderer, SquareOutlineWidthAndCoverage) {
    DataFont f(buildCff({squareGlyph()}));
    ASSERT_TRUE(f.r) << f.status;
    CffOutline o;
    EngineStatus s = 0;
    f.r->setOutlineForm(&s, CffGlyphRenderer::kFormCubic);
    ASSERT_TRUE(f.r->getGlyphOutline(&s, 0, scale(1000), &o));
    EXPECT_EQ(o.moves, 1u);
    EXPECT_EQ(o.lines, 4u); // three lines and the closing one
    EXPECT_EQ(o.xMin, 10 << 16);
    EXPECT_EQ(o.xMax, 110 << 16);
    EXPECT_EQ(o.advanceX, 50 << 16); // nominalWidthX 0 + 50
    // At 10 px per em the square is one pixel: x 0.1 to 1.1 covers 0.9 of
    // the first pixel and 0.1 of the second.
    CffBitmap bm;
    ASSERT_TRUE(f.r->getGlyphBitmap(&s, 0, scale(10), &bm));
    ASSERT_EQ(bm.width, 2);
    ASSERT_EQ(bm.height, 1);
    EXPECT_NEAR(bm.buffer[0], 230, 1);
    EXPECT_NEAR(bm.buffer[1], 26, 1);
    // A full pixel is 255, half of one 128.
    ASSERT_TRUE(f.r->getGlyphBitmap(&s, 0, CffTransform{20 << 16, 0, 0, 20 << 16, 0, 0}, &bm));
    ASSERT_EQ(bm.width, 3);
    EXPECT_EQ(bm.buffer[1], 255);
    EXPECT_EQ(bm.buffer[0], 204);
    ASSERT_TRUE(f.r->getGlyphBitmap(&s, 0, CffTransform{10 << 16, 0, 0, 5 << 16, 0, 0}, &bm));
    EXPECT_EQ(bm.height, 1);
    EXPECT_EQ(bm.buffer[0], 115);
    // Every transform out of range fails with the advance at the translation.
    ASSERT_FALSE(f.r->getGlyphOutline(&s, 0, CffTransform{2500 << 16, 0, 0, 10 << 16, 3 << 16, 0}, &o));
    EXPECT_EQ(s & 0xFFFF, 0x3011);
    EXPECT_EQ(o.advanceX, 3 << 16);
    s = 0;
    EXPECT_FALSE(f.r->getGlyphOutline(&s, 5, scale(10), &o));
    EXPECT_EQ(s & 0xFFFF, 0x2E03);
}

TEST(CffRenderer, InterpreterLimits) {
    struct Case {
        const char* what;
        std::vector<uint8_t> glyph;
        std::vector<std::vector<uint8_t>> subrs;
        int32_t status; // low 16 bits
    };
    // Subroutine 0 (biased index -107) calls itself.
    std::vector<uint8_t> recurse{num(-107), 10};
    // Ten subroutines, each calling the next thirty times: 30^9 calls, far
    // beyond the step budget.
    std::vector<std::vector<uint8_t>> tree;
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> body;
        for (int k = 0; i < 9 && k < 30; ++k) body.insert(body.end(), {num(i + 1 - 107), 10});
        body.push_back(11);
        tree.push_back(body);
    }
    std::vector<Case> cases = {
        {"no endchar ends at the end of the data", {num(0), num(0), 21, num(10), num(10), 5}, {}, 0},
        {"recursion stops at the eleventh level", {num(-107), 10, 14}, {recurse}, 0x2C0F},
        {"return at level 0", {11}, {}, 0x2C0F},
        {"endchar with accent operands", {num(0), num(0), num(0), num(65), num(66), 14}, {}, 0x2C0F},
        {"add leaves nothing and draws nothing", {num(1), num(2), 12, 10, 14}, {}, 0},
        {"a subroutine outside its INDEX", {num(5), 10, 14}, {recurse}, 0x2D07},
        {"a cut 16-bit operand", {28, 1}, {}, 0x3207},
        {"the step budget ends a tree of calls", {num(-107), 10, 14}, tree, 0x2C0F},
    };
    for (const Case& c : cases) {
        DataFont f(buildCff({c.glyph}, c.subrs));
        ASSERT_TRUE(f.r) << c.what;
        CffOutline o;
        EngineStatus s = 0;
        f.r->getGlyphOutline(&s, 0, scale(100), &o);
        EXPECT_EQ(s & 0xFFFF, c.status) << c.what;
        // The renderer stays usable.
        s = 0;
        EXPECT_EQ(f.r->glyphCount(), 1u);
    }
}

TEST(CffRenderer, WidthRules) {
    // hmoveto with two operands: the first is the width; a later odd hstem
    // does not change it. nominalWidthX 20 (Private DICT 21).
    std::vector<uint8_t> priv{num(20), 21};
    DataFont f(buildCff({{num(30), num(5), 22, num(7), num(1), num(2), 1, num(10), 6, 14}}, {}, priv));
    ASSERT_TRUE(f.r);
    EngineStatus s = 0;
    EXPECT_EQ(f.r->glyphWidth(&s, 0), 50 << 16);
    EXPECT_EQ(s, 0);
}

TEST(CffFontParser, RefusedAndAcceptedDicts) {
    EngineStatus s = 0;
    std::vector<uint8_t> two = buildCff({squareGlyph()}, {}, {}, 2);
    EXPECT_EQ(CffFont::open(defaultEngineAllocator(), &s, two.data(), int64_t(two.size())), nullptr);
    EXPECT_EQ(s & 0xFFFF, 0x2D07);
    struct Case {
        const char* what;
        std::vector<uint8_t> priv;
        bool ok;
    };
    std::vector<Case> cases = {
        {"lenIV 4", {num(4), 12, 16}, false},
        {"lenIV -1", {num(-1), 12, 16}, true},
        {"MultipleMaster", {num(1), 12, 24}, false},
        {"a reserved byte", {22}, false},
        {"a real with a second point", {30, 0x1A, 0xA1, 0xFF, 20}, false},
    };
    for (const Case& c : cases) {
        s = 0;
        std::vector<uint8_t> d = buildCff({squareGlyph()}, {}, c.priv);
        CffFont* f = CffFont::open(defaultEngineAllocator(), &s, d.data(), int64_t(d.size()));
        EXPECT_EQ(f != nullptr, c.ok) << c.what;
        if (f) f->close();
    }
    // BlueValues of 16 operands keep the first 14; reals: E A 5 F is -0.5
    // (a fraction), 1 B 3 F is 1000.
    std::vector<uint8_t> blues;
    for (int i = 0; i < 16; ++i) blues.push_back(num(i + 1));
    blues.push_back(6);
    blues.insert(blues.end(), {30, 0xEA, 0x5F, 20, 30, 0x1B, 0x3F, 21});
    s = 0;
    std::vector<uint8_t> d = buildCff({squareGlyph()}, {}, blues);
    CffFont* f = CffFont::open(defaultEngineAllocator(), &s, d.data(), int64_t(d.size()));
    ASSERT_TRUE(f) << s;
    EXPECT_EQ(f->privateDict().blueCount, 14);
    EXPECT_EQ(f->privateDict().blueValues[13], 105 << 16); // 1 + 2 + ... + 14
    EXPECT_EQ(f->privateDict().defaultWidthX, -32768);
    EXPECT_EQ(f->privateDict().nominalWidthX, 1000 << 16);
    f->close();
}

TEST(CffRenderer, QuadraticAndPolylineForms) {
    // One cubic of 300 units at 1 px per unit: form 3 gives lines only,
    // form 1 quadratics that end on the cubic's end.
    std::vector<uint8_t> g{num(0), num(0), 21, num(100), num(0), num(100), num(100), num(100), 247, 0, 8, 14};
    DataFont f(buildCff({g}));
    ASSERT_TRUE(f.r);
    EngineStatus s = 0;
    CffOutline o;
    f.r->setOutlineForm(&s, CffGlyphRenderer::kFormPolyline);
    ASSERT_TRUE(f.r->getGlyphOutline(&s, 0, scale(1000), &o));
    EXPECT_EQ(o.cubics + o.quads, 0u);
    EXPECT_GT(o.lines, 8u);
    f.r->setOutlineForm(&s, CffGlyphRenderer::kFormQuadratic);
    ASSERT_TRUE(f.r->getGlyphOutline(&s, 0, scale(1000), &o));
    EXPECT_EQ(o.cubics, 0u);
    EXPECT_GT(o.quads, 1u);
    // The last quadratic ends on the cubic's end point (before the closing line).
    ASSERT_GE(o.words.size(), 8u);
    EXPECT_EQ(o.words[o.words.size() - 5], 300 << 16);
    EXPECT_EQ(o.words[o.words.size() - 4], 208 << 16);
}

} // namespace cfftest

namespace cfftest {

TEST(CffHinting, BlueZonesBySize) {
    // BlueValues -15 0 500 510 and a reversed pair 700 690, eighth pair
    // dropped; BlueScale the default 0.039625.
    std::vector<uint8_t> priv = cat({enc({-15, 15, 500, 10, 190, -10, 10, 5, 10, 5, 10, 5, 10, 5, 10, 5}), {6}});
    EngineStatus s = 0;
    std::vector<uint8_t> d = buildCff({squareGlyph()}, {}, priv);
    CffFont* f = CffFont::open(defaultEngineAllocator(), &s, d.data(), int64_t(d.size()));
    ASSERT_TRUE(f) << s;
    CffBlues b;
    b.init(*f, nullptr, 9 / 1000.0, 0);
    // Pairs: (-15, 0) bottom, (500, 510) top, (700, 690) skipped, then four
    // more top zones up to the seventh pair.
    EXPECT_EQ(b.zones.size(), 6u);
    EXPECT_TRUE(b.zones[0].bottomZone);
    EXPECT_EQ(b.zones[1].bottom, 500);
    EXPECT_TRUE(b.suppressOvershoot); // 9 pixels per em
    b.init(*f, nullptr, 72 / 1000.0, 0);
    EXPECT_FALSE(b.suppressOvershoot);
    EXPECT_EQ(b.boost, 0);
    f->close();
    // LanguageGroup 1 without BlueValues: em-box edges at -120 and 880.
    std::vector<uint8_t> cjk{num(1), 12, 17};
    d = buildCff({squareGlyph()}, {}, cjk);
    f = CffFont::open(defaultEngineAllocator(), &s, d.data(), int64_t(d.size()));
    ASSERT_TRUE(f);
    b.init(*f, nullptr, 16 / 1000.0, 0);
    EXPECT_TRUE(b.useEmBox);
    EXPECT_TRUE(b.zones.empty());
    EXPECT_EQ(b.emBottom.coord, -120);
    EXPECT_EQ(b.emTop.coord, 880);
    EXPECT_DOUBLE_EQ(b.emBottom.dev, -2.5); // round(-1.92) - 0.5
    EXPECT_DOUBLE_EQ(b.emTop.dev, 14.5);    // round(14.08) + 0.5
    f->close();
}

TEST(CffHinting, StemsSnapToThePixelGrid) {
    // A bar from 10 to 160 units with its hstem, at 13 pixels per em:
    // 0.13 to 2.08 pixels, three rows unhinted. Hinted, the bar takes the
    // smaller move (down 0.08) and its top sits on the grid: two rows, 0.05
    // to 2.0. The initial map's synthetic baseline edge places the stem but
    // is not in the glyph's own map, so it does not hold the bar up.
    std::vector<uint8_t> g = cat({enc({10, 150}), {1}, enc({10}), {4}, enc({500}), {6}, enc({150}), {7}, enc({-500}),
                                  {6, 14}});
    DataFont f(buildCff({g}));
    ASSERT_TRUE(f.r);
    EngineStatus s = 0;
    CffBitmap bm;
    const CffTransform t{13 << 16, 0, 0, 13 << 16, 0, 0};
    ASSERT_TRUE(f.r->getGlyphBitmap(&s, 0, t, &bm));
    EXPECT_EQ(bm.height, 3);
    f.r->setFlags(&s, CffGlyphRenderer::kHinting);
    ASSERT_TRUE(f.r->getGlyphBitmap(&s, 0, t, &bm));
    ASSERT_EQ(bm.height, 2);
    EXPECT_EQ(bm.top, 2);
    EXPECT_EQ(bm.buffer[size_t(bm.width / 2)], 255);                           // the top row full
    EXPECT_NEAR(bm.buffer[size_t(bm.bytesPerRow + bm.width / 2)], 242, 2);    // 0.95 of the lower row
}

} // namespace cfftest

namespace cfftest {

TEST(CffDarkening, AmountsBySize) {
    // A 1000-unit font with StdVW 50: 400 / 8 / 2 at 8 pixels per em,
    // (525 / 12 - 0.25 x 50) / 2 at 12.
    EXPECT_DOUBLE_EQ(computeDarkening(1.0, 8, 50, 0, true), 25.0);
    EXPECT_DOUBLE_EQ(computeDarkening(1.0, 12, 50, 0, true), 15.625);
    EXPECT_EQ(computeDarkening(1.0, 12, 50, 0, false), 0.0);
    EXPECT_EQ(computeDarkening(0.005, 12, 50, 0, true), 0.0); // below 0.01 of the em
}

TEST(CffDarkening, StemsGrowOutwardWhicheverWayTheyWind) {
    // The square wound counter-clockwise and clockwise. At 12 pixels per em
    // without StdVW the stems darken by 12.5 units in x and 11.46 in y:
    // the right edge (upward) moves out by x, the top edge (leftward) up by
    // twice y, the bottom edge (rightward) stays; the clockwise square is
    // built again reversed and comes out the same.
    std::vector<uint8_t> cw{num(10), 22, num(100), 7, num(100), 6, num(-100), 7, 14};
    for (const auto& glyph : {squareGlyph(), cw}) {
        DataFont f(buildCff({glyph}));
        ASSERT_TRUE(f.r);
        EngineStatus s = 0;
        f.r->setFlags(&s, CffGlyphRenderer::kDarkening);
        CffOutline o;
        ASSERT_TRUE(f.r->getGlyphOutline(&s, 0, scale(12), &o)) << s;
        double dx = computeDarkening(1.0, 12, 75, 0, true), dy = computeDarkening(1.0, 12, 110, 0, true);
        EXPECT_NEAR(o.xMin / 65536.0, (10 - dx) * 0.012, 0.002);
        EXPECT_NEAR(o.xMax / 65536.0, (110 + dx) * 0.012, 0.002);
        EXPECT_NEAR(o.yMax / 65536.0, (100 + 2 * dy) * 0.012, 0.002);
        EXPECT_NEAR(o.yMin / 65536.0, 0, 0.002);
    }
}

} // namespace cfftest

namespace cfftest {
// Hinted outlines against FreeType's hinted CFF outlines (its own CFF
// hinter, stem darkening off) on every 97th glyph of the CJK face at 8 to
// 24 pixels per em: the vertical extents (control boxes) of nearly every
// glyph agree to a tenth of a pixel and none is more than a pixel off
// (measured: at most 33 of 675 glyphs differ at one size; an initial hint
// map holding every stem put about two thirds of them a pixel off).
TEST(CffHinting, HintedExtentsMatchFreeType) {
    CjkFace face(CffGlyphRenderer::kGrey);
    if (!face.renderer) GTEST_SKIP() << "no " << kCjkFont;
    FreeTypeFace freetype;
    ASSERT_TRUE(freetype.face);
    FT_Face ft = freetype.face;
    EngineStatus s = 0;
    face.renderer->setFlags(&s, CffGlyphRenderer::kHinting);
    face.renderer->setOutlineForm(&s, CffGlyphRenderer::kFormCubic);
    for (int ppem : {8, 9, 10, 11, 12, 13, 14, 16, 20, 24}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, FT_UInt(ppem)), 0);
        int compared = 0, differing = 0;
        double worst = 0;
        for (uint32_t g = 1; g < face.renderer->glyphCount(); g += 97) {
            CffOutline o;
            s = 0;
            ASSERT_TRUE(face.renderer->getGlyphOutline(&s, g, scale(ppem), &o)) << "glyph " << g;
            if (o.lines + o.cubics == 0) continue;
            ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP), 0);
            FT_BBox b;
            FT_Outline_Get_CBox(&ft->glyph->outline, &b);
            double top = std::fabs(b.yMax / 64.0 - o.yMax / 65536.0);
            double bottom = std::fabs(b.yMin / 64.0 - o.yMin / 65536.0);
            ++compared;
            if (top > 0.1 || bottom > 0.1) ++differing;
            worst = std::max({worst, top, bottom});
        }
        EXPECT_GT(compared, 600);
        EXPECT_LE(differing, compared / 16) << ppem << " px";
        EXPECT_LE(worst, 1.0 + 1.0 / 64) << ppem << " px";
    }
}
} // namespace cfftest

namespace cfftest {
// A face opened for bold whose "head" is not bold draws synthetic bold: the
// renderer widens the stems horizontally by a pixel's worth of units (half
// on each side), without darkening; vertically hardly anything changes.
TEST(CffDarkening, SyntheticBoldWidensByAPixel) {
    std::vector<uint8_t> bytes = readFile(kCjkFont);
    if (bytes.empty()) GTEST_SKIP() << "no " << kCjkFont;
    EngineStatus s = 0;
    FontStream* stream =
        FontStream::createFromMemory(defaultEngineAllocator(), &s, bytes.data(), int64_t(bytes.size()), 0, nullptr);
    ASSERT_NE(stream, nullptr);
    EngineFont* plain = EngineFont::open(defaultEngineAllocator(), &s, stream, 0);
    EngineFont* bold = EngineFont::openStyled(defaultEngineAllocator(), &s, stream, 0, true, false);
    ASSERT_TRUE(plain && bold);
    ASSERT_TRUE(bold->syntheticBold());
    ASSERT_EQ(bold->unitsPerEm(), 1000u);
    CffGlyphRenderer* a = CffGlyphRenderer::create(defaultEngineAllocator(), &s, plain, CffGlyphRenderer::kGrey, 0);
    CffGlyphRenderer* b = CffGlyphRenderer::create(defaultEngineAllocator(), &s, bold, CffGlyphRenderer::kGrey, 0);
    ASSERT_TRUE(a && b);
    const double px = 1000.0 / 12 / 2 * 0.012; // bolden 1000/12 units, half per side, at 12 px
    for (uint32_t g : {100u, 1000u, 5000u}) {
        CffOutline oa, ob;
        ASSERT_TRUE(a->getGlyphOutline(&s, g, scale(12), &oa)) << s;
        ASSERT_TRUE(b->getGlyphOutline(&s, g, scale(12), &ob)) << s;
        // Stems move out by the amount; the extremes of slanted and curved
        // strokes by less.
        const double right = (ob.xMax - oa.xMax) / 65536.0, left = (oa.xMin - ob.xMin) / 65536.0;
        EXPECT_GT(right, 0.15) << "glyph " << g;
        EXPECT_LE(right, px + 0.01) << "glyph " << g;
        EXPECT_GT(left, 0.15) << "glyph " << g;
        EXPECT_LE(left, px + 0.01) << "glyph " << g;
        EXPECT_LT(std::fabs(ob.yMax - oa.yMax) / 65536.0, 0.15) << "glyph " << g;
    }
    a->destroy();
    b->destroy();
    bold->destroy();
    plain->destroy();
    stream->destroy(stream);
}
} // namespace cfftest

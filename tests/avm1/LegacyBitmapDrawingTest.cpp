// Bitmaps in legacy clips' drawing: beginBitmapFill onto the clip's command
// list, attachBitmap as a new child at a depth, and what BitmapData objects
// tell the player (the collector's external bytes, the bitmap-effects flag).
// Pictures are taken through the player's render pass (BitmapData.draw of
// the clips) and compared with the source pixels sampled independently.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "avm1/BitmapDataNatives.h"
#include "avm1/GeometryGlue.h"
#include "api/display/BitmapNatives.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderUpdate.h"
#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/Matrix.h"
#include "render/raster/RColor.h"
#include "tests/player/render_Scenes.h"

using namespace avm1;
using coreplayer::GraphicsCommands;
using coreplayer::MATRIX;
using coreplayer::SObject;

namespace {

// The four source pixels (ARGB): red, green / blue, half-transparent white.
const uint32_t kSource[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0x80FFFFFFu}};

// A source pixel's colour over an opaque one (black by default), as
// getPixel answers it: source over destination, with the colour channels
// scaled by the alpha as premultiplied storage rounds them.
uint32_t overBlack(uint32_t argb, uint32_t below = 0) {
    const uint32_t a = argb >> 24;
    auto ch = [&](int shift) {
        return ((argb >> shift & 0xFF) * a + 127) / 255 + ((below >> shift & 0xFF) * (255 - a) + 127) / 255;
    };
    return ch(16) << 16 | ch(8) << 8 | ch(0);
}

class LegacyBitmapDrawing : public avm1test::LegacyClipsFixture {
protected:
    int movieVersion() const override { return 8; }
    void SetUp() override {
        LegacyClipsFixture::SetUp();
        if (HasFatalFailure()) return;
        // The Bitmap drawer, as the player links it.
        coreplayer::installBitmapDrawing();
        rt().setVersions(8, 8);
        clip = call(rt().objectValue(root), "createEmptyMovieClip", {str("canvas"), num(20)});
        ASSERT_TRUE(clip.isObject());
    }
    void TearDown() override {
        keep.clear(); // before the runtime goes
        LegacyClipsFixture::TearDown();
    }
    // The 2 x 2 bitmap of kSource.
    void makePic() {
        pic = newBitmap(2, 2, true, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) call(pic, "setPixel32", {num(x), num(y), num(double(kSource[y][x]))});
    }
    ScriptAtom bitmapClass() { return rt().objectValue(classByDottedName(rt(), "tevix.display.BitmapData")); }
    ScriptAtom newBitmap(int w, int h, bool transparent, uint32_t fill) {
        const ScriptAtom args[4] = {num(w), num(h), ScriptAtom::boolean(transparent), num(double(fill))};
        ScriptAtom bd = rt().construct(bitmapClass(), args);
        keep.push_back(std::make_unique<ScriptRoot>(rt(), bd));
        return bd;
    }
    ScriptAtom object(std::vector<std::pair<const char*, ScriptAtom>> members) {
        ScriptObject* o = rt().newObject();
        for (auto& [n, v] : members) rt().setMember(o, n, v);
        return rt().objectValue(o);
    }
    ScriptAtom matrix(double a, double b, double c, double d, double tx, double ty) {
        return object({{"a", num(a)}, {"b", num(b)}, {"c", num(c)}, {"d", num(d)}, {"tx", num(tx)}, {"ty", num(ty)}});
    }
    GraphicsCommands* commands(ScriptAtom v) { return displayObjectNode(v)->aux().graphics; }
    // The clip's first bitmap fill: its matrix, clamp and smoothing flags.
    std::string bitmapRecord(ScriptAtom v) {
        GraphicsCommands* g = commands(v);
        for (const uint32_t* r = g ? g->firstRecord() : nullptr; r && g->recordCount; r = GraphicsCommands::nextRecord(r)) {
            if (GraphicsCommands::recordKind(r) != GraphicsCommands::kBitmapFill) continue;
            const MATRIX& m = g->bitmapMatrix(r);
            char buf[160];
            std::snprintf(buf, sizeof buf, "m %g,%g,%g,%g,%d,%d clip %d smooth %d", MATRIX::getA(m), MATRIX::getB(m),
                          MATRIX::getC(m), MATRIX::getD(m), m.tx, m.ty, GraphicsCommands::recordByte(r, 6),
                          GraphicsCommands::recordByte(r, 7));
            return buf;
        }
        return "none";
    }
    // A square of the clip's own space, filled with what was begun.
    void square(ScriptAtom v, double size) {
        call(v, "moveTo", {num(0), num(0)});
        call(v, "lineTo", {num(size), num(0)});
        call(v, "lineTo", {num(size), num(size)});
        call(v, "lineTo", {num(0), num(size)});
        call(v, "lineTo", {num(0), num(0)});
        call(v, "endFill");
    }
    // The clip drawn by the player into an opaque black bitmap.
    ScriptAtom picture(ScriptAtom source, int w, int h) {
        ScriptAtom bd = newBitmap(w, h, false, 0xFF000000u);
        EXPECT_EQ(text(call(bd, "draw", {source})), "0");
        return bd;
    }
    // Six opaque columns, 2 pixels high, each its own colour.
    static uint32_t colour(int i) { return uint32_t(0x30 + 0x20 * i) << 16 | 0x80u << 8 | 0xC0u; }
    ScriptAtom columnsBitmap() {
        ScriptAtom columns = newBitmap(6, 2, false, 0xFF000000u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) call(columns, "setPixel", {num(x), num(y), num(double(colour(x)))});
        return columns;
    }
    // A clip at (x, 70) of the root showing the bitmap at depth 1, after a
    // few frames.
    ScriptAtom attachedAt(ScriptAtom bitmap, double x, double xscale, const char* mode) {
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("snap"), num(30)});
        rt().setMember(holder.object(), "_x", num(x));
        rt().setMember(holder.object(), "_y", num(70));
        rt().setMember(holder.object(), "_xscale", num(xscale));
        call(holder, "attachBitmap", {bitmap, num(1), str(mode)});
        runUntil(*player, clock.nowMs() + 150, 10);
        return holder;
    }
    uint32_t pixel(ScriptAtom bd, int x, int y) {
        return uint32_t(rt().toInt32(call(bd, "getPixel", {num(x), num(y)})));
    }

    ScriptAtom clip, pic;
    std::vector<std::unique_ptr<ScriptRoot>> keep;
};

} // namespace

TEST_F(LegacyBitmapDrawing, BeginBitmapFillRecordsTheFill) {
    makePic();
    ScriptAtom gone = newBitmap(2, 2, true, 0);
    call(gone, "dispose");
    const struct {
        const char* what;
        std::function<std::vector<ScriptAtom>()> args;
        const char* expected;
    } cases[] = {
        {"only a bitmap: one pixel a pixel, repeated", [&] { return std::vector<ScriptAtom>{pic}; },
         "m 20,0,0,20,0,0 clip 0 smooth 0"},
        {"a matrix: a to d per pixel, the translation in twips",
         [&] { return std::vector<ScriptAtom>{pic, matrix(2, 0.5, -0.25, 0.5, 3, -4)}; },
         "m 40,10,-5,10,60,-80 clip 0 smooth 0"},
        {"no repeat, smoothing", [&] { return std::vector<ScriptAtom>{pic, matrix(1, 0, 0, 1, 0, 0), ScriptAtom::boolean(false), ScriptAtom::boolean(true)}; },
         "m 20,0,0,20,0,0 clip 1 smooth 1"},
        {"an object that is no matrix", [&] { return std::vector<ScriptAtom>{pic, object({{"a", num(3)}})}; },
         "m 20,0,0,20,0,0 clip 0 smooth 0"},
        {"undefined matrix, repeat as text", [&] { return std::vector<ScriptAtom>{pic, ScriptAtom::undefined(), str("")}; },
         "m 20,0,0,20,0,0 clip 1 smooth 0"},
        {"no arguments", [&] { return std::vector<ScriptAtom>{}; }, "none"},
        {"a number", [&] { return std::vector<ScriptAtom>{num(5)}; }, "none"},
        {"a plain object", [&] { return std::vector<ScriptAtom>{object({})}; }, "none"},
        {"a disposed bitmap", [&] { return std::vector<ScriptAtom>{gone}; }, "none"},
    };
    for (const auto& k : cases) {
        call(clip, "clear");
        call(clip, "beginBitmapFill", k.args());
        EXPECT_EQ(bitmapRecord(clip), k.expected) << k.what;
    }
    // The fill holds the bitmap's own pixels.
    call(clip, "clear");
    call(clip, "beginBitmapFill", {pic});
    const uint32_t* r = commands(clip)->firstRecord();
    ASSERT_NE(r, nullptr);
    coreplayer::RFillBitmap* fill = commands(clip)->fillBitmap(r);
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(fill->hasAlpha());
    EXPECT_TRUE(fill->canSupplyPixels());
}

TEST_F(LegacyBitmapDrawing, BitmapFillsPaintThroughThePlayer) {
    makePic();
    // Scaled ten times, repeated over a 40-pixel square: the 2 x 2 pattern
    // comes twice in each direction. Sampled at the cells' centres.
    call(clip, "beginBitmapFill", {pic, matrix(10, 0, 0, 10, 0, 0), ScriptAtom::boolean(true)});
    square(clip, 40);
    ScriptAtom shot = picture(clip, 40, 40);
    for (int y = 5; y < 40; y += 10)
        for (int x = 5; x < 40; x += 10)
            EXPECT_EQ(pixel(shot, x, y), overBlack(kSource[(y / 10) % 2][(x / 10) % 2])) << x << "," << y;
    // Unrepeated, moved by (10, 10): the pattern once, and past its edge the
    // edge pixels stretch on.
    call(clip, "clear");
    call(clip, "beginBitmapFill", {pic, matrix(10, 0, 0, 10, 10, 10), ScriptAtom::boolean(false)});
    square(clip, 40);
    shot = picture(clip, 40, 40);
    for (int y = 5; y < 40; y += 10)
        for (int x = 5; x < 40; x += 10) {
            const int sx = std::clamp((x - 10) / 10, 0, 1) * ((x - 10) >= 0), sy = std::clamp((y - 10) / 10, 0, 1) * ((y - 10) >= 0);
            EXPECT_EQ(pixel(shot, x, y), overBlack(kSource[sy][sx])) << x << "," << y;
        }
    // A change of the bitmap's pixels shows at the next picture.
    call(pic, "setPixel32", {num(0), num(0), num(double(0xFFFFFF00u))});
    EXPECT_EQ(pixel(picture(clip, 40, 40), 15, 15), 0xFFFF00u);
}

TEST_F(LegacyBitmapDrawing, AttachBitmapShowsTheBitmapAtItsDepth) {
    makePic();
    rt().setMember(clip.object(), "_x", num(100));
    rt().setMember(clip.object(), "_y", num(10));
    ScriptAtom big = newBitmap(6, 4, false, 0xFF000000u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) call(big, "setPixel", {num(x), num(y), num(double((x * 40) << 16 | (y * 60) << 8 | 0x33))});
    // Too few arguments, a negative stored depth, no bitmap: nothing.
    call(clip, "attachBitmap", {big});
    call(clip, "attachBitmap", {big, num(-16385)});
    call(clip, "attachBitmap", {num(1), num(2)});
    EXPECT_EQ(displayObjectNode(clip)->firstChild, nullptr);
    EXPECT_TRUE(call(clip, "attachBitmap", {big, num(2), str("ALWAYS"), ScriptAtom::boolean(false)}).isUndefined());
    SObject* shown = displayObjectNode(clip)->firstChild;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->depth, 2 + 16384);
    EXPECT_EQ(text(get(clip, "_width")) + "x" + text(get(clip, "_height")), "6x4");
    // On the stage: the root drawn whole shows the bitmap at the clip's place.
    ScriptAtom shot = picture(rt().objectValue(root), 200, 100);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixel(shot, 100 + x, 10 + y), uint32_t((x * 40) << 16 | (y * 60) << 8 | 0x33)) << x << "," << y;
    EXPECT_EQ(pixel(shot, 106, 10), 0u);
    EXPECT_EQ(pixel(shot, 100, 14), 0u);
    // Attaching at the same depth replaces it; another depth adds one.
    call(clip, "attachBitmap", {pic, num(2)});
    call(clip, "attachBitmap", {pic, num(7), str("never"), ScriptAtom::boolean(true)});
    int children = 0;
    for (SObject* k = displayObjectNode(clip)->firstChild; k; k = k->nextSibling) ++children;
    EXPECT_EQ(children, 2);
    EXPECT_EQ(text(get(clip, "_width")), "2");
    // The two copies lie one over the other.
    shot = picture(clip, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_NEAR(double(pixel(shot, x, y) & 0xFF), double(overBlack(kSource[y][x], overBlack(kSource[y][x])) & 0xFF), 1)
                << x << "," << y;
}

TEST_F(LegacyBitmapDrawing, BitmapsCountTowardsTheCollectorAndTellThePlayer) {
    QzGC::GC* gc = player->gc();
    ASSERT_NE(gc, nullptr);
    const size_t before = gc->externalBytes(1);
    EXPECT_FALSE(side->bitmapEffects);
    {
        ScriptAtom bd = newBitmap(100, 50, true, 0);
        EXPECT_TRUE(side->bitmapEffects);
        EXPECT_EQ(gc->externalBytes(1), before + 100 * 50 * 4);
        ScriptAtom copy = call(bd, "clone");
        ASSERT_TRUE(copy.isObject());
        ScriptRoot keepCopy(rt(), copy);
        EXPECT_EQ(gc->externalBytes(1), before + 2 * 100 * 50 * 4);
        call(copy, "dispose");
        EXPECT_EQ(gc->externalBytes(1), before + 100 * 50 * 4);
        // A library bitmap counts its pixels too.
        ScriptAtom lib = call(bitmapClass(), "loadBitmap", {str("pic")});
        ASSERT_TRUE(lib.isObject());
        ScriptRoot keepLib(rt(), lib);
        EXPECT_EQ(gc->externalBytes(1), before + 100 * 50 * 4 + 2 * 2 * 4);
    }
    // Objects that go report their bytes freed.
    keep.clear();
    rt().collect();
    EXPECT_EQ(gc->externalBytes(1), before);
}

// The blend mode of draw: a layer blend composes with what the bitmap holds;
// alpha and erase keep or clear its pixels by the draw's coverage, and leave
// an opaque bitmap alone.
TEST_F(LegacyBitmapDrawing, DrawAppliesItsBlendMode) {
    makePic();
    const ScriptAtom identity = matrix(1, 0, 0, 1, 0, 0);
    auto channels = [](uint32_t v) {
        return std::vector<int>{int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
    };
    auto near = [&](uint32_t got, uint32_t want, const std::string& what) {
        const std::vector<int> g = channels(got), w = channels(want);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(g[size_t(i)], w[size_t(i)], 1) << what << " channel " << i;
    };
    // multiply over grey 128: each channel s * 128 / 255.
    ScriptAtom colour = newBitmap(2, 2, false, 0xFFFF8040u);
    ScriptAtom grey = newBitmap(4, 4, false, 0xFF808080u);
    EXPECT_EQ(text(call(grey, "draw", {colour, identity, ScriptAtom::undefined(), str("multiply")})), "0");
    near(uint32_t(rt().toInt32(call(grey, "getPixel32", {num(1), num(1)}))), 0xFF804020u, "multiply");
    near(uint32_t(rt().toInt32(call(grey, "getPixel32", {num(3), num(3)}))), 0xFF808080u, "multiply outside");
    struct Case {
        const char* blend;
        bool transparent;
        uint32_t opaquePixel, halfPixel, outside; // at (0, 0), (1, 1), (2, 2)
    } cases[] = {
        {"erase", true, 0x00000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
        {"alpha", true, 0xFFFFFFFFu, 0x80FFFFFFu, 0x00000000u}, // no coverage outside the source
        {"erase", false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"normal", true, 0xFFFF0000u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& k : cases) {
        const std::string what = std::string(k.blend) + (k.transparent ? " transparent" : " opaque");
        ScriptAtom white = newBitmap(3, 3, k.transparent, 0xFFFFFFFFu);
        EXPECT_EQ(text(call(white, "draw", {pic, identity, ScriptAtom::undefined(), str(k.blend)})), "0") << what;
        near(uint32_t(rt().toInt32(call(white, "getPixel32", {num(0), num(0)}))), k.opaquePixel, what);
        near(uint32_t(rt().toInt32(call(white, "getPixel32", {num(1), num(1)}))), k.halfPixel, what);
        near(uint32_t(rt().toInt32(call(white, "getPixel32", {num(2), num(2)}))), k.outside, what + " outside");
    }
    // A clip drawn with multiply: clip "a"'s red square over grey.
    ScriptAtom stage = newBitmap(60, 10, false, 0xFF808080u);
    EXPECT_EQ(text(call(stage, "draw", {path("a"), identity, ScriptAtom::undefined(), num(3)})), "0");
    near(uint32_t(rt().toInt32(call(stage, "getPixel32", {num(20), num(5)}))), 0xFF800000u, "clip multiply");
    near(uint32_t(rt().toInt32(call(stage, "getPixel32", {num(55), num(5)}))), 0xFF808080u, "clip outside");
    EXPECT_EQ(displayObjectNode(path("a"))->aux().blendMode, 1); // its own blend is back
}

// attachBitmap's pixel snapping: at half a pixel, "never" leaves the
// picture between two pixels; "always" moves it to the nearest whole one
// whatever the scale; "auto" (the default and any other text) only at its
// own size.
TEST_F(LegacyBitmapDrawing, AttachBitmapSnapsToPixelsByItsMode) {
    // A view of the stage's own size: a device pixel is a stage pixel, as
    // in the pictures drawn here.
    player->layoutStageView(200, 100);
    ScriptAtom white = newBitmap(2, 2, false, 0xFFFFFFFFu);
    const struct {
        const char* mode; // null: no argument
        double xscale;
        bool snapped;
    } cases[] = {
        {"never", 100, false}, {"ALWAYS", 100, true}, {"auto", 100, true}, {nullptr, 100, true},
        {"other", 100, true},  {"always", 150, true}, {"auto", 150, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.mode ? k.mode : "(none)") + " at " + std::to_string(int(k.xscale)));
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("snap"), num(30)});
        rt().setMember(holder.object(), "_x", num(10.5));
        rt().setMember(holder.object(), "_y", num(40));
        rt().setMember(holder.object(), "_xscale", num(k.xscale));
        if (k.mode)
            call(holder, "attachBitmap", {white, num(1), str(k.mode)});
        else
            call(holder, "attachBitmap", {white, num(1)});
        runUntil(*player, clock.nowMs() + 150, 10);
        ScriptAtom shot = picture(rt().objectValue(root), 200, 100);
        // Snapped, the picture starts at pixel 11 (10.5 rounded): pixel 10
        // stays black and 11 is white; else pixel 10 is half covered.
        const uint32_t left = pixel(shot, 10, 40) & 0xFF, first = pixel(shot, 11, 40) & 0xFF;
        if (k.snapped) {
            EXPECT_EQ(left, 0u);
            EXPECT_EQ(first, 0xFFu);
        } else {
            EXPECT_GT(left, 0x40u);
            EXPECT_LT(left, 0xC0u);
        }
        call(holder, "removeMovieClip");
    }
}

// attachBitmap's picture snaps as a Bitmap's does, at the stage's antialias
// factor F: "auto" only a picture drawn one to one (unrotated, unmirrored,
// each scale within 2^-16 twips per twip of its size: 0.00305 / F), "always"
// any; none at F = 1; a device translation t goes to (t + F/2) rounded down
// to a multiple of F, on both sides of the origin. The stage is drawn moved
// by 8 whole pixels, so a picture at -1.5 px shows at 6.5 px.
TEST_F(LegacyBitmapDrawing, AttachBitmapSnapsAsABitmapDoes) {
    player->layoutStageView(200, 100);
    // Six opaque columns, each its own colour.
    ScriptAtom columns = columnsBitmap();
    const struct {
        int factor;
        const char* mode;
        double x, xscale;
        double left; // where the snapped picture starts on the stage (pixels); NaN: not snapped
    } cases[] = {
        // Whole device units at F = 4: 41, 42, 43 -> 40, 44, 44; -2, -3, -5, -6 -> 0, -4, -4, -4.
        {4, "auto", 10.25, 100, 10}, {4, "auto", 10.5, 100, 11}, {4, "auto", 10.75, 100, 11},
        {4, "auto", -0.5, 100, 0},   {4, "auto", -0.75, 100, -1}, {4, "auto", -1.25, 100, -1},
        {4, "always", -1.5, 100, -1},
        // F = 2: 21 -> 22, -1 -> 0, -3 -> -2.
        {2, "auto", 10.5, 100, 11}, {2, "always", -0.5, 100, 0}, {2, "auto", -1.5, 100, -1},
        // F = 16: 168 -> 176, -8 -> 0; 1.0003 is one to one at 4, not at 16.
        {16, "auto", 10.5, 100, 11}, {16, "auto", -0.5, 100, 0}, {16, "auto", 10.5, 100.03, NAN},
        {4, "auto", 10.5, 100.03, 11},
        // Near its size: one to one within 0.00305 / F, its pixels then at
        // exactly their size.
        {4, "auto", 10.5, 100.05, 11}, {4, "auto", 10.5, 100.09, NAN}, {2, "auto", 10.5, 100.12, 11},
        {2, "auto", 10.5, 99.88, 11},  {2, "auto", 10.5, 100.2, NAN},  {4, "always", 10.5, 100.09, 11},
        // Mirrored: never one to one; "always" snaps its origin (its right
        // edge) all the same: 66 units -> 68, the picture from 11 to 17.
        {4, "auto", 16.5, -100, NAN}, {4, "always", 16.5, -100, 11},
        // No snapping at F = 1.
        {1, "always", 10.5, 150, NAN}, {1, "auto", 10.5, 100.05, NAN},
        {4, "never", 10.5, 100, NAN},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + " at F " + std::to_string(k.factor) + ", x " + std::to_string(k.x) +
                     ", xscale " + std::to_string(k.xscale));
        // The stage quality gives the factor: low 1, medium 2, high 4, 16x16 16.
        const char* quality = k.factor == 1 ? "LOW" : k.factor == 2 ? "MEDIUM" : k.factor == 4 ? "HIGH" : "16X16";
        rt().setMember(root, "_quality", str(quality));
        player->layoutStageView(200, 100);
        ASSERT_EQ(player->mainDisplayList()->getAntialiasFactor(), k.factor);
        ScriptAtom holder = attachedAt(columns, k.x, k.xscale, k.mode);
        ScriptAtom shot = newBitmap(200, 100, false, 0xFF000000u);
        EXPECT_EQ(text(call(shot, "draw", {rt().objectValue(root), matrix(1, 0, 0, 1, 8, 8)})), "0");
        const int row = 78;
        if (!std::isnan(k.left)) {
            // Every column whole at its pixel, black on both sides.
            const int at = int(k.left) + 8;
            const bool mirrored = k.xscale < 0;
            EXPECT_EQ(pixel(shot, at - 1, row), 0u);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(pixel(shot, at + i, row), colour(mirrored ? 5 - i : i)) << i;
            EXPECT_EQ(pixel(shot, at + 6, row), 0u);
        } else if (k.factor > 1) {
            // Its edge part-covered where the transform puts it.
            const double edge = (k.xscale < 0 ? k.x - 6 * k.xscale / -100 : k.x) + 8;
            const uint32_t blue = pixel(shot, int(std::floor(edge)), row) & 0xFF;
            EXPECT_GT(blue, 0x20u);
            EXPECT_LT(blue, 0xA0u);
        } else {
            // Whole pixels at F = 1 by the rounding of the position alone:
            // the first column at 18 or 19 (10.5 + 8), none moved further.
            const uint32_t at18 = pixel(shot, 18, row), at19 = pixel(shot, 19, row);
            EXPECT_TRUE(at18 == colour(0) || (at18 == 0 && at19 == colour(0))) << std::hex << at18 << " " << at19;
        }
        call(holder, "removeMovieClip");
    }
}

// The attached picture snaps where each draw puts it, as a Bitmap does: a
// draw at a fractional offset moves it to whole device units of that draw,
// and "always" under a large scale lands on the snapped unit exactly.
TEST_F(LegacyBitmapDrawing, AttachBitmapSnapsOnEachDraw) {
    player->layoutStageView(200, 100);
    ScriptAtom columns = columnsBitmap();
    rt().setMember(root, "_quality", str("HIGH"));
    player->layoutStageView(200, 100);
    ASSERT_EQ(player->mainDisplayList()->getAntialiasFactor(), 4);
    const struct {
        const char* mode;
        double x, xscale, drawX;
        int left;      // the first whole pixel of column 0 in the picture; -1: not snapped
        double across; // pixels a column spans
    } cases[] = {
        // (10 + 8.5) x 4 = 74 units -> 76: pixel 19; (10 + 8.25) x 4 = 73 -> 72: pixel 18.
        {"auto", 10, 100, 8.5, 19, 1}, {"auto", 10, 100, 8.25, 18, 1}, {"always", 10, 100, 8.75, 19, 1},
        // 18.3 x 4 = 73.2 units -> 72, pixel 18; a column spans 7.77 pixels.
        {"always", 10.3, 777, 8, 18, 7.77},
        // (10.2 + 8) x 4 = 72.8 -> 72 at a scale of 5.5.
        {"always", 10.2, 550, 8, 18, 5.5},
        // Never snapped: its edge part-covers pixel 18.
        {"never", 10, 100, 8.5, -1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + " x " + std::to_string(k.x) + " xscale " + std::to_string(k.xscale) +
                     " drawn at " + std::to_string(k.drawX));
        ScriptAtom holder = attachedAt(columns, k.x, k.xscale, k.mode);
        ScriptAtom shot = newBitmap(200, 100, false, 0xFF000000u);
        EXPECT_EQ(text(call(shot, "draw", {rt().objectValue(root), matrix(1, 0, 0, 1, k.drawX, 8)})), "0");
        const int row = 78;
        if (k.left >= 0) {
            EXPECT_EQ(pixel(shot, k.left - 1, row), 0u) << std::hex << pixel(shot, k.left - 1, row);
            for (int i = 0; i < 6; ++i) {
                // The first and last whole pixels of each column.
                const int from = k.left + int(std::ceil(i * k.across)), to = k.left + int(std::floor((i + 1) * k.across)) - 1;
                EXPECT_EQ(pixel(shot, from, row), colour(i)) << i;
                EXPECT_EQ(pixel(shot, to, row), colour(i)) << i;
            }
        } else {
            const uint32_t blue = pixel(shot, 18, row) & 0xFF;
            EXPECT_GT(blue, 0x20u);
            EXPECT_LT(blue, 0xA0u);
        }
        call(holder, "removeMovieClip");
    }
}

// An opaque attached picture at its own size on a whole pixel is copied
// into the target, as a Bitmap is, and the copy stands in the paint as the
// colour under the edge's samples, exactly as a picture that is filed
// (scaled): (c x v + (16 - c) x d) >> 4 a channel. 0x2040C0 at coverage c
// of 16 samples (factor 4):
//   over white:    c 4 0xC7CFEF, c 8 0x8F9FDF, c 12 0x576FCF
//   over 0x336699: c 8 0x2953AC
//   over white, filed (scaled): c 8 0x8F9FDF
TEST_F(LegacyBitmapDrawing, AttachBitmapOpaqueUnitPictureIsCopied) {
    rt().setMember(root, "_quality", str("HIGH"));
    player->layoutStageView(200, 100);
    ASSERT_EQ(player->mainDisplayList()->getAntialiasFactor(), 4);
    const struct {
        uint32_t backing;
        double scale, left; // the picture's scale (percent); where the edge starts
        uint32_t expected;
    } cases[] = {
        {0xFFFFFF, 100, 10.75, 0xC7CFEF}, {0xFFFFFF, 100, 10.5, 0x8F9FDF}, {0xFFFFFF, 100, 10.25, 0x576FCF},
        {0x336699, 100, 10.5, 0x2953AC},  {0xFFFFFF, 200, 10.5, 0x8F9FDF},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("backing " + std::to_string(k.backing) + " scale " + std::to_string(k.scale) + " edge at " +
                     std::to_string(k.left));
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("copied"), num(30)});
        const int w = k.scale == 100 ? 30 : 15, h = k.scale == 100 ? 10 : 5;
        ScriptAtom backing = newBitmap(w, h, false, k.backing);
        call(holder, "attachBitmap", {backing, num(1), str("auto")});
        ScriptAtom picture = call(holder, "getInstanceAtDepth", {num(1)});
        ASSERT_TRUE(picture.isObject());
        rt().setMember(picture.object(), "_xscale", num(k.scale));
        rt().setMember(picture.object(), "_yscale", num(k.scale));
        ScriptAtom edge = call(holder, "createEmptyMovieClip", {str("edge"), num(2)});
        call(edge, "beginFill", {num(double(0x2040C0))});
        call(edge, "moveTo", {num(k.left), num(0)});
        call(edge, "lineTo", {num(20), num(0)});
        call(edge, "lineTo", {num(20), num(10)});
        call(edge, "lineTo", {num(k.left), num(10)});
        call(edge, "lineTo", {num(k.left), num(0)});
        call(edge, "endFill");
        runUntil(*player, clock.nowMs() + 150, 10);
        ScriptAtom shot = newBitmap(30, 10, false, 0xFF000000u);
        EXPECT_EQ(text(call(shot, "draw", {holder})), "0");
        EXPECT_EQ(pixel(shot, 10, 5), k.expected) << std::hex << pixel(shot, 10, 5);
        call(holder, "removeMovieClip");
    }
}

// The picture's clip drawn into shows that drawing over its picture.
TEST_F(LegacyBitmapDrawing, AttachBitmapClipDrawnIntoShowsTheDrawing) {
    rt().setMember(root, "_quality", str("HIGH"));
    player->layoutStageView(200, 100);
    ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("drawn"), num(30)});
    call(holder, "attachBitmap", {newBitmap(30, 10, false, 0x336699), num(1)});
    ScriptAtom shown = call(holder, "getInstanceAtDepth", {num(1)});
    ASSERT_TRUE(shown.isObject());
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_EQ(pixel(picture(holder, 30, 10), 5, 5), 0x336699u);
    call(shown, "beginFill", {num(double(0xFF0000))});
    square(shown, 4);
    runUntil(*player, clock.nowMs() + 150, 10);
    ScriptAtom shot = picture(holder, 30, 10);
    EXPECT_EQ(pixel(shot, 2, 2), 0xFF0000u);
    EXPECT_EQ(pixel(shot, 20, 5), 0x336699u);
}


// The stage redrawn frame after frame only where it changed gives what a
// full redraw gives, while the attached picture's pixels change, and its
// clip moves now and then. A change of pixels alone redraws about the
// changed pixel (the pixel and its neighbours, which smoothing reads, on the
// stage), not the whole picture; inside a cached clip, or cached itself,
// the picture of the surface is made again from the new pixels.
TEST_F(LegacyBitmapDrawing, AttachBitmapChangesRedrawWhereTheyShow) {
    coreplayer::DisplayList& list = *player->mainDisplayList();
    enum Cached { kNone, kHolder, kPicture };
    const struct {
        const char* quality;
        const char* mode;
        bool smoothing;
        double x, y, scale; // the holder's place and scale (percent)
        Cached cached;
    } cases[] = {
        {"HIGH", "auto", false, 10, 10, 100, kNone},        {"HIGH", "always", false, 10.4, 10.3, 30, kNone},
        {"HIGH", "always", true, 10.6, 10.7, 10, kNone},    {"BEST", "always", true, 10.6, 10.3, 13, kNone},
        {"16X16", "always", true, 10.6, 10.3, 7, kNone},    {"LOW", "always", true, 10.6, 10.3, 70, kNone},
        {"MEDIUM", "never", true, 10.4, 10.3, 130, kNone},  {"HIGH", "always", true, 3.4, 2.3, 260, kNone},
        {"HIGH", "auto", false, 10, 10, 100, kHolder},      {"HIGH", "always", true, 10.4, 10.3, 150, kHolder},
        {"HIGH", "auto", false, 10, 10, 100, kPicture},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.quality) + " " + k.mode + (k.smoothing ? " smoothed" : "") + " at " +
                     std::to_string(k.x) + " scale " + std::to_string(k.scale) + " cached " + std::to_string(k.cached));
        rt().setMember(root, "_quality", str(k.quality));
        player->layoutStageView(200, 100);
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("changing"), num(30)});
        rt().setMember(holder.object(), "_x", num(k.x));
        rt().setMember(holder.object(), "_y", num(k.y));
        rt().setMember(holder.object(), "_xscale", num(k.scale));
        rt().setMember(holder.object(), "_yscale", num(k.scale));
        ScriptAtom bd = newBitmap(64, 32, false, 0xFF000000u);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) call(bd, "setPixel", {num(x), num(y), num(double((x * 4) << 16 | (y * 8) << 8 | 0x40))});
        call(holder, "attachBitmap", {bd, num(1), str(k.mode), ScriptAtom::boolean(k.smoothing)});
        if (k.cached == kHolder) rt().setMember(holder.object(), "cacheAsBitmap", ScriptAtom::boolean(true));
        if (k.cached == kPicture)
            rt().setMember(call(holder, "getInstanceAtDepth", {num(1)}).object(), "cacheAsBitmap", ScriptAtom::boolean(true));
        runUntil(*player, clock.nowMs() + 150, 10);
        coreplayer::StageRenderer renderer;
        rendertest::Picture kept;
        kept.width = 200, kept.height = 100;
        kept.pixels.assign(size_t(200 * 100), 0);
        renderer.render(list, kept.surface());
        const double s = k.scale / 100;
        double at = k.x;
        for (int step = 0; step < 64 * 32; step += 97) {
            const int px = step % 64, py = step / 64;
            const uint32_t colour = step & 1 ? 0xFFFFFFu : 0x000000u;
            call(bd, "setPixel", {num(px), num(py), num(double(colour))});
            const bool moved = step % 5 == 0;
            if (moved) rt().setMember(holder.object(), "_x", num(at = k.x + (step % 3) * 0.5));
            runUntil(*player, clock.nowMs() + 100, 100);
            renderer.render(list, kept.surface());
            rendertest::Picture full = rendertest::drawStage(list, 200, 100);
            const rendertest::Difference d = rendertest::compare(kept.pixels, full.pixels, 200, 0);
            EXPECT_EQ(d.over, 0) << "pixel " << px << "," << py << ": first at " << d.firstX << "," << d.firstY;
            if (!k.smoothing && k.scale == 100 && at == std::floor(at)) {
                // The changed pixel shows at its place on the stage.
                const uint32_t shown = kept.at(int(at) + px, int(k.y) + py) & 0xFFFFFFu;
                EXPECT_EQ(shown, colour) << "pixel " << px << "," << py;
            }
            if (k.cached != kNone || moved) continue;
            // The changed pixel grown by one on each side, on the stage, and
            // up to three pixels more of rounding and margin each way.
            const int side = int(std::ceil(3 * s)) + 6;
            int area = 0;
            for (int i = 0; i < renderer.drawnCount(); ++i) {
                const auto& r = renderer.drawnRects()[i];
                area += (r.xmax - r.xmin) * (r.ymax - r.ymin);
            }
            EXPECT_LE(area, side * side) << "pixel " << px << "," << py;
        }
        call(holder, "removeMovieClip");
        runUntil(*player, clock.nowMs() + 150, 10);
    }
}
// The attached picture under its clip's transforms, a mask and a cache, on
// the movie's red square: each pixel of a row where the picture lies,
// against the source and the compositing arithmetic. An opaque 8 x 4 picture of
// 0x336699 at (10, 10), "always":
//   colour transform 50 % + 16 a channel: ((c x 128) >> 8) + 16 = 0x29435C
//   alpha 50 over red: half of each, 0x99334C (within a level)
//   masked by a square from 10 to 14: pixels 10 to 13 only
//   inside a cached clip: the same pixels; at 10.5, snapped in the cache's
//   picture to 11 ((42 + 2) down to a multiple of 4 device units)
//   a transparent picture of 0x80FFFFFF: 0x80 of white over red, 0xFF8080
//   a disposed picture: nothing
TEST_F(LegacyBitmapDrawing, AttachBitmapUnderTransformsMasksAndCaches) {
    rt().setMember(root, "_quality", str("HIGH"));
    player->layoutStageView(200, 100);
    enum Look { kColour, kAlpha, kMasked, kCached, kTransparent, kDisposed };
    const struct {
        const char* what;
        Look look;
        double x;
        int from, to; // the picture's pixels on the row
        uint32_t expected;
        int tolerance;
    } cases[] = {
        {"colour transform", kColour, 10, 10, 18, 0x29435C, 0}, {"alpha", kAlpha, 10, 10, 18, 0x99334C, 1},
        {"masked", kMasked, 10, 10, 14, 0x336699, 0},          {"cached", kCached, 10, 10, 18, 0x336699, 0},
        {"cached, half a pixel", kCached, 10.5, 11, 19, 0x336699, 0},
        {"transparent", kTransparent, 10, 10, 18, 0xFF8080, 0}, {"disposed", kDisposed, 10, 10, 10, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("look"), num(30)});
        rt().setMember(holder.object(), "_x", num(k.x));
        rt().setMember(holder.object(), "_y", num(10));
        ScriptAtom bd = newBitmap(8, 4, k.look == kTransparent, k.look == kTransparent ? 0x80FFFFFFu : 0xFF336699u);
        call(holder, "attachBitmap", {bd, num(1), str("always"), ScriptAtom::boolean(false)});
        ScriptAtom mask;
        switch (k.look) {
        case kColour: {
            ScriptAtom color = rt().construct(rt().getMember(rt().global, "Color"), std::vector<ScriptAtom>{holder});
            call(color, "setTransform", {object({{"ra", num(50)}, {"rb", num(16)}, {"ga", num(50)}, {"gb", num(16)},
                                                 {"ba", num(50)}, {"bb", num(16)}})});
            break;
        }
        case kAlpha: rt().setMember(holder.object(), "_alpha", num(50)); break;
        case kMasked:
            mask = call(rt().objectValue(root), "createEmptyMovieClip", {str("mask"), num(31)});
            rt().setMember(mask.object(), "_x", num(10));
            rt().setMember(mask.object(), "_y", num(10));
            call(mask, "beginFill", {num(0)});
            square(mask, 4);
            call(holder, "setMask", {mask});
            break;
        case kCached: rt().setMember(holder.object(), "cacheAsBitmap", ScriptAtom::boolean(true)); break;
        case kDisposed: call(bd, "dispose"); break;
        case kTransparent: break;
        }
        runUntil(*player, clock.nowMs() + 150, 10);
        ScriptAtom shot = picture(rt().objectValue(root), 30, 20);
        for (int x = 8; x < 21; ++x) {
            const uint32_t want = x >= k.from && x < k.to ? k.expected : 0xFF0000u, got = pixel(shot, x, 11);
            for (int sh = 0; sh < 24; sh += 8)
                EXPECT_NEAR(int(got >> sh & 0xFF), int(want >> sh & 0xFF), k.tolerance) << std::hex << got << " at " << std::dec << x;
        }
        call(holder, "removeMovieClip");
        if (mask.isObject()) call(mask, "removeMovieClip");
        runUntil(*player, clock.nowMs() + 150, 10);
    }
}
// The smoothing argument: a black and a white pixel shown four times their
// size. Unsmoothed, each covers four pixels; smoothed, a pixel centre at u
// bitmap pixels reads the two pixels' mix, 255 x clamp(u - 0.5, 0, 1)
// truncated: u = 0.625, 0.875, 1.125, 1.375 give 31, 95, 159, 223.
TEST_F(LegacyBitmapDrawing, AttachBitmapSmoothingMixesNeighbours) {
    rt().setMember(root, "_quality", str("HIGH"));
    player->layoutStageView(200, 100);
    const struct {
        const char* mode;
        bool smoothing;
        uint32_t expected[8];
    } cases[] = {
        {"auto", false, {0, 0, 0, 0, 255, 255, 255, 255}},
        {"auto", true, {0, 0, 31, 95, 159, 223, 255, 255}},
        {"always", true, {0, 0, 31, 95, 159, 223, 255, 255}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.mode) + (k.smoothing ? " smoothed" : ""));
        ScriptAtom holder = call(rt().objectValue(root), "createEmptyMovieClip", {str("smooth"), num(30)});
        rt().setMember(holder.object(), "_x", num(60));
        rt().setMember(holder.object(), "_y", num(10));
        rt().setMember(holder.object(), "_xscale", num(400));
        rt().setMember(holder.object(), "_yscale", num(400));
        ScriptAtom bd = newBitmap(2, 1, false, 0xFF000000u);
        call(bd, "setPixel", {num(1), num(0), num(double(0xFFFFFF))});
        call(holder, "attachBitmap", {bd, num(1), str(k.mode), ScriptAtom::boolean(k.smoothing)});
        runUntil(*player, clock.nowMs() + 150, 10);
        ScriptAtom shot = picture(rt().objectValue(root), 100, 20);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(pixel(shot, 60 + i, 11) & 0xFF, k.expected[i]) << i;
        call(holder, "removeMovieClip");
        runUntil(*player, clock.nowMs() + 150, 10);
    }
}

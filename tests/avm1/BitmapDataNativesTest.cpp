// BitmapData of old content: construction and its refusals, the pixel
// methods with their status results, and, over a real player, library
// bitmaps and drawing a clip.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/BitmapDataNatives.h"
#include "avm1/FilterNatives.h"
#include "avm1/GeometryGlue.h"
#include "avm1/TransformNatives.h"
#include "render/bitmap/BitmapDataImpl.h"

using namespace avm1;

namespace {

// Checks the script-facing bitmap methods by calling them as content would and comparing the shown
// result, then reading pixels back to see what the call did. The first tests run on a bare
// runtime, where this fixture installs the transform, bitmap and filter natives and defines
// Rectangle and Point classes. Pixels are mostly read through getPixel32, while one helper reads
// the stored words directly, so that storage and script view can be compared. The later tests run
// on a player with a loaded movie, because library bitmaps and clips come from there.
struct Bitmaps : avm1test::Natives {
    explicit Bitmaps(int version = 8) : Natives(version) {
        installTransformNatives(rt);
        installBitmapDataNatives(rt);
        installFilterNatives(rt);
        defineClass("Rectangle", {"x", "y", "width", "height"});
        defineClass("Point", {"x", "y"});
    }
    ScriptAtom make(std::vector<ScriptAtom> args) {
        return rt.construct(rt.objectValue(classByDottedName(rt, "tevix.display.BitmapData")), args);
    }
    // The fill is a double because colours with the top alpha bit set do not fit a signed int:
    // 0xFFFFFFFF has to arrive as 4294967295.
    ScriptAtom make(int w, int h, bool transparent = true, double fill = 0xFFFFFFFF) {
        return make({num(w), num(h), ScriptAtom::boolean(transparent), num(fill)});
    }
    // Rectangles, points and the like are handed over as plain objects, so these tests rely on the
    // natives reading members by name and not on the class of the argument.
    ScriptAtom object(std::vector<std::pair<const char*, double>> members) {
        ScriptObject* o = rt.newObject();
        for (auto& [n, v] : members) rt.setMember(o, n, num(v));
        return rt.objectValue(o);
    }
    ScriptAtom rect(double x, double y, double w, double h) {
        return object({{"x", x}, {"y", y}, {"width", w}, {"height", h}});
    }
    ScriptAtom point(double x, double y) { return object({{"x", x}, {"y", y}}); }
    ScriptAtom filter(const char* cls, std::vector<ScriptAtom> args = {}) {
        return rt.construct(rt.objectValue(classByDottedName(rt, (std::string("tevix.filters.") + cls).c_str())), args);
    }
    // The shown value is the ARGB word as a signed 32-bit number: 0xFFFF0000 is 4294901760, less
    // 4294967296 gives "-65536". Opaque white therefore reads "-1".
    std::string pixel(ScriptAtom bd, int x, int y) { return show(method(bd, "getPixel32", {num(x), num(y)})); }
    // Goes past the script methods to the word in memory, which is premultiplied on a transparent
    // bitmap. The coordinates are not checked here and must lie inside the bitmap, and the value
    // must be a live bitmap.
    uint32_t stored(ScriptAtom bd, int x, int y) { return valueToBitmapData(rt, bd, false)->row(y)[x]; }
    std::string prop(ScriptAtom o, const char* name) { return show(rt.getMember(o.object(), name)); }
};

} // namespace

TEST(BitmapDataNatives, ConstructionAndItsRefusals) {
    // Each row gives the player version, the constructor arguments and what to expect. The
    // arguments vary in length so that omitted ones take the constructor's defaults; for a refused
    // row the last three strings are not read. For 0x80FF0000 on a transparent bitmap, 2164195328
    // less 4294967296 gives the "-2130771968" expected.
    const struct {
        int version;
        std::vector<double> args;
        bool made;
        const char* width;
        const char* transparent;
        const char* pixel;
    } cases[] = {
        {8, {10, 5}, true, "10", "true", "-1"},                         // white, opaque alpha
        {8, {10, 5, 0, 0x80FF0000}, true, "10", "false", "-65536"},     // opaque: alpha forced
        {8, {3, 3, 1, 0x80FF0000}, true, "3", "true", "-2130771968"},   // premultiplied, read back straight
        {8, {3, 3, 1, 0}, true, "3", "true", "0"},
        {8, {10}, false, "", "", ""},
        {8, {0, 5}, false, "", "", ""},
        {8, {5, -1}, false, "", "", ""},
        {8, {2881, 1}, false, "", "", ""},                               // past the size of SWF 8 content
        {8, {2880, 2880}, true, "2880", "true", "-1"},
        {10, {8191, 1}, true, "8191", "true", "-1"},
    };
    for (const auto& k : cases) {
        Bitmaps b(k.version);
        std::vector<ScriptAtom> args;
        // Index 2 is the transparency flag and goes in as a real boolean; the rows store it as 0
        // or 1 to keep one list type.
        for (size_t i = 0; i < k.args.size(); ++i)
            args.push_back(i == 2 ? ScriptAtom::boolean(k.args[i] != 0) : b.num(k.args[i]));
        ScriptAtom bd = b.make(args);
        // A refused construction yields a value that is no object. The assertion ends the whole
        // test on a mismatch, since the lines below would dereference that value.
        ASSERT_EQ(bd.isObject(), k.made) << k.args.size() << " " << k.args[0];
        if (!k.made) continue;
        EXPECT_EQ(bd.object()->kind(), ObjectKindBitmap::BitmapData);
        EXPECT_EQ(b.prop(bd, "width"), k.width);
        EXPECT_EQ(b.prop(bd, "transparent"), k.transparent);
        EXPECT_EQ(b.pixel(bd, 0, 0), k.pixel);
    }
    // Called without new, the constructor binds nothing.
    Bitmaps b;
    ScriptObject* plain = b.rt.newObject();
    const ScriptAtom args[2] = {b.num(4), b.num(4)};
    // Here the constructor is called as an ordinary function with a plain object as its this
    // value. The object must keep its Plain kind and gain no getPixel, so the method call after it
    // shows "undefined".
    b.rt.call(b.rt.objectValue(classByDottedName(b.rt, "tevix.display.BitmapData")), b.rt.objectValue(plain), args);
    EXPECT_EQ(plain->kind(), ObjectKind::Plain);
    EXPECT_EQ(b.show(b.method(b.rt.objectValue(plain), "getPixel", {b.num(0), b.num(0)})), "undefined");
}

TEST(BitmapDataNatives, MethodsLeaveTheirStatus) {
    Bitmaps b;
    // Built before the table because one row's lambda captures it by value.
    ScriptAtom blur = b.filter("BlurFilter");
    // Each row runs on a fresh 20 x 20 transparent white bitmap; check, when
    // given, reads getPixel32 at (px, py) afterwards.
    using Args = std::vector<ScriptAtom>;
    // The arguments come from a function because many rows pass the bitmap under test, which does
    // not exist until the loop makes it. An empty result means that a number of unknown value is
    // expected, and px of -1 skips the pixel check. In the check column "-1" is opaque white,
    // while in the result column it is a status. The setPixel row shows that alpha stays:
    // 0xFF123456 reads as 1193046 - 16777216 = -15584170.
    const struct {
        const char* method;
        std::function<Args(Bitmaps&, ScriptAtom self)> args;
        const char* result;
        int px, py;
        const char* check;
    } cases[] = {
        {"getPixel", [](Bitmaps& t, ScriptAtom) { return Args{t.num(1), t.num(1)}; }, "16777215", -1, 0, ""},
        {"getPixel", [](Bitmaps& t, ScriptAtom) { return Args{t.num(-1), t.num(1)}; }, "0", -1, 0, ""},
        {"setPixel", [](Bitmaps& t, ScriptAtom) { return Args{t.num(2), t.num(3), t.num(0x123456)}; }, "0", 2, 3, "-15584170"},
        {"setPixel32", [](Bitmaps& t, ScriptAtom) { return Args{t.num(2), t.num(3), t.num(0xFF00FF00)}; }, "0", 2, 3, "-16711936"},
        {"fillRect", [](Bitmaps& t, ScriptAtom) { return Args{t.rect(0, 0, 5, 5), t.num(0xFFFF0000)}; }, "0", 4, 4, "-65536"},
        {"fillRect", [](Bitmaps& t, ScriptAtom) { return Args{t.rect(0, 0, 5, 5), t.num(0xFFFF0000)}; }, "0", 5, 5, "-1"},
        {"fillRect", [](Bitmaps& t, ScriptAtom) { return Args{t.point(0, 0), t.num(0)}; }, "-1", 0, 0, "-1"},
        {"scroll", [](Bitmaps& t, ScriptAtom) { return Args{t.num(1), t.num(0)}; }, "0", -1, 0, ""},
        {"floodFill", [](Bitmaps& t, ScriptAtom) { return Args{t.num(0), t.num(0), t.num(0xFF0000FF)}; }, "1", 19, 19, "-16776961"},
        {"copyPixels", [](Bitmaps& t, ScriptAtom) { return Args{t.num(1), t.rect(0, 0, 1, 1), t.point(0, 0)}; }, "-2", -1, 0, ""},
        {"copyPixels", [](Bitmaps& t, ScriptAtom s) { return Args{s, t.num(1), t.point(0, 0)}; }, "-4", -1, 0, ""},
        {"copyPixels", [](Bitmaps& t, ScriptAtom s) { return Args{s, t.rect(0, 0, 2, 2), t.point(5, 5)}; }, "0", -1, 0, ""},
        {"applyFilter", [](Bitmaps& t, ScriptAtom s) { return Args{s, t.rect(0, 0, 20, 20), t.point(0, 0), t.num(1)}; }, "-5", -1, 0, ""},
        {"applyFilter", [blur](Bitmaps& t, ScriptAtom s) { return Args{s, t.rect(0, 0, 20, 20), t.point(0, 0), blur}; }, "0", -1, 0, ""},
        {"generateFilterRect", [](Bitmaps& t, ScriptAtom) { return Args{t.rect(0, 0, 4, 4), t.num(0)}; }, "-2", -1, 0, ""},
        {"generateFilterRect", [](Bitmaps& t, ScriptAtom) { return Args{t.num(0), t.num(0)}; }, "-1", -1, 0, ""},
        {"colorTransform", [](Bitmaps& t, ScriptAtom) { return Args{t.num(0), t.num(0)}; }, "-2", -1, 0, ""},
        {"colorTransform", [](Bitmaps& t, ScriptAtom) { return Args{t.rect(0, 0, 2, 2), t.num(0)}; }, "-3", -1, 0, ""},
        {"hitTest", [](Bitmaps& t, ScriptAtom) { return Args{t.num(0), t.num(1), t.point(0, 0)}; }, "-2", -1, 0, ""},
        {"hitTest", [](Bitmaps& t, ScriptAtom) { return Args{t.point(0, 0), t.num(1), t.point(3, 3)}; }, "true", -1, 0, ""},
        {"hitTest", [](Bitmaps& t, ScriptAtom) { return Args{t.point(0, 0), t.num(1), t.num(7)}; }, "-3", -1, 0, ""},
        {"hitTest", [](Bitmaps& t, ScriptAtom s) { return Args{t.point(0, 0), t.num(1), s, t.num(3)}; }, "-4", -1, 0, ""},
        {"threshold", [](Bitmaps& t, ScriptAtom s) {
             // The last two arguments are the value compared against and the colour written where
             // the comparison holds. The result is the number of pixels changed, so 0 goes with an
             // untouched white pixel at (0, 0).
             return Args{s, t.rect(0, 0, 4, 4), t.point(0, 0), t.str("="), t.num(0xFFFFFFFF), t.num(0xFF00FF00)};
         }, "0", 0, 0, "-1"}, // '=' is "<", and no white pixel is below white
        {"threshold", [](Bitmaps& t, ScriptAtom s) {
             // All 4 x 4 = 16 white pixels equal the threshold, so 16 is returned, and (3, 3), the
             // last pixel in the rectangle, holds the new green.
             return Args{s, t.rect(0, 0, 4, 4), t.point(0, 0), t.str("=="), t.num(0xFFFFFFFF), t.num(0xFF00FF00)};
         }, "16", 3, 3, "-16711936"},
        {"threshold", [](Bitmaps& t, ScriptAtom s) {
             // The comparison is strict: white is not above white, so nothing is counted.
             return Args{s, t.rect(0, 0, 4, 4), t.point(0, 0), t.str(">"), t.num(0xFFFFFFFF), t.num(0)};
         }, "0", -1, 0, ""},
        {"noise", [](Bitmaps& t, ScriptAtom) { return Args{t.num(1), t.num(200), t.num(100)}; }, "0", -1, 0, ""},
        {"perlinNoise", [](Bitmaps& t, ScriptAtom) {
             // The third argument, the octave count, is deliberately large here; the call must
             // still return with status 0.
             return Args{t.num(8), t.num(8), t.num(40), t.num(3), ScriptAtom::boolean(false), ScriptAtom::boolean(true)};
         }, "0", -1, 0, ""},
        {"paletteMap", [](Bitmaps& t, ScriptAtom s) {
             // An array without entries in the first table's place gives -1, and the pixel at (0,
             // 0) stays white.
             return Args{s, t.rect(0, 0, 20, 20), t.point(0, 0), t.array({})};
         }, "-1", 0, 0, "-1"},
        {"copyChannel", [](Bitmaps& t, ScriptAtom s) {
             // The source, rectangle, point and both channel numbers are given, yet the status
             // expected is -1, so that number does not mean the same thing for every method.
             return Args{s, t.rect(0, 0, 20, 20), t.point(0, 0), t.num(1), t.num(2)};
         }, "-1", -1, 0, ""},
        {"pixelDissolve", [](Bitmaps& t, ScriptAtom s) {
             return Args{s, t.rect(0, 0, 4, 4), t.point(0, 0), t.num(7), t.num(4)};
         }, "", -1, 0, ""}, // a new seed: checked below only for being a number
        {"compare", [](Bitmaps& t, ScriptAtom) { return Args{t.num(0)}; }, "-2", -1, 0, ""},
        {"compare", [](Bitmaps& t, ScriptAtom) { return Args{t.make(21, 20)}; }, "-3", -1, 0, ""},
        {"compare", [](Bitmaps& t, ScriptAtom) { return Args{t.make(20, 21)}; }, "-4", -1, 0, ""},
        {"compare", [](Bitmaps& t, ScriptAtom) { return Args{t.make(20, 20)}; }, "0", -1, 0, ""},
        {"draw", [](Bitmaps& t, ScriptAtom) { return Args{t.num(3)}; }, "-2", -1, 0, ""},
        {"draw", [](Bitmaps& t, ScriptAtom) { return Args{t.make(2, 2, false, 0xFF0000FF), t.num(1)}; }, "-4", -1, 0, ""},
        {"draw", [](Bitmaps& t, ScriptAtom) { return Args{t.make(2, 2, false, 0xFF0000FF)}; }, "0", 1, 1, "-16776961"},
        {"dispose", [](Bitmaps&, ScriptAtom) { return Args{}; }, "-1", 0, 0, "-1"},
    };
    for (const auto& k : cases) {
        // A new bitmap for each row keeps one row's writes out of the next; fillRect at (5, 5),
        // for instance, expects white that an earlier floodFill would have replaced.
        ScriptAtom bd = b.make(20, 20);
        // The root holds the bitmap while the argument builder and the method allocate script
        // objects.
        ScriptRoot keep(b.rt, bd);
        // Must follow the bitmap's creation, since the builders receive it as self.
        const Args args = k.args(b, bd);
        ScriptAtom r = b.method(bd, k.method, args);
        if (*k.result) {
            EXPECT_EQ(b.show(r), k.result) << k.method;
        } else {
            EXPECT_TRUE(r.isNumber()) << k.method;
        }
        // Read after the method has run, so this checks the effect as well as the status. Status
        // alone would not show that the refused fillRect left the pixels as they were.
        if (k.px >= 0) {
            EXPECT_EQ(b.pixel(bd, k.px, k.py), k.check) << k.method << " pixel";
        }
    }
}

TEST(BitmapDataNatives, PixelRulesAndCopies) {
    Bitmaps b;
    // A half-transparent red is stored premultiplied on a transparent bitmap
    // and as opaque red on an opaque one.
    ScriptAtom t = b.make(4, 4), o = b.make(4, 4, false);
    // The same colour goes to both bitmaps, so the difference in the stored words below comes from
    // their transparency alone.
    for (ScriptAtom bd : {t, o}) b.method(bd, "fillRect", {b.rect(0, 0, 4, 4), b.num(0x80FF0000)});
    // The expected word comes from the renderer's own premultiply function, given the opaque
    // colour and the alpha apart, so the rounding is not spelled out a second time here.
    EXPECT_EQ(b.stored(t, 1, 1), coreplayer::premultiplyARGB(0xFFFF0000u, 0x80));
    EXPECT_EQ(b.stored(o, 1, 1), 0xFFFF0000u);
    // getPixel leaves the alpha out: 0xFFFF0000 becomes 0xFF0000, which is 16711680.
    EXPECT_EQ(b.show(b.method(o, "getPixel", {b.num(1), b.num(1)})), "16711680");
    // noise(seed, 200, 100) raises high to low: every channel is 200.
    b.method(t, "noise", {b.num(5), b.num(200), b.num(100)});
    // 200 is 0xC8. With the range narrowed to one value the seed has no influence, so an exact
    // colour can be expected.
    EXPECT_EQ(b.show(b.method(t, "getPixel", {b.num(2), b.num(3)})), std::to_string(0xC8C8C8));
    // A copy onto itself, 10 pixels right, reads the pixels as they were.
    ScriptAtom strip = b.make(20, 1, false, 0);
    // Each column holds its own number as its colour, so a pixel read later tells which column it
    // came from.
    for (int x = 0; x < 20; ++x) b.method(strip, "setPixel", {b.num(x), b.num(0), b.num(x)});
    // Twenty columns placed at x = 10 are clipped at the right edge: columns 0 to 9 land on 10 to
    // 19, and the rest fall outside.
    EXPECT_EQ(b.show(b.method(strip, "copyPixels", {strip, b.rect(0, 0, 20, 1), b.point(10, 0)})), "0");
    // Column 15 receives column 15 - 10 = 5.
    EXPECT_EQ(b.show(b.method(strip, "getPixel", {b.num(15), b.num(0)})), "5");
    // Column 9 lies just left of the destination and keeps its own value.
    EXPECT_EQ(b.show(b.method(strip, "getPixel", {b.num(9), b.num(0)})), "9");
    // merge with multipliers past 256 takes the source whole.
    ScriptAtom red = b.make(2, 2, false, 0xFFFF0000), blue = b.make(2, 2, false, 0xFF0000FF);
    // The receiver is the destination and red is the source. From here on the bitmap named blue
    // holds red pixels; the later lines use just its size and the fact that it is live.
    b.method(blue, "merge", {red, b.rect(0, 0, 2, 2), b.point(0, 0), b.num(300), b.num(300), b.num(300), b.num(300)});
    EXPECT_EQ(b.show(b.method(blue, "getPixel", {b.num(1), b.num(1)})), "16711680");
    // clone copies and stays apart; compare of different pixels gives a bitmap.
    ScriptAtom copy = b.method(red, "clone");
    ASSERT_TRUE(copy.isObject());
    b.method(copy, "setPixel", {b.num(0), b.num(0), b.num(0x00FF00)});
    // With shared pixel storage this would read 65280, the green written to the copy.
    EXPECT_EQ(b.show(b.method(red, "getPixel", {b.num(0), b.num(0)})), "16711680");
    // For equal sizes the result depends on the pixels: 0 when they match, as in the table above,
    // and a new bitmap when they differ.
    ScriptAtom diff = b.method(red, "compare", {copy});
    ASSERT_TRUE(diff.isObject());
    EXPECT_EQ(diff.object()->kind(), ObjectKindBitmap::BitmapData);
    // dispose keeps the object but no pixels: methods then leave -1.
    b.method(red, "dispose");
    EXPECT_EQ(b.show(b.method(red, "getPixel", {b.num(0), b.num(0)})), "-1");
    EXPECT_EQ(b.show(b.method(red, "fillRect", {b.rect(0, 0, 1, 1), b.num(0)})), "-1");
    // Here the receiver is live and the argument is disposed. draw tells this case (-3) from an
    // argument it cannot draw at all (-2), whereas compare answers -2 to both.
    EXPECT_EQ(b.show(b.method(blue, "draw", {red})), "-3");
    EXPECT_EQ(b.show(b.method(blue, "compare", {red})), "-2");
    // The rectangle and the bounds found.
    ScriptAtom r = b.rt.getMember(blue.object(), "rectangle");
    EXPECT_EQ(b.prop(r, "width") + " " + b.prop(r, "height"), "2 2");
    ScriptAtom marked = b.make(10, 10, true, 0);
    b.method(marked, "setPixel32", {b.num(3), b.num(4), b.num(0xFFFFFFFF)});
    // The first number is the mask and the second the colour sought, so the search is for pixels
    // whose alpha is 0xFF. The bitmap was filled with 0, which leaves (3, 4) as the single match
    // and gives a box one pixel wide.
    ScriptAtom bounds = b.method(marked, "getColorBoundsRect", {b.num(0xFF000000), b.num(0xFF000000)});
    EXPECT_EQ(b.prop(bounds, "x") + " " + b.prop(bounds, "y") + " " + b.prop(bounds, "width"), "3 4 1");
    // A blur's filter rectangle grows past the source rectangle.
    ScriptAtom grown = b.method(marked, "generateFilterRect", {b.rect(2, 2, 4, 4), b.filter("BlurFilter")});
    // Only the direction of growth is fixed, not its amount: the source starts at x = 2 and is 4
    // wide, so the result must start further left and be wider.
    EXPECT_LT(b.rt.toNumber(b.rt.getMember(grown.object(), "x")), 2);
    EXPECT_GT(b.rt.toNumber(b.rt.getMember(grown.object(), "width")), 4);
}

namespace {

class LegacyBitmaps : public avm1test::LegacyClipsFixture {
protected:
    // The base set-up has to run first because it provides the runtime used below. If it failed
    // fatally, this function returns before touching that runtime.
    void SetUp() override {
        LegacyClipsFixture::SetUp();
        if (HasFatalFailure()) return;
        ScriptObject* geom = rt().toScriptObject(rt().getMember(rt().toScriptObject(rt().getMember(rt().global, "tevix")), "geom"));
        ASSERT_NE(geom, nullptr);
        // A minimal constructor that copies its arguments to the new object by position. With
        // fewer than four arguments the remaining members stay unset.
        ScriptObject* ctor = rt().newHostFunction([](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
            const char* names[4] = {"x", "y", "width", "height"};
            for (size_t i = 0; i < 4 && i < a.size(); ++i) r.setMember(self.object(), names[i], a[i]);
            return ScriptAtom::undefined();
        });
        // Placed in the package object, so that a lookup of the dotted name finds a constructor
        // there.
        rt().setMember(geom, "Rectangle", rt().objectValue(ctor));
    }
    ScriptAtom bitmapClass() { return rt().objectValue(classByDottedName(rt(), "tevix.display.BitmapData")); }
    ScriptAtom rect(double x, double y, double w, double h) {
        ScriptObject* o = rt().newObject();
        rt().setMember(o, "x", num(x));
        rt().setMember(o, "y", num(y));
        rt().setMember(o, "width", num(w));
        rt().setMember(o, "height", num(h));
        return rt().objectValue(o);
    }
};

} // namespace

TEST_F(LegacyBitmaps, LoadBitmapTakesTheLibrarysPixels) {
    ScriptAtom pic = call(bitmapClass(), "loadBitmap", {str("pic")});
    ASSERT_TRUE(pic.isObject());
    ScriptRoot keep(rt(), pic);
    // The new object must link to the same prototype object that the class carries; that link is
    // how the bitmap methods are found on it, as on one made with new.
    EXPECT_EQ(rt().getMember(pic.object(), rt().nProto).object(),
              rt().getMember(classByDottedName(rt(), "tevix.display.BitmapData"), rt().nPrototype).object());
    EXPECT_EQ(text(get(pic, "width")) + "x" + text(get(pic, "height")), "2x2");
    EXPECT_EQ(text(get(pic, "transparent")), "true");
    // The last pixel is half-transparent white: 0x80FFFFFF is 2164260863, less 4294967296 gives
    // -2130706433. It reads back with full colour channels, not the premultiplied ones.
    const struct { int x, y; const char* argb; } pixels[] = {
        {0, 0, "-65536"}, {1, 0, "-16711936"}, {0, 1, "-16776961"}, {1, 1, "-2130706433"}};
    for (const auto& p : pixels) EXPECT_EQ(text(call(pic, "getPixel32", {num(p.x), num(p.y)})), p.argb) << p.x << p.y;
    // Names that export no bitmap: a clip, nothing, an empty name.
    for (const char* name : {"inner", "nothing", ""})
        EXPECT_TRUE(call(bitmapClass(), "loadBitmap", {str(name)}).isUndefined()) << name;
}

namespace {

class LegacyBitmapsWithBadJpeg : public LegacyBitmaps {
protected:
    // The flag adds the broken bitmap to the movie; everything else is set up as in the base
    // fixture.
    std::vector<uint8_t> rootMovie() const override { return avm1test::legacyClipMovie(movieVersion(), true); }
};

} // namespace

TEST_F(LegacyBitmapsWithBadJpeg, LoadBitmapOfABrokenHuffmanTableMarksTheContentInvalid) {
    // Defining the broken bitmap is not using it.
    EXPECT_FALSE(player->contentInvalid());
    // Loading an intact bitmap first shows that loadBitmap by itself leaves the mark unset, so the
    // change below belongs to the broken one.
    EXPECT_TRUE(call(bitmapClass(), "loadBitmap", {str("pic")}).isObject());
    EXPECT_FALSE(player->contentInvalid());
    // The script sees the same undefined as for an unknown name; the player's mark is what sets
    // this case apart.
    EXPECT_TRUE(call(bitmapClass(), "loadBitmap", {str("badjpeg")}).isUndefined());
    EXPECT_TRUE(player->contentInvalid());
}

TEST_F(LegacyBitmaps, DrawPaintsAClipByReferenceOrPath) {
    const ScriptAtom args[4] = {num(60), num(60), ScriptAtom::boolean(false), num(0xFF000000)};
    // The same clip is given as a reference, a relative name and an absolute path. Each gets a
    // fresh black bitmap, so no earlier drawing can satisfy the checks.
    for (ScriptAtom source : {path("a"), str("a"), str("_level0.a")}) {
        ScriptAtom bd = rt().construct(bitmapClass(), args);
        ScriptRoot keep(rt(), bd);
        EXPECT_EQ(text(call(bd, "draw", {source})), "0");
        // Clip "a" shows the red 50-pixel square at its origin.
        EXPECT_EQ(text(call(bd, "getPixel", {num(25), num(25)})), "16711680");
        // (55, 55) is inside the 60-pixel bitmap but beyond the 50-pixel square, so the black fill
        // must remain.
        EXPECT_EQ(text(call(bd, "getPixel", {num(55), num(55)})), "0");
    }
    ScriptAtom bd = rt().construct(bitmapClass(), args);
    ScriptRoot keep(rt(), bd);
    EXPECT_EQ(text(call(bd, "draw", {str("nosuchclip")})), "-2");
    // A second argument must be a matrix.
    EXPECT_EQ(text(call(bd, "draw", {path("a"), ScriptAtom::undefined()})), "-4");
}

TEST_F(LegacyBitmaps, DrawRasterisesAMovedBitmapAtTheStagesAntialiasing) {
    // Identity scale and no skew, so the horizontal shift is the one thing that differs between
    // the drawings below.
    auto matrix = [&](double tx) {
        ScriptObject* o = rt().newObject();
        const std::pair<const char*, double> members[] = {{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", tx}, {"ty", 0}};
        for (const auto& [name, v] : members) rt().setMember(o, name, num(v));
        return rt().objectValue(o);
    };
    const ScriptAtom whiteArgs[4] = {num(4), num(4), ScriptAtom::boolean(false), num(0xFFFFFFFF)};
    // Wider than the source, so that the columns right of the drawn bitmap can be checked too.
    const ScriptAtom blackArgs[4] = {num(8), num(4), ScriptAtom::boolean(false), num(0xFF000000)};
    ScriptAtom white = rt().construct(bitmapClass(), whiteArgs);
    ScriptRoot keepWhite(rt(), white);
    // Half a pixel right: the first and the last column it touches are
    // covered half, as a shape's edge would be; whole pixels stay sharp.
    ScriptAtom moved = rt().construct(bitmapClass(), blackArgs);
    ScriptRoot keepMoved(rt(), moved);
    EXPECT_EQ(text(call(moved, "draw", {white, matrix(0.5)})), "0");
    // Shifted by 0.5, the four columns cover 0.5 to 4.5: columns 0 and 4 are half covered, and 1
    // to 3 fully.
    for (int x : {0, 4}) {
        const double v = rt().toNumber(call(moved, "getPixel", {num(x), num(1)}));
        // White over black gives grey, so one channel is enough. The bounds are strict but no
        // exact shade is demanded.
        EXPECT_GT(int(v) & 0xFF, 0) << x;
        EXPECT_LT(int(v) & 0xFF, 255) << x;
    }
    EXPECT_EQ(text(call(moved, "getPixel", {num(2), num(1)})), "16777215");
    ScriptAtom whole = rt().construct(bitmapClass(), blackArgs);
    ScriptRoot keepWhole(rt(), whole);
    // The source now covers columns 2 to 5 exactly: column 2 is pure white and column 1 untouched
    // black, with no grey between.
    call(whole, "draw", {white, matrix(2)});
    EXPECT_EQ(text(call(whole, "getPixel", {num(2), num(1)})) + " " + text(call(whole, "getPixel", {num(1), num(1)})),
              "16777215 0");
    // 0.3 pixels is less than the stage's device unit (half a pixel): the
    // bitmap lands where it would unmoved, as a shape would.
    ScriptAtom part = rt().construct(bitmapClass(), blackArgs);
    ScriptRoot keepPart(rt(), part);
    // 0.3 is 0.6 of a half-pixel unit, and the fraction is dropped. Rounding to the nearest unit
    // would shift by 0.5 and leave grey in columns 0 and 4, as in the first drawing.
    call(part, "draw", {white, matrix(0.3)});
    EXPECT_EQ(text(call(part, "getPixel", {num(0), num(1)})) + " " + text(call(part, "getPixel", {num(4), num(1)})),
              "16777215 0");
}

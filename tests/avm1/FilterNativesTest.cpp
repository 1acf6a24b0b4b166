// The filters of old content: constructor defaults and arguments, the
// setters' units and clamps, clone, and the filters and surface properties
// of clips, buttons and text fields over a real player.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/BitmapDataNatives.h"
#include "avm1/FilterNatives.h"
#include "avm1/GeometryGlue.h"
#include "avm1/TransformNatives.h"
#include "player/movie/RasterTarget.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/PixelFilters.h"

using namespace avm1;

namespace {

// Checks the bitmap filters both as a script sees them and as the player keeps them. One fixture
// builds filters in a runtime without clips and compares defaults, argument order, clamps and
// cloning through property reads. The other sets filters and surface properties on clips, buttons
// and text fields, then looks at both ends: the cache surface of the native node and the value
// read back by script. Filter classes are found by dotted path, so their natives must be installed
// before a filter is made.
struct Filters : avm1test::Natives {
    Filters() {
        installTransformNatives(rt);
        installBitmapDataNatives(rt);
        installFilterNatives(rt);
        // A minimal class with the two fields that the test of mapPoint reads.
        defineClass("Point", {"x", "y"});
    }
    // The class is looked up by its full path on each call. The short name would not do, since
    // BlurFilter is not a global, as the end of the constructor test shows.
    ScriptAtom make(const char* cls, std::vector<ScriptAtom> args = {}) {
        return rt.construct(rt.objectValue(classByDottedName(rt, (std::string("tevix.filters.") + cls).c_str())), args);
    }
    std::string read(ScriptAtom f, const char* p) {
        ScriptAtom v = rt.getMember(f.object(), p);
        // NaN and the infinities skip the formatting and are shown like texts, booleans and
        // arrays.
        if (v.isNumber() && std::isfinite(v.numberValue())) {
            // Eight significant digits hide float and radian round trips.
            char text[32];
            // Eight digits are just enough to print the largest colour, 16777215, in full; an
            // integer with more digits would switch to exponent form and no longer match a plain
            // decimal text.
            std::snprintf(text, sizeof text, "%.8g", v.numberValue());
            return text;
        }
        return show(v);
    }
    ScriptAtom nums(std::vector<double> v) {
        std::vector<ScriptAtom> items;
        for (double d : v) items.push_back(num(d));
        return array(items);
    }
};

} // namespace

TEST(FilterNatives, ConstructorsDefaultsAndArguments) {
    Filters t;
    // The eight numbers for DropShadowFilter are distance, angle, colour, alpha, blurX, blurY,
    // strength and quality. Alpha is kept as a byte, so 0.5 becomes 127 and reads 127 / 255 =
    // 0.49803922. Out-of-range arguments are clamped and not refused: blur 300 gives 255, quality
    // 99 gives 15, a matrix width of 20 gives 15 and a scale of 70000 gives 65535. A 3 x 3
    // convolution without an array gets nine zeros and the divisor 0, while one without arguments
    // has the divisor 1.
    const struct {
        const char* cls;
        std::vector<double> args; // numbers only
        const char* property;
        const char* expected;
    } cases[] = {
        {"DropShadowFilter", {}, "distance", "4"},      {"DropShadowFilter", {}, "angle", "45"},
        {"DropShadowFilter", {}, "color", "0"},         {"DropShadowFilter", {}, "alpha", "1"},
        {"DropShadowFilter", {}, "strength", "1"},      {"DropShadowFilter", {}, "hideObject", "false"},
        {"DropShadowFilter", {7, 90, 0xFF00FF, 0.5, 2, 3, 2, 3}, "quality", "3"},
        {"DropShadowFilter", {7, 90, 0xFF00FF, 0.5, 2, 3, 2, 3}, "color", "16711935"},
        {"DropShadowFilter", {7, 90, 0xFF00FF, 0.5, 2, 3, 2, 3}, "alpha", "0.49803922"},
        {"DropShadowFilter", {7, 90, 0xFF00FF, 0.5, 2, 3, 2, 3}, "blurY", "3"},
        {"DropShadowFilter", {7, 90, 0xFF00FF, 0.5, 2, 3, 2, 3}, "strength", "2"},
        {"DropShadowFilter", {7, 90, 0xFF00FF, 0.5, 2, 3, 2, 3}, "angle", "90"},
        {"BlurFilter", {}, "blurX", "4"},               {"BlurFilter", {}, "quality", "1"},
        {"BlurFilter", {10, 300, 99}, "blurY", "255"},  {"BlurFilter", {10, 300, 99}, "quality", "15"},
        {"GlowFilter", {}, "color", "16711680"},        {"GlowFilter", {}, "blurX", "6"},
        {"GlowFilter", {}, "strength", "2"},            {"GlowFilter", {}, "inner", "false"},
        {"BevelFilter", {}, "highlightColor", "16777215"}, {"BevelFilter", {}, "shadowColor", "0"},
        {"BevelFilter", {}, "type", "inner"},           {"BevelFilter", {}, "shadowAlpha", "1"},
        {"GradientGlowFilter", {}, "colors", "[]"},     {"GradientGlowFilter", {}, "type", "inner"},
        {"GradientBevelFilter", {}, "distance", "4"},
        {"ConvolutionFilter", {}, "divisor", "1"},      {"ConvolutionFilter", {}, "preserveAlpha", "true"},
        {"ConvolutionFilter", {3, 3}, "divisor", "0"},  {"ConvolutionFilter", {3, 3}, "matrix", "[0|0|0|0|0|0|0|0|0]"},
        {"ConvolutionFilter", {20, 2}, "matrixX", "15"}, {"ConvolutionFilter", {}, "alpha", "0"},
        {"ColorMatrixFilter", {}, "matrix", "[1|0|0|0|0|0|1|0|0|0|0|0|1|0|0|0|0|0|1|0]"},
        {"DisplacementMapFilter", {}, "mode", "wrap"},  {"DisplacementMapFilter", {}, "mapBitmap", "undefined"},
        {"DisplacementMapFilter", {0, 0, 1, 2, 70000, -3}, "scaleX", "65535"},
        {"DisplacementMapFilter", {0, 0, 1, 2, 70000, -3}, "componentY", "2"},
        {"DisplacementMapFilter", {0, 0, 1, 2, 70000, -3, 0, 0x00FF00}, "alpha", "1"},
    };
    for (const auto& k : cases) {
        std::vector<ScriptAtom> args;
        for (double d : k.args) args.push_back(t.num(d));
        ScriptAtom f = t.make(k.cls, args);
        // Ends the test here if no object was made, because read takes the object out of the value
        // without checking it.
        ASSERT_TRUE(f.isObject()) << k.cls;
        EXPECT_EQ(t.read(f, k.property), k.expected) << k.cls << "." << k.property << " of " << k.args.size();
    }
    // The default angle reads back as exactly 45, as content's text shows it.
    for (const char* cls : {"DropShadowFilter", "BevelFilter", "GradientGlowFilter", "GradientBevelFilter"})
        EXPECT_EQ(t.rt.toUtf8(t.rt.getMember(t.make(cls, {}).object(), "angle")), "45") << cls;
    // A matrix argument gives the divisor its sum.
    ScriptAtom conv = t.make("ConvolutionFilter", {t.num(3), t.num(3), t.nums({1, 1, 1, 1, 1, 1, 1, 1, 1})});
    // No divisor was passed, so it is the sum of the nine ones.
    EXPECT_EQ(t.read(conv, "divisor"), "9");
    // The constructor takes matrixX x matrixY values of its matrix argument,
    // 0 for those the array lacks, and sums only those.
    const struct { double x, y; std::vector<double> m; const char* matrix; const char* divisor; } sized[] = {
        {2, 2, {1, 2, 3, 4, 5, 6}, "[1|2|3|4]", "10"},
        {3, 1, {4, 8}, "[4|8|0]", "12"},
        {1, 1, {2, 7, 7, 7}, "[2]", "2"},
    };
    for (const auto& k : sized) {
        // For 2 x 2 the first four of six values are taken and sum to 1 + 2 + 3 + 4 = 10. For 3 x
        // 1 the two values given are followed by a 0, and the divisor is 4 + 8 + 0 = 12.
        ScriptAtom f = t.make("ConvolutionFilter", {t.num(k.x), t.num(k.y), t.nums(k.m)});
        EXPECT_EQ(t.read(f, "matrix"), k.matrix) << k.x << " x " << k.y;
        EXPECT_EQ(t.read(f, "divisor"), k.divisor) << k.x << " x " << k.y;
    }
    // The kinds by class.
    const struct { const char* cls; uint8_t kind; } kinds[] = {
        {"DropShadowFilter", ObjectKindFilter::DropShadow}, {"BlurFilter", ObjectKindFilter::Blur},
        {"GlowFilter", ObjectKindFilter::Glow},             {"BevelFilter", ObjectKindFilter::Bevel},
        {"GradientGlowFilter", ObjectKindFilter::GradientGlow},
        {"GradientBevelFilter", ObjectKindFilter::GradientBevel},
        {"ConvolutionFilter", ObjectKindFilter::Convolution}, {"ColorMatrixFilter", ObjectKindFilter::ColorMatrix},
        {"DisplacementMapFilter", ObjectKindFilter::DisplacementMap}};
    // The kind is what tells native code which filter an object holds, so each class has to stamp
    // its own.
    for (const auto& k : kinds) EXPECT_EQ(t.make(k.cls).object()->kind(), k.kind) << k.cls;
    EXPECT_TRUE(t.global("BlurFilter").isUndefined());
}

TEST(FilterNatives, SettersKeepTheirUnitsAndClamps) {
    Filters t;
    // An angle drops whole turns but keeps its sign: 405 reads 45 and -90 stays. A colour keeps
    // its low 24 bits, so 0x12345678 becomes 0x345678, which is 3430008. The bevel's shadowAlpha
    // of 0.2 survives exactly because 0.2 x 255 is the whole number 51, while 0.5 has no exact
    // byte. Strength has a coarse fraction, so 1.0039 reads as 1. The distance is not clamped to a
    // small range, as -1000000 shows.
    const struct {
        const char* cls;
        const char* property;
        // A function builds the value when its row runs, because texts, arrays and objects need
        // the runtime of the test.
        ScriptAtom (*value)(Filters&);
        const char* expected;
    } cases[] = {
        {"DropShadowFilter", "angle", [](Filters& f) { return f.num(405); }, "45"},
        {"DropShadowFilter", "angle", [](Filters& f) { return f.num(-90); }, "-90"},
        {"DropShadowFilter", "alpha", [](Filters& f) { return f.num(1.5); }, "1"},
        {"DropShadowFilter", "alpha", [](Filters& f) { return f.num(0.5); }, "0.49803922"}, // 127 / 255
        {"DropShadowFilter", "alpha", [](Filters& f) { return f.num(-2); }, "0"},
        {"DropShadowFilter", "quality", [](Filters& f) { return f.num(20); }, "15"},
        {"DropShadowFilter", "strength", [](Filters& f) { return f.num(300); }, "255"},
        {"DropShadowFilter", "strength", [](Filters& f) { return f.num(1.0039); }, "1"},
        {"DropShadowFilter", "blurX", [](Filters& f) { return f.num(-3); }, "0"},
        {"DropShadowFilter", "color", [](Filters& f) { return f.num(0x12345678); }, "3430008"},
        {"DropShadowFilter", "hideObject", [](Filters& f) { return f.str("yes"); }, "true"},
        {"DropShadowFilter", "distance", [](Filters& f) { return f.num(-1e6); }, "-1000000"},
        {"GlowFilter", "knockout", [](Filters&) { return ScriptAtom::boolean(true); }, "true"},
        {"BevelFilter", "type", [](Filters& f) { return f.str("full"); }, "full"},
        {"BevelFilter", "type", [](Filters& f) { return f.str("solid"); }, "full"},
        {"BevelFilter", "type", [](Filters& f) { return f.str("outer"); }, "outer"},
        {"BevelFilter", "shadowAlpha", [](Filters& f) { return f.num(0.2); }, "0.2"},
        {"GradientGlowFilter", "colors", [](Filters& f) {
             // Twenty entries go in and sixteen come out, the most a gradient holds.
             std::vector<double> v(20, 0x0000FF);
             return f.nums(v);
         }, "[255|255|255|255|255|255|255|255|255|255|255|255|255|255|255|255]"},
        {"GradientGlowFilter", "alphas", [](Filters& f) { return f.num(1); }, "[]"}, // not an array: nothing
        {"DisplacementMapFilter", "mode", [](Filters& f) { return f.str("CLAMP"); }, "wrap"},
        {"DisplacementMapFilter", "mode", [](Filters& f) { return f.str("ignore"); }, "ignore"},
        {"DisplacementMapFilter", "scaleY", [](Filters& f) { return f.num(-1e9); }, "-65535"},
        {"ConvolutionFilter", "matrixY", [](Filters& f) { return f.num(-4); }, "0"},
        {"ConvolutionFilter", "matrix", [](Filters& f) {
             // The setter must not trust the length: the object has no elements, and the result
             // has to be an empty matrix without a billion reads or a huge allocation.
             ScriptObject* huge = f.rt.newObject(); // claims a billion elements
             f.rt.setMember(huge, "length", f.num(1e9));
             return f.rt.objectValue(huge);
         }, "[]"},
        {"ConvolutionFilter", "matrix", [](Filters& f) { return f.nums({1, 2, 3}); }, "[1|2|3]"},
        {"ConvolutionFilter", "bias", [](Filters& f) { return f.num(2.5); }, "2.5"},
        {"ColorMatrixFilter", "matrix", [](Filters& f) { return f.nums({2, 0, 0}); },
         "[2|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0]"},
    };
    // Each row starts from a filter with default values, so a refused write shows the default
    // again: a number given for alphas leaves the empty array. The bevel type "solid" reads "full"
    // although the default is "inner", so an unknown type does change the filter. A colour matrix
    // given three values has zeros in the other seventeen places, not those of the identity.
    for (const auto& k : cases) {
        ScriptAtom f = t.make(k.cls);
        // Keeps the filter reachable while the value function allocates and the setter runs, in
        // case a collection happens in between.
        ScriptRoot keep(t.rt, f);
        t.rt.setMember(f.object(), k.property, k.value(t));
        EXPECT_EQ(t.read(f, k.property), k.expected) << k.cls << "." << k.property;
    }
    // Gradient entries: 20 colours keep 16; 3 ratios then cut the count to 3;
    // alphas fill every entry, 255 past the array.
    ScriptAtom g = t.make("GradientBevelFilter");
    t.rt.setMember(g.object(), "colors", t.nums(std::vector<double>(20, 0xFF0000)));
    t.rt.setMember(g.object(), "ratios", t.nums({0, 128, 400}));
    // The ratio 400 is clamped to 255, the largest a byte can hold.
    EXPECT_EQ(t.read(g, "ratios"), "[0|128|255]");
    // All lists of a gradient share one entry count, so setting three ratios shortens the colours
    // as well.
    EXPECT_EQ(t.read(g, "colors"), "[16711680|16711680|16711680]");
    t.rt.setMember(g.object(), "alphas", t.nums({0.5}));
    // An alpha in a gradient list is rounded: 0.5 x 255 = 127.5 becomes 128 and reads 128 / 255.
    // The single alpha property of a filter cuts it to 127 instead. Unlike the ratios, a short
    // alphas array does not lower the count, which stays at three.
    EXPECT_EQ(t.read(g, "alphas"), "[0.501960784313725|1|1]");
    // A gradient constructor reads colours, alphas, ratios in turn.
    ScriptAtom made = t.make("GradientGlowFilter", {t.num(2), t.num(0), t.nums({0xFF, 0xFF00}), t.nums({1, 0}),
                                                    t.nums({0, 255})});
    EXPECT_EQ(t.read(made, "alphas"), "[1|0]");
    EXPECT_EQ(t.read(made, "ratios"), "[0|255]");
    // A setter on an object of another kind does nothing.
    ScriptAtom blur = t.make("BlurFilter");
    ScriptObject* glowProto = t.rt.getMember(classByDottedName(t.rt, "tevix.filters.GlowFilter"), t.rt.nPrototype).object();
    // The blur now inherits the accessors of GlowFilter while its own kind stays Blur. The lookup
    // of color therefore finds a getter, and that getter has to go by the kind of the object and
    // not by its prototype.
    blur.object()->setPrototype(t.rt.objectValue(glowProto));
    EXPECT_EQ(t.read(blur, "color"), "undefined");
}

TEST(FilterNatives, CloneAndTheMapBitmap) {
    Filters t;
    ScriptAtom blur = t.make("BlurFilter", {t.num(8)});
    ScriptAtom copy = t.method(blur, "clone");
    ASSERT_TRUE(copy.isObject());
    EXPECT_EQ(copy.object()->kind(), ObjectKindFilter::Blur);
    // Changing the copy must not reach the original, which still reads 8 afterwards; a clone that
    // shared its data would show 2 in both.
    t.rt.setMember(copy.object(), "blurX", t.num(2));
    EXPECT_EQ(t.read(blur, "blurX"), "8");
    EXPECT_EQ(t.read(copy, "blurX"), "2");
    // Both have the very same prototype object, so methods added to the class are seen by the
    // clone too.
    EXPECT_EQ(t.rt.getMember(copy.object(), t.rt.nProto).object(), t.rt.getMember(blur.object(), t.rt.nProto).object());
    // Called on a plain object, clone finds no filter to copy and answers undefined.
    EXPECT_TRUE(t.rt.call(t.rt.getMember(blur.object(), "clone"), t.rt.objectValue(t.rt.newObject()), {}).isUndefined());
    // The displacement map holds its bitmap; the getter gives a new object over it.
    const ScriptAtom size[2] = {t.num(4), t.num(4)};
    ScriptAtom bd = t.rt.construct(t.rt.objectValue(classByDottedName(t.rt, "tevix.display.BitmapData")), size);
    ScriptAtom dm = t.make("DisplacementMapFilter", {bd});
    // Keeps the filter alive through the allocations below and the explicit collection at the end.
    ScriptRoot keepDm(t.rt, dm);
    ScriptAtom map = t.rt.getMember(dm.object(), "mapBitmap");
    ASSERT_TRUE(map.isObject());
    EXPECT_NE(map.object(), bd.object());
    // The two script objects differ, but both lead to the same native bitmap, so the pixels are
    // shared and not copied by the getter.
    EXPECT_EQ(valueToBitmapData(t.rt, map, false), valueToBitmapData(t.rt, bd, false));
    ScriptAtom p = t.rt.getMember(dm.object(), "mapPoint");
    // No point was passed to the constructor, so the map point is the origin.
    EXPECT_EQ(t.read(p, "x") + " " + t.read(p, "y"), "0 0");
    // The bitmap outlives its object while the filter and its clone hold it.
    ScriptAtom dmCopy = t.method(dm, "clone");
    ScriptRoot keepCopy(t.rt, dmCopy);
    // Only the two filters are rooted, so the script object in bd may be freed here. The width of
    // 4 read afterwards has to come from bitmap data that the clone holds by itself.
    t.rt.collect();
    EXPECT_EQ(t.read(t.rt.getMember(dmCopy.object(), "mapBitmap"), "width"), "4");
}

namespace {

// Adds helpers to the clips fixture for making filters, setting properties and looking past the
// script at the filters a native node really holds.
class LegacyFilters : public avm1test::LegacyClipsFixture {
protected:
    ScriptAtom make(const char* cls, std::vector<ScriptAtom> args = {}) {
        return rt().construct(rt().objectValue(classByDottedName(rt(), (std::string("tevix.filters.") + cls).c_str())),
                              args);
    }
    // Gives null when the node, its cache surface or its filter list is missing, and also when the
    // list is of another type, since dynamic_cast then fails. The list belongs to the surface, so
    // it must be fetched again after each write to filters: setting an empty array makes this
    // return null.
    const coreplayer::FilterList* filtersOf(coreplayer::SObject* n) {
        const coreplayer::RasterTarget* s = n ? n->aux().cacheSurface : nullptr;
        const auto* list = s ? dynamic_cast<const coreplayer::FilterSurfaceList*>(s->filters.get()) : nullptr;
        return list ? &list->filters() : nullptr;
    }
    void set(ScriptAtom o, const char* name, ScriptAtom v) { rt().setMember(o.object(), name, v); }
    // Element order is kept, because the tests rely on the position of each filter in the list.
    ScriptAtom list(std::vector<ScriptAtom> items) {
        ScriptObject* a = rt().newArray();
        for (ScriptAtom v : items) a->pushElement(v);
        return rt().objectValue(a);
    }
};

} // namespace

TEST_F(LegacyFilters, FiltersGoOntoTheNodeAsCopies) {
    // Clip, text field and button all carry the property.
    for (const char* target : {"a", "t", "btn"}) {
        ScriptAtom o = path(target);
        ASSERT_TRUE(o.isObject()) << target;
        // The native node behind the script object; the checks go to it directly so that they do
        // not depend on the getter under test.
        coreplayer::SObject* n = displayObjectNode(o);
        EXPECT_EQ(text(get(o, "filters")), "") << target; // an empty array
        // The two blur values differ, so swapping the axes on the way in or out would show.
        ScriptAtom blur = make("BlurFilter", {num(6), num(2)});
        ScriptAtom glow = make("GlowFilter");
        set(o, "filters", list({blur, num(5), glow}));
        const coreplayer::FilterList* fl = filtersOf(n);
        // Must hold before the list is read, as filtersOf gives null for a node without filters.
        ASSERT_NE(fl, nullptr) << target;
        ASSERT_EQ(fl->size(), 2u) << target; // the number is passed over
        EXPECT_EQ(fl->at(0)->kind(), coreplayer::BitmapFilter::kBlur);
        // The kind checked on the line before is what makes the cast to BlurFilter right.
        EXPECT_EQ(static_cast<const coreplayer::BlurFilter*>(fl->at(0))->blurX, 6);
        // Changing the filter object afterwards leaves the node alone.
        set(blur, "blurX", num(1));
        // The script object now says 1 while the node still says 6, so the node must have taken
        // its own copy when filters was set.
        EXPECT_EQ(static_cast<const coreplayer::BlurFilter*>(filtersOf(n)->at(0))->blurX, 6);
        ScriptAtom back = get(o, "filters");
        ASSERT_TRUE(back.isObject());
        ScriptAtom first;
        // Elements are read by index, and a missing one ends the test before its value is used.
        ASSERT_TRUE(back.object()->getElement(0, first));
        EXPECT_EQ(text(get(first, "blurX")), "6");
        EXPECT_EQ(text(get(first, "blurY")), "2");
        ScriptAtom second;
        ASSERT_TRUE(back.object()->getElement(1, second));
        // The glow was third in the array that was set and is second here, so the skipped number
        // leaves no gap. The value is 0xFF0000, the default glow colour.
        EXPECT_EQ(text(get(second, "color")), "16711680");
        set(o, "filters", list({}));
        // An empty array removes the list altogether and does not leave an empty one on the node.
        EXPECT_EQ(filtersOf(n), nullptr) << target;
    }
}

// Filters read back from a clip and set again keep a displacement map's
// pixels, and the map reads back as a bitmap of the map's size.
TEST_F(LegacyFilters, DisplacementMapSurvivesReadingBack) {
    ScriptAtom o = path("a");
    coreplayer::SObject* n = displayObjectNode(o);
    // Width and height differ so that a swap would show, and the third value makes the bitmap
    // opaque, which is a setting the read back has to keep.
    const ScriptAtom size[3] = {num(5), num(3), ScriptAtom::boolean(false)};
    ScriptAtom bd = rt().construct(rt().objectValue(classByDottedName(rt(), "tevix.display.BitmapData")), size);
    // Null takes the place of the map point; after it come the two components and the two scales.
    ScriptAtom dm = make("DisplacementMapFilter", {bd, ScriptAtom::null(), num(1), num(2), num(6), num(6)});
    set(o, "filters", list({dm}));
    ScriptAtom back = get(o, "filters");
    ASSERT_TRUE(back.isObject());
    ScriptAtom first;
    ASSERT_TRUE(back.object()->getElement(0, first));
    ScriptAtom map = get(first, "mapBitmap");
    ASSERT_TRUE(map.isObject());
    EXPECT_EQ(text(get(map, "width")) + " x " + text(get(map, "height")), "5 x 3");
    // The opaque setting of the first bitmap has come through the node and back, so the map keeps
    // more than its pixels.
    EXPECT_EQ(text(get(map, "transparent")), "false");
    set(first, "scaleX", num(9));
    set(o, "filters", back);
    // The array set last holds the filter that was read back, now with scaleX 9. Finding both 9
    // and a 5 x 3 map on the node shows that the second trip took the changed number and did not
    // lose the bitmap.
    const coreplayer::FilterList* fl = filtersOf(n);
    ASSERT_NE(fl, nullptr);
    ASSERT_EQ(fl->size(), 1u);
    const auto* f = static_cast<const coreplayer::DisplacementMapFilter*>(fl->at(0));
    // A filter whose map was lost on the way would still have the right kind and scale, so the map
    // is checked before its size is read.
    ASSERT_NE(f->map, nullptr);
    EXPECT_EQ(f->map->pixels.surface.width, 5);
    EXPECT_EQ(f->map->pixels.surface.height, 3);
    EXPECT_EQ(f->scaleX, 9.0f);
}

TEST_F(LegacyFilters, SurfaceSettingsOfClipsAndButtons) {
    ScriptAtom a = path("a");
    coreplayer::SObject* n = node("a");
    // The property reads as a plain false before anything is set, not as undefined.
    EXPECT_EQ(text(get(a, "cacheAsBitmap")), "false");
    set(a, "cacheAsBitmap", ScriptAtom::boolean(true));
    EXPECT_EQ(text(get(a, "cacheAsBitmap")), "true");
    ASSERT_NE(n->aux().cacheSurface, nullptr);
    // Looks at the mode on the node as well, since the getter alone could not show that the
    // setting reached the native surface.
    EXPECT_TRUE(n->aux().cacheSurface->mode & 0x02u);
    set(a, "cacheAsBitmap", ScriptAtom::boolean(false));
    EXPECT_EQ(text(get(a, "cacheAsBitmap")), "false");

    // No colour reads as undefined and not as 0, which keeps it apart from a black background.
    // Writing null returns to this state.
    EXPECT_EQ(text(get(a, "opaqueBackground")), "undefined");
    set(a, "opaqueBackground", num(0xFF0000));
    EXPECT_EQ(text(get(a, "opaqueBackground")), "16711680");
    set(a, "opaqueBackground", ScriptAtom::null());
    EXPECT_EQ(text(get(a, "opaqueBackground")), "undefined");

    // scrollRect: set in pixels, kept in twips, read back truncated.
    ScriptObject* geom = classByDottedName(rt(), "tevix.geom");
    ASSERT_NE(geom, nullptr);
    // Puts a small Rectangle class under the geom package before scrollRect is read back. It
    // stores its arguments as x, y, width and height, in that order, which are the names the
    // checks below use.
    rt().setMember(geom, "Rectangle",
                   rt().objectValue(rt().newHostFunction([](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> args) {
                       const char* names[4] = {"x", "y", "width", "height"};
                       // Stops at the number of arguments given, so a call with fewer than four
                       // leaves the remaining fields unset.
                       for (size_t i = 0; i < 4 && i < args.size(); ++i) r.setMember(self.object(), names[i], args[i]);
                       return ScriptAtom::undefined();
                   })));
    EXPECT_EQ(text(get(a, "scrollRect")), "undefined");
    // A plain object is enough for the setter, which needs the four fields and not a particular
    // class.
    ScriptObject* r = rt().newObject();
    rt().setMember(r, "x", num(1.5));
    rt().setMember(r, "y", num(2));
    rt().setMember(r, "width", num(30));
    rt().setMember(r, "height", num(10));
    set(a, "scrollRect", rt().objectValue(r));
    ASSERT_TRUE(n->aux().cacheSurface->hasScrollRect);
    // A pixel is 20 twips. The x of 1.5 is kept as 1 pixel, 20 twips and not 30, and the right
    // edge is 31 pixels, 620 twips. Read back, that gives x 1 and width 30.
    EXPECT_EQ(n->aux().cacheSurface->scrollRect.xmin, 20);
    EXPECT_EQ(n->aux().cacheSurface->scrollRect.xmax, 620);
    ScriptAtom back = get(a, "scrollRect");
    EXPECT_EQ(text(get(back, "x")) + " " + text(get(back, "width")) + " " + text(get(back, "height")), "1 30 10");
    // An object that does not read as a rectangle keeps the last one; any
    // other value clears it.
    set(a, "scrollRect", rt().objectValue(rt().newObject()));
    // An empty object has none of the four fields, so the rectangle set before stays in force.
    EXPECT_TRUE(n->aux().cacheSurface->hasScrollRect);
    set(a, "scrollRect", num(3));
    EXPECT_FALSE(n->aux().cacheSurface->hasScrollRect);

    ScriptAtom btn = path("btn");
    // A button is another kind of display object than a clip, so the setting is checked on it too,
    // from its default to the changed value.
    EXPECT_EQ(text(get(btn, "cacheAsBitmap")), "false");
    set(btn, "cacheAsBitmap", ScriptAtom::boolean(true));
    EXPECT_EQ(text(get(btn, "cacheAsBitmap")), "true");
}

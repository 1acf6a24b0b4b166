// Geometry objects built through the content's own classes and read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/GeometryGlue.h"

using namespace avm1;

namespace {

// Runtime fixture for both tests. members() reads the named properties off a script object and
// joins their printed values with spaces, so one string comparison checks values and order
// together.
struct Geometry : avm1test::Natives {
    std::string members(ScriptAtom o, std::vector<const char*> names) {
        std::string out;
        for (const char* n : names) out += std::string(out.empty() ? "" : " ") + show(rt.getMember(o.object(), n));
        return out;
    }
};

} // namespace

TEST(GeometryGlue, ObjectsFromRecords) {
    Geometry g;
    // Must run before the defineClass calls below, since it checks the result while the runtime
    // has no Rectangle class.
    EXPECT_TRUE(newRectangle(g.rt, 1, 2, 3, 4).isUndefined());  // no class: nothing made
    g.defineClass("Rectangle", {"x", "y", "width", "height"});
    g.defineClass("Matrix", {"a", "b", "c", "d", "tx", "ty"});
    g.defineClass("ColorTransform", {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                     "redOffset", "greenOffset", "blueOffset", "alphaOffset"});
    // The negative width is stored as given; only the scale-nine grid reader below turns one into
    // an empty result.
    EXPECT_EQ(g.members(newRectangle(g.rt, 1, 2.5, -3, 4), {"x", "y", "width", "height"}), "1 2.5 -3 4");
    GeometryMatrix m{2, 0, 0, 0.5, 30, -40};
    // Only the translation changes unit, at 20 to the pixel: 30 becomes 1.5 and -40 becomes -2.
    // The scale terms pass through.
    EXPECT_EQ(g.members(newMatrix(g.rt, m), {"a", "b", "c", "d", "tx", "ty"}), "2 0 0 0.5 1.5 -2");
    ColorTransformRecord ct;
    // Multipliers are held in 256ths, so 128 reads back as 0.5, and those left unset read back as
    // 1. Offsets are not scaled.
    ct.redMul = 128;
    ct.alphaAdd = -255;
    ct.blueAdd = 10;
    EXPECT_EQ(g.members(newColorTransform(g.rt, ct), {"redMultiplier", "greenMultiplier", "alphaMultiplier",
                                                      "blueOffset", "alphaOffset"}),
              "0.5 1 1 10 -255");
    // These values are exact in binary, so widening from float adds no stray digits to the text.
    const float floats[3] = {1.5f, -2, 0.25f};
    EXPECT_EQ(g.show(newNumberArray(g.rt, floats)), "[1.5|-2|0.25]");
    EXPECT_EQ(g.show(newNumberArray(g.rt, {})), "[]");
}

TEST(GeometryGlue, ReadersAndScaleNineGrid) {
    Geometry g;
    auto object = [&](std::vector<std::pair<const char*, double>> members) {
        ScriptObject* o = g.rt.newObject();
        for (auto& [n, v] : members) g.rt.setMember(o, n, g.num(v));
        return g.rt.objectValue(o);
    };
    GeometryRect r;
    // All four members are required; without height the read fails and r stays empty.
    EXPECT_FALSE(valueToRect(g.rt, object({{"x", 1}, {"y", 2}, {"width", 3}}), r));
    EXPECT_TRUE(r.empty());
    // The fraction of x is dropped, giving 1, and xmax is 1 + 2 = 3, with no scaling by 20.
    ASSERT_TRUE(valueToRect(g.rt, object({{"x", 1.9}, {"y", 0}, {"width", 2}, {"height", 2}}), r));
    EXPECT_EQ(r.xmin, 1);
    EXPECT_EQ(r.xmax, 3);
    GeometryMatrix m;
    EXPECT_FALSE(valueToMatrix(g.rt, g.num(3), m));
    ASSERT_TRUE(valueToMatrix(g.rt, object({{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 1.5}, {"ty", -2}}), m));
    EXPECT_EQ(m.tx, 30);
    EXPECT_EQ(m.ty, -40);
    // The 7 is a marker: x is present in the object, yet the missing y must leave the caller's x
    // unwritten.
    double x = 7, y = 7;
    EXPECT_FALSE(valueToPoint(g.rt, object({{"x", 1}}), x, y));
    EXPECT_EQ(x, 7);
    // A grid needs exactly one object argument with all four members and no negative width; other
    // rows give an empty rectangle. Here edges are scaled after truncation: x 1.9 becomes 1, so
    // xmin is 20 and xmax is (1 + 2) * 20 = 60.
    const struct { std::vector<ScriptAtom> args; bool empty; int32_t xmin, xmax; } grids[] = {
        {{object({{"x", 10}, {"y", 10}, {"width", -5}, {"height", 3}})}, true, 0, 0},
        {{object({{"x", 1.9}, {"y", 0}, {"width", 2}, {"height", 2}})}, false, 20, 60},
        {{object({{"x", 1}, {"y", 0}})}, true, 0, 0},
        {{object({{"x", 1}, {"y", 0}, {"width", 2}, {"height", 2}}), g.num(1)}, true, 0, 0},
        {{g.num(5)}, true, 0, 0},
    };
    for (const auto& c : grids) {
        GeometryRect grid = scaleNineGridFromArguments(g.rt, c.args);
        EXPECT_EQ(grid.empty(), c.empty);
        // The zero edges in the empty rows are fillers and are not compared.
        if (!c.empty) {
            EXPECT_EQ(grid.xmin, c.xmin);
            EXPECT_EQ(grid.xmax, c.xmax);
        }
    }
}

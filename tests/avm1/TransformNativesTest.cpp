// ColorTransform's values, rgb and concat; Transform over a real clip's
// matrix and colour, and MovieClip's transform property.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/GeometryGlue.h"
#include "avm1/TransformNatives.h"

using namespace avm1;
using coreplayer::SObject;

namespace {

// Each test builds its own instance, so the transform natives are installed into a fresh runtime
// before any script value is made.
struct Transforms : avm1test::Natives {
    Transforms() { installTransformNatives(rt); }
    // Arguments are passed on exactly as given, without padding to eight, so a short list reaches
    // the constructor short. The class is looked up by its dotted name because the bare global
    // name is undefined.
    ScriptAtom color(std::vector<double> values) {
        std::vector<ScriptAtom> args;
        for (double d : values) args.push_back(num(d));
        return rt.construct(rt.objectValue(classByDottedName(rt, "tevix.geom.ColorTransform")), args);
    }
    // Compares the text form of a member, so expectations are strings such as "0.25" and an
    // undefined member would show up as a mismatch.
    std::string read(ScriptAtom o, const char* name) { return show(rt.getMember(o.object(), name)); }
};

} // namespace

TEST(ColorTransformNatives, ValuesRgbAndConcat) {
    Transforms t;
    EXPECT_TRUE(t.global("ColorTransform").isUndefined());
    // Arguments run red, green, blue, alpha multipliers, then the four offsets in the same order.
    // A red offset of 255 reads as rgb 255 * 65536 = 16711680.
    const struct { std::vector<double> args; const char* property; const char* expected; } cases[] = {
        {{}, "redMultiplier", "1"},
        {{}, "alphaOffset", "0"},
        {{1, 1, 1, 1, 255, 0, 0, 0}, "rgb", "16711680"},
        {{0.5, 0.25, 2, 3, 1, 2, 3, 4}, "greenMultiplier", "0.25"},
        {{0.5, 0.25, 2, 3, 1, 2, 3, 4}, "alphaMultiplier", "3"},
        {{0.5, 0.25, 2, 3, 1, 2, 3, 4}, "blueOffset", "3"},
        {{0.5, 0.25, 2, 3, 1, 2, 3, 4}, "alphaOffset", "4"},
        {{2, 2, 2, 2, 2, 2, 2}, "redMultiplier", "1"}, // seven arguments: identity
    };
    for (const auto& k : cases) EXPECT_EQ(t.read(t.color(k.args), k.property), k.expected) << k.property;
    // rgb zeroes the colour multipliers and keeps alpha.
    ScriptAtom c = t.color({2, 2, 2, 0.5, 0, 0, 0, 7});
    // The value sets the offsets from its bytes: 0x00ff00 gives green 255, and reading back gives
    // 255 * 256 = 65280. The starting alpha pair of 0.5 and 7 differs from the identity, so a
    // reset of alpha would be noticed.
    t.rt.setMember(c.object(), "rgb", t.num(0x00ff00));
    const struct { const char* property; const char* expected; } afterRgb[] = {
        {"redMultiplier", "0"}, {"greenMultiplier", "0"}, {"blueMultiplier", "0"}, {"alphaMultiplier", "0.5"},
        {"redOffset", "0"},     {"greenOffset", "255"},   {"blueOffset", "0"},     {"alphaOffset", "7"},
        {"rgb", "65280"}};
    for (const auto& k : afterRgb) EXPECT_EQ(t.read(c, k.property), k.expected) << k.property;
    // concat applies its argument first.
    ScriptAtom a = t.color({2, 1, 1, 1, 10, 0, 0, 0});
    // With a as 2x + 10 and the argument as 3x + 5, the result is 2 * (3x + 5) + 10 = 6x + 20. The
    // other order would give 6x + 35, so only the offset tells the two apart; the multiplier is 6
    // either way.
    t.method(a, "concat", {t.color({3, 1, 1, 1, 5, 0, 0, 0})});
    EXPECT_EQ(t.read(a, "redMultiplier"), "6");
    EXPECT_EQ(t.read(a, "redOffset"), "20");
    // One argument copies another transform; plain objects do nothing to it.
    EXPECT_EQ(t.read(t.rt.construct(t.rt.objectValue(classByDottedName(t.rt, "tevix.geom.ColorTransform")), std::vector<ScriptAtom>{a}),
                     "redOffset"),
              "20");
    EXPECT_TRUE(t.rt.call(t.rt.getMember(a.object(), "rgb"), t.rt.objectValue(t.rt.newObject()), {}).isUndefined());
}

namespace {

class LegacyTransforms : public avm1test::LegacyClipsFixture {
protected:
    // The result may be undefined when the constructor refuses its arguments, so callers must
    // check it before they use object().
    ScriptAtom make(const char* dotted, std::vector<ScriptAtom> args) {
        return rt().construct(rt().objectValue(classByDottedName(rt(), dotted)), args);
    }
};

} // namespace

TEST_F(LegacyTransforms, TransformsWorkOnTheClip) {
    ScriptAtom c = path("c");
    // The script value and the display object of the same clip: the test writes through the first
    // and checks the stored state on the second.
    SObject* n = node("c");
    ScriptAtom tr = make("tevix.geom.Transform", {c});
    ASSERT_EQ(tr.object()->kind(), ObjectKindTransform::Transform);
    // Colour: multipliers in 8.8, truncated.
    const struct { double mul; int16_t stored; } colours[] = {{1.5, 384}, {0.003, 0}, {-1, -256}, {1, 256}};
    for (const auto& k : colours) {
        rt().setMember(tr.object(), "colorTransform", make("tevix.geom.ColorTransform", {num(k.mul), num(1), num(1), num(1), num(0), num(0), num(0), num(0)}));
        EXPECT_EQ(n->aux().colorTransform.rMul, k.stored) << k.mul;
    }
    // 0.5 is stored as 128, which 8.8 holds exactly, so the getter can answer "0.5" without loss.
    // These values stay on the clip and are expected again on clip a below.
    rt().setMember(tr.object(), "colorTransform", make("tevix.geom.ColorTransform", {num(0.5), num(1), num(1), num(1), num(10), num(0), num(0), num(0)}));
    EXPECT_EQ(text(get(get(tr, "colorTransform"), "redMultiplier")), "0.5");
    EXPECT_EQ(text(get(get(tr, "colorTransform"), "redOffset")), "10");
    // The concatenated red offset equals the clip's own, so nothing above the clip adds to it
    // here.
    EXPECT_EQ(text(get(get(tr, "concatenatedColorTransform"), "redOffset")), "10");
    // Checked before the matrix is written, so the colour writes alone must be enough to have set
    // the flag.
    EXPECT_TRUE(n->has(SObject::kScriptTransformed));
    // The matrix, from any object with the six members.
    ScriptObject* m = rt().newObject();
    const struct { const char* name; double v; } members[] = {{"a", 2}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 5}, {"ty", 6}};
    for (const auto& k : members) rt().setMember(m, k.name, num(k.v));
    rt().setMember(tr.object(), "matrix", rt().objectValue(m));
    // Script gives pixels and the clip stores twips, 20 to a pixel: 5 becomes 100 and 6 becomes
    // 120.
    EXPECT_EQ(n->matrix.tx, 100);
    EXPECT_EQ(n->matrix.ty, 120);
    EXPECT_EQ(text(get(c, "_xscale")), "200");
    // MovieClip's transform: a new Transform, and another clip's taken over.
    ScriptAtom viaClip = get(c, "transform");
    ASSERT_TRUE(viaClip.isObject());
    EXPECT_EQ(viaClip.object()->kind(), ObjectKindTransform::Transform);
    // Assigning copies both halves of c's state, the matrix with tx 100 and the colour with red
    // offset 10 set earlier.
    rt().setMember(path("a").object(), "transform", viaClip);
    EXPECT_EQ(node("a")->matrix.tx, 100);
    EXPECT_EQ(node("a")->aux().colorTransform.rAdd, 10);
    // Refused: anything but one clip (a plain object, a text field, a
    // number, no argument, two clips) makes no object at all.
    const std::vector<std::vector<ScriptAtom>> refusedArgs = {
        {rt().objectValue(rt().newObject())}, {path("t")}, {num(1)}, {}, {c, c}};
    for (const std::vector<ScriptAtom>& bad : refusedArgs)
        EXPECT_TRUE(make("tevix.geom.Transform", bad).isUndefined()) << bad.size() << " arguments";
    // A Transform whose clip went answers nothing.
    ScriptRoot keep(rt(), tr);
    // The root keeps the Transform itself alive across the unload, so the undefined answer comes
    // from the lost clip and not from a collected object.
    player->unloadRootContent();
    EXPECT_TRUE(get(keep.get(), "colorTransform").isUndefined());
}

TEST_F(LegacyTransforms, ButtonsAnswerTheirMembers) {
    ScriptAtom b = path("btn");
    ASSERT_TRUE(b.isObject());
    EXPECT_EQ(b.object()->kind(), ObjectKind::Button);
    SObject* n = node("btn");
    EXPECT_EQ(text(call(b, "getDepth")), "-16375");
    // Rows run in order on one button and build on each other: "bogus" must leave the "multiply"
    // of the row before it, and null must undo the 3 that 3.7 was cut to.
    const struct { const char* property; ScriptAtom value; const char* expected; } writes[] = {
        {"tabIndex", ScriptAtom::undefined(), "undefined"}, {"tabIndex", num(3.7), "3"},
        {"tabIndex", ScriptAtom::null(), "undefined"},      {"blendMode", str("multiply"), "multiply"},
        {"blendMode", str("bogus"), "multiply"},            {"blendMode", ScriptAtom::null(), "normal"},
    };
    for (const auto& w : writes) {
        // An undefined value means read without writing, which checks the property's initial
        // state.
        if (!w.value.isUndefined()) rt().setMember(b.object(), w.property, w.value);
        EXPECT_EQ(text(get(b, w.property)), w.expected) << w.property;
    }
    // The null write is stored as -1, the value script sees as undefined.
    EXPECT_EQ(n->aux().tabIndex, -1);
    // The grid is a member from SWF 8 on: this SWF 6 button keeps none.
    ScriptObject* grid = rt().newObject();
    for (const char* m : {"x", "y", "width", "height"}) rt().setMember(grid, m, num(4));
    rt().setMember(b.object(), "scale9Grid", rt().objectValue(grid));
    EXPECT_TRUE(coreplayer::SRECT::isEmpty(n->aux().scale9Grid));
    // The refused write must not leave an ordinary member on the object either.
    EXPECT_TRUE(get(b, "scale9Grid").isUndefined());
    // The button natives refuse clips.
    EXPECT_TRUE(rt().call(get(b, "getDepth"), path("a"), {}).isUndefined());
}

// The filter classes through a compiled movie (their property rules), and
// the glue between script filters and native filter lists.
#include "api/display/DisplayObjects.h"
#include "api/display/FilterGlue.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "tests/api/display/bridge_harness.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

using FilterGlueTest = BridgeFixture;

// The movie traces every result and the whole trace is compared as one string, so a missing, extra
// or reordered line fails the test as much as a wrong value does. Some expected numbers show the
// storage behind a property: 0.10000000149011612 is 0.1 held as a float and widened again, and
// 0.4980392156 is 127/255, an alpha held as a byte.
TEST_F(FilterGlueTest, ScriptClassesClampConvertAndClone) {
    startCore();
    loadMovie("filter_Classes");
    frames(1);
    EXPECT_EQ(joined(),
              "-- blur\n"
              "4 4 1\n"
              "255 0 15\n"
              "0 123\n"
              "true 255 0 0 true\n"
              "null\n"
              "-- shadows\n"
              "4 45 0 1 1 false\n"
              "255\n"
              "1.5\n"
              "0\n"
              "true\n"
              "1\n"
              "45\n"
              "-90\n"
              "345678 1\n"
              "true 345678 -90\n"
              "ff0000 6 2 false false\n"
              "inner ffffff 0 1\n"
              "full\n"
              "outer full\n"
              "TypeError 2007\n"
              "outer 4\n"
              "-- gradients\n"
              "16 0 inner\n"
              "0.4980392156 5\n"
              "3 0,128,255\n"
              "TypeError 2007 TypeError 2007 TypeError 2007\n"
              "1,2 1,0 0,255 2\n"
              "-- matrices\n"
              "20 1 1\n"
              "20 0.10000000149011612 2 0\n"
              "TypeError 2007\n"
              "9 2 0.10000000149011612 true 0\n"
              "15 45\n"
              "1,0,0\n"
              "45 15 3\n"
              "-- displacement\n"
              "null (x=0, y=0) wrap 0\n"
              "(x=2, y=-1)\n"
              "ArgumentError 2008 TypeError 2007 TypeError 2007\n"
              "color 65535 0.10000000149011612\n"
              "color (x=2, y=-1) 65535\n"
              "-- shader\n"
              "null 0 0\n"
              "5 2\n"
              "RangeError 2006 TypeError 2007\n");
}

// Runs a script constructor from native code by looking the class up by its qualified name. The
// name has to be that of a class, because the definition is cast without a check. The arguments
// are taken by value since the vector is changed before the call.
skarvel::ScriptObject* construct(PlayerAvmCore& core, const char* name, std::vector<skarvel::Atom> args) {
    auto* cls = static_cast<skarvel::ClassClosure*>(
        skarvel::AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringUTF8(name), true)));
    // Slot 0 of the argument array belongs to the receiver and is not counted, so the class goes
    // there and the count passed on is size - 1. Three arguments make a vector of four and a count
    // of 3; an empty list still leaves a valid slot 0 and a count of 0.
    args.insert(args.begin(), cls->toAtom());
    return skarvel::AvmCore::atomToScriptObject(cls->construct(int32_t(args.size() - 1), args.data()));
}

// Covers both directions of the conversion without a movie: script objects are built here by
// construct(), turned into native filters, put in a list, sent to script and read back.
TEST_F(FilterGlueTest, ScriptFiltersBecomeNativeFiltersAndBack) {
    startCore();
    // The body is a lambda, so a failing ASSERT inside it leaves only the lambda, and the check of
    // the result after it still runs.
    bool ran = core->guarded([&] {
        PlayerAvmCore& c = *core;
        // The slots hold the clamped, native form.
        skarvel::ScriptObject* blur =
            construct(c, "tevix.filters.BlurFilter", {c.doubleToAtom(7), c.doubleToAtom(300), c.intToAtom(20)});
        // Of the three arguments 7 is in range and stays, 300 is limited to 255 and the quality of
        // 20 to 15.
        auto native = scriptFilterToNative(c, blur);
        ASSERT_TRUE(native);
        ASSERT_EQ(native->kind(), BitmapFilter::kBlur);
        // The cast is unchecked, which is why the kind is asserted first.
        const auto& b = static_cast<const BlurFilter&>(*native);
        EXPECT_EQ(b.blurX, 7);
        EXPECT_EQ(b.blurY, 255);
        EXPECT_EQ(b.quality, 15);

        // Unlike the blur, the shadow changes units on the way to native form: degrees become
        // radians, and colour and alpha are packed into one word.
        skarvel::ScriptObject* shadow = construct(
            c, "tevix.filters.DropShadowFilter",
            {c.doubleToAtom(10), c.doubleToAtom(90), c.uintToAtom(0x123456), c.doubleToAtom(0.5), c.doubleToAtom(2),
             c.doubleToAtom(3), c.doubleToAtom(1.5), c.intToAtom(2), skarvel::trueAtom, skarvel::falseAtom,
             skarvel::trueAtom});
        auto ds = scriptFilterToNative(c, shadow);
        ASSERT_TRUE(ds);
        const auto& d = static_cast<const DropShadowFilter&>(*ds);
        // An alpha of 0.5 gives 127.5 of 255, which is cut to 0x7f and stored in the top byte
        // above the colour 0x123456.
        EXPECT_EQ(d.color, 0x7f123456u);
        EXPECT_NEAR(d.angle, 3.14159265358979 / 2, 1e-12);
        // Strength is held in units of 1/256, so 1.5 becomes 384.
        EXPECT_EQ(d.strength, 384);
        EXPECT_TRUE(d.inner);
        EXPECT_FALSE(d.compositeSource);

        // Every kind survives native -> script -> native unchanged.
        const char* kinds[] = {"tevix.filters.BlurFilter", "tevix.filters.DropShadowFilter",
                               "tevix.filters.GlowFilter", "tevix.filters.BevelFilter",
                               "tevix.filters.GradientGlowFilter", "tevix.filters.GradientBevelFilter",
                               "tevix.filters.ColorMatrixFilter", "tevix.filters.ConvolutionFilter",
                               "tevix.filters.DisplacementMapFilter"};
        // The order of the kinds fixes the indices used below: entries 0 to 8 follow the names,
        // and the shadow built above becomes entry 9.
        FilterList list;
        for (const char* k : kinds) {
            auto f = scriptFilterToNative(c, construct(c, k, {}));
            ASSERT_TRUE(f) << k;
            EXPECT_STREQ(f->className(), k);
            // The name is compared before this line because the move hands the filter over to the
            // list.
            list.append(std::move(f));
        }
        list.append(std::move(ds));
        // Index 5 is the gradient bevel and index 7 further down is the convolution. Reordering
        // the names above would make these unchecked casts wrong. The edits give both filters
        // contents that differ from their defaults, so the round trip has to carry real stops and
        // matrix cells.
        auto* grad = static_cast<GradientFilter*>(list.at(5));
        grad->gradient.stopCount = 2;
        grad->gradient.stopColours[0] = 0x80ff0000u;
        grad->gradient.stopRatios[1] = 200;
        auto* conv = static_cast<ConvolutionFilter*>(list.at(7));
        // Three by two makes six cells, so index 4 lies inside the matrix once the size has been
        // set.
        conv->setMatrixSize(3, 2);
        conv->matrix[4] = 2.5f;
        skarvel::Atom back = filterListToScript(c, list);
        FilterList again;
        ASSERT_EQ(scriptFiltersToList(c, back, again), FilterListStatus::kOk);
        // Equal sizes are asserted first, so that the loop can index both lists with the same i.
        ASSERT_EQ(again.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_TRUE(again.at(i)->equals(*list.at(i))) << list.at(i)->className();

        // Non-filters and shader filters are refused with their element.
        skarvel::ScriptObject* arr = construct(c, "Array", {});
        // Element 0 is a valid filter and element 1 a plain integer, so the conversion gets past
        // one element before it fails, and the reported index must be 1.
        arr->setUintProperty(0, blur->toAtom());
        arr->setUintProperty(1, c.intToAtom(3));
        int32_t bad = -1;
        // Starts with all ten filters. The refused conversion must leave it at that size, not
        // holding the one good element that came before the bad one.
        FilterList keep(list);
        EXPECT_EQ(scriptFiltersToList(c, arr->toAtom(), keep, &bad), FilterListStatus::kNotAFilter);
        EXPECT_EQ(bad, 1);
        EXPECT_EQ(keep.size(), list.size());
        // A shader filter is a filter object, yet it has no native form here and gets a status of
        // its own, distinct from that of a non-filter.
        arr->setUintProperty(1, construct(c, "tevix.filters.ShaderFilter", {})->toAtom());
        EXPECT_EQ(scriptFiltersToList(c, arr->toAtom(), keep, &bad), FilterListStatus::kShaderFilter);
        // Null counts as an empty list, not as an error: the ten filters kept through both
        // refusals are now removed.
        EXPECT_EQ(scriptFiltersToList(c, skarvel::nullObjectAtom, keep), FilterListStatus::kOk);
        EXPECT_TRUE(keep.empty());
    });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace bridgeTest

namespace bridgeTest {
namespace {

// Goes through a display object's node instead of a bare list: what is set on the node is read
// back as a script value and converted once more for inspection.
TEST_F(FilterGlueTest, DisplayObjectFiltersReachTheRenderPassAndReadBack) {
    startCore();
    loadMovie("filter_Classes");
    frames(1);
    bool ran = core->guarded([&] {
        PlayerAvmCore& c = *core;
        skarvel::ScriptObject* sprite = construct(c, "tevix.display.Sprite", {});
        SObject* node = nodeOf(sprite);
        ASSERT_NE(node, nullptr);
        skarvel::ScriptObject* arr = construct(c, "Array", {});
        arr->setUintProperty(0, construct(c, "tevix.filters.GlowFilter", {c.uintToAtom(0x00ff00)})->toAtom());
        arr->setUintProperty(1, construct(c, "tevix.filters.BlurFilter", {c.doubleToAtom(9)})->toAtom());
        ASSERT_EQ(setDisplayObjectFilters(c, *node, arr->toAtom()), FilterListStatus::kOk);
        skarvel::Atom back = displayObjectFilters(c, *node);
        FilterList list;
        ASSERT_EQ(scriptFiltersToList(c, back, list), FilterListStatus::kOk);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.at(0)->kind(), BitmapFilter::kGlow);
        // Only the colour was given, so the top byte ff comes from the default alpha of 1. The
        // glow is read through DropShadowFilter, the type that holds its colour.
        EXPECT_EQ(static_cast<const DropShadowFilter*>(list.at(0))->color, 0xff00ff00u);
        EXPECT_EQ(static_cast<const BlurFilter*>(list.at(1))->blurX, 9);
        // A failed set keeps the list; an empty array removes it.
        arr->setUintProperty(2, c.intToAtom(1));
        int32_t bad = -1;
        // The two filters already set are still in elements 0 and 1, so the integer at element 2
        // is the one reported, and the node must go on returning two filters.
        EXPECT_EQ(setDisplayObjectFilters(c, *node, arr->toAtom(), &bad), FilterListStatus::kNotAFilter);
        EXPECT_EQ(bad, 2);
        EXPECT_EQ(skarvel::AvmCore::atomToScriptObject(displayObjectFilters(c, *node))->getLengthProperty(), 2u);
        EXPECT_EQ(setDisplayObjectFilters(c, *node, construct(c, "Array", {})->toAtom()), FilterListStatus::kOk);
        // With no filters left the property still reads as an array, of length 0, and not as null.
        EXPECT_EQ(skarvel::AvmCore::atomToScriptObject(displayObjectFilters(c, *node))->getLengthProperty(), 0u);
    });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace bridgeTest

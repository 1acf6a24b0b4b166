// The drawing methods of legacy clips: what each call appends to the
// clip's command list (the list the display list draws), by SWF version.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"

using namespace avm1;
using coreplayer::GraphicsCommands;
using coreplayer::SObject;

namespace {

// Checks what the drawing methods of a scripted clip append to its command list, under several SWF
// versions. Each test gets a fresh empty clip from SetUp, calls methods on it through the runtime,
// and reads the result from the clip's display node. The table test sets a version, clears the
// clip, makes one call and compares the last record, written as text by last(), with the expected
// line. The second test makes a whole drawing with several calls, then checks the node's change
// flag, its bounds, clearing, the scaling grid and the refusal of a target that is not a clip.
class LegacyDrawing : public avm1test::LegacyClipsFixture {
protected:
    void SetUp() override {
        LegacyClipsFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this test
        // the code below would go on with a root that may not have been set.
        if (HasFatalFailure()) return;
        clip = call(rt().objectValue(root), "createEmptyMovieClip", {str("canvas"), num(1)});
        ASSERT_TRUE(clip.isObject());
    }
    // Null when the node has no list, so a caller must test the pointer or know that something was
    // drawn. The list is looked up again on each call, not kept from before a drawing call.
    GraphicsCommands* commands() { return displayObjectNode(clip)->aux().graphics; }
    // Element order matters: a gradient's colours, alphas and ratios are three separate arrays
    // matched by index.
    ScriptAtom array(std::vector<ScriptAtom> items) {
        ScriptObject* a = rt().newArray();
        for (ScriptAtom v : items) a->pushElement(v);
        return rt().objectValue(a);
    }
    ScriptAtom object(std::vector<std::pair<const char*, ScriptAtom>> members) {
        ScriptObject* o = rt().newObject();
        for (auto& [n, v] : members) rt().setMember(o, n, v);
        return rt().objectValue(o);
    }
    // The last record as text ("none" for an empty list).
    std::string last() {
        GraphicsCommands* g = commands();
        // A missing list and a list without records both end as "none", so a test can tell that a
        // call drew nothing without caring which of the two it left.
        const uint32_t* r = g ? g->firstRecord() : nullptr;
        if (!r) return "none";
        // Records differ in length, so the last one is reached only by stepping from the first.
        // The count starts at 1 because r already stands on the first record: three records take
        // two steps.
        for (uint32_t i = 1; i < g->recordCount; ++i) r = GraphicsCommands::nextRecord(r);
        char buf[200];
        switch (GraphicsCommands::recordKind(r)) {
        case GraphicsCommands::kBeginFill:
            // The first number is 1 only where beginFill had no arguments, which also gives white
            // at full alpha. Alpha is the percentage times 255: 50 gives 12750. SWF 6 drops the
            // fraction of the percentage first, so 50.9 also gives 12750, while in SWF 8 50.5
            // gives 12877, from 12877.5.
            std::snprintf(buf, sizeof buf, "fill %d %06x %d", GraphicsCommands::recordByte(r, 4), r[2],
                          GraphicsCommands::recordUInt16(r, 6));
            break;
        case GraphicsCommands::kLineStyle:
            // Width is in twips, 20 to the pixel. In SWF 6 a thickness of 2.9 counts as 2 and
            // gives w40; 300 is held to 255 and gives w5100. The last number is the miter limit in
            // 256ths: 1.5 gives 384, and miter joints without a limit give 768, which is 3.
            std::snprintf(buf, sizeof buf, "line %d w%d %06x a%d f%x m%d", GraphicsCommands::recordByte(r, 2),
                          GraphicsCommands::recordUInt16(r, 8), r[3], GraphicsCommands::recordUInt16(r, 10),
                          GraphicsCommands::recordUInt16(r, 6), GraphicsCommands::recordUInt16(r, 4));
            break;
        // Coordinates are twips cut toward zero, so 1.26 pixels, 25.2 twips, gives 25 and -1.26
        // gives -25. NaN counts as 0. The casts bring back the sign, as the record's words are
        // unsigned.
        case GraphicsCommands::kMoveTo: std::snprintf(buf, sizeof buf, "move %d %d", int32_t(r[1]), int32_t(r[2])); break;
        case GraphicsCommands::kLineTo: std::snprintf(buf, sizeof buf, "line-to %d %d", int32_t(r[1]), int32_t(r[2])); break;
        case GraphicsCommands::kCurveTo:
            std::snprintf(buf, sizeof buf, "curve %d %d %d %d", int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4]));
            break;
        case GraphicsCommands::kEndFill: std::snprintf(buf, sizeof buf, "end"); break;
        case GraphicsCommands::kGradientFill: {
            // The stops and the matrix are not read from the record's own words but looked up
            // through the list that holds it, so r must belong to g.
            const coreplayer::GradientRecord& gr = g->gradientRecord(r);
            const coreplayer::MATRIX& m = g->gradientMatrix(r);
            std::string stops;
            for (int i = 0; i < gr.stopCount; ++i) {
                char s[32];
                // A stop is alpha and colour in one hex number, then its ratio. An alpha of 50
                // percent is 127.5 of 255 and shows as 7f. A colour given as the text "255" counts
                // as 0 in SWF 7 and as 255 in SWF 8.
                std::snprintf(s, sizeof s, " %08x@%d", gr.stopColours[i], gr.stopRatios[i]);
                stops += s;
            }
            // Scale factors are 16.16 fixed point, so 65536 is 1, and the offsets are twips. A
            // gradient's square is 32768 twips wide: the 100 by 50 box is 2000 by 1000 twips,
            // which gives 2000 / 32768 * 65536 = 4000 and likewise 2000, with its centre at
            // 1000,500. snprintf cuts the text to the buffer, so a list of many stops does not fit
            // whole.
            std::snprintf(buf, sizeof buf, "gradient %d t%d f%x l%d n%d m%d,%d,%d,%d,%d,%d%s", GraphicsCommands::recordByte(r, 4),
                          GraphicsCommands::recordUInt16(r, 6), r[4], GraphicsCommands::recordByte(r, 5), gr.stopCount,
                          m.a, m.b, m.c, m.d, m.tx, m.ty, stops.c_str());
            break;
        }
        // An unexpected kind still yields text, so a failed comparison shows its number.
        default: std::snprintf(buf, sizeof buf, "kind %d", GraphicsCommands::recordKind(r)); break;
        }
        return buf;
    }
    ScriptAtom clip;
};

} // namespace

TEST_F(LegacyDrawing, CallsBecomeCommands) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Makes a new object on each call, so no two rows share a matrix.
    auto box = [&] { return object({{"matrixType", str("box")}, {"x", num(0)}, {"y", num(0)}, {"w", num(100)}, {"h", num(50)}, {"r", num(0)}}); };
    auto two = [&](ScriptAtom a, ScriptAtom b) { return array({a, b}); };
    std::vector<ScriptAtom> seventeen, seventeenAlphas, seventeenRatios;
    // One entry more than a gradient keeps. The ratios run from 0 to 240 and so stay within a
    // byte.
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back(num(i));
        seventeenAlphas.push_back(num(100));
        seventeenRatios.push_back(num(i * 15));
    }
    const struct {
        int version;
        const char* method;
        // A function, not a ready list, so that the arrays and objects are made when the row runs,
        // after its version is set. The lambdas capture the helpers above by reference, which must
        // therefore outlive the loop.
        std::function<std::vector<ScriptAtom>()> args;
        // "none" means the call must append nothing, as with too few coordinates or a bad matrix.
        // Null marks the row with too many stops, which is checked by its counts instead of its
        // text.
        const char* expected;
    } cases[] = {
        {6, "beginFill", [&] { return std::vector<ScriptAtom>{}; }, "fill 1 ffffff 25500"},
        {6, "beginFill", [&] { return std::vector<ScriptAtom>{num(0xff0000), num(50)}; }, "fill 0 ff0000 12750"},
        {6, "beginFill", [&] { return std::vector<ScriptAtom>{num(0x123456), num(50.9)}; }, "fill 0 123456 12750"},
        {8, "beginFill", [&] { return std::vector<ScriptAtom>{num(0x123456), num(50.5)}; }, "fill 0 123456 12877"},
        {6, "lineStyle", [&] { return std::vector<ScriptAtom>{}; }, "line 1 w20 000000 a25500 f0 m0"},
        {6, "lineStyle", [&] { return std::vector<ScriptAtom>{num(300)}; }, "line 0 w5100 000000 a25500 f0 m0"},
        {6, "lineStyle", [&] { return std::vector<ScriptAtom>{num(2.9), num(0xff), num(50)}; }, "line 0 w40 0000ff a12750 f0 m0"},
        // Styles count from SWF 8: pixel hinting, scale "none", square caps, miter joints.
        {7, "lineStyle", [&] { return std::vector<ScriptAtom>{num(1), num(0), num(100), ScriptAtom::boolean(true), str("none")}; },
         "line 0 w20 000000 a25500 f0 m0"},
        {8, "lineStyle", [&] { return std::vector<ScriptAtom>{num(1), num(0), num(100), ScriptAtom::boolean(true), str("none"), str("square"), str("miter")}; },
         "line 0 w20 000000 a25500 f2a7 m768"},
        {8, "lineStyle", [&] { return std::vector<ScriptAtom>{num(1), num(0), num(100), ScriptAtom::boolean(false), str("vertical"), str("none"), str("miter"), num(1.5)}; },
         "line 0 w20 000000 a25500 f162 m384"},
        {8, "lineStyle", [&] { return std::vector<ScriptAtom>{num(1), num(0), num(100), ScriptAtom::boolean(false), str("NONE"), str("round"), str("bevel")}; },
         "line 0 w20 000000 a25500 f10 m0"},
        {6, "moveTo", [&] { return std::vector<ScriptAtom>{num(nan), num(5)}; }, "move 0 100"},
        {6, "moveTo", [&] { return std::vector<ScriptAtom>{num(1.26), num(-1.26)}; }, "move 25 -25"},
        {6, "lineTo", [&] { return std::vector<ScriptAtom>{num(10), num(20)}; }, "line-to 200 400"},
        {6, "curveTo", [&] { return std::vector<ScriptAtom>{num(1), num(2), num(3), num(4)}; }, "curve 20 40 60 80"},
        {6, "curveTo", [&] { return std::vector<ScriptAtom>{num(1), num(2), num(3)}; }, "none"},
        {6, "lineTo", [&] { return std::vector<ScriptAtom>{num(1)}; }, "none"},
        {6, "endFill", [&] { return std::vector<ScriptAtom>{}; }, "end"},
        // Gradients: the box matrix, older content's numbers-only elements.
        {7, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0xff0000), str("255")), two(num(100), num(50)), two(num(0), num(255)), box()}; },
         "gradient 0 t1 f0 l0 n2 m4000,0,0,2000,1000,500 ffff0000@0 7f000000@255"},
        {7, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)), box(), str("pad")}; },
         "none"},
        {8, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0xff), str("255")), two(num(100), num(100)), two(num(0), num(255)), box(), str("reflect"), str("linearRGB")}; },
         "gradient 0 t1 fa00 l0 n2 m4000,0,0,2000,1000,500 ff0000ff@0 ff0000ff@255"},
        {8, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("radial"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)), box(), str("repeat"), str("rgb"), num(2)}; },
         "gradient 0 t0 f10ff l0 n2 m4000,0,0,2000,1000,500 ff000000@0 ff000000@255"},
        {8, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("radial"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)), box(), str("pad"), str("rgb"), num(-2)}; },
         "gradient 0 t0 f101 l0 n2 m4000,0,0,2000,1000,500 ff000000@0 ff000000@255"},
        {8, "lineGradientStyle", [&] { return std::vector<ScriptAtom>{str("linear"), array(seventeen), array(seventeenAlphas), array(seventeenRatios), box()}; },
         nullptr},
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("conic"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)), box()}; }, "none"},
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0), num(0)), array({num(100)}), two(num(0), num(255)), box()}; }, "none"},
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)), object({{"matrixType", str("rect")}})}; }, "none"},
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)), object({{"matrixType", str("box")}, {"x", num(0)}})}; }, "none"},
        // The older matrix form and a matrix object.
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)),
                                                                         object({{"a", num(1638.4)}, {"b", num(0)}, {"d", num(0)}, {"e", num(1638.4)}, {"g", num(5)}, {"h", num(6)}})}; },
         "gradient 0 t1 f0 l0 n2 m65536,0,0,65536,100,120 ff000000@0 ff000000@255"},
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{str("linear"), two(num(0), num(0)), two(num(100), num(100)), two(num(0), num(255)),
                                                                         object({{"a", num(2)}, {"b", num(0)}, {"c", num(0)}, {"d", num(0.5)}, {"tx", num(5)}, {"ty", num(6)}})}; },
         "gradient 0 t1 f0 l0 n2 m131072,0,0,32768,100,120 ff000000@0 ff000000@255"},
        {6, "beginGradientFill", [&] { return std::vector<ScriptAtom>{}; }, "gradient 1 t0 f0 l0 n0 m65536,0,0,65536,0,0"},
    };
    for (const auto& k : cases) {
        rt().setVersions(k.version, k.version);
        // Without this, a call that appends nothing would show the record of the row before, and
        // the "none" rows would fail.
        call(clip, "clear");
        const std::vector<ScriptAtom> args = k.args();
        call(clip, k.method, args);
        if (k.expected) {
            EXPECT_EQ(last(), k.expected) << k.method << " in SWF " << k.version << " with " << args.size() << " arguments";
        } else {
            // SWF 8 gradients keep their first 16 entries.
            ASSERT_EQ(commands()->recordCount, 1u);
            const uint32_t* r = commands()->firstRecord();
            // Seventeen stops went in, so the surplus is dropped and the call is not refused.
            EXPECT_EQ(commands()->gradientRecord(r).stopCount, 16);
            EXPECT_EQ(GraphicsCommands::recordByte(r, 5), 1) << "a line gradient";
        }
    }
}

TEST_F(LegacyDrawing, DrawingReachesTheNodeAndItsBounds) {
    // Thickness 0 adds nothing to the bounds, so the sizes below are those of the path alone: 60 -
    // 10 = 50 wide and 40 - 10 = 30 high.
    call(clip, "lineStyle", {num(0)});
    call(clip, "beginFill", {num(0xff0000)});
    call(clip, "moveTo", {num(10), num(10)});
    call(clip, "lineTo", {num(60), num(10)});
    call(clip, "lineTo", {num(60), num(40)});
    call(clip, "endFill");
    // One record for each of the six calls, in a clip that started empty.
    EXPECT_EQ(commands()->recordCount, 6u);
    EXPECT_TRUE(displayObjectNode(clip)->has(SObject::kChanged));
    EXPECT_EQ(text(get(clip, "_width")), "50");
    EXPECT_EQ(text(get(clip, "_height")), "30");
    call(clip, "clear");
    EXPECT_EQ(last(), "none");
    // The grid: empty at first, a rectangle once set, gone again.
    EXPECT_TRUE(get(clip, "scale9Grid").isUndefined());
    // Without the geometry classes no rectangle is read or made.
    rt().setMember(clip.object(), "scale9Grid", object({{"x", num(1)}, {"y", num(2)}, {"width", num(10)}, {"height", num(20)}}));
    const coreplayer::SRECT& grid = displayObjectNode(clip)->aux().scale9Grid;
    // The grid is kept as edges in twips, not as a position and a size: x 1 with width 10 gives 20
    // and (1 + 10) * 20 = 220, y 2 with height 20 gives 40 and (2 + 20) * 20 = 440.
    EXPECT_EQ(grid.xmin, 20);
    EXPECT_EQ(grid.xmax, 220);
    EXPECT_EQ(grid.ymin, 40);
    EXPECT_EQ(grid.ymax, 440);
    // Null takes the grid away: the node's rectangle becomes the empty one.
    rt().setMember(clip.object(), "scale9Grid", ScriptAtom::null());
    EXPECT_TRUE(coreplayer::SRECT::isEmpty(displayObjectNode(clip)->aux().scale9Grid));
    // Drawing natives refuse what is not a clip.
    EXPECT_TRUE(rt().call(rt().getMember(clip.object(), "lineTo"), path("t"), std::vector<ScriptAtom>{num(1), num(1)}).isUndefined());
    // The refused call must not leave even an empty list on the target's node, which the undefined
    // result alone would not show.
    EXPECT_EQ(displayObjectNode(path("t"))->aux().graphics, nullptr);
}

// Properties of script-made display objects over their nodes: position in
// twentieths, scale, rotation, alpha steps, sizes and bounds of drawings,
// point conversions through nested transforms, hit tests, masks and blend
// modes.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using DisplayPropsTest = BridgeFixture;

TEST_F(DisplayPropsTest, PropertiesFollowTheNode) {
    startCore();
    loadMovie("DisplayProps");
    frames(1);
    EXPECT_EQ(joined(), "fresh 0 0 1 1 0 1 true 0 0 name null blend normal mask null\n"
              "empty bounds (x=0, y=0, w=0, h=0)\n"
              "at 10,20 -> 10,20\n"
              "at 1.26,-3.33 -> 1.25,-3.3\n"
              "at -0.024,100000.5 -> 0,100000.5\n"
              "NaN keeps 0\n"
              "box 100 x 50 bounds (x=0, y=0, w=100, h=50)\n"
              "scaled 200 x 25 scale 2 0.5\n"
              "width 50 -> scaleX 0.5 height 25\n"
              "rotated 50 x 100 rotation 90\n"
              "270 reads -90\n"
              "-450 reads -90 scale 1 1\n"
              "alpha 0.5 0.296875 0 1 2\n"
              "visible false name box\n"
              "global 116,62\n"
              "back 1,2\n"
              "box in outer (-40,5 50x100) in inner (5,0 100x50)\n"
              "outer size 100 x 200\n"
              "stroke bounds (-5,-5 110x10) rect (0,0 100x0)\n"
              "circle (25,25 50x50)\n"
              "cleared 0 x 0\n"
              "hit false false objects true false\n"
              "mask true\n"
              "mask cleared null\n"
              "blend multiply screen hardlight normal\n"
              "bogus blend 2008 still normal\n");
}

// A scrollRect moves the content by its corner and clips it to its size:
// point conversions, bounds, sizes and bounds hit tests see it so, also
// through a scaled, scrolled ancestor.
TEST_F(DisplayPropsTest, ScrollRectMovesAndClipsPointsAndBounds) {
    startCore();
    loadMovie("ScrollMapping");
    frames(1);
    EXPECT_EQ(joined(), "plain: corner 120,80 back 0,0 dot 125,85\n"
                        "  bounds 100,50 200x200 own 0,0 200x200 dot in view 25,35 4x4 size 200x200\n"
                        "  hit 105,55 true hit 160,60 true\n"
                        "scrolled: corner 100,50 back 20,30 dot 105,55\n"
                        "  bounds 100,50 50x40 own 20,30 50x40 dot in view 25,35 4x4 size 50x40\n"
                        "  hit 105,55 true hit 160,60 false\n"
                        "nested: corner 180,100 back -20,5 dot 190,110\n"
                        "  bounds 180,100 100x80 own 20,30 50x40 dot in view 25,35 4x4 size 50x40\n"
                        "  hit 105,55 false hit 160,60 false\n"
                        "cleared: corner 220,160 back -40,-25 dot 230,170\n"
                        "  bounds 180,100 400x400 own 0,0 200x200 dot in view 25,35 4x4 size 200x200\n"
                        "  hit 105,55 false hit 160,60 false\n");
}

} // namespace
} // namespace bridgeTest

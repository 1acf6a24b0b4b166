// The drawing API from script (GraphicsApi): the argument errors, the line
// width, miter and size rules through the drawing's bounds, the
// graphics-data classes, their replay matching the direct calls, and
// copyFrom.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using GraphicsApiTest = BridgeFixture;

TEST_F(GraphicsApiTest, ErrorsBoundsDataClassesAndCopies)
{
    startCore();
    loadMovie("GraphicsApi");
    frames(1);
    const char* expected[] = {
        "construct 2012",
        "rect NaN width 2004",
        "rect NaN x 0 5 10 10",
        "roundRect NaN width 2004",
        "roundRectComplex NaN radius 2004",
        "roundRect 0 0 100 50",
        // The top radii halve to 50 (the width) and then to 25 (the height).
        "roundRectComplex 10 10 100 50",
        "circle 30 30 40 40",
        "line 2.6 -1.5 -1.5 103 3",
        "line 300 -127.5 -127.5 355 255",
        "line -4 0 0 100 0",
        // Miter joints make the bounds those of the stroke's outline: the
        // round caps of a 1-pixel line half a pixel out.
        "miter 0.5 -0.5 -0.5 101 1",
        // A line style without a line still draws the path (and bounds it).
        "no line 0 0 100 0",
        "gradient null type 2007",
        "gradient null colors 2007",
        "gradient bad type 2008",
        "gradient defaults ok",
        "gradient short alphas ok",
        "gradient bad ratio ok",
        "gradient 17 ok",
        "bitmap null 2007",
        "line bitmap null 2007",
        "bitmap disposed 2015",
        "shader null ok",
        "path odd data 2004",
        "path bad winding 2008",
        "path no commands empty",
        // The curve peaks at y 50; the wide line short of data is dropped.
        "path 0 0 40 50",
        "path NaN 0 0 50 50",
        "triangles 10 2004",
        "triangles indices 4 2004",
        "triangles uvt 9 2004",
        "triangles uvt 12 and 18 ok",
        "triangles bad culling 2008",
        "triangles index out of range ok",
        "triangles 0 0 60 70",
        "stroke defaults NaN false normal none round 3 null",
        "stroke caps 2008",
        "stroke ctor joints 2008",
        "path ctor winding 2008",
        "triangle path culling 2008",
        "gradient data unchecked conic wrap rgb",
        "gradient data type 2008",
        "gradient data interpolation 2008",
        "path builders 1,2,3,6,4,5 / 0,0,10,0,20,0,20,10,20,20,10,20,0,20,0,0,5,5,0,0,6,6",
        "path commands 0123456 evenOdd nonZero",
        // The first stroke's miter joints make the bounds the outline's: the
        // 4-pixel stroke 2 above the top side, its flat end at the cubic's
        // end a tenth out on the left (the cubic drawn as quadratics), the
        // triangle's 2-pixel round stroke 1 past (110, 110). A copy keeps the
        // running bounds (its miter limit stays 0), 8 pixels out.
        "replayed -0.1 -2 111.1 113 direct -0.1 -2 111.1 113",
        "replayed null -0.1 -2 111.1 113",
        "copy -8 -8 119 119",
        "copy after source clear -8 -8 119 119 source empty",
        "copy of itself -8 -8 119 119",
        "copy null empty",
        "done",
    };
    std::string want;
    for (const char* l : expected)
        want += std::string(l) + "\n";
    EXPECT_EQ(joined(), want);
}

} // namespace
} // namespace bridgeTest

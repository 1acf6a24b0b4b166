// The stage view matrix: scale modes, alignment, the anti-aliasing grid, the
// aspect rule, the empty window and the change test; and the conversion of
// stage points to window pixels and back.
#include <gtest/gtest.h>

#include "player/StageLayout.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"

using namespace coreplayer;
namespace L = coreplayer::StageLayoutFlags;

namespace {

TEST(RenderStageLayout, ViewMatrixByScaleModeAndAlignment)
{
    // Movie 400 x 300 pixels (twips), window 800 x 400 pixels.
    const SRECT movie{0, 8000, 0, 6000};
    const SRECT window{0, 800, 0, 400};
    struct Case {
        const char* what;
        SRECT movie, window;
        int shift;
        int32_t flags;
        int32_t a, d, tx, ty;
    } cases[] = {
        // showAll: the smaller scale (400 / 6000 twips), centred horizontally.
        {"showAll", movie, window, 0, L::kShowAll, 4369, 4369, 133, 0},
        {"showAll left", movie, window, 0, L::kShowAll | L::kAlignLeft, 4369, 4369, 0, 0},
        {"showAll right", movie, window, 0, L::kShowAll | L::kAlignRight, 4369, 4369, 267, 0},
        // noBorder: the larger scale, centred both ways.
        {"noBorder", movie, window, 0, L::kNoBorder, 6554, 6554, 0, -100},
        {"noBorder top", movie, window, 0, L::kNoBorder | L::kAlignTop, 6554, 6554, 0, 0},
        {"noBorder bottom", movie, window, 0, L::kNoBorder | L::kAlignBottom, 6554, 6554, 0, -200},
        // exactFit: each axis its own scale.
        {"exactFit", movie, window, 0, L::kExactFit, 6554, 4369, 0, 0},
        // noScale: one pixel per 20 twips truncated (3276, not 3276.8), and
        // four times that at factor 4 (13107).
        {"noScale", movie, window, 0, L::kNoScale, 3276, 3276, 200, 50},
        {"noScale top-left", movie, window, 0, L::kNoScale | L::kAlignLeft | L::kAlignTop, 3276, 3276, 0, 0},
        {"noScale factor 4", movie, window, 2, L::kNoScale, 13107, 13107, 800, 200},
        // Same aspect within a device unit: both scales stay apart.
        {"aspect match", movie, SRECT{0, 401, 0, 300}, 0, L::kShowAll, 3285, 3277, -1, 0},
        // An empty window falls back to the movie size: scale one pixel per 20 twips.
        {"empty window", movie, SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty}, 0, L::kShowAll,
         3277, 3277, 0, 0},
        // Translations lie on the anti-aliasing grid (factor 4: 527 becomes 524).
        {"grid", movie, SRECT{0, 801, 0, 403}, 2, L::kShowAll, 17607, 17607, 524, 0},
    };
    for (const Case& c : cases) {
        MATRIX m = computeViewMatrix(c.movie, c.window, c.shift, c.flags, false);
        EXPECT_EQ(m.a, c.a) << c.what;
        EXPECT_EQ(m.d, c.d) << c.what;
        EXPECT_EQ(m.b, 0) << c.what;
        EXPECT_EQ(m.c, 0) << c.what;
        EXPECT_EQ(m.tx, c.tx) << c.what;
        EXPECT_EQ(m.ty, c.ty) << c.what;
        EXPECT_EQ(m.tx % (1 << c.shift), 0) << c.what;
    }
}

TEST(RenderStageLayout, FloatMatricesScaleTheSameWay)
{
    const SRECT movie{0, 8000, 0, 6000};
    MATRIX m = computeViewMatrix(movie, SRECT{0, 800, 0, 400}, 1, L::kShowAll, true);
    ASSERT_TRUE(m.isFloat());
    EXPECT_FLOAT_EQ(m.fa(), 800.0f / 6000.0f);
    EXPECT_FLOAT_EQ(m.fd(), 800.0f / 6000.0f);
    m = computeViewMatrix(movie, SRECT{0, 800, 0, 400}, 2, L::kNoScale, true);
    EXPECT_FLOAT_EQ(m.fa(), 4.0f / 20.0f);
}

TEST(RenderStageLayout, ApplyingTheSameLayoutTwiceInvalidatesOnce)
{
    DisplayHost host;
    DisplayList list(&host, 2);
    list.stageSurface().setTarget(100, 80);
    list.stageSurface().clearDirty();
    const SRECT movie{0, 2000, 0, 1600}, window{0, 200, 0, 160};
    EXPECT_TRUE(applyViewMatrix(list, movie, window, 1, L::kShowAll, false));
    EXPECT_GT(list.stageSurface().dirty.count, 0);
    list.stageSurface().clearDirty();
    EXPECT_FALSE(applyViewMatrix(list, movie, window, 1, L::kShowAll, false));
    EXPECT_EQ(list.stageSurface().dirty.count, 0);
}

TEST(RenderStageLayout, StagePointsAndWindowPixelsConvertBothWays)
{
    DisplayHost host;
    DisplayList list(&host, 4);
    // 400 x 300 movie shown at twice its size, noScale would be 1:1.
    applyViewMatrix(list, SRECT{0, 8000, 0, 6000}, SRECT{0, 800, 0, 600}, 2, L::kShowAll, false);
    struct Case {
        double x, y, px, py;
    } cases[] = {{0, 0, 0, 0}, {20, 20, 2, 2}, {8000, 6000, 800, 600}, {-100, 300, -10, 30}};
    for (const Case& c : cases) {
        double px, py, x, y;
        ASSERT_TRUE(stageToPixels(list, c.x, c.y, px, py));
        EXPECT_NEAR(px, c.px, 0.05); // 16.16 scale over 8000 twips
        EXPECT_NEAR(py, c.py, 0.05);
        ASSERT_TRUE(pixelsToStage(list, px, py, x, y));
        EXPECT_NEAR(x, c.x, 0.1);
        EXPECT_NEAR(y, c.y, 0.1);
    }
    MATRIX dm = deviceMatrix(list);
    EXPECT_NEAR(MATRIX::getA(dm), 0.1, 1e-4);
}

TEST(RenderStageLayout, StageSizeByScaleModeAndVersion)
{
    // Movie 550 x 400.5 pixels (twips), view 401 x 300.
    const SRECT movie{0, 11000, 0, 8010};
    struct Case {
        const char* what;
        int32_t flags;
        int version;
        double scale;
        bool follows;
        int32_t w, h;
    } cases[] = {
        {"showAll keeps the movie's, truncated", L::kShowAll, 9, 1, false, 550, 400},
        {"exactFit", L::kExactFit | L::kAlignTop, 13, 1, false, 550, 400},
        {"noBorder", L::kNoBorder, 13, 1, false, 550, 400},
        {"noScale takes the view's", L::kNoScale | L::kAlignLeft, 13, 1, true, 401, 300},
        {"older content follows in any mode", L::kShowAll, 8, 1, true, 401, 300},
        {"over the content scale, rounded", L::kNoScale, 13, 2, true, 201, 150},
        {"a broken scale counts as 1", L::kNoScale, 13, 0, true, 401, 300},
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        EXPECT_EQ(stageSizeFor(c.flags, c.version, movie, 401, 300, c.scale, w, h), c.follows) << c.what;
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
    }
}

} // namespace

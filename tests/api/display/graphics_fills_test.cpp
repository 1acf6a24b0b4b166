// Pixels of the drawing API's gradient and bitmap fills: GraphicsFills shows
// an 8 x 8 bitmap through a Bitmap scaled 10 times (the picture path) and
// draws it again as a bitmap fill, as textured triangles and as a bitmap
// stroke, beside a linear gradient fill and a gradient stroke; the host
// renders the stage to a PNG. Bitmap fills must show the Bitmap's pixels
// (textured triangles with u and v 0 and 1 on the centres of its first and
// last pixels), gradients the float ramp between their two stops.
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

class GraphicsFillsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loaderTest::ScratchFolder dir;
        loaderTest::writeFile(dir.file("fills.swf"),
                              loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/GraphicsFills.swf"));
        loaderTest::HostRun run = loaderTest::runHost(dir, "--seconds 1 --trace --png out.png fills.swf");
        ASSERT_EQ(run.rc, 0) << run.err;
        ASSERT_EQ(run.out, "drawn\n") << run.err;
        std::string png = loaderTest::readFile(dir.file("out.png"));
        coreplayer::PNGDecoder decoder(reinterpret_cast<const uint8_t*>(png.data()), png.size());
        image_ = new coreplayer::ImagePixels();
        ASSERT_TRUE(decoder.readHeader() && decoder.decode(*image_)) << run.err;
        ASSERT_GE(image_->width, 320);
        ASSERT_GE(image_->height, 200);
    }
    static void TearDownTestSuite()
    {
        delete image_;
        image_ = nullptr;
    }

    static uint32_t at(int x, int y) { return image_->argb[size_t(y) * size_t(image_->width) + size_t(x)] & 0xFFFFFF; }
    // The bitmap's own pixel (x, y) as the script made it.
    static uint32_t source(int x, int y) { return uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8 | ((x + y) & 1) * 255; }
    static int channelDiff(uint32_t a, uint32_t b)
    {
        int m = 0;
        for (int s = 0; s < 24; s += 8)
            m = std::max(m, std::abs(int(a >> s & 255) - int(b >> s & 255)));
        return m;
    }
    // Red to blue at t in 0..1.
    static uint32_t ramp(double t)
    {
        int r = int(255 * (1 - t) + 0.5), b = int(255 * t + 0.5);
        return uint32_t(r) << 16 | uint32_t(b);
    }

    static coreplayer::ImagePixels* image_;
};

coreplayer::ImagePixels* GraphicsFillsTest::image_ = nullptr;

TEST_F(GraphicsFillsTest, BitmapShowsItsPixelsThroughThePicturePath)
{
    if (HasFatalFailure() || !image_)
        return;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(at(x * 10 + 5, y * 10 + 5), source(x, y)) << x << "," << y;
}

TEST_F(GraphicsFillsTest, BitmapFillTrianglesAndStrokeMatchTheBitmap)
{
    if (!image_)
        return;
    int bad = 0;
    // Every pixel away from a cell border: the fill shows the Bitmap's pixel
    // at the same offset.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            if (x % 10 == 0 || x % 10 == 9 || y % 10 == 0 || y % 10 == 9)
                continue;
            uint32_t want = at(x, y);
            if (channelDiff(at(100 + x, y), want) > 2 && ++bad < 6)
                ADD_FAILURE() << "fill at " << x << "," << y << " " << std::hex << at(100 + x, y) << " want " << want;
        }
    EXPECT_EQ(bad, 0);
    // The triangles' u and v run 0..1 over 80 pixels from the centre of
    // the first texel to the centre of the last: pixel p (read at its
    // corner) shows texel round(p x 7 / 80), away from the halfway points.
    auto texelAt = [](int p, int& t) {
        const double s = p * 7.0 / 80.0;
        t = int(std::lround(s));
        return std::abs(s - std::floor(s) - 0.5) > 0.05;
    };
    int checked = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            int tx, ty;
            if (!texelAt(x, tx) || !texelAt(y, ty))
                continue;
            ++checked;
            if (at(200 + x, y) != source(tx, ty) && ++bad < 6)
                ADD_FAILURE() << "triangles at " << x << "," << y << " " << std::hex << at(200 + x, y) << " want "
                              << source(tx, ty);
        }
    EXPECT_GT(checked, 5000);
    EXPECT_EQ(bad, 0);
    // The bitmap stroke over y 160..180 from x 220: bitmap rows 3 and 4
    // (its matrix puts the bitmap's top at y 130), columns from x 220.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(at(225 + 10 * x, 165), source(x, 3)) << x;
        EXPECT_EQ(at(225 + 10 * x, 175), source(x, 4)) << x;
    }
    EXPECT_EQ(at(260, 185), 0xFFFFFFu) << "the stroke is 20 pixels wide";
}

TEST_F(GraphicsFillsTest, ClippedBitmapFillRepeatsItsEdgeInsteadOfTheBitmap)
{
    if (!image_)
        return;
    // The fill is 10 x 5 per bitmap pixel from (220, 100): the bitmap ends
    // at y 140; below, the last row goes on (a repeat would start again).
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(at(225 + 10 * x, 102), source(x, 0)) << x;
        EXPECT_EQ(at(225 + 10 * x, 137), source(x, 7)) << x;
        EXPECT_EQ(at(225 + 10 * x, 152), source(x, 7)) << x;
    }
}

TEST_F(GraphicsFillsTest, GradientFillAndStrokeFollowTheirRamp)
{
    if (!image_)
        return;
    for (int x = 2; x < 198; x += 7) {
        double t = (x + 0.5) / 200.0;
        EXPECT_LE(channelDiff(at(x, 120), ramp(t)), 6) << "fill at " << x << " " << std::hex << at(x, 120);
        EXPECT_LE(channelDiff(at(x, 170), ramp(t)), 6) << "stroke at " << x << " " << std::hex << at(x, 170);
    }
    EXPECT_EQ(at(100, 150), 0xFFFFFFu);
    EXPECT_EQ(at(100, 185), 0xFFFFFFu);
}

} // namespace

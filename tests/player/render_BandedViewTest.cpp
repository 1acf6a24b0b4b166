// A view whose paints split their rows over the worker pool shows the same
// frames as one painting on the calling thread: two players of one moving
// movie (solid, gradient, bitmap and stroked shapes, alpha, blend modes, a
// rotated and a scaled sprite), each frame presented whole or as the dirty rectangles of
// what moved, compared pixel for pixel.
#include <gtest/gtest.h>

#include "player/View.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/PoolBandExecutor.h"
#include "tests/player/render_Scenes.h"
#include "tests/support/BitmapTags.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

struct Shown {
    int32_t width = 0, height = 0;
    int frames = 0;
    std::vector<uint32_t> pixels;
};

class KeepingClient final : public ViewClient {
public:
    KeepingClient(Shown& s, int32_t w, int32_t h) : s_(s) { s_.width = w, s_.height = h; }
    void drawBounds(int32_t& w, int32_t& h) override { w = s_.width, h = s_.height; }
    void present(const SurfacePixels& p, const SRECT*, int) override
    {
        ++s_.frames;
        s_.pixels.assign(p.pixels, p.pixels + size_t(p.width) * p.height);
    }

private:
    Shown& s_;
};

struct CountingBands final : PoolBandExecutor {
    using PoolBandExecutor::PoolBandExecutor;
    int posted = 0;
    void post(int worker, RRasterizer* band) override
    {
        ++posted;
        PoolBandExecutor::post(worker, band);
    }
};

// A DefineShape3 rectangle (twips) of one fill style, stroked when lineWidth
// is above 0.
std::vector<uint8_t> filledRect(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                const qeltest::FillStyle& fill, uint16_t lineWidth = 0)
{
    qeltest::ShapeWriter w(3);
    const int f = w.addFill(fill);
    const int line = lineWidth ? w.addLine(qeltest::LineStyle::plain(lineWidth, 0xc0203040)) : 0;
    w.startRecords();
    if (line)
        w.styleChange().moveTo(x0, y0).fill0(f).line(line).end();
    else
        w.styleChange().moveTo(x0, y0).fill0(f).end();
    // A slanted right side and a curve-free notch: edges off the pixel grid.
    w.lineTo(x1 - x0, 37).lineTo(-53, y1 - y0 - 37).lineTo(x0 - x1 + 53, 0).lineTo(0, y0 - y1);
    w.endShape();
    const int32_t pad = lineWidth / 2 + 60;
    int32_t bounds[4] = {x0 - pad, x1 + pad, y0 - pad, y1 + pad};
    return qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(id, bounds, w));
}

std::vector<uint8_t> checkerBitmap(uint16_t id)
{
    const int n = 24;
    std::vector<uint32_t> argb(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            argb[size_t(y) * n + x] = ((x / 3 + y / 3) & 1) ? 0xff1060c0u : 0xfff0d020u - uint32_t(x * 5) * 0x10000u;
    return qeltest::tag(36, qeltest::lossless32WithId(id, n, n, argb));
}

// Eight frames: the shapes and a sprite of two of them move, turn and
// scale, over a stage of 400 x 300 pixels.
std::vector<uint8_t> movingMovie()
{
    using qeltest::FillStyle;
    using qeltest::Matrix;
    qeltest::SwfMovie m(10, 400 * 20, 300 * 20, 24 << 8);
    m.raw(background(0x336699));
    m.raw(checkerBitmap(9));
    m.raw(filledRect(1, 0, 0, 6000, 4000, FillStyle::solid(0xffc02840)));
    m.raw(filledRect(2, 0, 0, 5000, 3000,
                     FillStyle::linear(Matrix::scale(6 << 16 >> 2, 4 << 16 >> 2, 2500, 1500),
                                       {{0, 0xffff0000}, {90, 0x8000ff00}, {255, 0xff0000ff}}),
                     60));
    m.raw(filledRect(3, 0, 0, 4000, 4000,
                     FillStyle::radial(Matrix::scale(5 << 16 >> 2, 5 << 16 >> 2, 2000, 2000),
                                       {{0, 0xffffffff}, {160, 0xc0ff8000}, {255, 0x40000000}}, 1)));
    m.raw(filledRect(4, 0, 0, 4400, 3600, FillStyle::bitmap(9, Matrix::general(11 << 16, 3 << 16, -2 << 16, 10 << 16, 0, 0), 0x40)));
    m.raw(filledRect(5, 0, 0, 3000, 2600, FillStyle::bitmap(9, Matrix::scale(13 << 16, 13 << 16), 0x43), 40));
    Place inner1, inner2;
    inner1.depth = 1, inner1.character = 3;
    const Matrix shifted = Matrix::translate(900, 700);
    inner2.depth = 2, inner2.character = 5, inner2.matrix = &shifted;
    m.raw(sprite(6, {place3(inner1), place3(inner2)}));
    for (int f = 0; f < 8; ++f) {
        const int32_t dx = f * 310, dy = f * 170;
        const Matrix m1 = Matrix::translate(200 + dx, 300 + dy);
        const Matrix m2 = Matrix::translate(1800 - dx / 2, 2100 + dy / 3);
        const Matrix m4 = Matrix::general(65536 - f * 2000, f * 4000, -f * 4000, 65536 - f * 2000, 500 + dy, 200 + dx / 3);
        const Matrix m6 = Matrix::general(70000 + f * 3000, -f * 5000, f * 5000, 60000 + f * 2000, 3000 - dx / 3, 1200 + dy / 2);
        Place p1, p2, p4, p6;
        p1.depth = 1, p1.matrix = &m1;
        p2.depth = 2, p2.matrix = &m2;
        p4.depth = 4, p4.matrix = &m4;
        p6.depth = 6, p6.matrix = &m6;
        if (f == 0) {
            p1.character = 1, p2.character = 2, p4.character = 4, p6.character = 6;
            // Blend layers: the paint composites groups of colours.
            p2.blendMode = 14, p6.blendMode = 3;
        } else {
            p1.move = p2.move = p4.move = p6.move = true;
        }
        Place still; // frame 0: a shape that never moves, so later frames redraw only parts
        still.depth = 3, still.character = 1;
        const Matrix corner = Matrix::translate(5500, 3800);
        still.matrix = &corner;
        m.raw(place3(p1)).raw(place3(p2));
        if (f == 0) m.raw(place3(still));
        m.raw(place3(p4)).raw(place3(p6));
        m.showFrame();
    }
    return m.build();
}

class RenderBandedView : public qelplayertest::PlayerFixture {};

TEST_F(RenderBandedView, BandedFramesMatchOneThread)
{
    const std::string file = writeFile("moving.swf", movingMovie());
    CorePlayer plain(settings()), banded(settings());
    ASSERT_TRUE(plain.loadRootMovie(file).ok);
    ASSERT_TRUE(banded.loadRootMovie(file).ok);
    BackgroundThreadManager pool(8);
    CountingBands bands(pool);
    // Sizes: the movie's, three times it (whole frames split widely), and an
    // odd one that scales the stage by a fraction.
    for (auto size : {std::pair<int32_t, int32_t>{400, 300}, {1200, 900}, {997, 613}}) {
        SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
        Shown one, many;
        View plainView(plain, *plain.mainDisplayList());
        View bandedView(banded, *banded.mainDisplayList());
        plainView.setClient(std::make_unique<KeepingClient>(one, size.first, size.second));
        bandedView.setClient(std::make_unique<KeepingClient>(many, size.first, size.second));
        bandedView.setBandExecutor(&bands, 8);
        for (int frame = 0; frame < 8; ++frame) {
            plain.doPlay(0);
            banded.doPlay(0);
            ASSERT_EQ(plainView.renderFrame() > 0, bandedView.renderFrame() > 0) << "frame " << frame;
            ASSERT_EQ(one.frames, many.frames);
            ASSERT_EQ(one.pixels.size(), many.pixels.size());
            size_t differ = 0, first = 0;
            for (size_t i = 0; i < one.pixels.size(); ++i)
                if (one.pixels[i] != many.pixels[i] && differ++ == 0) first = i;
            ASSERT_EQ(differ, 0u) << "frame " << frame << ": first at (" << first % size_t(size.first) << ", "
                                  << first / size_t(size.first) << ")";
        }
    }
    EXPECT_GT(bands.posted, 0) << "no paint was split";
}

} // namespace

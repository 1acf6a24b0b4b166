// Perspective of textured triangles: GraphicsPerspective draws an 8 x 8
// bitmap onto two quads with t values per corner, through the host to a
// PNG. Each pixel well inside a triangle and away from a texel border must
// show the texel a double-precision reference picks: barycentric weights
// in screen space at the pixel's corner, (u t, v t, t) interpolated and
// divided by t, nearest texel of u (w - 1) and v (h - 1). The affine mapping (t ignored) must
// disagree with the picture in many of those pixels, so the test sees t.
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Corner {
    double x, y, u, v, t;
};

uint32_t texel(int x, int y) { return uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8 | 0x80; }

// Barycentric weights of (px, py) in the triangle, and the distance in
// pixels to its nearest side.
bool weights(const Corner* c, double px, double py, double w[3], double& edgeDistance)
{
    double det = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    w[1] = ((px - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (py - c[0].y)) / det;
    w[2] = ((c[1].x - c[0].x) * (py - c[0].y) - (px - c[0].x) * (c[1].y - c[0].y)) / det;
    w[0] = 1 - w[1] - w[2];
    edgeDistance = 1e9;
    for (int j = 0; j < 3; ++j) {
        const Corner& a = c[j];
        const Corner& b = c[(j + 1) % 3];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        double d = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / len;
        edgeDistance = std::min(edgeDistance, std::abs(d));
    }
    return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
}

TEST(GraphicsPerspective, TexturedTrianglesDivideByTheirT)
{
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("p.swf"), loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/GraphicsPerspective.swf"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--seconds 1 --trace --png out.png p.swf");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(run.out, "drawn\n") << run.err;
    std::string png = loaderTest::readFile(dir.file("out.png"));
    coreplayer::PNGDecoder decoder(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    coreplayer::ImagePixels image;
    ASSERT_TRUE(decoder.readHeader() && decoder.decode(image)) << run.err;
    ASSERT_GE(image.width, 310);
    ASSERT_GE(image.height, 190);

    struct Quad {
        Corner c[4];
    } quads[] = {
        {{{60, 20, 0, 0, 0.25}, {140, 20, 1, 0, 0.25}, {180, 120, 1, 1, 1}, {20, 120, 0, 1, 1}}},
        {{{200, 20, 0, 0, 0.5}, {300, 20, 1, 0, 1}, {300, 120, 1, 1, 2}, {200, 120, 0, 1, 0.75}}},
    };
    for (const Quad& q : quads) {
        const Corner tris[2][3] = {{q.c[0], q.c[1], q.c[2]}, {q.c[0], q.c[2], q.c[3]}};
        int checked = 0, bad = 0, affineDiffers = 0;
        for (int py = 0; py < 130; ++py)
            for (int px = 0; px < 310; ++px) {
                // The mapping is read at the pixel's corner.
                double cx = px, cy = py;
                for (const auto& tri : tris) {
                    double w[3], edge;
                    if (!weights(tri, cx, cy, w, edge) || edge < 1.5)
                        continue;
                    double U = 0, V = 0, T = 0, au = 0, av = 0;
                    for (int j = 0; j < 3; ++j) {
                        U += w[j] * tri[j].u * tri[j].t;
                        V += w[j] * tri[j].v * tri[j].t;
                        T += w[j] * tri[j].t;
                        au += w[j] * tri[j].u;
                        av += w[j] * tri[j].v;
                    }
                    double su = U / T * 7, sv = V / T * 7;
                    // Away from texel borders, where rounding may go either way.
                    if (std::abs(su - std::floor(su) - 0.5) < 0.08 || std::abs(sv - std::floor(sv) - 0.5) < 0.08)
                        continue;
                    uint32_t want = texel(int(std::lround(su)), int(std::lround(sv)));
                    uint32_t got = image.argb[size_t(py) * size_t(image.width) + size_t(px)] & 0xFFFFFF;
                    ++checked;
                    if (got != want && ++bad <= 5)
                        ADD_FAILURE() << "pixel " << px << "," << py << " got " << std::hex << got << " want " << want;
                    if (texel(int(std::lround(au * 7)), int(std::lround(av * 7))) != want)
                        ++affineDiffers;
                }
            }
        EXPECT_GT(checked, 2000) << q.c[0].x;
        EXPECT_EQ(bad, 0) << q.c[0].x << ": of " << checked;
        EXPECT_GT(affineDiffers, checked / 5) << q.c[0].x;
    }
    // The one-pixel-wide bitmap fills its quad in its one colour.
    EXPECT_EQ(image.argb[size_t(165) * size_t(image.width) + 40] & 0xFFFFFF, 0x00FF00u);
}

} // namespace

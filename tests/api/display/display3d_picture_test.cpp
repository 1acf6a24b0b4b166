// A 3D display object through the host program: the card of Projected3D
// (red left half, blue right half, turned about Y and X, pushed back in z)
// is drawn by projecting its own surface onto the stage. The reference is
// computed here in double: the card's matrix from its properties, the
// perspective c + (p - c) f / (f + z) of the root's projection, and for
// every stage pixel the point of the card's plane under the pixel's centre.
// Pixels whose 3x3 neighbourhood falls in one region (red, blue or the white
// stage) must show its colour within 24 per channel; edge pixels are left
// out. Hit tests and the point conversions follow the same reference.
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct Card {
    double m[4][4]; // column vectors
    double f, cx, cy;

    // Local (x, y, z) to the stage; false behind the camera.
    bool project(double x, double y, double z, double& sx, double& sy) const {
        double p[4] = {x, y, z, 1}, q[4] = {0, 0, 0, 0};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                q[r] += m[r][k] * p[k];
        double w = f + q[2];
        if (w <= 0)
            return false;
        sx = cx + (q[0] - cx) * f / w;
        sy = cy + (q[1] - cy) * f / w;
        return true;
    }
    // The plane point under a stage point, by inverting the projection of
    // the plane z = 0 (a homography from its columns 0, 1 and 3).
    bool unproject(double sx, double sy, double& x, double& y) const {
        double h[3][3];
        const int cols[3] = {0, 1, 3};
        for (int k = 0; k < 3; ++k) {
            int c = cols[k];
            h[0][k] = f * m[0][c] + cx * m[2][c];
            h[1][k] = f * m[1][c] + cy * m[2][c];
            h[2][k] = f * m[3][c] + m[2][c];
        }
        // Cramer's rule for h * (x, y, 1) ~ (sx, sy, 1).
        double a[2][2] = {{h[0][0] - sx * h[2][0], h[0][1] - sx * h[2][1]},
                          {h[1][0] - sy * h[2][0], h[1][1] - sy * h[2][1]}};
        double b[2] = {sx * h[2][2] - h[0][2], sy * h[2][2] - h[1][2]};
        double d = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        if (std::fabs(d) < 1e-12)
            return false;
        x = (b[0] * a[1][1] - a[0][1] * b[1]) / d;
        y = (a[0][0] * b[1] - b[0] * a[1][0]) / d;
        return h[2][0] * x + h[2][1] * y + h[2][2] > 0;
    }
};

void mul(double a[4][4], const double b[4][4]) {
    double r[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = r[i][j];
}

// 0 outside, 1 red half, 2 blue half.
int region(double x, double y) {
    if (y < -40 || y >= 40 || x < -60 || x >= 60)
        return 0;
    return x < 0 ? 1 : 2;
}

std::vector<double> numbersAfter(const std::string& out, const std::string& label) {
    std::vector<double> v;
    size_t at = out.find(label + " ");
    if (at == std::string::npos)
        return v;
    std::istringstream in(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

TEST(Display3DPictureTest, ProjectedCardMatchesFloatReference) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("card.swf"), loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/Projected3D.swf"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--seconds 1 --trace --png out.png card.swf");
    ASSERT_EQ(run.rc, 0) << run.err;
    std::string png = loaderTest::readFile(dir.file("out.png"));
    coreplayer::ImagePixels ours;
    coreplayer::PNGDecoder decoder(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(decoder.readHeader() && decoder.decode(ours)) << run.err;
    const int W = ours.width, H = ours.height;

    // The card's matrix: T(160, 120, 80) Ry(40) Rx(-25).
    Card card{};
    for (int i = 0; i < 4; ++i)
        card.m[i][i] = 1;
    card.m[0][3] = 160;
    card.m[1][3] = 120;
    card.m[2][3] = 80;
    double ty = 40 * kPi / 180, tx = -25 * kPi / 180;
    const double ry[4][4] = {{std::cos(ty), 0, std::sin(ty), 0}, {0, 1, 0, 0}, {-std::sin(ty), 0, std::cos(ty), 0}, {0, 0, 0, 1}};
    const double rx[4][4] = {{1, 0, 0, 0}, {0, std::cos(tx), -std::sin(tx), 0}, {0, std::sin(tx), std::cos(tx), 0}, {0, 0, 0, 1}};
    mul(card.m, ry);
    mul(card.m, rx);
    card.f = (W / 2.0) / std::tan(30 * kPi / 180);
    card.cx = 150;
    card.cy = 110;

    std::vector<double> projection = numbersAfter(run.out, "projection");
    ASSERT_EQ(projection.size(), 3u) << run.out;
    EXPECT_NEAR(projection[0], card.f, 1e-6 * card.f);
    EXPECT_EQ(projection[1], 150);
    EXPECT_EQ(projection[2], 110);
    std::vector<double> raw = numbersAfter(run.out, "matrix");
    ASSERT_EQ(raw.size(), 16u) << run.out;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(raw[i], card.m[i % 4][i / 4], 1e-4) << "rawData " << i;

    // The picture.
    auto colourAt = [&](int x, int y) { return ours.argb[size_t(y) * size_t(W) + x]; };
    const uint32_t expected[3] = {0xFFFFFF, 0xFF0000, 0x0000FF};
    int counts[3] = {0, 0, 0}, wrong = 0;
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            int r = -1;
            bool uniform = true;
            for (int j = -1; j <= 1 && uniform; ++j)
                for (int i = -1; i <= 1 && uniform; ++i) {
                    double lx, ly;
                    int here = card.unproject(x + 0.5 + i, y + 0.5 + j, lx, ly) ? region(lx, ly) : 0;
                    if (r < 0)
                        r = here;
                    uniform = here == r;
                }
            if (!uniform)
                continue;
            ++counts[r];
            uint32_t got = colourAt(x, y), want = expected[r];
            for (int s = 0; s < 24; s += 8) {
                int d = std::abs(int((got >> s) & 255) - int((want >> s) & 255));
                if (d > 24) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << " not " << want;
                    break;
                }
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(counts[1], 1500);
    EXPECT_GT(counts[2], 1500);

    // Hit tests and plane points at the table's stage points.
    std::istringstream lines(run.out);
    std::string line;
    int hits = 0, tested = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string label;
        in >> label;
        if (label == "hit") {
            double sx, sy, lx, ly;
            std::string hit;
            in >> sx >> sy >> hit >> lx >> ly;
            double rx0, ry0;
            ASSERT_TRUE(card.unproject(sx, sy, rx0, ry0)) << line;
            EXPECT_NEAR(lx, rx0, 0.05) << line;
            EXPECT_NEAR(ly, ry0, 0.05) << line;
            // Points within a local pixel of an edge are not held either way.
            bool nearEdge = std::fabs(std::fabs(rx0) - 60) < 1 || std::fabs(std::fabs(ry0) - 40) < 1;
            if (!nearEdge) {
                EXPECT_EQ(hit == "true", region(rx0, ry0) != 0) << line;
                hits += hit == "true";
            }
            ++tested;
        } else if (label == "global") {
            double x, y, z, gx, gy, rx1, ry1;
            in >> x >> y >> z >> gx >> gy;
            ASSERT_TRUE(card.project(x, y, z, rx1, ry1)) << line;
            EXPECT_NEAR(gx, rx1, 1e-3) << line;
            EXPECT_NEAR(gy, ry1, 1e-3) << line;
        }
    }
    EXPECT_EQ(tested, 12) << run.out;
    EXPECT_GE(hits, 3) << run.out;

    // The card's bounds on the stage are the box of its projected corners,
    // not of its flattened matrix; pixelBounds the whole pixels over them;
    // hitTestObject meets what lies in that box.
    double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
    double fx0 = 1e9, fy0 = 1e9, fx1 = -1e9, fy1 = -1e9;
    for (double x : {-60.0, 60.0})
        for (double y : {-40.0, 40.0}) {
            double sx, sy;
            ASSERT_TRUE(card.project(x, y, 0, sx, sy));
            bx0 = std::min(bx0, sx), bx1 = std::max(bx1, sx), by0 = std::min(by0, sy), by1 = std::max(by1, sy);
            double px = card.m[0][3] + card.m[0][0] * x + card.m[0][1] * y;
            double py = card.m[1][3] + card.m[1][0] * x + card.m[1][1] * y;
            fx0 = std::min(fx0, px), fx1 = std::max(fx1, px), fy0 = std::min(fy0, py), fy1 = std::max(fy1, py);
        }
    std::vector<double> bounds = numbersAfter(run.out, "bounds");
    ASSERT_EQ(bounds.size(), 4u) << run.out;
    EXPECT_NEAR(bounds[0], bx0, 0.05);
    EXPECT_NEAR(bounds[1], by0, 0.05);
    EXPECT_NEAR(bounds[0] + bounds[2], bx1, 0.05);
    EXPECT_NEAR(bounds[1] + bounds[3], by1, 0.05);
    std::vector<double> pixels = numbersAfter(run.out, "pixels");
    ASSERT_EQ(pixels.size(), 4u) << run.out;
    EXPECT_EQ(pixels[0], std::floor(bx0));
    EXPECT_EQ(pixels[1], std::floor(by0));
    EXPECT_EQ(pixels[0] + pixels[2], std::ceil(bx1));
    EXPECT_EQ(pixels[1] + pixels[3], std::ceil(by1));
    int touches = 0, telling = 0;
    std::istringstream again(run.out);
    while (std::getline(again, line)) {
        std::istringstream in(line);
        std::string label, touched;
        double x, y;
        in >> label;
        if (label != "touch")
            continue;
        in >> x >> y >> touched;
        ++touches;
        auto meets = [&](double x0, double y0, double x1, double y1) {
            return x <= x1 && x0 <= x + 1 && y <= y1 && y0 <= y + 1;
        };
        // Dots within a tenth of a pixel of the box are not held either way.
        auto near = [](double v, double a, double b) { return std::fabs(v - a) < 0.1 || std::fabs(v - b) < 0.1; };
        if (near(x, bx0, bx1) || near(x + 1, bx0, bx1) || near(y, by0, by1) || near(y + 1, by0, by1))
            continue;
        bool want = meets(bx0, by0, bx1, by1);
        EXPECT_EQ(touched == "true", want) << line;
        telling += want != meets(fx0, fy0, fx1, fy1);
    }
    EXPECT_EQ(touches, 525) << run.out;
    // Some dots meet the flattened box and not the projected one, or the
    // other way round.
    EXPECT_GT(telling, 3);
}

} // namespace

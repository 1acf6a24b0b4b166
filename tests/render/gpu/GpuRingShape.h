#pragma once
// A large shape of the kind movies hold, shared by the tessellator's
// benchmark and tests: 500 closed contours, each a ring of 40 lines and
// curves around its own centre (glyph- and blob-like), in eight fills that
// overlap one another.
#include <cmath>
#include <cstdint>
#include <random>

#include "tests/render/gpu/GpuMovieShapes.h"
#include "tests/support/SwfWriter.h"

namespace gputest {

inline ShapeData ringShape(uint32_t seed = 42, int contours = 500)
{
    qeltest::ShapeWriter w(3);
    for (int i = 0; i < 8; ++i)
        w.addFill(qeltest::FillStyle::solid(0xFF000000u | uint32_t(i * 0x1F1F1F)));
    w.startRecords();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> centre(-4000, 4000), radius(200, 900);
    std::uniform_real_distribution<double> jitter(0.8, 1.2);
    for (int contour = 0; contour < contours; ++contour) {
        const int32_t cx = centre(rng), cy = centre(rng), r = radius(rng);
        int32_t px = cx + r, py = cy;
        w.styleChange().moveTo(px, py).fill1(1 + contour % 8).end();
        for (int i = 1; i <= 40; ++i) {
            const double a = 2 * 3.14159265358979 * i / 40;
            const double k = i == 40 ? 1.0 : jitter(rng);
            const int32_t x = i == 40 ? cx + r : cx + int32_t(r * k * std::cos(a));
            const int32_t y = i == 40 ? cy : cy + int32_t(r * k * std::sin(a));
            if (i % 3 == 0) {
                const int32_t mx = (px + x) / 2 + (x - px) / 4, my = (py + y) / 2 - (y - py) / 4;
                w.curveTo(mx - px, my - py, x - mx, y - my);
            } else {
                w.lineTo(x - px, y - py);
            }
            px = x;
            py = y;
        }
    }
    w.endShape();
    return ShapeData{w.data(), 3};
}

} // namespace gputest

// Fill rate of the software rasteriser at 1920 x 1080: solid, linear and
// radial gradient fills over the whole target and a transparent star over a
// background; allocations per frame once warmed up. Then many overlapping
// shapes: opaque squares all in one place (every row crosses them all) or
// scattered over a little more than their size, and thin strips that all start on one row at two x positions;
// and squares in one place each clipped by a square of its own (a stack of
// colours none of which hides those below it); and piles of see-through
// rectangles over one spot, upright or leaning.
#include <benchmark/benchmark.h>

#include "bench/CountingAllocator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "render/raster/RRasterizer.h"
#include "render/raster/SpanProcs.h"

using namespace coreplayer;

using benchalloc::allocations;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Scene {
    explicit Scene(int aa) : pixels(size_t(kWidth) * kHeight), raster(aa) {
        surface.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        surface.rowBytes = kWidth * 4;
        surface.width = kWidth;
        surface.height = kHeight;
        surface.format = 1;
        raster.attach(&surface, nullptr, aa);
        raster.reset();
    }

    void polygon(const std::vector<std::pair<double, double>>& pts, RColor* c, uint8_t rule, RColor* clipParent = nullptr) {
        int aa = raster.aaFactor;
        REdge* head = nullptr;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto a = pts[i], b = pts[(i + 1) % pts.size()];
            int32_t x1 = int32_t(std::lround(a.first * aa)), y1 = int32_t(std::lround(a.second * aa));
            int32_t x2 = int32_t(std::lround(b.first * aa)), y2 = int32_t(std::lround(b.second * aa));
            if (y1 == y2) continue;
            int8_t dir = 1;
            if (y1 > y2) {
                std::swap(x1, x2), std::swap(y1, y2);
                dir = -1;
            }
            edges.push_back(std::make_unique<REdge>());
            REdge* e = edges.back().get();
            e->x1 = x1, e->y1 = y1, e->x2 = x2, e->y2 = y2, e->isLine = 1;
            e->fillRule = rule, e->direction = dir, e->colour1 = c, e->next = head;
            head = e;
        }
        shapes.push_back({head, c, clipParent});
    }

    RColor* colour() {
        colours.push_back(std::make_unique<RColor>(&raster));
        return colours.back().get();
    }

    RColor* gradient(int type) {
        RColor* g = colour();
        g->setKind(RColor::kGradient);
        RGradientFill* f = g->gradientFill();
        f->type = type;
        f->gradient.stopCount = 3;
        f->gradient.stopRatios[0] = 0, f->gradient.stopRatios[1] = 128, f->gradient.stopRatios[2] = 255;
        f->gradient.stopColours[0] = 0xFFFF0000u, f->gradient.stopColours[1] = 0xFF00FF00u;
        f->gradient.stopColours[2] = 0xFF0000FFu;
        MATRIX::setIdentity(f->deviceToGradient, false);
        f->deviceToGradient.mode = 2;
        f->deviceToGradient.a = f->deviceToGradient.d = (1 << 30) / 500;
        f->deviceToGradient.tx = -int32_t((int64_t(960) << 22) / 500);
        f->deviceToGradient.ty = -int32_t((int64_t(540) << 22) / 500);
        g->buildCache();
        return g;
    }

    void frame() {
        uint8_t bg[3] = {255, 255, 255};
        raster.addBackground(bg, 2, nullptr, 0);
        for (auto& s : shapes) raster.addShape(s.edges, s.colour, s.clipParent);
        raster.paintToSurface();
    }

    std::vector<uint32_t> pixels;
    RSurface surface;
    RRasterizer raster;
    std::vector<std::unique_ptr<REdge>> edges;
    std::vector<std::unique_ptr<RColor>> colours;
    struct Shape {
        REdge* edges;
        RColor* colour;
        RColor* clipParent;
    };
    std::vector<Shape> shapes;
};

const std::vector<std::pair<double, double>> kFull = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
// A slanted quadrilateral: every row has partly covered pixels at both ends.
const std::vector<std::pair<double, double>> kSlanted = {{10.3, 3.1}, {1900.7, 40.2}, {1880.2, 1070.6}, {30.9, 1050.4}};

void run(benchmark::State& state, Scene& scene) {
    for (int i = 0; i < 3; ++i) scene.frame(); // warm up allocators and pools
    long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        scene.frame();
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(allocations.load() - before) / double(frames ? frames : 1);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * double(frames) / 1e6, benchmark::Counter::kIsRate);
}

void BM_SolidFill(benchmark::State& state) {
    Scene s(int(state.range(0)));
    RColor* c = s.colour();
    c->setSolid(nullptr, 200, 40, 90, 255);
    c->buildCache();
    s.polygon(kSlanted, c, 1);
    run(state, s);
}

void BM_TransparentSolidFill(benchmark::State& state) {
    Scene s(int(state.range(0)));
    RColor* c = s.colour();
    c->setSolid(nullptr, 200, 40, 90, 128);
    c->buildCache();
    s.polygon(kSlanted, c, 1);
    run(state, s);
}

void BM_LinearGradientFill(benchmark::State& state) {
    Scene s(int(state.range(0)));
    s.polygon(kSlanted, s.gradient(0x10), 1);
    run(state, s);
}

void BM_RadialGradientFill(benchmark::State& state) {
    Scene s(int(state.range(0)));
    s.polygon(kFull, s.gradient(0x12), 1);
    run(state, s);
}

// state.range(0) shapes of one alpha, each its own colour, shape i at place(i).
template <typename Place>
void overlapping(benchmark::State& state, int aa, Place place, uint8_t alpha = 255) {
    Scene s(aa);
    for (int i = 0; i < state.range(0); ++i) {
        RColor* c = s.colour();
        c->setSolid(nullptr, uint8_t(i), uint8_t(i >> 8), 90, alpha);
        c->buildCache();
        s.polygon(place(i), c, 1);
    }
    run(state, s);
}

std::vector<std::pair<double, double>> square(double x, double y) {
    return {{x, y}, {x + 200, y}, {x + 200, y + 200}, {x, y + 200}};
}

// 200 x 200 squares one over the other at factor 4.
void BM_OverlappingSquares(benchmark::State& state) {
    overlapping(state, 4, [](int) { return square(20, 20); });
}

// The same at alpha one half: no colour hides the ones below it.
void BM_SeeThroughSquares(benchmark::State& state) {
    overlapping(state, 4, [](int) { return square(20, 20); }, 128);
}

// See-through strips half a pixel wide and 200 high, each at its own x
// over 500 pixels, each followed by a see-through square on one spot.
void BM_SeeThroughStrips(benchmark::State& state) {
    overlapping(
        state, 4,
        [&state](int i) {
            if (i & 1) return square(20, 20);
            double x = 20 + 500.0 * i / double(state.range(0));
            return std::vector<std::pair<double, double>>{{x, 20}, {x + 0.5, 20}, {x + 0.5, 220}, {x, 220}};
        },
        128);
}

// The squares scattered over 300 x 300 pixels: the crossings of a row come
// in no stacking order.
void BM_ScatteredSquares(benchmark::State& state) {
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    overlapping(state, 4, [&](int) {
        double x = 20 + next() % 100;
        return square(x, 20 + next() % 100);
    });
}

// A pile over one spot: 160 x 120 see-through rectangles, every 997th one
// opaque, at factor state.range(1) (1: aliased); with state.range(2) their
// sides lean by 30 pixels (the crossings move from row to row).
void BM_SeeThroughPile(benchmark::State& state) {
    Scene s(int(state.range(1)));
    const double lean = state.range(2) ? 30 : 0;
    for (int i = 0; i < state.range(0); ++i) {
        RColor* c = s.colour();
        c->setSolid(nullptr, uint8_t(i), uint8_t(i >> 8), 90, i % 997 == 500 ? 255 : 20 + i % 7 * 5);
        c->buildCache();
        s.polygon({{20.4, 20.3}, {180.4, 20.3}, {180.4 + lean, 140.3}, {20.4 + lean, 140.3}}, c, 1);
    }
    run(state, s);
}

// Strips one pixel high on the first row, alternately the whole width and
// the left half, aliased.
void BM_StripsStartingOnOneRow(benchmark::State& state) {
    overlapping(state, 1, [](int i) {
        double right = i % 2 ? kWidth / 2 : kWidth;
        return std::vector<std::pair<double, double>>{{0, 0}, {right, 0}, {right, 1}, {0, 1}};
    });
}

// state.range(0) pairs of 200 x 200 squares one over the other at factor 4:
// a clipping square, then an opaque square it clips.
void BM_ClippedSquares(benchmark::State& state) {
    Scene s(4);
    for (int i = 0; i < state.range(0); ++i) {
        RColor* clip = s.colour();
        clip->setKind(RColor::kClip);
        s.polygon(square(20, 20), clip, 1, RColor::clipEnd());
        RColor* c = s.colour();
        c->setSolid(nullptr, uint8_t(i), uint8_t(i >> 8), 90, 255);
        c->buildCache();
        s.polygon(square(20, 20), c, 1, clip);
    }
    run(state, s);
}

// A frame drawn over the last one (no background): a linear gradient
// across the picture (opaque spans) and see-through bands with sloping
// sides and level edges inside pixel rows (partly covered runs composed
// over the target), at factor 4. range(0): 0 the per-pixel row loops, 1 the
// block row kernels; range(1): 0 both, 1 the bands alone, 2 the gradient
// alone. Per row is the figure over 1080.
void BM_PaintOverTarget(benchmark::State& state) {
    Scene s(4);
    std::fill(s.pixels.begin(), s.pixels.end(), 0xff808080u);
    if (state.range(1) != 1) s.polygon(kFull, s.gradient(0x10), 1);
    for (int i = 0; i < (state.range(1) == 2 ? 0 : 40); ++i) {
        RColor* c = s.colour();
        const int a = 30 + i * 5;
        c->setSolid(nullptr, uint8_t(a * (i * 37 % 256) / 255), uint8_t(a * (i * 91 % 256) / 255), uint8_t(a / 2), uint8_t(a));
        c->buildCache();
        const double y = 10.3 + 26.7 * i;
        s.polygon({{15.5 + i, y}, {1880.25 - i, y}, {1900.75 - 2 * i, y + 40.6}, {20.25 + 3 * i, y + 40.6}}, c, 1);
    }
    setRasterRowKernels(state.range(0) != 0);
    auto frame = [&s] {
        s.raster.reset();
        s.raster.composeOverExisting = 1;
        for (auto& shape : s.shapes) s.raster.addShape(shape.edges, shape.colour, shape.clipParent);
        s.raster.paintToSurface();
    };
    for (int i = 0; i < 2; ++i) frame();
    for (auto _ : state) frame();
    setRasterRowKernels(true);
}

} // namespace

BENCHMARK(BM_PaintOverTarget)
    ->Args({0, 0})->Args({1, 0})
    ->Args({0, 1})->Args({1, 1})
    ->Args({0, 2})->Args({1, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlappingSquares)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeeThroughSquares)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeeThroughStrips)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeeThroughPile)
    ->Args({20000, 4, 0})
    ->Args({80000, 4, 0})
    ->Args({20000, 1, 0})
    ->Args({80000, 1, 0})
    ->Args({20000, 4, 1})
    ->Args({80000, 4, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatteredSquares)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClippedSquares)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripsStartingOnOneRow)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidFill)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransparentSolidFill)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearGradientFill)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadialGradientFill)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// Bitmap fill sampling rates: bilinear rows (packed and wide), perspective
// rows and box-filtered reductions, in output pixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/raster/BilinearRowSampler.h"
#include "render/raster/BitmapSampler.h"

using namespace coreplayer;

namespace {

// Both row benchmarks and the perspective one read the same 256 x 256 source and write 256 pixels
// per call, while the box filter writes 64. Each reports its output pixels as items, so the rates
// can be compared across the cases.
constexpr int kSize = 256;
constexpr int kRun = 256;

const std::vector<uint32_t>& source() {
    static std::vector<uint32_t> px = [] {
        std::vector<uint32_t> v(size_t(kSize) * kSize);
        uint32_t n = 7;
        // The mask goes into p only. n keeps its unmasked value, so the sequence runs on
        // undisturbed while every pixel gets a top byte of 0xFF.
        for (auto& p : v) p = (n = n * 1664525u + 1013904223u) | 0xFF000000u;
        return v;
    }();
    return px;
}

BilinearRowParams rowParams(void* dest) {
    BilinearRowParams p;
    p.stepX = 0xB000;
    p.stepY = 0x1800;
    p.x = 0x8000;
    p.y = 0x4000;
    p.lastColumn = kSize - 1;
    p.lastRow = kSize - 1;
    // The wraps are the moves from the last column or row back to the first: 1 - 256 = -255 pixels
    // across, and 1024 - 262144 = -261120 bytes down. wrapX counts pixels and wrapY bytes, so a
    // change of pixel size touches only rowBytes and what follows from it.
    p.wrapX = 1 - kSize;
    p.rowBytes = kSize * 4;
    p.wrapY = p.rowBytes - p.rowBytes * kSize;
    p.pixels = reinterpret_cast<const uint8_t*>(source().data());
    p.count = kRun;
    p.dest = dest;
    return p;
}

void BM_BilinearRowPacked(benchmark::State& state) {
    std::vector<uint32_t> out(kRun);
    for (auto _ : state) {
        // Built anew for each call, so every row starts at the same source position. The cost of
        // filling the record is part of the figure.
        BilinearRowParams p = rowParams(out.data());
        sampleBilinearRowPacked(p);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRun);
}

void BM_BilinearRowWide(benchmark::State& state) {
    std::vector<uint64_t> out(kRun);
    for (auto _ : state) {
        BilinearRowParams p = rowParams(out.data());
        sampleBilinearRowWide(p);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRun);
}

void BM_PerspectiveSmooth(benchmark::State& state) {
    PerspectiveFillRecord r;
    r.planes[0][0] = 0.7f * 65536;
    r.planes[1][1] = 0.7f * 65536;
    r.planes[2][0] = 0.001f;
    r.planes[2][2] = 1.0f;
    // 255 * 65536 - 1 is the last 16.16 position before column 255, so a sample there still has a
    // right-hand neighbour inside the bitmap.
    r.maxU = (kSize - 1) * 65536 - 1;
    r.maxV = r.maxU;
    std::vector<WideColor> out(kRun);
    for (auto _ : state) {
        ProjectiveSpanParams p;
        PerspectiveFill::startSpan(r, 0, 40, p);
        PerspectiveFill::sample32(p, reinterpret_cast<const uint8_t*>(source().data()), kSize * 4, kRun, out.data(),
                                  true, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRun);
}

void BM_BoxFilter4to1(benchmark::State& state) {
    SamplerBitmap b{SamplerBitmap::kArgb, kSize, kSize, kSize * 4, reinterpret_cast<const uint8_t*>(source().data()),
                    nullptr};
    BoxFilterSpan span{&b, false, 0, 0x40000, 0, 0, 0x40000};
    std::vector<WideColor> out(64);
    for (auto _ : state) {
        // Set inside the loop, so each call starts from the same point whatever the last one did
        // to them. At 0x40000 (4.0 in 16.16) per output pixel, 64 pixels cover 64 * 4 = 256 source
        // columns, the full width.
        int32_t sx = 0x1000, sy = 0x2000;
        BitmapFill::sampleBoxFiltered(span, sx, sy, 64, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}

} // namespace

BENCHMARK(BM_BilinearRowPacked);
BENCHMARK(BM_BilinearRowWide);
BENCHMARK(BM_PerspectiveSmooth);
BENCHMARK(BM_BoxFilter4to1);

// The rasteriser's row and matrix loops beside the block kernels that can
// stand in for them: matrix concatenation (the plain fixed product, the
// rounded product written inline, the block kernel), the opaque row copy
// of a 32-bit span (the per-pixel alpha or against the block kernel, in
// place) and source over on a 32-bit row (unpack, compose, pack against
// pack and the block blend). Each figure is per row of `range(0)` pixels
// (per product for the matrices). Whole paints with the kernels on and off:
// BM_PaintOverTarget of raster_fill.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/base/VectorKernels.h"
#include "render/raster/BlendModes.h"
#include "render/raster/Matrix.h"

using namespace coreplayer;

namespace {

MATRIX rotated() {
    MATRIX m{};
    m.a = 56756, m.b = 32768, m.c = -32768, m.d = 56756, m.tx = 1200, m.ty = -340, m.mode = 0;
    return m;
}

// 0 plain fixed product, 1 the rounded product inline, 2 the block kernel.
void BM_ConcatForms(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    MATRIX a = rotated(), b = rotated(), out;
    KernelMatrix ka{a.a, a.b, a.c, a.d, a.tx, a.ty, a.mode}, kb = ka, kout{};
    MATRIX::setVectorConcat(form == 1);
    for (auto _ : state) {
        if (form == 2) {
            benchmark::DoNotOptimize(concatMatrixVector(ka, kb, kout));
            benchmark::DoNotOptimize(kout);
        } else {
            MATRIX::concat(a, b, out);
            benchmark::DoNotOptimize(out);
        }
    }
    MATRIX::setVectorConcat(false);
}
BENCHMARK(BM_ConcatForms)->Arg(0)->Arg(1)->Arg(2);

std::vector<uint32_t> premultipliedRow(size_t n, uint32_t seed, int alphas) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> row(n);
    for (auto& p : row) {
        uint32_t v = rng();
        uint32_t a = v >> 24;
        if (alphas == 1) a = 255;
        if (alphas == 2) a = (v & 3) == 0 ? 0 : ((v & 3) == 1 ? 255 : a);
        auto ch = [&](int s) { return ((v >> s) & 255) * a / 255; };
        p = a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
    }
    return row;
}

// The alpha or of an opaque 32-bit span after its pack: the plain loop (0)
// against the block copy in place (1).
void BM_OpaqueRowOr(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool kernel = state.range(1) != 0;
    std::vector<uint32_t> row = premultipliedRow(n + 3, 7, 0);
    uint32_t* out = row.data() + 1; // rows start anywhere in the target
    for (auto _ : state) {
        if (kernel)
            copyRowOpaqueVector(RowJob{out, out, n});
        else
            for (size_t i = 0; i < n; ++i) out[i] |= 0xff000000u;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpaqueRowOr)->Args({64, 0})->Args({64, 1})->Args({1024, 0})->Args({1024, 1});

// Source over a 32-bit row: unpack, compose, pack (0) against pack and the
// block blend (1). range(2): 0 random alphas, 1 opaque, 2 mixed runs.
void BM_OverRow(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool kernel = state.range(1) != 0;
    std::vector<uint32_t> srcWords = premultipliedRow(n, 11, static_cast<int>(state.range(2)));
    std::vector<WideColor> source(n), work(n);
    unpackPixels32(source.data(), srcWords.data(), static_cast<int32_t>(n));
    std::vector<uint32_t> target = premultipliedRow(n, 13, 0), packed(n);
    const std::vector<uint32_t> start = target;
    for (auto _ : state) {
        // The same fresh destination for both forms (its copy is in both figures).
        std::copy(start.begin(), start.end(), target.begin());
        if (kernel) {
            packPixels32(packed.data(), source.data(), static_cast<int32_t>(n));
            blendRowVector(RowJob{target.data(), packed.data(), n});
        } else {
            unpackPixels32(work.data(), target.data(), static_cast<int32_t>(n));
            compositeSpanOver(source.data(), work.data(), static_cast<int32_t>(n));
            packPixels32(target.data(), work.data(), static_cast<int32_t>(n));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OverRow)
    ->Args({64, 0, 0})->Args({64, 1, 0})
    ->Args({1024, 0, 0})->Args({1024, 1, 0})
    ->Args({1024, 0, 1})->Args({1024, 1, 1})
    ->Args({1024, 0, 2})->Args({1024, 1, 2});


} // namespace

// BitmapData throughput in pixels per second: copyPixels (plain, merging,
// through an alpha bitmap), drawing one bitmap into another (the plain
// copy, a scaled nearest draw, a smoothed rotated draw), threshold and
// flood fill.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "render/bitmap/BitmapDataImpl.h"

using namespace coreplayer;

namespace {

// The side of each bitmap in pixels; one pass counts as 512 * 512 = 262144 items.
constexpr int kSize = 512;

using Bitmap = std::unique_ptr<BitmapDataImpl, void (*)(BitmapDataImpl*)>;

// The deleter calls `release` in place of `delete`, because the bitmap manages its own lifetime.
// Callers give each bitmap its own seed, so source, destination and mask are not filled from the
// same one.
Bitmap noisy(bool transparent, int32_t seed) {
    Bitmap b(new BitmapDataImpl(kSize, kSize, transparent, 0), [](BitmapDataImpl* p) { p->release(); });
    b->noise(seed, 0, 255, 15, false);
    return b;
}

void BM_CopyPixels(benchmark::State& state) {
    // The argument is a pair of bits: 1 merges, 2 goes through the alpha bitmap, 3 does both.
    bool merge = state.range(0) & 1, alpha = state.range(0) & 2;
    Bitmap src = noisy(true, 1), dst = noisy(true, 2), mask = noisy(true, 3);
    for (auto _ : state) {
        // The destination is not restored between iterations, so a merge works on the result of
        // the one before.
        SRECT r = dst->copyPixels(*src, src->bounds(), 0, 0, alpha ? mask.get() : nullptr, 0, 0, merge);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
    state.SetLabel(std::string(merge ? "merge" : "replace") + (alpha ? " alpha bitmap" : ""));
}
BENCHMARK(BM_CopyPixels)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_DrawBitmap(benchmark::State& state) {
    Bitmap src = noisy(true, 4), dst = noisy(false, 5);
    ColorTransform ct{};
    ColorTransform::setIdentity(ct);
    double identity[6] = {1, 0, 0, 1, 0, 0};
    double scaled[6] = {1.7, 0, 0, 1.3, 3, 2};
    double angle = 0.4;
    // A rotation by 0.4 radians, with the shift in the last two entries. The turned square no
    // longer covers the whole destination.
    double rotated[6] = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 100, -50};
    const double* m = state.range(0) == 0 ? identity : state.range(0) == 1 ? scaled : rotated;
    bool smooth = state.range(0) == 2;
    for (auto _ : state)
        dst->drawBitmap(src->surface(), m, ct, dst->bounds(), smooth);
    // The rate is per pixel of the full bitmap area, also for the rotated draw, which reaches only
    // part of it.
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
    state.SetLabel(state.range(0) == 0 ? "plain copy" : state.range(0) == 1 ? "scaled nearest" : "rotated smoothed");
}
BENCHMARK(BM_DrawBitmap)->Arg(0)->Arg(1)->Arg(2);

void BM_Threshold(benchmark::State& state) {
    // The source is separate from the destination, so the result of one pass does not become the
    // input of the next.
    Bitmap src = noisy(true, 6), dst = noisy(true, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(dst->threshold(*src, src->bounds(), 0, 0, 0x00800000, 0xff00ff00, 0x00ff0000, 1, true));
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_Threshold);

void BM_FloodFill(benchmark::State& state) {
    // Starts in one solid colour, so the fill from the centre reaches the whole bitmap.
    Bitmap b(new BitmapDataImpl(kSize, kSize, false, 0xff000000), [](BitmapDataImpl* p) { p->release(); });
    uint32_t colours[2] = {0xffff0000, 0xff0000ff};
    int i = 0;
    for (auto _ : state) {
        SRECT changed;
        SRECT::setEmpty(changed);
        // The colours alternate, red then blue, so each pass finds an area of the other colour;
        // with a single colour, later passes would have nothing left to change.
        benchmark::DoNotOptimize(b->floodFill(kSize / 2, kSize / 2, colours[i++ & 1], changed));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}
BENCHMARK(BM_FloodFill);

} // namespace

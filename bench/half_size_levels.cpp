// The cost a frame of a BitmapData written every frame and shown below half
// its size: each write moves the surface's version, so the next reduced draw
// makes its half-size levels again. Measured: levels 1 (shown between 1/2
// and 1/4) and 1..2 (between 1/4 and 1/8) of square ARGB bitmaps, the time a
// frame is the time of one iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/raster/HalfSizeLevels.h"

using namespace coreplayer;

namespace {

std::vector<uint32_t> randomWords(int32_t w, int32_t h) {
    std::vector<uint32_t> v(size_t(w) * size_t(h));
    uint32_t n = 7;
    for (auto& p : v) {
        n = n * 1664525u + 1013904223u;
        const uint32_t a = n >> 24;
        // Premultiplied: no channel above alpha.
        uint32_t r = (n >> 16) & 0xff, g = (n >> 8) & 0xff, b = n & 0xff;
        r = r * a / 255, g = g * a / 255, b = b * a / 255;
        p = a << 24 | r << 16 | g << 8 | b;
    }
    return v;
}

SamplerBitmap argb(std::vector<uint32_t>& words, int32_t w, int32_t h) {
    SamplerBitmap b;
    b.format = SamplerBitmap::kArgb;
    b.width = w;
    b.height = h;
    b.rowBytes = w * 4;
    b.pixels = reinterpret_cast<const uint8_t*>(words.data());
    return b;
}

class Identified : public RFillBitmap {
public:
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    RPixelsIdentity pixelsIdentity() const override { return {key.value(), version}; }
    RPixelsKey key;
    uint64_t version = 1;
};

// The levels made whole: a write a frame, then the reduced draw asks for level `state.range(1)`.
void BM_LevelsAfterAWrite(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const int deepest = int(state.range(1));
    std::vector<uint32_t> words = randomWords(side, side);
    SamplerBitmap top = argb(words, side, side);
    uint32_t frame = 0;
    for (auto _ : state) {
        words[(frame++ * 7919u) % words.size()] ^= 0x00010101u; // the frame's write
        HalfSizeChain chain;                                     // the version moved
        benchmark::DoNotOptimize(chain.level(top, deepest));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_LevelsAfterAWrite)
    ->Args({256, 1})
    ->Args({512, 1})
    ->Args({1024, 1})
    ->Args({2048, 1})
    ->Args({1024, 2})
    ->Args({2048, 2})
    ->Unit(benchmark::kMicrosecond);

// The kept levels brought up to date: a 64 x 64 rectangle written a frame
// and told, then the reduced draw asks for level `state.range(1)`.
void BM_LevelsAfterAToldWrite(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const int deepest = int(state.range(1));
    std::vector<uint32_t> words = randomWords(side, side);
    SamplerBitmap top = argb(words, side, side);
    Identified bitmap;
    halfSizeChainFor(bitmap, top)->level(top, deepest);
    uint32_t frame = 0;
    for (auto _ : state) {
        const int32_t x = int32_t((frame * 7919u) % uint32_t(side - 64)), y = int32_t((frame * 104729u) % uint32_t(side - 64));
        frame++;
        for (int32_t r = y; r < y + 64; r++)
            words[size_t(r) * size_t(side) + size_t(x)] ^= 0x00010101u;
        noteHalfSizeChange(bitmap.key.value(), bitmap.version, bitmap.version + 1, x, y, x + 64, y + 64);
        bitmap.version++;
        benchmark::DoNotOptimize(halfSizeChainFor(bitmap, top)->level(top, deepest));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_LevelsAfterAToldWrite)->Args({1024, 1})->Args({2048, 2})->Unit(benchmark::kMicrosecond);

} // namespace

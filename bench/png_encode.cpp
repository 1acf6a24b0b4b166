// PNG encoding throughput of a photo-like 32-bit surface, normal (adaptive
// filters, level 9) and fast (no filters, level 1), in source megabytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/bitmap/PngEncoder.h"

using namespace coreplayer;

namespace {

struct Surface : PngSurface {
    int w, h;
    std::vector<uint32_t> px;
    // The width is widened to size_t before the product, so the pixel count is not computed in
    // int.
    Surface(int w, int h) : w(w), h(h), px(size_t(w) * h) {
        uint32_t noise = 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The noise adds 0 to 7 to red and green, taken from different bits. Red thus
                // stays within 28 to 235 and needs no mask before packing, while blue wraps: x + y
                // = 400 gives 144.
                noise = noise * 1664525u + 1013904223u;
                uint32_t r = uint32_t(128 + 100 * std::sin(x * 0.03) + (noise >> 29));
                uint32_t g = uint32_t(128 + 100 * std::cos(y * 0.02) + ((noise >> 26) & 7));
                uint32_t b = uint32_t((x + y) & 255);
                px[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
    }
    bool lockBits() override { return true; }
    void unlockBits() override {}
    int32_t format() const override { return 2; }
    const uint8_t* pixelAddress(int32_t x, int32_t y) const override {
        return reinterpret_cast<const uint8_t*>(px.data() + size_t(y) * w + x);
    }
    // Rows have no padding, which must agree with the index computed in pixelAddress.
    int32_t rowBytes() const override { return w * 4; }
};

struct Sink : PngByteSink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    // Only the position is rewound. The storage keeps its size, so later iterations write into
    // memory that is already there instead of timing its growth.
    bool begin(PngSurface&) override {
        pos = 0;
        return true;
    }
    bool write(const uint8_t* b, size_t n) override {
        // Grows only when a write passes the end; after a seek back, bytes are replaced in place.
        // With 100 bytes stored, writing 4 at position 8 changes bytes 8 to 11 and leaves the size
        // alone.
        if (pos + n > bytes.size()) bytes.resize(pos + n);
        std::memcpy(bytes.data() + pos, b, n);
        pos += n;
        return true;
    }
    int64_t position() override { return int64_t(pos); }
    void seek(int64_t p) override { pos = size_t(p); }
    int32_t finish() override { return 1; }
};

void encode(benchmark::State& state, bool fast) {
    Surface s(512, 512);
    Sink sink;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodePNG(s, {0, 512, 0, 512}, sink, fast));
    }
    // One iteration counts as 1048576 source bytes, whatever the size of the PNG.
    state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * 4);
    // Since begin rewinds the position, this is where the last encode left it, not a total over
    // the iterations.
    state.counters["bytes_out"] = double(sink.pos);
}

void BM_PngEncodeNormal(benchmark::State& state) { encode(state, false); }
void BM_PngEncodeFast(benchmark::State& state) { encode(state, true); }

} // namespace

BENCHMARK(BM_PngEncodeNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeFast)->Unit(benchmark::kMillisecond);

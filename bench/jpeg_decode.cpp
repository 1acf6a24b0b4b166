// JPEG decode throughput of a photo-like 512 x 512 image, baseline and
// progressive: the bitmap tag decoder (ARGB words) beside libjpeg alone
// decoding to packed RGB, in output megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "render/bitmap/JpegBitmap.h"
#include "tests/support/JpegWriter.h"

using namespace coreplayer;

namespace {

constexpr int kSide = 512;

// The picture is computed from the coordinates alone, so both benchmarks decode the same bytes for
// the same progressive setting.
std::vector<uint8_t> makeImage(bool progressive) {
    return qeltest::writeJpeg(kSide, kSide, 3, progressive, 85, [](int x, int y, int c) {
        // The products wrap as unsigned 32-bit values, and the shift keeps the top five bits, so
        // the noise lies between 0 and 31.
        uint32_t noise = uint32_t(x * 1103515245u + y * 12345u) >> 27;
        return c == 0 ? int(128 + 100 * std::sin(x * 0.03)) + int(noise)
               : c == 1 ? int(128 + 100 * std::cos(y * 0.02)) + int(noise & 7)
                        : (x + y) & 255;
    });
}

void BM_JpegBitmapDecode(benchmark::State& state) {
    std::vector<uint8_t> jpeg = makeImage(state.range(0) != 0);
    for (auto _ : state) {
        std::string error;
        auto b = JpegBitmap::decode(JpegBitmap::kDefineBitsJpeg2, jpeg.data(), jpeg.size(), nullptr, 0, error);
        if (!b) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(b);
    }
    // The counter is scaled by the iteration count and divided by the time. One image is 0.262144
    // megapixels, so 2 ms per decode reads as about 131.
    state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LibjpegAloneDecode(benchmark::State& state) {
    std::vector<uint8_t> jpeg = makeImage(state.range(0) != 0);
    // One output buffer serves all iterations, so its allocation is not timed.
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 3);
    for (auto _ : state) {
        jpeg_decompress_struct c{};
        jpeg_error_mgr err{};
        // The error handler must be in place before the decompressor is created, since creation
        // can already report through it. The standard handler ends the process on a fatal error.
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, jpeg.data(), jpeg.size());
        jpeg_read_header(&c, TRUE);
        // Reading the header fills in the default output settings, so the colour space is set
        // after it and before decompression starts.
        c.out_color_space = JCS_RGB;
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            // The library advances output_scanline as rows are read. Row 100 therefore starts at
            // byte 153600, 100 rows of 1536 bytes.
            JSAMPROW r = pixels.data() + size_t(c.output_scanline) * kSide * 3;
            jpeg_read_scanlines(&c, &r, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_JpegBitmapDecode)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegAloneDecode)->Arg(0)->Arg(1)->ArgName("progressive")->Unit(benchmark::kMillisecond);

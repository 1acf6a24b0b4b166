// JPEG XR decode throughput of a photo-like 512 x 512 image, opaque and with
// a separate alpha plane, lossless and quantised: the reader (premultiplied
// ARGB words) beside jxrlib alone decoding to its native format, in output
// megapixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/bitmap/JpegXrImageReader.h"
#include "tests/support/JxrWriter.h"

using namespace coreplayer;

namespace {

constexpr int kSide = 512;

// Kind 0 gives Bgr24 pixels at quantisation 1, while kind 3 gives Bgra32Planar pixels at
// quantisation 30. The same kind yields the same file for both decoders.
std::vector<uint8_t> makeImage(int64_t kind) {
    const bool alpha = kind & 1;
    const int quantisation = kind & 2 ? 30 : 1;
    return qeltest::writeJxr(kSide, kSide, alpha ? qeltest::JxrPixels::Bgra32Planar : qeltest::JxrPixels::Bgr24,
                             quantisation, [](int x, int y, int c) {
                                 uint32_t noise = uint32_t(x * 1103515245u + y * 12345u) >> 27;
                                 // Channel 3 is the alpha ramp, which rises by 2 per pixel and
                                 // starts again every 128 columns, so the alpha plane holds real
                                 // variation.
                                 return c == 0   ? int(128 + 100 * std::sin(x * 0.03)) + int(noise)
                                        : c == 1 ? int(128 + 100 * std::cos(y * 0.02)) + int(noise & 7)
                                        : c == 2 ? (x + y) & 255
                                                 : (x * 2) & 255;
                             });
}

// Both benchmarks report through this one function, so their rates rest on the same pixel count
// whatever the number of channels.
void setCounters(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(double(kSide) * kSide * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JpegXrReaderDecode(benchmark::State& state) {
    const std::vector<uint8_t> file = makeImage(state.range(0));
    if (file.empty()) return state.SkipWithError("the encoder failed");
    for (auto _ : state) {
        JpegXrImageReader reader(file.data(), file.size());
        ImagePixels out;
        // The header has to be read before the pixels. If it fails, decode is not called and the
        // reader's own error text becomes the reason for the skip.
        if (!reader.readHeader() || !reader.decode(out)) return state.SkipWithError(reader.error().c_str());
        benchmark::DoNotOptimize(out.argb.data());
    }
    setCounters(state);
}

void BM_JxrlibAloneDecode(benchmark::State& state) {
    std::vector<uint8_t> file = makeImage(state.range(0));
    if (file.empty()) return state.SkipWithError("the encoder failed");
    const bool alpha = state.range(0) & 1;
    // The native rows are packed, 2048 bytes with alpha and 1536 without.
    const size_t stride = size_t(kSide) * (alpha ? 4 : 3);
    std::vector<uint8_t> pixels(stride * kSide);
    for (auto _ : state) {
        PKImageDecode* d = nullptr;
        struct WMPStream* stream = nullptr;
        PKImageDecode_Create_WMP(&d);
        CreateWS_Memory(&stream, file.data(), file.size());
        // With the decoder owning the stream, releasing the decoder at the end of the pass closes
        // the stream too, so no separate close is needed.
        d->fStreamOwner = 1;
        d->Initialize(d, stream);
        // The alpha mode is chosen after Initialize and before Copy does the decoding: 2 asks for
        // colour together with alpha, 0 for colour alone.
        d->WMP.wmiSCP.uAlphaMode = alpha ? 2 : 0;
        // The rectangle is given as x, y, width and height and covers the whole image.
        PKRect rect{0, 0, kSide, kSide};
        if (Failed(d->Copy(d, &rect, pixels.data(), U32(stride)))) state.SkipWithError("jxrlib failed");
        PKImageDecode_Release(&d);
        benchmark::DoNotOptimize(pixels.data());
    }
    setCounters(state);
}

} // namespace

// kind: bit 0 alpha plane, bit 1 quantised.
BENCHMARK(BM_JpegXrReaderDecode)->DenseRange(0, 3)->ArgName("kind")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JxrlibAloneDecode)->DenseRange(0, 3)->ArgName("kind")->Unit(benchmark::kMillisecond);

// The video decoders beside ffmpeg's single-threaded decoders on the same
// streams: Sorenson H.263 at 640x480, screen video at 1024x768, and the
// colour conversion of a 640x480 picture. ffmpeg's figures come from timing
// its own process over the stream (start-up included, so they flatter ours
// slightly less on short streams); each benchmark reports frames per second.
#include "tests/media/codecs/VideoReference.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/VideoDecoder.h"
#include "media/codecs/YuvToRgb.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

using namespace coreplayer;

namespace {

struct Stream {
    std::string flv;
    std::vector<std::vector<uint8_t>> messages;
};

const Stream& stream(const std::string& codecArgs, int w, int h, const char* source) {
    static std::map<std::string, Stream> made;
    const std::string key = codecArgs + std::to_string(w);
    auto found = made.find(key);
    if (found != made.end()) return found->second;
    Stream s;
    s.flv = videoref::scratchDir() + "/v.flv";
    videoref::ffmpeg(std::string("-f lavfi -i ") + source + "=size=" + std::to_string(w) + "x" + std::to_string(h) +
                     ":rate=25 -frames:v 100 " + codecArgs + " " + s.flv);
    s.messages = videoref::flvVideoMessages(videoref::readFile(s.flv));
    return made.emplace(key, std::move(s)).first->second;
}

void decodeAll(benchmark::State& state, const Stream& s, int codec) {
    if (s.messages.empty()) {
        state.SkipWithError("ffmpeg could not write the stream");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<VideoFrameDecoder> dec = createVideoFrameDecoder(codec);
        for (const auto& m : s.messages) benchmark::DoNotOptimize(decodeFlvVideoMessage(*dec, m.data(), m.size()));
    }
    state.counters["fps"] = benchmark::Counter(double(s.messages.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ffmpegDecode(benchmark::State& state, const Stream& s) {
    if (s.messages.empty()) {
        state.SkipWithError("ffmpeg could not write the stream");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(videoref::ffmpeg("-threads 1 -i " + s.flv + " -pix_fmt bgra -f null -"));
    state.counters["fps"] = benchmark::Counter(double(s.messages.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SorensonDecode640(benchmark::State& state) { decodeAll(state, stream("-c:v flv1 -g 50", 640, 480, "testsrc2"), 2); }
void BM_FfmpegSorenson640(benchmark::State& state) { ffmpegDecode(state, stream("-c:v flv1 -g 50", 640, 480, "testsrc2")); }
void BM_ScreenDecode1024(benchmark::State& state) { decodeAll(state, stream("-c:v flashsv -g 50", 1024, 768, "testsrc"), 3); }
void BM_FfmpegScreen1024(benchmark::State& state) { ffmpegDecode(state, stream("-c:v flashsv -g 50", 1024, 768, "testsrc")); }

void BM_YuvToRgb640(benchmark::State& state) {
    std::vector<uint8_t> y(640 * 480), c(320 * 240 * 2);
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7);
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i * 13);
    YuvPlanes p{y.data(), c.data(), c.data() + 320 * 240, nullptr, 640, 320, 0};
    YuvToRgbTable table;
    std::vector<uint32_t> out(640 * 480);
    for (auto _ : state) {
        convertYuvPicture(table, p, 640, 480, out.data(), 640);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SorensonDecode640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegSorenson640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenDecode1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegScreen1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YuvToRgb640);

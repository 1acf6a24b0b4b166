// The video decoders beside ffmpeg's single-threaded decoders on the same
// streams: Sorenson H.263 and VP6 at 640x480, screen video at 1024x768, and
// the colour conversion of a 640x480 picture. ffmpeg writes no VP6, so that
// stream comes from the test writer (a key picture every 25, the inter
// pictures' payloads sparse, as coded video mostly is). ffmpeg's figures come from timing
// its own process over the stream (start-up included, so they flatter ours
// slightly on short streams; user_ms is the time ffmpeg reports for itself);
// each benchmark reports frames per second.
// The encoder's figure is to be read against 15 frames a second of camera.
#include "tests/media/codecs/VideoReference.h"
#include "tests/support/Vp6Writer.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/H263Encoder.h"
#include "media/codecs/VideoDecoder.h"
#include "media/codecs/YuvToRgb.h"
#include "player/kit/CpuWorkerPool.h"
#include "tests/support/ProcessHeap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

// The user time one-threaded ffmpeg reports for itself (-benchmark) over
// `arguments` into a null output; -1 when it does not run.
double ffmpegUserSeconds(const std::string& arguments) {
    const std::string command =
        "ffmpeg -hide_banner -benchmark -threads 1 " + arguments + " -f null - 2>&1 < /dev/null";
    double seconds = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p))
            if (const char* u = std::strstr(line, "bench: utime=")) seconds = std::atof(u + 13);
        pclose(p);
    }
    return seconds;
}

// The counter user_ms is ffmpeg's own user time for one pass, without its
// process start-up (a separate run after the timed ones).
void ffmpegDecode(benchmark::State& state, const Stream& s) {
    if (s.messages.empty()) {
        state.SkipWithError("ffmpeg could not write the stream");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(videoref::ffmpeg("-threads 1 -i " + s.flv + " -pix_fmt bgra -f null -"));
    state.counters["fps"] = benchmark::Counter(double(s.messages.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["user_ms"] = 1000 * ffmpegUserSeconds("-i " + s.flv + " -pix_fmt bgra");
}

// 100 VP6 pictures of 640x480 (40 x 30 macroblocks) from the test writer.
const Stream& vp6Stream() {
    static Stream s;
    if (!s.messages.empty()) return s;
    std::mt19937 rng(7);
    for (int i = 0; i < 100; ++i) {
        const vp6writer::Picture p = vp6writer::benchPicture(i);
        s.messages.push_back(vp6writer::message(p.key, vp6writer::picture(p, rng)));
    }
    s.flv = videoref::scratchDir() + "/vp6.flv";
    const std::vector<uint8_t> file = vp6writer::flv(s.messages);
    if (FILE* f = std::fopen(s.flv.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    return s;
}

void BM_Vp6Decode640(benchmark::State& state) { decodeAll(state, vp6Stream(), 4); }
void BM_FfmpegVp6_640(benchmark::State& state) { ffmpegDecode(state, vp6Stream()); }

void BM_SorensonDecode640(benchmark::State& state) { decodeAll(state, stream("-c:v flv1 -g 50", 640, 480, "testsrc2"), 2); }
void BM_FfmpegSorenson640(benchmark::State& state) { ffmpegDecode(state, stream("-c:v flv1 -g 50", 640, 480, "testsrc2")); }
void BM_ScreenDecode1024(benchmark::State& state) { decodeAll(state, stream("-c:v flashsv -g 50", 1024, 768, "testsrc"), 3); }
void BM_FfmpegScreen1024(benchmark::State& state) { ffmpegDecode(state, stream("-c:v flashsv -g 50", 1024, 768, "testsrc")); }

// Converts a patterned picture of w x h with `convert` each iteration.
template <class Convert>
void convertPattern(benchmark::State& state, int32_t w, int32_t h, Convert convert) {
    const int32_t cw = w / 2, ch = h / 2;
    std::vector<uint8_t> y(size_t(w) * h), c(size_t(cw) * ch * 2);
    for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(i * 7);
    for (size_t i = 0; i < c.size(); ++i) c[i] = uint8_t(i * 13);
    const YuvPlanes p{y.data(), c.data(), c.data() + size_t(cw) * ch, nullptr, w, cw, 0};
    const YuvToRgbTable table;
    std::vector<uint32_t> out(size_t(w) * h);
    for (auto _ : state) {
        convert(table, p, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_YuvToRgb640(benchmark::State& state) {
    convertPattern(state, 640, 480, [](const YuvToRgbTable& t, const YuvPlanes& p, uint32_t* out) {
        convertYuvPicture(t, p, 640, 480, out, 640);
    });
}

// A tall picture (1280x720) converted by the caller alone (argument 0) or
// split over the caller and three or seven workers (arguments 3 and 7).
void BM_TallYuvToRgb720(benchmark::State& state) {
    // Workers run inside the collector's heap.
    static qeltest::ProcessHeap heap;
    static BackgroundThreadManager pool(16);
    const int32_t workers = int32_t(state.range(0));
    convertPattern(state, 1280, 720, [&](const YuvToRgbTable& t, const YuvPlanes& p, uint32_t* out) {
        convertVideoPicture(t, p, 1280, 720, out, 1280, &pool, workers);
    });
}

// ffmpeg's conversion of the same size (yuv420p to bgra, one thread): its
// user time over 300 pictures with the conversion less its time without.
void BM_FfmpegYuvToRgb640(benchmark::State& state) {
    static const std::string raw = [] {
        const std::string path = videoref::scratchDir() + "/640.yuv";
        videoref::ffmpeg("-f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 300 -pix_fmt yuv420p -f rawvideo " + path);
        return path;
    }();
    auto userSeconds = [&](const char* output) {
        return ffmpegUserSeconds("-f rawvideo -pix_fmt yuv420p -s 640x480 -i " + raw + " " + output);
    };
    double total = 0;
    for (auto _ : state) {
        const double with = userSeconds("-pix_fmt bgra"), without = userSeconds("");
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg could not convert");
            return;
        }
        total += std::max(1e-6, with - without);
    }
    state.counters["fps"] = double(300 * state.iterations()) / total;
}

// The encoder on a moving pattern at 320x240: a key picture every 15.
void BM_SorensonEncode320(benchmark::State& state) {
    std::vector<uint32_t> frame(320 * 240);
    H263Encoder enc;
    enc.create(320, 240);
    enc.setDisposableInterval(1);
    std::vector<uint8_t> out;
    int n = 0;
    for (auto _ : state) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                frame[size_t(y) * 320 + x] = 0xFF000000u | uint32_t(((x + n) ^ y) & 255) << 16 | uint32_t((x * 3 + n) & 255) << 8 | uint32_t(y);
        benchmark::DoNotOptimize(enc.encode(frame.data(), 320, n % 15 == 0, 6, out));
        ++n;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SorensonEncode320);
BENCHMARK(BM_SorensonDecode640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegSorenson640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vp6Decode640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegVp6_640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenDecode1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegScreen1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YuvToRgb640);
BENCHMARK(BM_TallYuvToRgb720)->Arg(0)->Arg(3)->Arg(7)->UseRealTime();
BENCHMARK(BM_FfmpegYuvToRgb640)->Iterations(5)->Unit(benchmark::kMillisecond);

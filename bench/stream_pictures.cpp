// A stream's pictures from its decode thread to its Video feed, as the
// stream takes them once a frame: 1080p H.264 from ffmpeg (B-pictures, a
// key picture every 50) and 640x480 VP6 from the test writer, at 60 frames
// a second. With the decoder's storage recycled (each shown or dropped
// picture's pixels or plane copies serve the next picture) and without it
// (every picture allocated and cleared anew). Counters per frame: the
// operator-new allocations and bytes, and the largest heap held at once
// over a run (peak_live_mb, libavcodec's own buffers aside: they are the
// same either way).
#include "media/AvcDecodeThread.h"
#include "media/FlvReader.h"
#include "media/codecs/VideoDecoder.h"
#include "player/VideoService.h"
#include "tests/media/codecs/VideoReference.h"
#include "tests/support/Vp6Writer.h"

#include "bench/LiveHeap.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace {

using namespace qelmedia;

struct Message {
    std::vector<uint8_t> data;
    int64_t pts = 0, dts = 0;
};

std::vector<Message> h264Stream() {
    static std::vector<Message> made;
    if (!made.empty()) return made;
    const std::string file = videoref::scratchDir() + "/pictures1080.flv";
    videoref::ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=60 -frames:v 120 -c:v libx264 -preset ultrafast "
                     "-bf 2 -g 50 -pix_fmt yuv420p " + file);
    const std::vector<uint8_t> bytes = videoref::readFile(file);
    FlvStreamParser parser;
    parser.reset(true);
    parser.push(bytes.data(), bytes.size());
    FlvTag t;
    while (parser.next(t) == FlvRead::kOk)
        if (t.isVideo() && t.data.size() > 1) made.push_back({t.data, int64_t(t.presentationTime()), int64_t(t.timestamp)});
    return made;
}

struct SoftwareFactory final : coreplayer::VideoDecoderFactory {
    std::unique_ptr<coreplayer::VideoFrameDecoder> create(int32_t codec) override {
        return coreplayer::createVideoFrameDecoder(codec);
    }
};

std::vector<Message> vp6Stream() {
    static std::vector<Message> made;
    if (!made.empty()) return made;
    std::mt19937 rng(7);
    for (int i = 0; i < 120; ++i) {
        const vp6writer::Picture p = vp6writer::benchPicture(i % 100);
        const int64_t ms = int64_t(i) * 1000 / 60;
        made.push_back({vp6writer::message(p.key, vp6writer::picture(p, rng)), ms, ms});
    }
    return made;
}

// One play: messages handed over ahead of their time as the stream does
// (H.264 250 ms, the others 100 ms), one picture taken a frame and shown.
void play(benchmark::State& state, const std::vector<Message>& messages, int codec, bool recycle) {
    if (messages.empty()) {
        state.SkipWithError("no stream (ffmpeg with libx264 needed)");
        return;
    }
    static SoftwareFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    PictureRecycler::setEnabled(recycle);
    const double ahead = codec == coreplayer::kVideoCodecH264 ? 250 : 100;
    long allocations = 0;
    long long bytes = 0, peak = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto thread = codec == coreplayer::kVideoCodecH264
                          ? std::make_unique<AvcDecodeThread>()
                          : std::make_unique<AvcDecodeThread>(std::make_unique<SoftwarePictureDecoder>(codec));
        coreplayer::VideoFeed feed;
        liveheap::resetPeak();
        const long a0 = liveheap::allocations.load();
        const long long b0 = liveheap::bytes.load(), live0 = liveheap::live.load();
        state.ResumeTiming();
        size_t next = 0;
        bool drained = false;
        const int64_t end = messages.back().pts + 100;
        for (int frame = 0; double(frame) * 1000 / 60 <= double(end); frame++) {
            const double t = double(frame) * 1000 / 60;
            while (next < messages.size() && double(messages[next].dts) <= t + ahead) {
                thread->decode(messages[next].data.data(), messages[next].data.size(), messages[next].pts,
                               messages[next].dts);
                next++;
            }
            if (next == messages.size() && !drained) {
                thread->drain();
                drained = true;
            }
            if (thread->batchNeededBy(t)) thread->start();
            coreplayer::VideoPicture picture;
            if (thread->take(t, picture)) {
                feed.present(picture);
                if (recycle) thread->recycle(std::move(picture));
            }
            thread->start();
            frames++;
        }
        thread->wait();
        state.PauseTiming();
        allocations += liveheap::allocations.load() - a0;
        bytes += liveheap::bytes.load() - b0;
        peak = std::max(peak, liveheap::peak.load() - live0);
        thread.reset();
        state.ResumeTiming();
    }
    PictureRecycler::setEnabled(true);
    coreplayer::setVideoDecoderFactory(nullptr);
    const double n = double(std::max<int64_t>(frames, 1));
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["alloc_mb_per_frame"] = double(bytes) / n / 1048576.0;
    state.counters["peak_live_mb"] = double(peak) / 1048576.0;
    state.counters["ms_per_frame"] = benchmark::Counter(n / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_H264_1080_Recycled(benchmark::State& s) { play(s, h264Stream(), coreplayer::kVideoCodecH264, true); }
void BM_H264_1080_Allocated(benchmark::State& s) { play(s, h264Stream(), coreplayer::kVideoCodecH264, false); }
void BM_Vp6_640_Recycled(benchmark::State& s) { play(s, vp6Stream(), coreplayer::kVideoCodecVp6, true); }
void BM_Vp6_640_Allocated(benchmark::State& s) { play(s, vp6Stream(), coreplayer::kVideoCodecVp6, false); }

} // namespace

BENCHMARK(BM_H264_1080_Recycled)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_H264_1080_Allocated)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Vp6_640_Recycled)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_Vp6_640_Allocated)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

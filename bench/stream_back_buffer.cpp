// What a server play keeps of what it has played (its back lists, for
// in-buffer seeks and steps) on a long stream: 120 s of 30 pictures a
// second at about 7.6 Mbit/s (a key picture of 120 KB every 2 s, the others
// 30 KB), arriving as they are due with a second of buffer, under back
// buffer times of 3 s (the default), 4 s and 30 s. The counter back_mb is
// the heap the stream holds at the end beyond what it holds with a back
// buffer time of 0 (which still keeps the pictures from the last key
// picture played: about one group, 1.85 MB here); peak_back_mb the same at
// its largest.
#include "media/NetStreamEngine.h"
#include "player/VideoService.h"

#include "bench/LiveHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

// A decoder that only marks its pictures (the back lists hold the coded
// messages, whatever the pictures are).
struct MarkDecoder final : coreplayer::VideoFrameDecoder {
    coreplayer::VideoPicture p;
    std::string error;
    int32_t codecId() const override { return coreplayer::kVideoCodecSorenson; }
    coreplayer::VideoDecodeResult decode(const uint8_t*, size_t) override {
        p.width = p.height = 2;
        p.pixels.assign(4, 0xff000000u);
        return coreplayer::VideoDecodeResult::kDecoded;
    }
    bool isKeyFrame(const uint8_t* d, size_t n) const override { return n > 0 && (d[0] >> 4) == 1; }
    const coreplayer::VideoPicture& picture() const override { return p; }
    const std::string& lastError() const override { return error; }
    std::string describe() const override { return std::string(); }
};
struct MarkFactory final : coreplayer::VideoDecoderFactory {
    std::unique_ptr<coreplayer::VideoFrameDecoder> create(int32_t) override { return std::make_unique<MarkDecoder>(); }
};

// Plays the stream; the heap held at the end and at its largest, beyond
// what was held before the play.
std::pair<long long, long long> play(double backMs) {
    static MarkFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    constexpr int kFrames = 120 * 30;
    std::vector<uint8_t> key(120 * 1024, 0x55), inter(30 * 1024, 0x33);
    key[0] = 0x12;
    inter[0] = 0x22;
    long long held = 0, peak = 0;
    {
        qelmedia::NetStreamEngine engine;
        const int32_t id = engine.create(13);
        engine.setBufferTime(id, 1000);
        engine.setBackBufferTime(id, backMs);
        engine.play(id, coreplayer::NetStreamService::kPlayServer);
        const long long live0 = liveheap::live.load();
        liveheap::resetPeak();
        std::vector<coreplayer::NetStreamReport> out;
        int pushed = 0;
        for (int tick = 0; tick < kFrames + 60; tick++) {
            const double now = tick * 1000.0 / 30;
            // What the server has sent by now: a second ahead.
            while (pushed < kFrames && pushed * 1000.0 / 30 <= now + 1000) {
                const std::vector<uint8_t>& m = pushed % 60 == 0 ? key : inter;
                engine.pushMessage(id, 9, uint32_t(pushed * 1000 / 30), m.data(), m.size());
                pushed++;
            }
            out.clear();
            engine.tick(id, now, out);
            engine.endFrame(id);
            if (tick == kFrames - 1)
                held = liveheap::live.load() - live0;
        }
        peak = liveheap::peak.load() - live0;
        engine.close(id);
    }
    coreplayer::setVideoDecoderFactory(nullptr);
    return {held, peak};
}

void BM_BackLists(benchmark::State& state) {
    const double backMs = double(state.range(0));
    std::pair<long long, long long> none{0, 0}, with{0, 0};
    for (auto _ : state) {
        none = play(0);
        with = play(backMs);
    }
    state.counters["back_mb"] = double(with.first - none.first) / 1048576.0;
    state.counters["peak_back_mb"] = double(with.second - none.second) / 1048576.0;
    state.counters["stream_mb_per_s"] = (120.0 * 1024 + 59 * 30.0 * 1024) / 2 / 1048576.0;
}

} // namespace

BENCHMARK(BM_BackLists)->Arg(3000)->Arg(4000)->Arg(30000)->Iterations(1)->Unit(benchmark::kMillisecond);

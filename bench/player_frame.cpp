// The player's frame cycle: the cost of one tick with nothing to do (no frame
// due, and a frame of an empty movie), and frame pacing on the real clock
// (how far each frame starts from its ideal time).
#include "player/CorePlayer.h"

#include "gc/GCHeap.h"
#include "tests/support/SwfWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace coreplayer;

namespace {

struct Heap {
    Heap() {
        QzGC::GCHeapConfig c;
        c.initialSize = 64;
        c.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        QzGC::GCHeap::init(c);
    }
    ~Heap() { QzGC::GCHeap::destroy(); }
};

std::string emptyMovie(uint16_t rate88, int frames) {
    qeltest::SwfMovie m(10, 11000, 8000, rate88);
    for (int i = 0; i < frames; i++)
        m.showFrame();
    std::vector<uint8_t> bytes = m.build();
    std::string path = "/tmp/qel-bench-frame-" + std::to_string(getpid()) + ".swf";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

struct FrameRecorder : CorePlayer {
    using CorePlayer::CorePlayer;
    void frameHook() override {
        if (record)
            starts.push_back(clock().nowMs());
    }
    bool record = false;
    std::vector<double> starts;
};

// A tick in which no frame is due: enter, deliver, sweep, pump, render.
void BM_IdleTick(benchmark::State& state) {
    Heap heap;
    VirtualClock clock;
    PlayerSettings s;
    s.clock = &clock;
    std::string path = emptyMovie(24 << 8, 100);
    CorePlayer player(s);
    if (!player.loadRootMovie(path).ok) {
        state.SkipWithError("cannot load the movie");
        return;
    }
    for (auto _ : state)
        player.doPlay(1);
    benchmark::DoNotOptimize(player.framesPlayed());
    std::remove(path.c_str());
}
BENCHMARK(BM_IdleTick);

// A tick that plays one frame of an empty movie (the clock moves one frame);
// with argument 1 the action phase runs on the player's own thread, so the
// difference is the cost of handing it over and back.
void BM_EmptyFrameCycle(benchmark::State& state) {
    Heap heap;
    VirtualClock clock;
    PlayerSettings s;
    s.clock = &clock;
    s.workerThread = state.range(0) == 1;
    std::string path = emptyMovie(60 << 8, 16000);
    CorePlayer player(s);
    if (!player.loadRootMovie(path).ok) {
        state.SkipWithError("cannot load the movie");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        clock.setMs(++k * (1000.0 / 60));
        player.doPlay(1);
    }
    if (player.framesPlayed() < k - 1)
        state.SkipWithError("frames were not due every tick");
    state.counters["frames"] = player.framesPlayed();
    std::remove(path.c_str());
}
BENCHMARK(BM_EmptyFrameCycle)->Arg(0)->Arg(1);

// Frame starts against the ideal schedule on the real clock: the host ticks
// every millisecond (sleeping in between) and a 30 fps movie plays 90 frames.
void BM_PacingJitterRealClock(benchmark::State& state) {
    Heap heap;
    std::string path = emptyMovie(30 << 8, 1000);
    double meanJitter = 0, maxJitter = 0;
    for (auto _ : state) {
        MonotonicClock clock;
        PlayerSettings s;
        s.clock = &clock;
        FrameRecorder player(s);
        if (!player.loadRootMovie(path).ok) {
            state.SkipWithError("cannot load the movie");
            return;
        }
        player.record = true;
        double origin = player.nextFrameTime() - 1000.0 / 30; // the schedule's frame 0
        auto start = std::chrono::steady_clock::now();
        while (player.starts.size() < 90) {
            player.doPlay(1);
            std::this_thread::sleep_until(start += std::chrono::milliseconds(1));
        }
        double sum = 0;
        maxJitter = 0;
        for (size_t i = 0; i < player.starts.size(); i++) {
            double ideal = origin + double(i + 1) * (1000.0 / 30);
            double j = std::abs(player.starts[i] - ideal);
            sum += j;
            maxJitter = std::max(maxJitter, j);
        }
        meanJitter = sum / double(player.starts.size());
    }
    state.counters["mean_jitter_ms"] = meanJitter;
    state.counters["max_jitter_ms"] = maxJitter;
    std::remove(path.c_str());
}
BENCHMARK(BM_PacingJitterRealClock)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Content that makes much work of common operations, run through the host
// program as processes on the virtual clock: 40,000 objects placed at
// increasing depths in one frame (the run less the run of the same movie
// without the placements), and the cost of a frame while 100,000 timers run
// (a long run less a short one, per frame), of a late frame while intervals
// are cleared and set again, and drawing a deep tree into a bitmap.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/SwfWriter.h"

namespace {

std::string writeMovie(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string p = "/tmp/qel-bench-" + name + "-" + std::to_string(getpid()) + ".swf";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// A square shape and `count` placements of it at depths 1, 2, ... in the
// first frame; a second, empty frame.
std::string depthsMovie(int count) {
    qeltest::ShapeWriter shape(3);
    int red = shape.addFill(qeltest::FillStyle::solid(0xFFFF0000));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(red).end();
    shape.lineTo(200, 0).lineTo(0, 200).lineTo(-200, 0).lineTo(0, -200).endShape();
    qeltest::SwfMovie movie(10, 550 * 20, 400 * 20, 24 << 8);
    movie.tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, {0, 200, 0, 200}, shape));
    for (int d = 1; d <= count; d++) {
        qeltest::PlaceObject2 p;
        p.depth = static_cast<uint16_t>(d);
        p.characterId = 1;
        movie.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    movie.showFrame();
    movie.showFrame();
    return writeMovie("depths" + std::to_string(count), movie.build());
}

// Seconds for one run of qel over the movie.
double runQel(const std::string& movie, int frames) {
    std::string count = std::to_string(frames);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(QEL_PATH, QEL_PATH, "--headless", "--clock", "virtual", "--frames", count.c_str(), "--log-dir",
              "/tmp/qel-bench-logs", movie.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bestOf(int n, const std::string& movie, int frames) {
    double best = 1e9;
    for (int i = 0; i < n; i++)
        best = std::min(best, runQel(movie, frames));
    return best;
}

void BM_PlaceManyDepthsOneFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string none = depthsMovie(0), many = depthsMovie(count);
    double ms = 0;
    for (auto _ : state) {
        ms = std::max(0.0, bestOf(3, many, 2) - bestOf(3, none, 2)) * 1000;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["placements_ms"] = ms;
    state.SetLabel("goal: 40,000 placements under 100 ms");
    std::remove(none.c_str());
    std::remove(many.c_str());
}
BENCHMARK(BM_PlaceManyDepthsOneFrame)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of one frame: a run of `base + frames` frames less one of `base`
// frames (each the best of three), spread over the frames between.
double msPerFrame(const char* movie, int base, int frames) {
    double shortRun = bestOf(3, movie, base);
    double longRun = bestOf(3, movie, base + frames);
    return std::max(0.0, longRun - shortRun) * 1000 / frames;
}

// One run of a frame-cost benchmark: the cost per frame of `frames`
// frames after the first `base`, kept as the counter `counter`.
void frameCost(benchmark::State& state, const char* movie, int base, int frames, const char* counter) {
    double ms = 0;
    for (auto _ : state) {
        ms = msPerFrame(movie, base, frames);
        state.SetIterationTime(ms / 1000);
    }
    state.counters[counter] = ms;
}

void BM_ManyTimersFrameCost(benchmark::State& state) {
    frameCost(state, TIMERS_MOVIE, 2, 200, "frame_ms");
    state.SetLabel("goal: at most 10 ms a frame with 100,000 timers");
}
BENCHMARK(BM_ManyTimersFrameCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of a late frame while 20,000 intervals are cleared and set
// again every frame (frames 11 to 30): the cleared ones must not pile up,
// so a frame costs the same however long the movie ran.
void BM_IntervalChurnFrameCost(benchmark::State& state) {
    frameCost(state, INTERVAL_CHURN_MOVIE, 10, 20, "frame_ms");
}
BENCHMARK(BM_IntervalChurnFrameCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of drawing a 10,000-deep tree into a bitmap five times
// (a long run less a short one): the readability check before a draw walks
// the subtree once.
void BM_DeepTreeBitmapDraw(benchmark::State& state) {
    frameCost(state, DEEP_DRAW_MOVIE, 1, 10, "five_draws_ms");
}
BENCHMARK(BM_DeepTreeBitmapDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

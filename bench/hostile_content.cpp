// Content that makes much work of common operations, run through the host
// program as processes on the virtual clock: 40,000 objects placed at
// increasing depths in one frame (the run less the run of the same movie
// without the placements) and removed again from the deepest down, and the
// cost of a frame (a long run less a short one, per frame) while 100,000
// timers run, drawing a deep tree into a bitmap, growing a deep chain,
// adding, swapping, moving and removing many children, registering and
// removing many frame listeners, formatting ranges of a long text field,
// appending to a long line of text, and clearing and setting again many
// intervals.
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
// first frame; a second frame that removes `removed` of them from the
// deepest down (RemoveObject2 tags); a third, empty frame.
std::string depthsMovie(int count, int removed = 0) {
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
    for (int d = count; d > count - removed; d--)
        movie.tag(28, {uint8_t(d), uint8_t(d >> 8)});
    movie.showFrame();
    movie.showFrame();
    return writeMovie("depths" + std::to_string(count) + "-" + std::to_string(removed), movie.build());
}

// Seconds for one run of qel over the movie. QEL_BENCH_PLAYER names another
// build of the player to measure (the figures of a change before it).
double runQel(const std::string& movie, int frames) {
    std::string count = std::to_string(frames);
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    const char* qel = other && *other ? other : QEL_PATH;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(qel, qel, "--headless", "--clock", "virtual", "--frames", count.c_str(), "--log-dir",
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

// Runs a benchmark of what one movie does more than another: the run of
// `more` less the run of `less` (each the best of three), reported under
// the counter's name; both movies are removed afterwards.
void reportDifference(benchmark::State& state, const std::string& more, const std::string& less, int frames,
                      const char* counter) {
    double ms = 0;
    for (auto _ : state) {
        ms = std::max(0.0, bestOf(3, more, frames) - bestOf(3, less, frames)) * 1000;
        state.SetIterationTime(ms / 1000);
    }
    state.counters[counter] = ms;
    std::remove(more.c_str());
    std::remove(less.c_str());
}

void BM_PlaceManyDepthsOneFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    reportDifference(state, depthsMovie(count), depthsMovie(0), 2, "placements_ms");
    state.SetLabel("goal: 40,000 placements under 100 ms");
}
BENCHMARK(BM_PlaceManyDepthsOneFrame)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The same placements removed in the next frame from the deepest down: the
// run less the run that keeps them.
void BM_RemoveManyDepthsOneFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    reportDifference(state, depthsMovie(count, count), depthsMovie(count), 3, "removals_ms");
}
BENCHMARK(BM_RemoveManyDepthsOneFrame)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of one frame: a run of `base + frames` frames less one of `base`
// frames (each the best of three), spread over the frames between.
double msPerFrame(const char* movie, int base, int frames) {
    double shortRun = bestOf(3, movie, base);
    double longRun = bestOf(3, movie, base + frames);
    return std::max(0.0, longRun - shortRun) * 1000 / frames;
}

// Runs a frame-cost benchmark: the cost per frame of `frames` frames after
// `base`, reported under the counter's name.
void reportFrameCost(benchmark::State& state, const char* movie, int base, int frames, const char* counter) {
    double ms = 0;
    for (auto _ : state) {
        ms = msPerFrame(movie, base, frames);
        state.SetIterationTime(ms / 1000);
    }
    state.counters[counter] = ms;
}

void BM_ManyTimersFrameCost(benchmark::State& state) {
    reportFrameCost(state, TIMERS_MOVIE, 2, 200, "frame_ms");
    state.SetLabel("goal: at most 4 ms a frame with 100,000 timers");
}
BENCHMARK(BM_ManyTimersFrameCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of a late frame while 20,000 intervals are cleared and set
// again every frame (frames 11 to 30): the cleared ones must not pile up,
// so a frame costs the same however long the movie ran.
void BM_IntervalChurnFrameCost(benchmark::State& state) {
    reportFrameCost(state, INTERVAL_CHURN_MOVIE, 10, 20, "frame_ms");
}
BENCHMARK(BM_IntervalChurnFrameCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of drawing a 10,000-deep tree into a bitmap five times
// (a long run less a short one): the readability check before a draw walks
// the subtree once.
void BM_DeepTreeBitmapDraw(benchmark::State& state) {
    reportFrameCost(state, DEEP_DRAW_MOVIE, 1, 10, "five_draws_ms");
}
BENCHMARK(BM_DeepTreeBitmapDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of growing a chain on the stage by 10,000 levels, each
// new sprite added to the last (from 10,000 to 50,000 levels): whether the
// container is on the stage is known without climbing to the top.
void BM_DeepTreeBuild(benchmark::State& state) {
    reportFrameCost(state, DEEP_GROW_MOVIE, 1, 4, "ten_thousand_levels_ms");
}
BENCHMARK(BM_DeepTreeBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of growing a chain off the stage by 10,000 levels from
// the leaf up, each new sprite taking the chain as its child (from 10,000 to
// 50,000 levels): an addition that changes no display list leaves the
// subtree below unwalked.
void BM_DeepTreeBuildUp(benchmark::State& state) {
    reportFrameCost(state, DEEP_GROW_UP_MOVIE, 1, 4, "ten_thousand_levels_ms");
}
BENCHMARK(BM_DeepTreeBuildUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of 20,000 children added to one sprite, swapped in
// pairs, moved to the front one at a time and removed from the front: each
// call finds its child and index in the child list without walking it.
void BM_ChildListChurn(benchmark::State& state) {
    reportFrameCost(state, CHILD_CHURN_MOVIE, 1, 2, "frame_ms");
}
BENCHMARK(BM_ChildListChurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of 50,000 enterFrame listeners registered in one
// frame and taken away in the next: each finds its place in the frame's
// broadcast list without a search through it.
void BM_FrameListenerChurn(benchmark::State& state) {
    reportFrameCost(state, LISTENER_CHURN_MOVIE, 1, 4, "frame_ms");
}
BENCHMARK(BM_FrameListenerChurn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost per frame of 200 range formats on a word-wrapped field of
// 300,000 characters: each lays out again only the paragraph it touches.
void BM_TextRangeFormats(benchmark::State& state) {
    reportFrameCost(state, TEXT_RANGES_MOVIE, 1, 4, "frame_ms");
}
BENCHMARK(BM_TextRangeFormats)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The cost of a late frame (frames 11 to 20) that appends 1,000 words to
// the one line of a field without word wrap, 60,000 characters long by
// then: each append measures what it added, not the line.
void BM_LongLineAppend(benchmark::State& state) {
    reportFrameCost(state, LONG_LINE_MOVIE, 10, 10, "frame_ms");
}
BENCHMARK(BM_LongLineAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

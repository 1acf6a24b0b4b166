// A tree of 24 opaque 400x300 Bitmaps at their own size, each under a
// translucent circle (and, in the second case, over a translucent
// rectangle), drawn whole into a 560x420 bitmap as the stage draws it: the
// movie times 200 draws through qel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

double runMovie(const char* movie) {
    const std::string command = std::string(QEL_PATH) + " --trace --clock real --frames 1 --log-dir /tmp/qel-bench-logs " +
                                movie + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char line[256];
    double ms = -1;
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "draw %lf", &ms) == 1)
            break;
    pclose(p);
    return ms;
}

void runCase(benchmark::State& state, const char* movie) {
    for (auto _ : state) {
        const double ms = runMovie(movie);
        if (ms < 0) {
            state.SkipWithError("the movie gave no figure");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
void BM_BitmapTreeDraw200(benchmark::State& state) { runCase(state, BITMAP_STAGE_MOVIE); }
void BM_BitmapTreeOverShapesDraw200(benchmark::State& state) { runCase(state, BITMAP_STAGE_UNDER_MOVIE); }
BENCHMARK(BM_BitmapTreeDraw200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BitmapTreeOverShapesDraw200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

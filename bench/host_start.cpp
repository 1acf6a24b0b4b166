// The host program as a user starts it: the time from process start to the
// end of the first frame of an empty movie (the whole run of `qel --frames 1`,
// exit included, so an upper bound; with the run's CPU time and the best run
// beside the mean), and frames per second of an empty movie on the virtual
// clock (a long run less a one-frame run).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/SwfWriter.h"

namespace {

const std::string& emptyMovie() {
    static const std::string path = [] {
        std::string p = "/tmp/qel-bench-empty-" + std::to_string(getpid()) + ".swf";
        qeltest::SwfMovie movie(10, 550 * 20, 400 * 20, 60 << 8);
        movie.showFrame();
        std::vector<uint8_t> bytes = movie.build();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    // Removed at exit: each run left one more movie in /tmp. Registered once
    // the path is made, so that it runs before the path goes.
    static const bool cleanup = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    return path;
}

// Seconds for one run of qel with `frames` frames; cpuSeconds, when given,
// gets the CPU time the run took (user and system), which a machine shared
// with other work changes far less than the wall time.
double runQel(int frames, double* cpuSeconds = nullptr) {
    std::string count = std::to_string(frames);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(QEL_PATH, QEL_PATH, "--frames", count.c_str(), "--log-dir", "/tmp/qel-bench-logs", emptyMovie().c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpuSeconds) {
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return wall;
}

void BM_HostStartToFirstFrame(benchmark::State& state) {
    double cpu = 0, best = 1e9;
    for (auto _ : state) {
        double one = 0;
        double s = runQel(1, &one);
        state.SetIterationTime(s);
        cpu += one;
        best = std::min(best, s);
    }
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
    state.counters["best_ms"] = best * 1e3;
    state.SetLabel("goal: under 8 ms");
}
BENCHMARK(BM_HostStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HostEmptyMovieVirtualFps(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    double fps = 0;
    for (auto _ : state) {
        double one = runQel(1);
        double many = runQel(frames);
        fps = (frames - 1) / std::max(many - one, 1e-3);
        state.SetIterationTime(many);
    }
    state.counters["frames_per_second"] = fps;
}
BENCHMARK(BM_HostEmptyMovieVirtualFps)->Arg(200000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The host program as a user starts it: the time from process start to the
// end of the first frame of an empty movie, legacy and script-VM (the whole
// run of `qel --frames 1`,
// exit included, so an upper bound; with the run's CPU time and the best run
// beside the mean), and frames per second of an empty movie on the virtual
// clock (a long run less a one-frame run). Beside it the VM alone: skarvel
// running an empty program (an ABC block whose one script returns), which
// starts the VM's block but not the player's.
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

// One frame and nothing else; without a FileAttributes tag the movie is a
// legacy one (it starts the legacy script runtime beside the script VM),
// with one whose script-VM flag is set it is a script-VM movie.
std::string writeEmptyMovie(const char* suffix, bool scriptVm) {
    std::string p = "/tmp/qel-bench-empty-" + std::to_string(getpid()) + suffix + ".swf";
    qeltest::SwfMovie movie(10, 550 * 20, 400 * 20, 60 << 8);
    if (scriptVm) movie.tag(qeltest::tags::kFileAttributes, {0x08, 0, 0, 0});
    movie.showFrame();
    std::vector<uint8_t> bytes = movie.build();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
}

const std::string& emptyMovie() {
    static const std::string path = writeEmptyMovie("", false);
    // Removed at exit: each run left one more movie in /tmp. Registered once
    // the path is made, so that it runs before the path goes.
    static const bool cleanup = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    return path;
}

const std::string& emptyScriptVmMovie() {
    static const std::string path = writeEmptyMovie("-as3", true);
    static const bool cleanup = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    return path;
}

// An ABC block of one script whose body is getlocal0, pushscope,
// returnvoid, with empty constant pools.
const std::string& emptyProgram() {
    static const std::string path = [] {
        std::string p = "/tmp/qel-bench-empty-" + std::to_string(getpid()) + ".abc";
        const uint8_t block[] = {
            0x10, 0x00, 0x2E, 0x00,                   // version 46.16
            0, 0, 0, 0, 0, 0, 0,                      // the seven constant pools, empty
            1, 0, 0, 0, 0,                            // one method: no parameters, names or flags
            0,                                        // no metadata
            0,                                        // no classes
            1, 0, 0,                                  // one script: method 0, no traits
            1, 0, 1, 1, 0, 1, 3, 0xD0, 0x30, 0x47, 0, 0 // its body
        };
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(block), sizeof block);
        return p;
    }();
    static const bool cleanup = std::atexit([] { std::remove(path.c_str()); }) == 0;
    (void)cleanup;
    return path;
}

// Seconds for one run of a program; cpuSeconds, when given, gets the CPU
// time the run took (user and system), which a machine shared with other
// work changes far less than the wall time.
double runProgram(const char* const* argv, double* cpuSeconds) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], const_cast<char* const*>(argv));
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

// One run of qel with `frames` frames (of the legacy empty movie unless given).
double runQel(int frames, double* cpuSeconds = nullptr, const std::string* movie = nullptr) {
    std::string count = std::to_string(frames);
    const char* argv[] = {QEL_PATH, "--frames", count.c_str(), "--log-dir", "/tmp/qel-bench-logs",
                          (movie ? *movie : emptyMovie()).c_str(), nullptr};
    return runProgram(argv, cpuSeconds);
}

void startToFirstFrame(benchmark::State& state, const std::string& movie) {
    double cpu = 0, best = 1e9;
    for (auto _ : state) {
        double one = 0;
        double s = runQel(1, &one, &movie);
        state.SetIterationTime(s);
        cpu += one;
        best = std::min(best, s);
    }
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
    state.counters["best_ms"] = best * 1e3;
    state.SetLabel("goal: under 8 ms");
}

void BM_HostStartToFirstFrame(benchmark::State& state) { startToFirstFrame(state, emptyMovie()); }
BENCHMARK(BM_HostStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HostStartToFirstFrameScriptVm(benchmark::State& state) { startToFirstFrame(state, emptyScriptVmMovie()); }
BENCHMARK(BM_HostStartToFirstFrameScriptVm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SkarvelEmptyProgram(benchmark::State& state) {
    const char* argv[] = {SKARVEL_PATH, emptyProgram().c_str(), nullptr};
    double cpu = 0, best = 1e9;
    for (auto _ : state) {
        double one = 0;
        double s = runProgram(argv, &one);
        state.SetIterationTime(s);
        cpu += one;
        best = std::min(best, s);
    }
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
    state.counters["best_ms"] = best * 1e3;
}
BENCHMARK(BM_SkarvelEmptyProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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

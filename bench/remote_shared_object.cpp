// A connected remote shared object through the host program, against the
// Python application peer of tests/net/rtmp/peers on loopback: what a frame
// takes more while the object holds 1 MB of data than while it holds none
// (it looks for changes to its data once a frame). The movie's frames run on
// the real clock as fast as the player goes.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/net/rtmp/app_peer_process.h"

namespace {

namespace fs = std::filesystem;

// Milliseconds of the movie's 48 frames with `properties` properties of
// 1,000 characters, or -1.
double runMovie(const fs::path& dir, int properties) {
    std::ofstream(dir / "properties.txt") << properties;
    // QEL_BENCH_PLAYER names another build of the player to measure.
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    const std::string qel = other && *other ? other : QEL_PATH;
    const std::string command = "cd '" + dir.string() + "' && XDG_DATA_HOME='" + (dir / "data").string() + "' '" +
                                qel + "' --headless --trace --clock real --seconds 60 --end-on-trace done " +
                                "RemoteSharedObjectScan.swf 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    char line[256];
    double ms = -1;
    while (std::fgets(line, sizeof line, out))
        std::sscanf(line, "frames %lf", &ms); // only the time line matches
    pclose(out);
    return ms;
}

void BM_RemoteSharedObjectFrame(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("qel-bench-remote-so-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(REMOTE_SO_MOVIE, dir / "RemoteSharedObjectScan.swf", fs::copy_options::overwrite_existing);
    pid_t peer = 0;
    if (rtmptest::startAppPeerProcess((dir / "rtmp-port.txt").string(), peer) == 0) {
        state.SkipWithError("the application peer did not start");
    } else {
        double perFrame = 0;
        for (auto _ : state) {
            // The frames with 1 MB of data less the frames without.
            const double full = runMovie(dir, 1000), empty = runMovie(dir, 0);
            if (full < 0 || empty < 0) {
                state.SkipWithError("the movie gave no time");
                break;
            }
            perFrame = std::max(0.0, full - empty) / 48;
            state.SetIterationTime(perFrame / 1000);
        }
        state.counters["frame_ms"] = perFrame;
    }
    if (peer > 0) {
        kill(peer, SIGTERM);
        waitpid(peer, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    state.SetLabel("goal: well inside a 24 fps frame (41.7 ms)");
}
BENCHMARK(BM_RemoteSharedObjectFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

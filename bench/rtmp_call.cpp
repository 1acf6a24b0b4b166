// A NetConnection call's round trip to the RTMP application peer of the
// tests (tests/net/rtmp/peers/rtmp_app_peer.py, on loopback), through the
// host program as a process on the real clock: the movie makes 300 calls one
// after another at 60 frames a second and reports the median, the 90th
// percentile, the largest round trip and the mean (the goal: a median of
// at most 2 ms). QEL_BENCH_PLAYER names another build of the player to measure.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The peer's process and the port it listens on (0 when it did not start).
pid_t startPeer(const fs::path& folder, int& port) {
    fs::path portFile = folder / "peer-port.txt";
    pid_t pid = fork();
    if (pid == 0) {
        execlp("python3", "python3", PEER_SCRIPT, portFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    port = 0;
    for (int i = 0; i < 500 && port == 0; i++) {
        std::ifstream in(portFile);
        if (!(in >> port))
            port = 0;
        if (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
}

void BM_RtmpCallRoundTrip(benchmark::State& state) {
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    std::string player = other && *other ? other : QEL_PATH;
    fs::path folder = fs::temp_directory_path() / ("qel-bench-rtmp-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(CALL_MOVIE, folder / "RtmpCallRoundTrip.swf", fs::copy_options::overwrite_existing);
    int port = 0;
    pid_t peer = startPeer(folder, port);
    if (port == 0) {
        kill(peer, SIGTERM);
        waitpid(peer, nullptr, 0);
        state.SkipWithError("the RTMP application peer did not start");
        return;
    }
    std::ofstream(folder / "rtmp-port.txt") << port;
    double median = 0, p90 = 0, most = 0, mean = 0;
    for (auto _ : state) {
        std::string command = "'" + player + "' --trace --clock real --seconds 60 --end-on-trace done '" +
                              (folder / "RtmpCallRoundTrip.swf").string() + "' 2>/dev/null";
        FILE* out = popen(command.c_str(), "r");
        std::string text;
        char buffer[256];
        while (out && std::fgets(buffer, sizeof buffer, out))
            text += buffer;
        if (out)
            pclose(out);
        std::istringstream lines(text);
        std::string line;
        bool found = false;
        while (std::getline(lines, line)) {
            std::string word;
            std::istringstream words(line);
            if (words >> word && word == "median") {
                std::string p90Word, maxWord, meanWord;
                words >> median >> p90Word >> p90 >> maxWord >> most >> meanWord >> mean;
                found = true;
            }
        }
        if (!found) {
            state.SkipWithError(("no figures from the movie: " + text).c_str());
            break;
        }
    }
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    fs::remove_all(folder);
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = p90;
    state.counters["max_ms"] = most;
    state.counters["mean_ms"] = mean;
}

} // namespace

BENCHMARK(BM_RtmpCallRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

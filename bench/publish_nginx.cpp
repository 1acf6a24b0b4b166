// Publishing into nginx's RTMP module on loopback: the pattern camera at
// 320x240, 15 frames a second, with the tone microphone in Nellymoser, for
// 20 s through the host program on the real clock (movies/PublishNginx.as);
// nginx records the stream and ffprobe counts the pictures it stored. The
// goal: no picture dropped, that is, as many pictures recorded as 15 a
// second over the recording's span ("lost" 0) and none counted as dropped
// by the stream. QEL_BENCH_PLAYER names another build of the player.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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
#include <vector>

#include "tests/net/nginx_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// Runs a shell command and returns its standard output. The exit status is dropped and a failed
// popen gives an empty string, so callers must judge success by the text.
std::string run(const std::string& command) {
    std::string text;
    FILE* out = popen(command.c_str(), "r");
    char buffer[512];
    while (out && std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    if (out) pclose(out);
    return text;
}

// Writes the configuration, forks nginx and waits for its port. The caller owns the returned
// process and has to signal it and reap it.
pid_t startNginx(const fs::path& folder, int port) {
    fs::create_directories(folder / "record");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // fork. With daemon and master process off, the forked process is the server itself, and one
    // SIGTERM to its pid stops it. record_unique off keeps the recording's name predictable for
    // ffprobe.
    std::ofstream(folder / "nginx.conf")
        << "load_module " << kModule << ";\ndaemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "error_log " << (folder / "error.log").string() << " info;\npid " << (folder / "nginx.pid").string()
        << ";\nevents { worker_connections 64; }\nrtmp { server { listen 127.0.0.1:" << port
        << "; chunk_size 4096; application live { live on; record video; record_path "
        << (folder / "record").string() << "; record_unique off; } } }\n";
    pid_t pid = fork();
    if (pid == 0) {
        const std::string prefix = folder.string(), conf = (folder / "nginx.conf").string(),
                          log = (folder / "error.log").string();
        execlp("nginx", "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), "-e", log.c_str(),
               static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit leaves without running the parent's exit handlers or
        // flushing its copied stdio buffers.
        _exit(127);
    }
    // Waits at most about 5 s (500 times 10 ms) and does not report a timeout, which is why the
    // caller probes the port again.
    for (int i = 0; i < 500 && !qelnettest::acceptsConnections(port); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

void BM_PublishCameraToNginx(benchmark::State& state) {
    const char* other = std::getenv("QEL_BENCH_PLAYER");
    // An empty variable counts as unset.
    std::string player = other && *other ? other : QEL_PATH;
    if (!fs::exists(kModule)) {
        state.SkipWithError("nginx's RTMP module is not installed (scripts/install-deps)");
        return;
    }
    // The process id keeps the folders of simultaneous runs apart.
    fs::path folder = fs::temp_directory_path() / ("qel-bench-publish-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(PUBLISH_MOVIE, folder / "PublishNginx.swf", fs::copy_options::overwrite_existing);
    const int port = qelnettest::freeLoopbackPort();
    pid_t nginx = startNginx(folder, port);
    if (!qelnettest::acceptsConnections(port)) {
        kill(nginx, SIGTERM);
        waitpid(nginx, nullptr, 0);
        state.SkipWithError("nginx did not start");
        return;
    }
    // Written before the player starts, beside the movie's copy, and closed at the end of the
    // statement.
    std::ofstream(folder / "rtmp-port.txt") << port;
    double seconds = 0, dropped = 0, recorded = 0, expected = 0;
    for (auto _ : state) {
        // The paths are quoted for the shell, and standard error is discarded so that only the
        // movie's trace output is parsed.
        const std::string text = run("'" + player + "' --trace --clock real --seconds 60 --end-on-trace done "
                                     "--camera pattern --mic tone:440 '" +
                                     (folder / "PublishNginx.swf").string() + "' 2>/dev/null");
        std::istringstream in(text);
        std::string line;
        bool found = false;
        while (std::getline(in, line)) {
            char sent[64];
            // All three conversions must succeed for a line to count; if several lines match, the
            // last one wins. The width 63 leaves room for the terminator in sent.
            if (std::sscanf(line.c_str(), "published %lf seconds sent %63s bytes dropped %lf", &seconds, sent,
                            &dropped) == 3)
                found = true;
        }
        if (!found) {
            state.SkipWithError(("no figures from the movie: " + text).c_str());
            // Leaves the loop rather than the function, so nginx is still stopped and the folder
            // removed below.
            break;
        }
        // The recording's pictures and their span.
        std::istringstream times(run("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 '" +
                                     (folder / "record" / "bench.flv").string() + "'"));
        std::vector<double> pts;
        // Reads one timestamp per line and stops at the first token that is not a number.
        for (double t; times >> t;) pts.push_back(t);
        recorded = double(pts.size());
        // FLV timestamps are in milliseconds. The added 1 counts the picture that opens the span:
        // from 0 to 20000 gives 1 + 300 = 301. With fewer than two pictures there is no span and
        // the figure is 0.
        expected = pts.size() > 1 ? 1 + (pts.back() - pts.front()) * 15 / 1000 : 0;
    }
    // The server is stopped and reaped before the folder goes, because it writes its log and
    // recording there.
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    fs::remove_all(folder);
    state.counters["published_s"] = seconds;
    state.counters["recorded"] = recorded;
    state.counters["expected"] = expected;
    // Clamped because pictures can arrive slightly closer than 1/15 s: 301 of them over 19900 ms
    // exceed the expected 299.5.
    state.counters["lost"] = std::max(0.0, expected - recorded);
    state.counters["dropped"] = dropped;
}

} // namespace

// One iteration is a whole publishing run. The work happens in other processes, so wall time is
// reported instead of this process's CPU time.
BENCHMARK(BM_PublishCameraToNginx)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

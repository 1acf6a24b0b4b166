// Device services through qel:
// - ten sensor objects polled every 15 ms (goal: at most 1 % of a 60 fps
//   frame): the processor time of 1,200 frames of SensorPolling beside
//   those of SensorIdle, fed the same accelerometer and location lines
//   every 15 ms; the difference per frame is the figure.
// - a 100 KB loopback page reaching "complete" after loadURL (goal: within
//   50 ms): the movie times each of its ten loads.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Both benchmarks run qel as a child process and report a time worked out here, not the wall time
// of the loop. The sensor case subtracts the processor time of an idle movie from that of a
// polling one, both fed the same input file. The page case starts a local server, leaves its port
// number in a file beside the movie and reads the load times the movie prints. Both keep their
// files under one scratch directory made on first use.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kFrames = 1200;
constexpr double kFrameMs = 1000.0 / 60;

std::string scratch() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/qel-bench-deviceXXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

// The processor time (user and system, ms) of one qel run; < 0 on failure.
double runCpuMs(const std::vector<std::string>& args) {
    // The pointers borrow the strings in args, which outlive the child's start. posix_spawn needs
    // the closing null and does not search PATH, so args[0] must be a path to the program.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage would add up all children so far. A
    // child ended by a signal or with a nonzero exit code yields -1, so a broken run can't pass
    // for a fast one.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

std::string sensorInput() {
    std::string path = scratch() + "/sensors.txt";
    std::ofstream out(path);
    // The lines run to 1200 * 17 = 20400 ms, past the 20000 ms that 1200 frames take, so input
    // never runs dry. As t is a multiple of 15, t % 10 alternates between 0 and 5, so each reading
    // differs from the last.
    for (int t = 0; t <= kFrames * 17; t += 15) {
        out << t << " accel 0." << (t % 10) << " -0.9 0.1\n";
        out << t + 1 << " geo 52.5 13.4 34 5 10 1." << (t % 10) << "\n";
    }
    return path;
}

// Both movies get the same arguments and input, so start-up and the reading of the input cancel
// out in the subtraction.
double cpuOf(const char* movie, const std::string& input) {
    return runCpuMs({QEL_PATH, "--frames", std::to_string(kFrames), "--input", input, "--log-dir",
                     scratch() + "/logs", movie});
}

void BM_TenSensorsPolledEvery15ms(benchmark::State& state) {
    const std::string input = sensorInput();
    for (auto _ : state) {
        // The lower of three runs of each, against the machine's noise.
        double polling = 1e18, idle = 1e18;
        for (int i = 0; i < 3; ++i) {
            // The two movies take turns, so a slow spell of the machine tends to hit both.
            double p = cpuOf(SENSOR_POLLING_MOVIE, input), q = cpuOf(SENSOR_IDLE_MOVIE, input);
            if (p < 0 || q < 0) {
                state.SkipWithError("qel failed");
                return;
            }
            polling = std::min(polling, p);
            idle = std::min(idle, q);
        }
        // Noise can leave idle above polling, and the floor of 0 keeps the time from going
        // negative. With 3600 ms against 3480 ms, 120 / 1200 = 0.1 ms per frame, which is 0.6 % of
        // 16.67 ms.
        double perFrame = std::max(0.0, polling - idle) / kFrames;
        state.SetIterationTime(perFrame / 1000.0);
        state.counters["frame_percent"] = 100.0 * perFrame / kFrameMs;
    }
    state.SetLabel("goal: at most 1 % of a frame (0.167 ms)");
}
BENCHMARK(BM_TenSensorsPolledEvery15ms)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2);

// A loopback HTTP server answering every request with the same 100 KB page.
class PageServer {
public:
    // The body is finished before its length goes into the header. It grows in 48-byte paragraphs
    // to 102382 bytes, and the closing tags bring it to 102396, just under 100 KB.
    PageServer() {
        page_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: ";
        std::string body = "<html><head><title>100 KB</title></head><body>";
        while (body.size() < 100 * 1024 - 20) body += "<p>Lorem ipsum dolor sit amet, consectetur.</p>\n";
        body += "</body></html>";
        page_ += std::to_string(body.size()) + "\r\n\r\n" + body;
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port was left at 0, so the system picks a free one and getsockname tells which. If a
        // step fails, port() stays 0 and no thread starts.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ is set before the socket is shut down, so serve() ends whether it is waiting in accept
    // or busy with a client. The join comes before the members go, as the thread reads page_ and
    // fd_.
    ~PageServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }

private:
    void serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // The blank line that ends a request can be split between two reads, so the search
            // covers all the text received so far.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            for (size_t sent = 0; sent < page_.size();) {
                // write may take only part of the page, so sent moves on by what was accepted.
                ssize_t n = write(c, page_.data() + sent, page_.size() - sent);
                if (n <= 0) break;
                sent += size_t(n);
            }
            close(c);
        }
    }
    std::string page_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_WebViewPage100KB(benchmark::State& state) {
    PageServer server;
    const std::string dir = scratch() + "/webview";
    fs::create_directories(dir);
    const std::string movie = dir + "/WebViewPage.swf";
    fs::copy_file(WEBVIEW_MOVIE, movie, fs::copy_options::overwrite_existing);
    // The temporary stream closes at the end of this statement, so the port is on disk before qel
    // starts.
    std::ofstream(dir + "/http-port.txt") << server.port();
    for (auto _ : state) {
        const std::string command = std::string(QEL_PATH) + " --trace --clock real --seconds 30 --end-on-trace done " +
                                    "--log-dir " + scratch() + "/logs " + movie + " 2>/dev/null";
        FILE* p = popen(command.c_str(), "r");
        if (!p) {
            state.SkipWithError("qel did not start");
            return;
        }
        std::vector<double> times;
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            double ms = 0;
            if (std::sscanf(line, "webview %lf", &ms) == 1) times.push_back(ms);
        }
        pclose(p);
        // Exactly ten figures are needed: the median below reads a fixed index, and a movie cut
        // short would otherwise give a false result.
        if (times.size() != 10) {
            state.SkipWithError("the movie did not load its pages");
            return;
        }
        // The first load opens the view's machinery; the median of the rest.
        std::sort(times.begin() + 1, times.end());
        // Entries 1 to 9 are sorted, so index 5 is their middle, with four on each side. Entry 0
        // keeps the first load, which worst_ms therefore leaves out.
        state.SetIterationTime(times[5] / 1000.0);
        state.counters["first_ms"] = times[0];
        state.counters["worst_ms"] = times.back();
    }
    state.SetLabel("goal: within 50 ms");
}
BENCHMARK(BM_WebViewPage100KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Editing one word of the 10,000-word paragraph (400 px lines) from content:
// the movie replaces a word and makes the lines again from the first invalid
// one, near the middle and near the end, beside breaking the whole paragraph
// again; it measures on the real clock and traces its figures, which become
// the benchmark's counters (milliseconds per edit).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, double> runMovie() {
    std::map<std::string, double> figures;
    int fds[2];
    if (pipe(fds) != 0) return figures;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(QEL_PATH, QEL_PATH, "--headless", "--trace", "--clock", "real", "--frames", "1", "--log-dir",
              "/tmp/qel-bench-logs", EDIT_MOVIE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        double value = 0;
        if (fields >> name >> value) figures[name] = value;
    }
    return figures;
}

void BM_ParagraphEditFromContent(benchmark::State& state) {
    std::map<std::string, double> best;
    for (auto _ : state) {
        for (int i = 0; i < 3; i++)
            for (const auto& [name, value] : runMovie()) {
                auto it = best.find(name);
                if (it == best.end() || (name.find("_ms") != std::string::npos && value < it->second))
                    best[name] = value;
            }
        state.SetIterationTime(best.count("edit_middle_ms") ? best["edit_middle_ms"] / 1000 : 0);
    }
    for (const auto& [name, value] : best) state.counters[name] = value;
    if (!best.count("check_middle") || best["check_middle"] != 1 || best["check_end"] != 1 || best["check_whole"] != 1)
        state.SkipWithError("the movie's lines do not cover the paragraph");
}

} // namespace

BENCHMARK(BM_ParagraphEditFromContent)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Text lines made by content: the host program runs the 10,000-word
// paragraph movie of the content tests (every line at 400 px, unjustified
// and justified, about 1,100 lines each) and a movie of two short lines; the
// difference is the cost of the lines, measured as processes (time, and
// the peak memory they add). The same for a paragraph of many elements with
// event mirrors.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// The run's time in seconds; its peak resident memory (KB) in *peakKb.
double runQel(const char* movie, long* peakKb) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execl(QEL_PATH, QEL_PATH, "--headless", "--clock", "virtual", "--frames", "1", "--log-dir",
              "/tmp/qel-bench-logs", movie, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    *peakKb = usage.ru_maxrss;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bestOf(int n, const char* movie, long* peakKb) {
    double best = 1e9;
    *peakKb = 0;
    for (int i = 0; i < n; i++) {
        long kb = 0;
        best = std::min(best, runQel(movie, &kb));
        *peakKb = *peakKb ? std::min(*peakKb, kb) : kb;
    }
    return best;
}

// The cost of a movie's lines: its run less the run of the small movie.
void linesOf(benchmark::State& state, const char* movie, const char* counter) {
    double ms = 0;
    long kb = 0, smallKb = 0;
    for (auto _ : state) {
        ms = std::max(0.0, bestOf(3, movie, &kb) - bestOf(3, SMALL_MOVIE, &smallKb)) * 1000;
        state.SetIterationTime(ms / 1000);
    }
    state.counters[counter] = ms;
    state.counters["peak_kb_added"] = double(std::max(0L, kb - smallKb));
}

void BM_ParagraphLinesFromContent(benchmark::State& state) { linesOf(state, LINES_MOVIE, "two_paragraphs_ms"); }

// A paragraph of 2,000 elements in one group, every tenth with an event
// mirror (about 340 lines at 400 px with their mirror regions).
void BM_ElementParagraphFromContent(benchmark::State& state) {
    linesOf(state, ELEMENTS_MOVIE, "element_paragraph_ms");
}

} // namespace

BENCHMARK(BM_ParagraphLinesFromContent)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementParagraphFromContent)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

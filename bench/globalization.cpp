// The globalization classes: batches of 100,000 number formats (goal:
// within 300 ms) and 100,000 collator comparisons (goal: within 100 ms),
// through the script classes in qel (the movie times its own loops) and
// through the locale engine alone.
#include "device/globalization/IcuServices.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kBatch = 100000;

// The movie's own figures ("formatNumber MS", "compare MS") from one run.
std::map<std::string, double> runMovie() {
    // Stays empty when the program cannot be started, which the caller sees as a missing figure.
    std::map<std::string, double> out;
    const std::string command = std::string(QEL_PATH) + " --trace --clock real --frames 1 --log-dir /tmp/qel-bench-logs " +
                                GLOBALIZATION_MOVIE + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        char name[64];
        double ms = 0;
        // Only lines of a word followed by a number count: "compare 87.5" stores 87.5 under
        // compare, while other trace output is passed over. The width 63 leaves room for the
        // terminator in name, and a repeated name keeps its last figure.
        if (std::sscanf(line, "%63s %lf", name, &ms) == 2) out[name] = ms;
    }
    // The exit status is not looked at; a run that fails early shows only by the figures it did
    // not print.
    pclose(p);
    return out;
}

void BM_ScriptCalls100k(benchmark::State& state, const char* which, const char* goal) {
    for (auto _ : state) {
        auto figures = runMovie();
        // Tested before the lookup below, because operator[] would insert a missing name as 0 and
        // report a run that took no time.
        if (!figures.count(which)) {
            state.SkipWithError("the movie gave no figure");
            return;
        }
        // The movie prints milliseconds and manual time is given in seconds, so 250 becomes 0.25.
        // Starting the program is left out of the result.
        state.SetIterationTime(figures[which] / 1000.0);
    }
    state.SetLabel(goal);
}
BENCHMARK_CAPTURE(BM_ScriptCalls100k, formatNumber, "formatNumber", "goal: within 300 ms")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ScriptCalls100k, compare, "compare", "goal: within 100 ms")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FormatNumber100k(benchmark::State& state) {
    qeldevice::IcuGlobalizationService service;
    int32_t status = 0;
    // Opened once outside the loop, so only formatting is timed. The Egyptian Arabic locale brings
    // its own digits and separators.
    auto f = service.openNumberFormatter(1, state.range(0) ? "ar-EG" : "en-US", status);
    for (auto _ : state) {
        size_t total = 0;
        // Values run from -5000.25 up to 131998.38, the first 3650 of them negative, so both signs
        // and several digit counts are formatted. Summing the lengths keeps every result in use.
        for (int i = 0; i < kBatch; ++i) total += f->formatDouble(i * 1.37 - 5000.25, false, status).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FormatNumber100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CollatorCompare100k(benchmark::State& state) {
    qeldevice::IcuGlobalizationService service;
    int32_t status = 0;
    auto c = service.openCollator("de-DE", status);
    if (state.range(0)) c->setMode(1, status);
    const std::vector<std::u16string> words = {u"Äpfel", u"apple", u"côte", u"Côte", u"zebra", u"Straße",
                                               u"strasse", u"file10", u"file9", u"Bär", u"bar", u"ñu"};
    for (auto _ : state) {
        int sum = 0;
        // The two indexes differ by 6i + 3, which is odd, while the list has 12 words, so a word
        // never meets itself. For i = 1 the pair is 1 and 10, apple against bar. The pairs repeat
        // every 12 steps.
        for (int i = 0; i < kBatch; ++i)
            sum += c->compare(words[size_t(i) % words.size()], words[size_t(i * 7 + 3) % words.size()], status);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CollatorCompare100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

// VM value conversions and string building against the C library.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/StringFactory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace skarvel;

namespace {

// Shared inputs for the benchmarks: 4096 finite doubles and, at the same index, the text of each.
// The heap must exist before the collector is built on it, and the string factory is built on that
// collector.
struct Env {
    Env() {
        QzGC::GCHeap::init();
        gc = new QzGC::GC(QzGC::GCHeap::getHeap());
        // Allocated with new so that its scope does not end when the constructor returns and still
        // covers the benchmarks that run later.
        enter = new QzGC::GCScopedEnter(gc);
        core = new StringFactory(gc);
        // The seed is fixed and the standard defines this generator's output, so every run
        // measures the same numbers.
        std::mt19937_64 rng(7);
        while (values.size() < 4096) {
            uint64_t b = rng();
            double v;
            std::memcpy(&v, &b, 8);
            // Random bits can form a NaN or an infinity. The first test rejects NaN, which is
            // unequal to itself; the second rejects infinities, since inf - inf is NaN and not 0.
            if (v == v && v - v == 0)
                values.push_back(v);
        }
        char buf[64];
        for (double v : values) {
            // Seventeen significant digits are enough to identify any double, and the longest such
            // text, about 24 characters, fits the buffer.
            std::snprintf(buf, sizeof buf, "%.17g", v);
            texts.emplace_back(buf);
        }
    }
    QzGC::GC* gc;
    QzGC::GCScopedEnter* enter;
    StringFactory* core;
    std::vector<double> values;
    std::vector<std::string> texts;
};

Env& env() {
    // Built by whichever benchmark calls first and never deleted, so references to it stay valid
    // until the process ends.
    static Env* e = new Env;
    return *e;
}

void BM_NumberToText_Shortest(benchmark::State& state) {
    Env& e = env();
    char buf[MathUtils::kDtoaBufferSize];
    size_t i = 0;
    for (auto _ : state) {
        // The mask works because the table holds 4096 entries, a power of two: index 4095 is
        // followed by 0 again.
        benchmark::DoNotOptimize(MathUtils::formatDouble(buf, e.values[i++ & 4095], 0, 0));
    }
}
BENCHMARK(BM_NumberToText_Shortest);

void BM_NumberToText_Snprintf17g(benchmark::State& state) {
    Env& e = env();
    char buf[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.17g", e.values[i++ & 4095]));
    }
}
BENCHMARK(BM_NumberToText_Snprintf17g);

void BM_NumberToText_Fixed2(benchmark::State& state) {
    char buf[MathUtils::kDtoaBufferSize];
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MathUtils::formatDouble(buf, v, 1, 2));
        // The input moves on each pass, 1234.5678 to 1234.5688 and so on, so the call never
        // formats one constant.
        v += 0.001;
    }
}
BENCHMARK(BM_NumberToText_Fixed2);

void BM_TextToNumber(benchmark::State& state) {
    Env& e = env();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& t = e.texts[i++ & 4095];
        benchmark::DoNotOptimize(MathUtils::convertUnitsToNumber(t.data(), false, int32_t(t.size())));
    }
}
BENCHMARK(BM_TextToNumber);

void BM_TextToNumber_Strtod(benchmark::State& state) {
    Env& e = env();
    size_t i = 0;
    for (auto _ : state) {
        // Reads the same texts in the same order as BM_TextToNumber, so the two times compare
        // directly.
        benchmark::DoNotOptimize(std::strtod(e.texts[i++ & 4095].c_str(), nullptr));
    }
}
BENCHMARK(BM_TextToNumber_Strtod);

void BM_TextToNumber_Short(benchmark::State& state) {
    const char* t = "123.456";
    // 7 is the length of "123.456"; the length is passed, not measured, in the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(MathUtils::convertUnitsToNumber(t, false, 7));
}
BENCHMARK(BM_TextToNumber_Short);

void BM_TextToNumber_ShortStrtod(benchmark::State& state) {
    const char* t = "123.456";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::strtod(t, nullptr));
}
BENCHMARK(BM_TextToNumber_ShortStrtod);

// Appending one character at a time to the newest result (amortised linear).
void BM_StringAppend(benchmark::State& state) {
    Env& e = env();
    const int n = int(state.range(0));
    String* held[1] = {nullptr};
    // The root covers the array itself, so each new string stored in the slot is what the
    // collector sees during the next append.
    QzGC::GCRoot root(e.gc, held, sizeof held);
    for (auto _ : state) {
        // Starting again from the empty string keeps every iteration at exactly n appends;
        // otherwise the text would grow from one iteration to the next.
        held[0] = e.core->emptyString();
        for (int i = 0; i < n; i++)
            held[0] = String::concat(e.core, held[0], e.core->cachedChar(uint32_t('a' + i % 26)));
        benchmark::DoNotOptimize(held[0]);
    }
    // An item is one appended character, as in BM_StdStringAppend, so the rates compare.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StringAppend)->Arg(1000)->Arg(100000);

// Concatenation of two fresh 32-character strings.
void BM_StringConcat(benchmark::State& state) {
    Env& e = env();
    String* held[2] = {String::createLatin1(e.core, "0123456789abcdef0123456789abcdef"),
                       String::createLatin1(e.core, "fedcba9876543210fedcba9876543210")};
    QzGC::GCRoot root(e.gc, held, sizeof held);
    for (auto _ : state)
        benchmark::DoNotOptimize(String::concat(e.core, held[0], held[1]));
}
BENCHMARK(BM_StringConcat);

void BM_StdStringAppend(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        // A new string each iteration, so the cost of growing its buffer is part of the
        // measurement.
        std::string s;
        for (int i = 0; i < n; i++)
            s.push_back(char('a' + i % 26));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdStringAppend)->Arg(1000)->Arg(100000);

} // namespace

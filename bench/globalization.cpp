// The locale engine under the globalization classes: batches of 100,000
// number formats (goal: within 300 ms) and 100,000 collator comparisons
// (goal: within 100 ms), as the script classes make them.
#include "device/globalization/IcuServices.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kBatch = 100000;

void BM_FormatNumber100k(benchmark::State& state) {
    qeldevice::IcuGlobalizationService service;
    int32_t status = 0;
    auto f = service.openNumberFormatter(1, state.range(0) ? "ar-EG" : "en-US", status);
    for (auto _ : state) {
        size_t total = 0;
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
        for (int i = 0; i < kBatch; ++i)
            sum += c->compare(words[size_t(i) % words.size()], words[size_t(i * 7 + 3) % words.size()], status);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_CollatorCompare100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

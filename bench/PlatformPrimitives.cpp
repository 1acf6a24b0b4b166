// Costs of the platform layer's lock, clock and code-page primitives.
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"
#include "platform/base/CodePages.h"
#include "platform/base/PlatformClock.h"
#include "platform/base/PlatformCriticalSection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The baseline for the run inside a frame below: the same lock and unlock pair, but with no
// `guardedEntry` around it.
void BM_CriticalSectionOutsideFrame(benchmark::State& state) {
    TMutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_CriticalSectionOutsideFrame);

// The outermost hold inside a frame registers on the unwind list.
void BM_CriticalSectionInFrame(benchmark::State& state) {
    QzGC::GCHeap::initGlobalLock();
    QzGC::GCHeap::init();
    TMutex m;
    // One entry encloses the whole loop, so its own cost is spread over all iterations and the
    // figure is that of the lock.
    QzGC::guardedEntry([&] {
        for (auto _ : state) {
            m.lock();
            m.unlock();
        }
    });
}
BENCHMARK(BM_CriticalSectionInFrame);

void BM_TickCountMs(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(getTickCountMs());
}
BENCHMARK(BM_TickCountMs);

// Times both conversions together with the release of their two buffers, which the caller must
// free.
void BM_ShiftJisRoundTrip(benchmark::State& state) {
    const char16_t text[] = u"\u3053\u3093\u306b\u3061\u306f world";
    for (auto _ : state) {
        char* bytes = utf16ToCodePage(text, 932);
        char16_t* back = codePageToUTF16(bytes, 932);
        benchmark::DoNotOptimize(back);
        std::free(bytes);
        std::free(back);
    }
}
BENCHMARK(BM_ShiftJisRoundTrip);

// The UTF-8 input mixes ASCII with two-byte and three-byte sequences; é and ï exist in Latin-1,
// the euro sign does not.
void BM_ToSystemCodePageLatin1(benchmark::State& state) {
    const char text[] = "caf\xc3\xa9 \xe2\x82\xac 12,50 na\xc3\xafve";
    for (auto _ : state) {
        char* out = toSystemCodePage(text, true);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
}
BENCHMARK(BM_ToSystemCodePageLatin1);

} // namespace

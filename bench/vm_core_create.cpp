// Creating a VM core with its built-in block: the collector, the core, the
// block loaded through its native tables and the global toplevel with every
// built-in script run. Time per core, and the heap pages in use afterwards.
#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CoreWithBuiltinBlock(benchmark::State& state) {
    static bool heap = [] {
        QzGC::GCHeapConfig config;
        config.returnMemory = false;
        QzGC::GCHeap::init(config);
        return true;
    }();
    (void)heap;
    size_t pagesInUse = 0;
    for (auto _ : state) {
        QzGC::EntryResult r = QzGC::guardedEntry([&] {
            QzGC::GC gc(QzGC::GCHeap::getHeap(), QzGC::GCConfig());
            QzGC::GCScopedEnter enter(&gc);
            auto* core = new qeltest::VmBlockCore(&gc);
            if (!core->start())
                state.SkipWithError("the built-in block did not start");
            benchmark::DoNotOptimize(core->toplevel);
            pagesInUse = QzGC::GCHeap::getHeap()->getUsedHeapSize();
            delete core;
        });
        if (r != QzGC::EntryResult::kDone)
            state.SkipWithError("out of memory");
    }
    state.counters["heap_KiB"] = double(pagesInUse) * 4.0;
}
BENCHMARK(BM_CoreWithBuiltinBlock)->Unit(benchmark::kMillisecond);

} // namespace

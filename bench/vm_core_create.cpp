// Creating a VM core with its built-in block: the collector, the core, the
// block loaded through its native tables and the global toplevel with every
// built-in script run. Time per core, and the heap pages in use afterwards.
#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/CodeContext.h"
#include "vm/Toplevel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace skarvel;

namespace {

class BenchCore final : public AvmCore {
public:
    explicit BenchCore(QzGC::GC* gc) : AvmCore(gc, 0) {}
    Toplevel* createToplevel(AbcEnv* abcEnv) override { return new (gc) Toplevel(abcEnv); }
    int32_t defaultApiVersion() override { return 0; }
    void handleInterrupt(Toplevel*, int32_t) override {}
    [[noreturn]] void handleStackOverflow(Toplevel*) override { std::abort(); }
};

class Contexts : public CodeContextCreator {
public:
    CodeContext* create(DomainEnv* domainEnv, const CompatibilityFlags* flags) override {
        return new (QzGC::GC::GetGC(domainEnv)) CodeContext(domainEnv, flags);
    }
};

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
            auto* core = new BenchCore(&gc);
            core->initBuiltinPool(0);
            Contexts contexts;
            benchmark::DoNotOptimize(core->initToplevel(contexts));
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

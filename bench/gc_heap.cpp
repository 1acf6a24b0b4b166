// Page heap and fixed-size allocator: constant-time allocation and free.
#include "gc/FixedMalloc.h"
#include "gc/GCHeap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

using namespace QzGC;

namespace {

// Brings the page heap up for one benchmark function and takes it down when that function returns.
// Code that calls getHeap() or the fixed pool must run inside this scope, and its blocks must be
// freed before the scope ends.
struct HeapScope {
    HeapScope() {
        GCHeapConfig c;
        c.heapLimit = GCHeapConfig::kNoLimit;
        c.heapSoftLimit = 0;
        GCHeap::init(c);
    }
    ~HeapScope() { GCHeap::destroy(); }
};

void BM_FixedPoolAllocFree(benchmark::State& state) {
    HeapScope heap;
    size_t size = size_t(state.range(0));
    // 256 blocks are live together before the first is freed, so the pool has to hand out distinct
    // blocks rather than the same one over and over.
    std::vector<void*> held(256);
    for (auto _ : state) {
        for (auto& p : held)
            p = fixedPoolAlloc(size);
        for (void* p : held)
            fixedPoolFree(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(held.size()));
}
BENCHMARK(BM_FixedPoolAllocFree)->Arg(16)->Arg(100)->Arg(1000)->Arg(5000);

void BM_MallocFree(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    std::vector<void*> held(256);
    for (auto _ : state) {
        for (auto& p : held)
            p = std::malloc(size);
        // Nothing reads the blocks, so without this the compiler could drop the malloc and free
        // pairs.
        benchmark::DoNotOptimize(held.data());
        for (void* p : held)
            std::free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(held.size()));
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(100)->Arg(1000)->Arg(5000);

void BM_HeapPagesAllocFree(benchmark::State& state) {
    HeapScope heap;
    GCHeap* h = GCHeap::getHeap();
    size_t pages = size_t(state.range(0));
    // With 64 pages a run, 64 runs hold 4096 pages at the peak.
    std::vector<void*> held(64);
    for (auto _ : state) {
        for (auto& p : held)
            p = h->alloc(pages);
        for (void* p : held)
            h->free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(held.size()));
}
BENCHMARK(BM_HeapPagesAllocFree)->Arg(1)->Arg(8)->Arg(64);

} // namespace

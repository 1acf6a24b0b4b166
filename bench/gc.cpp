// Collector costs: small-object allocation against malloc, marking throughput,
// the longest incremental pause over a 100 MB live heap, and reap throughput.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/PerformanceCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace QzGC;

namespace {

GCHeap* heap() {
    if (!GCHeap::getHeap()) {
        GCHeapConfig c;
        c.initialSize = 1024;
        GCHeap::init(c);
    }
    return GCHeap::getHeap();
}

double millis(uint64_t ticks) { return double(ticks) * 1000.0 / double(performanceFrequency()); }

// Thread CPU time in milliseconds: pauses without the time other processes took.
double cpuMillis() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void BM_GCAllocSmall(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    GC* gc = new GC(heap(), GCConfig());
    for (auto _ : state)
        benchmark::DoNotOptimize(gc->alloc(size, 0));
    state.SetItemsProcessed(state.iterations());
    state.counters["collections"] = double(gc->sweeps());
    delete gc;
}
BENCHMARK(BM_GCAllocSmall)->Arg(8)->Arg(16)->Arg(64)->Arg(256);

// Boxing numbers that die at once, as untyped arithmetic does: the inline run
// plus the collections that the garbage drives (the counter says how many).
void BM_GCAllocDouble(benchmark::State& state) {
    GC* gc = new GC(heap(), GCConfig());
    double v = 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gc->allocDouble(v));
        v += 1.0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["collections"] = double(gc->sweeps());
    delete gc;
}
BENCHMARK(BM_GCAllocDouble);

void BM_MallocSmall(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    std::vector<void*> batch;
    batch.reserve(4096);
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        batch.push_back(p);
        if (batch.size() == 4096) {
            for (void* q : batch)
                std::free(q);
            batch.clear();
        }
    }
    for (void* q : batch)
        std::free(q);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MallocSmall)->Arg(16)->Arg(64)->Arg(256);

// A live heap of `mb` megabytes: 64-byte conservatively scanned objects, each
// pointing at the next, hanging off one root.
struct LiveHeap {
    LiveHeap(GC* gc, size_t mb) : root(gc, heads, sizeof heads) {
        size_t n = (mb << 20) / 64;
        for (size_t i = 0; i < n; i++) {
            void** obj = static_cast<void**>(gc->alloc(64, GC::kContainsPointers));
            obj[0] = heads[i % 64];
            heads[i % 64] = obj;
        }
    }
    void* heads[64] = {};
    GCRoot root;
};

void BM_MarkThroughput(benchmark::State& state) {
    GCConfig c;
    c.mode = GCConfig::kNonIncremental;
    c.initialSize = 1u << 20;
    GC* gc = new GC(heap(), c);
    LiveHeap live(gc, size_t(state.range(0)));
    uint64_t markTicks = 0, bytes = 0;
    for (auto _ : state) {
        uint64_t before = gc->policy().bytesMarkedTotal();
        uint64_t t0 = gc->policy().eventTotalTicks(GCPolicyManager::kEndFinalRootAndStackScan);
        gc->Collect(false);
        markTicks += gc->policy().eventTotalTicks(GCPolicyManager::kEndFinalRootAndStackScan) - t0;
        bytes += gc->policy().bytesMarkedTotal() - before;
    }
    state.counters["MB/s"] = double(bytes) / (1 << 20) / (millis(markTicks) / 1000.0);
    delete gc;
}
BENCHMARK(BM_MarkThroughput)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(5);

// One incremental cycle over 100 MB live while a mutator keeps allocating;
// reports the longest single pause (increment, or the final mark and sweep).
void BM_IncrementalPause100MB(benchmark::State& state) {
    GCConfig c;
    c.initialSize = 1u << 20; // the benchmark drives the increments itself
    c.incrementalValidation = state.range(0) != 0;
    GC* gc = new GC(heap(), c);
    LiveHeap live(gc, 100);
    double maxIncrement = 0, finalPause = 0, maxIncrementCpu = 0, finalPauseCpu = 0;
    int increments = 0;
    for (auto _ : state) {
        uint64_t t = performanceCounter();
        gc->startIncrementalMark();
        maxIncrement = std::max(maxIncrement, millis(performanceCounter() - t));
        while (gc->marking()) {
            for (int i = 0; i < 1000; i++)
                gc->alloc(32, 0); // the mutator between increments
            t = performanceCounter();
            double c = cpuMillis();
            int before = gc->markIncrements();
            gc->incrementalMark();
            double d = millis(performanceCounter() - t);
            double dc = cpuMillis() - c;
            if (gc->markIncrements() == before) {
                t = performanceCounter();
                c = cpuMillis();
                gc->finishIncrementalMark(false);
                finalPause = std::max(finalPause, millis(performanceCounter() - t));
                finalPauseCpu = std::max(finalPauseCpu, cpuMillis() - c);
            } else {
                maxIncrement = std::max(maxIncrement, d);
                maxIncrementCpu = std::max(maxIncrementCpu, dc);
                increments++;
            }
        }
    }
    state.counters["max_increment_ms"] = maxIncrement;
    state.counters["final_pause_ms"] = finalPause;
    state.counters["max_increment_cpu_ms"] = maxIncrementCpu;
    state.counters["final_pause_cpu_ms"] = finalPauseCpu;
    state.counters["increments"] = increments;
    delete gc;
}
BENCHMARK(BM_IncrementalPause100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Dying : public RCObject {
    int payload[4] = {};
};

void BM_Reap(benchmark::State& state) {
    GCConfig c;
    c.initialSize = 1u << 20;
    GC* gc = new GC(heap(), c);
    const int n = 1000;
    for (auto _ : state) {
        for (int i = 0; i < n; i++)
            new (gc) Dying;
        gc->reapZCT(false);
    }
    state.SetItemsProcessed(state.iterations() * n);
    delete gc;
}
BENCHMARK(BM_Reap);

} // namespace

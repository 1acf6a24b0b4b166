// The CPU worker pool's own cost: a caller claims workers, posts each an
// empty task and waits for them. Back to back (the next split follows at
// once, as the bands of one frame's paints and filters do) and after an idle
// gap (the workers have parked, as between frames). The figure is the time
// from the claim to the last wait, per split.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "player/kit/CpuWorkerPool.h"
#include "tests/support/ProcessHeap.h"

using namespace coreplayer;

namespace {

// Runs for `busy` (zero: returns at once), as a band of a long paint does.
struct Busy final : WorkerTask {
    std::chrono::microseconds busy{0};
    void run() override {
        const auto until = std::chrono::steady_clock::now() + busy;
        while (busy.count() && std::chrono::steady_clock::now() < until) {
        }
    }
};

// workers: pool workers claimed (the caller is one more participant);
// gap_us: idle time of the caller between splits (not timed); together: the
// tasks are all posted first and the parked workers woken in one call;
// run_us: how long each task runs (the caller waits for them at once).
void BM_PoolSplit(benchmark::State& state) {
    static qeltest::ProcessHeap heap;
    const int want = int(state.range(0));
    const auto gap = std::chrono::microseconds(state.range(1));
    const bool together = state.range(2) != 0;
    const auto run = std::chrono::microseconds(state.range(3));
    BackgroundThreadManager pool(want + 1);
    Busy tasks[BackgroundThreadManager::kMaxWorkers];
    for (Busy& t : tasks) t.busy = run;
    const uint32_t wakeups = pool.wakeups();
    WorkerThread* workers[BackgroundThreadManager::kMaxWorkers];
    double total = 0;
    for (auto _ : state) {
        if (gap.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(gap);
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        const int n = pool.acquire(want, workers, false);
        if (together) {
            uint32_t wake = 0;
            for (int i = 0; i < n; ++i) wake |= workers[i]->postQuietly(WorkerThread::kPaintBand, &tasks[i]);
            pool.wake(wake);
        } else {
            for (int i = 0; i < n; ++i) workers[i]->post(WorkerThread::kPaintBand, &tasks[i]);
        }
        for (int i = 0; i < n; ++i) workers[i]->wait();
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["us_per_split"] = total / double(state.iterations() ? state.iterations() : 1);
    // Workers found parked at a post, per split.
    state.counters["wakeups"] = double(pool.wakeups() - wakeups) / double(state.iterations() ? state.iterations() : 1);
}

} // namespace

BENCHMARK(BM_PoolSplit)
    ->ArgNames({"workers", "gap_us", "together", "run_us"})
    ->Args({1, 0, 0, 0})
    ->Args({7, 0, 0, 0})
    ->Args({7, 0, 1, 0})
    ->Args({1, 2000, 0, 0})
    ->Args({7, 2000, 0, 0})
    ->Args({7, 2000, 1, 0})
    ->Args({14, 2000, 0, 0})
    ->Args({14, 2000, 1, 0})
    // Long tasks with short pauses between splits (the splits of one frame):
    // the workers are still looking when the next split comes.
    ->Args({7, 200, 1, 1000});

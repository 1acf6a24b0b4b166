#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"

using namespace coreplayer;

namespace {

// One band of a deterministic computation: each row's value depends only on the row.
struct BandTask final : WorkerTask {
    std::vector<uint64_t>* rows = nullptr;
    int first = 0, last = 0;
    std::thread::id ranOn{};
    void run() override {
        ranOn = std::this_thread::get_id();
        for (int y = first; y < last; ++y) {
            uint64_t v = uint64_t(y) * 0x9E3779B97F4A7C15ull;
            for (int i = 0; i < 200; ++i) v = v * 6364136223846793005ull + 1442695040888963407ull;
            (*rows)[y] = v;
        }
    }
};

// Splits the rows over every worker that can be claimed plus the caller.
std::vector<uint64_t> runBands(BackgroundThreadManager& pool, int rowsCount, int wanted,
                               std::set<std::thread::id>* threads = nullptr) {
    std::vector<uint64_t> rows(rowsCount, 0);
    WorkerThread* workers[BackgroundThreadManager::kMaxWorkers];
    int claimed = pool.acquire(wanted, workers, true);
    int bands = claimed + 1;
    std::vector<BandTask> tasks(bands);
    for (int i = 0; i < bands; ++i) {
        tasks[i].rows = &rows;
        tasks[i].first = rowsCount * i / bands;
        tasks[i].last = rowsCount * (i + 1) / bands;
    }
    for (int i = 0; i < claimed; ++i) workers[i]->post(WorkerThread::kPaintBand, &tasks[i + 1]);
    tasks[0].run();
    for (int i = 0; i < claimed; ++i) workers[i]->wait();
    if (threads)
        for (auto& t : tasks) threads->insert(t.ranOn);
    return rows;
}

// Worker threads run inside the collector's entry frames, so a heap must exist.
class CpuWorkerPool : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeap::initGlobalLock();
        if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    }
};

} // namespace

TEST_F(CpuWorkerPool, WorkerCountFollowsTheProcessors) {
    struct Case {
        int processors, workers;
        bool disabled;
    };
    for (Case c : {Case{1, 0, true}, Case{2, 2, false}, Case{4, 4, false}, Case{20, 16, false}}) {
        BackgroundThreadManager pool(c.processors);
        EXPECT_EQ(pool.workerCount(), c.workers) << c.processors;
        EXPECT_EQ(pool.disabled(), c.disabled) << c.processors;
    }
    BackgroundThreadManager single(1);
    WorkerThread* out[16];
    EXPECT_EQ(single.acquire(4, out, true), 0);
}

TEST_F(CpuWorkerPool, AcquireKeepsTheLastWorkerBackAndNeverClaimsTwice) {
    BackgroundThreadManager two(2);
    WorkerThread* out[16];
    EXPECT_EQ(two.acquire(5, nullptr, false), 1); // only counts
    EXPECT_EQ(two.acquire(5, out, false), 1);
    EXPECT_EQ(two.acquire(5, out + 1, false), 0); // the one before is claimed
    EXPECT_EQ(two.acquire(5, out + 1, true), 1);  // the last one, asked for
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(two.acquire(5, nullptr, true), 0);
    out[0]->post(WorkerThread::kPaintBand, nullptr);
    out[1]->post(5, nullptr); // unknown types still complete
    out[0]->wait();
    out[1]->wait();
    EXPECT_EQ(two.acquire(5, nullptr, true), 2);
}

TEST_F(CpuWorkerPool, TasksRunOnEveryWorkerWithTheSameResultForAnyCount) {
    const int rowsCount = 997;
    BackgroundThreadManager reference(1);
    std::vector<uint64_t> expected = runBands(reference, rowsCount, 0);
    for (int processors : {2, 3, 5, 8, 16}) {
        BackgroundThreadManager pool(processors);
        for (int round = 0; round < 5; ++round) {
            std::set<std::thread::id> threads;
            EXPECT_EQ(runBands(pool, rowsCount, 16, &threads), expected) << processors;
            EXPECT_EQ(threads.size(), size_t(processors) + 1) << processors; // every worker and the caller
        }
    }
}

TEST_F(CpuWorkerPool, ConcurrentCallersShareThePool) {
    BackgroundThreadManager pool(8);
    BackgroundThreadManager reference(1);
    std::vector<uint64_t> expected = runBands(reference, 300, 0);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (runBands(pool, 300, 3) != expected) ++mismatches;
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(pool.acquire(16, nullptr, true), 8);
}

// Work shared out from one counter: the caller takes back the tasks that no
// worker has started once it finds the counter empty. Every chunk is done
// exactly once, a task taken back is never run afterwards, and the workers
// come back for the next split whether they were still looking for work
// (splits back to back) or had parked (a pause between splits).
// Tasks posted without a wake start once their workers are woken together:
// after pauses that park the workers, woken in two groups (some bits, then
// the rest) or all at once; none is lost or run twice.
TEST_F(CpuWorkerPool, QuietPostsRunOnceTheirWorkersAreWokenTogether) {
    struct Count final : WorkerTask {
        std::atomic<int> runs{0};
        void run() override { runs.fetch_add(1); }
    };
    BackgroundThreadManager pool(8);
    int parkedPosts = 0;
    for (int round = 0; round < 40; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 == 0 ? 0 : 3));
        Count tasks[16];
        WorkerThread* workers[16];
        const int n = pool.acquire(16, workers, false);
        ASSERT_EQ(n, 7);
        uint32_t bits[16] = {};
        for (int i = 0; i < n; ++i) {
            bits[i] = workers[i]->postQuietly(WorkerThread::kPaintBand, &tasks[i]);
            if (bits[i]) ++parkedPosts;
        }
        const int split = round % 2 ? 3 : n;
        uint32_t first = 0, rest = 0;
        for (int i = 0; i < n; ++i) (i < split ? first : rest) |= bits[i];
        pool.wake(first);
        pool.wake(rest);
        // Every task starts without a wait: a lost wake shows as a task that
        // has not run, not as a caller left hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto allRan = [&] {
            for (int i = 0; i < n; ++i)
                if (tasks[i].runs.load() == 0) return false;
            return true;
        };
        while (!allRan() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_TRUE(allRan()) << "round " << round;
        for (int i = 0; i < n; ++i) workers[i]->wait();
        for (int i = 0; i < n; ++i) ASSERT_EQ(tasks[i].runs.load(), 1) << "round " << round << " task " << i;
    }
    EXPECT_GT(parkedPosts, 0) << "no post found its worker parked";
    EXPECT_EQ(pool.acquire(16, nullptr, true), 8);
}

TEST_F(CpuWorkerPool, TasksTakenBackAreNeverRunAndSharedWorkIsDoneOnce) {
    constexpr int kChunks = 64;
    struct Shared final : WorkerTask {
        std::atomic<int> next{0};
        std::atomic<int> entered{0};
        std::atomic<int> hits[kChunks] = {};
        void run() override {
            entered.fetch_add(1);
            for (int c; (c = next.fetch_add(1)) < kChunks;) hits[c].fetch_add(1);
        }
    };
    BackgroundThreadManager pool(8);
    int posted = 0, withdrawn = 0, entered = 0;
    for (int round = 0; round < 300; ++round) {
        if (round % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Shared task;
        WorkerThread* workers[16];
        const int n = pool.acquire(16, workers, false);
        ASSERT_EQ(n, 7);
        for (int i = 0; i < n; ++i) workers[i]->post(WorkerThread::kPaintBand, &task);
        task.run();
        int back = 0;
        for (int i = 0; i < n; ++i) back += workers[i]->withdrawOrWait() ? 1 : 0;
        for (int c = 0; c < kChunks; ++c) ASSERT_EQ(task.hits[c].load(), 1) << "round " << round << " chunk " << c;
        // The caller's own run plus every worker that was not taken back.
        ASSERT_EQ(task.entered.load(), 1 + n - back) << "round " << round;
        posted += n, withdrawn += back, entered += task.entered.load() - 1;
    }
    EXPECT_EQ(entered + withdrawn, posted);
    EXPECT_EQ(pool.acquire(16, nullptr, true), 8);
}

// Without a collector heap the worker threads cannot enter and end at once.
// No task may be lost: the work comes out the same, and the ended workers are
// never claimed again. Runs in a child process, which has no heap.
TEST(CpuWorkerPoolNoHeap, TasksOfEndedWorkersStillRunAndEndedWorkersAreNotClaimed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BackgroundThreadManager reference(1);
            std::vector<uint64_t> expected = runBands(reference, 211, 0);
            BackgroundThreadManager pool(4);
            WorkerThread* out[16];
            int claimed = pool.acquire(4, out, true);
            std::vector<BandTask> tasks(size_t(claimed) + 1);
            std::vector<uint64_t> rows(211, 0);
            for (int i = 0; i <= claimed; ++i) {
                tasks[i].rows = &rows;
                tasks[i].first = 211 * i / (claimed + 1);
                tasks[i].last = 211 * (i + 1) / (claimed + 1);
            }
            for (int i = 0; i < claimed; ++i) out[i]->post(WorkerThread::kPaintBand, &tasks[i + 1]);
            tasks[0].run();
            for (int i = 0; i < claimed; ++i) out[i]->wait();
            bool same = rows == expected && runBands(pool, 211, 4) == expected;
            // Once their threads have ended no worker is handed out.
            for (int i = 0; i < 100 && pool.acquire(4, nullptr, true) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::exit(same && pool.acquire(4, nullptr, true) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {
// Waits without sleeping: short gaps must be short, and a long sleep would
// hide the moment a worker stops looking and parks.
void idleFor(std::chrono::microseconds gap) {
    if (gap >= std::chrono::milliseconds(1)) {
        std::this_thread::sleep_for(gap);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A task that keeps its worker for the given time (a band of a long split
// when it is long).
struct RunCount final : WorkerTask {
    std::chrono::microseconds length{0};
    std::atomic<int> runs{0};
    void run() override {
        if (length.count() > 0) idleFor(length);
        runs.fetch_add(1);
    }
};

// Posts to every claimable worker, checks each task starts by itself (a lost
// wake shows as a task that never runs, not as a caller left hanging), then
// waits for them.
::testing::AssertionResult postToAllAndSeeThemRun(BackgroundThreadManager& pool, int expectWorkers,
                                                  std::chrono::microseconds length = {}) {
    RunCount tasks[BackgroundThreadManager::kMaxWorkers];
    WorkerThread* workers[BackgroundThreadManager::kMaxWorkers];
    const int n = pool.acquire(BackgroundThreadManager::kMaxWorkers, workers, true);
    if (n != expectWorkers) return ::testing::AssertionFailure() << "claimed " << n;
    for (int i = 0; i < n; ++i) tasks[i].length = length, workers[i]->post(WorkerThread::kPaintBand, &tasks[i]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < n; ++i)
        while (tasks[i].runs.load() == 0)
            if (std::chrono::steady_clock::now() > until) return ::testing::AssertionFailure() << "task " << i << " never ran";
    for (int i = 0; i < n; ++i) workers[i]->wait();
    for (int i = 0; i < n; ++i)
        if (tasks[i].runs.load() != 1) return ::testing::AssertionFailure() << "task " << i << " ran " << tasks[i].runs.load();
    return ::testing::AssertionSuccess();
}
} // namespace

// Posts whose gaps land around the end of a worker's look after a task (where
// it decides to park) and after long pauses (where it parks at once), mixed
// so that every worker passes from looking to parking with a post in flight.
TEST_F(CpuWorkerPool, PostsAroundTheMomentAWorkerParksAreNeverSleptThrough) {
    using us = std::chrono::microseconds;
    const us kSpin{WorkerThread::kSpinMicroseconds}, kBurst{WorkerThread::kBurstMicroseconds};
    const us gaps[] = {us(0),          kSpin - us(10), kSpin - us(2), kSpin,          kSpin + us(3),
                       kSpin + us(20), kBurst + us(500), kBurst + us(900), kSpin + us(1), kBurst + us(600),
                       kBurst + us(700), us(0),        kSpin * 2,      kBurst + us(500), kSpin - us(1)};
    BackgroundThreadManager pool(8);
    for (int round = 0; round < 12; ++round)
        for (size_t g = 0; g < std::size(gaps); ++g) {
            idleFor(gaps[g] + us((round * 7 + int(g) * 3) % 11));
            ASSERT_TRUE(postToAllAndSeeThemRun(pool, 8)) << "round " << round << " gap " << g;
        }
    EXPECT_GT(pool.wakeups(), 0u) << "no post found its worker parked";
}

// Ending a pool joins every worker whether it is still looking for a task,
// parked after one pause, or parked at once after several; a worker that
// missed its quit would hold the end up by the join's whole bound.
TEST_F(CpuWorkerPool, EndingThePoolStopsLookingAndParkedWorkersAlike) {
    using namespace std::chrono;
    enum Last { kJustWorked, kAfterOnePause, kAfterPauses, kHalfAndHalf, kNeverWorked };
    for (Last last : {kJustWorked, kAfterOnePause, kAfterPauses, kHalfAndHalf, kNeverWorked}) {
        auto pool = std::make_unique<BackgroundThreadManager>(8);
        const int pauses = last == kAfterPauses || last == kHalfAndHalf ? 3 : last == kAfterOnePause ? 1 : 0;
        for (int i = 0; i < pauses; ++i) {
            std::this_thread::sleep_for(milliseconds(4));
            ASSERT_TRUE(postToAllAndSeeThemRun(*pool, 8)) << int(last);
        }
        if (last == kJustWorked) ASSERT_TRUE(postToAllAndSeeThemRun(*pool, 8));
        std::this_thread::sleep_for(milliseconds(last == kJustWorked ? 0 : 5));
        if (last == kHalfAndHalf) {
            // Half of them work again just before the end and are still looking.
            RunCount tasks[4];
            WorkerThread* workers[4];
            ASSERT_EQ(pool->acquire(4, workers, true), 4);
            for (int i = 0; i < 4; ++i) workers[i]->post(WorkerThread::kPaintBand, &tasks[i]);
            for (int i = 0; i < 4; ++i) workers[i]->wait();
            for (int i = 0; i < 4; ++i) ASSERT_EQ(tasks[i].runs.load(), 1);
        }
        const auto from = steady_clock::now();
        pool.reset();
        // One missed quit costs a whole join bound (2 s); the end itself takes microseconds.
        EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - from).count(), 1500) << int(last);
    }
}

// After a long task a worker within a burst looks for the next one for half
// as long as that task ran (within its bounds) before it parks. Posts whose
// gaps land around the end of that longer look, and around the shortest and
// longest looks, start by themselves; and a pool ended while its workers are
// still in a long look ends at once.
TEST_F(CpuWorkerPool, PostsAroundTheEndOfALongLookAfterALongTaskAreNeverSleptThrough) {
    using us = std::chrono::microseconds;
    const int64_t kShortest = WorkerThread::kSpinMicroseconds, kLongest = WorkerThread::kLongSpinMicroseconds;
    struct Case {
        int64_t taskUs; // how long the task before the gap runs
        int64_t lookUs; // the look that follows it
    };
    const Case cases[] = {{0, kShortest}, {2 * kShortest - 10, kShortest}, {700, 350}, {1400, 700},
                          {2 * kLongest, kLongest}, {5000, kLongest}};
    const int64_t offsets[] = {-40, -6, -1, 0, 2, 9, 60};
    BackgroundThreadManager pool(8);
    for (const Case& c : cases) {
        ASSERT_EQ(std::clamp<int64_t>(c.taskUs / 2, kShortest, kLongest), c.lookUs);
        for (int round = 0; round < 3; ++round)
            for (int64_t off : offsets) {
                // A short gap first, so that the worker is within a burst.
                ASSERT_TRUE(postToAllAndSeeThemRun(pool, 8));
                ASSERT_TRUE(postToAllAndSeeThemRun(pool, 8, us(c.taskUs))) << c.taskUs;
                idleFor(us(std::max<int64_t>(0, c.lookUs + off + round)));
                ASSERT_TRUE(postToAllAndSeeThemRun(pool, 8)) << "task " << c.taskUs << " us, gap " << c.lookUs + off;
            }
    }
    EXPECT_GT(pool.wakeups(), 0u) << "no post found its worker parked";
    // Ended in the middle of the longest look.
    for (int64_t at : {int64_t(0), kLongest / 2, kLongest - 5}) {
        auto ending = std::make_unique<BackgroundThreadManager>(8);
        ASSERT_TRUE(postToAllAndSeeThemRun(*ending, 8));
        ASSERT_TRUE(postToAllAndSeeThemRun(*ending, 8, us(3 * kLongest)));
        idleFor(us(at));
        const auto from = std::chrono::steady_clock::now();
        ending.reset();
        // One missed quit costs a whole join bound (2 s).
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count(),
                  1500)
            << "ended " << at << " us into the look";
    }
}

// Several workers posted together (one call that wakes the parked ones) and
// joined together (one call that waits for the running tasks and takes back
// those not started), after gaps that find the workers still looking, about
// to park, and parked. Tasks that share out chunks from a counter: every
// chunk is done exactly once, a task answered as taken back is never run, one
// that ran is never answered as taken back. Tasks that each run whatever
// happens: every one starts without a join (a lost wake shows as a task that
// never runs), and the join, coming after they have ended, takes none back.
TEST_F(CpuWorkerPool, WorkersPostedAndJoinedTogetherRunEachTaskOnceAndLoseNoWake) {
    using us = std::chrono::microseconds;
    constexpr int kChunks = 48;
    struct Shared final : WorkerTask {
        std::atomic<int>* next = nullptr;
        std::atomic<int>* hits = nullptr;
        std::atomic<int> runs{0};
        void run() override {
            runs.fetch_add(1);
            for (int c; (c = next->fetch_add(1)) < kChunks;) hits[c].fetch_add(1);
        }
    };
    const us kSpin{WorkerThread::kSpinMicroseconds}, kBurst{WorkerThread::kBurstMicroseconds};
    const us gaps[] = {us(0), kSpin - us(3), kSpin, kSpin + us(4), kBurst + us(300), us(0), kBurst + us(800), us(1)};
    BackgroundThreadManager pool(8);
    for (bool shared : {true, false})
        for (int round = 0; round < 20; ++round)
            for (size_t g = 0; g < std::size(gaps); ++g) {
                idleFor(gaps[g] + us((round * 5 + int(g)) % 7));
                std::atomic<int> next{shared ? 0 : kChunks};
                std::atomic<int> hits[kChunks] = {};
                Shared tasks[BackgroundThreadManager::kMaxWorkers];
                WorkerThread* workers[BackgroundThreadManager::kMaxWorkers];
                void* data[BackgroundThreadManager::kMaxWorkers];
                const int n = pool.acquire(16, workers, false);
                ASSERT_EQ(n, 7);
                for (int i = 0; i < n; ++i) tasks[i].next = &next, tasks[i].hits = hits, data[i] = &tasks[i];
                pool.post(workers, n, WorkerThread::kPaintBand, data);
                if (shared) {
                    // The caller's own share: whatever the workers leave.
                    for (int c; (c = next.fetch_add(1)) < kChunks;) hits[c].fetch_add(1);
                } else {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    for (int i = 0; i < n; ++i)
                        while (tasks[i].runs.load() == 0)
                            ASSERT_LT(std::chrono::steady_clock::now(), until) << "task " << i << " never ran";
                }
                const uint32_t back = pool.withdrawOrWait(workers, n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(tasks[i].runs.load(), (back >> i & 1u) ? 0 : 1)
                        << (shared ? "shared" : "each") << " round " << round << " gap " << g << " task " << i;
                ASSERT_EQ(back >> n, 0u);
                if (shared)
                    for (int c = 0; c < kChunks; ++c) ASSERT_EQ(hits[c].load(), 1) << "chunk " << c;
                else
                    ASSERT_EQ(back, 0u);
                ASSERT_EQ(pool.acquire(16, nullptr, true), 8) << "a joined worker was not released";
            }
    EXPECT_GT(pool.wakeups(), 0u) << "no post found its worker parked";
    // Posting and joining no worker at all does nothing.
    pool.post(nullptr, 0, WorkerThread::kPaintBand, nullptr);
    EXPECT_EQ(pool.withdrawOrWait(nullptr, 0), 0u);
}

// Joined together, workers whose threads have ended (no collector heap to
// enter) answer their tasks as taken back: the caller does that work, and
// nothing is lost. Runs in a child process, which has no heap.
TEST(CpuWorkerPoolNoHeap, WorkersJoinedTogetherGiveBackTheTasksOfEndedThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BackgroundThreadManager reference(1);
            std::vector<uint64_t> expected = runBands(reference, 173, 0);
            BackgroundThreadManager pool(4);
            WorkerThread* out[16];
            const int claimed = pool.acquire(4, out, true);
            std::vector<BandTask> tasks(size_t(claimed) + 1);
            std::vector<uint64_t> rows(173, 0);
            void* data[16];
            for (int i = 0; i <= claimed; ++i) {
                tasks[i].rows = &rows;
                tasks[i].first = 173 * i / (claimed + 1);
                tasks[i].last = 173 * (i + 1) / (claimed + 1);
                if (i > 0) data[i - 1] = &tasks[i];
            }
            pool.post(out, claimed, WorkerThread::kPaintBand, data);
            tasks[0].run();
            const uint32_t back = pool.withdrawOrWait(out, claimed);
            for (int i = 0; i < claimed; ++i)
                if (back >> i & 1u) tasks[i + 1].run();
            std::exit(rows == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

/*
 * Runs a task at a safe point while worker threads keep counting, and checks that they stand still
 * for as long as it runs. Each worker polls the manager with its own registered record, and the
 * main thread requests the task five times. Records are registered before the workers start and
 * unregistered after they are joined.
 */
#include "gc/SafepointManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace QzGC;

namespace {

// Workers count while not at a safe point; the task checks that nobody moves.
TEST(HeapSafepoint, TaskRunsWhileEveryOtherThreadIsStopped) {
    SafepointManager manager;
    constexpr int kWorkers = 3;
    // Sized once and never grown, because the manager and the workers keep using the addresses of
    // these records.
    std::vector<SafepointRecord> records(kWorkers);
    std::atomic<long> work[kWorkers] = {};
    std::atomic<bool> stop{false};
    for (auto& r : records)
        manager.registerRecord(&r);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWorkers; i++) {
        threads.emplace_back([&, i] {
            SafepointRecord::setCurrent(&records[i]);
            while (!stop.load()) {
                work[i].fetch_add(1);
                manager.pollSafepoint(records[i]);
            }
            records[i].atSafepoint.store(1); // leaving: stays at a safe point
        });
    }
    struct Check : SafepointTask {
        // A local struct cannot capture the array, so the test passes its address in.
        std::atomic<long>* work;
        bool still = true;
        void run() override {
            long before[kWorkers];
            for (int i = 0; i < kWorkers; i++)
                before[i] = work[i].load();
            // Gives a worker that was not really stopped time to move its counter.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (int i = 0; i < kWorkers; i++)
                still = still && work[i].load() == before[i];
        }
    };
    SafepointRecord self;
    SafepointRecord::setCurrent(&self);
    for (int round = 0; round < 5; round++) {
        Check task;
        task.work = work;
        manager.requestSafepointTask(task);
        EXPECT_TRUE(task.still) << "round " << round;
        EXPECT_EQ(manager.requester(), nullptr);
    }
    stop.store(true);
    for (auto& t : threads)
        t.join();
    for (auto& r : records)
        manager.unregisterRecord(&r);
    SafepointRecord::setCurrent(nullptr);
    for (auto& w : work)
        EXPECT_GT(w.load(), 0);
    EXPECT_GE(manager.hardwareConcurrency(), 1u);
}

} // namespace

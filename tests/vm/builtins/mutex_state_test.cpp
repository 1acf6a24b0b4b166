// The shared state of Mutex and Condition across real threads: recursion,
// ownership, arrival order, waits with and without time-out, and leaving a
// wait when the worker is being stopped. Also the safe region a blocked
// thread sits in, and the shared counting.
#include "gc/GCHeap.h"
#include "gc/SafepointManager.h"
#include "vm/AvmCore.h"
#include "vm/builtins/ConditionState.h"
#include "vm/builtins/MutexState.h"
#include "vm/builtins/WorkerSafeRegion.h"
#include "vm/builtins/WorkerState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using namespace skarvel;

class MutexStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        QzGC::GCHeapConfig hc;
        hc.initialSize = 64;
        hc.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        hc.heapSoftLimit = 0;
        QzGC::GCHeap::init(hc);
        mutex = new MutexState();
        mutex->addRef();
    }
    void TearDown() override {
        mutex->release();
        QzGC::GCHeap::destroy();
    }
    // Yields until `done` holds (the other thread has reached its wait).
    template <class F>
    static void until(F done) {
        while (!done())
            sched_yield();
    }

    MutexState* mutex = nullptr;
};

TEST_F(MutexStateTest, RecursiveLockAndOwnership) {
    ASSERT_TRUE(mutex->isInitialized());
    EXPECT_TRUE(mutex->lock(nullptr, nullptr));
    EXPECT_TRUE(mutex->tryLock());
    EXPECT_EQ(mutex->recursionCount(), 2);
    EXPECT_TRUE(mutex->ownedByCurrentThread());

    // Another thread can neither take it nor release it.
    bool otherTry = true, otherUnlock = true;
    std::thread([&] {
        otherTry = mutex->tryLock();
        otherUnlock = mutex->unlock();
    }).join();
    EXPECT_FALSE(otherTry);
    EXPECT_FALSE(otherUnlock);

    EXPECT_TRUE(mutex->unlock());
    EXPECT_TRUE(mutex->ownedByCurrentThread());
    EXPECT_TRUE(mutex->unlock());
    EXPECT_FALSE(mutex->isOwned());
    // A third unlock has no matching lock.
    EXPECT_FALSE(mutex->unlock());

    std::thread([&] {
        otherTry = mutex->tryLock();
        mutex->unlock();
    }).join();
    EXPECT_TRUE(otherTry);
}

TEST_F(MutexStateTest, BlockedLockersAreServedInArrivalOrder) {
    ASSERT_TRUE(mutex->lock(nullptr, nullptr));
    std::mutex orderLock;
    std::vector<int> order;
    auto locker = [&](int id) {
        EXPECT_TRUE(mutex->lock(nullptr, nullptr));
        {
            std::lock_guard<std::mutex> g(orderLock);
            order.push_back(id);
        }
        mutex->unlock();
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; id++) {
        threads.emplace_back(locker, id);
        until([&] { return mutex->waiterCount() == id; });
    }
    mutex->unlock();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(mutex->waiterCount(), 0);
    EXPECT_FALSE(mutex->isOwned());
}

TEST_F(MutexStateTest, ConditionWaitsAndNotifies) {
    auto* cond = new ConditionState(mutex);
    cond->addRef();

    // Neither waiting nor notifying without the mutex.
    EXPECT_EQ(cond->wait(0, nullptr, nullptr), ConditionState::WaitOutcome::kNotOwned);
    EXPECT_FALSE(cond->notify());
    EXPECT_FALSE(cond->notifyAll());

    ASSERT_TRUE(mutex->lock(nullptr, nullptr));
    // Nobody notifies: a zero time-out returns at once, timed out, mutex held.
    EXPECT_EQ(cond->wait(0, nullptr, nullptr), ConditionState::WaitOutcome::kTimedOut);
    EXPECT_TRUE(mutex->ownedByCurrentThread());
    EXPECT_TRUE(cond->notify());
    mutex->unlock();

    // An untimed wait returns after a notify by a thread that holds the mutex;
    // a recursive hold is given up whole and restored.
    std::atomic<bool> waiting{false};
    ConditionState::WaitOutcome outcome = ConditionState::WaitOutcome::kNotOwned;
    int64_t countAfter = 0;
    std::thread waiter([&] {
        mutex->lock(nullptr, nullptr);
        mutex->lock(nullptr, nullptr);
        waiting = true;
        outcome = cond->wait(-1, nullptr, nullptr);
        countAfter = mutex->recursionCount();
        mutex->unlock();
        mutex->unlock();
    });
    until([&] { return waiting.load(); });
    ASSERT_TRUE(mutex->lock(nullptr, nullptr));
    EXPECT_TRUE(cond->notify());
    mutex->unlock();
    waiter.join();
    EXPECT_EQ(outcome, ConditionState::WaitOutcome::kWoken);
    EXPECT_EQ(countAfter, 2);
    EXPECT_FALSE(mutex->isOwned());

    // notifyAll wakes every waiter.
    std::atomic<int> woken{0};
    std::atomic<int> started{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; i++) {
        waiters.emplace_back([&] {
            mutex->lock(nullptr, nullptr);
            started++;
            if (cond->wait(-1, nullptr, nullptr) == ConditionState::WaitOutcome::kWoken)
                woken++;
            mutex->unlock();
        });
    }
    // Each waiter gives the mutex up inside its wait, so holding the mutex
    // after all have started means all are waiting.
    until([&] { return started.load() == 3; });
    ASSERT_TRUE(mutex->lock(nullptr, nullptr));
    EXPECT_TRUE(cond->notifyAll());
    mutex->unlock();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    cond->release();
}

TEST_F(MutexStateTest, StoppingAWorkerEndsItsWaits) {
    auto* worker = new WorkerState();
    worker->addRef();
    auto* cond = new ConditionState(mutex);
    cond->addRef();
    ASSERT_TRUE(mutex->lock(nullptr, nullptr));

    // Blocked in lock behind the main thread, then stopped: it leaves the
    // queue without the mutex.
    bool acquired = true;
    std::thread blocked([&] { acquired = mutex->lock(worker, nullptr); });
    until([&] { return mutex->waiterCount() == 1; });
    setWorkerState(worker, WorkerState::kException);
    blocked.join();
    EXPECT_FALSE(acquired);
    EXPECT_EQ(mutex->waiterCount(), 0);
    EXPECT_TRUE(isTerminating(worker));
    mutex->unlock();

    // A terminating worker does not wait at all and does not get the mutex back.
    std::thread([&] {
        mutex->lock(nullptr, nullptr);
        EXPECT_EQ(cond->wait(-1, worker, nullptr), ConditionState::WaitOutcome::kWoken);
        EXPECT_FALSE(mutex->ownedByCurrentThread());
    }).join();
    EXPECT_FALSE(mutex->isOwned());

    // An external interrupt on the core makes a blocked locker leave
    // without the mutex at its next wake.
    std::atomic<int32_t> interrupt{AvmCore::kExternalInterrupt};
    ASSERT_TRUE(mutex->lock(nullptr, nullptr));
    acquired = true;
    std::thread interrupted([&] { acquired = mutex->lock(nullptr, &interrupt); });
    until([&] { return mutex->waiterCount() == 1; });
    mutex->unlock();
    interrupted.join();
    EXPECT_FALSE(acquired);
    EXPECT_FALSE(mutex->isOwned());
    EXPECT_EQ(mutex->waiterCount(), 0);
    cond->release();
    worker->release();
}

TEST_F(MutexStateTest, WorkerStateTransitions) {
    auto* w = new WorkerState(true);
    w->addRef();
    EXPECT_TRUE(isPrimordial(w));
    EXPECT_EQ(getWorkerState(w), WorkerState::kNew);
    setWorkerState(w, WorkerState::kRunning);
    EXPECT_EQ(getWorkerState(w), WorkerState::kRunning);
    EXPECT_FALSE(isTerminating(w));
    setWorkerState(w, WorkerState::kFinishing);
    setWorkerState(w, WorkerState::kFinishing);
    EXPECT_FALSE(isTerminating(w));
    setWorkerState(w, WorkerState::kTerminated);
    EXPECT_TRUE(isTerminating(w));
    EXPECT_STREQ(WorkerState::stateName(WorkerState::kTerminated), "terminated");
    EXPECT_STREQ(WorkerState::stateName(8), "exception");
    EXPECT_STREQ(WorkerState::stateName(42), "none");
    // A terminating worker records no wait.
    EXPECT_FALSE(beginWait(w, mutex));
    w->release();
}

TEST_F(MutexStateTest, BlockedThreadSitsInASafeRegion) {
    QzGC::SafepointManager manager;
    ASSERT_TRUE(mutex->lock(nullptr, nullptr));
    WorkerSafepointRecord record;
    std::atomic<bool> registered{false};
    std::thread blocked([&] {
        registerWorkerThread(&manager, &record);
        registered = true;
        mutex->lock(nullptr, nullptr);
        // Out of the safe region again once it holds the mutex.
        EXPECT_EQ(record.atSafepoint.load(), 0);
        mutex->unlock();
        unregisterWorkerThread(&record);
    });
    until([&] { return registered && mutex->waiterCount() == 1; });
    until([&] { return record.atSafepoint.load() == 1; });
    EXPECT_NE(record.safeRegionStackTop, nullptr);

    // A task can run while the other thread is blocked.
    struct Task : QzGC::SafepointTask {
        bool ran = false;
        void run() override { ran = true; }
    } task;
    requestSafepointTask(manager, task);
    EXPECT_TRUE(task.ran);
    mutex->unlock();
    blocked.join();
}

TEST_F(MutexStateTest, SharedCountsDestroyAtZero) {
    struct Probe : SharedRCObject {
        explicit Probe(bool* flag) : destroyed(flag) {}
        void destroy() override {
            *destroyed = true;
            delete this;
        }
        bool* destroyed;
    };
    bool destroyed = false;
    {
        SharedRCPtr<Probe> a(new Probe(&destroyed));
        EXPECT_EQ(a->refCount(), 1);
        SharedRCPtr<Probe> b(a);
        EXPECT_EQ(a->refCount(), 2);
        b = a.get(); // the same object: counted before the old one is let go
        EXPECT_EQ(a->refCount(), 2);
        b.clear();
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

} // namespace

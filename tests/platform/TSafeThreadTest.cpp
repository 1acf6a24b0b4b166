/*
 * Runs real threads through starting, joining, cancelling and parking, and checks what the thread
 * object and its list report at each step. Bodies are plain functions that get their state through
 * a void pointer, so the tests and the threads talk through atomics, and a test waits for a flag
 * or counter before it acts on a running body. Join asks the body to stop and waits for it, cancel
 * ends a body that does not cooperate, and suspension takes hold only where the body calls
 * suspendIfMarked. A thread stays in the list it was started with until it has ended. The fixture
 * makes sure of a heap before each test, because without one a body is skipped.
 */
#include "platform/base/PlatformClock.h"
#include "platform/base/PlatformCriticalSection.h"
#include "platform/base/PlatformProcess.h"
#include "platform/base/PlatformTrace.h"
#include "platform/base/TSafeThread.h"
#include "platform/base/ThreadList.h"

#include "tests/platform/TestHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class TSafeThreadTest : public ::testing::Test {
protected:
    void SetUp() override { ensureTestHeap(); }
};

// Waits up to a second for a condition that another thread makes true.
template <typename F>
bool eventually(F&& ready) {
    // The condition is tested before the clock, so one that already holds returns at once. Running
    // out of time gives false instead of hanging the test.
    const uint64_t until = getMediaTimeUs() + 1000000;
    while (!ready()) {
        if (getMediaTimeUs() > until)
            return false;
        platformSleep(1);
    }
    return true;
}

// A body that counts its turns, parks at its safe points and ends when asked.
struct Worker {
    TSafeThread thread{101};
    std::atomic<int> turns{0};
    // With ignoreStop set, a join can only time out. The body then has no other way out than
    // release, which a test must set before its last join.
    std::atomic<bool> ignoreStop{false};
    std::atomic<bool> release{false};

    static void body(void* data) {
        auto* w = static_cast<Worker*>(data);
        for (;;) {
            if (w->thread.isStopRequested() && !w->ignoreStop)
                return;
            if (w->release)
                return;
            // While the body is parked here it neither counts nor looks at its two ways out, so a
            // standing counter is how the tests recognise a parked worker.
            w->thread.suspendIfMarked();
            ++w->turns;
            platformSleep(2);
        }
    }
    void start(ThreadList* list = nullptr, int32_t mode = kStartNormal) { thread.start(&body, this, mode, list); }
};

TEST_F(TSafeThreadTest, JoinOfAThreadThatNeverStarted) {
    TSafeThread t(0);
    EXPECT_FALSE(t.isRunning());
    // There is nothing to wait for, so the join succeeds, and it must not leave a stop request
    // behind.
    EXPECT_TRUE(t.join(1000));
    EXPECT_FALSE(t.isStopRequested());
}

TEST_F(TSafeThreadTest, RunsTheBodyAndEnds) {
    ThreadList list;
    std::atomic<bool> ran{false};
    TSafeThread t(97);
    EXPECT_EQ(t.kind(), 97);
    // The lambda captures nothing, as it has to convert to a plain function pointer; the flag
    // reaches it through the data argument.
    t.start([](void* p) { *static_cast<std::atomic<bool>*>(p) = true; }, &ran, kStartNormal, &list);
    EXPECT_TRUE(t.join(2000));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(t.isRunning());
    EXPECT_FALSE(t.isStopRequested());
    EXPECT_EQ(list.count(), 0u);
    // It can run again once ended.
    ran = false;
    t.start([](void* p) { *static_cast<std::atomic<bool>*>(p) = true; }, &ran, kStartRaisedPriority, nullptr);
    EXPECT_TRUE(t.join(2000));
    EXPECT_TRUE(ran);
}

TEST_F(TSafeThreadTest, JoinAsksTheBodyToStop) {
    ThreadList list;
    Worker w;
    w.start(&list);
    // These two checks need no waiting: the thread already counts as running and is listed when
    // start returns.
    ASSERT_TRUE(w.thread.isRunning());
    EXPECT_TRUE(list.contains(&w.thread));
    EXPECT_TRUE(eventually([&] { return w.turns > 0; }));
    EXPECT_TRUE(w.thread.join(2000));
    EXPECT_FALSE(w.thread.isRunning());
    // The request is withdrawn once the body has ended; left standing, it would end the next body
    // at its first look.
    EXPECT_FALSE(w.thread.isStopRequested());
    EXPECT_FALSE(list.contains(&w.thread));
}

TEST_F(TSafeThreadTest, JoinTimesOutAndStartFailsWhileTheStopIsPending) {
    ThreadList list;
    Worker w;
    w.ignoreStop = true;
    w.start(&list);
    const uint64_t before = getMediaTimeUs();
    // Even a timeout of zero costs one poll. The bound is 19000 microseconds, which leaves one
    // millisecond of slack for the clock.
    EXPECT_FALSE(w.thread.join(0));
    EXPECT_GE(getMediaTimeUs() - before, 19000u) << "one 20 ms poll";
    EXPECT_TRUE(w.thread.isStopRequested());
    EXPECT_FALSE(w.thread.join(60));

    // The old body still runs: a new start changes nothing.
    ThreadList other;
    // The second list shows that the refused start did nothing: it stays empty and the first body
    // goes on running.
    w.thread.start(&Worker::body, &w, kStartNormal, &other);
    EXPECT_EQ(other.count(), 0u);
    EXPECT_TRUE(w.thread.isRunning());

    w.release = true;
    EXPECT_TRUE(w.thread.join(2000));
    EXPECT_FALSE(w.thread.isStopRequested());
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(TSafeThreadTest, CancelEndsABodyThatNeverPolls) {
    ThreadList list;
    TSafeThread t(112);
    std::atomic<bool> started{false};
    t.start(
        [](void* p) {
            *static_cast<std::atomic<bool>*>(p) = true;
            // The loop never asks whether it should stop, so the cancel has to end the thread
            // without help from the body.
            for (;;)
                platformSleep(5);
        },
        &started, kStartNormal, &list);
    // Waiting for the flag makes sure the cancel meets a body in its loop and not a thread that
    // has yet to begin.
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    t.cancel();
    EXPECT_TRUE(t.join(2000));
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(list.count(), 0u);
    t.cancel(); // not running: nothing
}

TEST_F(TSafeThreadTest, CancelReleasesLocksHeldInScopeAndParkedThreads) {
    TMutex m;
    TSafeThread t(112);
    struct Data {
        TMutex* m;
        TSafeThread* t;
        std::atomic<bool> parked{false};
    } data{&m, &t};
    t.start(
        [](void* p) {
            // The thread takes the lock, marks itself and then parks at its own safe point, still
            // holding the lock. Only the destructor of the scoped lock can release it, so the
            // cancel must unwind the stack.
            auto* d = static_cast<Data*>(p);
            ScopedLock<TMutex> hold(*d->m);
            d->t->markForSuspending();
            d->parked = true;
            d->t->suspendIfMarked();
        },
        &data, kStartNormal, nullptr);
    ASSERT_TRUE(eventually([&] { return data.parked.load(); }));
    // The flag is set just before the thread parks, so this pause gives it time to get there.
    platformSleep(10);
    t.cancel();
    EXPECT_TRUE(t.join(2000));
    // The scoped hold was undone by the cancellation's unwinding.
    std::atomic<bool> got{false};
    std::thread probe([&] {
        m.lock();
        got = true;
        m.unlock();
    });
    EXPECT_TRUE(eventually([&] { return got.load(); }));
    probe.join();
}

TEST_F(TSafeThreadTest, DestructionCancelsABodyThatIgnoresTheStop) {
    // The list and the flag are declared outside the block because the thread uses both until the
    // destructor of t has finished.
    ThreadList list;
    std::atomic<bool> started{false};
    {
        TSafeThread t(0);
        t.start(
            [](void* p) {
                *static_cast<std::atomic<bool>*>(p) = true;
                for (;;)
                    platformSleep(5);
            },
            &started, kStartNormal, &list);
        ASSERT_TRUE(eventually([&] { return started.load(); }));
    }
    // The destructor came back only after the thread's clean-up ran.
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(TSafeThreadTest, SuspensionHappensAtSafePoints) {
    ThreadList list;
    Worker a;
    Worker b;
    a.start(&list);
    b.start(&list);
    ASSERT_EQ(list.count(), 2u);
    ASSERT_TRUE(eventually([&] { return a.turns > 0 && b.turns > 0; }));

    list.markAllForSuspending();
    EXPECT_TRUE(a.thread.isMarkedForSuspending());
    // Parked at their next safe point: the counters stop moving.
    auto settled = [](std::atomic<int>& turns) {
        return eventually([&] {
            const int before = turns;
            platformSleep(20);
            return turns == before;
        });
    };
    ASSERT_TRUE(settled(a.turns));
    ASSERT_TRUE(settled(b.turns));
    const int parkedA = a.turns;
    const int parkedB = b.turns;
    platformSleep(60);
    EXPECT_EQ(a.turns, parkedA);
    EXPECT_EQ(b.turns, parkedB);

    list.resumeAll();
    EXPECT_FALSE(a.thread.isMarkedForSuspending());
    EXPECT_TRUE(eventually([&] { return a.turns > parkedA + 3 && b.turns > parkedB + 3; }));

    EXPECT_TRUE(a.thread.join(2000));
    EXPECT_TRUE(b.thread.join(2000));
    EXPECT_EQ(list.count(), 0u);
}

TEST_F(TSafeThreadTest, ResumeBeforeTheSafePointMeansNoPark) {
    TSafeThread t(0);
    struct Data {
        TSafeThread* t;
        std::atomic<bool> marked{false};
        std::atomic<bool> go{false};
        std::atomic<bool> passed{false};
    } data{&t};
    t.start(
        [](void* p) {
            auto* d = static_cast<Data*>(p);
            // The body is held back until the mark has been both set and withdrawn. If the mark
            // survived the resume, the body would park and never set passed.
            while (!d->go)
                platformSleep(1);
            d->t->suspendIfMarked();
            d->passed = true;
        },
        &data, kStartNormal, nullptr);
    t.markForSuspending();
    t.resume();
    data.go = true;
    EXPECT_TRUE(eventually([&] { return data.passed.load(); }));
    EXPECT_TRUE(t.join(2000));
}

TEST_F(TSafeThreadTest, BodyIsSkippedWithoutAHeap) {
    // The heap must be gone before the start. The thread itself still runs and ends, so the join
    // succeeds and only the body is left out. The last line brings the heap back for the tests
    // that follow.
    QzGC::GCHeap::destroy();
    std::atomic<bool> ran{false};
    TSafeThread t(0);
    t.start([](void* p) { *static_cast<std::atomic<bool>*>(p) = true; }, &ran, kStartNormal, nullptr);
    EXPECT_TRUE(t.join(2000));
    EXPECT_FALSE(ran);
    ensureTestHeap();
}

TEST_F(TSafeThreadTest, OutOfMemoryAbortInABodyEndsTheThread) {
    TMutex m;
    TSafeThread t(0);
    t.start(
        [](void* p) {
            auto* lock = static_cast<TMutex*>(p);
            // The lock is taken by hand, with neither a scoped holder nor an unlock in the body,
            // so its release can only come from the abort.
            lock->lock();
            QzGC::GCHeap::getHeap()->abortOutOfMemory();
        },
        &m, kStartNormal, nullptr);
    EXPECT_TRUE(t.join(2000));
    // The abort released the lock the body held.
    std::atomic<bool> got{false};
    std::thread other([&] {
        m.lock();
        got = true;
        m.unlock();
    });
    other.join();
    EXPECT_TRUE(got);
}

// The sink is called from the worker as well as from the test's own thread, so every access to the
// lines goes through this lock.
std::mutex gLinesLock;
std::vector<std::string> gLines;

void collectLine(uint32_t category, const char* line) {
    std::lock_guard<std::mutex> hold(gLinesLock);
    // The category goes in front of the text, which is why the prefixes looked for below begin
    // with "2:".
    gLines.push_back(std::to_string(category) + ":" + line);
}

TEST_F(TSafeThreadTest, LogsStartAndSuspensionLines) {
    setPlatformTraceSink(&collectLine);
    Worker w;
    w.start();
    w.thread.markForSuspending();
    // The worker must really have parked before it is resumed. A resume that came earlier would
    // only clear the mark, and no "Thread Resumed" line could be expected.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(gLinesLock);
        for (const std::string& l : gLines) {
            if (l.rfind("2:Thread Suspended: id=", 0) == 0)
                return true;
        }
        return false;
    }));
    w.thread.resume();
    EXPECT_TRUE(w.thread.join(2000));
    setPlatformTraceSink(nullptr);
    std::lock_guard<std::mutex> hold(gLinesLock);
    auto has = [&](const char* prefix) {
        for (const std::string& l : gLines) {
            // A search from position 0 that answers 0 is a prefix test. The line has at least its
            // category and colon, so back() has a character to read.
            if (l.rfind(prefix, 0) == 0 && l.back() == '\n')
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("2:Thread Start: id="));
    EXPECT_TRUE(has("2:Mark thread for suspending: id="));
    EXPECT_TRUE(has("2:TSafeThread "));
    EXPECT_TRUE(has("2:Thread Resumed: id="));
}

TEST(ThreadListTest, HoldsAtMost32AndKeepsOrder) {
    // The list holds bare pointers. The threads are declared first and so outlive both lists, and
    // none of them is ever started.
    std::vector<std::unique_ptr<TSafeThread>> threads;
    for (int i = 0; i < 34; ++i)
        threads.push_back(std::make_unique<TSafeThread>(i));
    ThreadList list;
    for (int i = 0; i < 33; ++i)
        list.add(threads[i].get());
    // The 33rd addition is dropped silently, and reading past the end gives null.
    EXPECT_EQ(list.count(), 32u);
    EXPECT_FALSE(list.contains(threads[32].get()));
    EXPECT_EQ(list.at(31), threads[31].get());
    EXPECT_EQ(list.at(32), nullptr);

    list.remove(threads[33].get()); // unlisted: nothing
    EXPECT_EQ(list.count(), 32u);

    ThreadList three;
    three.add(threads[0].get());
    three.add(threads[1].get());
    three.add(threads[2].get());
    // Removing the first entry moves the others down one place, so no gap is left and the order
    // stays.
    three.remove(threads[0].get());
    ASSERT_EQ(three.count(), 2u);
    EXPECT_EQ(three.at(0), threads[1].get());
    EXPECT_EQ(three.at(1), threads[2].get());
    // Once below the limit an addition is taken again.
    list.remove(threads[5].get());
    // After the removal threads[31] has moved to place 30, so the new entry takes place 31.
    list.add(threads[32].get());
    EXPECT_EQ(list.at(31), threads[32].get());
}

} // namespace

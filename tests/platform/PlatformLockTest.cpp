/*
 * Checks recursive locks, conditions and events between threads, and how a held section is tied to
 * the collector's entry frame. Inside QzGC::guardedEntry the first hold puts the section on the
 * frame's unwind list and the last release takes it off. If an out-of-memory abort leaves the
 * frame, sections still held are released. Holds taken outside a frame lock as usual but are not
 * counted.
 */
#include "platform/base/PlatformCondition.h"
#include "platform/base/PlatformCriticalSection.h"
#include "platform/base/PlatformEvent.h"
#include "platform/base/PlatformClock.h"
#include "platform/base/PlatformProcess.h"

#include "gc/GCEnterFrame.h"
#include "tests/platform/TestHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using QzGC::GCEnterFrame;

class PlatformLockTest : public ::testing::Test {
protected:
    // The abort test reaches the heap through getHeap, so one has to exist before a body runs.
    void SetUp() override { ensureTestHeap(); }
};

// True when another thread can take the section within the time. Every
// caller expects it can, so the wait only bounds a failure: generous, for a
// loaded machine where a new thread may wait long to be scheduled.
bool otherThreadCanLock(PlatformCriticalSection& cs, int waitMs = 10000) {
    std::atomic<bool> got{false};
    std::thread t([&] {
        cs.lock();
        got = true;
        cs.unlock();
    });
    const uint64_t until = getMediaTimeUs() + uint64_t(waitMs) * 1000;
    while (!got && getMediaTimeUs() < until)
        platformSleep(1);
    // Read once, so that the branch below and the returned value agree even if the thread gets the
    // lock at this moment.
    const bool result = got;
    if (!result) {
        // Let the thread finish: the caller releases after this call.
        t.detach();
    } else {
        t.join();
    }
    return result;
}

TEST_F(PlatformLockTest, RecursiveLockExcludesOtherThreads) {
    TMutex m;
    PlatformCriticalSection& cs = m.section();
    ASSERT_TRUE(cs.isCreated());
    m.lock();
    m.lock();
    m.lock();
    EXPECT_TRUE(cs.isHeldByCurrentThread());
    std::atomic<bool> got{false};
    std::thread other([&] {
        m.lock();
        got = true;
        m.unlock();
    });
    // Gives the other thread time to reach its lock call while all three holds are in place.
    platformSleep(30);
    m.unlock();
    m.unlock();
    // Two of the three holds are gone; a lock that ignored the depth would let the other thread in
    // during this sleep.
    platformSleep(30);
    EXPECT_FALSE(got) << "taken while still held once";
    m.unlock();
    other.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(cs.isHeldByCurrentThread());
}

TEST_F(PlatformLockTest, UnlockByAThreadThatDoesNotHoldItDoesNothing) {
    TMutex m;
    m.lock();
    // Joined at once, so the foreign unlock is over before the owner is checked.
    std::thread([&] { m.unlock(); }).join();
    EXPECT_TRUE(m.section().isHeldByCurrentThread());
    m.unlock();
    m.unlock(); // not held: nothing
    // Asked from another thread, because the current one could take a recursive lock again even if
    // a hold were left over.
    EXPECT_TRUE(otherThreadCanLock(m.section()));
}

TEST_F(PlatformLockTest, UninitialisedSectionIsInert) {
    PlatformCriticalSection cs;
    EXPECT_FALSE(cs.isCreated());
    // Without init, lock takes nothing, and unlock and destroy have nothing to undo.
    cs.lock();
    EXPECT_FALSE(cs.isHeldByCurrentThread());
    cs.unlock();
    cs.destroy();
    EXPECT_TRUE(cs.init());
    cs.destroy();
    EXPECT_FALSE(cs.isCreated());
}

TEST_F(PlatformLockTest, NestedHoldsRegisterOnceOnTheFrame) {
    TMutex m;
    PlatformCriticalSection& cs = m.section();
    QzGC::EntryResult r = QzGC::guardedEntry([&] {
        GCEnterFrame* frame = GCEnterFrame::current();
        // Leaves only the lambda on failure, before the frame is dereferenced below.
        ASSERT_NE(frame, nullptr);
        cs.lock();
        cs.lock();
        cs.lock();
        EXPECT_EQ(cs.nestingCount(), 3u);
        // The section itself is the list entry, so three holds still make one entry. It stays
        // until the count falls from 1 to 0.
        EXPECT_EQ(frame->unwindList(), &cs);
        EXPECT_EQ(cs.registeredFrame(), frame);
        cs.unlock();
        cs.unlock();
        EXPECT_EQ(frame->unwindList(), &cs);
        cs.unlock();
        EXPECT_EQ(cs.nestingCount(), 0u);
        EXPECT_EQ(frame->unwindList(), nullptr);
        EXPECT_FALSE(cs.isRegistered());
    });
    EXPECT_EQ(r, QzGC::EntryResult::kDone);
}

TEST_F(PlatformLockTest, HoldsTakenOutsideAFrameAreNotCounted) {
    TMutex m;
    PlatformCriticalSection& cs = m.section();
    cs.lock(); // outside any frame
    QzGC::guardedEntry([&] {
        GCEnterFrame* frame = GCEnterFrame::current();
        cs.lock();
        EXPECT_EQ(cs.nestingCount(), 1u) << "only the hold inside the frame counts";
        EXPECT_EQ(frame->unwindList(), &cs);
        // The lock depth goes from 2 to 1 while the counted holds go from 1 to 0, so the section
        // leaves the list although the thread still holds it.
        cs.unlock();
        EXPECT_EQ(frame->unwindList(), nullptr);
        EXPECT_TRUE(cs.isHeldByCurrentThread());
        // The outside hold released inside the frame.
        cs.unlock();
        // Releasing a hold that was never counted leaves the count at 0 and does not take it
        // below.
        EXPECT_EQ(cs.nestingCount(), 0u);
        EXPECT_EQ(frame->unwindList(), nullptr);
        EXPECT_FALSE(cs.isHeldByCurrentThread());
    });
    EXPECT_TRUE(otherThreadCanLock(cs));
}

TEST_F(PlatformLockTest, SectionHeldPastItsFrameRegistersAgainInTheNext) {
    TMutex m;
    PlatformCriticalSection& cs = m.section();
    // The frame ends with the section still locked. The registration has to end with it, or the
    // section would refer to a frame that no longer exists.
    QzGC::guardedEntry([&] { cs.lock(); });
    EXPECT_FALSE(cs.isRegistered());
    cs.unlock();
    EXPECT_TRUE(otherThreadCanLock(cs));
    QzGC::guardedEntry([&] {
        cs.lock();
        // Counting starts afresh in the new frame; the hold from the earlier one is not carried
        // over.
        EXPECT_EQ(cs.nestingCount(), 1u);
        EXPECT_EQ(GCEnterFrame::current()->unwindList(), &cs);
        cs.unlock();
        EXPECT_FALSE(cs.isRegistered());
    });
}

TEST_F(PlatformLockTest, OutOfMemoryAbortReleasesHeldSections) {
    TMutex outer;
    TMutex inner;
    bool reachedAfterAbort = false;
    QzGC::EntryResult r = QzGC::guardedEntry([&] {
        ScopedLock<TMutex> holdOuter(outer);
        // A second hold with no matching unlock in the body, so the abort has to release the full
        // depth and not just one level.
        outer.lock();
        ScopedLock<TMutex> holdInner(inner);
        EXPECT_EQ(outer.section().nestingCount(), 2u);
        // Does not return: control goes back to guardedEntry, which reports kAborted, and the line
        // after it is not reached.
        QzGC::GCHeap::getHeap()->abortOutOfMemory();
        reachedAfterAbort = true;
    });
    EXPECT_EQ(r, QzGC::EntryResult::kAborted);
    EXPECT_FALSE(reachedAfterAbort);
    EXPECT_EQ(outer.section().nestingCount(), 0u);
    EXPECT_EQ(inner.section().nestingCount(), 0u);
    EXPECT_FALSE(outer.section().isHeldByCurrentThread());
    EXPECT_FALSE(inner.section().isHeldByCurrentThread());
    EXPECT_TRUE(otherThreadCanLock(outer.section()));
    EXPECT_TRUE(otherThreadCanLock(inner.section()));
}

TEST_F(PlatformLockTest, ConditionWaitAndNotify) {
    TMutex m;
    PlatformCondition cond;
    // A plain bool is enough, because both threads touch it only while holding m.
    bool ready = false;
    std::thread producer([&] {
        platformSleep(20);
        m.lock();
        ready = true;
        cond.notifyAll();
        m.unlock();
    });
    m.lock();
    // The loop covers a wakeup without a notification, and also a producer that ran first: ready
    // is then already true and there is no wait to miss its notification.
    while (!ready)
        EXPECT_TRUE(cond.wait(m.section(), kWaitForever));
    // A wait gives the lock up while blocked and takes it again before returning.
    EXPECT_TRUE(m.section().isHeldByCurrentThread());
    m.unlock();
    producer.join();
    EXPECT_FALSE(m.section().isHeldByCurrentThread());
}

TEST_F(PlatformLockTest, ConditionTimedWaits) {
    TMutex m;
    PlatformCondition cond;
    m.lock();
    // A timeout of 0 with no notification reports false.
    EXPECT_FALSE(cond.waitWithTimeout(m.section(), 0));
    const uint64_t start = getMediaTimeUs();
    EXPECT_FALSE(cond.waitWithTimeout(m.section(), 50));
    EXPECT_GE(getMediaTimeUs() - start, 49000u);
    EXPECT_TRUE(m.section().isHeldByCurrentThread());

    // A notification inside the time ends the wait with true.
    std::atomic<bool> waiting{false};
    std::thread notifier([&] {
        while (!waiting)
            platformSleep(1);
        m.lock(); // taken once the waiter is inside the wait
        cond.notifyAll();
        m.unlock();
    });
    // Set while m is still held, so the notifier can get the lock only once the wait has released
    // it. The notification therefore cannot come too early.
    waiting = true;
    EXPECT_TRUE(cond.waitWithTimeout(m.section(), 10000));
    m.unlock();
    notifier.join();
}

TEST_F(PlatformLockTest, ConditionWaitWithRecursiveHolds) {
    TMutex m;
    PlatformCondition cond;
    bool ready = false;
    m.lock();
    m.lock();
    std::thread producer([&] {
        m.lock();
        ready = true;
        cond.notifyAll();
        m.unlock();
    });
    // The wait has to give up both holds, or the producer could never lock m to set ready. Both
    // come back afterwards, which is why one unlock below still leaves m held.
    while (!ready)
        cond.wait(m.section(), 5000);
    EXPECT_TRUE(ready);
    m.unlock();
    EXPECT_TRUE(m.section().isHeldByCurrentThread());
    m.unlock();
    producer.join();
}

TEST_F(PlatformLockTest, EventAutoResets) {
    PlatformEvent event(this);
    EXPECT_EQ(event.owner(), this);
    // A wait returns 0 when it took a signal and 1 when the time ran out.
    EXPECT_EQ(event.wait(0), 1);
    event.signal();
    EXPECT_EQ(event.wait(0), 0);
    EXPECT_EQ(event.wait(0), 1) << "a successful wait consumes the signal";
    event.signal();
    event.reset();
    // reset discards a signal that nobody has waited for yet.
    EXPECT_EQ(event.wait(0), 1);

    const uint64_t start = getMediaTimeUs();
    EXPECT_EQ(event.wait(40), 1);
    EXPECT_GE(getMediaTimeUs() - start, 39000u);

    event.signal();
    // The signal is already pending, so even a wait without limit returns.
    EXPECT_EQ(event.wait(kWaitForever), 0);
}

TEST_F(PlatformLockTest, EventWakesAWaiter) {
    PlatformEvent event(nullptr);
    std::thread signaller([&] {
        platformSleep(20);
        event.signal();
    });
    // It does not matter which thread is first, since a signal sent before the wait stays pending.
    EXPECT_EQ(event.wait(kWaitForever), 0);
    signaller.join();
    std::thread late([&] {
        platformSleep(20);
        event.signal();
    });
    EXPECT_EQ(event.wait(10000), 0);
    late.join();
    // The late signal was used up by the wait above, so none is left.
    EXPECT_EQ(event.wait(0), 1);
}

} // namespace

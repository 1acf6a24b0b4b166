/*
 * Checks the platform layer under the heap one primitive at a time: clock, page size and kernel
 * queries, stack bounds, virtual memory, thread-local slots, monitor, interval timer and spin
 * lock. The tests are independent and need no heap. Helpers that take raw system values are fed
 * failures directly, and the rest run against the live system, with threads where exclusion or
 * per-thread state matters.
 */
#include "gc/GCThreadLocal.h"
#include "gc/PerformanceCounter.h"
#include "gc/SpinLock.h"
#include "gc/VMPI.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace QzGC;

namespace {

TEST(HeapPlatform, FrequencyFromTimebase) {
    EXPECT_EQ(frequencyFromTimebase(1, 1), 1000000000u);
    // Ticks per second are 1000000000 * denominator / numerator, here 1000000000 * 3 / 125 =
    // 24000000. A zero in either place gives 0 instead of a division by zero.
    EXPECT_EQ(frequencyFromTimebase(125, 3), 24000000u);
    EXPECT_EQ(frequencyFromTimebase(0, 1), 0u);
    EXPECT_EQ(frequencyFromTimebase(1, 0), 0u);
    EXPECT_EQ(performanceFrequency(), 1000000000u) << "the monotonic clock counts nanoseconds";
    uint64_t a = performanceCounter();
    uint64_t b = performanceCounter();
    EXPECT_LE(a, b);
}

TEST(HeapPlatform, PageSizeAndKernelQueries) {
    // A page size of -1 or 0 is taken as a failed query and replaced by 4096.
    EXPECT_EQ(pageSizeFrom(-1), 4096u);
    EXPECT_EQ(pageSizeFrom(0), 4096u);
    EXPECT_EQ(pageSizeFrom(16384), 16384u);
    EXPECT_GT(vmPageSize(), 0u);
    // A power of two shares no bits with the number below it, as with 4096 & 4095.
    EXPECT_EQ(vmPageSize() & (vmPageSize() - 1), 0u);
    EXPECT_GE(processorCount(), 1u);
    EXPECT_EQ(parseKernelRelease("6.1.0-18-amd64"), 6);
    EXPECT_EQ(parseKernelRelease("10.3"), 10);
    EXPECT_EQ(parseKernelRelease("x"), 0);
    EXPECT_EQ(parseKernelRelease(nullptr), 0);
    EXPECT_GT(kernelRelease(), 0);
    EXPECT_GT(countPrivateResidentPages(), 0u);
    int local = 0;
    char* base = static_cast<char*>(currentThreadStackBase());
    ASSERT_NE(base, nullptr);
    // The stack grows downwards, so its base is the high end and lies above the locals.
    EXPECT_GT(base, reinterpret_cast<char*>(&local));
}

// The bounds the C library reports for the calling thread.
bool libraryStack(char*& low, size_t& size) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    // The library reports the lowest address and the size. The attribute object is destroyed
    // whether or not the query worked.
    void* l = nullptr;
    bool ok = pthread_attr_getstack(&attr, &l, &size) == 0;
    pthread_attr_destroy(&attr);
    low = static_cast<char*>(l);
    return ok && low;
}

// The main thread's bounds are worked out from the process's start instead
// of its mappings: they must be the C library's exactly (the collector scans
// up to the top, the overflow check stops short of the bottom), and another
// thread still gets its own from the C library.
TEST(HeapPlatform, MainThreadStackMatchesTheLibrary) {
    char* libLow = nullptr;
    size_t libSize = 0;
    ASSERT_TRUE(libraryStack(libLow, libSize));
    void* low = nullptr;
    size_t size = 0;
    ASSERT_TRUE(mainThreadStackFromStart(low, size)) << "the start's layout is the kernel's own";
    EXPECT_EQ(static_cast<char*>(low), libLow);
    EXPECT_EQ(size, libSize);
    EXPECT_EQ(currentThreadStackLow(), static_cast<void*>(libLow));
    EXPECT_EQ(currentThreadStackBase(), static_cast<void*>(libLow + libSize));
    // The frame itself, not a local: under the sanitizer's fake stacks a
    // local may live on the heap.
    char* frame = static_cast<char*>(__builtin_frame_address(0));
    EXPECT_LT(static_cast<char*>(low), frame);
    EXPECT_GT(static_cast<char*>(low) + size, frame);

    std::thread other([] {
        void* l = nullptr;
        size_t n = 0;
        // The process-start calculation must refuse here, or this thread would be given the main
        // thread's bounds.
        EXPECT_FALSE(mainThreadStackFromStart(l, n)) << "only the main thread's";
        char* lowThere = nullptr;
        size_t sizeThere = 0;
        // A failed ASSERT leaves only this lambda, so the join below still runs.
        ASSERT_TRUE(libraryStack(lowThere, sizeThere));
        EXPECT_EQ(currentThreadStackLow(), static_cast<void*>(lowThere));
        EXPECT_EQ(currentThreadStackBase(), static_cast<void*>(lowThere + sizeThere));
    });
    other.join();
}

TEST(HeapPlatform, ReserveCommitDecommitRelease) {
    const size_t len = 16 * 4096;
    char* p = static_cast<char*>(vmReserve(nullptr, len));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(vmCommit(p, len));
    std::memset(p, 0x77, len);
    // Only the first eight of the sixteen pages are given back, so the ninth page shows whether
    // the range was respected.
    ASSERT_TRUE(vmDecommit(p, 8 * 4096));
    ASSERT_TRUE(vmCommit(p, 8 * 4096));
    EXPECT_EQ(p[0], 0) << "decommitted pages come back as zeros";
    EXPECT_EQ(p[8 * 4096], 0x77) << "the rest is untouched";
    EXPECT_EQ(vmReserve(p, len), nullptr) << "an occupied address cannot be reserved";
    EXPECT_TRUE(vmRelease(p, len));
}

TEST(HeapPlatform, ThreadLocalSlotsArePerThread) {
    GCThreadLocal<int*> slot;
    ASSERT_TRUE(slot.isCreated());
    int mine = 1;
    slot.set(&mine);
    // Starts as a non-null value, so the null seen later must have been read by the other thread.
    int* seen = &mine;
    std::thread t([&] { seen = slot.get(); });
    t.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(slot.get(), &mine);
    GCThreadLocal<long> number;
    EXPECT_EQ(number.get(), 0);
    number.set(-42);
    EXPECT_EQ(number.get(), -42);
}

TEST(HeapPlatform, MonitorWaitsAndNotifies) {
    WaitNotifyMonitor m;
    m.lock();
    m.lock(); // recursive
    // Waits while the lock is held twice. The monitor has to restore that depth afterwards,
    // because the single unlock below must leave this thread still owning it.
    EXPECT_TRUE(m.waitTimeout(20)) << "nobody notifies: timed out";
    m.unlock();
    bool ready = false;
    std::thread t([&] {
        m.lock();
        ready = true;
        m.notifyAll();
        m.unlock();
    });
    bool timedOut = false;
    // The flag is read and written under the monitor, and the other thread can set it only once
    // the wait releases the lock. Looping on it also covers a wake-up that comes without a
    // notification.
    while (!ready && !timedOut)
        timedOut = m.waitTimeout(10000);
    // Released before the join, because the other thread may still need the monitor to finish.
    m.unlock();
    t.join();
    EXPECT_TRUE(ready);
    EXPECT_FALSE(timedOut);
}

TEST(HeapPlatform, IntervalTimerSetsItsFlagUntilStopped) {
    volatile int flag = 0;
    IntervalTimer* timer = startIntervalTimer(1, &flag);
    ASSERT_NE(timer, nullptr);
    while (!flag)
        std::this_thread::yield();
    stopIntervalTimer(timer); // joins the thread
    // Cleared only after the timer thread has ended, so a value of 1 after the sleep would mean
    // that it was still running.
    flag = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(flag, 0);
    stopIntervalTimer(nullptr);
}

TEST(HeapPlatform, SpinLockExcludes) {
    SpinLock lock;
    // Deliberately not atomic: if two threads held the lock together, increments could be lost and
    // the total would miss 4 * 20000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                SpinLockGuard g(lock);
                counter++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_TRUE(lock.tryLock());
    // The lock is not recursive, so a second try fails even on the thread that holds it.
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
}

} // namespace

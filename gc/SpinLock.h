// Spin locks of the memory manager and the VM platform layer.
#pragma once

#include <atomic>
#include <sched.h>

namespace QzGC {

// A non-recursive test-and-set lock for short critical sections. Zero-initialised
// storage is a valid unlocked lock, so statics need no constructor to run first.
class SpinLock {
public:
    constexpr SpinLock() noexcept = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept {
        for (unsigned spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
            // Back off to the scheduler so a preempted holder can run.
            while (locked_.load(std::memory_order_relaxed)) {
                if (++spins % 64 == 0)
                    sched_yield();
            }
        }
    }
    bool tryLock() noexcept { return !locked_.exchange(true, std::memory_order_acquire); }
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }
    bool isLocked() const noexcept { return locked_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> locked_{false};
};

using vmpi_spin_lock_t = SpinLock;

class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) noexcept : lock_(lock) { lock_.lock(); }
    ~SpinLockGuard() { lock_.unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& lock_;
};

} // namespace QzGC

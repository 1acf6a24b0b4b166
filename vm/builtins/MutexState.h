// The shared state behind a script Mutex: a recursive POSIX mutex held
// across script code by its owner, the owner and recursion count, and a
// first-come first-served queue of the threads blocked in lock (their nodes
// live on the waiters' stacks). Every worker holding the mutex refers to the
// same state.
#pragma once

#include "vm/builtins/SharedMonitor.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace skarvel {

class WorkerState;

class MutexState : public SharedMonitor {
public:
    MutexState();
    ~MutexState() override;

    // Allocated from the fixed-size allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Whether the recursive mutex could be created.
    bool isInitialized() const { return initialized_; }

    bool tryLock();
    // Blocks until the mutex is held; waiters are served in arrival order.
    // False when the wait was interrupted (`worker` terminating, or
    // `interrupt`, the core's interrupt request, holding a script time-out or
    // an external interrupt): the caller then does not hold the mutex.
    bool lock(WorkerState* worker, const std::atomic<int32_t>* interrupt);
    // False when the calling thread does not own the mutex.
    bool unlock();

    bool ownedByCurrentThread() const { return owner_.load(std::memory_order_relaxed) == currentThread(); }
    bool isOwned() const { return owner_.load(std::memory_order_relaxed) != nullptr; }
    int64_t recursionCount() const { return recursion_; }
    // The threads queued in lock now.
    int32_t waiterCount();

    // For a condition's wait, by the owner: gives the mutex up entirely and
    // wakes the waiters of lock; returns the recursion count to restore.
    int64_t releaseForWait();
    // Takes the mutex again (in a safe region) with the count saved.
    void reacquireAfterWait(int64_t count);

    // An identity of the calling thread.
    static const void* currentThread();

private:
    struct Waiter {
        Waiter* next = nullptr;
    };
    // Under the monitor lock.
    void removeWaiter(Waiter* w);
    void wakeLockWaiters();

    pthread_mutex_t mutex_;
    int64_t recursion_ = 0;
    std::atomic<const void*> owner_{nullptr};
    Waiter* head_ = nullptr;
    Waiter** tail_ = &head_;
    bool initialized_ = false;
};

} // namespace skarvel

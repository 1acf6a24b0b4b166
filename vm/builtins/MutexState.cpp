#include "vm/builtins/MutexState.h"

#include "gc/FixedMalloc.h"
#include "vm/AvmCore.h"
#include "vm/builtins/WorkerSafeRegion.h"
#include "vm/builtins/WorkerState.h"

namespace skarvel {

namespace {
thread_local char tThreadIdentity;

bool interruptedBy(const std::atomic<int32_t>* interrupt, int32_t reason) {
    return interrupt && interrupt->load(std::memory_order_relaxed) == reason;
}
} // namespace

const void* MutexState::currentThread() { return &tThreadIdentity; }

MutexState::MutexState() {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0)
        initialized_ = pthread_mutex_init(&mutex_, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
}

MutexState::~MutexState() {
    if (!initialized_ || pthread_mutex_trylock(&mutex_) != 0)
        return;
    // Unwind what a vanished owner left, then our own trylock.
    for (int64_t i = 0; i < recursion_; i++)
        pthread_mutex_unlock(&mutex_);
    pthread_mutex_unlock(&mutex_);
    pthread_mutex_destroy(&mutex_);
}

void* MutexState::operator new(size_t size) { return QzGC::fixedPoolAlloc(size); }

void MutexState::operator delete(void* p) { QzGC::fixedPoolFree(p); }

bool MutexState::tryLock() {
    if (!initialized_ || pthread_mutex_trylock(&mutex_) != 0)
        return false;
    if (recursion_ == 0)
        owner_.store(currentThread(), std::memory_order_relaxed);
    recursion_++;
    return true;
}

void MutexState::removeWaiter(Waiter* w) {
    for (Waiter** p = &head_; *p; p = &(*p)->next) {
        if (*p == w) {
            *p = w->next;
            if (tail_ == &w->next)
                tail_ = p;
            break;
        }
    }
    if (!head_)
        tail_ = &head_;
    w->next = nullptr;
}

bool MutexState::lock(WorkerState* worker, const std::atomic<int32_t>* interrupt) {
    if (!initialized_)
        return false;
    lockInSafeRegion(monitor);
    if (!tryLock()) {
        Waiter node;
        *tail_ = &node;
        tail_ = &node.next;
        // Wait for a release; only the head of the queue tries again, and it
        // keeps its place until it succeeds, so waiters get the mutex in
        // arrival order.
        for (;;) {
            WaitResult r = waitForSignal(worker, this, -1, interrupt);
            if (r.interrupted || interruptedBy(interrupt, AvmCore::kExternalInterrupt)) {
                // Leave the queue (the node is on this stack) and let the
                // next waiter see that it may have become the head.
                removeWaiter(&node);
                monitor.notifyAll();
                monitor.unlock();
                endWait(worker, this);
                return false;
            }
            if (head_ == &node && tryLock())
                break;
        }
        removeWaiter(&node);
    }
    monitor.unlock();
    endWait(worker, this);
    return true;
}

int32_t MutexState::waiterCount() {
    lockInSafeRegion(monitor);
    int32_t n = 0;
    for (Waiter* w = head_; w; w = w->next)
        n++;
    monitor.unlock();
    return n;
}

void MutexState::wakeLockWaiters() {
    lockInSafeRegion(monitor);
    monitor.notifyAll();
    monitor.unlock();
}

bool MutexState::unlock() {
    if (!ownedByCurrentThread())
        return false;
    if (--recursion_ == 0)
        owner_.store(nullptr, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
    wakeLockWaiters();
    return true;
}

int64_t MutexState::releaseForWait() {
    int64_t count = recursion_;
    owner_.store(nullptr, std::memory_order_relaxed);
    recursion_ = 0;
    // A recursive hold is given up as a whole: holding any level would keep
    // every notifier out.
    for (int64_t i = 0; i < count; i++)
        pthread_mutex_unlock(&mutex_);
    wakeLockWaiters();
    return count;
}

void MutexState::reacquireAfterWait(int64_t count) {
    lockInSafeRegion(mutex_);
    for (int64_t i = 1; i < count; i++)
        pthread_mutex_lock(&mutex_);
    owner_.store(currentThread(), std::memory_order_relaxed);
    recursion_ = count;
}

} // namespace skarvel

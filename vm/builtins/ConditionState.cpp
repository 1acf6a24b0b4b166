/*
 * Signals and waits on a condition on behalf of a thread that must own its mutex; any other thread
 * is refused at once. Both paths take the monitor while the mutex is held. A wait then gives up
 * the mutex, sleeps, and takes it back with the lock count it had saved.
 */
#include "vm/builtins/ConditionState.h"

#include "gc/FixedMalloc.h"
#include "vm/AvmCore.h"
#include "vm/builtins/WorkerSafeRegion.h"
#include "vm/builtins/WorkerState.h"

namespace skarvel {

namespace {
bool externalInterrupt(const std::atomic<int32_t>* interrupt) {
    return interrupt && interrupt->load(std::memory_order_relaxed) == AvmCore::kExternalInterrupt;
}
} // namespace

void* ConditionState::operator new(size_t size) { return QzGC::fixedPoolAlloc(size); }

void ConditionState::operator delete(void* p) { QzGC::fixedPoolFree(p); }

bool ConditionState::signal(bool all) {
    if (!mutex_->ownedByCurrentThread())
        return false;
    lockInSafeRegion(monitor);
    if (all)
        monitor.notifyAll();
    else
        monitor.notify();
    monitor.unlock();
    return true;
}

ConditionState::WaitOutcome ConditionState::wait(int32_t milliseconds, WorkerState* worker,
                                                 const std::atomic<int32_t>* interrupt) {
    MutexState* m = mutex_.get();
    if (!m->ownedByCurrentThread())
        return WaitOutcome::kNotOwned;
    // The monitor is held from before the mutex is given up until the wait
    // begins, so a notifier (who must hold the mutex) cannot slip between.
    lockInSafeRegion(monitor);
    int64_t count = m->releaseForWait();
    WaitResult r;
    r.interrupted = true;
    // A stopping worker skips the sleep with r.interrupted still true, so it returns below without
    // the mutex.
    if (!isTerminating(worker) && !externalInterrupt(interrupt))
        r = waitForSignal(worker, this, milliseconds, interrupt);
    // The monitor goes before the mutex is retaken: signal locks mutex first, monitor second, and
    // the opposite order here could deadlock.
    monitor.unlock();
    endWait(worker, this);
    if (r.interrupted)
        return WaitOutcome::kWoken;
    m->reacquireAfterWait(count);
    // A stop may arrive while this thread waits for the mutex. The restored count can exceed one,
    // hence the loop.
    if (getWorkerState(worker) == WorkerState::kTerminated || externalInterrupt(interrupt)) {
        while (m->ownedByCurrentThread())
            m->unlock();
    }
    return r.timedOut ? WaitOutcome::kTimedOut : WaitOutcome::kWoken;
}

} // namespace skarvel

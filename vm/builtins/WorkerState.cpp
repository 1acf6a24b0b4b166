/*
 * Keeps a worker's state number and stop flag, and lets a stop end the wait the worker is blocked
 * in. waitForSignal records the monitor through beginWait before it sleeps; setWorkerState raises
 * the flag and, for an exception, notifies the recorded monitor through wakeUp. State numbers sit
 * under one global lock, the recorded monitor under its record's own lock.
 */
#include "vm/builtins/WorkerState.h"

#include "vm/AvmCore.h"
#include "vm/builtins/WorkerSafeRegion.h"

namespace skarvel {

void releaseWorkerState(WorkerState* state) {
    if (state)
        state->release();
}

namespace {
// The state numbers of every worker are read and written under this lock.
QzGC::SpinLock gWorkerLock;
} // namespace

const char* WorkerState::stateName(int32_t state) {
    static const char* const names[] = {"none",     "new",    "starting", "running",  "finishing",
                                        "terminated", "failed", "aborted",  "exception"};
    // The names follow the enum's order, so 4 gives "finishing", while -1 or 9 falls back to
    // "none".
    return state >= 0 && state <= kException ? names[state] : names[0];
}

void WorkerState::wakeUp() {
    // Take a reference under the record's lock and notify after releasing it:
    // a waiter holds its monitor while it takes the record's lock.
    lock_.lock();
    SharedMonitor* m = waitingOn_;
    if (m)
        m->addRef();
    lock_.unlock();
    if (!m)
        return;
    // A worker that holds this lock but is not yet asleep keeps the notifier out until its wait
    // gives the lock up, so the notification cannot come too early.
    m->monitor.lock();
    m->monitor.notifyAll();
    m->monitor.unlock();
    m->release();
}

void setWorkerState(WorkerState* record, int32_t state) {
    if (!record)
        return;
    bool wake = false;
    {
        QzGC::SpinLockGuard guard(gWorkerLock);
        int32_t previous = record->state_;
        record->state_ = state;
        if (state == WorkerState::kFinishing && previous == WorkerState::kFinishing)
            return;
        if (state == WorkerState::kException) {
            // Nothing lowers this flag again, so a later change of the state number leaves the
            // worker terminating.
            record->terminating_.store(true);
            wake = true;
        } else if (state == WorkerState::kTerminated) {
            record->terminating_.store(true);
        } else if (state == WorkerState::kFailed) {
            record->failed_ = true;
        }
    }
    // Done after the guard is gone: wakeUp can block on the monitor, and other threads would spin
    // on gWorkerLock meanwhile.
    if (wake)
        record->wakeUp();
}

int32_t getWorkerState(WorkerState* record) {
    if (!record)
        return WorkerState::kNone;
    QzGC::SpinLockGuard guard(gWorkerLock);
    return record->state_;
}

bool isTerminating(WorkerState* record) { return record && record->terminating_.load(); }

bool isPrimordial(WorkerState* record) { return !record || record->primordial_; }

bool beginWait(WorkerState* record, SharedMonitor* monitor) {
    if (!record)
        return true;
    QzGC::SpinLockGuard guard(record->lock_);
    // Checked under the record's lock, which the wake-up also takes: a stop
    // either sees the recorded monitor or is seen here.
    if (record->terminating_.load())
        return false;
    // Waiting again on the same monitor keeps the one count already held, so a single endWait
    // balances repeated waits.
    if (record->waitingOn_ != monitor) {
        if (monitor)
            monitor->addRef();
        if (record->waitingOn_)
            record->waitingOn_->release();
        record->waitingOn_ = monitor;
    }
    record->waiting_.store(true);
    return true;
}

void endWait(WorkerState* record, SharedMonitor* monitor) {
    if (!record)
        return;
    SharedMonitor* old = nullptr;
    {
        QzGC::SpinLockGuard guard(record->lock_);
        // If another monitor has been recorded since, it stays recorded and counted.
        if (record->waitingOn_ == monitor) {
            old = record->waitingOn_;
            record->waitingOn_ = nullptr;
        }
    }
    if (old)
        old->release();
}

WaitResult waitForSignal(WorkerState* record, SharedMonitor* monitor, int32_t milliseconds,
                         const std::atomic<int32_t>* interrupt) {
    WaitResult r;
    if (!beginWait(record, monitor)) {
        r.interrupted = true;
        return r;
    }
    if (milliseconds == -1)
        waitInSafeRegion(monitor->monitor);
    else
        r.timedOut = waitTimeoutInSafeRegion(monitor->monitor, milliseconds < 0 ? 0 : milliseconds);
    if (record)
        record->waiting_.store(false);
    // Tested after the wait whatever ended it, so both results can be true: a 50 ms wait that
    // expires on a terminating worker reports timedOut and interrupted.
    r.interrupted = isTerminating(record) ||
                    (interrupt && interrupt->load(std::memory_order_relaxed) == AvmCore::kScriptTimeout);
    return r;
}

} // namespace skarvel

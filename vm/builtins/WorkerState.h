// The state record of one worker, shared between the worker's own thread and
// the threads that start, message and stop it. The player's worker support
// creates the records and moves them through their states; the VM reads them
// to leave blocking waits when the worker is being stopped.
#pragma once

#include "gc/SpinLock.h"
#include "vm/builtins/SharedMonitor.h"

#include <atomic>
#include <cstdint>

namespace skarvel {

struct WaitResult {
    bool interrupted = false;
    bool timedOut = false;
};

class WorkerState;
// Drops a core's count on its record (nothing for none).
void releaseWorkerState(WorkerState* state);

class WorkerState : public SharedRCObject {
public:
    enum State : int32_t {
        kNone = 0,
        kNew = 1,
        kStarting = 2,
        kRunning = 3,
        kFinishing = 4,
        kTerminated = 5,
        kFailed = 6,
        kAborted = 7,
        kException = 8,
    };

    explicit WorkerState(bool primordial = false) : primordial_(primordial) {}
    void destroy() override { delete this; }

    // Wakes the worker from the monitor it waits on (recorded by beginWait).
    virtual void wakeUp();

    // The name of a state number ("none" ... "exception"); "none" outside.
    static const char* stateName(int32_t state);

private:
    friend void setWorkerState(WorkerState*, int32_t);
    friend int32_t getWorkerState(WorkerState*);
    friend bool isTerminating(WorkerState*);
    friend bool isPrimordial(WorkerState*);
    friend bool beginWait(WorkerState*, SharedMonitor*);
    friend void endWait(WorkerState*, SharedMonitor*);
    friend WaitResult waitForSignal(WorkerState*, SharedMonitor*, int32_t, const std::atomic<int32_t>*);

    int32_t state_ = kNew;
    std::atomic<bool> terminating_{false};
    bool failed_ = false;
    std::atomic<bool> waiting_{false};
    const bool primordial_;
    // The monitor waited on, counted while recorded; guarded by lock_.
    SharedMonitor* waitingOn_ = nullptr;
    QzGC::SpinLock lock_;
};

// Each takes a null record as a worker that is never stopped.
void setWorkerState(WorkerState* record, int32_t state);
int32_t getWorkerState(WorkerState* record);
bool isTerminating(WorkerState* record);
bool isPrimordial(WorkerState* record);
// False (and nothing recorded) when the worker is terminating.
bool beginWait(WorkerState* record, SharedMonitor* monitor);
void endWait(WorkerState* record, SharedMonitor* monitor);
// The caller holds `monitor`'s lock. Waits untimed for -1, else for the
// milliseconds given, in a safe region. Interrupted when the worker is
// terminating or `interrupt` (the core's interrupt request, may be null)
// holds the script time-out; a terminating worker does not wait at all.
WaitResult waitForSignal(WorkerState* record, SharedMonitor* monitor, int32_t milliseconds,
                         const std::atomic<int32_t>* interrupt);

} // namespace skarvel

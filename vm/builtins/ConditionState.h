// The shared state behind a script Condition: its own monitor, which waiters
// sleep on, and a counted reference to the state of its mutex.
#pragma once

#include "vm/builtins/MutexState.h"

#include <atomic>
#include <cstdint>

namespace skarvel {

class WorkerState;

class ConditionState : public SharedMonitor {
public:
    explicit ConditionState(MutexState* mutex) : mutex_(mutex) {}

    static void* operator new(size_t size);
    static void operator delete(void* p);

    MutexState* mutex() const { return mutex_.get(); }

    // False when the calling thread does not own the mutex.
    bool notify() { return signal(false); }
    bool notifyAll() { return signal(true); }

    enum class WaitOutcome { kNotOwned, kTimedOut, kWoken };
    // Gives the mutex up, waits (-1 without limit, else milliseconds) and
    // takes the mutex back. A worker that is being stopped (or whose core
    // holds an external interrupt) leaves without the mutex; that counts as
    // woken.
    WaitOutcome wait(int32_t milliseconds, WorkerState* worker, const std::atomic<int32_t>* interrupt);

private:
    bool signal(bool all);

    SharedRCPtr<MutexState> mutex_;
};

} // namespace skarvel

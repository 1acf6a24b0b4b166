// An auto-reset event: signal sets it, a successful wait consumes it.
#pragma once

#include "platform/base/PlatformCondition.h"

#include <cstdint>
#include <pthread.h>

class PlatformEvent {
public:
    // The owner is kept for the creator's bookkeeping; the event never uses it.
    explicit PlatformEvent(void* owner = nullptr);
    ~PlatformEvent();
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    void signal();
    // kWaitForever waits without limit. 0 when signalled (the signal is
    // consumed), 1 when the time ran out (the flag is left as it is).
    int wait(uint32_t milliseconds);
    // Clears the signal without locking; only for when no waiter can race.
    void reset() { signalled_ = false; }

    void* owner() const { return owner_; }

private:
    void* owner_;
    pthread_cond_t cond_;
    pthread_mutex_t mutex_;
    bool signalled_ = false;
};

#include "platform/base/PlatformEvent.h"

#include "platform/base/PlatformClock.h"

#include <cerrno>

PlatformEvent::PlatformEvent(void* owner) : owner_(owner) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Deadlines on the monotonic clock: a change of the wall clock must not
    // stretch or cut a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&mutex_, nullptr);
}

PlatformEvent::~PlatformEvent() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void PlatformEvent::signal() {
    pthread_mutex_lock(&mutex_);
    signalled_ = true;
    pthread_mutex_unlock(&mutex_);
    pthread_cond_signal(&cond_);
}

int PlatformEvent::wait(uint32_t milliseconds) {
    pthread_mutex_lock(&mutex_);
    // The mutex is taken back when a cancelled wait unwinds; release it then.
    struct Unlock {
        pthread_mutex_t& m;
        ~Unlock() { pthread_mutex_unlock(&m); }
    } unlock{mutex_};

    if (milliseconds == kWaitForever) {
        while (!signalled_)
            pthread_cond_wait(&cond_, &mutex_);
    } else {
        const timespec at = monotonicDeadlineAfter(milliseconds);
        int rc = 0;
        while (!signalled_ && rc == 0)
            rc = pthread_cond_timedwait(&cond_, &mutex_, &at);
        if (rc == ETIMEDOUT)
            return 1;
    }
    signalled_ = false;
    return 0;
}

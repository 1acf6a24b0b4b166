#include "platform/base/PlatformCondition.h"

#include "platform/base/PlatformClock.h"
#include "platform/base/PlatformCriticalSection.h"

#include <cerrno>

PlatformCondition::PlatformCondition() {
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return;
    created_ = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
               pthread_cond_init(&cond_, &attr) == 0;
    pthread_condattr_destroy(&attr);
}

PlatformCondition::~PlatformCondition() {
    if (created_)
        pthread_cond_destroy(&cond_);
}

bool PlatformCondition::waitWithTimeout(PlatformCriticalSection& section, uint32_t milliseconds) {
    if (!created_ || !section.created_ || !section.isHeldByCurrentThread())
        return milliseconds == kWaitForever;

    // The wait releases the POSIX mutex; the section's holder record follows,
    // and is put back when the mutex is taken again (also when the thread is
    // cancelled inside the wait, which unwinds with the mutex held). Extra
    // recursive holds are dropped for the wait, which would otherwise never
    // end because the mutex stays held.
    struct HolderRecord {
        PlatformCriticalSection& s;
        uint32_t holds;
        explicit HolderRecord(PlatformCriticalSection& section) : s(section), holds(section.holds_) {
            s.holds_ = 0;
            s.owned_.store(false, std::memory_order_relaxed);
            for (uint32_t i = 1; i < holds; ++i)
                pthread_mutex_unlock(&s.mutex_);
        }
        ~HolderRecord() {
            for (uint32_t i = 1; i < holds; ++i)
                pthread_mutex_lock(&s.mutex_);
            s.owner_.store(pthread_self(), std::memory_order_relaxed);
            s.owned_.store(true, std::memory_order_relaxed);
            s.holds_ = holds;
        }
    } record(section);

    if (milliseconds == kWaitForever) {
        pthread_cond_wait(&cond_, &section.mutex_);
        return true;
    }
    const timespec at = monotonicDeadlineAfter(milliseconds);
    return pthread_cond_timedwait(&cond_, &section.mutex_, &at) != ETIMEDOUT;
}

void PlatformCondition::notifyAll() {
    if (created_)
        pthread_cond_broadcast(&cond_);
}

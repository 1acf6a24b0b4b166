// A condition variable used together with a held PlatformCriticalSection.
#pragma once

#include <cstdint>
#include <pthread.h>

class PlatformCriticalSection;

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class PlatformCondition {
public:
    PlatformCondition();
    ~PlatformCondition();
    PlatformCondition(const PlatformCondition&) = delete;
    PlatformCondition& operator=(const PlatformCondition&) = delete;

    // The caller holds the section exactly once; the wait releases it and
    // takes it back. kWaitForever waits without limit. False only when the
    // time ran out; a wake-up may be spurious, so callers test their state.
    bool wait(PlatformCriticalSection& section, uint32_t milliseconds = kWaitForever) {
        return waitWithTimeout(section, milliseconds);
    }
    bool waitWithTimeout(PlatformCriticalSection& section, uint32_t milliseconds);

    void notifyAll();

private:
    pthread_cond_t cond_;
    bool created_ = false;
};

// The runtime's lock: a recursive POSIX mutex that, while it is held inside an
// enter frame, sits on that frame's abort-unwind list so that an out-of-memory
// abort releases it.
#pragma once

#include "gc/AbortUnwindObject.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

class PlatformCondition;

class PlatformCriticalSection : public QzGC::AbortUnwindObject {
public:
    PlatformCriticalSection() = default;
    // Leaves the POSIX mutex alone: the owner calls destroy() first.
    ~PlatformCriticalSection() override = default;

    // Creates the mutex; false leaves the section inert (lock and unlock then
    // do nothing and the owner runs unsynchronised).
    bool init();
    // Destroys the mutex unless another thread holds it; always leaves the
    // section not created.
    void destroy();

    void lock();
    // Releases one hold. A thread that does not hold the section releases
    // nothing: after an abort has unwound the section, the scoped guards on
    // the unwound stack still call unlock and must not undo again.
    void unlock();

    // Releases every hold taken inside the current frame (abort unwinding).
    void unwind() override;

    void rawLock();
    void rawUnlock();

    bool isCreated() const { return created_; }
    // Holds taken while the holder was inside an enter frame.
    uint32_t nestingCount() const { return nesting_; }
    bool isHeldByCurrentThread() const;

private:
    friend class PlatformCondition;

    pthread_mutex_t mutex_{};
    uint32_t nesting_ = 0;
    bool created_ = false;
    // Holder bookkeeping, changed only by the holder under the mutex.
    std::atomic<pthread_t> owner_{};
    std::atomic<bool> owned_{false};
    uint32_t holds_ = 0;
};

// A section whose destructor destroys the mutex; the base of objects that
// keep a lock together with their state.
class OwningCriticalSection : public PlatformCriticalSection {
public:
    ~OwningCriticalSection() override { destroy(); }
};

// Holds one created section for its whole life.
class TMutex {
public:
    TMutex() { section_.init(); }
    ~TMutex() { section_.destroy(); }
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    void lock() { section_.lock(); }
    void unlock() { section_.unlock(); }
    PlatformCriticalSection& section() { return section_; }

private:
    PlatformCriticalSection section_;
};

// Scoped hold of a section or a TMutex.
template <typename Lock>
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock_;
};

#pragma once
// Scoped hold of a platform critical section: native player code takes every
// critical section through it so that the lock is released on every path out
// of a scope. Locking also registers the section for abort unwinding.

#include "platform/base/PlatformCriticalSection.h"

namespace coreplayer {

class TMutexLocker {
public:
    explicit TMutexLocker(PlatformCriticalSection* lock) : lock_(lock) {
        if (lock_) lock_->lock();
    }
    explicit TMutexLocker(TMutex& mutex) : TMutexLocker(&mutex.section()) {}
    ~TMutexLocker() {
        if (lock_) lock_->unlock();
    }
    TMutexLocker(const TMutexLocker&) = delete;
    TMutexLocker& operator=(const TMutexLocker&) = delete;

private:
    PlatformCriticalSection* lock_;
};

} // namespace coreplayer

#include "platform/base/ThreadList.h"

#include "platform/base/TSafeThread.h"

void ThreadList::add(TSafeThread* thread) {
    ScopedLock<TMutex> hold(lock_);
    if (count_ < kMaxThreads)
        threads_[count_++] = thread;
}

void ThreadList::remove(TSafeThread* thread) {
    ScopedLock<TMutex> hold(lock_);
    for (uint32_t i = 0; i < count_; ++i) {
        if (threads_[i] != thread)
            continue;
        for (uint32_t k = i + 1; k < count_; ++k)
            threads_[k - 1] = threads_[k];
        threads_[--count_] = nullptr;
        return;
    }
}

void ThreadList::markAllForSuspending() {
    ScopedLock<TMutex> hold(lock_);
    for (uint32_t i = 0; i < count_; ++i)
        threads_[i]->markForSuspending();
}

void ThreadList::resumeAll() {
    ScopedLock<TMutex> hold(lock_);
    for (uint32_t i = 0; i < count_; ++i)
        threads_[i]->resume();
}

uint32_t ThreadList::count() {
    ScopedLock<TMutex> hold(lock_);
    return count_;
}

bool ThreadList::contains(TSafeThread* thread) {
    ScopedLock<TMutex> hold(lock_);
    for (uint32_t i = 0; i < count_; ++i) {
        if (threads_[i] == thread)
            return true;
    }
    return false;
}

TSafeThread* ThreadList::at(uint32_t index) {
    ScopedLock<TMutex> hold(lock_);
    return index < count_ ? threads_[index] : nullptr;
}

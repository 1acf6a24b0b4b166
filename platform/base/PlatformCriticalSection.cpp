/*
 * Keeps two counts under one recursive mutex: holds_ counts every hold, nesting_ those taken
 * through lock() while an enter frame was active. The first nested hold puts the section on the
 * frame's unwind list and the last one takes it off, whether by unlock() or unwind().
 */
#include "platform/base/PlatformCriticalSection.h"

#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"

namespace {

// The calling thread's active enter frame, when a heap exists.
QzGC::GCEnterFrame* activeFrame() {
    if (!QzGC::GCHeap::getHeap())
        return nullptr;
    return QzGC::GCEnterFrame::current();
}

} // namespace

bool PlatformCriticalSection::init() {
    if (created_)
        return true;
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(&mutex_, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    created_ = ok;
    return created_;
}

void PlatformCriticalSection::destroy() {
    // The mutex is recursive, so trylock would succeed for the holder too; the ownership test
    // keeps a thread from destroying a mutex it still holds.
    if (created_ && !isHeldByCurrentThread() && pthread_mutex_trylock(&mutex_) == 0) {
        pthread_mutex_unlock(&mutex_);
        pthread_mutex_destroy(&mutex_);
    }
    created_ = false;
}

bool PlatformCriticalSection::isHeldByCurrentThread() const {
    return owned_.load(std::memory_order_relaxed) &&
           pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self());
}

void PlatformCriticalSection::rawLock() {
    if (!created_)
        return;
    pthread_mutex_lock(&mutex_);
    if (holds_++ == 0) {
        owner_.store(pthread_self(), std::memory_order_relaxed);
        owned_.store(true, std::memory_order_relaxed);
    }
}

void PlatformCriticalSection::rawUnlock() {
    if (!created_ || !isHeldByCurrentThread())
        return;
    // The record is cleared before the mutex is released, since afterwards the next holder may
    // already be writing it.
    if (--holds_ == 0)
        owned_.store(false, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
}

void PlatformCriticalSection::lock() {
    if (!created_)
        return;
    // The mutex comes first because nesting_ and the list registration are shared between threads.
    rawLock();
    if (QzGC::GCEnterFrame* frame = activeFrame()) {
        // A frame that ended with the section still held dropped it from its
        // list; holds counted there are stale.
        if (!isRegistered())
            nesting_ = 0;
        if (nesting_++ == 0)
            frame->addUnwindObject(this);
    }
}

void PlatformCriticalSection::unlock() {
    if (!created_ || !isHeldByCurrentThread())
        return;
    if (nesting_ != 0 && activeFrame()) {
        if (--nesting_ == 0)
            removeFromFrame();
    }
    rawUnlock();
}

void PlatformCriticalSection::unwind() {
    // Holds taken by rawLock() or outside a frame are not in nesting_ and stay.
    while (nesting_ != 0 && isHeldByCurrentThread()) {
        if (--nesting_ == 0)
            removeFromFrame();
        rawUnlock();
    }
    nesting_ = 0;
}

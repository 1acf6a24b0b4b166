#include "gc/SafepointManager.h"

#include <sched.h>

namespace QzGC {

namespace {

// Created by a static initialiser and set to null for the main thread.
struct RecordKey {
    pthread_key_t key{};
    bool created = false;
    RecordKey() {
        created = createThreadLocalKey(key);
        if (created)
            setThreadLocal(key, nullptr);
    }
    ~RecordKey() {
        if (created)
            deleteThreadLocalKey(key);
    }
};
RecordKey gRecordKey;

} // namespace

SafepointRecord* SafepointRecord::current() {
    return gRecordKey.created ? static_cast<SafepointRecord*>(getThreadLocal(gRecordKey.key)) : nullptr;
}

void SafepointRecord::setCurrent(SafepointRecord* record) {
    if (gRecordKey.created)
        setThreadLocal(gRecordKey.key, record);
}

SafepointManager::SafepointManager() : hardwareConcurrency_(processorCount()) {}

SafepointManager::~SafepointManager() = default;

void SafepointManager::registerRecord(SafepointRecord* record) {
    requestLock_.lock();
    record->next = records_;
    records_ = record;
    requestLock_.unlock();
}

void SafepointManager::unregisterRecord(SafepointRecord* record) {
    requestLock_.lock();
    for (SafepointRecord** p = &records_; *p; p = &(*p)->next) {
        if (*p == record) {
            *p = record->next;
            break;
        }
    }
    record->next = nullptr;
    requestLock_.unlock();
}

void SafepointManager::requestSafepointTask(SafepointTask& task) {
    SafepointRecord* self = SafepointRecord::current();
    if (!requestLock_.tryLock()) {
        // Wait for the lock from within a safe region, so that the thread that
        // holds it can stop this one meanwhile.
        bool entered = self && self->atSafepoint.load() == 0;
        if (entered)
            self->atSafepoint.store(1);
        requestLock_.lock();
        if (entered)
            self->atSafepoint.store(0);
    }
    for (;;) {
        if (self)
            self->requesting = true;
        requester_.store(self);
        bool conflict = false;
        for (SafepointRecord* r = records_; r; r = r->next) {
            if (r == self)
                continue;
            int32_t expected = 0;
            if (!r->requestWord.compare_exchange_strong(expected, SafepointRecord::kRequested) &&
                expected != SafepointRecord::kRequested) {
                conflict = true;
                break;
            }
        }
        if (!conflict)
            break;
        if (self)
            self->requesting = false;
        requester_.store(nullptr);
        sched_yield();
    }
    unsigned checks = 0;
    for (SafepointRecord* r = records_; r; r = r->next) {
        if (r == self)
            continue;
        while (r->atSafepoint.load() == 0) {
            if (hardwareConcurrency_ < 2 || ++checks % 128 == 0)
                sched_yield();
        }
    }
    if (self)
        self->requestWord.store(0);
    task.run();
    if (self)
        self->requesting = false;
    requester_.store(nullptr);
    requestLock_.unlock();
}

void SafepointManager::pollSafepoint(SafepointRecord& record) {
    if (record.requestWord.load() != SafepointRecord::kRequested)
        return;
    record.atSafepoint.store(1);
    // The requester holds the lock until its task is done. The flag is
    // cleared before the lock goes: the next requester must not take a
    // stale "at a safe point" for this thread stopping for it.
    requestLock_.lock();
    record.atSafepoint.store(0);
    record.requestWord.store(0);
    requestLock_.unlock();
}

} // namespace QzGC

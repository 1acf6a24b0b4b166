// Stops every thread that runs script code at a safe point so that one task can
// run alone.
#pragma once

#include "gc/VMPI.h"

#include <atomic>
#include <cstdint>

namespace QzGC {

// One per thread that runs script code. The thread writes `atSafepoint` itself
// (non-zero while it is inside a safe region); requesters swap its request word
// from 0 to 3.
struct SafepointRecord {
    static constexpr int32_t kRequested = 3;

    std::atomic<int32_t> atSafepoint{0};
    std::atomic<int32_t> requestWord{0};
    bool requesting = false;
    SafepointRecord* next = nullptr;

    // The calling thread's record (a process-wide thread-local key).
    static SafepointRecord* current();
    static void setCurrent(SafepointRecord* record);
};

class SafepointTask {
public:
    virtual ~SafepointTask() = default;
    virtual void run() = 0;
};

class SafepointManager {
public:
    SafepointManager();
    ~SafepointManager();
    SafepointManager(const SafepointManager&) = delete;
    SafepointManager& operator=(const SafepointManager&) = delete;

    void registerRecord(SafepointRecord* record);
    void unregisterRecord(SafepointRecord* record);

    // Waits until every other registered thread is at a safe point, then runs
    // `task` while they stay there.
    void requestSafepointTask(SafepointTask& task);

    // The polling side: when the record's request word is set, stay at a safe
    // point until the running request is finished, then clear the word.
    void pollSafepoint(SafepointRecord& record);

    SafepointRecord* requester() const { return requester_.load(); }
    unsigned hardwareConcurrency() const { return hardwareConcurrency_; }

private:
    WaitNotifyMonitor requestLock_;
    SafepointRecord* records_ = nullptr;
    std::atomic<SafepointRecord*> requester_{nullptr};
    unsigned hardwareConcurrency_;
};

} // namespace QzGC

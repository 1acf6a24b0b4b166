// Blocking without holding up the safepoint manager. A thread that runs
// script code registers a record; whenever it blocks on a lock or waits on a
// condition it first enters a safe region (registers spilled to its stack,
// the stack top recorded, the at-safe-point word set), so that a safepoint
// task can run while it sleeps. On waking it waits out any task in progress
// before it touches the heap again.
#pragma once

#include "gc/SafepointManager.h"
#include "gc/VMPI.h"

#include <pthread.h>

namespace skarvel {

// The safepoint record of a thread that runs worker code: the manager's
// record plus what a safe region needs. Every record the VM registers is one
// of these, so the thread's current record can be read as one.
struct WorkerSafepointRecord : QzGC::SafepointRecord {
    QzGC::SafepointManager* manager = nullptr;
    // The stack top saved when the thread last entered a safe region.
    void* safeRegionStackTop = nullptr;
};

// Registers `record` with `manager` and makes it the calling thread's record;
// unregistering clears the thread's record.
void registerWorkerThread(QzGC::SafepointManager* manager, WorkerSafepointRecord* record);
void unregisterWorkerThread(WorkerSafepointRecord* record);
// The calling thread's record, or null.
WorkerSafepointRecord* currentWorkerRecord();

// Runs `block(arg)` inside a safe region (directly for a thread without a
// record or already at a safe point).
void blockInSafeRegion(void (*block)(void* arg), void* arg);

void lockInSafeRegion(QzGC::WaitNotifyMonitor& monitor);
void lockInSafeRegion(pthread_mutex_t& mutex);
// The caller holds the monitor.
void waitInSafeRegion(QzGC::WaitNotifyMonitor& monitor);
// True when it timed out.
bool waitTimeoutInSafeRegion(QzGC::WaitNotifyMonitor& monitor, int32_t milliseconds);

// Takes the process-wide safepoint lock (in a safe region), has the manager
// run `task` with every other registered thread stopped, releases the lock.
void requestSafepointTask(QzGC::SafepointManager& manager, QzGC::SafepointTask& task);

} // namespace skarvel

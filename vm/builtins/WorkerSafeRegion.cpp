/*
 * Lets a worker thread sleep on a lock or condition while a safepoint task runs. The lock and wait
 * functions go through blockInSafeRegion, which publishes the thread's stack top and at-safepoint
 * word, runs the blocking call, then clears the word and polls the manager if a task was
 * requested. A thread without a registered record just blocks.
 */
#include "vm/builtins/WorkerSafeRegion.h"

#include "vm/VMPlatformShims.h"

#include <atomic>

namespace skarvel {

namespace {

// One lock serves all managers, so tasks requested through requestSafepointTask run one at a time
// even across managers.
QzGC::WaitNotifyMonitor& safepointLock() {
    static QzGC::WaitNotifyMonitor lock;
    return lock;
}

struct BlockCall {
    void (*block)(void*);
    void* arg;
    WorkerSafepointRecord* record;
};

void leaveSafeRegion(WorkerSafepointRecord* record) {
    // Clearing the word and then reading the request word, both sequentially
    // consistent, pairs with the requester's swap of the request word and its
    // read of this word: either the requester sees the thread running, or the
    // thread sees the request and waits on the manager's request lock until
    // the task is done.
    record->atSafepoint.store(0, std::memory_order_seq_cst);
    if (record->manager && record->requestWord.load(std::memory_order_seq_cst) == QzGC::SafepointRecord::kRequested)
        record->manager->pollSafepoint(*record);
}

void blockWithRegistersSaved(void* stackPointer, void* arg) {
    auto* call = static_cast<BlockCall*>(arg);
    WorkerSafepointRecord* record = call->record;
    // The stack top is stored before the word turns 1; otherwise a thread that reads 1 could pick
    // up the stack top of an earlier region.
    record->safeRegionStackTop = stackPointer;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    record->atSafepoint.store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    call->block(call->arg);
    leaveSafeRegion(record);
}

} // namespace

void registerWorkerThread(QzGC::SafepointManager* manager, WorkerSafepointRecord* record) {
    record->manager = manager;
    if (manager)
        manager->registerRecord(record);
    QzGC::SafepointRecord::setCurrent(record);
}

void unregisterWorkerThread(WorkerSafepointRecord* record) {
    if (record->manager)
        record->manager->unregisterRecord(record);
    // When the record is not the calling thread's current one, the caller's own record stays in
    // place.
    if (QzGC::SafepointRecord::current() == record)
        QzGC::SafepointRecord::setCurrent(nullptr);
    record->manager = nullptr;
}

WorkerSafepointRecord* currentWorkerRecord() {
    return static_cast<WorkerSafepointRecord*>(QzGC::SafepointRecord::current());
}

void blockInSafeRegion(void (*block)(void* arg), void* arg) {
    WorkerSafepointRecord* record = currentWorkerRecord();
    // A nested call must not enter again: its exit would store 0 while the outer call is still
    // blocking, and the thread would count as running.
    if (!record || record->atSafepoint.load(std::memory_order_seq_cst) != 0) {
        block(arg);
        return;
    }
    BlockCall call{block, arg, record};
    callWithRegistersSaved(blockWithRegistersSaved, &call);
}

void lockInSafeRegion(QzGC::WaitNotifyMonitor& monitor) {
    if (monitor.tryLock())
        return;
    blockInSafeRegion([](void* m) { static_cast<QzGC::WaitNotifyMonitor*>(m)->lock(); }, &monitor);
}

void lockInSafeRegion(pthread_mutex_t& mutex) {
    if (pthread_mutex_trylock(&mutex) == 0)
        return;
    blockInSafeRegion([](void* m) { pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)); }, &mutex);
}

void waitInSafeRegion(QzGC::WaitNotifyMonitor& monitor) {
    blockInSafeRegion([](void* m) { static_cast<QzGC::WaitNotifyMonitor*>(m)->wait(); }, &monitor);
}

bool waitTimeoutInSafeRegion(QzGC::WaitNotifyMonitor& monitor, int32_t milliseconds) {
    // Carries the arguments in and the result out through the single void pointer that
    // blockInSafeRegion passes on.
    struct Args {
        QzGC::WaitNotifyMonitor* monitor;
        int32_t milliseconds;
        bool timedOut;
    } args{&monitor, milliseconds, false};
    blockInSafeRegion(
        [](void* p) {
            auto* a = static_cast<Args*>(p);
            a->timedOut = a->monitor->waitTimeout(a->milliseconds);
        },
        &args);
    return args.timedOut;
}

void requestSafepointTask(QzGC::SafepointManager& manager, QzGC::SafepointTask& task) {
    QzGC::WaitNotifyMonitor& lock = safepointLock();
    // Waiting here outside a region could deadlock: the lock's holder would wait for this thread
    // to stop while this thread waits for the lock.
    lockInSafeRegion(lock);
    manager.requestSafepointTask(task);
    lock.unlock();
}

} // namespace skarvel

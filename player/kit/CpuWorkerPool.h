#pragma once
// The process-wide pool of CPU workers that rendering, filters, video and
// texture code split one piece of work over. A caller claims idle workers,
// posts each one task, does its own share and waits for them. There is no
// queue: a worker holds at most one task, and the caller's records carry the
// task data, so nothing is allocated per task.
#include <atomic>
#include <cstdint>

#include "platform/ios/PlatformCriticalSection.h"
#include "platform/ios/PlatformEvent.h"
#include "platform/ios/TSafeThread.h"

namespace coreplayer {

// The record a caller posts; the worker runs it.
class WorkerTask {
public:
    virtual void run() = 0;

protected:
    ~WorkerTask() = default;
};

class WorkerThread {
public:
    enum TaskType : int32_t {
        kPaintBand = 1, kFilterJob = 2, kSurfaceJob = 3, kSurfaceJob2 = 4, kVideoJob = 6,
        kTextureJob = 7, kTextureJob2 = 8, kTextureJob3 = 9, kBlockCompressionJob = 10
    };
    static constexpr int32_t kThreadKind = 98;

    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Hands the claimed worker its task. data is a WorkerTask for the known
    // types; other types run nothing but still complete.
    void post(int32_t type, void* data);
    // Waits for the posted task, then makes the worker claimable again. A
    // task the worker could not run (its thread has ended, for example when
    // there is no collector heap to enter) runs here, on the caller.
    void wait();

    bool isBusy() const { return busy.load(std::memory_order_acquire); }
    bool isAvailable() const { return available.load(std::memory_order_acquire); }
    // False once the worker's thread has ended: it can take no more tasks.
    bool isAlive() { return thread.isRunning(); }

private:
    friend class BackgroundThreadManager;
    static void body(void* self);

    int32_t taskType = 0;
    void* taskData = nullptr;
    TSafeThread thread;
    std::atomic<bool> quit{false};
    PlatformEvent startEvent;
    PlatformEvent doneEvent;
    std::atomic<bool> busy{false};
    std::atomic<bool> available{true};
    // Set by the worker after it ran the posted task.
    std::atomic<bool> completed{true};
};

class BackgroundThreadManager {
public:
    static constexpr int kMaxWorkers = 16;

    // One worker per processor (none below two, at most 16); processors 0
    // asks the platform.
    explicit BackgroundThreadManager(int32_t processors = 0);
    ~BackgroundThreadManager();
    BackgroundThreadManager(const BackgroundThreadManager&) = delete;
    BackgroundThreadManager& operator=(const BackgroundThreadManager&) = delete;

    // Claims up to count idle workers into out (null: only counts them),
    // keeping the last worker back unless includeLast.
    int32_t acquire(int32_t count, WorkerThread** out, bool includeLast);

    bool disabled() const { return disabled_; }
    int32_t workerCount() const { return workerCount_; }

private:
    bool disabled_ = true;
    WorkerThread* workers_[kMaxWorkers] = {};
    int32_t workerCount_ = 0;
    TMutex lock_;
};

} // namespace coreplayer

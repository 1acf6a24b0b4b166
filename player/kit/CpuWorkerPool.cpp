#include "player/kit/CpuWorkerPool.h"

#include <algorithm>

#include "platform/ios/PlatformProcess.h"

namespace coreplayer {

namespace {
constexpr uint32_t kWaitPollMs = 100;
constexpr int32_t kJoinMs = 2000;

void runTask(int32_t type, void* data) {
    switch (type) {
    case WorkerThread::kPaintBand: case WorkerThread::kFilterJob: case WorkerThread::kSurfaceJob:
    case WorkerThread::kSurfaceJob2: case WorkerThread::kVideoJob: case WorkerThread::kTextureJob:
    case WorkerThread::kTextureJob2: case WorkerThread::kTextureJob3: case WorkerThread::kBlockCompressionJob:
        if (data) static_cast<WorkerTask*>(data)->run();
        break;
    default:
        break;
    }
}
} // namespace

WorkerThread::WorkerThread() : thread(kThreadKind) {
    thread.start(&WorkerThread::body, this, kStartNormal, nullptr);
}

WorkerThread::~WorkerThread() {
    quit.store(true, std::memory_order_release);
    startEvent.signal();
    thread.join(kJoinMs);
}

void WorkerThread::body(void* self) {
    auto* w = static_cast<WorkerThread*>(self);
    while (!w->thread.isStopRequested()) {
        if (w->quit.load(std::memory_order_acquire)) return;
        w->startEvent.wait(kWaitForever);
        w->busy.store(true, std::memory_order_release);
        if (!w->quit.load(std::memory_order_acquire) && !w->completed.load(std::memory_order_acquire)) {
            runTask(w->taskType, w->taskData);
            w->completed.store(true, std::memory_order_release);
        }
        w->busy.store(false, std::memory_order_release);
        w->doneEvent.signal();
    }
}

void WorkerThread::post(int32_t type, void* data) {
    taskType = type;
    taskData = data;
    completed.store(false, std::memory_order_release);
    // Drop a completion signal left from the previous task; taken under the
    // event's lock because that signal may still be on its way.
    doneEvent.wait(0);
    startEvent.signal();
}

void WorkerThread::wait() {
    // busy was set by acquire and is cleared by the worker after the task;
    // the done event is what tells us it has been. Polling lets a worker
    // whose thread has ended never block the caller.
    while (thread.isRunning() && busy.load(std::memory_order_acquire)) {
        doneEvent.wait(kWaitPollMs);
    }
    if (!thread.isRunning()) {
        // The thread is gone: nothing else touches the task now.
        if (!completed.load(std::memory_order_acquire)) {
            runTask(taskType, taskData);
            completed.store(true, std::memory_order_release);
        }
        busy.store(false, std::memory_order_release);
    }
    available.store(true, std::memory_order_release);
}

BackgroundThreadManager::BackgroundThreadManager(int32_t processors) {
    int32_t n = processors > 0 ? processors : getProcessorCount();
    if (n < 2) return;
    n = std::min(n, kMaxWorkers);
    for (int32_t i = 0; i < n; ++i) workers_[i] = new WorkerThread();
    workerCount_ = n;
    disabled_ = false;
}

BackgroundThreadManager::~BackgroundThreadManager() {
    for (WorkerThread*& w : workers_) {
        delete w;
        w = nullptr;
    }
}

int32_t BackgroundThreadManager::acquire(int32_t count, WorkerThread** out, bool includeLast) {
    if (disabled_) return 0;
    ScopedLock<TMutex> hold(lock_);
    count = std::min(count, workerCount_);
    int32_t limit = includeLast ? workerCount_ : workerCount_ - 1;
    int32_t taken = 0;
    for (int32_t i = 0; i < limit && taken < count; ++i) {
        WorkerThread* w = workers_[i];
        if (w->isBusy() || !w->isAvailable() || !w->isAlive()) continue;
        if (out) {
            w->available.store(false, std::memory_order_release);
            w->busy.store(true, std::memory_order_release);
            out[taken] = w;
        }
        ++taken;
    }
    return taken;
}

} // namespace coreplayer

#pragma once
// The process-wide pool of CPU workers that rendering, filters, video and
// texture code split one piece of work over. A caller claims idle workers,
// posts each one task, does its own share and waits for them. There is no
// queue: a worker holds at most one task, and the caller's records carry the
// task data, so nothing is allocated per task.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/base/PlatformEvent.h"
#include "platform/base/TSafeThread.h"

namespace coreplayer {

class BackgroundThreadManager;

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

    WorkerThread(BackgroundThreadManager& pool, int index);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Hands the claimed worker its task. data is a WorkerTask for the known
    // types; other types run nothing but still complete.
    void post(int32_t type, void* data);
    // The same without waking a parked worker: answers the worker's wake
    // bit when it must be woken (BackgroundThreadManager::wake), else 0. A
    // caller that hands out several tasks at once wakes them all with one
    // call.
    uint32_t postQuietly(int32_t type, void* data);
    // Waits for the posted task, then makes the worker claimable again. A
    // task the worker could not run (its thread has ended, for example when
    // there is no collector heap to enter) runs here, on the caller.
    void wait();
    // For tasks that take their work from a counter shared with the caller:
    // once the caller has found nothing left, a task the worker has not
    // started yet would find nothing either. It is taken back (the worker
    // skips it) and true is answered; a task already running is waited for
    // as by wait(). Either way the worker is claimable again. A worker still
    // waking up or kept off its processor then holds nobody up.
    bool withdrawOrWait();

    bool isAvailable() const { return available.load(std::memory_order_acquire); }
    // False once the worker's thread has ended: it can take no more tasks.
    // Once the thread is in its loop, which it leaves only on quit, nobody
    // asks the thread (under its lock) until a wait has found it gone.
    bool isAlive() {
        return !gone_.load(std::memory_order_acquire) &&
               (looping_.load(std::memory_order_acquire) || thread.isRunning());
    }

    // How long a worker keeps looking for its next task after one before it
    // parks, and how long a caller looks for the end of a task before it
    // sleeps. Splits come in bursts (the bands of one frame's paints, its
    // filters, a video picture): a worker still looking takes the next task
    // without a wake-up, which on a virtual machine costs tens of
    // microseconds per worker. A worker whose last two tasks each came after
    // a longer pause than kBurstMicroseconds (one split a frame, or none)
    // parks at once; after the first task of a burst it still looks, so
    // that the burst's second split finds it awake.
    // Within a burst a worker looks for at least kSpinMicroseconds, and for
    // half as long as its last task ran, up to kLongSpinMicroseconds: the
    // participants of a long split end at times further apart (a region
    // costs more than another, a participant is kept off its processor for
    // a while), and one that ended early would otherwise park just before
    // the next split, which then pays for waking it.
    static constexpr int kSpinMicroseconds = 50;
    static constexpr int kLongSpinMicroseconds = 1000;
    static constexpr int kBurstMicroseconds = 2000;
    // Posts that found the worker parked and had to wake it (for benchmarks).
    uint32_t wakeups() const { return wakeups_.load(std::memory_order_relaxed); }

private:
    friend class BackgroundThreadManager;
    static void body(void* self);
    // Worker side: waits until a task after the seen count is posted (or
    // quit), idle since idleFrom; false on quit. woke is when it saw it
    // (both steady-clock nanoseconds).
    bool awaitTask(uint32_t seen, int64_t idleFrom, int64_t& woke);
    // Caller side: hands the task over without looking whether the worker
    // sleeps; the caller is the only poster of a worker it has claimed.
    void publish(int32_t type, void* data) {
        taskType = type;
        taskData = data;
        posted.store(posted.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // After publish and a full fence: the worker's wake bit when it is
    // parked (and must be woken), else 0.
    uint32_t bitIfParked();
    void finishTask(uint32_t count);
    bool taskFinished(uint32_t count) const { return finished.load(std::memory_order_acquire) == count; }
    // Takes task `count` for whoever asks first, the worker or the caller.
    bool claimTask(uint32_t count) {
        uint32_t before = count - 1;
        return claimed.compare_exchange_strong(before, count, std::memory_order_acq_rel);
    }
    // Caller side: takes back task `count` when the worker has not taken it
    // (a plain look first: a running task needs no read-modify-write).
    bool takeBack(uint32_t count);
    // Caller side: waits for task `count` to end (spinning first unless
    // spin is false), running it here when the worker's thread has ended.
    void waitForFinish(uint32_t count, bool spin = true);
    // Caller side: the worker is claimable again.
    void release() { available.store(true, std::memory_order_release); }

    // The lines below are laid out by who writes them, so that a spinning
    // worker's line changes only when a task is posted to it.
    // Written by the caller that claimed the worker, read by the worker.
    alignas(64) int32_t taskType = 0;
    void* taskData = nullptr;
    // Number of tasks posted; the worker runs each new one.
    std::atomic<uint32_t> posted{0};
    std::atomic<bool> quit{false};
    // The worker sleeps on its pool's wake word: a post must wake it.
    std::atomic<bool> parked{false};
    // The caller sleeps on doneEvent: the end of the task must signal it.
    std::atomic<bool> callerWaiting{false};
    // Written by the worker (and by a caller taking a task back or standing
    // in for an ended thread), read by the caller.
    // Number of the last task taken for running, by the worker or (taken
    // back, or for an ended thread) by the caller: each task runs once.
    alignas(64) std::atomic<uint32_t> claimed{0};
    std::atomic<uint32_t> finished{0};
    // The worker's own: the time between its last task's end and the next
    // post, the one before, and how long its last task ran.
    alignas(64) int64_t lastGapMicroseconds = 0;
    int64_t previousGapMicroseconds = 0;
    int64_t lastRunMicroseconds = 0;
    // The callers' (claims, thread state), which the worker does not touch
    // between tasks.
    alignas(64) std::atomic<bool> available{true};
    // Set by the thread as it enters its loop (a thread without a collector
    // heap never does), and once it has been found ended.
    std::atomic<bool> looping_{false};
    std::atomic<bool> gone_{false};
    std::atomic<uint32_t> wakeups_{0};
    BackgroundThreadManager& pool_;
    const uint32_t bit_;
    TSafeThread thread;
    PlatformEvent doneEvent;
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
    // Wake-ups of parked workers so far, over all workers.
    uint32_t wakeups() const;
    int32_t workerCount() const { return workerCount_; }
    // Wakes the parked workers of the bits given (from postQuietly), all in
    // one call.
    void wake(uint32_t bits);
    // Hands each of n claimed workers its task (data[i] as in
    // WorkerThread::post) and wakes the parked ones in one call: the same
    // as postQuietly to each and one wake, for a fraction of the cost, as
    // the posts are not made one after the other.
    void post(WorkerThread* const* workers, int32_t n, int32_t type, void* const* data);
    // WorkerThread::withdrawOrWait for each of n workers claimed and posted
    // together, looking at all of them at once rather than at one after the
    // other; answers the bits (1 << i) of the workers whose task was taken
    // back. Every worker is claimable again.
    uint32_t withdrawOrWait(WorkerThread* const* workers, int32_t n);

private:
    friend class WorkerThread;
    // Parked workers sleep on this word, each waiting for its own bit; a
    // wake raises it first, so that a worker about to sleep sees the change
    // and looks at its task count again.
    alignas(64) std::atomic<uint32_t> wakeWord_{0};
    void sleepUntilWoken(uint32_t word, uint32_t bit);
    bool disabled_ = true;
    WorkerThread* workers_[kMaxWorkers] = {};
    int32_t workerCount_ = 0;
    // Held by a claim only: nothing under it can end in a collector abort.
    std::mutex lock_;
};

} // namespace coreplayer

#include "player/kit/CpuWorkerPool.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/base/PlatformProcess.h"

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

// One pause of a spin loop: lets the core's other thread run and keeps the
// loop from flooding the memory system with loads.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The steady clock in nanoseconds.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins until done() or the given time since `from` has passed; the clock is
// read every few dozen pauses only.
template <typename Done>
bool spinFrom(int64_t from, Done done, int64_t microseconds) {
    const int64_t until = from + microseconds * 1000;
    for (uint32_t i = 1;; ++i) {
        if (done()) return true;
        spinPause();
        if ((i & 31) == 0 && now() >= until) return done();
    }
}

// The same from now; a done() that holds at once reads no clock.
template <typename Done>
bool spinFor(Done done, int64_t microseconds = WorkerThread::kSpinMicroseconds) {
    return done() || spinFrom(now(), done, microseconds);
}

int64_t microsecondsBetween(int64_t from, int64_t to) { return (to - from) / 1000; }
} // namespace

WorkerThread::WorkerThread(BackgroundThreadManager& pool, int index)
    : pool_(pool), bit_(1u << index), thread(kThreadKind) {
    thread.start(&WorkerThread::body, this, kStartNormal, nullptr);
}

WorkerThread::~WorkerThread() {
    quit.store(true, std::memory_order_seq_cst);
    pool_.wake(bit_);
    thread.join(kJoinMs);
}

bool WorkerThread::awaitTask(uint32_t seen, int64_t idleFrom, int64_t& woke) {
    auto ready = [&] {
        return posted.load(std::memory_order_acquire) != seen || quit.load(std::memory_order_acquire);
    };
    const bool inBurst = lastGapMicroseconds < kBurstMicroseconds || previousGapMicroseconds < kBurstMicroseconds;
    const int64_t spin = std::clamp<int64_t>(lastRunMicroseconds / 2, kSpinMicroseconds, kLongSpinMicroseconds);
    if (!(inBurst ? spinFrom(idleFrom, ready, spin) : ready())) {
        // Park. The flag is raised before the last look at the count, and the
        // poster raises the count before it looks at the flag: one of the two
        // sees the other, so no post is slept through. A signal that comes
        // after the look only makes one more round.
        // The wake word is read before the count: a post after that look
        // raises the word before it wakes, so the sleep below either sees a
        // changed word or is woken.
        for (;;) {
            parked.store(true, std::memory_order_seq_cst);
            const uint32_t word = pool_.wakeWord_.load(std::memory_order_seq_cst);
            if (posted.load(std::memory_order_seq_cst) != seen || quit.load(std::memory_order_seq_cst)) break;
            pool_.sleepUntilWoken(word, bit_);
        }
        parked.store(false, std::memory_order_relaxed);
    }
    woke = now();
    previousGapMicroseconds = lastGapMicroseconds;
    lastGapMicroseconds = microsecondsBetween(idleFrom, woke);
    return !quit.load(std::memory_order_acquire);
}

void WorkerThread::finishTask(uint32_t count) {
    finished.store(count, std::memory_order_seq_cst);
    // As in awaitTask, the other way round: the caller raises its flag, then
    // looks at the count.
    if (callerWaiting.load(std::memory_order_seq_cst)) doneEvent.signal();
}

void WorkerThread::body(void* self) {
    auto* w = static_cast<WorkerThread*>(self);
    uint32_t seen = w->finished.load(std::memory_order_acquire);
    // Two clock reads a task: when it is seen (the end of the idle time, the
    // start of the run) and when it ends (the other way round). The thread
    // ends on quit, which its join raises before it asks the thread to stop.
    int64_t idleFrom = now();
    w->looping_.store(true, std::memory_order_release);
    for (;;) {
        int64_t woke = 0;
        if (!w->awaitTask(seen, idleFrom, woke)) {
            w->gone_.store(true, std::memory_order_release);
            return;
        }
        seen = w->posted.load(std::memory_order_acquire);
        idleFrom = woke;
        // A task the caller took back is not run; the caller has finished it.
        if (!w->claimTask(seen)) continue;
        runTask(w->taskType, w->taskData);
        idleFrom = now();
        w->lastRunMicroseconds = microsecondsBetween(woke, idleFrom);
        w->finishTask(seen);
    }
}

uint32_t WorkerThread::bitIfParked() {
    if (!parked.load(std::memory_order_relaxed)) return 0;
    wakeups_.fetch_add(1, std::memory_order_relaxed);
    return bit_;
}

uint32_t WorkerThread::postQuietly(int32_t type, void* data) {
    publish(type, data);
    // Pairs with the park in awaitTask (a seq_cst store of the flag, then a
    // seq_cst look at the count): here the count is raised, then a full
    // fence, then the flag is looked at. In the single order of seq_cst
    // operations and fences either the worker's look comes after the fence
    // and sees the new count, or the flag was raised before the fence and is
    // seen here; never both missed.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return bitIfParked();
}

void WorkerThread::post(int32_t type, void* data) { pool_.wake(postQuietly(type, data)); }

void WorkerThread::waitForFinish(uint32_t count, bool spin) {
    auto done = [&] { return taskFinished(count); };
    if (spin ? spinFor(done) : done()) return;
    // Polling lets a worker whose thread has ended never block the caller.
    while (!done() && thread.isRunning()) {
        callerWaiting.store(true, std::memory_order_seq_cst);
        if (finished.load(std::memory_order_seq_cst) == count) break;
        doneEvent.wait(kWaitPollMs);
    }
    callerWaiting.store(false, std::memory_order_relaxed);
    if (!done()) {
        gone_.store(true, std::memory_order_release);
        // The thread is gone: nothing else touches the task now. Run it here
        // unless the thread had taken it and ended before finishing, which
        // only an abort of the collector does; it is run again then, as the
        // caller cannot know how far it got.
        claimTask(count);
        runTask(taskType, taskData);
        finished.store(count, std::memory_order_release);
    }
}

bool WorkerThread::takeBack(uint32_t count) {
    if (claimed.load(std::memory_order_acquire) == count || !claimTask(count)) return false;
    finished.store(count, std::memory_order_release);
    return true;
}

void WorkerThread::wait() {
    // The caller is the only poster: the count it posted is the one to see.
    waitForFinish(posted.load(std::memory_order_relaxed));
    release();
}

bool WorkerThread::withdrawOrWait() {
    const uint32_t count = posted.load(std::memory_order_relaxed);
    const bool withdrawn = takeBack(count);
    if (!withdrawn) waitForFinish(count);
    release();
    return withdrawn;
}

static_assert(BackgroundThreadManager::kMaxWorkers <= 32, "a worker's wake bit is one bit of a word");
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the wake word is a plain word to the kernel");

BackgroundThreadManager::BackgroundThreadManager(int32_t processors) {
    int32_t n = processors > 0 ? processors : getProcessorCount();
    if (n < 2) return;
    n = std::min(n, kMaxWorkers);
    for (int32_t i = 0; i < n; ++i) workers_[i] = new WorkerThread(*this, i);
    workerCount_ = n;
    disabled_ = false;
}

BackgroundThreadManager::~BackgroundThreadManager() {
    for (WorkerThread*& w : workers_) {
        delete w;
        w = nullptr;
    }
}

void BackgroundThreadManager::wake(uint32_t bits) {
    if (!bits) return;
    wakeWord_.fetch_add(1, std::memory_order_seq_cst);
    // One call wakes every worker whose bit is given; the others sleep on.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakeWord_), FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, nullptr, nullptr,
            bits);
}

void BackgroundThreadManager::sleepUntilWoken(uint32_t word, uint32_t bit) {
    // Returns at once when the word has changed since it was read, on a
    // signal and on a wake; the caller looks at its count again either way.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakeWord_), FUTEX_WAIT_BITSET_PRIVATE, word, nullptr, nullptr,
            bit);
}

void BackgroundThreadManager::post(WorkerThread* const* workers, int32_t n, int32_t type, void* const* data) {
    n = std::clamp(n, 0, kMaxWorkers);
    // Every count is raised before any flag is looked at, under one fence
    // (see postQuietly): the stores to the workers' lines are under way
    // together instead of each waiting for the one before.
    for (int32_t i = 0; i < n; ++i) workers[i]->publish(type, data[i]);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i) bits |= workers[i]->bitIfParked();
    wake(bits);
}

uint32_t BackgroundThreadManager::withdrawOrWait(WorkerThread* const* workers, int32_t n) {
    n = std::clamp(n, 0, kMaxWorkers);
    uint32_t counts[kMaxWorkers];
    uint32_t pending = 0, withdrawn = 0;
    // One look at every worker's finished count first: the loads of the
    // workers' lines overlap, and a task that has ended needs nothing more.
    for (int32_t i = 0; i < n; ++i) {
        counts[i] = workers[i]->posted.load(std::memory_order_relaxed);
        if (!workers[i]->taskFinished(counts[i])) pending |= 1u << i;
    }
    // Tasks not started yet are taken back.
    for (uint32_t left = pending; left; left &= left - 1) {
        const int i = __builtin_ctz(left);
        if (workers[i]->takeBack(counts[i])) withdrawn |= 1u << i;
    }
    pending &= ~withdrawn;
    // The running ones are waited for together, then (a long task, an
    // ended thread) one by one.
    auto allDone = [&] {
        for (uint32_t left = pending; left; left &= left - 1) {
            const int i = __builtin_ctz(left);
            if (workers[i]->taskFinished(counts[i])) pending &= ~(1u << i);
        }
        return pending == 0;
    };
    if (!spinFor(allDone))
        for (uint32_t left = pending; left; left &= left - 1) {
            const int i = __builtin_ctz(left);
            workers[i]->waitForFinish(counts[i], false);
        }
    for (int32_t i = 0; i < n; ++i) workers[i]->release();
    return withdrawn;
}

uint32_t BackgroundThreadManager::wakeups() const {
    uint32_t n = 0;
    for (int32_t i = 0; i < workerCount_; ++i) n += workers_[i]->wakeups();
    return n;
}

int32_t BackgroundThreadManager::acquire(int32_t count, WorkerThread** out, bool includeLast) {
    if (disabled_) return 0;
    std::lock_guard<std::mutex> hold(lock_);
    count = std::min(count, workerCount_);
    int32_t limit = includeLast ? workerCount_ : workerCount_ - 1;
    int32_t taken = 0;
    for (int32_t i = 0; i < limit && taken < count; ++i) {
        WorkerThread* w = workers_[i];
        if (!w->isAvailable() || !w->isAlive()) continue;
        if (out) {
            w->available.store(false, std::memory_order_release);
            out[taken] = w;
        }
        ++taken;
    }
    return taken;
}

} // namespace coreplayer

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

// Spins until done() or the given time has passed; the clock is read every
// few dozen pauses only.
template <typename Done>
bool spinFor(Done done, int64_t microseconds = WorkerThread::kSpinMicroseconds) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds(microseconds);
    for (uint32_t i = 1;; ++i) {
        if (done()) return true;
        spinPause();
        if ((i & 31) == 0 && Clock::now() >= until) return done();
    }
}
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

bool WorkerThread::awaitTask(uint32_t seen) {
    auto ready = [&] {
        return posted.load(std::memory_order_acquire) != seen || quit.load(std::memory_order_acquire);
    };
    using Clock = std::chrono::steady_clock;
    const auto idleFrom = Clock::now();
    const bool inBurst = lastGapMicroseconds < kBurstMicroseconds || previousGapMicroseconds < kBurstMicroseconds;
    const int64_t spin = std::clamp<int64_t>(lastRunMicroseconds / 2, kSpinMicroseconds, kLongSpinMicroseconds);
    if (!(inBurst ? spinFor(ready, spin) : ready())) {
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
    previousGapMicroseconds = lastGapMicroseconds;
    lastGapMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - idleFrom).count();
    return !quit.load(std::memory_order_acquire);
}

void WorkerThread::finishTask(uint32_t count) {
    busy.store(false, std::memory_order_release);
    finished.store(count, std::memory_order_seq_cst);
    // As in awaitTask, the other way round: the caller raises its flag, then
    // looks at the count.
    if (callerWaiting.load(std::memory_order_seq_cst)) doneEvent.signal();
}

void WorkerThread::body(void* self) {
    auto* w = static_cast<WorkerThread*>(self);
    uint32_t seen = w->finished.load(std::memory_order_acquire);
    while (!w->thread.isStopRequested()) {
        if (!w->awaitTask(seen)) return;
        seen = w->posted.load(std::memory_order_acquire);
        // A task the caller took back is not run; the caller has finished it.
        if (!w->claimTask(seen)) continue;
        w->busy.store(true, std::memory_order_release);
        const auto started = std::chrono::steady_clock::now();
        runTask(w->taskType, w->taskData);
        w->lastRunMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
        w->finishTask(seen);
    }
}

bool WorkerThread::raisePosted(int32_t type, void* data) {
    taskType = type;
    taskData = data;
    posted.fetch_add(1, std::memory_order_seq_cst);
    if (!parked.load(std::memory_order_seq_cst)) return false;
    wakeups_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void WorkerThread::post(int32_t type, void* data) {
    if (raisePosted(type, data)) pool_.wake(bit_);
}

uint32_t WorkerThread::postQuietly(int32_t type, void* data) { return raisePosted(type, data) ? bit_ : 0; }

void WorkerThread::waitForFinish(uint32_t count) {
    auto done = [&] { return taskFinished(count); };
    if (spinFor(done)) return;
    // Polling lets a worker whose thread has ended never block the caller.
    while (!done() && thread.isRunning()) {
        callerWaiting.store(true, std::memory_order_seq_cst);
        if (finished.load(std::memory_order_seq_cst) == count) break;
        doneEvent.wait(kWaitPollMs);
    }
    callerWaiting.store(false, std::memory_order_relaxed);
    if (!done()) {
        // The thread is gone: nothing else touches the task now. Run it here
        // unless the thread had taken it and ended before finishing, which
        // only an abort of the collector does; it is run again then, as the
        // caller cannot know how far it got.
        claimTask(count);
        runTask(taskType, taskData);
        busy.store(false, std::memory_order_release);
        finished.store(count, std::memory_order_release);
    }
}

void WorkerThread::wait() {
    // The caller is the only poster: the count it posted is the one to see.
    waitForFinish(posted.load(std::memory_order_relaxed));
    available.store(true, std::memory_order_release);
}

bool WorkerThread::withdrawOrWait() {
    const uint32_t count = posted.load(std::memory_order_relaxed);
    const bool withdrawn = claimTask(count);
    if (withdrawn) {
        busy.store(false, std::memory_order_release);
        finished.store(count, std::memory_order_release);
    } else {
        waitForFinish(count);
    }
    available.store(true, std::memory_order_release);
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

uint32_t BackgroundThreadManager::wakeups() const {
    uint32_t n = 0;
    for (int32_t i = 0; i < workerCount_; ++i) n += workers_[i]->wakeups();
    return n;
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

#include "platform/base/TSafeThread.h"

#include "gc/GCEnterFrame.h"
#include "platform/base/PlatformClock.h"
#include "platform/base/PlatformProcess.h"
#include "platform/base/PlatformTrace.h"
#include "platform/base/ThreadList.h"

#include <sched.h>

#include <cstring>

namespace {

unsigned long threadId(pthread_t t) {
    unsigned long id = 0;
    std::memcpy(&id, &t, sizeof id < sizeof t ? sizeof id : sizeof t);
    return id;
}

unsigned long callerId() { return threadId(pthread_self()); }

unsigned long objectId(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// Holds a POSIX mutex for a scope; also released when a cancelled wait
// unwinds with it held.
class MutexHold {
public:
    explicit MutexHold(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~MutexHold() { pthread_mutex_unlock(&m_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    pthread_mutex_t& m_;
};

// The calling thread gets the lowest round-robin real-time priority, the
// common choice for capture threads; without the privilege it stays as it is.
void raiseOwnPriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    const int rc = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    if (rc != 0)
        platformTracef(kTraceCategoryLifeEvents, "Thread priority not raised: %s\n", std::strerror(rc));
}

} // namespace

TSafeThread::TSafeThread(int32_t kind) : kind_(kind) {
    pthread_mutex_init(&suspendMutex_, nullptr);
    pthread_cond_init(&suspendCond_, nullptr);
}

TSafeThread::~TSafeThread() {
    if (!join(2000) && !isCurrentThread()) {
        // The body would run on into a destroyed object: cancel it at its
        // next cancellation point and wait for its clean-up to finish.
        platformTracef(kTraceCategoryLifeEvents, "Thread still running at destruction: instance=%lx\n",
                       objectId(this));
        cancel();
        while (isRunning())
            platformSleep(20);
    }
    pthread_mutex_destroy(&suspendMutex_);
    pthread_cond_destroy(&suspendCond_);
}

void TSafeThread::start(TSafeThreadBody body, void* userData, int32_t mode, ThreadList* list) {
    ScopedLock<TMutex> hold(lock_);
    platformTracef(kTraceCategoryLifeEvents, "Thread Start: id=%lx, instance=%lx\n", callerId(), objectId(this));
    // One object runs one thread at a time: while the old body still runs
    // (also after a join that timed out) the start fails and the object stays
    // as it is.
    if (running_)
        return;
    body_ = body;
    userData_ = userData;
    raisePriority_ = mode == kStartRaisedPriority;
    list_ = list;
    if (list)
        list->add(this);
    bool started = false;
    if (!stopRequested_) {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) == 0) {
            // Nobody joins the POSIX thread: join() polls the running flag.
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            started = pthread_create(&handle_, &attr, &TSafeThread::threadEntry, this) == 0;
            pthread_attr_destroy(&attr);
        }
    }
    if (!started) {
        running_ = false;
        if (list) {
            list_ = nullptr;
            list->remove(this);
        }
        return;
    }
    running_ = true;
}

void* TSafeThread::threadEntry(void* arg) {
    static_cast<TSafeThread*>(arg)->runBody();
    return nullptr;
}

void TSafeThread::runBody() {
    // Runs when the body returns, when an abort came back to the frame, and
    // when the thread is cancelled (cancellation unwinds the stack).
    struct Ending {
        TSafeThread* thread;
        ~Ending() { thread->threadEnded(); }
    } ending{this};

    if (raisePriority_)
        raiseOwnPriority();
    // Skipped when there is no heap or it has aborted.
    QzGC::guardedEntry([this] { body_(userData_); });
}

void TSafeThread::threadEnded() {
    // Nothing below may be cut short by a cancellation.
    int oldState = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
    if (list_)
        list_->remove(this);
    // The object may be destroyed as soon as running is false: leave it alone
    // after the unlock.
    lock_.lock();
    running_ = false;
    stopRequested_ = false;
    lock_.unlock();
}

bool TSafeThread::join(int32_t timeoutMs) {
    lock_.lock();
    if (!running_) {
        lock_.unlock();
        return true;
    }
    stopRequested_ = true;
    lock_.unlock();

    int64_t deadline = int64_t(getTickCountMs()) + timeoutMs;
    if (deadline < 0 || deadline > 0x7fffffff)
        deadline = 0x7fffffff;
    do {
        if (!isRunning())
            return true;
        platformSleep(20);
    } while (getTickCountMs() < deadline);
    return false;
}

void TSafeThread::cancel() {
    ScopedLock<TMutex> hold(lock_);
    // While running is set the thread has not passed its clean-up, so the
    // detached handle is still valid.
    if (running_)
        pthread_cancel(handle_);
}

bool TSafeThread::isRunning() {
    ScopedLock<TMutex> hold(lock_);
    return running_;
}

bool TSafeThread::isCurrentThread() {
    ScopedLock<TMutex> hold(lock_);
    return running_ && pthread_equal(handle_, pthread_self());
}

bool TSafeThread::isStopRequested() {
    ScopedLock<TMutex> hold(lock_);
    return stopRequested_;
}

bool TSafeThread::isMarkedForSuspending() {
    MutexHold hold(suspendMutex_);
    return suspendMark_ != 0;
}

void TSafeThread::markForSuspending() {
    MutexHold hold(suspendMutex_);
    platformTracef(kTraceCategoryLifeEvents, "Mark thread for suspending: id=%lx, instance=%lx\n", callerId(),
                   objectId(this));
    platformTracef(kTraceCategoryLifeEvents, "TSafeThread %lx: Marked for suspending\n", callerId());
    suspendMark_ = 1;
}

void TSafeThread::suspendIfMarked() {
    MutexHold hold(suspendMutex_);
    if (suspendMark_ != 0) {
        platformTracef(kTraceCategoryLifeEvents, "Thread Suspended: id=%lx, instance=%lx\n", callerId(),
                       objectId(this));
        // One wake-up ends the wait; the next suspend point parks again while
        // the mark is still set.
        pthread_cond_wait(&suspendCond_, &suspendMutex_);
    }
}

void TSafeThread::resume() {
    MutexHold hold(suspendMutex_);
    suspendMark_ = 0;
    platformTracef(kTraceCategoryLifeEvents, "Thread Resumed: id=%lx, instance=%lx\n", callerId(), objectId(this));
    pthread_cond_signal(&suspendCond_);
}

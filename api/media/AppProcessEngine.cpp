/*
 * Runs a registered handler as if it were a child process. start opens the pipes and gives the
 * handler a detached thread, while run, on the monitor thread, selects on the output, error and
 * wake pipes. Bytes move from a pipe into a DataInputBuffer and are then announced to the
 * listener. A reader that frees space calls back through spaceAvailable, which writes to the wake
 * pipe so that a stream left alone while its buffer was full is watched again. wakeLock_ guards
 * the descriptors and buffer pointers, inLock_ guards standard input, and the flags are atomics.
 */
#include "api/media/AppProcessEngine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

namespace qelapp {

namespace {

// The lock and the list are function statics, built on first use, so a handler registered from
// another file's static initialiser finds them ready.
std::mutex& handlerLock() {
    static std::mutex m;
    return m;
}
std::vector<TaskHandler*>& handlers() {
    static std::vector<TaskHandler*> list;
    return list;
}

// Leaves -1 behind, so closing the same variable twice does nothing and cannot hit a descriptor
// number the system has since handed out again.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose ends are not inherited by programs the process runs.
bool makePipe(int ends[2]) {
    if (::pipe(ends) != 0) {
        // Both ends become -1 so that a caller can run closeFd over them without knowing whether
        // the pipe was made.
        ends[0] = ends[1] = -1;
        return false;
    }
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

// Writes all bytes; a reader that went away fails the write (no signal).
bool writeAll(int fd, const uint8_t* bytes, size_t length) {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocks SIGPIPE on this thread only. A write to a pipe without a reader then returns EPIPE,
    // and the signal stays pending instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    bool ok = true, raised = false;
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            raised = errno == EPIPE;
            break;
        }
        // A pipe may take only part of the bytes, so the loop goes on with the rest.
        bytes += n;
        length -= size_t(n);
    }
    if (raised) {
        // The signal the failed write left pending on this thread.
        timespec none{0, 0};
        sigset_t pending;
        sigpending(&pending);
        // The pending signal is taken before the old mask comes back, or it would be delivered at
        // that moment. The zero timeout keeps this from waiting. Where the process ignores SIGPIPE
        // nothing is pending and the call is skipped.
        if (sigismember(&pending, SIGPIPE)) sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

} // namespace

void registerTaskHandler(TaskHandler* handler) {
    if (!handler) return;
    std::lock_guard<std::mutex> hold(handlerLock());
    handlers().push_back(handler);
}

void unregisterTaskHandler(TaskHandler* handler) {
    std::lock_guard<std::mutex> hold(handlerLock());
    auto& list = handlers();
    // Removes each entry equal to the pointer, so a handler registered twice is gone after one
    // call.
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

TaskHandler* findTaskHandler(const char* launchPath) {
    if (!launchPath) return nullptr;
    std::lock_guard<std::mutex> hold(handlerLock());
    // match is called with the list locked, so it must not register or remove handlers itself. The
    // pointer is returned after the lock is let go and start hands it to the task's thread, so the
    // handler has to stay valid until its run has returned.
    for (TaskHandler* h : handlers())
        if (h->match && h->match(h, launchPath) != 0) return h;
    return nullptr;
}

// ---- DataInputBuffer ----

DataInputBuffer::DataInputBuffer(size_t capacity) : storage_(capacity) {}

size_t DataInputBuffer::available() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return count_;
}

size_t DataInputBuffer::capacity() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return storage_.size();
}

bool DataInputBuffer::full() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return count_ >= storage_.size();
}

// Copies in two pieces when the bytes wrap. With a capacity of 8, readPos_ 6 and n 5, the first
// piece is min(5, 2) = 2 bytes from the end and the second is 3 bytes from the start of the
// storage.
bool DataInputBuffer::copyOut(uint8_t* destination, size_t n) const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (count_ < n) return false;
    size_t first = std::min(n, storage_.size() - readPos_);
    std::memcpy(destination, storage_.data() + readPos_, first);
    std::memcpy(destination + first, storage_.data(), n - first);
    return true;
}

bool DataInputBuffer::read(uint8_t* destination, size_t n) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!copyOut(destination, n)) return false;
    // Returns before the modulo, which would divide by zero on a buffer without storage, and
    // without telling the listener, as no space was freed.
    if (n == 0) return true;
    readPos_ = (readPos_ + n) % storage_.size();
    count_ -= n;
    // The listener is called with lock_ held, and the engine takes its wake lock in that call.
    // This fixes the order for all code here: buffer lock first, wake lock second.
    if (listener_) listener_->spaceAvailable(storage_.size() - count_, count_);
    return true;
}

// The region stops at the end of the storage or at the oldest unread byte, so filling the free
// space can take two rounds. With a capacity of 8, readPos_ 3 and writePos_ 6 it is 2 bytes long;
// after commit(2) writePos_ is 0 and the next region is the 3 bytes before readPos_.
std::pair<uint8_t*, size_t> DataInputBuffer::writableRegion() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (count_ >= storage_.size()) return {nullptr, 0};
    size_t end = writePos_ >= readPos_ ? storage_.size() : readPos_;
    return {storage_.data() + writePos_, end - writePos_};
}

void DataInputBuffer::commit(size_t n) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Clamped so that count_ never passes the capacity. The positions alone cannot tell full from
    // empty, since writePos_ equals readPos_ in both cases, and count_ decides.
    n = std::min(n, storage_.size() - count_);
    writePos_ = (writePos_ + n) % storage_.size();
    count_ += n;
}

// Rebuilds the storage to fit exactly: 3 unread bytes and 4096 new ones give a capacity of 4099.
// The buffer is full afterwards, so both positions can be 0. Unlike commit it has no limit, which
// the final read to the end of a stream relies on.
void DataInputBuffer::append(const uint8_t* bytes, size_t n) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<uint8_t> grown(count_ + n);
    copyOut(grown.data(), count_);
    if (n) std::memcpy(grown.data() + count_, bytes, n);
    storage_ = std::move(grown);
    count_ = storage_.size();
    readPos_ = writePos_ = 0;
}

void DataInputBuffer::reset() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    readPos_ = writePos_ = count_ = 0;
    if (listener_) listener_->spaceAvailable(storage_.size(), 0);
}

// Waits for a listener call in progress on another thread, because that call runs under the same
// lock. Once setListener(nullptr) has returned, this buffer no longer calls the old listener.
void DataInputBuffer::setListener(DataInputBufferListener* listener) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listener_ = listener;
}

// ---- the task ----

struct ProcessEngine::Task {
    int fds[3] = {-1, -1, -1}; // standard input's read end, output's and error's write ends
    int wakeFd = -1;           // a write end of the engine's wake pipe of its own
    // running is cleared by the task's thread when it is done; cancel is set by the engine and
    // seen by the handler through currentTaskCancelRequested.
    std::atomic<bool> running{false}, cancel{false};
    std::atomic<int> exitCode{0};
};

namespace {
// Points at the cancel flag of the task on this thread, and only while its handler's run is
// active. Threads the handler starts itself have their own null pointer and read false.
thread_local const std::atomic<bool>* tCancel = nullptr;
}

bool currentTaskCancelRequested() { return tCancel && tCancel->load(); }

// ---- ProcessEngine ----

ProcessEngine::ProcessEngine() = default;

// Does not wait for the task's thread. That thread holds its own reference to Task, with the
// descriptors in it, and can go on after the engine is gone.
ProcessEngine::~ProcessEngine() {
    detachRequested_ = exitRequested_ = true;
    running_ = false;
    detachBuffer(out_);
    detachBuffer(err_);
    wake();
    cleanup();
    // Nobody reads the task any more: it is asked to stop.
    if (task_) task_->cancel = true;
}

bool ProcessEngine::start(const std::string& launchPath, const std::vector<std::string>& arguments,
                          const std::string& workingDirectory) {
    // task_ is never cleared, so an engine launches one task in its life. A start that failed
    // leaves it null and may be tried again.
    if (running_ || exitRequested_ || task_) return false;
    TaskHandler* handler = findTaskHandler(launchPath.c_str());
    if (!handler) return false;
    auto task = std::make_shared<Task>();
    int outPipe[2], errPipe[2], inPipe[2], wakePipe[2];
    bool made = makePipe(outPipe);
    // makePipe stands before "&& made" so that it runs even after an earlier failure. Each array
    // then holds descriptors or -1, and the loop below can close them all.
    made = makePipe(errPipe) && made;
    made = makePipe(inPipe) && made;
    made = makePipe(wakePipe) && made;
    // The task gets its own copy of the write end. cleanup may close the engine's end while the
    // task is still running, and the final wake byte must not go to a number that was reused
    // meanwhile.
    int wakeDup = made ? ::fcntl(wakePipe[1], F_DUPFD_CLOEXEC, 0) : -1;
    if (!made || wakeDup < 0) {
        for (int* p : {outPipe, errPipe, inPipe, wakePipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
        closeFd(wakeDup);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(wakeLock_);
        out_.fd = outPipe[0];
        err_.fd = errPipe[0];
        wakePipe_[0] = wakePipe[0];
        wakePipe_[1] = wakePipe[1];
    }
    {
        std::lock_guard<std::mutex> hold(inLock_);
        inFd_ = inPipe[1];
    }
    task->fds[0] = inPipe[0];
    task->fds[1] = outPipe[1];
    task->fds[2] = errPipe[1];
    task->wakeFd = wakeDup;
    task->running = true;
    task_ = task;
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(launchPath);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Set before the thread exists, so a run that follows start enters its loop even if the task
    // is over by then; the loop finds the end through the wake byte.
    running_ = true;
    std::thread([task, handler, argv = std::move(argv), workingDirectory]() {
        std::vector<const char*> args;
        // The pointers refer to strings in argv, which the lambda owns for the whole run. No null
        // pointer ends the list, so a handler goes by the count.
        for (const std::string& a : argv) args.push_back(a.c_str());
        tCancel = &task->cancel;
        int code = handler->run(handler, workingDirectory.empty() ? nullptr : workingDirectory.c_str(), task->fds,
                                int(args.size()), args.data());
        tCancel = nullptr;
        // The streams end with the task.
        for (int& fd : task->fds) closeFd(fd);
        // The order matters: the code is stored before running is cleared, because the loop reads
        // it as soon as it sees running false, and the byte is sent last, because a loop woken
        // earlier would find running still true and could sleep again.
        task->exitCode = code;
        task->running = false;
        const uint8_t x = 'x';
        writeAll(task->wakeFd, &x, 1);
        closeFd(task->wakeFd);
    }).detach();
    return true;
}

void ProcessEngine::wake() {
    std::lock_guard<std::recursive_mutex> hold(wakeLock_);
    // Tested under the lock that cleanup holds while closing the pipe, so a late call from a
    // buffer's reader does nothing.
    if (wakePipe_[1] >= 0) {
        const uint8_t x = 'x';
        writeAll(wakePipe_[1], &x, 1);
    }
}

void ProcessEngine::onSpaceAvailable(size_t freeBytes) {
    if (freeBytes > 0) wake();
}

void ProcessEngine::spaceAvailable(size_t freeBytes, size_t) { onSpaceAvailable(freeBytes); }

void ProcessEngine::exit(bool force) {
    (void)force; // a task thread is asked either way: nothing can be forced
    // Only the first request counts. No wake byte is sent here: the loop sees the flag when select
    // next returns, for instance on the byte the task sends as it ends.
    if (!running_ || !task_ || exitRequested_) return;
    exitRequested_ = true;
    task_->cancel = true;
}

void ProcessEngine::detach() {
    detachBuffer(out_);
    detachBuffer(err_);
    // Set before the wake byte, so that the loop finds the flag when it comes out of select.
    detachRequested_ = true;
    wake();
}

void ProcessEngine::setBuffer(Inbound& end, DataInputBuffer* buffer) {
    DataInputBuffer* old;
    {
        std::lock_guard<std::recursive_mutex> hold(wakeLock_);
        old = end.buffer;
        end.buffer = buffer;
    }
    // Setting the same buffer again keeps its listener. A new buffer gets none here, since run
    // installs the engine as listener when it begins.
    if (old && old != buffer) old->setListener(nullptr);
}

void ProcessEngine::setStandardOutputBuffer(DataInputBuffer* buffer) { setBuffer(out_, buffer); }

void ProcessEngine::setStandardErrorBuffer(DataInputBuffer* buffer) { setBuffer(err_, buffer); }

bool ProcessEngine::standardOutputClosed() const {
    std::lock_guard<std::recursive_mutex> hold(wakeLock_);
    return out_.fd < 0;
}

bool ProcessEngine::standardErrorClosed() const {
    std::lock_guard<std::recursive_mutex> hold(wakeLock_);
    return err_.fd < 0;
}

bool ProcessEngine::standardInputClosed() const {
    std::lock_guard<std::mutex> hold(inLock_);
    return inFd_ < 0;
}

void ProcessEngine::closeStandardInput() {
    std::lock_guard<std::mutex> hold(inLock_);
    closeFd(inFd_);
}

bool ProcessEngine::writeStandardInput(const uint8_t* bytes, size_t length) {
    // Held for the whole write, so closeStandardInput on another thread waits and cannot close the
    // descriptor in the middle of it.
    std::lock_guard<std::mutex> hold(inLock_);
    return inFd_ >= 0 && writeAll(inFd_, bytes, length);
}

// A buffer's lock is taken before the wake lock (reading a buffer wakes the
// loop): buffers are let go of outside the wake lock.
DataInputBuffer* ProcessEngine::takeBuffer(Inbound& end, bool close) {
    std::lock_guard<std::recursive_mutex> hold(wakeLock_);
    if (close) closeFd(end.fd);
    DataInputBuffer* b = end.buffer;
    end.buffer = nullptr;
    return b;
}

// The descriptor becomes -1, which is how the loop and the standard*Closed queries know the end.
// Bytes already in the buffer stay there for its owner to read.
void ProcessEngine::closeInbound(Inbound& end) {
    if (DataInputBuffer* b = takeBuffer(end, true)) b->setListener(nullptr);
}

void ProcessEngine::detachBuffer(Inbound& end) {
    if (DataInputBuffer* b = takeBuffer(end, false)) b->setListener(nullptr);
}

bool ProcessEngine::readStep(Inbound& end, ReadMode mode, ProcessEventListener& listener, bool output) {
    bool reported = false;
    int fd;
    DataInputBuffer* buffer;
    {
        // Only a snapshot is taken under the lock. The calls on the buffer below take its own
        // lock, which must not happen while the wake lock is held.
        std::lock_guard<std::recursive_mutex> hold(wakeLock_);
        fd = end.fd;
        buffer = end.buffer;
    }
    if (!detachRequested_ && !end.error && fd >= 0 && buffer) {
        ssize_t got = 0;
        if (mode == ReadMode::kOnce) {
            if (!buffer->full()) {
                // The read goes straight into the ring without the buffer's lock. A concurrent
                // DataInputBuffer::read only moves readPos_ forward and adds free space, so the
                // region stays unused until commit.
                auto [region, room] = buffer->writableRegion();
                do
                    got = ::read(fd, region, room);
                while (got < 0 && errno == EINTR);
                if (got == 0) {
                    closeInbound(end);
                } else if (got < 0) {
                    end.error = true;
                } else {
                    buffer->commit(size_t(got));
                    end.error = false;
                }
            }
        } else {
            uint8_t chunk[4096];
            // Reads until end of stream. The task closes its write ends before it clears running,
            // which lets this loop finish instead of blocking.
            for (;;) {
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                if (n == 0) {
                    closeInbound(end);
                    break;
                }
                if (n < 0) {
                    end.error = true;
                    // Bytes gathered before the failure are still reported as data below, ahead of
                    // the failure.
                    got = got > 0 ? got : -1;
                    break;
                }
                buffer->append(chunk, size_t(n));
                got += n;
            }
        }
        if (got > 0) {
            size_t now = buffer->available();
            if (output)
                listener.standardOutputData(now);
            else
                listener.standardErrorData(now);
            reported = true;
        }
    }
    // Asked again because the data callback may have called detach, after which nothing more is
    // reported.
    if (!detachRequested_) {
        bool closed;
        {
            std::lock_guard<std::recursive_mutex> hold(wakeLock_);
            closed = end.fd < 0;
        }
        // A failed stream keeps its descriptor open, so the error flag is tested first; run leaves
        // such a stream out of its set.
        if (end.error) {
            if (output)
                listener.standardOutputFailed();
            else
                listener.standardErrorFailed();
        } else if (closed) {
            if (output)
                listener.standardOutputClosed();
            else
                listener.standardErrorClosed();
        }
    }
    return reported;
}

// Runs once the task has ended. Waiting for buffer space would be wrong here because no further
// round of the loop follows, so the buffers grow to take what the pipes still hold.
void ProcessEngine::drain(ProcessEventListener& listener) {
    while (!exitRequested_ && readStep(out_, ReadMode::kToEnd, listener, true)) {
    }
    while (!exitRequested_ && readStep(err_, ReadMode::kToEnd, listener, false)) {
    }
}

void ProcessEngine::run(ProcessEventListener& listener) {
    if (!exitRequested_) {
        DataInputBuffer *outBuffer, *errBuffer;
        {
            std::lock_guard<std::recursive_mutex> hold(wakeLock_);
            outBuffer = out_.buffer;
            errBuffer = err_.buffer;
        }
        if (outBuffer) outBuffer->setListener(this);
        if (errBuffer) errBuffer->setListener(this);
    }
    while (running_ && !exitRequested_ && !detachRequested_) {
        fd_set reads;
        FD_ZERO(&reads);
        int wakeFd, outFd = -1, errFd = -1;
        DataInputBuffer *outBuffer = nullptr, *errBuffer = nullptr;
        {
            std::lock_guard<std::recursive_mutex> hold(wakeLock_);
            wakeFd = wakePipe_[0];
            if (out_.fd >= 0 && !out_.error) outFd = out_.fd, outBuffer = out_.buffer;
            if (err_.fd >= 0 && !err_.error) errFd = err_.fd, errBuffer = err_.buffer;
        }
        // A stream whose buffer is full is left alone until script reads.
        if (!outBuffer || outBuffer->full()) outFd = -1;
        if (!errBuffer || errBuffer->full()) errFd = -1;
        if (wakeFd < 0) break;
        int top = wakeFd;
        FD_SET(wakeFd, &reads);
        if (outFd >= 0) FD_SET(outFd, &reads), top = std::max(top, outFd);
        if (errFd >= 0) FD_SET(errFd, &reads), top = std::max(top, errFd);
        errno = 0;
        int ready = ::select(top + 1, &reads, nullptr, nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            closeInbound(out_);
            closeInbound(err_);
        } else if (ready > 0) {
            if (outFd >= 0 && FD_ISSET(outFd, &reads)) readStep(out_, ReadMode::kOnce, listener, true);
            if (errFd >= 0 && FD_ISSET(errFd, &reads)) readStep(err_, ReadMode::kOnce, listener, false);
            // Takes at most two bytes. Any left over make the next select return at once, and a
            // byte sent before select began is still in the pipe, so no wake is lost.
            if (FD_ISSET(wakeFd, &reads)) {
                uint8_t two[2];
                ssize_t n;
                do
                    n = ::read(wakeFd, two, sizeof two);
                while (n < 0 && errno == EINTR);
            }
        }
        if (detachRequested_) {
            cleanup();
            return;
        }
        running_ = task_ && task_->running;
        // With an exit asked for, the loop condition ends the run instead and no exit code is
        // reported.
        if (!running_ && !exitRequested_) {
            drain(listener);
            listener.exitCode(double(task_ ? task_->exitCode.load() : 0));
            cleanup();
            return;
        }
    }
    detachBuffer(err_);
    detachBuffer(out_);
    cleanup();
}

void ProcessEngine::cleanup() {
    DataInputBuffer *outBuffer, *errBuffer;
    {
        std::lock_guard<std::recursive_mutex> hold(wakeLock_);
        // Also clears exitRequested_, so isExitRequested answers false after the run;
        // detachRequested_ and task_ stay as they are.
        running_ = false;
        exitRequested_ = false;
        outBuffer = takeBuffer(out_, true);
        errBuffer = takeBuffer(err_, true);
        {
            std::lock_guard<std::mutex> in(inLock_);
            closeFd(inFd_);
        }
        closeFd(wakePipe_[0]);
        closeFd(wakePipe_[1]);
    }
    // Done after the block has let the wake lock go, because setListener takes the buffer's lock.
    for (DataInputBuffer* b : {outBuffer, errBuffer})
        if (b) b->setListener(nullptr);
}

} // namespace qelapp

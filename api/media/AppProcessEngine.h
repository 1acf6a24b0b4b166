// What a NativeProcess runs. A task is not a child process here: it is a
// task handler (a pair of functions found by the launch path in a
// process-wide list) run on a thread of its own with three pipes, standard
// input, output and error. The engine's monitor loop waits on the output
// pipes and a wake pipe, reads output into one ring buffer per stream and
// reports data, end of stream, read failures and the exit code to its
// listener. Nothing in the runtime adds a handler, so with the list empty
// every launch path is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qelapp {

// A task handler. `match` answers non-zero for a launch path (UTF-8) it
// takes; `run` does the task and answers its exit code. `descriptors` are
// the read end of standard input and the write ends of standard output and
// error; they stay the task's (the handler does not close them): they are
// closed when `run` returns, which ends the streams. `arguments` starts
// with the launch path.
struct TaskHandler {
    int (*match)(TaskHandler* handler, const char* launchPath);
    int (*run)(TaskHandler* handler, const char* workingDirectory, const int descriptors[3], int argumentCount,
               const char* const* arguments);
};

// The process-wide list (empty at start). A handler stays registered until
// it is removed; removing one that is not there does nothing.
void registerTaskHandler(TaskHandler* handler);
void unregisterTaskHandler(TaskHandler* handler);
// The first registered handler whose match takes the path, or null.
TaskHandler* findTaskHandler(const char* launchPath);

class DataInputBufferListener {
public:
    virtual ~DataInputBufferListener() = default;
    virtual void spaceAvailable(size_t freeBytes, size_t count) = 0;
};

// A thread-safe ring buffer of bytes read from a stream and not yet taken.
class DataInputBuffer {
public:
    explicit DataInputBuffer(size_t capacity);

    size_t available() const;
    size_t capacity() const;
    bool full() const;
    // Takes n bytes in order; false (nothing taken) when fewer are held.
    bool read(uint8_t* destination, size_t n);
    // Copies n bytes without taking them; false when fewer are held.
    bool copyOut(uint8_t* destination, size_t n) const;
    // The contiguous free space from the write position (never asked of a
    // full buffer), and the bytes written into it.
    std::pair<uint8_t*, size_t> writableRegion();
    void commit(size_t n);
    // Grows the buffer to hold the unread bytes followed by these.
    void append(const uint8_t* bytes, size_t n);
    void reset();
    void setListener(DataInputBufferListener* listener);

private:
    void recountAfterWrite();
    mutable std::recursive_mutex lock_;
    std::vector<uint8_t> storage_;
    size_t count_ = 0, writePos_ = 0, readPos_ = 0;
    DataInputBufferListener* listener_ = nullptr;
};

// What the monitor loop reports, on its own thread.
class ProcessEventListener {
public:
    virtual ~ProcessEventListener() = default;
    virtual void standardOutputData(size_t count) = 0;
    virtual void standardOutputClosed() = 0;
    virtual void standardOutputFailed() = 0;
    virtual void standardErrorData(size_t count) = 0;
    virtual void standardErrorFailed() = 0;
    virtual void standardErrorClosed() = 0;
    virtual void exitCode(double code) = 0;
};

class ProcessEngine : private DataInputBufferListener {
public:
    ProcessEngine();
    ~ProcessEngine() override;
    ProcessEngine(const ProcessEngine&) = delete;
    ProcessEngine& operator=(const ProcessEngine&) = delete;

    // Launches the handler of the path on a thread of its own; false when
    // already started or when no handler takes the path.
    bool start(const std::string& launchPath, const std::vector<std::string>& arguments,
               const std::string& workingDirectory);
    bool isRunning() const { return running_; }
    bool isExitRequested() const { return exitRequested_; }
    bool isDetachRequested() const { return detachRequested_; }
    // Asks the task to stop (it may honour the request, nothing is forced);
    // the loop then ends without an exit code.
    void exit(bool force);
    // The loop ends and reports nothing more.
    void detach();
    // The monitor loop (on the monitor thread), until the task has ended,
    // an exit was asked for or the engine was detached.
    void run(ProcessEventListener& listener);

    // The buffers the loop fills (not owned; null for none).
    void setStandardOutputBuffer(DataInputBuffer* buffer);
    void setStandardErrorBuffer(DataInputBuffer* buffer);
    bool standardOutputClosed() const;
    bool standardErrorClosed() const;
    bool standardInputClosed() const;
    void closeStandardInput();
    // Writes all the bytes to the task's standard input (blocking while the
    // pipe is full); false when the input is closed or the task no longer
    // reads it.
    bool writeStandardInput(const uint8_t* bytes, size_t length);
    void onSpaceAvailable(size_t freeBytes);

private:
    struct Inbound {
        int fd = -1; // the engine's read end
        DataInputBuffer* buffer = nullptr;
        bool error = false;
    };
    enum class ReadMode { kOnce, kToEnd };

    void spaceAvailable(size_t freeBytes, size_t count) override;
    void wake();
    DataInputBuffer* takeBuffer(Inbound& end, bool close);
    void setBuffer(Inbound& end, DataInputBuffer* buffer);
    void closeInbound(Inbound& end);
    void detachBuffer(Inbound& end);
    // Reads one stream and reports it; true when data was reported.
    bool readStep(Inbound& end, ReadMode mode, ProcessEventListener& listener, bool output);
    void drain(ProcessEventListener& listener);
    void cleanup();
    struct Task;

    mutable std::recursive_mutex wakeLock_;
    int wakePipe_[2] = {-1, -1};
    Inbound out_, err_;
    int inFd_ = -1; // the engine's write end of standard input
    mutable std::mutex inLock_;
    // Shared with the task's thread, which may outlive the engine.
    std::shared_ptr<Task> task_;
    std::atomic<bool> running_{false}, exitRequested_{false}, detachRequested_{false};
};

// Whether the task running on this thread was asked to stop (false on
// other threads): what a handler checks to honour exit().
bool currentTaskCancelRequested();

} // namespace qelapp

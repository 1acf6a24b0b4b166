/*
 * Gives scripts their file operations: single operations done at once, the same ones as background
 * tasks, and open file streams. Operations done at once share one PlatformFile, whose last error a
 * script can read afterwards; background tasks use the worker's and are collected by polling.
 * Streams are kept in a table by id. A synchronous stream does its I/O inside the call through a
 * small buffer, while an asynchronous one has a thread that shares its state with the script under
 * a mutex and reports through appfs_poll. Operations return 0 or an error id, but appfs_open
 * negates the error because its positive results are stream ids.
 */
#include "api/media/AppFileNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/AppPlatformFile.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayObject.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace skarvel;
using coreplayer::PlatformFile;
using coreplayer::PlatformFileHandle;

namespace {

std::string text(String* s) { return coreplayer::scriptText(s); }

// A path as the file manager gets it. The system calls end a name at a NUL,
// so a path holding one would reach another file: it is refused as a bad
// path name (the script side refuses it earlier, this keeps the natives safe
// on their own).
bool badPath(const std::string& p) { return p.find('\0') != std::string::npos; }
Atom str(MethodEnv* env, const std::string& s) { return coreplayer::scriptString(env, s); }
String* newString(MethodEnv* env, const std::string& s) {
    return env->core()->newStringUTF8(s.c_str(), int32_t(s.size()));
}

// The main thread's manager (the script one).
PlatformFile& scriptFiles() {
    static PlatformFile files;
    return files;
}

constexpr int32_t kEOFError = 2030;
// Also stands for "no limit" as a read-ahead value.
constexpr uint64_t kUnlimited = ~uint64_t(0);

// NaN and negative numbers give 0, 2.7 gives 2, and infinity or 2^64 and above give kUnlimited.
// The bounds are tested first, because converting a double out of range is undefined.
uint64_t toUint64(double v) {
    if (!(v >= 0)) return 0;
    if (std::isinf(v) || v >= 18446744073709551616.0) return kUnlimited;
    return uint64_t(std::floor(v));
}

// Shared by the main thread and the background worker, each passing its own PlatformFile, so their
// last errors do not mix.
int32_t runOp(PlatformFile& files, int32_t op, const std::string& path, const std::string& other, bool flag) {
    // Cleared first, so that an id left by an earlier operation is not reported for this one.
    files.setLastError(0);
    if (badPath(path) || badPath(other)) return coreplayer::kFileBadPathName;
    bool ok = false;
    switch (op) {
    case 1: ok = files.createDirectory(path); break;
    case 2: ok = files.deleteFile(path); break;
    // For this operation the flag means "with everything inside"; for copy and move it is passed
    // on.
    case 3: ok = flag ? files.deleteRecursively(path) : files.removeDirectory(path); break;
    case 4: ok = files.moveToTrash(path); break;
    case 5:
    case 6:
        // Tested before copyItem or moveItem is called, so a refusal comes before any of the
        // copying.
        if (files.containsSource(path, other)) return coreplayer::kFileContainsSource;
        ok = op == 5 ? files.copyItem(path, other, flag) : files.moveItem(path, other, flag);
        break;
    // Operation 7, the directory listing, ends up here as well: only a background task handles it,
    // before runOp is reached.
    default: return coreplayer::kFileIOError;
    }
    if (ok) return 0;
    // A failure that left no id is still a failure.
    return files.lastError() ? files.lastError() : coreplayer::kFileIOError;
}

// ---- File's tasks on the player's background worker ---------------------------

struct FileTask {
    // Held both by the table and by the queued work through shared_ptr, so cancelling can drop the
    // table's entry while the worker still writes into the task.
    int32_t op = 0;
    std::string path, other;
    bool flag = false;
    // Set on the main thread; a task cancelled before the worker takes it
    // does nothing.
    std::atomic<bool> cancelled{false};
    // Written by the worker, read on the main thread after the completion.
    int32_t error = 0;
    std::vector<std::string> names;
    bool done = false; // main thread
};

// The File's pending tasks by id, on the main thread: the worker only reads
// the paths copied in and writes the result fields of its own task.
class FileTasks {
public:
    static FileTasks& shared() {
        static FileTasks* tasks = new FileTasks(); // outlives every player: never torn down at exit
        return *tasks;
    }

    int32_t add(std::shared_ptr<FileTask> task, coreplayer::CorePlayer* player) {
        int32_t id = ++lastId_;
        // The id 0x3FFFFFFF is still handed out, then counting starts again at 1. An id is
        // therefore never 0 or negative.
        if (lastId_ >= 0x3FFFFFFF) lastId_ = 0;
        tasks_[id] = task;
        coreplayer::queueAppBackgroundWork(new Work(std::move(task)), player);
        return id;
    }

    // -1 pending; else the result, and the task is forgotten.
    int32_t poll(int32_t id, std::vector<std::string>& names) {
        auto it = tasks_.find(id);
        // An id whose result was already collected is unknown too, so polling again after the
        // result gives an error.
        if (it == tasks_.end()) return coreplayer::kFileIOError;
        if (!it->second->done) return -1;
        int32_t error = it->second->error;
        names.swap(it->second->names);
        tasks_.erase(it);
        return error;
    }

    void cancel(int32_t id) {
        auto it = tasks_.find(id);
        if (it == tasks_.end()) return;
        // The worker looks at the flag once, before it starts. A task already running finishes,
        // but its result can no longer be polled.
        it->second->cancelled = true;
        tasks_.erase(it);
    }

private:
    class Work : public coreplayer::AppBackgroundWork {
    public:
        explicit Work(std::shared_ptr<FileTask> task) : task_(std::move(task)) {}
        void run(PlatformFile& files) override {
            FileTask& t = *task_;
            if (t.cancelled) return;
            // The listing fills names instead of going through runOp, and a missing path is told
            // apart from an empty directory.
            if (t.op == 7) {
                std::vector<coreplayer::DirectoryEntry> entries;
                if (badPath(t.path)) t.error = coreplayer::kFileBadPathName;
                else if (!files.exists(t.path)) t.error = coreplayer::kFileDoesNotExist;
                else if (files.listDirectory(t.path, entries))
                    for (auto& e : entries) t.names.push_back(e.name);
                // a path that is not a directory lists as empty
            } else {
                t.error = runOp(files, t.op, t.path, t.other, t.flag);
            }
        }
        // The result waits in the task until the File polls for it.
        void complete() override { task_->done = true; }
        // The player's queue shuts down (the player goes): a task not yet
        // taken does nothing.
        void cancel() override { task_->cancelled = true; }

    private:
        std::shared_ptr<FileTask> task_;
    };

    std::map<int32_t, std::shared_ptr<FileTask>> tasks_;
    int32_t lastId_ = 0;
};

// ---- streams ------------------------------------------------------------------

class FileStreamBase {
public:
    virtual ~FileStreamBase() = default;
    virtual uint64_t bytesAvailable() = 0;
    // A result of 0 means that exactly the asked number of bytes was delivered; anything else is
    // an error id.
    virtual int32_t read(uint8_t* to, uint32_t length) = 0;
    virtual int32_t write(const uint8_t* from, uint32_t length) = 0;
    virtual int32_t setPosition(uint64_t p) = 0;
    virtual uint64_t position() = 0;
    virtual int32_t truncate() = 0;
    // Synchronous streams answer at once (0, or the error of writing what
    // was buffered); a stream that is closed by its owner may still have
    // work to do (an asynchronous one).
    virtual int32_t close() = 0;
    // Buffered bytes to the file: 0, or the error id.
    virtual int32_t flush() { return 0; }
    virtual bool finished() { return true; }
    virtual void setReadAhead(uint64_t) {}
    int32_t flags = 0;
};

// On the main thread, through one 4096-byte buffer aligned to 4096-byte
// file offsets, either for reading or for writing.
class SyncFileStream : public FileStreamBase {
public:
    static constexpr uint32_t kBuffer = 4096;

    explicit SyncFileStream(std::unique_ptr<PlatformFileHandle> h) : handle_(std::move(h)) {
        size_ = handle_->size();
    }
    // An error while writing the last buffered bytes is lost here; only an explicit close()
    // reports it.
    ~SyncFileStream() override { close(); }

    void startAtEnd() {
        uint64_t out;
        handle_->seek(0, 2, out);
        position_ = out;
    }

    uint64_t bytesAvailable() override {
        // The file is asked again only when the known size is used up, which is how bytes appended
        // by others are noticed. The larger value is kept because size_ already counts buffered
        // writes that have not reached the file.
        if (position_ >= size_) size_ = std::max(size_, handle_->size());
        return position_ >= size_ ? 0 : size_ - position_;
    }

    int32_t read(uint8_t* to, uint32_t length) override {
        // Too few bytes fail the whole read before anything is copied or the position moves.
        if (bytesAvailable() < length) return kEOFError;
        uint32_t done = 0;
        while (done < length) {
            // The one buffer serves both directions, so pending writes must reach the file before
            // it is refilled.
            if (dirty_) {
                if (int32_t e = flush()) return e;
            }
            uint32_t rest = length - done;
            if (cursor_ == limit_) {
                uint64_t out;
                // A large rest goes straight into the caller's memory without passing through the
                // buffer.
                if (rest > kBuffer) {
                    uint32_t got = 0;
                    if (!handle_->seek(int64_t(position_), 1, out) || !handle_->read(to + done, rest, got))
                        return handle_->lastError() ? handle_->lastError() : coreplayer::kFileIOError;
                    if (got == 0) return kEOFError;
                    done += got;
                    position_ += got;
                    continue;
                }
                // Reads only up to the next 4096-byte boundary: at position 5000, 904 bytes into
                // its block, it wants 3192, so the following fill starts at 8192.
                uint32_t want = kBuffer - uint32_t(position_ % kBuffer);
                uint32_t got = 0;
                if (!handle_->seek(int64_t(position_), 1, out) || !handle_->read(buffer_, want, got))
                    return handle_->lastError() ? handle_->lastError() : coreplayer::kFileIOError;
                cursor_ = 0;
                limit_ = got;
                // The file turned out shorter than its size promised. Without this return the loop
                // would never advance.
                if (got == 0) return kEOFError;
            }
            uint32_t n = std::min(limit_ - cursor_, rest);
            std::memcpy(to + done, buffer_ + cursor_, n);
            cursor_ += n;
            done += n;
            position_ += n;
        }
        return 0;
    }

    int32_t write(const uint8_t* from, uint32_t length) override {
        uint32_t done = 0;
        bool appending = flags & coreplayer::kOpenAtEnd;
        while (done < length) {
            uint32_t rest = length - done;
            if (rest > kBuffer) {
                // Earlier buffered bytes go out first, so the file receives the writes in the
                // order they were made.
                if (dirty_) {
                    if (int32_t e = flush()) return e;
                }
                uint64_t out;
                dropBuffer();
                if (appending) {
                    // At the end as it is now, whoever else wrote to the file.
                    if (!handle_->appendWithSpaceCheck(from + done, rest)) return handleError();
                    // An append may land beyond the old position, so the position is taken from
                    // the handle afterwards.
                    position_ = handle_->position();
                    done += rest;
                    break;
                }
                if (!handle_->seek(int64_t(position_), 1, out) || !handle_->writeWithSpaceCheck(from + done, rest))
                    return handleError();
                position_ += rest;
                done += rest;
                break;
            }
            // Begins a new write block, giving up read bytes that were buffered. Writing 4000
            // bytes at position 5000 fills 3192 up to offset 8192, flushes them, and leaves 808 in
            // the next block.
            if (!dirty_) {
                cursor_ = 0;
                limit_ = kBuffer - uint32_t(position_ % kBuffer);
            }
            uint32_t n = std::min(limit_ - cursor_, rest);
            std::memcpy(buffer_ + cursor_, from + done, n);
            cursor_ += n;
            dirty_ = true;
            done += n;
            position_ += n;
            if (cursor_ == limit_) {
                if (int32_t e = flush()) return e;
            }
        }
        size_ = std::max(size_, position_);
        return 0;
    }

    int32_t flush() override {
        if (!dirty_) return 0;
        // Saved before dropBuffer() sets the cursor to 0; the bytes themselves stay in buffer_ for
        // the write below. They are not kept for another try if that write fails.
        uint32_t n = cursor_;
        dropBuffer();
        uint64_t out;
        if (flags & coreplayer::kOpenAtEnd) {
            // At the end as it is now, whoever else wrote to the file.
            if (!handle_->appendWithSpaceCheck(buffer_, n)) return handleError();
            position_ = handle_->position();
        } else {
            // Where the buffered bytes belong: a position the handle cannot
            // take fails the flush (they are never written elsewhere).
            const uint64_t at = position_ - n;
            if (at > uint64_t(INT64_MAX)) {
                position_ -= n;
                return coreplayer::kFileIOError;
            }
            if (!handle_->seek(int64_t(at), 1, out) || !handle_->writeWithSpaceCheck(buffer_, n)) {
                position_ -= n;
                return handleError();
            }
        }
        handle_->flush();
        size_ = std::max(size_, handle_->size());
        return 0;
    }

    int32_t setPosition(uint64_t p) override {
        if (dirty_) {
            if (int32_t e = flush()) return e;
        }
        // The file offset of the buffer's first byte. If 3192 bytes were read at 5000 and 100
        // consumed, moving to 6000 only sets the cursor to 1000. After a flush the limit is 0, so
        // this shortcut does not apply.
        uint64_t start = position_ - cursor_;
        if (p >= start && p - start < limit_) {
            cursor_ = uint32_t(p - start);
            position_ = p;
            return 0;
        }
        dropBuffer();
        uint64_t out;
        // The handle takes a signed offset, so the seek is clamped, while position_ keeps the full
        // value asked for.
        if (!handle_->seek(int64_t(std::min<uint64_t>(p, INT64_MAX)), 1, out)) return handleError();
        position_ = p;
        size_ = handle_->size();
        return 0;
    }

    uint64_t position() override { return position_; }

    int32_t truncate() override {
        // Buffered writes come before the cut, so they are in the file when it is shortened.
        if (int32_t e = flush()) return e;
        dropBuffer();
        uint64_t out;
        if (!handle_->seek(int64_t(position_), 1, out) || !handle_->truncate()) return handleError();
        size_ = handle_->size();
        return 0;
    }

    int32_t close() override {
        // A second close, such as the destructor's after an explicit one, finds no handle and does
        // nothing.
        if (!handle_) return 0;
        int32_t error = flush();
        // The handle is let go even when the flush failed.
        handle_.reset();
        return error;
    }

private:
    // Discards unwritten bytes as well, so callers flush first or have saved the count.
    void dropBuffer() {
        cursor_ = limit_ = 0;
        dirty_ = false;
    }
    int32_t handleError() {
        // A refused space check leaves no id: it is still a failure.
        return handle_->lastError() ? handle_->lastError() : coreplayer::kFileNoSpace;
    }

    std::unique_ptr<PlatformFileHandle> handle_;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    uint8_t buffer_[kBuffer];
    // When reading, buffer_ holds limit_ bytes of the file and cursor_ is the next one to hand
    // out. When writing, cursor_ bytes wait to be written and limit_ is where the aligned block is
    // full. In both cases the buffer begins at file offset position_ - cursor_.
    uint32_t cursor_ = 0, limit_ = 0;
    bool dirty_ = false;
};

// A thread of its own opens the file, reads ahead in chunks of up to 8192
// bytes (bounded by the read-ahead limit) and writes the queued blocks; the
// main thread takes the bytes that have arrived and polls for its events.
class AsyncFileStream : public FileStreamBase {
public:
    AsyncFileStream(std::string path, int32_t openFlags, uint64_t readAhead) : path_(std::move(path)) {
        flags = openFlags;
        readAhead_ = readAhead;
        // Counted before the thread exists, so the opening is work in flight from the start. run()
        // ends this count when it fails to open the file or first waits.
        coreplayer::appFileWorkBegins();
        thread_ = std::thread([this] { run(); });
    }
    ~AsyncFileStream() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            kick();
        }
        // Waits until the worker has written the blocks still queued, since the thread uses the
        // members that are about to be destroyed.
        if (thread_.joinable()) thread_.join();
    }

    uint64_t bytesAvailable() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts only the bytes that have arrived, not what is left in the file.
        return buffer_.size();
    }

    int32_t read(uint8_t* to, uint32_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (buffer_.size() < length) return kEOFError;
        std::copy(buffer_.begin(), buffer_.begin() + length, to);
        buffer_.erase(buffer_.begin(), buffer_.begin() + length);
        // The front of buffer_ is the byte at readPosition_. Taking bytes moves both, so their
        // sum, where the worker reads next, stays the same and a chunk on its way still fits.
        readPosition_ += length;
        // Taking bytes may bring the buffer below the read-ahead limit, and then the worker has to
        // be woken.
        kick();
        return 0;
    }

    int32_t write(const uint8_t* from, uint32_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Block b;
        b.append = flags & coreplayer::kOpenAtEnd;
        b.position = readPosition_;
        // The bytes are copied, so the caller's array may change afterwards. The result is always
        // 0, because a failed write is found later by the worker and reported by poll().
        b.data.assign(from, from + length);
        if (!b.append) {
            // Read-ahead bytes the write covers are stale now.
            if (length >= buffer_.size()) buffer_.clear();
            else buffer_.erase(buffer_.begin(), buffer_.begin() + length);
            // With 50 bytes buffered at position 100, writing 20 leaves 30 bytes at position 120,
            // so the buffer and the position still agree.
            readPosition_ += length;
        }
        queue_.push_back(std::move(b));
        totalQueued_ += length;
        // Falls again as blocks reach the file, while totalQueued_ only grows.
        pendingBytes_ += length;
        kick();
        return 0;
    }

    int32_t setPosition(uint64_t p) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (p < readPosition_ || p >= readPosition_ + buffer_.size()) {
            buffer_.clear();
        } else {
            buffer_.erase(buffer_.begin(), buffer_.begin() + (p - readPosition_));
            // The kept bytes are news at the new position, although no further chunk may arrive to
            // announce them.
            progressPending_ = true;
        }
        // Lets the worker read again after it had reached the end, and drops the completion that
        // belonged to the old position.
        readEOF_ = false;
        completePending_ = false;
        readPosition_ = p;
        kick();
        return 0;
    }

    uint64_t position() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return readPosition_;
    }

    // Puts bytes just taken back in front of the buffer.
    void unread(const uint8_t* bytes, uint32_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer_.insert(buffer_.begin(), bytes, bytes + length);
        readPosition_ -= length;
    }

    int32_t truncate() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Block b;
        b.position = readPosition_;
        b.truncateAfter = true;
        // Queued like a write, so the cut happens after the writes made before it, at the position
        // as it was at this call.
        queue_.push_back(std::move(b));
        kick();
        return 0;
    }

    int32_t close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a request: the worker empties the queue before it acts on it.
        closeRequested_ = true;
        kick();
        return 0;
    }

    bool finished() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

    void setReadAhead(uint64_t limit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A lower limit does not discard what is already buffered; it only holds back further
        // reading.
        readAhead_ = limit;
        kick();
    }

    // [error, loaded, total, complete, pending, queued, outputProgress, closed]
    void poll(double out[8]) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < 8; i++) out[i] = 0;
        // An error is reported alone and once, and it replaces the other news that was waiting.
        if (errorId_) {
            out[0] = errorId_;
            errorId_ = 0;
            progressPending_ = completePending_ = outputPending_ = false;
            return;
        }
        bool progressDue = false;
        if (progressPending_ || completePending_) {
            // Reaching the end with bytes still unread counts as progress too, so the script
            // learns of them together with the completion.
            progressDue = !buffer_.empty() || progressPending_;
            if (progressDue) {
                // The loaded amount is a file offset: 50 bytes buffered at position 100 give 150.
                out[1] = double(readPosition_ + buffer_.size());
                out[2] = double(fileSize_);
            }
            progressPending_ = false;
        }
        if (outputPending_) {
            out[6] = 1;
            out[4] = double(pendingBytes_);
            out[5] = double(totalQueued_);
            outputPending_ = false;
        }
        // 1 for progress, 2 for completion, 3 for both at once.
        out[3] = (progressDue ? 1 : 0) + (completePending_ ? 2 : 0);
        completePending_ = false;
        if (fileClosed_) {
            out[7] = 1;
            fileClosed_ = false;
        }
        kick();
    }

private:
    bool hasWork() const {
        bool reading = flags & coreplayer::kOpenRead;
        // The limit decides whether another chunk is read, not how large it is: with a limit of
        // 10000 and 9000 bytes buffered, a full chunk may still bring it to 17192.
        return stop_ || !queue_.empty() || closeRequested_ ||
               (reading && !readEOF_ && (readAhead_ == kUnlimited || buffer_.size() < readAhead_));
    }

    // Called with the lock held after the script gives the worker something
    // to do. The worker counts as work in flight from that moment, not from
    // when its thread wakes, so a virtual clock that waits for file work
    // cannot move on in between.
    void kick() {
        if (idle_ && hasWork()) {
            // Cleared at once, so that further kicks before the worker wakes do not count the same
            // work twice.
            idle_ = false;
            coreplayer::appFileWorkBegins();
        }
        wake_.notify_all();
    }

    // A truncation is a block with no data and truncateAfter set. The position is not used when
    // appending.
    struct Block {
        uint64_t position = 0;
        std::vector<uint8_t> data;
        bool append = false;
        bool truncateAfter = false;
    };

    void run() {
        // The worker's own manager, so that its errors do not disturb the one the main thread
        // reads.
        PlatformFile files;
        const bool bad = badPath(path_);
        if ((flags & coreplayer::kOpenWrite) && !bad) files.createParentDirectory(path_);
        std::unique_ptr<PlatformFileHandle> handle = bad ? nullptr : files.openFile(path_, flags);
        if (!handle) {
            std::lock_guard<std::mutex> lock(mutex_);
            errorId_ = bad ? coreplayer::kFileBadPathName
                           : files.lastError() ? files.lastError() : coreplayer::kFileIOError;
            // The thread ends here; the script learns of the failure from its next poll.
            ended_ = true;
            coreplayer::appFileWorkEnds();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fileSize_ = handle->size();
        }
        int32_t failure = 0;
        std::vector<uint8_t> chunk(8192);
        for (;;) {
            Block block;
            bool haveBlock = false;
            uint64_t readAt = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                idle_ = true;
                // Ends the count begun by the constructor or for the previous round. Whichever way
                // the wait ends, one count is open again, and the last is closed when the thread
                // finishes.
                coreplayer::appFileWorkEnds();
                wake_.wait(lock, [&] { return hasWork(); });
                if (idle_) { // woken by its own reading bound, not by the script
                    idle_ = false;
                    coreplayer::appFileWorkBegins();
                }
                // Writes already queued reach the file even when the stream
                // goes (at the end of the run) before its close was polled.
                if (!queue_.empty()) {
                    // Moved out of the queue so that the disk is written without the lock and the
                    // script is not held up.
                    block = std::move(queue_.front());
                    queue_.pop_front();
                    haveBlock = true;
                } else if (stop_ || closeRequested_) {
                    break;
                } else {
                    // The next chunk follows directly on the buffered bytes.
                    readAt = readPosition_ + buffer_.size();
                }
            }
            uint64_t out;
            if (haveBlock) {
                if (block.append) handle->seek(0, 2, out);
                else handle->seek(int64_t(block.position), 1, out);
                size_t done = 0;
                while (done < block.data.size()) {
                    uint32_t n = uint32_t(std::min<size_t>(65536, block.data.size() - done));
                    // Written in pieces, so a failure on the way leaves the earlier pieces in the
                    // file.
                    if (!handle->writeWithSpaceCheck(block.data.data() + done, n)) break;
                    done += n;
                }
                if (done < block.data.size()) {
                    failure = handle->lastError() ? handle->lastError() : coreplayer::kFileNoSpace;
                    break;
                }
                if (block.truncateAfter) {
                    handle->seek(int64_t(block.position), 1, out);
                    handle->truncate();
                }
                std::lock_guard<std::mutex> lock(mutex_);
                pendingBytes_ -= block.data.size();
                fileSize_ = std::max(fileSize_, handle->size());
                // A truncation block carries no data and announces no output progress.
                if (!block.data.empty()) outputPending_ = true;
                continue;
            }
            uint32_t got = 0;
            if (!handle->seek(int64_t(readAt), 1, out) || !handle->read(chunk.data(), uint32_t(chunk.size()), got)) {
                failure = handle->lastError() ? handle->lastError() : coreplayer::kFileIOError;
                break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (got == 0) {
                readEOF_ = true;
                completePending_ = true;
                continue;
            }
            // The script may have read or moved meanwhile: keep only the part
            // beyond what is buffered now.
            uint64_t end = readPosition_ + buffer_.size();
            if (readAt + got > end && readAt <= end) {
                // For 500 bytes read at 1000 while a write moved an empty buffer to 1200, 200 are
                // skipped and 300 are kept. If the script moved back before 1000, the whole chunk
                // is dropped and the next round reads from the new place.
                uint64_t skip = end - readAt;
                buffer_.insert(buffer_.end(), chunk.begin() + skip, chunk.begin() + got);
                progressPending_ = true;
            }
        }
        // The file is closed before the flags are set, so a script that is told of the close can
        // rely on it.
        handle.reset();
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) {
            // A failed stream reports its error and no close.
            if (failure) errorId_ = failure;
            else fileClosed_ = closeRequested_;
        }
        ended_ = true;
        coreplayer::appFileWorkEnds();
    }

    bool idle_ = false; // waiting, and not counted as work in flight
    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // A deque, since bytes are taken from the front while the worker adds them at the end.
    std::deque<uint8_t> buffer_;
    std::deque<Block> queue_;
    uint64_t totalQueued_ = 0, pendingBytes_ = 0;
    uint64_t readPosition_ = 0, readAhead_ = kUnlimited, fileSize_ = 0;
    bool closeRequested_ = false, readEOF_ = false, stop_ = false, progressPending_ = false;
    bool completePending_ = false, outputPending_ = false, fileClosed_ = false, ended_ = false;
    int32_t errorId_ = 0;
    std::thread thread_;
};

std::map<int32_t, std::unique_ptr<FileStreamBase>>& streams() {
    static std::map<int32_t, std::unique_ptr<FileStreamBase>> table;
    return table;
}

// The pointer is valid until appfs_close or appfs_poll removes the stream from the table.
FileStreamBase* stream(int32_t id) {
    auto it = streams().find(id);
    return it == streams().end() ? nullptr : it->second.get();
}

// The cast is unchecked, so the object must be null or a ByteArrayObject.
ByteArray* bytesOf(ScriptObject* o) { return o ? &static_cast<ByteArrayObject*>(o)->getByteArray() : nullptr; }

} // namespace

ScriptObject* appfile_dirs(MethodEnv* env) {
    const coreplayer::AppStorage& s = coreplayer::AppStorage::shared();
    AvmCore* core = env->core();
    // An unknown folder becomes null. The two ids skip this and are passed as text even when
    // empty.
    auto item = [&](const std::string& v) { return v.empty() ? nullObjectAtom : str(env, v); };
    // The working folder, or the user's folder when that is the root.
    std::string current;
    // Called this way, getcwd allocates the result itself, so it has to be freed.
    if (char* cwd = ::getcwd(nullptr, 0)) {
        current = cwd;
        std::free(cwd);
    }
    if (current.empty() || current == "/") current = s.userDir;
    Atom parts[8] = {item(s.userDir),     item(s.documentsDir),      item(s.desktopDir),         item(s.dataRoot),
                     item(s.resourceDir), str(env, s.applicationId), str(env, s.publisherId), item(current)};
    (void)core;
    return env->toplevel()->newArray(8, parts);
}

int32_t appfile_query(MethodEnv*, String* path, int32_t what) {
    std::string p = text(path);
    // A path that no system call could take whole simply answers "no"; no error is left behind.
    if (badPath(p)) return 0;
    PlatformFile& f = scriptFiles();
    switch (what) {
    case 0: return f.exists(p);
    case 1: return f.isDirectory(p);
    case 2: return f.isHidden(p);
    case 3: return f.isSymbolicLink(p);
    case 4: return f.getAccess(p);
    default: return 0;
    }
}

int32_t appfile_op(MethodEnv*, int32_t op, String* path, String* other, bool flag) {
    return runOp(scriptFiles(), op, text(path), text(other), flag);
}

int32_t appfile_opAsync(MethodEnv* env, int32_t op, String* path, String* other, bool flag) {
    auto task = std::make_shared<FileTask>();
    task->op = op;
    // The texts are copied here on the main thread, so the worker never touches script strings.
    task->path = text(path);
    task->other = text(other);
    task->flag = flag;
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(
        static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().host);
    return FileTasks::shared().add(std::move(task), player);
}

int32_t appfile_poll(MethodEnv* env, int32_t task, ScriptObject* names) {
    std::vector<std::string> list;
    int32_t r = FileTasks::shared().poll(task, list);
    // Names are filled in only on success; a pending task answers -1 and leaves the array as it
    // was.
    if (r == 0 && names) {
        uint32_t i = 0;
        for (const std::string& n : list) names->setUintProperty(i++, str(env, n));
    }
    return r;
}

void appfile_cancel(MethodEnv*, int32_t task) { FileTasks::shared().cancel(task); }

ScriptObject* appfile_list(MethodEnv* env, String* path) {
    std::vector<coreplayer::DirectoryEntry> entries;
    PlatformFile& f = scriptFiles();
    f.setLastError(0);
    std::string p = text(path);
    // Missing paths and paths that are not directories return null with the reason in the last
    // error, unlike the background listing, where the second kind is an empty list.
    if (!f.exists(p)) {
        f.setLastError(coreplayer::kFileDoesNotExist);
        return nullptr;
    }
    if (!f.isDirectory(p)) {
        f.setLastError(coreplayer::kFileNotADirectory);
        return nullptr;
    }
    ScriptObject* list = env->toplevel()->newArray();
    // An unreadable directory lists as empty.
    if (f.listDirectory(p, entries)) {
        uint32_t i = 0;
        for (auto& e : entries) list->setUintProperty(i++, str(env, e.name));
    }
    return list;
}

int32_t appfile_lastError(MethodEnv*) { return scriptFiles().lastError(); }

String* appfile_canonical(MethodEnv* env, String* path) {
    std::string p = text(path);
    // Works in place; the path is returned as canonicalize leaves it, whether or not it succeeded.
    scriptFiles().canonicalize(p);
    return newString(env, p);
}

String* appfile_temp(MethodEnv* env, bool directory) {
    std::string out;
    bool ok = directory ? scriptFiles().createTempDirectory(out) : scriptFiles().createTempFile(out);
    return ok ? newString(env, out) : nullptr;
}

String* appfile_pathToUrl(MethodEnv* env, String* path) {
    std::string url;
    return scriptFiles().pathToURL(text(path), url) ? newString(env, url) : nullptr;
}

String* appfile_urlToPath(MethodEnv* env, String* url) {
    std::string path;
    return scriptFiles().urlToPath(text(url), path) ? newString(env, path) : nullptr;
}

double appfile_space(MethodEnv*, String* path) {
    double freeBytes = 0, total = 0;
    // Of the two amounts only the free space is returned, and 0 when it cannot be found out.
    return scriptFiles().getDiskSpace(text(path), freeBytes, total) ? freeBytes : 0;
}

int32_t appfs_open(MethodEnv*, String* path, int32_t flags, bool async, double readAhead) {
    static int32_t lastId = 0;
    std::string p = text(path);
    std::unique_ptr<FileStreamBase> s;
    if (async) {
        // This way always yields an id: a bad path or a failed opening shows up in the first polls
        // instead.
        s = std::make_unique<AsyncFileStream>(p, flags, toUint64(readAhead));
    } else {
        if (badPath(p)) return -coreplayer::kFileBadPathName;
        PlatformFile& f = scriptFiles();
        f.setLastError(0);
        if (flags & coreplayer::kOpenWrite) f.createParentDirectory(p);
        std::unique_ptr<PlatformFileHandle> h = f.openFile(p, flags);
        if (!h) return -(f.lastError() ? f.lastError() : coreplayer::kFileIOError);
        auto sync = std::make_unique<SyncFileStream>(std::move(h));
        sync->flags = flags;
        // An appending stream starts with its position at the end, so that the script sees where
        // its writes go.
        if (flags & coreplayer::kOpenAtEnd) sync->startAtEnd();
        s = std::move(sync);
    }
    s->flags = flags;
    // Ids run from 1 to 0x3FFFFFFE and start over, so they cannot be mistaken for the negated
    // errors.
    if (++lastId >= 0x3FFFFFFF) lastId = 1;
    streams()[lastId] = std::move(s);
    return lastId;
}

int32_t appfs_close(MethodEnv*, int32_t id) {
    auto it = streams().find(id);
    if (it == streams().end()) return 0;
    int32_t error = it->second->close();
    // A synchronous stream is done; an asynchronous one stays until its
    // thread has written what was queued and the "close" has been polled.
    if (!dynamic_cast<AsyncFileStream*>(it->second.get())) streams().erase(it);
    return error;
}

int32_t appfs_flush(MethodEnv*, int32_t id) {
    FileStreamBase* s = stream(id);
    // An asynchronous stream answers 0 without waiting, as its worker writes the queue anyway.
    return s ? s->flush() : 0;
}

double appfs_position(MethodEnv*, int32_t id) {
    FileStreamBase* s = stream(id);
    return s ? double(s->position()) : 0;
}

int32_t appfs_setPosition(MethodEnv*, int32_t id, double position) {
    FileStreamBase* s = stream(id);
    return s ? s->setPosition(toUint64(position)) : coreplayer::kFileIOError;
}

double appfs_bytesAvailable(MethodEnv*, int32_t id) {
    FileStreamBase* s = stream(id);
    if (!s) return 0;
    uint64_t n = s->bytesAvailable();
    // Capped at what a 32-bit length can ask for, so a larger rest shows as 4294967295.
    return double(n > 0xFFFFFFFFull ? 0xFFFFFFFFull : n);
}

int32_t appfs_read(MethodEnv*, int32_t id, ScriptObject* into, uint32_t offset, uint32_t length, bool peek) {
    FileStreamBase* s = stream(id);
    ByteArray* bytes = bytesOf(into);
    if (!s || !bytes) return coreplayer::kFileIOError;
    if (s->bytesAvailable() < length) return kEOFError;
    // Added in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and
    // pass.
    if (uint64_t(offset) + length > 0xFFFFFFFFull) return kEOFError;
    if (length == 0) return 0;
    // Straight into the ByteArray, lengthened to hold them first (its
    // position stays). A read that fails on the way (the file shrank under
    // the stream, a device error) leaves the array's length as it was.
    const uint32_t oldLength = bytes->getLength();
    bytes->makeOwned();
    bytes->ensureLength(offset, length);
    uint64_t start = s->position();
    if (int32_t e = s->read(bytes->getArray() + offset, length)) {
        if (bytes->getLength() > oldLength) bytes->setLength(oldLength);
        return e;
    }
    if (peek) {
        // Putting the bytes back keeps the read-ahead. Moving an asynchronous stream back to the
        // start position would clear its buffer, because that lies before the bytes it holds.
        if (auto* async = dynamic_cast<AsyncFileStream*>(s)) async->unread(bytes->getArray() + offset, length);
        else s->setPosition(start);
    }
    return 0;
}

int32_t appfs_write(MethodEnv*, int32_t id, ScriptObject* from, uint32_t offset, uint32_t length) {
    FileStreamBase* s = stream(id);
    ByteArray* bytes = bytesOf(from);
    if (!s || !bytes) return coreplayer::kFileIOError;
    uint32_t len = bytes->getLength();
    if (offset > len) return 0;
    // A length of 0 means everything from the offset, and a longer one is cut: for 10 bytes and
    // offset 4, both 0 and 20 write 6.
    if (length == 0 || length > len - offset) length = len - offset;
    if (length == 0) return 0;
    return s->write(bytes->getArray() + offset, length);
}

int32_t appfs_truncate(MethodEnv*, int32_t id) {
    FileStreamBase* s = stream(id);
    return s ? s->truncate() : coreplayer::kFileIOError;
}

void appfs_setReadAhead(MethodEnv*, int32_t id, double readAhead) {
    // A synchronous stream accepts the limit and ignores it.
    if (FileStreamBase* s = stream(id)) s->setReadAhead(toUint64(readAhead));
}

ScriptObject* appfs_poll(MethodEnv* env, int32_t id) {
    auto it = streams().find(id);
    if (it == streams().end()) return nullptr;
    auto* async = dynamic_cast<AsyncFileStream*>(it->second.get());
    if (!async) return nullptr;
    double news[8];
    async->poll(news);
    AvmCore* core = env->core();
    Atom parts[8];
    for (int i = 0; i < 8; i++) parts[i] = core->doubleToAtom(news[i]);
    // After an error or the close, the stream is gone.
    if (news[0] != 0 || news[7] != 0) streams().erase(it);
    return env->toplevel()->newArray(8, parts);
}

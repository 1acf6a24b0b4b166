// The file manager of the application sandbox: the one object through which
// the runtime's file classes touch the file system. Operations answer true
// or false; a failure leaves an error id of the player's table in the
// manager's (or the handle's) last error, which the script bindings turn
// into an IOError or an "ioError" event. A manager keeps no other state, and
// each thread that works with files uses one of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;

// Error ids of the player's table for file-system failures.
enum FileErrorId : int32_t {
    kFileIOError = 2038,
    kFileBadPathName = 3000,
    kFileAccessDenied = 3001,
    kFileExists = 3002,
    kFileDoesNotExist = 3003,
    kFileNoSpace = 3004,
    kFileNoResources = 3005,
    kFileNotAFile = 3006,
    kFileNotADirectory = 3007,
    kFileReadOnly = 3008,
    kFileDirectoryNotEmpty = 3010,
    kFileDestinationExists = 3011,
    kFileCannotDelete = 3012,
    kFileInUse = 3013,
    kFileContainsSource = 3014,
};

// errno of a failed system call to the id, by the error's name.
int32_t fileErrorFromErrno(int error);

// The parts of a slash-separated path with the empty and "." parts dropped
// and each ".." taking the part before it away (none above the first).
std::vector<std::string> plainPathParts(const std::string& path);

// Open flags.
enum : int32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x10,
    kOpenTruncate = 0x20,
    kOpenAtEnd = 0x40,
    kOpenTemporary = 0x80,
};

class PlatformFile;

// One open file with a 64-bit logical position. Positions beyond the end
// are allowed; a write there first extends the file with zero bytes.
class PlatformFileHandle {
public:
    ~PlatformFileHandle();
    PlatformFileHandle(const PlatformFileHandle&) = delete;
    PlatformFileHandle& operator=(const PlatformFileHandle&) = delete;

    uint64_t position() const { return position_; }
    uint64_t size() const { return end_; }
    // whence 1: from the start, 2: from the end, anything else: from the position.
    bool seek(int64_t offset, int32_t whence, uint64_t& out);
    // count 0 at or beyond the end.
    bool read(void* buffer, uint32_t size, uint32_t& count);
    bool write(const void* data, uint32_t length);
    bool append(const void* data, uint32_t length);
    // Writes only while the volume has more than a hundredth of its space free.
    bool writeWithSpaceCheck(const void* data, uint32_t length);
    bool appendWithSpaceCheck(const void* data, uint32_t length);
    bool truncate();
    bool flush();
    const std::string& path() const { return path_; }
    int32_t lastError() const { return lastError_; }
    // Bit 0: remove the file when the handle goes.
    void setFlags(int32_t flags) { flags_ = flags; }

private:
    friend class PlatformFile;
    PlatformFileHandle(PlatformFile* owner, int fd, std::string path);
    bool spaceAllows();
    bool seekOs(uint64_t to);

    PlatformFile* owner_;
    int fd_;
    std::string path_;
    int32_t flags_ = 0;
    uint64_t position_ = 0;
    uint64_t osOffset_ = 0;
    uint64_t end_ = 0;
    int32_t lastError_ = 0;
};

struct DirectoryEntry {
    int32_t kind = 0; // 0 a file (anything not a directory), 1 a directory
    std::string name;
};

class PlatformFile {
public:
    int32_t lastError() const { return lastError_; }
    void setLastError(int32_t id) { lastError_ = id; }

    // Null for an invalid flag set (last error untouched) or a failure.
    std::unique_ptr<PlatformFileHandle> openWithFlags(const std::string& path, int32_t flags);
    // As openWithFlags, with 3006 for a directory.
    std::unique_ptr<PlatformFileHandle> openFile(const std::string& path, int32_t flags);

    bool exists(const std::string& path);
    bool isDirectory(const std::string& path);
    bool isHidden(const std::string& path);
    bool isSymbolicLink(const std::string& path);
    bool getFileSize(const std::string& path, uint64_t& size);
    // Milliseconds since 1970; the file system keeps no creation time, the
    // modification time stands for it.
    bool getFileDates(const std::string& path, double& created, double& modified);
    // 0 missing, 3 readable and writable, 2 readable only, 1 neither.
    int32_t getAccess(const std::string& path);
    bool deleteFile(const std::string& path);
    bool removeDirectory(const std::string& path);
    bool deleteRecursively(const std::string& path);
    bool createDirectory(const std::string& path);
    bool createParentDirectory(const std::string& path);
    bool copyItem(const std::string& source, const std::string& destination, bool overwrite);
    bool moveItem(const std::string& source, const std::string& destination, bool overwrite);
    bool moveToTrash(const std::string& path);
    bool renameItem(const std::string& newName, const std::string& source);
    // The direct children, in the file system's order; false when the
    // directory cannot be opened (an empty list is a success).
    bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);
    bool createTempFile(std::string& out);
    bool createTempDirectory(std::string& out);
    bool createTempFileIn(const std::string& directory, std::string& out);
    bool createTempDirectoryIn(const std::string& directory, std::string& out);
    bool getCanonicalPath(std::string& path);
    // getCanonicalPath until the answer is stable, at most 30 times.
    bool canonicalize(std::string& path);
    bool getDiskSpace(const std::string& path, double& freeBytes, double& totalBytes);
    // "file://" and the path, percent-escaped as UTF-8.
    bool pathToURL(const std::string& path, std::string& url);
    // The path of a "file://" URL, escapes resolved; false when they do not
    // resolve to UTF-8.
    bool urlToPath(const std::string& url, std::string& path);
    // true when the destination is the source or a directory containing it.
    bool containsSource(const std::string& source, const std::string& destination);

    static std::string temporaryDirectory();

private:
    bool prepareDestination(const std::string& destination, bool overwrite);
    bool createTempIn(const std::string& directory, bool folder, std::string& out);
    bool fail(int error) {
        lastError_ = fileErrorFromErrno(error);
        return false;
    }

    int32_t lastError_ = 0;
};

// Work of script for the player's background worker: `run` on the worker
// thread with the worker's own file manager (the same one for every task it
// runs), then `complete` on the main thread. The host installs the queue; the
// queue owns the work from the hand-over and deletes it after its completion,
// or without it when the queue shuts down first (`cancel` is called then).
class AppBackgroundWork {
public:
    virtual ~AppBackgroundWork() = default;
    virtual void run(PlatformFile& files) = 0;
    virtual void complete() = 0;
    virtual void cancel() {}
};
using AppBackgroundQueue = void (*)(AppBackgroundWork* work, CorePlayer& player);
void setAppBackgroundQueue(AppBackgroundQueue queue);
// Hands work to the player's queue. Without one (no player, or a host that
// installed none) it runs and completes at once, on this thread.
void queueAppBackgroundWork(AppBackgroundWork* work, CorePlayer* player);

// Background file work under way (File's tasks, asynchronous streams that
// have something to do): the virtual clock waits for it before time moves
// on, so that a run repeats exactly.
int appFileWorkInFlight();
void appFileWorkBegins();
void appFileWorkEnds();
// Under the virtual clock, the SQL work that script makes during a tick
// starts only once the host lets it go, before it waits for the work: what
// script does later in the same tick (a cancel) then finds that work where
// every run finds it. Without holding, work starts at once.
void appFileHoldWork(bool hold);
uint64_t appFileWorkGeneration();        // the tick work made now belongs to
bool appFileWorkHeld(uint64_t generation); // work of that tick may not start yet
void appFileReleaseWork();

// Where the application keeps its things, set by the host before content runs.
struct AppStorage {
    std::string applicationId;
    std::string publisherId;
    std::string dataRoot;     // the application data root (the storage folder lies below it)
    std::string resourceDir;  // the application's own folder ("app:/")
    std::string userDir;
    std::string documentsDir;
    std::string desktopDir;
    static AppStorage& shared();
};

} // namespace coreplayer

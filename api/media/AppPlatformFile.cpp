/*
 * Turns the runtime's file requests into POSIX and std::filesystem calls, and system errors into
 * the player's error ids. A PlatformFile checks flags or paths and hands out a PlatformFileHandle,
 * which keeps a logical position, a cached end and the last known kernel offset, so that a seek
 * costs no system call until the next transfer. Failures come back as false or null, in general
 * with an id in the object that did the work. Process-wide atomics beside them carry the
 * background work count, the host's queue pointer and the tick number that holds work back.
 */
#include "api/media/AppPlatformFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace coreplayer {

// Several errno values share one id: ENOSPC and EDQUOT both give 3004. An unlisted value such as
// EIO or EMFILE falls to 2038, so the answer is 0 only when the errno itself was 0.
int32_t fileErrorFromErrno(int error) {
    switch (error) {
    case 0: return 0;
    case EPERM: return kFileNotAFile;
    case ENOENT: return kFileDoesNotExist;
    case EACCES: return kFileAccessDenied;
    case EBUSY: return kFileInUse;
    case EEXIST: return kFileDestinationExists;
    case ENOTDIR: return kFileNotADirectory;
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG: return kFileBadPathName;
    case ENOSPC:
    case EDQUOT: return kFileNoSpace;
    case EROFS: return kFileReadOnly;
    case ENOTEMPTY: return kFileDirectoryNotEmpty;
    default: return kFileIOError;
    }
}

namespace {
// Comes back to zero only if each begin is matched by exactly one end, on failure paths too.
std::atomic<int> gWorkInFlight{0};
}
// The acquire load pairs with the release half of the decrement: a thread that sees the lowered
// count also sees what the worker wrote before it ended its work.
int appFileWorkInFlight() { return gWorkInFlight.load(std::memory_order_acquire); }
void appFileWorkBegins() { gWorkInFlight.fetch_add(1, std::memory_order_acq_rel); }
void appFileWorkEnds() { gWorkInFlight.fetch_sub(1, std::memory_order_acq_rel); }

namespace {
std::atomic<AppBackgroundQueue> gBackgroundQueue{nullptr};
}
void setAppBackgroundQueue(AppBackgroundQueue queue) { gBackgroundQueue.store(queue, std::memory_order_release); }
// Takes ownership of work, which must come from new. Callers must not touch it afterwards, because
// on the direct path below it is already deleted when this returns.
void queueAppBackgroundWork(AppBackgroundWork* work, CorePlayer* player) {
    AppBackgroundQueue queue = gBackgroundQueue.load(std::memory_order_acquire);
    if (player && queue) {
        queue(work, *player);
        return;
    }
    std::unique_ptr<AppBackgroundWork> owned(work);
    // A file manager of its own keeps this work's last error apart from that of other managers.
    PlatformFile files;
    owned->run(files);
    owned->complete();
}

namespace {
std::atomic<bool> gHoldWork{false};
std::atomic<uint64_t> gWorkGeneration{0};
}
void appFileHoldWork(bool hold) { gHoldWork.store(hold, std::memory_order_release); }
uint64_t appFileWorkGeneration() { return gWorkGeneration.load(std::memory_order_acquire); }
// Work made at generation 4 is held while the number is still 4. Once appFileReleaseWork makes it
// 5 the comparison fails and that work may start, while work made from then on carries 5 and is
// held in its turn.
bool appFileWorkHeld(uint64_t generation) {
    return gHoldWork.load(std::memory_order_acquire) && generation == gWorkGeneration.load(std::memory_order_acquire);
}
// The hold flag stays set; only the number moves, so one call lets the finished tick's work go and
// the next tick's work is held without further setup.
void appFileReleaseWork() { gWorkGeneration.fetch_add(1, std::memory_order_acq_rel); }

// The language makes the first construction thread-safe, but the fields carry no lock, so they
// have to be filled before other threads read them.
AppStorage& AppStorage::shared() {
    static AppStorage storage;
    return storage;
}

namespace {

// lstat does not follow links, so a dangling link counts as present. prepareDestination depends on
// this, as such a link still occupies the name.
bool lexists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// "a/b" gives "a", "/a" gives "/", and a bare "a" gives an empty string. The root is its own
// parent, which getDiskSpace tests for to end its climb.
std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes all of it, through interruptions and short writes.
bool writeAll(int fd, const void* data, size_t length, int& error) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes written before the failure stay in the file and their number is not reported,
            // so the handle's write looks up the size again afterwards.
            error = errno;
            return false;
        }
        p += n;
        length -= size_t(n);
    }
    return true;
}

// A failed fstat reads as size 0, the same as an empty file.
uint64_t sizeOfFd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The lead byte sets how many continuation bytes must follow. 0xC3 shifted right by 5 is 6, so one
// byte in the range 0x80 to 0xBF is required; a stray 0x80 fits no case and is refused, as is a
// sequence cut off by the end of the string.
bool validUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) return false;
        for (int k = 1; k <= extra; k++)
            if (i + size_t(k) >= n || (static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

} // namespace

// ---- handles -------------------------------------------------------------

PlatformFileHandle::PlatformFileHandle(PlatformFile* owner, int fd, std::string path)
    : owner_(owner), fd_(fd), path_(std::move(path)) {
    end_ = sizeOfFd(fd_);
    osOffset_ = uint64_t(lseek(fd_, 0, SEEK_CUR));
}

// The unlink goes by the name the file was opened under, not by the descriptor.
PlatformFileHandle::~PlatformFileHandle() {
    if (fd_ >= 0) ::close(fd_);
    if (flags_ & 1) ::unlink(path_.c_str());
}

// osOffset_ changes only after lseek succeeds, so after a failure the mismatch with position_
// remains and the next transfer seeks again.
bool PlatformFileHandle::seekOs(uint64_t to) {
    if (lseek(fd_, off_t(to), SEEK_SET) < 0) {
        lastError_ = fileErrorFromErrno(errno);
        return false;
    }
    osOffset_ = to;
    return true;
}

// Moves the logical position only. With an end of 100 and whence 2, an offset of -30 gives 70,
// while -101 would fall before the start: that fails and puts the position back to 0 rather than
// leaving it where it was.
bool PlatformFileHandle::seek(int64_t offset, int32_t whence, uint64_t& out) {
    uint64_t base = whence == 1 ? 0 : whence == 2 ? end_ : position_;
    // Both directions are tested before any arithmetic, so the unsigned sum cannot wrap. INT64_MIN
    // is refused outright because its negation does not fit in an int64_t.
    bool bad = offset >= 0 ? uint64_t(offset) > UINT64_MAX - base
                           : (offset == INT64_MIN ? true : uint64_t(-offset) > base);
    if (bad) {
        lastError_ = kFileIOError;
        position_ = 0;
        out = 0;
        return false;
    }
    position_ = offset >= 0 ? base + uint64_t(offset) : base - uint64_t(-offset);
    lastError_ = 0;
    out = position_;
    return true;
}

bool PlatformFileHandle::read(void* buffer, uint32_t size, uint32_t& count) {
    int32_t pending = lastError_;
    lastError_ = 0;
    count = 0;
    if (position_ >= end_) {
        // The file may have grown since it was last looked at.
        end_ = sizeOfFd(fd_);
        if (position_ >= end_) return true;
    }
    // The kernel offset is brought into line only when a logical seek has moved away from it, or
    // when an earlier error makes it doubtful.
    if ((pending || osOffset_ != position_) && !seekOs(position_)) return false;
    ssize_t n;
    do n = ::read(fd_, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        lastError_ = fileErrorFromErrno(errno);
        return false;
    }
    // A single read may deliver less than was asked for. The position advances by what arrived, so
    // callers go by count and not by size.
    count = uint32_t(n);
    position_ += uint64_t(n);
    osOffset_ = position_;
    return true;
}

bool PlatformFileHandle::write(const void* data, uint32_t length) {
    int32_t pending = lastError_;
    lastError_ = 0;
    // With an end of 100 and a position of 150, the file is first extended by 50 zero bytes.
    // ftruncate does not move the kernel offset, so the seek after it is needed.
    if (position_ > end_) {
        if (ftruncate(fd_, off_t(position_)) != 0) {
            lastError_ = fileErrorFromErrno(errno);
            return false;
        }
        if (!seekOs(position_)) return false;
    } else if ((pending || osOffset_ != position_) && !seekOs(position_)) {
        return false;
    }
    int error = 0;
    bool ok = writeAll(fd_, data, length, error);
    if (!ok) {
        lastError_ = fileErrorFromErrno(error);
        // Where the OS offset stands now is not known.
        osOffset_ = UINT64_MAX;
        // position_ still stands where the write began, while end_ takes in any part that did
        // reach the file.
        end_ = sizeOfFd(fd_);
        return false;
    }
    position_ += length;
    osOffset_ = position_;
    if (position_ > end_) end_ = position_;
    return true;
}

// The size is asked for afresh, since the cached end is out of date if the file has grown through
// another descriptor.
bool PlatformFileHandle::append(const void* data, uint32_t length) {
    lastError_ = 0;
    end_ = sizeOfFd(fd_);
    position_ = end_;
    if (!seekOs(end_)) return false;
    return write(data, length);
}

bool PlatformFileHandle::spaceAllows() {
    double freeBytes = 0, totalBytes = 0;
    // Unknown space does not stop a write.
    if (!owner_ || !owner_->getDiskSpace(path_, freeBytes, totalBytes) || totalBytes <= 0) return true;
    // On a volume of 50 GB, writing goes on while more than 0.5 GB is free.
    return freeBytes > totalBytes / 100;
}

// A refusal for lack of space returns before write runs: nothing is written and lastError_ keeps
// its earlier value.
bool PlatformFileHandle::writeWithSpaceCheck(const void* data, uint32_t length) {
    if (!spaceAllows()) return false;
    return write(data, length);
}

bool PlatformFileHandle::appendWithSpaceCheck(const void* data, uint32_t length) {
    if (!spaceAllows()) return false;
    return append(data, length);
}

// Makes the file end at the logical position, cutting it or extending it with zeros. The kernel
// offset is then moved there too, since ftruncate leaves it alone.
bool PlatformFileHandle::truncate() {
    if (ftruncate(fd_, off_t(position_)) != 0) {
        lastError_ = fileErrorFromErrno(errno);
        return false;
    }
    end_ = position_;
    if (!seekOs(position_)) return false;
    lastError_ = 0;
    return true;
}

bool PlatformFileHandle::flush() {
    // Data reaches the kernel at every write; flushing it to the device is
    // left to the system, as a synchronous device flush per buffer would
    // cost far more than it protects.
    lastError_ = 0;
    return true;
}

// ---- the manager -----------------------------------------------------------

std::unique_ptr<PlatformFileHandle> PlatformFile::openWithFlags(const std::string& pathIn, int32_t flags) {
    // Read or write must be asked for, the bits from 0x10 up need write as well, and 0x04 and 0x08
    // are refused. So 0x12 (write, create) passes and 0x11 (read, create) does not.
    bool valid = (flags & (kOpenRead | kOpenWrite)) && ((flags & 0xF0) == 0 || (flags & kOpenWrite)) &&
                 (flags & ~0xF3) == 0;
    if (!valid) return nullptr;
    std::string path = pathIn;
    // The caller's path is replaced by a freshly made file, which already exists by the time it is
    // opened below.
    if (flags & kOpenTemporary) {
        std::string made;
        if (!createTempIn(temporaryDirectory(), false, made)) return nullptr;
        path = made;
    }
    if (path.empty()) {
        lastError_ = kFileDoesNotExist;
        return nullptr;
    }
    int mode = (flags & kOpenRead) && (flags & kOpenWrite) ? O_RDWR : (flags & kOpenWrite) ? O_WRONLY : O_RDONLY;
    // O_CLOEXEC keeps the descriptor from passing to a program started through exec.
    int oflags = mode | O_CLOEXEC;
    if (flags & kOpenCreate) oflags |= O_CREAT;
    if (flags & kOpenTruncate) oflags |= O_TRUNC;
    int fd;
    do fd = ::open(path.c_str(), oflags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int e = errno;
        // A file that could not be made is an I/O failure; one that is
        // missing, the missing file.
        if (e == ENOENT || e == ENOTDIR) lastError_ = (flags & kOpenCreate) ? kFileIOError : kFileDoesNotExist;
        else if (e == EISDIR) lastError_ = kFileNotAFile;
        else lastError_ = fileErrorFromErrno(e);
        return nullptr;
    }
    struct stat st;
    // Linux lets a directory be opened for reading, so that case gets past the EISDIR test above
    // and is caught here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        lastError_ = kFileNotAFile;
        return nullptr;
    }
    std::unique_ptr<PlatformFileHandle> handle(new PlatformFileHandle(this, fd, path));
    if (flags & kOpenAtEnd) {
        lseek(fd, 0, SEEK_END);
        handle->osOffset_ = handle->end_;
    }
    // Bit 0 makes the handle's destructor remove the file.
    if (flags & kOpenTemporary) handle->setFlags(1);
    return handle;
}

// The directory test comes before the flag check, so a directory sets 3006 even with flags that
// openWithFlags would refuse without an id.
std::unique_ptr<PlatformFileHandle> PlatformFile::openFile(const std::string& path, int32_t flags) {
    if (isDirectory(path)) {
        lastError_ = kFileNotAFile;
        return nullptr;
    }
    return openWithFlags(path, flags);
}

// stat follows links, so a dangling link does not exist here although lexists finds it.
bool PlatformFile::exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool PlatformFile::isDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Goes by the last name alone: "/a/.b" is hidden, "/a/.b/c" is not.
bool PlatformFile::isHidden(const std::string& path) {
    if (!lexists(path)) {
        lastError_ = kFileDoesNotExist;
        return false;
    }
    size_t slash = path.rfind('/');
    return slash != std::string::npos && slash + 1 < path.size() && path[slash + 1] == '.';
}

bool PlatformFile::isSymbolicLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A missing path is a success with size 0; callers that must tell it from an empty file have to
// ask exists.
bool PlatformFile::getFileSize(const std::string& path, uint64_t& size) {
    struct stat st;
    size = stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    return true;
}

bool PlatformFile::getFileDates(const std::string& path, double& created, double& modified) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        lastError_ = kFileDoesNotExist;
        return false;
    }
    // The integer division drops the part below a millisecond: 5 s and 1999999 ns become 5001.
    modified = double(st.st_mtim.tv_sec) * 1000 + double(st.st_mtim.tv_nsec / 1000000);
    created = modified;
    return true;
}

int32_t PlatformFile::getAccess(const std::string& path) {
    if (!exists(path)) return 0;
    // Reading is tested first, so an unreadable file answers 1 whatever its write permission.
    if (access(path.c_str(), R_OK) != 0) return 1;
    return access(path.c_str(), W_OK) == 0 ? 3 : 2;
}

bool PlatformFile::deleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        // unlink of a directory answers EISDIR on Linux: it is not a file.
        return errno == EISDIR ? (lastError_ = kFileNotAFile, false) : fail(errno);
    }
    return true;
}

bool PlatformFile::removeDirectory(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return fail(errno);
    // A link is removed itself and its target stays. rmdir takes only an empty directory; a filled
    // one fails with ENOTEMPTY, which becomes 3010.
    int r = S_ISLNK(st.st_mode) ? ::unlink(path.c_str()) : ::rmdir(path.c_str());
    return r == 0 || fail(errno);
}

bool PlatformFile::deleteRecursively(const std::string& path) {
    // remove_all does not treat a missing path as an error, so this test is what reports it.
    if (!lexists(path)) {
        lastError_ = kFileDoesNotExist;
        return false;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec || fail(ec.value());
}

bool PlatformFile::createDirectory(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Builds the path one name at a time: "/a/b" is tried as "/a", then "/a/b". Folders made
    // before a failure stay behind.
    std::string built;
    size_t i = 0;
    if (path[0] == '/') {
        built = "/";
        i = 1;
    }
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        std::string component = path.substr(i, next - i);
        i = next + 1;
        // Doubled and trailing slashes yield empty parts, which are skipped.
        if (component.empty()) continue;
        std::string parent = built.empty() ? "." : built;
        if (!built.empty() && built.back() != '/') built += '/';
        built += component;
        if (stat(built.c_str(), &st) == 0) {
            // A file where a folder should be: the walk ends there, and says why.
            if (!S_ISDIR(st.st_mode)) {
                lastError_ = kFileNotADirectory;
                return false;
            }
            continue;
        }
        // EEXIST is accepted because another thread or process may make the folder between the
        // stat and this call.
        if (::mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
        // A new folder takes the owner, group and permissions of its parent.
        struct stat pst;
        if (stat(parent.c_str(), &pst) == 0) {
            if (chown(built.c_str(), pst.st_uid, pst.st_gid) != 0) {
                // Not ours to give away: the folder keeps ours.
            }
            // The umask narrows the mode given to mkdir, so only a chmod makes the bits match the
            // parent's. The mask keeps the set-id and sticky bits and drops the file type.
            chmod(built.c_str(), pst.st_mode & 07777);
        }
    }
    return true;
}

bool PlatformFile::createParentDirectory(const std::string& path) {
    std::string parent = parentOf(path);
    return parent.empty() || createDirectory(parent);
}

// The results of the deletions are not looked at. The second lexists check decides, and its 3012
// replaces any id a deletion left.
bool PlatformFile::prepareDestination(const std::string& destination, bool overwrite) {
    if (overwrite && lexists(destination)) {
        struct stat st;
        // A link to a directory goes to deleteFile, so only the link is lost and not the tree
        // behind it.
        if (stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !isSymbolicLink(destination))
            deleteRecursively(destination);
        else
            deleteFile(destination);
    }
    if (lexists(destination)) {
        lastError_ = kFileCannotDelete;
        return false;
    }
    return true;
}

// With overwrite the destination is deleted before anything is copied, so the two paths must not
// be the same or overlap; containsSource answers that beforehand.
bool PlatformFile::copyItem(const std::string& source, const std::string& destination, bool overwrite) {
    if (source.empty() || destination.empty()) return false;
    if (!exists(source)) {
        lastError_ = kFileDoesNotExist;
        return false;
    }
    if (!prepareDestination(destination, overwrite)) return false;
    // The result is not checked: if the parent could not be made, the copy fails and supplies the
    // error id.
    createParentDirectory(destination);
    std::error_code ec;
    // Links are copied as links, so a tree with links pointing outside it does not pull their
    // targets in.
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        int e = ec.value();
        std::error_code ignored;
        fs::remove_all(destination, ignored); // no half copy stays behind
        return fail(e);
    }
    return true;
}

bool PlatformFile::moveItem(const std::string& source, const std::string& destination, bool overwrite) {
    if (source.empty() || destination.empty()) return false;
    if (!exists(source)) {
        lastError_ = kFileDoesNotExist;
        return false;
    }
    if (!prepareDestination(destination, overwrite)) return false;
    createParentDirectory(destination);
    // Within one volume the move is a single rename and no data is copied.
    if (::rename(source.c_str(), destination.c_str()) == 0) return true;
    if (errno != EXDEV) return fail(errno);
    // Another volume: copy, then remove the source once the copy is whole.
    if (!copyItem(source, destination, false)) return false;
    // If this removal fails the answer is false although the destination is complete, and what is
    // left of the source remains beside it.
    std::error_code ec;
    fs::remove_all(source, ec);
    return !ec || fail(ec.value());
}

// The item is deleted outright and kept in no trash folder. If it survives, the last error is
// 3012.
bool PlatformFile::moveToTrash(const std::string& path) {
    if (!lexists(path)) {
        lastError_ = kFileDoesNotExist;
        return false;
    }
    prepareDestination(path, true);
    return !lexists(path);
}

bool PlatformFile::renameItem(const std::string& newName, const std::string& source) {
    if (newName.empty() || source.empty()) return false;
    std::string destination = newName;
    // A bare name stays in the source's folder: "b.txt" for "/d/a.txt" gives "/d/b.txt". A name
    // with a slash is used as a path of its own. rename replaces an existing file at the
    // destination without asking.
    if (newName.find('/') == std::string::npos) {
        size_t slash = source.rfind('/');
        if (slash != std::string::npos) destination = source.substr(0, slash) + "/" + newName;
    }
    return ::rename(source.c_str(), destination.c_str()) == 0 || fail(errno);
}

bool PlatformFile::listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return fail(errno);
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        DirectoryEntry entry;
        entry.name = name;
        // isDirectory follows links, so a link to a directory is listed as kind 1.
        entry.kind = isDirectory(path + "/" + name) ? 1 : 0;
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

std::string PlatformFile::temporaryDirectory() {
    const char* t = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to "/tmp". Trailing slashes are stripped because callers
    // add their own, but a lone "/" is kept.
    std::string dir = t && *t ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool PlatformFile::createTempIn(const std::string& directory, bool folder, std::string& out) {
    std::string pattern = directory + "/TevixTmp.XXXXXX";
    // mkstemp and mkdtemp overwrite the six X characters in place, so they need a writable,
    // null-terminated buffer. The made item stays on disk, which reserves its name.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (folder) {
        if (!mkdtemp(buf.data())) {
            lastError_ = kFileIOError;
            return false;
        }
        // mkdtemp makes the folder with mode 0700; this opens it to other users for reading and
        // entering. The file branch likewise goes from 0600 to 0644.
        chmod(buf.data(), 0755);
    } else {
        int fd = mkstemp(buf.data());
        if (fd < 0) {
            lastError_ = kFileIOError;
            return false;
        }
        ::close(fd);
        chmod(buf.data(), 0644);
    }
    out = buf.data();
    return true;
}

bool PlatformFile::createTempFile(std::string& out) { return createTempIn(temporaryDirectory(), false, out); }
bool PlatformFile::createTempDirectory(std::string& out) { return createTempIn(temporaryDirectory(), true, out); }
bool PlatformFile::createTempFileIn(const std::string& directory, std::string& out) {
    createDirectory(directory);
    return createTempIn(directory, false, out);
}
// Unlike createTempFileIn, this does not make the directory first; a missing one fails with 2038.
bool PlatformFile::createTempDirectoryIn(const std::string& directory, std::string& out) {
    return createTempIn(directory, true, out);
}

// Does one step per call: a link in the last place is replaced by its target, and any other path
// is rebuilt from the root in its spelling on disk. canonicalize repeats the steps, so a chain of
// links is followed one round at a time.
bool PlatformFile::getCanonicalPath(std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[1025];
        ssize_t n = readlink(path.c_str(), target, 1024);
        if (n <= 0) return false;
        // readlink adds no terminating null, so the string is built from the returned length.
        std::string t(target, size_t(n));
        if (t[0] != '/') t = parentOf(path) + "/" + t;
        path = t;
        return true;
    }
    // Standardise: "." and ".." resolved, then every component matched to
    // the spelling on disk, ignoring case when the exact one is missing.
    std::vector<std::string> parts = plainPathParts(path);
    std::string built;
    for (const std::string& c : parts) {
        std::string candidate = built + "/" + c;
        // An exact name wins. Only without one is the folder searched, and the first match in the
        // folder's own order is taken: "/Docs/./A.TXT" becomes "/Docs/a.txt" if that is what the
        // disk holds.
        if (!lexists(candidate)) {
            DIR* dir = opendir(built.empty() ? "/" : built.c_str());
            if (!dir) return false;
            std::string found;
            while (struct dirent* e = readdir(dir)) {
                if (strcasecmp(e->d_name, c.c_str()) == 0) {
                    found = e->d_name;
                    break;
                }
            }
            closedir(dir);
            if (found.empty()) return false;
            candidate = built + "/" + found;
        }
        built = candidate;
    }
    path = built.empty() ? "/" : built;
    return true;
}

bool PlatformFile::canonicalize(std::string& path) {
    // The limit ends link loops such as a to b to a. A failure in the first round answers false
    // with the path unchanged; a later one keeps the last path reached and answers true.
    for (int round = 0; round < 30; round++) {
        std::string next = path;
        if (!getCanonicalPath(next)) return round > 0;
        if (next == path) return true;
        path = next;
    }
    return true;
}

// For "/a/b/new.txt" the probe tries the file, then "/a/b", "/a" and "/". A relative path whose
// parents run out ends empty and answers false, which spaceAllows takes as unknown space.
bool PlatformFile::getDiskSpace(const std::string& path, double& freeBytes, double& totalBytes) {
    struct statvfs v;
    std::string probe = path;
    // A file not yet made is measured on its nearest existing folder.
    while (!probe.empty() && statvfs(probe.c_str(), &v) != 0) probe = parentOf(probe) == probe ? "" : parentOf(probe);
    if (probe.empty()) return false;
    // f_bavail counts the blocks open to unprivileged users, which can be fewer than all free
    // blocks. The factors become double before multiplying, so the product cannot wrap as an
    // integer.
    freeBytes = double(v.f_bavail) * double(v.f_frsize);
    totalBytes = double(v.f_blocks) * double(v.f_frsize);
    return true;
}

bool PlatformFile::pathToURL(const std::string& path, std::string& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string p = path;
    if (!p.empty() && p[0] == '~') {
        const char* home = std::getenv("HOME");
        p = std::string(home ? home : "") + p.substr(1);
    }
    url = "file://";
    for (unsigned char c : p) {
        bool plain = std::isalnum(c) || std::strchr("-._~!*'()/", c) != nullptr;
        // strchr also matches the string's terminating null, so a zero byte would pass as plain
        // without the second test.
        if (plain && c != 0) {
            url += char(c);
        } else {
            // Each byte is escaped by itself: a space becomes %20, and a two-byte character such
            // as C3 A9 becomes %C3%A9.
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return true;
}

bool PlatformFile::urlToPath(const std::string& url, std::string& path) {
    std::string rest = url;
    if (rest.rfind("file://", 0) == 0) rest = rest.substr(7);
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    std::string out;
    for (size_t i = 0; i < rest.size(); i++) {
        // Both digits must lie inside the string. A "%" without two hexadecimal digits fails the
        // whole call, and path is then left untouched.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            out += char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else if (rest[i] == '%') {
            return false;
        } else {
            out += rest[i];
        }
    }
    // The test runs on the decoded bytes, since escapes can produce invalid sequences. A null byte
    // is refused because it would cut the path short in c_str() calls.
    if (!validUtf8(out) || out.find('\0') != std::string::npos) return false;
    path = out;
    return true;
}

bool PlatformFile::containsSource(const std::string& source, const std::string& destination) {
    std::string s = source, d = destination;
    canonicalize(s);
    canonicalize(d);
    // A destination inside the source would copy or move it into itself.
    if (d.size() > s.size() && d.compare(0, s.size(), s) == 0 && (d[s.size()] == '/' || s == "/")) return true;
    // Shortens the source until it is no longer than the destination: "/a/b/c" against "/a/b"
    // becomes equal and answers true, while "/a/bc" shrinks to "/a" and answers false.
    while (s.size() > d.size()) {
        size_t slash = s.rfind('/');
        if (slash == std::string::npos) break;
        s = slash == 0 ? std::string("/") : s.substr(0, slash);
    }
    return s == d;
}

// "/a/./b/../c" gives "a" and "c". The leading slash leaves no trace, so absolute and relative
// paths give the same parts.
std::vector<std::string> plainPathParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        std::string c = path.substr(i, next - i);
        i = next + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(c));
    }
    return parts;
}

} // namespace coreplayer

#include "net/SharedLocalBlock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace coreplayer {

namespace {

// Byte 0 of the object is the block's lock, byte 1 the attachment mark.
constexpr off_t kLockByte = 0;
constexpr off_t kAttachByte = 1;

bool setLock(int fd, off_t at, short type, bool wait) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Parties hold the lock only to copy the block in or out, so a lock that
// does not come within 50 ms belongs to a party that stopped while holding
// it: the caller skips its turn rather than hang with it.
bool takeLock(int fd) {
    for (int i = 0; i < 250; i++) {
        if (setLock(fd, kLockByte, F_WRLCK, false))
            return true;
        if (errno != EAGAIN && errno != EACCES)
            return false;
        struct timespec pause = {0, 200 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void releaseLock(int fd) { setLock(fd, kLockByte, F_UNLCK, false); }

bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Only this user's own object, which nobody else can read or write, is
// taken: a name another user made first must not become a way in.
bool trustworthy(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string SharedLocalBlock::userBlockName(uint32_t key) {
    char base[64];
    std::snprintf(base, sizeof base, "/qel-lc-%u-%08x", unsigned(geteuid()), unsigned(key));
    std::string name = base;
    const char* scope = std::getenv("QEL_LC_SCOPE");
    if (scope && *scope && std::strlen(scope) <= 64 &&
        std::strspn(scope, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") == std::strlen(scope))
        name += std::string("-") + scope;
    return name;
}

std::unique_ptr<SharedLocalBlock> SharedLocalBlock::open(const std::string& name, size_t size, const void* initial) {
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos || size == 0)
        return nullptr;
    // A party that leaves as the last one removes the name while this one
    // may already have opened it: then the object opened is not the one the
    // name stands for any more, and the name is opened again.
    for (int attempt = 0; attempt < 4; attempt++) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0)
            return nullptr;
        struct stat st;
        if (fstat(fd, &st) != 0 || !trustworthy(st) || !takeLock(fd)) {
            ::close(fd);
            return nullptr;
        }
        bool alone = setLock(fd, kAttachByte, F_WRLCK, false);
        struct stat now;
        int check = shm_open(name.c_str(), O_RDWR, 0);
        bool current = check >= 0 && fstat(check, &now) == 0 && sameObject(st, now);
        if (check >= 0)
            ::close(check);
        if (!current) {
            ::close(fd); // lets go of its locks
            continue;
        }
        bool sized = alone ? ftruncate(fd, off_t(size)) == 0 : fstat(fd, &now) == 0 && size_t(now.st_size) >= size;
        // Marks this party attached (a write mark of a lone party becomes
        // a read mark in place).
        bool attached = sized && setLock(fd, kAttachByte, F_RDLCK, false);
        void* memory = attached ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (memory == MAP_FAILED) {
            ::close(fd);
            return nullptr;
        }
        if (alone && initial)
            std::memcpy(memory, initial, size);
        else if (alone)
            std::memset(memory, 0, size);
        releaseLock(fd);
        std::unique_ptr<SharedLocalBlock> b(new SharedLocalBlock());
        b->fd_ = fd;
        b->memory_ = static_cast<uint8_t*>(memory);
        b->size_ = size;
        b->name_ = name;
        b->alone_ = alone;
        return b;
    }
    return nullptr;
}

SharedLocalBlock::~SharedLocalBlock() {
    if (takeLock(fd_)) {
        // No other party's mark: nobody else is attached. Otherwise this
        // party's mark goes before the lock does, so that of two parties
        // leaving at once the second sees itself the last.
        if (setLock(fd_, kAttachByte, F_WRLCK, false))
            shm_unlink(name_.c_str());
        else
            setLock(fd_, kAttachByte, F_UNLCK, false);
        releaseLock(fd_);
    }
    munmap(memory_, size_);
    ::close(fd_);
}

bool SharedLocalBlock::lock() {
    // A party may shrink the object under the others; reading past its end
    // would fault, so the size is checked while the lock is held.
    struct stat st;
    if (!takeLock(fd_))
        return false;
    if (fstat(fd_, &st) != 0 || size_t(st.st_size) < size_) {
        releaseLock(fd_);
        return false;
    }
    return true;
}

void SharedLocalBlock::unlock() { releaseLock(fd_); }

} // namespace coreplayer

#include "media/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelmedia {

void ByteSource::lock(bool restorePosition) {
    lock_.lock();
    if (!restorePosition)
        return;
    if (savedPosition_ < 0) {
        int64_t at = 0;
        if (tell(at))
            savedPosition_ = at;
    } else {
        seek(savedPosition_, kFromStart);
    }
}

void ByteSource::unlock(bool savePosition) {
    if (savePosition) {
        int64_t at = 0;
        if (tell(at))
            savedPosition_ = at;
    }
    lock_.unlock();
}

// ---- memory ---------------------------------------------------------------

bool MemoryByteSource::open() {
    opened_ = true;
    return true;
}

bool MemoryByteSource::seek(int64_t offset, int whence, int64_t* newPosition) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    int64_t from = position_;
    if (whence == kFromStart)
        from = 0;
    else if (whence == kFromEnd)
        from = size_;
    int64_t to = position_;
    if (whence >= kFromCurrent && whence <= kFromEnd) {
        // A position before the start stays at the start.
        to = offset < 0 && -offset > from ? 0 : from + offset;
    }
    position_ = std::min(to, size_);
    if (newPosition)
        *newPosition = position_;
    return true;
}

bool MemoryByteSource::read(void* buffer, int64_t length, int64_t* bytesRead) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    int64_t n = std::max<int64_t>(0, std::min(length, size_ - position_));
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < n) {
        const int64_t at = position_ + done;
        const size_t chunk = size_t(at / kChunkSize);
        const int64_t within = at % kChunkSize;
        const int64_t take = std::min(n - done, kChunkSize - within);
        if (chunk >= chunks_.size() || !chunks_[chunk])
            break;
        std::memcpy(out + done, chunks_[chunk].get() + within, size_t(take));
        done += take;
    }
    position_ += done;
    if (bytesRead)
        *bytesRead = done;
    return true;
}

bool MemoryByteSource::write(const void* buffer, int64_t length) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (length < 0)
        return false;
    if (length == 0)
        return true;
    const int64_t end = position_ + length;
    if (uint64_t(end - 1) / uint64_t(kChunkSize) >= kMaxChunks)
        return false;
    const size_t need = size_t((end - 1) / kChunkSize) + 1;
    if (chunks_.size() < need)
        chunks_.resize(need);
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < length) {
        const int64_t at = position_ + done;
        const size_t chunk = size_t(at / kChunkSize);
        const int64_t within = at % kChunkSize;
        const int64_t take = std::min(length - done, kChunkSize - within);
        if (!chunks_[chunk])
            chunks_[chunk].reset(new uint8_t[size_t(kChunkSize)]);
        std::memcpy(chunks_[chunk].get() + within, in + done, size_t(take));
        done += take;
    }
    position_ = end;
    size_ = end;
    return true;
}

bool MemoryByteSource::tell(int64_t& position) {
    position = position_;
    return position >= 0;
}

bool MemoryByteSource::size(int64_t& size) {
    size = size_;
    return size >= 0;
}

// ---- files ----------------------------------------------------------------

FileObject::~FileObject() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileObject::seek(int64_t offset, int whence, int64_t* newPosition) {
    int64_t from = position_;
    if (whence == ByteSource::kFromStart) {
        from = 0;
    } else if (whence == ByteSource::kFromEnd) {
        if (!size(from))
            return false;
    } else if (whence != ByteSource::kFromCurrent) {
        return false;
    }
    if ((offset < 0 && -offset > from) || (offset > 0 && from > INT64_MAX - offset))
        return false;
    position_ = from + offset;
    if (newPosition)
        *newPosition = position_;
    return true;
}

bool FileObject::read(void* buffer, int64_t length, int64_t* bytesRead) {
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < length) {
        const ssize_t n = ::pread(fd_, out + done, size_t(length - done), off_t(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (bytesRead)
                *bytesRead = done;
            position_ += done;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    position_ += done;
    if (bytesRead)
        *bytesRead = done;
    return true;
}

bool FileObject::write(const void* buffer, int64_t length) {
    int64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < length) {
        const ssize_t n = ::pwrite(fd_, in + done, size_t(length - done), off_t(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            position_ += done;
            return false;
        }
        done += n;
    }
    position_ += done;
    return true;
}

bool FileObject::tell(int64_t& position) const {
    position = position_;
    return true;
}

bool FileObject::size(int64_t& size) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return false;
    size = int64_t(st.st_size);
    return true;
}

std::unique_ptr<FileObject> createTemporaryFile(const std::string& directory) {
    std::string dir = directory;
    if (dir.empty()) {
        const char* t = std::getenv("TMPDIR");
        dir = t && *t ? t : "/tmp";
    }
    int fd = -1;
#ifdef O_TMPFILE
    // A file with no name at all, where the file system has them.
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return std::make_unique<FileObject>(fd);
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return nullptr;
#endif
    // Otherwise a named one, its name removed at once.
    std::string name = dir + "/qel-media-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    ::unlink(name.c_str());
    return std::make_unique<FileObject>(fd);
}

FileObjectSource::~FileObjectSource() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    file_.reset();
}

bool FileObjectSource::seek(int64_t offset, int whence, int64_t* newPosition) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!file_) {
        if (newPosition)
            *newPosition = -1;
        return false;
    }
    return file_->seek(offset, whence, newPosition);
}

bool FileObjectSource::read(void* buffer, int64_t length, int64_t* bytesRead) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!file_) {
        if (bytesRead)
            *bytesRead = 0;
        return false;
    }
    return file_->read(buffer, length, bytesRead);
}

bool FileObjectSource::tell(int64_t& position) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    position = -1;
    return file_ && file_->tell(position);
}

bool FileObjectSource::size(int64_t& size) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    size = 0;
    return file_ && file_->size(size);
}

bool FileObjectSource::isOpen() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return file_ != nullptr;
}

bool FileByteSource::open() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    file_ = std::make_unique<FileObject>(fd);
    return true;
}

// ---- the cache file -------------------------------------------------------

CacheFileByteSource::CacheFileByteSource(Maker maker) : maker_(std::move(maker)) {
    if (!maker_)
        maker_ = [] { return createTemporaryFile(); };
}

bool CacheFileByteSource::open() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    file_ = maker_();
    return file_ != nullptr;
}

bool CacheFileByteSource::reopen() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!file_)
        return true;
    file_.reset();
    savedPosition_ = -1;
    return open();
}

bool CacheFileByteSource::write(const void* buffer, int64_t length) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return file_ && file_->write(buffer, length);
}

} // namespace qelmedia

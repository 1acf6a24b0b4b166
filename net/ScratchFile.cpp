/*
 * Keeps a file position in the object and reads and writes there with pread and pwrite, leaving
 * the descriptor's own offset alone. The object owns the descriptor and closes it when destroyed.
 * Scratch files have no name left, so that close also gives up their storage.
 */
#include "net/ScratchFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace coreplayer {

FileObject::~FileObject() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileObject::seek(int64_t offset, int whence, int64_t* newPosition) {
    int64_t from = position_;
    if (whence == kFromStart) {
        from = 0;
    } else if (whence == kFromEnd) {
        if (!size(from))
            return false;
    } else if (whence != kFromCurrent) {
        return false;
    }
    // The target must lie between 0 and INT64_MAX but may pass the end of the file. With 100
    // bytes, -20 from the end gives 80; -120 is refused and the position stays.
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
        // End of file is no failure: the call succeeds with fewer bytes than asked, which only
        // bytesRead shows.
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
        // Zero counts as failure, or the loop might never end. The position still moves past the
        // bytes already written.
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
    // These errors are taken to mean that O_TMPFILE is not supported, so a named file is tried;
    // others, such as a missing directory, end the attempt.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return nullptr;
#endif
    // Otherwise a named one, its name removed at once.
    std::string name = dir + "/qel-media-XXXXXX";
    // Replaces the X's in place, so name then holds the path to unlink.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    ::unlink(name.c_str());
    return std::make_unique<FileObject>(fd);
}

} // namespace coreplayer

#pragma once
// An open file read and written at a position of its own, and the unnamed
// scratch files that downloads too large for memory are kept in (the URL
// layer's file-backed buffers, a file play's cache file).
#include <cstdint>
#include <memory>
#include <string>

namespace coreplayer {

class FileObject {
public:
    // Whence of seek.
    enum { kFromCurrent = 0, kFromStart = 1, kFromEnd = 2 };

    explicit FileObject(int fd) : fd_(fd) {}
    ~FileObject();
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    bool seek(int64_t offset, int whence, int64_t* newPosition);
    bool read(void* buffer, int64_t length, int64_t* bytesRead);
    bool write(const void* buffer, int64_t length);
    bool tell(int64_t& position) const;
    bool size(int64_t& size) const;

private:
    int fd_;
    int64_t position_ = 0;
};

// A new unnamed scratch file for reading and writing in `directory` (TMPDIR,
// else /tmp, when empty), gone once released; null when none can be made.
std::unique_ptr<FileObject> createTemporaryFile(const std::string& directory = std::string());

} // namespace coreplayer

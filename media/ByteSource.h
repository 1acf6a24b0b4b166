#pragma once
// The byte stores of a file play: memory in chunks of 262144 bytes, and a
// temporary cache file that a download is written into (a local file plays
// as a download of its bytes too). The demultiplexer reads with lock/unlock
// restoring and saving its position, so that it keeps its place while the
// writer of downloaded data appends at the end in between.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/ScratchFile.h"

namespace qelmedia {

using coreplayer::createTemporaryFile;
using coreplayer::FileObject;

class ByteSource {
public:
    // Whence of seek (a file object's).
    enum { kFromCurrent = FileObject::kFromCurrent, kFromStart = FileObject::kFromStart, kFromEnd = FileObject::kFromEnd };

    virtual ~ByteSource() = default;
    // Takes the lock; restorePosition puts the source back where its reader
    // left it (the first time: records where it is).
    void lock(bool restorePosition);
    // savePosition records the position as the reader's; then releases.
    void unlock(bool savePosition);
    virtual bool open() = 0;
    virtual bool seek(int64_t offset, int whence, int64_t* newPosition = nullptr) = 0;
    virtual bool read(void* buffer, int64_t length, int64_t* bytesRead) = 0;
    virtual bool write(const void* buffer, int64_t length) = 0;
    virtual bool tell(int64_t& position) = 0;
    virtual bool size(int64_t& size) = 0;
    virtual bool isOpen() = 0;
    int64_t savedPosition() const { return savedPosition_; }

protected:
    std::recursive_mutex lock_;
    int64_t savedPosition_ = -1;
};

// Memory in chunks that are never moved once stored.
class MemoryByteSource final : public ByteSource {
public:
    static constexpr int64_t kChunkSize = 262144;
    // 4 GiB; a write past it fails.
    static constexpr size_t kMaxChunks = 16384;

    bool open() override;
    bool seek(int64_t offset, int whence, int64_t* newPosition = nullptr) override;
    bool read(void* buffer, int64_t length, int64_t* bytesRead) override;
    bool write(const void* buffer, int64_t length) override;
    bool tell(int64_t& position) override;
    bool size(int64_t& size) override;
    bool isOpen() override { return opened_; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    int64_t size_ = 0, position_ = 0;
    bool opened_ = false;
};

// A source kept in a file object: reads, seeks and sizes go to the file;
// without one they fail (position -1, size 0).
class FileObjectSource : public ByteSource {
public:
    ~FileObjectSource() override;
    bool seek(int64_t offset, int whence, int64_t* newPosition = nullptr) override;
    bool read(void* buffer, int64_t length, int64_t* bytesRead) override;
    bool tell(int64_t& position) override;
    bool size(int64_t& size) override;
    bool isOpen() override;

protected:
    std::unique_ptr<FileObject> file_;
};

// A temporary file that a download is written into.
class CacheFileByteSource final : public FileObjectSource {
public:
    using Maker = std::function<std::unique_ptr<FileObject>()>;
    // maker: where the scratch file comes from (createTemporaryFile when
    // empty).
    explicit CacheFileByteSource(Maker maker = Maker());
    bool open() override;
    // Starts again with a new, empty scratch file (nothing when none is
    // open).
    bool reopen();
    bool write(const void* buffer, int64_t length) override;

private:
    Maker maker_;
};

} // namespace qelmedia

#pragma once
// Where the download of a file play goes: a temporary cache file when one
// can be made, else memory. Downloaded pieces are copied into a queue of
// pending chunks (up to kMaxPending bytes) that the loader's own thread
// writes to the cache file; a piece that big, or one arriving while that
// much is pending, is written at once after the queue. Readers see every
// byte that arrived, from the file or from the chunks still pending, so
// that what they read does not depend on how far the writing got.
#include "media/ByteSource.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace qelmedia {

class MediaFileLoader {
public:
    static constexpr int64_t kMaxPending = 0x4000000;
    // A download at least this long goes to a cache file even when the
    // loader was told to keep it in memory.
    static constexpr int64_t kLargeDownload = 0x40000001;

    // useCacheFile: a download goes to a cache file (made by `maker`, by
    // default a scratch file in TMPDIR) when one can be made.
    explicit MediaFileLoader(bool useCacheFile = true, CacheFileByteSource::Maker maker = {});
    ~MediaFileLoader();
    MediaFileLoader(const MediaFileLoader&) = delete;
    MediaFileLoader& operator=(const MediaFileLoader&) = delete;

    // Downloaded bytes (totalBytes: the length of the whole download, 0 or
    // less when unknown); false when they could not be stored (the play
    // closes).
    bool onStreamData(const uint8_t* bytes, size_t length, int64_t totalBytes);
    // The end of the download: false when nothing ever arrived (no source).
    bool onStreamEnd();

    // n bytes at pos of what arrived; false when not all of them arrived
    // (or the store failed).
    bool readAt(int64_t pos, void* out, size_t n);
    // Bytes that arrived so far.
    int64_t available() const;
    // The file's length: the download's total when told, the bytes that
    // arrived once it ended; -1 unknown.
    int64_t fileSize() const;
    bool downloadComplete() const;
    // Bytes waiting to be written to the cache file.
    int64_t pendingBytes() const;
    // A write into the store failed: the play cannot go on.
    bool failed() const;
    bool hasSource() const;
    bool queuedWrites() const;
    // Waits until the pending chunks are written (for tests).
    void drain();

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        int64_t length = 0;
    };
    bool makeSource();
    int64_t writeDirect(const uint8_t* bytes, int64_t length);
    void run();

    const bool useCacheFile_;
    CacheFileByteSource::Maker maker_;
    mutable std::mutex lock_;
    std::condition_variable wake_, written_;
    std::unique_ptr<ByteSource> source_;
    bool queuedWrites_ = false;
    std::deque<Chunk> pending_;
    int64_t pendingTotal_ = 0;
    // Bytes in the source; bytes that arrived (source and pending).
    int64_t bytesAvailable_ = 0, arrived_ = 0;
    int64_t fileSize_ = -1;
    bool complete_ = false, failed_ = false, stopRequested_ = false, writing_ = false;
    std::thread thread_;
};

} // namespace qelmedia

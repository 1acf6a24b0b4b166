/*
 * Keeps media bytes in chunked memory or in a file object, behind one interface with a lock, a
 * current position and a remembered reader position. A reader brackets its work with lock(true)
 * and unlock(true), so a writer that takes the same lock in between may move the position without
 * disturbing it. The lock is recursive because seek, and for files tell, takes it again while the
 * caller of lock holds it. A cache file source has no file until open succeeds, and its operations
 * report failure until then.
 */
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
    // A negative value means nothing is recorded yet. When tell fails it stays negative, and the
    // next restoring lock tries again.
    if (savedPosition_ < 0) {
        int64_t at = 0;
        if (tell(at))
            savedPosition_ = at;
    } else {
        seek(savedPosition_, kFromStart);
    }
}

void ByteSource::unlock(bool savePosition) {
    // Recorded before the mutex is released, else a writer could move the position first. When
    // tell fails, the earlier saved position stays.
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
    // A whence outside the range leaves the position alone and still succeeds. Targets past the
    // end are pulled back to it below: 900 in a source of 500 bytes gives 500.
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
    // At the end n is 0 and the read still succeeds, so callers must compare bytesRead with what
    // they asked for.
    int64_t n = std::max<int64_t>(0, std::min(length, size_ - position_));
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    // Copies chunk by chunk: 100 bytes at position 262100 are 44 from chunk 0 and 56 from chunk 1.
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
    // The last byte written is end - 1, so a write ending at 262144 needs one chunk, not two. The
    // limit is tested before anything is allocated.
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
    // Set first, so that a source without a file reports -1.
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

// ---- the cache file -------------------------------------------------------

CacheFileByteSource::CacheFileByteSource(Maker maker) : maker_(std::move(maker)) {
    // open can then call maker_ without testing it.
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
    // The saved position belonged to the old file; -1 makes the next restoring lock record a
    // position in the new one.
    savedPosition_ = -1;
    return open();
}

bool CacheFileByteSource::write(const void* buffer, int64_t length) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return file_ && file_->write(buffer, length);
}

} // namespace qelmedia

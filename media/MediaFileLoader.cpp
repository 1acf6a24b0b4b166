#include "media/MediaFileLoader.h"

#include <algorithm>
#include <cstring>

namespace qelmedia {

MediaFileLoader::MediaFileLoader(bool useCacheFile, CacheFileByteSource::Maker maker)
    : useCacheFile_(useCacheFile), maker_(std::move(maker)) {}

MediaFileLoader::~MediaFileLoader() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    pending_.clear();
}

bool MediaFileLoader::makeSource() {
    if (useCacheFile_ || fileSize_ >= kLargeDownload) {
        auto cache = std::make_unique<CacheFileByteSource>(maker_);
        if (cache->open()) {
            source_ = std::move(cache);
            queuedWrites_ = true;
            thread_ = std::thread(&MediaFileLoader::run, this);
            return true;
        }
    }
    // No scratch file: the download is held in memory.
    source_ = std::make_unique<MemoryByteSource>();
    source_->open();
    queuedWrites_ = false;
    return true;
}

// Appends at the end of the source (the caller holds no lock); the size
// the source then has, -1 when the write failed. The caller takes it into
// bytesAvailable_ together with what it took from the queue, so that readers
// never count a chunk twice.
int64_t MediaFileLoader::writeDirect(const uint8_t* bytes, int64_t length) {
    source_->lock(false);
    int64_t end = 0, size = 0;
    const bool ok = source_->seek(0, ByteSource::kFromEnd, &end) && source_->write(bytes, length) &&
                    source_->size(size);
    source_->unlock(false);
    return ok ? size : -1;
}

bool MediaFileLoader::onStreamData(const uint8_t* bytes, size_t length, int64_t totalBytes) {
    std::unique_lock<std::mutex> hold(lock_);
    if (totalBytes > 0)
        fileSize_ = totalBytes;
    if (failed_ || complete_)
        return !failed_;
    if (!source_)
        makeSource();
    if (length == 0)
        return true;
    if (queuedWrites_ && int64_t(length) < kMaxPending && pendingTotal_ < kMaxPending) {
        Chunk c;
        c.bytes.reset(new uint8_t[length]);
        std::memcpy(c.bytes.get(), bytes, length);
        c.length = int64_t(length);
        pending_.push_back(std::move(c));
        pendingTotal_ += int64_t(length);
        arrived_ += int64_t(length);
        hold.unlock();
        wake_.notify_one();
        return true;
    }
    // A direct write goes after whatever is pending.
    written_.wait(hold, [&] { return (pending_.empty() && !writing_) || failed_; });
    if (failed_)
        return false;
    hold.unlock();
    const int64_t size = writeDirect(bytes, int64_t(length));
    hold.lock();
    if (size < 0) {
        failed_ = true;
        return false;
    }
    bytesAvailable_ = size;
    arrived_ += int64_t(length);
    return true;
}

bool MediaFileLoader::onStreamEnd() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!source_)
        return false;
    complete_ = true;
    // Readers see the pending chunks too: the file ends where the arrived
    // bytes end.
    fileSize_ = arrived_;
    return true;
}

void MediaFileLoader::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return stopRequested_ || !pending_.empty(); });
        if (stopRequested_)
            return;
        // The front chunk stays queued (and readable) until it is written.
        Chunk& c = pending_.front();
        writing_ = true;
        hold.unlock();
        const int64_t size = writeDirect(c.bytes.get(), c.length);
        hold.lock();
        writing_ = false;
        if (size < 0) {
            failed_ = true;
            written_.notify_all();
            return;
        }
        bytesAvailable_ = size;
        pendingTotal_ -= c.length;
        pending_.pop_front();
        written_.notify_all();
    }
}

bool MediaFileLoader::readAt(int64_t pos, void* out, size_t n) {
    if (n == 0)
        return pos >= 0;
    auto* dst = static_cast<uint8_t*>(out);
    int64_t fromSource = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!source_ || failed_ || pos < 0 || pos > arrived_ || int64_t(n) > arrived_ - pos)
            return false;
        const int64_t end = pos + int64_t(n);
        fromSource = std::max<int64_t>(0, std::min(end, bytesAvailable_) - pos);
        // What is still queued is copied from the queue.
        int64_t at = bytesAvailable_;
        for (const Chunk& c : pending_) {
            const int64_t from = std::max(at, pos), to = std::min(at + c.length, end);
            if (from < to)
                std::memcpy(dst + (from - pos), c.bytes.get() + (from - at), size_t(to - from));
            at += c.length;
            if (at >= end)
                break;
        }
    }
    if (fromSource == 0)
        return true;
    // Bytes in the source stay as they are: they can be read without the
    // loader's lock.
    source_->lock(true);
    int64_t got = 0;
    const bool ok = source_->seek(pos, ByteSource::kFromStart) && source_->read(dst, fromSource, &got) &&
                    got == fromSource;
    source_->unlock(true);
    return ok;
}

int64_t MediaFileLoader::available() const {
    std::lock_guard<std::mutex> hold(lock_);
    return arrived_;
}

int64_t MediaFileLoader::fileSize() const {
    std::lock_guard<std::mutex> hold(lock_);
    return fileSize_;
}

bool MediaFileLoader::downloadComplete() const {
    std::lock_guard<std::mutex> hold(lock_);
    return complete_;
}

int64_t MediaFileLoader::pendingBytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pendingTotal_;
}

bool MediaFileLoader::failed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

bool MediaFileLoader::hasSource() const {
    std::lock_guard<std::mutex> hold(lock_);
    return source_ != nullptr;
}

bool MediaFileLoader::queuedWrites() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queuedWrites_;
}

void MediaFileLoader::drain() {
    std::unique_lock<std::mutex> hold(lock_);
    written_.wait(hold, [&] { return (pending_.empty() && !writing_) || failed_ || !queuedWrites_; });
}

} // namespace qelmedia

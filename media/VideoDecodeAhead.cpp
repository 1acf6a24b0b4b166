/*
 * Passes one video message at a time to a worker thread and collects its result. start copies the
 * bytes and sets work_; run decodes them, stores result_ and clears work_, which finish waits for.
 * pending_ and the message's identity are used without the lock, so the public methods belong on
 * one thread.
 */
#include "media/VideoDecodeAhead.h"

#include "media/codecs/VideoDecoder.h"

namespace qelmedia {

namespace {

uint64_t digest(const uint8_t* data, size_t length) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < length; i++)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

} // namespace

// thread_ is declared last, so the members run uses are built before it starts.
VideoDecodeAhead::VideoDecodeAhead() : thread_(&VideoDecodeAhead::run, this) {}

VideoDecodeAhead::~VideoDecodeAhead() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void VideoDecodeAhead::start(coreplayer::VideoFrameDecoder* decoder, const uint8_t* data, size_t length,
                             uint32_t time, uint64_t position) {
    if (pending_ || !decoder)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        decoder_ = decoder;
        bytes_.assign(data, data + length);
        work_ = true;
    }
    pending_ = true;
    time_ = time;
    position_ = position;
    length_ = length;
    digest_ = digest(data, length);
    wake_.notify_one();
}

// The digest walks the whole message, so it is compared last.
bool VideoDecodeAhead::holds(const uint8_t* data, size_t length, uint32_t time, uint64_t position) const {
    return pending_ && time == time_ && position == position_ && length == length_ && digest(data, length) == digest_;
}

coreplayer::VideoDecodeResult VideoDecodeAhead::finish() {
    std::unique_lock<std::mutex> hold(lock_);
    // With nothing under way this returns at once with the previous result.
    done_.wait(hold, [&] { return !work_; });
    pending_ = false;
    return result_;
}

void VideoDecodeAhead::cancel() {
    if (pending_)
        finish();
}

void VideoDecodeAhead::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return quit_ || work_; });
        if (quit_)
            return;
        coreplayer::VideoFrameDecoder* decoder = decoder_;
        std::vector<uint8_t> bytes = std::move(bytes_);
        // The decode runs unlocked; the caller must leave the decoder alone until finish or cancel
        // returns.
        hold.unlock();
        const coreplayer::VideoDecodeResult r = coreplayer::decodeFlvVideoMessage(*decoder, bytes.data(), bytes.size());
        hold.lock();
        result_ = r;
        work_ = false;
        done_.notify_all();
    }
}

} // namespace qelmedia

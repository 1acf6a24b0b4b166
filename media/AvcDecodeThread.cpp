/*
 * Decodes video messages on a worker thread while the owning thread does other work. Messages
 * gather in next_ without a lock, start moves them to the locked queue_, and run decodes them in
 * order. Calls that read results wait for the worker to go idle first; messages not yet started
 * are not covered by that wait.
 */
#include "media/AvcDecodeThread.h"

#include <algorithm>

namespace qelmedia {

AvcDecodeThread::AvcDecodeThread() : AvcDecodeThread(std::make_unique<PlatformAvcDecoder>()) {}

// thread_ is the last member declared, so the lock, conditions and queue exist before run can
// touch them.
AvcDecodeThread::AvcDecodeThread(std::unique_ptr<QueuedPictureDecoder> decoder)
    : decoder_(std::move(decoder)), thread_(&AvcDecodeThread::run, this) {}

// Queued units are dropped, but a unit being decoded is finished before join returns.
AvcDecodeThread::~AvcDecodeThread() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void AvcDecodeThread::decode(const uint8_t* data, size_t length, int64_t ptsMs, int64_t decodeMs) {
    Unit u;
    // The bytes are copied, so the caller may reuse its buffer at once.
    u.bytes.assign(data, data + length);
    u.ptsMs = ptsMs;
    u.decodeMs = decodeMs;
    next_.push_back(std::move(u));
}

void AvcDecodeThread::drain() {
    Unit u;
    u.drain = true;
    next_.push_back(std::move(u));
}

bool AvcDecodeThread::batchNeededBy(double t) const {
    return std::any_of(next_.begin(), next_.end(),
                       [&](const Unit& u) { return u.drain || double(u.decodeMs) <= t; });
}

void AvcDecodeThread::start() {
    if (next_.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (Unit& u : next_)
            queue_.push_back(std::move(u));
    }
    next_.clear();
    wake_.notify_one();
}

void AvcDecodeThread::wait() {
    std::unique_lock<std::mutex> hold(lock_);
    // An empty queue is not enough: the last unit has left it while still being decoded, which
    // busy_ shows.
    idle_.wait(hold, [&] { return queue_.empty() && !busy_; });
}

void AvcDecodeThread::run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [&] { return quit_ || !queue_.empty(); });
        if (quit_)
            return;
        Unit u = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is released, or wait could return in the middle of a decode. The
        // decoding itself runs unlocked so that start need not block on it.
        busy_ = true;
        hold.unlock();
        bool ok = true;
        if (u.drain)
            decoder_->drain();
        else
            ok = decoder_->decode(u.bytes.data(), u.bytes.size(), u.ptsMs);
        hold.lock();
        if (!ok)
            refused_++;
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

bool AvcDecodeThread::take(double t, coreplayer::VideoPicture& out, int64_t* ptsOut) {
    wait();
    return decoder_->pictures().take(t, out, ptsOut);
}

uint64_t AvcDecodeThread::newlyDecoded() {
    wait();
    const uint64_t d = decoder_->decoded();
    // With 10 pictures decoded in all and 7 already reported, this returns 3.
    const uint64_t n = d - counted_;
    counted_ = d;
    return n;
}

void AvcDecodeThread::flush() {
    // What was handed over is decoded first, as the decoder itself would
    // have had it: a configuration among it holds for what follows.
    start();
    wait();
    decoder_->flush();
}

std::string AvcDecodeThread::describe() {
    wait();
    return decoder_->describe();
}

uint64_t AvcDecodeThread::refused() {
    wait();
    return refused_;
}

} // namespace qelmedia

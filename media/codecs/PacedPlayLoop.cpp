#include "media/codecs/PacedPlayLoop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "media/codecs/SoundMixOutput.h"

namespace qelmedia {

void PacedPlayLoop::setEntry(std::function<void(const std::function<void()>&)> entry) { entry_ = std::move(entry); }

void PacedPlayLoop::enter(const std::function<void()>& fn) {
    if (entry_) entry_(fn);
    else fn();
}

void PacedPlayLoop::resetPosition() {
    queued_.clear();
    toFill_.clear();
    playedInFront_ = 0;
    played_ = 0;
}

void PacedPlayLoop::startThread() { thread_ = std::thread([this] { run(); }); }

void PacedPlayLoop::stopThread() {
    clock_.wake();
    progress_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

int64_t PacedPlayLoop::dueFrames(double nowMs) const {
    // To the nearest frame, as the host counts the frames of its time.
    const int64_t due = int64_t(std::llround((nowMs - startMs_) * rateNum_ / rateDen_)) - played_;
    return std::max<int64_t>(due, 0);
}

void PacedPlayLoop::run() {
    std::unique_lock<std::mutex> g(lock_);
    while (!quit_) {
        if (fillAtStart_ && running_ && queued_.empty() && !toFill_.empty()) {
            // The device is at the start of the buffer to fill.
            const int32_t id = toFill_.front();
            toFill_.pop_front();
            if (!callBack([&] { return bufferPlayed(id); }, g)) running_ = false;
            continue;
        }
        const int64_t due = dueFrames(clock_.nowMs());
        if (due <= 0) {
            // Asleep until the front buffer ends (or an idle stretch with
            // nothing queued), or until something changes.
            int64_t until = played_ + idleFrames_;
            if (!queued_.empty()) until = played_ + bufferFrames(queued_.front()) - playedInFront_;
            const double at = timeOfFrame(until);
            progress_.notify_all();
            g.unlock();
            clock_.waitUntil(at);
            g.lock();
            continue;
        }
        if (!running_ && queued_.empty()) {
            // Stopped: the device plays nothing more.
            played_ += due;
            continue;
        }
        if (deviceHalted() || queued_.empty()) {
            // Halted, the time passes in silence and nothing comes back;
            // with nothing queued the device runs dry for the time.
            const int32_t n = int32_t(std::min<int64_t>(due, INT32_MAX / 4));
            g.unlock();
            playFrames(-1, 0, n);
            g.lock();
            played_ += n;
            continue;
        }
        const int32_t id = queued_.front();
        const int32_t frames = bufferFrames(id);
        const int32_t n = int32_t(std::min<int64_t>(due, frames - playedInFront_));
        if (n > 0) {
            const int32_t from = playedInFront_;
            g.unlock();
            playFrames(id, from, n);
            g.lock();
            played_ += n;
            playedInFront_ += n;
        }
        if (playedInFront_ < frames) continue;
        // What is due from this frame on may join the last queued buffer
        // before it plays.
        if (fillAtStart_ && running_ && queued_.size() == 1 && callBack([&] { return bufferReached(id); }, g) &&
            bufferFrames(id) > playedInFront_)
            continue;
        queued_.pop_front();
        playedInFront_ = 0;
        if (!running_) continue;
        if (fillAtStart_) {
            toFill_.push_back(id);
            continue;
        }
        // A buffer that cannot be queued stops the queue.
        if (!callBack([&] { return bufferPlayed(id); }, g)) running_ = false;
    }
    progress_.notify_all();
}

bool PacedPlayLoop::callBack(const std::function<bool()>& fn, std::unique_lock<std::mutex>& g) {
    calling_ = true;
    g.unlock();
    const bool result = fn();
    g.lock();
    calling_ = false;
    return result;
}

void PacedPlayLoop::catchUp() {
    std::unique_lock<std::mutex> g(lock_);
    if (!open_ || !running_) return;
    clock_.wake();
    progress_.wait_for(g, std::chrono::seconds(10), [&] {
        return !running_ || quit_ || (!calling_ && dueFrames(clock_.nowMs()) <= 0);
    });
}

int64_t PacedPlayLoop::framesPlayed() const {
    std::lock_guard<std::mutex> g(lock_);
    return played_;
}

} // namespace qelmedia

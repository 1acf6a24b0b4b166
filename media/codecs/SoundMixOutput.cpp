#include "media/codecs/SoundMixOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "media/codecs/AudioSession.h"

namespace qelmedia {

namespace {
constexpr double kFramesPerMs = 44.1;
// A clock's wait never sleeps longer than this in real time: a wake that
// comes just before the wait starts is then only a little late.
constexpr auto kLongestSleep = std::chrono::milliseconds(2);
} // namespace

void SteppedSoundClock::set(double ms) {
    {
        std::lock_guard<std::mutex> g(lock_);
        now_ = ms;
    }
    changed_.notify_all();
}

double SteppedSoundClock::nowMs() {
    std::lock_guard<std::mutex> g(lock_);
    return now_;
}

void SteppedSoundClock::waitUntil(double ms) {
    std::unique_lock<std::mutex> g(lock_);
    const double from = now_;
    const int64_t wakes = wakes_;
    // Any move of the clock wakes it: the device plays up to each time set.
    changed_.wait_for(g, kLongestSleep, [&] { return now_ >= ms || now_ != from || wakes_ != wakes; });
}

void SteppedSoundClock::wake() {
    {
        std::lock_guard<std::mutex> g(lock_);
        ++wakes_;
    }
    changed_.notify_all();
}

SoundMixOutput::SoundMixOutput(Mixer& mixer, SoundDevice& device, SoundClock& clock)
    : PacedPlayLoop(clock), mixer_(mixer), device_(device) {}

SoundMixOutput::~SoundMixOutput() { closeOutput(); }

bool SoundMixOutput::openOutput() {
    if (isOpen()) return true;
    AudioSession& session = AudioSession::shared();
    session.init();
    if (!listening_) {
        session.addInterruptionListener(&SoundMixOutput::onInterruption, this);
        listening_ = true;
    }
    mixer_.applyAudioSessionCategory();
    {
        std::lock_guard<std::mutex> g(lock_);
        buffers_[0].userData = kFree;
        buffers_[1].userData = kFreeToPrime;
        buffers_[0].frames = buffers_[1].frames = 0;
        resetPosition();
        if (!device_.start()) return false;
        open_ = running_ = true;
        quit_ = false;
        startMs_ = clock_.nowMs();
    }
    // Both mixer buffers go out as silence: a whole buffer, then the first
    // 128 bytes of the other.
    mixer_.fillBuffer(0, true);
    mixer_.fillBuffer(1, true);
    startThread();
    return true;
}

void SoundMixOutput::closeOutput() {
    if (listening_) {
        AudioSession::shared().removeInterruptionListener(&SoundMixOutput::onInterruption, this);
        listening_ = false;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!open_) return;
        running_ = false;
        quit_ = true;
    }
    stopThread();
    device_.stop();
    std::lock_guard<std::mutex> g(lock_);
    open_ = false;
    queued_.clear();
    playedInFront_ = 0;
    progress_.notify_all();
}

bool SoundMixOutput::isOpen() const {
    std::lock_guard<std::mutex> g(lock_);
    return open_;
}

bool SoundMixOutput::running() const {
    std::lock_guard<std::mutex> g(lock_);
    return running_;
}

void SoundMixOutput::enqueueBuffer(int32_t index, const int16_t* data, int32_t bytes) {
    int32_t latencyMs = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!running_) return;
        Buffer* b = nullptr;
        for (Buffer& candidate : buffers_)
            if (candidate.userData == kFree || candidate.userData == kFreeToPrime) {
                b = &candidate;
                break;
            }
        if (!b) return;
        const int32_t capacity = kBufferBytes;
        int32_t n = std::clamp(bytes, 0, capacity);
        if (b->userData == kFreeToPrime) n = std::min(n, kPrimeBytes);
        n &= ~3;
        if (data && n > 0) std::memcpy(b->data.data(), data, size_t(n));
        else std::fill(b->data.begin(), b->data.begin() + n / 2, int16_t(0));
        b->frames = n / 4;
        b->userData = index;
        // It starts to play once what is queued ahead of it has played.
        int64_t ahead = -playedInFront_;
        for (int32_t q : queued_) ahead += buffers_[q].frames;
        queued_.push_back(int32_t(b - buffers_));
        const double startAt = startMs_ + double(played_ + ahead) / kFramesPerMs;
        // From the device's time: a buffer queued while it plays a stretch
        // the clock passed at once still starts when its frames say.
        const double nowMs = startMs_ + double(played_) / kFramesPerMs;
        latencyMs = int32_t(std::max(0.0, std::floor(startAt - nowMs)));
    }
    mixer_.stampBuffer(index, latencyMs);
    clock_.wake();
}

void SoundMixOutput::playFrames(int32_t id, int32_t from, int32_t n) {
    device_.play(id < 0 ? nullptr : buffers_[id].data.data() + size_t(from) * 2, n);
}

bool SoundMixOutput::bufferPlayed(int32_t id) {
    // The callback has the mixer buffer it carried filled again, which
    // queues it behind the other.
    int32_t index = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        index = buffers_[id].userData;
        buffers_[id].userData = kFree;
    }
    enter([this, index] { mixer_.fillBuffer(index, false); });
    return true;
}

double SoundMixOutput::startMs() const {
    std::lock_guard<std::mutex> g(lock_);
    return startMs_;
}

double SoundMixOutput::playedMs() const {
    std::lock_guard<std::mutex> g(lock_);
    return startMs_ + double(played_) / kFramesPerMs;
}

double SoundMixOutput::queuedEndMs() const {
    std::lock_guard<std::mutex> g(lock_);
    int64_t end = played_ - playedInFront_;
    for (int32_t q : queued_) end += buffers_[q].frames;
    return startMs_ + double(std::max(end, played_)) / kFramesPerMs;
}

int32_t SoundMixOutput::restarts() const {
    std::lock_guard<std::mutex> g(lock_);
    return restarts_;
}

void SoundMixOutput::onInterruption(void* client, int32_t state) {
    auto* out = static_cast<SoundMixOutput*>(client);
    // Its start only reads whether the queue runs; at its end a queue
    // that runs makes the session active again and starts anew.
    const std::optional<bool> restarted =
        AudioSession::shared().restartAfterInterruption(state, out->running(), [out] { return out->device_.start(); });
    if (!restarted) return;
    if (!*restarted) {
        out->closeOutput();
        if (out->restartNotice_) out->restartNotice_(false);
        return;
    }
    {
        std::lock_guard<std::mutex> g(out->lock_);
        ++out->restarts_;
    }
    out->clock_.wake();
    if (out->restartNotice_) out->restartNotice_(true);
}

void SoundMixOutput::setRestartNotice(std::function<void(bool restarted)> notice) {
    restartNotice_ = std::move(notice);
}

} // namespace qelmedia

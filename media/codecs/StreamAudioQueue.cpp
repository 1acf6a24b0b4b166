#include "media/codecs/StreamAudioQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "media/codecs/AudioSession.h"

namespace qelmedia {

namespace {
std::atomic<StreamSoundHost*> soundHost{nullptr};
} // namespace

void setStreamSoundHost(StreamSoundHost* host) { soundHost = host; }
StreamSoundHost* streamSoundHost() { return soundHost; }

int32_t StreamAudioQueue::bufferBytesFor(const Format& format) {
    const int64_t perSecond = int64_t(std::max(format.rate, 0)) * format.bytesPerFrame();
    return int32_t(format.speech ? perSecond * 40 / 1000 : perSecond / 10);
}

StreamAudioQueue::StreamAudioQueue(Source& source, StreamSoundDevice& device, SoundClock& clock)
    : source_(source), device_(device), clock_(clock) {
    AudioSession::shared().init();
}

StreamAudioQueue::~StreamAudioQueue() { close(); }

void StreamAudioQueue::setEntry(std::function<void(const std::function<void()>&)> entry) { entry_ = std::move(entry); }

bool StreamAudioQueue::open(const Format& format) {
    if (isOpen()) return true;
    if (!listening_) {
        AudioSession::shared().addInterruptionListener(&StreamAudioQueue::onInterruption, this);
        listening_ = true;
    }
    const bool usable = format.rate > 0 && (format.channels == 1 || format.channels == 2) &&
                        (format.bits == 8 || format.bits == 16) && bufferBytesFor(format) >= format.bytesPerFrame();
    if (!usable) return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        format_ = format;
        bufferBytes_ = bufferBytesFor(format);
        for (int32_t i = 0; i < 2; ++i) {
            buffers_[i].data.assign(size_t(bufferBytes_), 0);
            buffers_[i].bytes = 0;
            buffers_[i].userData = i;
        }
        queued_.clear();
        playedInFront_ = 0;
        played_ = 0;
        fills_ = 0;
        running_ = true;
        quit_ = false;
    }
    // Each buffer is filled once before the device starts; one that cannot
    // be queued stops the queue before it plays.
    const bool filled = refill(0) && refill(1);
    if (!filled || !device_.start()) {
        std::lock_guard<std::mutex> g(lock_);
        running_ = false;
        queued_.clear();
        for (Buffer& b : buffers_) b.data.clear();
        return false;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        open_ = true;
        startMs_ = clock_.nowMs();
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void StreamAudioQueue::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!open_) return;
        running_ = false;
        quit_ = true;
    }
    clock_.wake();
    progress_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
    device_.stop();
    std::lock_guard<std::mutex> g(lock_);
    open_ = false;
    queued_.clear();
    playedInFront_ = 0;
    for (Buffer& b : buffers_) b.data.clear();
    progress_.notify_all();
}

void StreamAudioQueue::close() {
    if (listening_) {
        AudioSession::shared().removeInterruptionListener(&StreamAudioQueue::onInterruption, this);
        listening_ = false;
    }
    stop();
}

bool StreamAudioQueue::isOpen() const {
    std::lock_guard<std::mutex> g(lock_);
    return open_;
}

int32_t StreamAudioQueue::bufferBytes() const {
    std::lock_guard<std::mutex> g(lock_);
    return bufferBytes_;
}

bool StreamAudioQueue::refill(int32_t id) {
    std::vector<uint8_t>* data = nullptr;
    int32_t capacity = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!running_) return false;
        data = &buffers_[id].data;
        capacity = bufferBytes_;
        calling_ = true;
    }
    int32_t bytes = 0;
    auto fill = [&] { bytes = source_.fillQueueBuffer(data->data(), capacity); };
    if (entry_) entry_(fill);
    else fill();
    {
        std::lock_guard<std::mutex> g(lock_);
        calling_ = false;
        // Stopped meanwhile: the buffer cannot be queued.
        if (!running_) {
            progress_.notify_all();
            return false;
        }
        Buffer& b = buffers_[id];
        b.bytes = std::clamp(bytes, 0, capacity);
        b.bytes -= b.bytes % format_.bytesPerFrame();
        // An empty buffer cannot be queued.
        if (b.bytes == 0) return false;
        queued_.push_back(id);
        ++fills_;
    }
    clock_.wake();
    return true;
}

int64_t StreamAudioQueue::dueFrames(double nowMs) const {
    const int64_t due = int64_t(std::llround((nowMs - startMs_) * format_.rate / 1000.0)) - played_;
    return std::max<int64_t>(due, 0);
}

void StreamAudioQueue::run() {
    std::unique_lock<std::mutex> g(lock_);
    const int32_t bpf = format_.bytesPerFrame();
    while (!quit_) {
        const int64_t due = dueFrames(clock_.nowMs());
        if (due <= 0) {
            int64_t until = played_ + std::max(1, bufferBytes_ / bpf);
            if (!queued_.empty()) until = played_ + (buffers_[queued_.front()].bytes - playedInFront_) / bpf;
            const double at = startMs_ + double(until) * 1000.0 / format_.rate;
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
        if (device_.halted() || queued_.empty()) {
            // Halted, the time passes in silence and nothing comes back.
            const int32_t n = int32_t(std::min<int64_t>(due, INT32_MAX / bpf));
            g.unlock();
            device_.play(nullptr, n * bpf);
            g.lock();
            played_ += n;
            continue;
        }
        const int32_t id = queued_.front();
        Buffer& b = buffers_[id];
        const int32_t n = int32_t(std::min<int64_t>(due, (b.bytes - playedInFront_) / bpf));
        if (n > 0) {
            const uint8_t* from = b.data.data() + playedInFront_;
            g.unlock();
            device_.play(from, n * bpf);
            g.lock();
            played_ += n;
            playedInFront_ += n * bpf;
        }
        if (playedInFront_ < b.bytes) continue;
        queued_.pop_front();
        playedInFront_ = 0;
        if (!running_) continue;
        g.unlock();
        const bool queued = refill(id);
        g.lock();
        // A buffer that cannot be queued stops the queue.
        if (!queued && running_) running_ = false;
    }
    progress_.notify_all();
}

void StreamAudioQueue::catchUp() {
    std::unique_lock<std::mutex> g(lock_);
    if (!open_) return;
    clock_.wake();
    progress_.wait_for(g, std::chrono::seconds(10), [&] {
        return !running_ || quit_ || (!calling_ && dueFrames(clock_.nowMs()) <= 0);
    });
}

int64_t StreamAudioQueue::framesPlayed() const {
    std::lock_guard<std::mutex> g(lock_);
    return played_;
}

int32_t StreamAudioQueue::fills() const {
    std::lock_guard<std::mutex> g(lock_);
    return fills_;
}

int32_t StreamAudioQueue::restarts() const {
    std::lock_guard<std::mutex> g(lock_);
    return restarts_;
}

void StreamAudioQueue::setRestartNotice(std::function<void(bool restarted)> notice) {
    restartNotice_ = std::move(notice);
}

void StreamAudioQueue::onInterruption(void* client, int32_t state) {
    auto* q = static_cast<StreamAudioQueue*>(client);
    bool running = false;
    {
        std::lock_guard<std::mutex> g(q->lock_);
        running = q->open_ && q->running_;
    }
    const std::optional<bool> restarted =
        AudioSession::shared().restartAfterInterruption(state, running, [q] { return q->device_.start(); });
    if (!restarted) return;
    if (!*restarted) {
        q->close();
        if (q->restartNotice_) q->restartNotice_(false);
        return;
    }
    {
        std::lock_guard<std::mutex> g(q->lock_);
        ++q->restarts_;
    }
    q->clock_.wake();
    if (q->restartNotice_) q->restartNotice_(true);
}

} // namespace qelmedia

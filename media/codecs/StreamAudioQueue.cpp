/*
 * Runs a two-buffer playback cycle: the source fills a buffer, its id goes to the back of a queue,
 * and the loop inherited from PacedPlayLoop has its frames played and asks for a refill
 * afterwards. The caller, the play thread and the interruption listener share the buffers, the
 * queue and the running and open flags under lock_. The lock is released before the source is
 * called, so running_ is read again after each such call.
 */
#include "media/codecs/StreamAudioQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "media/codecs/AudioSession.h"

namespace qelmedia {

namespace {
// Atomic, so one thread may set the host while another reads it. Null means no host is set; the
// pointer is not owned here.
std::atomic<StreamSoundHost*> soundHost{nullptr};
} // namespace

void setStreamSoundHost(StreamSoundHost* host) { soundHost = host; }
StreamSoundHost* streamSoundHost() { return soundHost; }

// The product is 64-bit because a high rate times the frame size can pass 32 bits. 44100 Hz 16-bit
// stereo gives 176400 bytes a second, so 17640 a buffer; 8000 Hz 16-bit mono speech gives 640. The
// result may end inside a frame: 11025 Hz 16-bit mono gives 2205.
int32_t StreamAudioQueue::bufferBytesFor(const Format& format) {
    const int64_t perSecond = int64_t(std::max(format.rate, 0)) * format.bytesPerFrame();
    return int32_t(format.speech ? perSecond * 40 / 1000 : perSecond / 10);
}

StreamAudioQueue::StreamAudioQueue(Source& source, StreamSoundDevice& device, SoundClock& clock)
    : PacedPlayLoop(clock), source_(source), device_(device) {
    AudioSession::shared().init();
}

StreamAudioQueue::~StreamAudioQueue() { close(); }

bool StreamAudioQueue::open(const Format& format) {
    // A queue that is already open keeps its format: the one passed in is ignored.
    if (isOpen()) return true;
    if (!listening_) {
        AudioSession::shared().addInterruptionListener(&StreamAudioQueue::onInterruption, this);
        listening_ = true;
    }
    // The last test refuses rates too low for one whole frame: 9 Hz of 8-bit mono gives a buffer
    // of 0 bytes.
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
        resetPosition();
        setRate(format.rate, 1000.0);
        setIdleFrames(std::max(1, bufferBytes_ / format.bytesPerFrame()));
        fills_ = 0;
        // Has to be true before the two refills below, which refuse to work while it is false.
        running_ = true;
        quit_ = false;
    }
    // Each buffer is filled once before the device starts; one that cannot
    // be queued stops the queue before it plays.
    const bool filled = refill(0) && refill(1);
    if (!filled || !device_.start()) {
        // open_ is still false here, so stop() would return at once; the buffers and the queue are
        // cleared by hand.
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
    startThread();
    return true;
}

void StreamAudioQueue::stop() {
    {
        // The flags change under the lock, which is then released before stopThread because refill
        // and bufferReached need it to finish.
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
    for (Buffer& b : buffers_) b.data.clear();
    progress_.notify_all();
}

void StreamAudioQueue::close() {
    // Done even when the queue is not open: a failed open leaves the listener registered, and
    // stop() alone would not remove it.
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
    enter([&] { bytes = source_.fillQueueBuffer(data->data(), capacity); });
    {
        std::lock_guard<std::mutex> g(lock_);
        calling_ = false;
        // Stopped meanwhile: the buffer cannot be queued.
        if (!running_) {
            progress_.notify_all();
            return false;
        }
        Buffer& b = buffers_[id];
        // The source's count is forced into the buffer and cut to whole frames: 1001 bytes of
        // 16-bit stereo become 1000.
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

// Appends behind what the buffer already holds. With 640 bytes of capacity and 200 held, the
// source is offered 440; true means at least one whole frame was added.
bool StreamAudioQueue::bufferReached(int32_t id) {
    uint8_t* end = nullptr;
    int32_t room = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!running_) return false;
        Buffer& b = buffers_[id];
        room = bufferBytes_ - b.bytes;
        room -= room % format_.bytesPerFrame();
        if (room <= 0) return false;
        end = b.data.data() + b.bytes;
    }
    int32_t bytes = 0;
    enter([&] { bytes = source_.extendQueueBuffer(end, room); });
    std::lock_guard<std::mutex> g(lock_);
    if (!running_) return false;
    bytes = std::clamp(bytes, 0, room);
    bytes -= bytes % format_.bytesPerFrame();
    buffers_[id].bytes += bytes;
    return bytes > 0;
}

// Converts frames to bytes: frame 100 of 16-bit stereo starts at byte 400. A negative id stands
// for silence and passes null.
void StreamAudioQueue::playFrames(int32_t id, int32_t from, int32_t n) {
    const int32_t bpf = format_.bytesPerFrame();
    device_.play(id < 0 ? nullptr : buffers_[id].data.data() + size_t(from) * bpf, n * bpf);
}

int32_t StreamAudioQueue::fills() const {
    std::lock_guard<std::mutex> g(lock_);
    return fills_;
}

// Counts over the life of the object; unlike fills_, open does not reset it.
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
        // Released before the restart, since a failed one leads to close and stop, which lock the
        // same non-recursive mutex.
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

#pragma once
// The output queue of one streamed-audio stream: two buffers of a tenth of
// a second of the stream's own audio (40 ms for G.711 and Speex) that a
// device plays one after the other, in the stream's rate, channels and
// sample size, on a thread of its own. At open the callback fills each
// buffer once before the device starts; each buffer the device has played
// comes back through the callback, which fills it again and queues it
// behind the other. A queue that cannot queue a buffer stops.
//
// The device plays at the stream's rate by a clock (SoundClock): the host
// plays it beside the mix, a test moves a clock of its own. While the device
// is halted (an audio interruption) the time passes in silence and nothing
// comes back; the end of the interruption restarts a running queue, and a
// queue whose device will not start again closes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/codecs/SoundMixOutput.h"

namespace qelmedia {

// What a stream's queue plays through.
class StreamSoundDevice {
public:
    virtual ~StreamSoundDevice() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool halted() const = 0;
    // bytes of the queue's format heard; null bytes are silence.
    virtual void play(const uint8_t* bytes, int32_t count) = 0;
    // The queue that plays through it, once open (null before it closes).
    virtual void bind(class StreamAudioQueue*) {}
};

// Where the queues of streams play: the host's audio output makes each
// queue a device of its format and the clock it keeps pace with. Without
// one, streams play through the mixer as one of its channels.
class StreamSoundHost {
public:
    virtual ~StreamSoundHost() = default;
    struct Device {
        std::shared_ptr<StreamSoundDevice> device;
        SoundClock* clock = nullptr;
    };
    virtual Device makeDevice(int32_t rate, int32_t channels, int32_t bits) = 0;
    // The device is done with (after its queue was closed).
    virtual void releaseDevice(const std::shared_ptr<StreamSoundDevice>& device) = 0;
};
void setStreamSoundHost(StreamSoundHost* host);
StreamSoundHost* streamSoundHost();

class StreamAudioQueue final : public PacedPlayLoop {
public:
    struct Format {
        int32_t rate = 0;
        int32_t channels = 1;
        int32_t bits = 16;
        // G.711 and Speex: 40 ms buffers.
        bool speech = false;
        int32_t bytesPerFrame() const { return channels * bits / 8; }
    };
    // A tenth of a second of the format's audio, or 40 ms of speech.
    static int32_t bufferBytesFor(const Format& format);

    // The stream's side: fills one buffer (capacity bytes) and says how
    // many bytes it holds.
    class Source {
    public:
        virtual ~Source() = default;
        virtual int32_t fillQueueBuffer(uint8_t* data, int32_t capacity) = 0;
        // Speech: the device has reached the end of what a buffer holds; the
        // bytes due from there on appended (into at most `room` bytes).
        virtual int32_t extendQueueBuffer(uint8_t*, int32_t) { return 0; }
    };

    StreamAudioQueue(Source& source, StreamSoundDevice& device, SoundClock& clock);
    ~StreamAudioQueue();
    StreamAudioQueue(const StreamAudioQueue&) = delete;
    StreamAudioQueue& operator=(const StreamAudioQueue&) = delete;

    // Its interruption listener (once), the two buffers (user data 0 and
    // 1) each filled by the callback, then the device started. False, the
    // queue gone, when the format is unusable or the device cannot start.
    bool open(const Format& format);
    // Set before the open: each buffer filled when the device reaches its
    // start, and offered more at the end of what it holds (speech, fetched
    // from its jitter buffer at the time it is heard).
    using PacedPlayLoop::setFillAtStart;
    // Stops the device, drops both buffers and the queue.
    void stop();
    // Removes the interruption listener, then stops.
    void close();
    bool isOpen() const;
    int32_t bufferBytes() const;

    // catchUp and framesPlayed count frames of the stream's format.
    // Buffers filled by the callback since the open (two at the open).
    int32_t fills() const;

    static void onInterruption(void* queue, int32_t state);
    // Told after the end of an interruption restarted the queue (true) or
    // closed it (false).
    void setRestartNotice(std::function<void(bool restarted)> notice);
    int32_t restarts() const;

private:
    struct Buffer {
        std::vector<uint8_t> data;
        int32_t bytes = 0;
        int32_t userData = 0;
    };
    int32_t bufferFrames(int32_t id) const override { return buffers_[id].bytes / format_.bytesPerFrame(); }
    void playFrames(int32_t id, int32_t from, int32_t n) override;
    bool deviceHalted() const override { return device_.halted(); }
    bool bufferPlayed(int32_t id) override { return refill(id); }
    bool bufferReached(int32_t id) override;
    // The callback: fills buffer `id` and queues it; false when it could
    // not be queued.
    bool refill(int32_t id);

    Source& source_;
    StreamSoundDevice& device_;
    std::function<void(bool)> restartNotice_;

    Format format_;
    int32_t bufferBytes_ = 0;
    Buffer buffers_[2];
    bool listening_ = false;
    int32_t fills_ = 0;
    int32_t restarts_ = 0;
};

} // namespace qelmedia

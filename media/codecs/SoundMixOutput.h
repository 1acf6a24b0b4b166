#pragma once
// The mixer's output queue: two buffers of 4096 bytes that a device plays
// one after the other on its own thread. Each buffer the device has played
// comes back through the callback, which has the mixer fill the mixer
// buffer it carried again and queue it behind the other one. At open the
// two go out as silence: a whole buffer and then 128 bytes, so the first
// mix is heard 1056 frames after the open and every later one a buffer
// after it was mixed. Each queued buffer is stamped with the time it will
// start to play (now plus the frames queued ahead of it).
//
// The device plays at 44100 frames a second of a clock: a device of this
// host (a file, a null sink, a sound card) keeps pace with the player's
// clock, and a test moves a clock of its own. While the device is halted
// (an audio interruption) it plays silence and nothing comes back; the
// end of the interruption restarts it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/codecs/PacedPlayLoop.h"

namespace qelmedia {

// What the queue plays through.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Starts playing (again, after a halt); false when it cannot.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Halted by the system: it plays nothing until started again.
    virtual bool halted() const = 0;
    // count frames heard (44100 Hz stereo 16-bit); null frames are silence.
    virtual void play(const int16_t* frames, int32_t count) = 0;
};

// The clock the device keeps pace with.
class SoundClock {
public:
    virtual ~SoundClock() = default;
    virtual double nowMs() = 0;
    // Returns once the clock has passed ms, or earlier when woken.
    virtual void waitUntil(double ms) = 0;
    virtual void wake() = 0;
};

// A clock its owner moves: the device plays up to each time it is set.
class SteppedSoundClock final : public SoundClock {
public:
    explicit SteppedSoundClock(double ms = 0) : now_(ms) {}
    void set(double ms);
    double nowMs() override;
    void waitUntil(double ms) override;
    void wake() override;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    double now_;
    int64_t wakes_ = 0;
};

class SoundMixOutput final : public PacedPlayLoop {
public:
    static constexpr int32_t kBufferBytes = 4096;
    static constexpr int32_t kPrimeBytes = 128;
    static constexpr int32_t kFree = -1, kFreeToPrime = -2;

    // The mixer's side: fill a mixer buffer (0 or 1), which queues it
    // through enqueueBuffer; record the time a buffer starts to play.
    class Mixer {
    public:
        virtual ~Mixer() = default;
        virtual void fillBuffer(int32_t index, bool silenceOnly) = 0;
        virtual void stampBuffer(int32_t index, int32_t latencyMs) = 0;
        // Puts the audio session in the category of its playback mode: each
        // open does, since another user of the session may have changed it.
        virtual void applyAudioSessionCategory() {}
    };

    SoundMixOutput(Mixer& mixer, SoundDevice& device, SoundClock& clock);
    ~SoundMixOutput();
    SoundMixOutput(const SoundMixOutput&) = delete;
    SoundMixOutput& operator=(const SoundMixOutput&) = delete;

    // Opens the queue: its interruption listener, the session's category,
    // the two buffers (free and
    // free-to-prime), the device started, both mixer buffers primed with
    // silence. False (the queue gone) when the device cannot start.
    bool openOutput();
    void closeOutput();
    bool isOpen() const;
    bool running() const;

    // A filled mixer buffer: into the first free buffer (128 bytes of it
    // into one still to be primed), queued, its start stamped.
    void enqueueBuffer(int32_t index, const int16_t* data, int32_t bytes);

    // The device's clock time at frame 0 of what it played.
    double startMs() const;
    // The device's time: the clock time of the frame it plays next. The
    // callbacks run at that time as far as the buffers can tell (the
    // device may play a stretch the clock passed at once).
    double playedMs() const;
    // The clock time at which what is queued has played: the next buffer
    // queued starts to play then.
    double queuedEndMs() const;

    // The session's interruption listener.
    static void onInterruption(void* output, int32_t state);
    // Told after the end of an interruption restarted the queue (true) or
    // closed it, the device refusing to start again (false).
    void setRestartNotice(std::function<void(bool restarted)> notice);
    int32_t restarts() const;

private:
    struct Buffer {
        std::vector<int16_t> data = std::vector<int16_t>(kBufferBytes / 2);
        int32_t frames = 0;
        int32_t userData = kFree;
    };
    int32_t bufferFrames(int32_t id) const override { return buffers_[id].frames; }
    void playFrames(int32_t id, int32_t from, int32_t n) override;
    bool deviceHalted() const override { return device_.halted(); }
    bool bufferPlayed(int32_t id) override;

    Mixer& mixer_;
    SoundDevice& device_;
    std::function<void(bool)> restartNotice_;

    Buffer buffers_[2];
    bool listening_ = false;
    int32_t restarts_ = 0;
};

} // namespace qelmedia

#pragma once
// Where the mix goes: nowhere, a WAV file or the SDL audio device. The host
// pulls the mixer at its clock's pace and writes every frame here, so the
// virtual clock gives the same samples as the real one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "media/codecs/SoundMixOutput.h"
#include "media/codecs/StreamAudioQueue.h"

namespace qelapp {

// The queues of streamed audio play here too: each stream's device widens
// what its queue plays to 44100 Hz stereo, and every frame the output
// writes (or passes in silence) first has each stream's queue play up to
// it, then sums what they played into it with saturation.
class AudioOutput final : public qelmedia::SoundDevice, public qelmedia::StreamSoundHost {
public:
    AudioOutput() = default;
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // spec: "none", "wav:FILE" or "sdl". False with a message when it cannot open.
    bool open(const std::string& spec, std::string& error);
    bool active() const { return kind_ != Kind::None; }
    // A sound card plays at its own pace; a file takes what it is given.
    bool realTime() const { return kind_ == Kind::Sdl; }
    // Starts the device playing, with silence queued ahead of the mix: two
    // of the device's buffers (it takes a whole one at a time, ahead of the
    // clock) and two of the host's ticks (the time between two writes, and
    // a late one), so that the device never runs dry between writes.
    // Writes before it queue up silently. Files take no lead.
    void start(double tickMs);
    // The frames of silence queued ahead of the mix (its latency).
    int32_t leadFrames() const { return lead_; }
    // 44100 Hz stereo 16-bit frames.
    void write(const int16_t* frames, int32_t count);
    // The system halts the output while an audio interruption lasts (the
    // device plays nothing, a file holds silence for the time) until its
    // owner restarts it; false when it cannot start again.
    void halt();
    bool restart();
    bool halted() const override { return halted_; }
    // As the output queue's device: started with start(tickMs) first, it
    // starts again after a halt; it plays what the queue gives.
    bool start() override { return restart(); }
    void stop() override {}
    void play(const int16_t* frames, int32_t count) override {
        if (frames) write(frames, count);
        else skip(count);
    }
    // Time passes with nothing played: count frames of silence.
    void skip(int32_t count);
    // Opened and started, and not closed since.
    bool running() const { return started_ && kind_ != Kind::None; }
    // While the host is out of the player (waiting for its next tick or
    // showing its picture), a helper runs pump every few milliseconds, to
    // write the mix the clock has passed, so that the device does not run
    // dry however long that takes on a busy machine. Only a device has the
    // helper; a file takes the mix at the host's own writes.
    void setIdlePump(std::function<void()> pump);
    void beginIdle();
    // Returns once a pump under way has ended.
    void endIdle();
    // Finishes the file (its sizes) or lets the device play out.
    void close();
    int64_t framesWritten() const { return written_; }

    // A stream's queue plays on a device of the output, by a clock of the
    // output's frames (ms from its first frame); it is heard from the next
    // frame written.
    Device makeDevice(int32_t rate, int32_t channels, int32_t bits) override;
    void releaseDevice(const std::shared_ptr<qelmedia::StreamSoundDevice>& device) override;
    size_t streamDevices() const;

private:
    class StreamDevice;
    // Has each stream play up to the end of count frames from written_,
    // and adds what they played into frames (null: nothing is kept).
    void mixStreams(int16_t* frames, int32_t count);
    void detachStreams();
    mutable std::mutex streamsLock_;
    std::vector<std::shared_ptr<StreamDevice>> streams_;
    std::vector<int16_t> withStreams_;

    enum class Kind { None, Wav, Sdl };
    Kind kind_ = Kind::None;
    std::FILE* file_ = nullptr;
    uint32_t device_ = 0;
    int32_t deviceFrames_ = 0; // the device's buffer
    int32_t lead_ = 0;
    bool started_ = false;
    std::atomic<bool> halted_{false};
    std::atomic<int64_t> written_{0};
    std::function<void()> pump_;
    std::thread helper_;
    std::mutex idleLock_;
    std::condition_variable idleWake_;
    bool idle_ = false, quit_ = false;
    void stopHelper();
};

} // namespace qelapp

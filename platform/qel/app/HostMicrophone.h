#pragma once
// The host's microphone, which needs no device: a sine tone
// (`--mic tone:HZ`) or the sound of a WAV file (`--mic wav:FILE`, made mono
// and brought to the capture rate by a filtering resampler, silence after
// its end). Its sound arrives at the player clock's pace: the host pumps
// it once a tick, as an input queue's callback would, and on the virtual
// clock waits until the capture threads have taken what arrived, so a run
// repeats exactly.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/Microphone.h"

namespace qelapp {

class HostMicrophoneInput;

// A WAV file's sound as mono 16-bit samples at its own rate. False with a
// message for a file that is not a PCM (or float) RIFF WAVE file; a data
// chunk cut short keeps what is there, with a warning.
struct WavSound {
    std::vector<int16_t> samples;
    int32_t rate = 0;
    std::string warning;
    bool read(const std::string& path, std::string& error);
};

class HostMicrophones final : public qelmedia::MicrophoneManager {
public:
    HostMicrophones() = default;
    ~HostMicrophones() override;
    // spec: "tone:HZ" or "wav:FILE". False with a message (no microphone then).
    bool configure(const std::string& spec, std::string& error, std::string& warning);

    int32_t defaultIndex() override { return 0; }
    std::string deviceName(int32_t) override { return "iOSMicrophone"; }
    int32_t count() override { return kind_ == Kind::None ? 0 : 1; }
    std::unique_ptr<qelmedia::MicrophoneInput> makeInput(qelmedia::CoreMicrophone& device) override;
    // Echo suppression halves the input while sound can come out: the host
    // has an audio output, or a live audio stream plays.
    bool outputIdle() override { return !outputOpen_.load() && qelmedia::SpeakerManager::instance().areAllIdle(); }
    void setOutputOpen(bool open) { outputOpen_ = open; }
    // The player clock's time of the last pump: the sound is stamped by it.
    int64_t clockMs() override { return int64_t(std::llround(nowMs_.load())); }

    // Once a tick, on the main thread: the player clock's time. Open inputs
    // get the sound up to it. With a wait (the virtual clock), inputs still
    // opening are waited for first, and then the capture threads' taking
    // and handling of what arrived, each up to waitMs of real time.
    void pump(double nowMs, int32_t waitMs = 0);
    // An audio interruption begins: every open input is halted (nothing
    // arrives) until its own listener restarts it at the interruption's end.
    void haltInputs();

    // The sound at a sample of the capture rate.
    int16_t sampleAt(int64_t index, int32_t rate) const;

private:
    friend class HostMicrophoneInput;
    void opened(HostMicrophoneInput* input);
    void waitFor(bool opening, int32_t timeoutMs);
    void closed(HostMicrophoneInput* input);
    // The file's sound at a capture rate, made on first use.
    const std::vector<int16_t>& wavAt(int32_t rate) const;
    enum class Kind { None, Tone, Wav };
    Kind kind_ = Kind::None;
    double toneHz_ = 0;
    WavSound wav_;
    mutable std::mutex resampledLock_;
    mutable std::map<int32_t, std::vector<int16_t>> resampled_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<HostMicrophoneInput*> inputs_;
    std::atomic<double> nowMs_{0};
    std::atomic<bool> outputOpen_{false};
};

} // namespace qelapp

#pragma once
// Where the mix goes: nowhere, a WAV file or the SDL audio device. The host
// pulls the mixer at its clock's pace and writes every frame here, so the
// virtual clock gives the same samples as the real one.
#include <cstdint>
#include <cstdio>
#include <string>

namespace qelapp {

class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // spec: "none", "wav:FILE" or "sdl". False with a message when it cannot open.
    bool open(const std::string& spec, std::string& error);
    bool active() const { return kind_ != Kind::None; }
    // Starts the device playing, with silence queued ahead of the mix: the
    // device's own buffer and the longest time between two writes (the
    // host's tick), so that the device never runs dry between writes.
    // Writes before it queue up silently. Files take no lead.
    void start(double tickMs);
    // The frames of silence queued ahead of the mix (its latency).
    int32_t leadFrames() const { return lead_; }
    // 44100 Hz stereo 16-bit frames.
    void write(const int16_t* frames, int32_t count);
    // Finishes the file (its sizes) or lets the device play out.
    void close();
    int64_t framesWritten() const { return written_; }

private:
    enum class Kind { None, Wav, Sdl };
    Kind kind_ = Kind::None;
    std::FILE* file_ = nullptr;
    uint32_t device_ = 0;
    int32_t deviceFrames_ = 0; // the device's buffer
    int32_t lead_ = 0;
    bool started_ = false;
    int64_t written_ = 0;
};

} // namespace qelapp

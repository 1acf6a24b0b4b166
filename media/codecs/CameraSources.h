#pragma once
// The host's cameras, which need no device: a test pattern whose frame
// number can be read back from its pixels, and the frames of a YUV4MPEG2
// file. Either offers the capture presets at the rate asked and produces
// frames at the rate of the mode in force, by the host's clock: on a capture thread when the clock is the real one, or at
// each tick of the player when it is virtual (so runs repeat exactly).
#include "media/codecs/CameraDevice.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace coreplayer {

// The pattern's frame number: 16 cells across the top eighth of the
// picture (at least 4 rows), most significant bit first, white for 1 and
// black for 0. Below it a colour ramp with a white bar that moves 4 pixels
// a frame.
void drawCameraPattern(uint32_t* argb, int32_t width, int32_t height, int64_t frame);
// The frame number read back from a top-down ARGB picture of the pattern
// (of the same size); -1 when the cells are not black or white.
int64_t readCameraPattern(const uint32_t* argb, int32_t width, int32_t height, int32_t rowWords);

// A YUV4MPEG2 file: the header, the frame offsets, and each frame as ARGB.
class Y4mFile {
public:
    ~Y4mFile();
    // False with a message for a file that is not one or has no whole
    // frame. A frame cut short or a damaged frame header ends the file
    // there: the frames before it stay, and `warning` says so.
    bool open(const std::string& path, std::string& error, std::string& warning);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    size_t frameCount() const { return offsets_.size(); }
    // Whole frames a second (25 when the header names none).
    int32_t frameRate() const { return frameRate_; }
    // Frame `index` (modulo the count) as opaque ARGB words, top row first.
    bool readFrame(size_t index, std::vector<uint32_t>& out);

private:
    std::FILE* file_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    int32_t frameRate_ = 25;
    int32_t chromaWidth_ = 0, chromaHeight_ = 0; // 0: no chroma planes
    // Samples over the whole 0..255 ("XCOLORRANGE=FULL"), else 16..235.
    bool fullRange_ = false;
    size_t frameBytes_ = 0;
    std::vector<uint64_t> offsets_;
    std::vector<uint8_t> raw_;
};

class HostCamera final : public PlatformCamera {
public:
    enum class Kind { kPattern, kY4m };
    // `clockMs` is the host's clock; `threaded`: frames come on a capture
    // thread of their own (the real clock), else at each yield (virtual).
    HostCamera(Kind kind, std::unique_ptr<Y4mFile> file, std::function<double()> clockMs, bool threaded);
    ~HostCamera() override;

    std::string getName() override;
    void start() override;
    void stop(int flag) override;
    void offerModes(const CameraMode& request) override;
    void copyFrame(uint8_t* buffer) override;
    void yield() override;
    // Stopped because another camera started; it starts again when that
    // one stops.
    bool suspended();
    bool running() {
        std::lock_guard<std::mutex> g(lock_);
        return running_;
    }

private:
    // Makes the frame of this index the newest; under lock_.
    void produce(int64_t index);
    // newest_ from upright_ by the orientation flags; under lock_.
    void layOut();
    void captureLoop();
    // Ends the capture (no resume of others); suspend() marks it suspended.
    void halt();
    void suspend();
    double rate();

    Kind kind_;
    std::unique_ptr<Y4mFile> file_;
    std::function<double()> clock_;
    bool threaded_;
    std::mutex lock_;
    bool running_ = false;
    bool suspended_ = false;
    double startMs_ = 0;
    double fps_ = 0;
    int32_t frameWidth_ = 0, frameHeight_ = 0;
    int64_t lastIndex_ = -1;
    int32_t modeWidth_ = 0, modeHeight_ = 0;
    std::vector<uint32_t> fileFrame_;
    std::vector<uint32_t> upright_; // the picture, top row first
    std::vector<uint32_t> newest_;  // as the sensor gives it
    bool layoutFlip_ = false, layoutMirror_ = false;
    int32_t newestWidth_ = 0, newestHeight_ = 0;
    std::unique_ptr<std::thread> thread_;
    std::atomic<bool> quit_{false};
};

// The host's camera list from the --camera option ("pattern", "y4m:FILE",
// or empty for none). False with a message when the file cannot serve; the
// device then has no camera.
bool installHostCameras(const std::string& source, std::function<double()> clockMs, bool threaded,
                        std::string& error, std::string& warning);

} // namespace coreplayer

/*
 * Sends 44100 Hz stereo 16-bit frames to a WAV file, an SDL device or nowhere, mixing the streams'
 * sound in on the way. open picks the output, start queues the opening silence and lets the device
 * run, and write and skip advance written_, the frame count that is the time base of the streams.
 * A stream's samples enter its StreamDevice through play, are resampled into a ring placed on that
 * time base, and join the mix when the output reaches them. close finishes the file or drains the
 * device.
 */
#include "platform/qel/app/AudioOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <vector>

#include "media/codecs/AudioSession.h"
#include "media/codecs/LiveAudioStream.h"
#include "platform/qel/app/SdlLibrary.h"

namespace qelapp {

namespace {

// SDL is loaded only when its audio is asked for, as the window does.
struct SdlAudio {
    bool ok = false;
    std::string error;
// decltype takes the function's type from the SDL header without using the function, so nothing
// here needs SDL at link time.
#define QEL_SDL_FN(name) decltype(&::name) name = nullptr;
    QEL_SDL_FN(SDL_InitSubSystem)
    QEL_SDL_FN(SDL_QuitSubSystem)
    QEL_SDL_FN(SDL_GetError)
    QEL_SDL_FN(SDL_OpenAudioDevice)
    QEL_SDL_FN(SDL_PauseAudioDevice)
    QEL_SDL_FN(SDL_QueueAudio)
    QEL_SDL_FN(SDL_GetQueuedAudioSize)
    QEL_SDL_FN(SDL_CloseAudioDevice)
    QEL_SDL_FN(SDL_Delay)
#undef QEL_SDL_FN
};

// The static is built once, on first use; a failed load keeps its error and is not tried again.
SdlAudio& sdl() {
    static SdlAudio s = [] {
        SdlAudio t;
        void* lib = sdlLibrary(t.error);
        if (!lib)
            return t;
        bool all = true;
        QEL_SDL_LOAD(SDL_InitSubSystem)
        QEL_SDL_LOAD(SDL_QuitSubSystem)
        QEL_SDL_LOAD(SDL_GetError)
        QEL_SDL_LOAD(SDL_OpenAudioDevice)
        QEL_SDL_LOAD(SDL_PauseAudioDevice)
        QEL_SDL_LOAD(SDL_QueueAudio)
        QEL_SDL_LOAD(SDL_GetQueuedAudioSize)
        QEL_SDL_LOAD(SDL_CloseAudioDevice)
        QEL_SDL_LOAD(SDL_Delay)
#undef QEL_SDL_LOAD
        t.ok = all;
        if (!all) t.error = "SDL2 lacks a function the audio output needs";
        return t;
    }();
    return s;
}

// Lowest byte first, whatever the machine's own order: 44100 (0xAC44) becomes 44 AC 00 00.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The 44-byte header of a 44100 Hz stereo 16-bit PCM file of bytes of data.
void wavHeader(uint8_t* h, uint32_t bytes) {
    std::memcpy(h, "RIFF", 4);
    // The size counts what follows this field: 44 - 8 = 36 bytes of header, then the data.
    putU32(h + 4, 36 + bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);
    h[20] = 1, h[21] = 0;  // PCM
    h[22] = 2, h[23] = 0;  // channels
    putU32(h + 24, 44100);
    // Bytes per second, at 4 bytes a frame.
    putU32(h + 28, 44100 * 4);
    h[32] = 4, h[33] = 0;  // bytes per frame
    h[34] = 16, h[35] = 0; // bits
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, bytes);
}

} // namespace

AudioOutput::~AudioOutput() {
    // Ends the helper thread before the streams are let go, so its pump no longer runs by then.
    close();
    detachStreams();
}

bool AudioOutput::open(const std::string& spec, std::string& error) {
    // Leaves the kind at None, which is also the state after any failure below. With None, write
    // and skip still count frames, so the streams keep their time.
    close();
    written_ = 0;
    if (spec.empty() || spec == "none") return true;
    if (spec.rfind("wav:", 0) == 0) {
        const std::string path = spec.substr(4);
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) {
            error = "cannot write the sound file " + path;
            return false;
        }
        uint8_t h[44];
        // The length is not known yet; close writes the header again with the real one.
        wavHeader(h, 0);
        std::fwrite(h, 1, sizeof h, file_);
        kind_ = Kind::Wav;
        return true;
    }
    if (spec == "sdl") {
        SdlAudio& api = sdl();
        if (!api.ok) {
            error = api.error;
            return false;
        }
        // A successful start of the subsystem needs one matching quit: here if the device fails to
        // open, otherwise in close.
        if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no audio device: ") + sdl().SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        // No callback is set, so the device takes its sound from the queue. Allowing no changes
        // makes SDL convert where the hardware differs, and the queued frames keep this layout.
        device_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            error = std::string("no audio device: ") + sdl().SDL_GetError();
            sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Paused until start() has queued its lead.
        deviceFrames_ = have.samples > 0 ? int32_t(have.samples) : 1024;
        kind_ = Kind::Sdl;
        return true;
    }
    error = "unknown audio output " + spec;
    return false;
}

void AudioOutput::start(double tickMs) {
    if (started_) return;
    started_ = true;
    if (kind_ != Kind::Sdl || !device_) return;
    // A tick that is not between 0 and 1000 ms counts as a sixtieth of a second.
    const double tick = tickMs > 0 && tickMs < 1000 ? tickMs : 1000.0 / 60;
    // The device takes a whole buffer at a time, up to a buffer before the
    // clock: what is queued must hold that buffer and the next whole when
    // it takes one. Then a tick's worth, and one more for a tick that comes
    // late (the clock's sleep overshoots on a busy machine).
    lead_ = 2 * deviceFrames_ + int32_t(std::ceil(2 * tick * 44.1));
    // For a 1024-frame buffer and a 16 ms tick the lead is 2048 + 1412 = 3460 frames, about 78 ms.
    const std::vector<int16_t> silence(size_t(lead_) * 2, 0);
    sdl().SDL_QueueAudio(device_, silence.data(), uint32_t(lead_) * 4);
    // Only now, with the silence queued, so that the first buffer the device takes is full.
    sdl().SDL_PauseAudioDevice(device_, 0);
}

// ---- streams' devices ----------------------------------------------------

class AudioOutput::StreamDevice final : public qelmedia::StreamSoundDevice {
public:
    // startFrame is the output's position when the stream opens. The clock starts there, in
    // milliseconds, while the ring starts later by the frames the resampling filter holds back.
    StreamDevice(AudioOutput& out, int32_t rate, int32_t channels, int32_t bits, int64_t startFrame)
        : out_(&out), rate_(rate), channels_(channels), bits_(bits),
          ringStart_(startFrame + filterDelayFrames(rate)), clock_(double(startFrame) / 44.1) {
        resampler_.restart(rate);
    }
    bool start() override {
        // Not while an interruption holds the session; the end of one
        // starts the output again.
        if (qelmedia::AudioSession::shared().interrupted()) return false;
        std::lock_guard<std::mutex> g(outLock_);
        // Resumes the whole output, not this stream alone; a detached device answers false.
        return out_ && (!out_->halted() || out_->restart());
    }
    void stop() override {}
    bool halted() const override {
        std::lock_guard<std::mutex> g(outLock_);
        return !out_ || out_->halted();
    }
    // Null bytes stand for count bytes of silence, which still take up their time in the ring.
    // Bytes short of a whole frame at the end are left out.
    void play(const uint8_t* bytes, int32_t count) override {
        const int32_t bpf = channels_ * bits_ / 8;
        const int32_t frames = count / bpf;
        stereo_.resize(size_t(frames) * 2);
        for (int32_t i = 0; i < frames; ++i) {
            int16_t l = 0, r = 0;
            if (bytes) {
                const uint8_t* f = bytes + size_t(i) * size_t(bpf);
                if (bits_ == 8) {
                    // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0
                    // and 255 becomes 32512. Mono goes to both sides.
                    l = int16_t((int(f[0]) - 128) << 8);
                    r = channels_ == 2 ? int16_t((int(f[1]) - 128) << 8) : l;
                } else {
                    std::memcpy(&l, f, 2);
                    if (channels_ == 2) std::memcpy(&r, f + 2, 2);
                    else r = l;
                }
            }
            stereo_[2 * size_t(i)] = l;
            stereo_[2 * size_t(i) + 1] = r;
        }
        std::lock_guard<std::mutex> g(ringLock_);
        resampler_.push(stereo_.data(), size_t(frames), ring_);
    }
    void bind(qelmedia::StreamAudioQueue* queue) override {
        std::lock_guard<std::mutex> g(bindLock_);
        queue_ = queue;
    }
    void detach() {
        std::lock_guard<std::mutex> g(outLock_);
        out_ = nullptr;
    }
    qelmedia::SoundClock* clock() { return &clock_; }
    // Plays up to the end of [from, from + count) and adds those frames
    // into out. The queue plays no further than the output's time, so a
    // buffer it refills finds what was delivered up to then: the widening
    // filter's look-ahead is heard as the device's latency instead.
    void mixInto(int16_t* out, int64_t from, int32_t count) {
        {
            // Held through catchUp, so a bind from another thread returns only when the old queue
            // is no longer in use here.
            std::lock_guard<std::mutex> g(bindLock_);
            if (queue_) {
                clock_.set(double(from + count) / 44.1);
                queue_->catchUp();
            }
        }
        // Taken only after catchUp, since play locks it as well and may run inside that call.
        std::lock_guard<std::mutex> g(ringLock_);
        const int64_t have = int64_t(ring_.size() / 2);
        for (int32_t i = 0; i < count && out; ++i) {
            const int64_t at = from + i - ringStart_;
            // Frames before the ring's start or past what was delivered add nothing.
            if (at < 0 || at >= have) continue;
            for (int c = 0; c < 2; ++c) {
                // Summed in 32 bits and then limited: 30000 + 10000 gives 32767 instead of
                // wrapping.
                const int32_t sum = int32_t(out[2 * i + c]) + ring_[size_t(at) * 2 + size_t(c)];
                out[2 * i + c] = int16_t(std::clamp(sum, -32768, 32767));
            }
        }
        // Passed frames are dropped even without an out buffer. With ringStart_ 1000 and 500
        // frames held, a call from 900 for 300 drops 200 and moves the start to 1200. The start
        // never goes beyond what was delivered, so samples that come late keep their place and the
        // part already passed is skipped.
        const int64_t done = std::clamp<int64_t>(from + count - ringStart_, 0, have);
        ring_.erase(ring_.begin(), ring_.begin() + ptrdiff_t(done * 2));
        ringStart_ += done;
    }

private:
    // The output frames the widening filter holds back: its half length
    // at the stream's rate, and one more for the interpolation's step.
    static int64_t filterDelayFrames(int32_t rate) {
        // At 22050 Hz one input sample spans two output frames, so the delay is twice kHalfTaps
        // plus one.
        return rate > 0 ? int64_t(std::ceil(double(qelmedia::BandLimitedResampler::kHalfTaps) * 44100.0 / rate)) + 1
                        : 0;
    }
    // outLock_ guards out_, which detach clears; bindLock_ guards queue_; ringLock_ guards the
    // ring, its start and the resampler.
    mutable std::mutex outLock_;
    AudioOutput* out_;
    const int32_t rate_, channels_, bits_;
    std::mutex bindLock_;
    qelmedia::StreamAudioQueue* queue_ = nullptr;
    std::mutex ringLock_;
    std::vector<int16_t> ring_; // 44100 Hz stereo from output frame ringStart_
    int64_t ringStart_;
    qelmedia::BandLimitedResampler resampler_;
    std::vector<int16_t> stereo_;
    qelmedia::SteppedSoundClock clock_;
};

qelmedia::StreamSoundHost::Device AudioOutput::makeDevice(int32_t rate, int32_t channels, int32_t bits) {
    auto device = std::make_shared<StreamDevice>(*this, rate, channels, bits, written_);
    std::lock_guard<std::mutex> g(streamsLock_);
    streams_.push_back(device);
    // The clock is a member of the device, so its pointer is good only while the device lives.
    return {device, device->clock()};
}

void AudioOutput::releaseDevice(const std::shared_ptr<qelmedia::StreamSoundDevice>& device) {
    std::lock_guard<std::mutex> g(streamsLock_);
    streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                  [&](const std::shared_ptr<StreamDevice>& d) { return d == device; }),
                   streams_.end());
}

void AudioOutput::detachStreams() {
    // A stream that outlives the output plays into nothing.
    std::lock_guard<std::mutex> g(streamsLock_);
    for (const auto& d : streams_) d->detach();
    streams_.clear();
}

size_t AudioOutput::streamDevices() const {
    std::lock_guard<std::mutex> g(streamsLock_);
    return streams_.size();
}

void AudioOutput::mixStreams(int16_t* frames, int32_t count) {
    // The copied pointers keep each device alive through the mix even if releaseDevice drops it
    // meanwhile.
    std::vector<std::shared_ptr<StreamDevice>> streams;
    {
        std::lock_guard<std::mutex> g(streamsLock_);
        streams = streams_;
    }
    // Outside the list's lock: a stream opening or closing meanwhile waits
    // for nothing here.
    for (const auto& d : streams) d->mixInto(frames, written_, count);
}

void AudioOutput::write(const int16_t* frames, int32_t count) {
    if (count <= 0) return;
    if (streamDevices() > 0) {
        // The caller's frames are const, so the mix is made in a copy.
        withStreams_.assign(frames, frames + size_t(count) * 2);
        mixStreams(withStreams_.data(), count);
        frames = withStreams_.data();
    }
    // Advanced after the mix, which takes written_ as the position of the first frame.
    written_ += count;
    if (kind_ == Kind::Wav && file_) {
        std::fwrite(frames, 4, size_t(count), file_);
    } else if (kind_ == Kind::Sdl && device_) {
        sdl().SDL_QueueAudio(device_, frames, uint32_t(count) * 4);
    }
}

void AudioOutput::halt() {
    if (halted_ || !running()) return;
    halted_ = true;
    // Pausing leaves the queue in place, and restart goes on from there.
    if (kind_ == Kind::Sdl && device_) sdl().SDL_PauseAudioDevice(device_, 1);
}

bool AudioOutput::restart() {
    if (!running()) return false;
    halted_ = false;
    if (kind_ == Kind::Sdl && device_) sdl().SDL_PauseAudioDevice(device_, 0);
    return true;
}

// Passes time without sound: a WAV file gets the gap as silence, an SDL device gets nothing
// queued.
void AudioOutput::skip(int32_t count) {
    if (count <= 0) return;
    // The streams' queues pass the time too (halted, in silence).
    mixStreams(nullptr, count);
    if (kind_ == Kind::Wav && file_) {
        const std::vector<int16_t> silence(size_t(std::min(count, 4096)) * 2, 0);
        // Written in blocks of at most 4096 frames: 10000 become 4096, 4096 and 1808.
        for (int32_t left = count; left > 0; left -= 4096)
            std::fwrite(silence.data(), 4, size_t(std::min(left, 4096)), file_);
    }
    written_ += count;
}

void AudioOutput::setIdlePump(std::function<void()> pump) {
    // The old helper must be gone before pump_ is replaced, as it calls it. A null pump only
    // removes the helper.
    stopHelper();
    if (kind_ != Kind::Sdl || !pump) return;
    pump_ = std::move(pump);
    quit_ = false;
    helper_ = std::thread([this] {
        std::unique_lock<std::mutex> hold(idleLock_);
        while (!quit_) {
            if (!idle_) {
                // A wake-up proves nothing by itself; the loop tests both flags again.
                idleWake_.wait(hold);
                continue;
            }
            // Runs with idleLock_ held, so endIdle returns only after a pump in progress has
            // finished. The pump must not call beginIdle or endIdle, which take the same lock.
            pump_();
            idleWake_.wait_for(hold, std::chrono::milliseconds(4));
        }
    });
}

void AudioOutput::beginIdle() {
    if (!helper_.joinable()) return;
    std::lock_guard<std::mutex> hold(idleLock_);
    idle_ = true;
    idleWake_.notify_all();
}

void AudioOutput::endIdle() {
    if (!helper_.joinable()) return;
    std::lock_guard<std::mutex> hold(idleLock_);
    idle_ = false;
}

void AudioOutput::stopHelper() {
    if (helper_.joinable()) {
        {
            // Changing the flags under the lock keeps the helper from missing the wake-up between
            // its test and its wait. The lock is released before the join because the helper needs
            // it to leave that wait.
            std::lock_guard<std::mutex> hold(idleLock_);
            quit_ = true;
            idle_ = false;
            idleWake_.notify_all();
        }
        helper_.join();
    }
    pump_ = nullptr;
}

void AudioOutput::close() {
    stopHelper();
    if (kind_ == Kind::Wav && file_) {
        const int64_t bytes = written_ * 4;
        uint8_t h[44];
        // The limit keeps the header's 36 + bytes within 32 bits: 0xFFFFFFD3 + 36 is 0xFFFFFFF7.
        wavHeader(h, uint32_t(bytes > 0xFFFFFFD3LL ? 0xFFFFFFD3LL : bytes));
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file_);
        std::fclose(file_);
        file_ = nullptr;
    }
    // A device that was never started is still paused and its queue would not drain, so the wait
    // applies only after start.
    if (kind_ == Kind::Sdl && device_) {
        // What is queued plays out (at most a second's worth is waited for).
        for (int i = 0; started_ && i < 100 && sdl().SDL_GetQueuedAudioSize(device_) > 0; ++i) sdl().SDL_Delay(10);
        sdl().SDL_CloseAudioDevice(device_);
        device_ = 0;
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // written_ keeps its count until the next open sets it to 0.
    kind_ = Kind::None;
    started_ = false;
    halted_ = false;
    lead_ = 0;
}

} // namespace qelapp

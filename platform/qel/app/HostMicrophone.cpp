/*
 * Stands in for a microphone with a sine tone or a WAV file's sound, handed out in fixed-size
 * chunks as a clock passes. Configuring picks the sound; an opened input joins the owner's list,
 * and each pump turns the time elapsed since that input's start into whole chunks on its queue. A
 * capture thread takes them from there by polling. Samples are worked out from their index alone,
 * so a late pump yields the same sound as a prompt one. Two locks are involved, the owner's for
 * the list and each input's for its queue, and they nest in that order only.
 */
#include "platform/qel/app/HostMicrophone.h"

#include "media/codecs/AudioSession.h"

#include "media/AvLib.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace qelapp {

using qelmedia::av;

namespace {

// Files past this are refused rather than read whole.
constexpr uint64_t kMaxWavBytes = uint64_t(1) << 30;
// The tone's peak: a quarter of full scale.
constexpr double kToneAmplitude = 8192;

// Put together byte by byte, so neither the host's byte order nor the pointer's alignment matters:
// 44 AC 00 00 gives 44100.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

// Walks the chunks up to the data, then turns each frame into one 16-bit sample. The members
// samples and rate are set only once every check has passed.
bool WavSound::read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned.
    if (size < 0 || uint64_t(size) > kMaxWavBytes) {
        error = path + ": too large for a microphone's sound";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and is turned down by the header check below.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a RIFF WAVE file";
        return false;
    }
    int32_t channels = 0, bits = 0, encoding = 0;
    uint32_t sampleRate = 0;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    size_t at = 12;
    // Eight bytes are a chunk's tag and length; fewer left over end the walk.
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint32_t length = le32(chunk + 4);
        const size_t body = at + 8;
        const size_t room = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both are tested because length is only the file's claim, while room is what was
            // really read. The last field used, the bit depth, ends at byte 16.
            if (length < 16 || room < 16) {
                error = path + ": its format chunk is cut short";
                return false;
            }
            const uint8_t* f = bytes.data() + body;
            encoding = le16(f);
            channels = le16(f + 2);
            sampleRate = le32(f + 4);
            bits = le16(f + 14);
            // The extensible form names its encoding in the sub-format.
            if (encoding == 0xFFFE && length >= 40 && room >= 40) encoding = le16(f + 24);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.data() + body;
            dataBytes = length;
            if (dataBytes > room) {
                warning = path + ": the data chunk is cut short; its first " + std::to_string(room) + " bytes are used";
                dataBytes = room;
            }
            // The walk ends at the data, so a format chunk placed after it is not seen.
            break;
        }
        // Tested before moving on, so that at cannot run far past the end on a false length.
        if (length > room) break;
        // Chunks are padded to an even size: a 5-byte body starting at 44 puts the next chunk at
        // 50.
        at = body + length + (length & 1);
    }
    if (!haveFormat) {
        error = path + ": no format chunk before the data";
        return false;
    }
    if (!data) {
        error = path + ": no data chunk";
        return false;
    }
    const bool pcm = encoding == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = encoding == 3 && (bits == 32 || bits == 64);
    if (!pcm && !floats) {
        error = path + ": encoding " + std::to_string(encoding) + " with " + std::to_string(bits) +
                "-bit samples is not PCM";
        return false;
    }
    // At least one channel keeps frameBytes above zero for the division below, and the rate's
    // upper bound makes it fit an int32_t.
    if (channels < 1 || channels > 32 || sampleRate < 1000 || sampleRate > 384000) {
        error = path + ": " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                " Hz is no sound a microphone gives";
        return false;
    }
    rate = int32_t(sampleRate);
    const size_t frameBytes = size_t(channels) * size_t(bits / 8);
    // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames, with 2 bytes
    // left over.
    const size_t frames = dataBytes / frameBytes;
    samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int32_t c = 0; c < channels; ++c) {
            const uint8_t* p = data + i * frameBytes + size_t(c) * size_t(bits / 8);
            double v = 0;
            if (floats) {
                if (bits == 32) {
                    float f;
                    uint32_t w = le32(p);
                    std::memcpy(&f, &w, 4);
                    v = f;
                } else {
                    double d;
                    uint64_t w = uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
                    std::memcpy(&d, &w, 8);
                    v = d;
                }
                // NaN and infinities become silence, as they would spoil the sum. Full scale 1.0
                // gives 32768, one too many for 16 bits, which the clamp after averaging brings to
                // 32767.
                v = std::isfinite(v) ? std::clamp(v, -1.0, 1.0) * 32768.0 : 0;
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned around 128: 0 gives -32768, 128 gives 0 and 255
                // gives 32512.
                v = (int32_t(p[0]) - 128) * 256;
            } else if (bits == 16) {
                v = int16_t(le16(p));
            } else if (bits == 24) {
                // The three bytes go to the top of the word so that the shift back down extends
                // the sign: FF FF FF becomes -1, not 16777215. The division keeps the fraction for
                // the average.
                v = double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 256;
            } else {
                v = double(int32_t(le32(p))) / 65536;
            }
            sum += v;
        }
        // Channels are averaged, not added, so loud stereo does not clip: 1000 and 3000 give 2000.
        samples[i] = int16_t(std::clamp(std::lrint(sum / channels), -32768L, 32767L));
    }
    return true;
}

// ---- Input ------------------------------------------------------------------

class HostMicrophoneInput final : public qelmedia::MicrophoneInput {
public:
    HostMicrophoneInput(qelmedia::CoreMicrophone& device, HostMicrophones& owner)
        : MicrophoneInput(device), owner_(owner) {
        qelmedia::AudioSession::shared().init();
    }
    // The owner and the audio session hold bare pointers to this input; close takes both back
    // before it goes.
    ~HostMicrophoneInput() override { close(); }

    bool open(int32_t chunkBytes) override {
        // Reopening starts from a closed state, so the input is not listed or counted by the
        // session twice.
        close();
        // Less than one 16-bit sample would make chunk_ zero, and pump's count would not advance.
        if (chunkBytes < 2) return false;
        if (!listening_) {
            qelmedia::AudioSession::shared().addInterruptionListener(&HostMicrophoneInput::onInterruption, this);
            listening_ = true;
        }
        // Recording puts the session in play and record while it runs.
        if (qelmedia::AudioSession::shared().inputStarted() != 0) return false;
        {
            std::lock_guard<std::mutex> g(lock_);
            chunk_ = chunkBytes / 2;
            rate_ = device_.captureSampleRate();
            // Sample 0 falls at the last pump's time, so the first chunk is due one chunk's length
            // after it.
            startMs_ = owner_.nowMs_.load();
            produced_ = 0;
            taken_ = 0;
            handling_ = false;
            filled_.clear();
            open_ = true;
        }
        // Called with lock_ released: pump takes the owner's lock first and then this one, and the
        // reverse order here could deadlock.
        owner_.opened(this);
        return true;
    }

    // Polled by the capture thread. Returns 0 once a stop is requested, else 1, with gotData
    // telling whether a chunk was copied; samples must have room for chunk_ of them.
    int read(int16_t* samples, bool& gotData, TSafeThread& thread) override {
        gotData = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Back for more: the buffer taken last has been handled.
            handling_ = false;
        }
        // Wakes waitFor, which may be waiting for this last buffer to be handled.
        owner_.changed_.notify_all();
        if (thread.isStopRequested()) return 0;
        std::unique_lock<std::mutex> g(lock_);
        if (filled_.empty()) {
            // Released before sleeping, so that pump can fill the queue meanwhile.
            g.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        }
        std::copy(filled_.front().begin(), filled_.front().end(), samples);
        filled_.pop_front();
        ++taken_;
        // The queue may now be empty, yet the sound is still being worked on; settled stays false
        // until the next read or a close.
        handling_ = true;
        gotData = true;
        return 1;
    }

    void close() override {
        if (listening_) {
            qelmedia::AudioSession::shared().removeInterruptionListener(&HostMicrophoneInput::onInterruption, this);
            listening_ = false;
        }
        bool was;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Remembered so that a repeated close, or one after a failed open, does not stop a
            // session input that was not started.
            was = open_;
            open_ = false;
            halted_ = false;
            filled_.clear();
            handling_ = false;
        }
        if (was) {
            // Also outside lock_, for the same lock order as in open.
            owner_.closed(this);
            qelmedia::AudioSession::shared().inputStopped();
        }
    }

    // The time of the end of the last buffer taken.
    uint32_t nowMs() override {
        std::lock_guard<std::mutex> g(lock_);
        // taken_ counts buffers, not samples: 3 buffers of 1024 at 8000 Hz, started at 1000 ms,
        // give 1384.
        return uint32_t(std::llround(startMs_ + double(taken_ * chunk_) * 1000.0 / rate_));
    }

    // The system halts the input queue: what arrives meanwhile is lost.
    void halt() {
        std::lock_guard<std::mutex> g(lock_);
        // Chunks already queued can still be read; only pump stops adding.
        if (open_) halted_ = true;
    }

    // At the end of an interruption a running input makes the session
    // active again and starts its queue anew: the sound arrives from then
    // on, the time between lost.
    static void onInterruption(void* client, int32_t state) {
        auto* in = static_cast<HostMicrophoneInput*>(client);
        // State 0 is the interruption's end; its beginning reaches the inputs through halt.
        if (state != 0) return;
        std::lock_guard<std::mutex> g(in->lock_);
        if (!in->open_ || !in->halted_) return;
        qelmedia::AudioSession::shared().setActive(true);
        in->halted_ = false;
        // Counted on from the restart's time (the clock's at the last pump).
        in->startMs_ = in->owner_.nowMs_.load() - double(in->produced_) * 1000.0 / in->rate_;
    }

    void pump(double nowMs) {
        std::lock_guard<std::mutex> g(lock_);
        if (!open_ || halted_) return;
        // Samples that should exist by now: 100 ms at 8000 Hz is 800, which with chunks of 256
        // makes three, the other 32 waiting for a later pump.
        const int64_t due = int64_t(std::floor((nowMs - startMs_) * rate_ / 1000.0));
        // A full queue leaves produced_ where it is, so a slow reader gets the rest at later pumps
        // instead of losing it.
        while (produced_ + chunk_ <= due && filled_.size() < 256) {
            std::vector<int16_t> c(static_cast<size_t>(chunk_));
            for (int32_t i = 0; i < chunk_; ++i) c[size_t(i)] = owner_.sampleAt(produced_ + i, rate_);
            produced_ += chunk_;
            filled_.push_back(std::move(c));
        }
    }

    // True when the capture thread has nothing left to take or handle; a closed input counts as
    // settled so that it holds nobody up.
    bool settled() {
        std::lock_guard<std::mutex> g(lock_);
        return !open_ || (filled_.empty() && !handling_);
    }

private:
    HostMicrophones& owner_;
    // Guards the queue and the counters below, which the pumping and capture threads share.
    // listening_ is used outside it, by open and close.
    std::mutex lock_;
    // The nonzero rate keeps nowMs from dividing by zero before the first open.
    int32_t chunk_ = 0, rate_ = 8000;
    double startMs_ = 0;
    int64_t produced_ = 0, taken_ = 0;
    bool handling_ = false, open_ = false;
    bool listening_ = false, halted_ = false;
    std::deque<std::vector<int16_t>> filled_;
};

// ---- Devices ----------------------------------------------------------------

HostMicrophones::~HostMicrophones() { stopAll(); }

bool HostMicrophones::configure(const std::string& spec, std::string& error, std::string& warning) {
    kind_ = Kind::None;
    if (spec.rfind("tone:", 0) == 0) {
        const std::string hz = spec.substr(5);
        char* end = nullptr;
        const double v = std::strtod(hz.c_str(), &end);
        // *end refuses trailing text such as "440Hz", and !(v > 0) refuses NaN as well as zero and
        // negatives.
        if (hz.empty() || *end || !(v > 0) || v > 22050) {
            error = "--mic tone:HZ takes a frequency above 0 and up to 22050";
            return false;
        }
        toneHz_ = v;
        kind_ = Kind::Tone;
        return true;
    }
    if (spec.rfind("wav:", 0) == 0) {
        // Read into a local, so a failed read leaves the earlier wav_ whole.
        WavSound sound;
        if (!sound.read(spec.substr(4), error)) return false;
        warning = sound.warning;
        wav_ = std::move(sound);
        std::lock_guard<std::mutex> g(resampledLock_);
        // The cached versions were made from the previous file.
        resampled_.clear();
        kind_ = Kind::Wav;
        return true;
    }
    error = "--mic takes tone:HZ or wav:FILE";
    return false;
}

std::unique_ptr<qelmedia::MicrophoneInput> HostMicrophones::makeInput(qelmedia::CoreMicrophone& device) {
    return std::make_unique<HostMicrophoneInput>(device, *this);
}

// Depends on the index and rate alone. A 1000 Hz tone at 8000 Hz has index 2 a quarter cycle in,
// giving the peak 8192, and index 10 gives the same.
int16_t HostMicrophones::sampleAt(int64_t index, int32_t rate) const {
    if (kind_ == Kind::Tone) {
        // Whole cycles are left out of the phase, so the sine stays exact however long it runs.
        const double cycles = std::fmod(toneHz_ * double(index), double(rate)) / double(rate);
        return int16_t(std::lrint(kToneAmplitude * std::sin(2 * M_PI * cycles)));
    }
    if (kind_ == Kind::Wav && index >= 0) {
        const std::vector<int16_t>& sound = wavAt(rate);
        return size_t(index) < sound.size() ? sound[size_t(index)] : 0;
    }
    return 0;
}

const std::vector<int16_t>& HostMicrophones::wavAt(int32_t rate) const {
    if (rate == wav_.rate || rate <= 0 || wav_.samples.empty()) return wav_.samples;
    // Held through the conversion, so a second caller at the same rate waits for the result
    // instead of making it again. The returned reference outlives the lock because map entries do
    // not move when others are added; configure's clear ends it.
    std::lock_guard<std::mutex> g(resampledLock_);
    auto it = resampled_.find(rate);
    if (it != resampled_.end()) return it->second;
    // Brought to the capture rate as a device's converter would: filtered,
    // so that nothing above the new rate's half folds back into the sound.
    std::vector<int16_t> out;
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // If the resampler cannot be set up, out stays empty and is cached so, which sampleAt turns
    // into silence.
    if (av().swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, rate, &mono, AV_SAMPLE_FMT_S16, wav_.rate, 0, nullptr) >= 0 &&
        av().swr_init(swr) >= 0) {
        // In pieces, so that the scratch stays small whatever the file's length.
        constexpr size_t kPiece = 65536;
        std::vector<int16_t> scratch;
        for (size_t at = 0;; at += kPiece) {
            // Past the last sample, null input drains what the filter still holds. 150000 samples
            // go in as 65536, 65536 and 18928, then flushing passes run until one yields nothing.
            const bool flush = at >= wav_.samples.size();
            const int in = flush ? 0 : int(std::min(kPiece, wav_.samples.size() - at));
            const int room = av().swr_get_out_samples(swr, in) + 16;
            scratch.resize(size_t(room));
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(scratch.data())};
            const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(wav_.samples.data() + (flush ? 0 : at))};
            const int got = av().swr_convert(swr, dst, room, flush ? nullptr : src, in);
            if (got > 0) out.insert(out.end(), scratch.begin(), scratch.begin() + got);
            if (flush && got <= 0) break;
            if (got < 0) break;
        }
    }
    av().swr_free(&swr);
    return resampled_.emplace(rate, std::move(out)).first->second;
}

void HostMicrophones::opened(HostMicrophoneInput* input) {
    {
        std::lock_guard<std::mutex> g(lock_);
        inputs_.push_back(input);
    }
    changed_.notify_all();
}

void HostMicrophones::closed(HostMicrophoneInput* input) {
    {
        // pump holds this lock while it walks the list, so once this returns no pump is still
        // using the input.
        std::lock_guard<std::mutex> g(lock_);
        inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
    }
    changed_.notify_all();
}

void HostMicrophones::pump(double nowMs, int32_t waitMs) {
    // Comes before the clock moves: an input opening now is stamped with the previous pump's time
    // and so gets this tick's sound too.
    if (waitMs > 0) waitFor(true, waitMs);
    nowMs_ = nowMs;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (HostMicrophoneInput* in : inputs_) in->pump(nowMs);
    }
    if (waitMs > 0) waitFor(false, waitMs);
}

void HostMicrophones::haltInputs() {
    std::lock_guard<std::mutex> g(lock_);
    for (HostMicrophoneInput* in : inputs_) in->halt();
}

// Waits until every capturing device has an open input and, unless opening is set, until those
// inputs are settled as well. Running out of time is not reported; the caller simply goes on.
void HostMicrophones::waitFor(bool opening, int32_t timeoutMs) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> g(lock_);
    auto settled = [&] {
        // A device whose thread runs without an open input is still opening
        // (or failing to).
        size_t capturing = 0;
        for (qelmedia::CoreMicrophone* d : devices())
            if (d->capturing()) ++capturing;
        if (inputs_.size() < capturing) return false;
        if (opening) return true;
        for (HostMicrophoneInput* in : inputs_)
            if (!in->settled()) return false;
        return true;
    };
    // Waits in slices of 2 ms, since a device can stop capturing, or an input settle, without a
    // notice that is sure to be caught. The wait releases lock_, which opened and closed need.
    while (!settled() && std::chrono::steady_clock::now() < giveUp)
        changed_.wait_until(g, std::min(giveUp, std::chrono::steady_clock::now() + std::chrono::milliseconds(2)));
}

} // namespace qelapp

/*
 * Turns a recording device's samples into encoded audio messages on a capture thread, and keeps
 * the list of devices. Setters store values under settingsLock_; a change of format is only left
 * in pendingFormat_, and captureLoop() applies it at its next buffer by closing and reopening the
 * input. From there a buffer passes through gain, level, time stamp, silence test, sample store,
 * encode() and deliver(). updateCapture() counts what the sinks want and starts or joins the
 * thread. instanceLock_ guards the sink list and is held while sinks are called, so a sink must
 * not call back into a function that takes it.
 */
#include "media/codecs/Microphone.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include "media/codecs/G711Concealer.h"
#include "media/codecs/Nellymoser.h"
#include "platform/base/PlatformClock.h"

namespace qelmedia {

namespace {

// The sample-data block stops growing here; buffers that do not fit are dropped.
constexpr size_t kMaxSampleDataBytes = 2048000;

// Picks the codecs whose buffer size grows with the frames per packet; the Nellymoser sizes in
// formatOf() are fixed.
bool isSpeexOrG711(const std::string& codec) { return codec == "speex" || codec == "pcma" || codec == "pcmu"; }

} // namespace

// The cut to 32 bits wraps after about 49.7 days, so users of this clock compare times by signed
// difference, not with < or >.
uint32_t MicrophoneInput::nowMs() { return uint32_t(getTickCountMs()); }

// ---- Formats ----------------------------------------------------------------

void CoreMicrophone::rateFor(int32_t kHz, int32_t& rate, int32_t& header) {
    // Rounds the request up to the next supported rate: 9 gives 11, and anything above 22 gives
    // 44. The header's high four bits select the case in formatOf(). For the 0x6_ headers, bits 2
    // and 3 also index its rate table.
    if (kHz <= 5) rate = 5, header = 0x62;
    else if (kHz <= 8) rate = 8, header = 0x52;
    else if (kHz <= 11) rate = 11, header = 0x66;
    else if (kHz <= 16) rate = 16, header = 0x42;
    else if (kHz <= 22) rate = 22, header = 0x6A;
    else rate = 44, header = 0x6E;
}

// Derives the buffer length and sample rate from a header byte. For 0x6A the code is (0x6A >> 2) &
// 3 = 2, so a buffer is 256 << 2 = 1024 samples at 22050 Hz, about 46 ms. For 0x82 with 2 frames
// it is 160 samples at 8000 Hz, 20 ms; for 0xB2 with 2 frames it is 640 samples at 16000 Hz, 40
// ms. An unlisted header gets the 8 kHz layout but keeps its own value.
CoreMicrophone::Format CoreMicrophone::formatOf(int32_t header, int32_t framesPerPacket) {
    const int32_t fpp = std::clamp(framesPerPacket, 1, 8);
    switch (header & 0xF0) {
    case 0x40: return {header, 768, 16000};
    case 0x50: return {header, 256, 8000};
    case 0x60: {
        static const int32_t rates[4] = {5512, 11025, 22050, 44100};
        const int code = (header >> 2) & 3;
        return {header, 256 << code, rates[code]};
    }
    case 0x70:
    case 0x80: return {header, 80 * fpp, 8000};
    case 0xB0: return {header, 320 * fpp, 16000};
    default: return {header, 256, 8000};
    }
}

// ---- Device -----------------------------------------------------------------

CoreMicrophone::CoreMicrophone(int32_t index, std::string name, double gainSetting, bool echoSetting,
                               MicrophoneManager& manager)
    : manager_(manager), index_(index), name_(std::move(name)) {
    // The test is false for zero, negative and NaN settings, which all end up muted.
    if (gainSetting > 0) setGain(std::min(gainSetting, 100.0));
    else gain_ = 0, multiplier_ = 0;
    echo_ = echoSetting;
    // Fills the table with small pseudo-random values from -2 to 2, which encode() puts in place
    // of nearly silent Speex frames.
    uint32_t seed = uint32_t(getTickCountMs());
    for (int16_t& s : comfortNoise_) {
        seed = seed * 1103515245u + 12345u;
        s = int16_t(int32_t((seed >> 16) % 5) - 2);
    }
    // The order of the two setRate() calls matters. The first leaves the 11 kHz header 0x66, saved
    // as the format open() falls back to. The second leaves 0x52 pending, so the first open()
    // tries 8 kHz and then 11 kHz.
    setRate(11);
    currentFormat_ = pendingFormat_;
    setRate(8);
    const Format f = formatOf(pendingFormat_, 2);
    captureHeader_ = f.header, captureSamples_ = f.samples, captureRate_ = f.sampleRate;
    captureFramesPerPacket_ = 2;
}

CoreMicrophone::~CoreMicrophone() {
    // The join comes before the destroy calls because the capture thread uses these encoder states
    // in encode().
    thread_.join(2000);
    if (nelly_) nellyDestroyEncoder(nelly_);
    if (speexEncoder_) speex_encoder_destroy(speexEncoder_);
    if (speexPreprocess_) speex_preprocess_state_destroy(static_cast<SpeexPreprocessState*>(speexPreprocess_));
    if (speexBits_) {
        // speex_bits_destroy() releases the buffer inside the struct; the struct itself came from
        // new in encode() and needs its own delete.
        speex_bits_destroy(static_cast<SpeexBits*>(speexBits_));
        delete static_cast<SpeexBits*>(speexBits_);
    }
}

// Records the format wanted without touching the input. The requested rate counts for Nellymoser
// alone; the other codecs overwrite it with their fixed rate and header. settingsLock_ is
// recursive, which setCodec() relies on when it calls here with the lock held.
void CoreMicrophone::setRate(int32_t kHz) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    int32_t rate = 8, header = 0x52;
    rateFor(kHz, rate, header);
    {
        // encoderLock_ keeps the encoder from being freed while encode() is using it on the
        // capture thread. The null pointer makes encode() create a new one for the next Nellymoser
        // buffer.
        std::lock_guard<std::mutex> e(encoderLock_);
        if (nelly_) nellyDestroyEncoder(nelly_);
        nelly_ = nullptr;
    }
    if (codec_ == "speex") rate = 16, header = 0xB2;
    else if (codec_ == "pcmu") rate = 8, header = 0x82;
    else if (codec_ == "pcma") rate = 8, header = 0x72;
    rate_ = rate;
    pendingFormat_ = header;
}

// Compares names without regard to case and changes nothing for an unknown one. Setting the
// current codec again does nothing, so the input isn't reopened for it. Otherwise setRate() works
// out the header again from the present rate: going from Speex at 16 back to Nellymoser gives
// 0x42.
int CoreMicrophone::setCodec(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != "speex" && lower != "nellymoser" && lower != "pcma" && lower != "pcmu") return 1;
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    if (lower != codec_) {
        codec_ = lower;
        setRate(rate_);
    }
    return 0;
}

void CoreMicrophone::setFramesPerPacket(int32_t n) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    if (!isSpeexOrG711(codec_)) return;
    framesPerPacket_ = std::clamp(n, 1, 8);
    // The header may well be the one already in use. It is still set as pending, since only a
    // reopen resizes the buffer to the new frame count.
    pendingFormat_ = codec_ == "speex" ? 0xB2 : codec_ == "pcma" ? 0x72 : 0x82;
}

void CoreMicrophone::setEncodeQuality(int32_t q) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    // Needs no reopen, because encode() passes the quality to Speex again for each message.
    if (codec_ == "speex") quality_ = std::clamp(q, 0, 10);
}

void CoreMicrophone::setNoiseSuppressionLevel(int32_t dB) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    // Positive values become 0, and at 0 encode() skips the preprocessor run altogether.
    if (codec_ == "speex") noiseSuppression_ = std::min(dB, 0);
}

void CoreMicrophone::setEnableVAD(bool on) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    if (codec_ == "speex") vad_ = on;
}

// Maps 0..100 to a factor of 10^(g/50 - 1): 50 leaves samples as they are, 100 multiplies them by
// 10, 25 by about 0.32. The curve would still give 0.1 at zero, so muting needs its own branch.
// The negated comparison sends NaN there too.
void CoreMicrophone::setGain(double g) {
    std::lock_guard<std::recursive_mutex> l(settingsLock_);
    if (!(g >= 0.001)) {
        gain_ = 0, multiplier_ = 0;
        return;
    }
    g = std::min(g, 100.0);
    gain_ = g;
    multiplier_ = float(std::pow(10.0, g / 50 - 1));
}

void CoreMicrophone::setSilenceLevel(double level, int32_t timeoutMs) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    // NaN is replaced before the clamp, which would let it through and make every threshold
    // comparison in captureLoop() false.
    silenceLevel_ = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 100.0);
    // A timeout of -1 asks for the default of 2000 ms; other negative values mean no delay.
    silenceTimeout_ = timeoutMs == -1 ? 2000 : timeoutMs < 0 ? 0 : timeoutMs;
}

// Once a script has chosen, echoFollowsSetting_ stays false and later calls with fromScript false
// are ignored.
void CoreMicrophone::setUseEchoSuppression(bool on, bool fromScript) {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    if (fromScript) {
        echo_ = on;
        echoFollowsSetting_ = false;
    } else if (echoFollowsSetting_) {
        echo_ = on;
    }
}

// The getters lock because the capture thread also writes some of these values: open() corrects
// rate_ and clears pendingFormat_.
int32_t CoreMicrophone::rate() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return rate_; }
std::string CoreMicrophone::codec() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return codec_; }
int32_t CoreMicrophone::framesPerPacket() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return framesPerPacket_; }
int32_t CoreMicrophone::encodeQuality() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return quality_; }
int32_t CoreMicrophone::noiseSuppressionLevel() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return noiseSuppression_; }
bool CoreMicrophone::enableVAD() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return vad_; }
double CoreMicrophone::gain() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return gain_; }
float CoreMicrophone::gainMultiplier() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return multiplier_; }
double CoreMicrophone::silenceLevel() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return silenceLevel_; }
int32_t CoreMicrophone::silenceTimeout() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return silenceTimeout_; }
bool CoreMicrophone::useEchoSuppression() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return echo_; }
int32_t CoreMicrophone::pendingFormat() { std::lock_guard<std::recursive_mutex> g(settingsLock_); return pendingFormat_; }

int32_t CoreMicrophone::activityLevel() {
    const float level = level_.load();
    // A negative level means that no buffer has been measured in the present capture.
    if (level < 0) return -1;
    // The lock keeps close() from resetting input_ between the test and the call. With a maximum
    // of 16384, an average of 4096 reads as 25; the cap at 100 is needed because samples can reach
    // 32767.
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    const int32_t maxLevel = input_ ? input_->maxLevel() : 16384;
    return std::min(100, int32_t(level * 100 / float(maxLevel)));
}

// Adding a sink twice has no effect. The pointer is not owned, and registering alone does not
// start the capture.
void CoreMicrophone::addSink(MicrophoneSink* sink) {
    std::lock_guard<std::mutex> g(instanceLock_);
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void CoreMicrophone::removeSink(MicrophoneSink* sink) {
    {
        // Once this block ends, the capture thread can no longer reach the sink, since it walks
        // the list under the same lock. The lock must be released before updateCapture(), which
        // takes it again.
        std::lock_guard<std::mutex> g(instanceLock_);
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    }
    updateCapture(false);
}

// Adds up the consumers of all sinks, counting a wish for sample data as one more, and matches the
// thread to the sum. With removing set, the leaving consumer is still in the sum, so a sum of 1
// means that nobody remains, while 2 keeps the thread running.
void CoreMicrophone::updateCapture(bool removing) {
    int32_t sum = 0;
    bool wants = false;
    {
        std::lock_guard<std::mutex> g(instanceLock_);
        for (MicrophoneSink* s : sinks_) {
            const bool w = s->wantsSampleData();
            sum += s->consumerCount() + (w ? 1 : 0);
            wants = wants || w;
        }
    }
    // When the wish flips, old samples and the total are dropped, so a new listener starts
    // counting from zero.
    if (wants != sampleDataEnabled_.load()) {
        std::lock_guard<std::mutex> g(sampleLock_);
        sampleDataEnabled_ = wants;
        sampleData_.clear();
        sampleTotal_ = 0;
    }
    const bool stop = removing ? sum < 2 : sum == 0;
    if (stop) {
        // The join happens with instanceLock_ released: the capture thread takes that lock in
        // deliver() and flagActivity() and could not finish while it was held here.
        thread_.join(2000);
    } else if (!thread_.isRunning()) {
        thread_.start(&CoreMicrophone::captureBody, this, kStartRaisedPriority, nullptr);
    }
}

bool CoreMicrophone::capturing() { return thread_.isRunning(); }
bool CoreMicrophone::sampleDataEnabled() { return sampleDataEnabled_.load(); }

// Hands the stored buffer over by swapping, then clears whatever the caller's vector held before.
// The total is not reset, so it keeps counting across calls.
int64_t CoreMicrophone::takeSampleData(std::vector<int16_t>& out) {
    std::lock_guard<std::mutex> g(sampleLock_);
    out.swap(sampleData_);
    sampleData_.clear();
    return sampleTotal_;
}

// ---- Capture ----------------------------------------------------------------

bool CoreMicrophone::open() {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    auto init = [&](int32_t header) {
        const Format f = formatOf(header, framesPerPacket_);
        captureHeader_ = f.header, captureSamples_ = f.samples, captureRate_ = f.sampleRate;
        captureFramesPerPacket_ = framesPerPacket_;
    };
    if (pendingFormat_ != -1) init(pendingFormat_);
    if (!input_) input_ = manager_.makeInput(*this);
    buffer_.assign(size_t(captureSamples_), 0);
    // The chunk size is in bytes, two for each 16-bit sample.
    bool ok = input_ && input_->open(captureSamples_ * 2);
    if (ok) {
        if (pendingFormat_ != -1) currentFormat_ = pendingFormat_;
    } else if (input_) {
        // The pending format was refused, so the last one that opened is tried, with the buffer
        // sized again to match it.
        init(currentFormat_);
        buffer_.assign(size_t(captureSamples_), 0);
        ok = input_->open(captureSamples_ * 2);
    }
    // Cleared after a failure as well; otherwise captureLoop() would close and reopen the input at
    // each buffer.
    pendingFormat_ = -1;
    if (!ok) {
        close();
        return false;
    }
    // Brings rate_ in line with the format really opened, which may be the fallback. In the
    // default case 11025 / 1000 gives 11.
    switch (captureHeader_ & 0xF0) {
    case 0x40: rate_ = 16; break;
    case 0x50:
    case 0x70:
    case 0x80: rate_ = 8; break;
    case 0xB0: rate_ = rate_ <= 8 ? 8 : 16; break;
    default: rate_ = captureRate_ / 1000; break;
    }
    return true;
}

// Releases the input and resets what belongs to one capture, so open() makes a fresh input
// afterwards. settingsLock_ is taken before sampleLock_; code needing both must keep that order.
void CoreMicrophone::close() {
    std::lock_guard<std::recursive_mutex> g(settingsLock_);
    if (input_) {
        input_->close();
        input_.reset();
    }
    runStart_ = 0;
    samplesInRun_ = 0;
    buffer_.clear();
    std::lock_guard<std::mutex> s(sampleLock_);
    sampleData_.clear();
    sampleData_.shrink_to_fit();
    sampleTotal_ = 0;
}

void CoreMicrophone::captureBody(void* self) { static_cast<CoreMicrophone*>(self)->captureLoop(); }

// silent_ must be set before this call, so that a sink reading silent() sees the new state.
void CoreMicrophone::flagActivity() {
    std::lock_guard<std::mutex> g(instanceLock_);
    for (MicrophoneSink* s : sinks_) s->activityChanged();
}

// Body of the capture thread; it runs until read() reports a stop or a reopen fails.
void CoreMicrophone::captureLoop() {
    if (!open()) return;
    // Capture begins as silent, so nothing is encoded until a buffer reaches the silence
    // threshold.
    silent_ = true;
    silenceStarted_ = false;
    while (true) {
        bool got = false;
        if (input_->read(buffer_.data(), got, thread_) != 1) break;
        if (!got) continue;
        {
            std::lock_guard<std::recursive_mutex> g(settingsLock_);
            // The buffer just read belongs to the old format and is dropped; reading resumes with
            // the new size.
            if (pendingFormat_ != -1) {
                close();
                if (!open()) break;
                continue;
            }
        }
        double e = 1.0;
        float multiplier;
        double silenceLevel;
        int32_t timeout;
        {
            // Settings are copied once, so the sample loop runs without the lock and a buffer gets
            // one gain throughout.
            std::lock_guard<std::recursive_mutex> g(settingsLock_);
            if (echo_ && !manager_.outputIdle()) e = 0.5;
            multiplier = multiplier_;
            silenceLevel = silenceLevel_;
            timeout = silenceTimeout_;
        }
        const int32_t n = captureSamples_;
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            // The product is clamped before the cast to 16 bits: a sample of 5000 at factor 10
            // gives 50000 and is stored as 32767, where a bare cast could not represent it.
            const double v = std::trunc(double(multiplier) * e * buffer_[size_t(i)]);
            const int16_t s = int16_t(std::clamp(v, -32768.0, 32767.0));
            buffer_[size_t(i)] = s;
            sum += std::abs(int32_t(s));
        }
        // Dividing by e takes the echo halving out of the reported level. The threshold test
        // further down uses the halved samples, so passing it takes louder sound while echo
        // suppression is at work.
        level_ = float(sum / n / e);

        const uint32_t now = input_->nowMs();
        lastNow_ = now;
        // The stream time moves forward only; the signed difference stays right when the clock
        // wraps.
        if (int32_t(now - streamTime_) > 0) streamTime_ = now;
        // Within a run, stamps follow the count of samples rather than the jitter of the clock.
        // With 256 samples at 8000 Hz and a run begun at 1000, the second buffer is due at 1032: a
        // clock of 1030 is raised to 1032, while 1040 starts a new run at 1040.
        if (runStart_ != 0) {
            const uint32_t d = uint32_t(samplesInRun_ * 1000 / captureRate_);
            if (int32_t(streamTime_ - (runStart_ + d)) < 0) {
                streamTime_ = runStart_ + d;
            } else {
                runStart_ = streamTime_ ? streamTime_ : 1;
                samplesInRun_ = 0;
            }
        } else {
            // Zero in runStart_ means that there is no run, so a real time of 0 is stored as 1.
            runStart_ = streamTime_ ? streamTime_ : 1;
            samplesInRun_ = 0;
        }
        samplesInRun_ += n;

        // A level of 10 with a maximum of 16384 needs an average magnitude of about 1638.
        const double threshold = silenceLevel * input_->maxLevel() / 100;
        if (sum / n >= threshold) {
            if (silent_) {
                silent_ = false;
                flagActivity();
            }
            silenceStarted_ = false;
        } else if (!silent_) {
            // The first quiet buffer only starts the timer. Sound goes on being sent through
            // pauses shorter than the timeout, and a loud buffer resets it.
            if (!silenceStarted_) {
                silenceStarted_ = true;
                silenceStart_ = now;
            } else if (int64_t(now - silenceStart_) >= timeout) {
                silent_ = true;
                flagActivity();
                // The empty message tells consumers that the sound has stopped.
                deliver({}, streamTime_);
            }
        }

        if (sampleDataEnabled_) {
            std::lock_guard<std::mutex> g(sampleLock_);
            // The total also counts silent buffers and those that no longer fit, though neither is
            // stored.
            sampleTotal_ += n;
            if (!silent_ && (sampleData_.size() + size_t(n)) * 2 <= kMaxSampleDataBytes) {
                if (sampleData_.capacity() == 0) sampleData_.reserve(size_t(n) * 4);
                sampleData_.insert(sampleData_.end(), buffer_.begin(), buffer_.begin() + n);
            }
        }

        // Silence ends the run, so the next sound is stamped from the clock and not from samples
        // counted before the pause.
        if (silent_) runStart_ = 0;
        else encode(streamTime_);
    }
    close();
    level_ = -1.0f;
}

// Builds one message: the header byte, then the codec's data. Any early return drops the buffer
// without telling the sinks.
void CoreMicrophone::encode(uint32_t streamTime) {
    std::vector<uint8_t> message;
    const int32_t header = captureHeader_;
    const int32_t n = captureSamples_;
    switch (header & 0xF0) {
    case 0x40:
    case 0x50:
    case 0x60: {
        std::lock_guard<std::mutex> g(encoderLock_);
        // The encoder is created on first use and again after setRate() has destroyed it.
        if (!nelly_ && nellyCreateEncoder(&nelly_) != kNellyOk) return;
        const int32_t blocks = n / kNellyBlockSamples;
        message.resize(1 + size_t(blocks) * kNellyBlockBytes);
        message[0] = uint8_t(header);
        for (int32_t b = 0; b < blocks; ++b) {
            NellyRequest r;
            r.samples = buffer_.data() + b * kNellyBlockSamples;
            r.data = message.data() + 1 + b * kNellyBlockBytes;
            r.dataSize = kNellyBlockBytes;
            if (nellyEncode(nelly_, &r) != kNellyOk) return;
        }
        break;
    }
    case 0x70:
    case 0x80: {
        std::lock_guard<std::recursive_mutex> g(settingsLock_);
        // A switch of format is waiting, so this buffer is dropped; captureLoop() reopens the
        // input after the next read.
        if (pendingFormat_ != -1) return;
        const int32_t count = std::min(n, captureFramesPerPacket_ * 80);
        message.resize(1 + size_t(count));
        message[0] = uint8_t(header);
        // Each sample becomes one byte, so 2 frames of 80 samples make a message of 161 bytes.
        for (int32_t i = 0; i < count; ++i)
            message[size_t(1 + i)] = (header & 0xF0) == 0x70 ? linearToAlaw(buffer_[size_t(i)]) : linearToMulaw(buffer_[size_t(i)]);
        break;
    }
    case 0xB0: {
        std::lock_guard<std::recursive_mutex> g(settingsLock_);
        if (pendingFormat_ != -1) return;
        const int32_t wanted = rate_ * 1000;
        // An encoder's sampling rate has to match rate_. When it doesn't, the preprocessor goes
        // too, as it was built for the old frame size and rate.
        if (speexEncoder_) {
            spx_int32_t have = 0;
            speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &have);
            if (have != wanted) {
                speex_encoder_destroy(speexEncoder_);
                speexEncoder_ = nullptr;
                if (speexPreprocess_) speex_preprocess_state_destroy(static_cast<SpeexPreprocessState*>(speexPreprocess_));
                speexPreprocess_ = nullptr;
            }
        }
        if (!speexEncoder_) {
            speexEncoder_ = speex_encoder_init(speex_lib_get_mode(rate_ != 8 ? SPEEX_MODEID_WB : SPEEX_MODEID_NB));
            if (!speexEncoder_) return;
            spx_int32_t q = quality_, frame = 0, sr = 0, vad = vad_ ? 1 : 0;
            speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &q);
            speex_encoder_ctl(speexEncoder_, SPEEX_GET_FRAME_SIZE, &frame);
            speex_encoder_ctl(speexEncoder_, SPEEX_GET_SAMPLING_RATE, &sr);
            speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &vad);
            speexFrame_ = frame;
            speexRate_ = sr;
            // The preprocessor is optional: if it cannot be created, frames are encoded without
            // noise suppression.
            if (auto* pre = speex_preprocess_state_init(frame, sr)) {
                spx_int32_t on = 1, level = noiseSuppression_;
                speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
                speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DEREVERB, &on);
                speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
                speexPreprocess_ = pre;
            }
        }
        if (!speexBits_) {
            speexBits_ = new SpeexBits;
            speex_bits_init(static_cast<SpeexBits*>(speexBits_));
        }
        SpeexBits* bits = static_cast<SpeexBits*>(speexBits_);
        // Sent again for each message, so changed settings reach an encoder that already exists.
        spx_int32_t q = quality_, vad = vad_ ? 1 : 0;
        speex_encoder_ctl(speexEncoder_, SPEEX_SET_QUALITY, &q);
        speex_encoder_ctl(speexEncoder_, SPEEX_SET_VAD, &vad);
        auto* pre = static_cast<SpeexPreprocessState*>(speexPreprocess_);
        if (pre) {
            spx_int32_t level = noiseSuppression_;
            speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
        }
        // Empties the bits of the previous message; the frames encoded below are packed into one
        // stream.
        speex_bits_reset(bits);
        const int32_t frame = speexFrame_ > 0 ? speexFrame_ : 320;
        std::vector<int16_t> f(static_cast<size_t>(frame));
        // Takes whole frames only: 640 samples with frames of 320 give two passes, at 0 and 320.
        for (int32_t at = 0; at + frame <= n; at += frame) {
            // Works on a copy, because the preprocessor and the comfort noise overwrite the frame.
            std::copy_n(buffer_.begin() + at, frame, f.begin());
            if (pre && noiseSuppression_ < 0) speex_preprocess_run(pre, f.data());
            double meanSquare = 0;
            for (int16_t s : f) meanSquare += double(s) * s;
            meanSquare /= frame;
            // A mean square below 3 is an amplitude of less than about 1.7, which is near silence.
            // The index wraps at 320, so a frame longer than the table repeats it.
            if (meanSquare < 3)
                for (int32_t i = 0; i < frame; ++i) f[size_t(i)] = comfortNoise_[size_t(i % 320)];
            speex_encode_int(speexEncoder_, f.data(), bits);
        }
        const int bytes = speex_bits_nbytes(bits);
        message.resize(1 + size_t(bytes));
        message[0] = uint8_t(header);
        speex_bits_write(bits, reinterpret_cast<char*>(message.data() + 1), bytes);
        break;
    }
    default: return; // raw and ADPCM formats are not sent
    }
    deliver(message, streamTime);
}

void CoreMicrophone::deliver(const std::vector<uint8_t>& message, uint32_t streamTime) {
    // Sinks run with instanceLock_ held, which keeps them registered during the call. One that
    // wants sample data alone has no consumers and is skipped.
    std::lock_guard<std::mutex> g(instanceLock_);
    for (MicrophoneSink* s : sinks_)
        if (s->consumerCount() > 0) s->deliver(message, streamTime);
}

// ---- Device list ------------------------------------------------------------

MicrophoneManager::~MicrophoneManager() { stopAll(); }

int64_t MicrophoneManager::clockMs() { return getTickCountMs(); }

void MicrophoneManager::stopAll() {
    // Each device joins its capture thread as it goes.
    std::vector<std::unique_ptr<CoreMicrophone>> devices;
    {
        // The lock covers just the swap. The devices are destroyed at the end of the function, so
        // joining their threads doesn't block the list. Pointers handed out earlier are dead after
        // that.
        std::lock_guard<std::mutex> g(lock_);
        devices.swap(devices_);
    }
}

// Returns borrowed pointers, including devices marked as removed; the manager still owns them.
std::vector<CoreMicrophone*> MicrophoneManager::devices() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<CoreMicrophone*> out;
    for (auto& d : devices_) out.push_back(d.get());
    return out;
}

CoreMicrophone* MicrophoneManager::findDevice(int32_t index) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& d : devices_)
        if (d->index() == index) return d.get();
    return nullptr;
}

// The gain and echo settings apply to a new device only; one already listed keeps its own.
// findDevice() takes lock_ itself, so it has to be called before the lock here.
CoreMicrophone* MicrophoneManager::findOrCreateDevice(int32_t index, double gain, bool echoSuppression) {
    if (CoreMicrophone* d = findDevice(index)) return d;
    auto device = std::make_unique<CoreMicrophone>(index, deviceName(index), gain, echoSuppression, *this);
    std::lock_guard<std::mutex> g(lock_);
    devices_.insert(devices_.begin(), std::move(device));
    return devices_.front().get();
}

void MicrophoneManager::rescan(double gain, bool echoSuppression,
                               std::vector<std::unique_ptr<CoreMicrophone>>& vanished) {
    std::vector<std::unique_ptr<CoreMicrophone>> fresh;
    // The fresh devices are built before lock_ is taken, one for each index.
    const int32_t n = count();
    for (int32_t i = 0; i < n; ++i)
        fresh.push_back(std::make_unique<CoreMicrophone>(i, deviceName(i), gain, echoSuppression, *this));
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::unique_ptr<CoreMicrophone>> old;
    old.swap(devices_);
    for (std::unique_ptr<CoreMicrophone>& f : fresh) {
        // Entries already matched are null after the move and are passed over, so two devices of
        // the same name pair with two different old ones. If A and B were listed and now only B
        // is, B is kept at index 0 and A vanishes.
        auto match = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<CoreMicrophone>& o) {
            return o && o->index() != -1 && o->name() == f->name();
        });
        if (match == old.end()) {
            devices_.push_back(std::move(f));
            continue;
        }
        // The device seen before stays, at its new index; the duplicate goes.
        (*match)->setIndex(f->index());
        // Keeping the old object preserves its sinks, settings and any running capture.
        devices_.push_back(std::move(*match));
    }
    // Devices marked as removed earlier never match, so each rescan hands them out again for the
    // caller to judge.
    for (std::unique_ptr<CoreMicrophone>& o : old)
        if (o) vanished.push_back(std::move(o));
}

// Takes ownership back, so pointers to the device held by instances stay valid.
void MicrophoneManager::markRemoved(std::unique_ptr<CoreMicrophone> device) {
    if (!device) return;
    device->setIndex(-1);
    std::lock_guard<std::mutex> g(lock_);
    devices_.push_back(std::move(device));
}

} // namespace qelmedia

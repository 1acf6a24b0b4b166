#include "media/codecs/LiveAudioStream.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/codecs/SoundMix.h"
#include "player/TimelineSoundTransform.h"
#include "platform/base/PlatformClock.h"

namespace qelmedia {

namespace {

constexpr int32_t kLiveOutputRate = 44100;
// Room a packet has beyond one block of frames (what a time-scaler may
// give back of the input it held).
constexpr int32_t kLivePacketSlack = 2960;
// Consecutive lost speech packets that are concealed; later ones are silent.
constexpr int32_t kLiveMaxConcealed = 5;
// Below this activity of the speech decoder the jitter buffer's delay is
// updated.
constexpr int32_t kLiveQuietActivity = 30;
// Fetches in a row that found no speech packet, after which the jitter
// buffer starts afresh at the next packet put.
constexpr int32_t kLiveDryMisses = 20;

int32_t liveRateOf(int32_t format) {
    switch (soundCodec(format)) {
    case kCodecNelly8:
    case kCodecAlaw:
    case kCodecMulaw: return 8000;
    case kCodecNelly16:
    case kCodecSpeex: return 16000;
    default: return soundRate(format);
    }
}

// G.711 (A-law or mu-law) comes and is fetched 10 ms at a time, the
// other speech codec 20.
bool liveG711(int32_t codec) { return codec == kCodecAlaw || codec == kCodecMulaw; }
int32_t liveFetchMs(int32_t codec) { return liveG711(codec) ? 10 : 20; }

bool liveSpeechCodec(int32_t format) {
    const int32_t c = soundCodec(format);
    return c == kCodecSpeex || liveG711(c);
}

int64_t liveTickClock(void*) { return getTickCountMs(); }

coreplayer::SoundXform liveReadXform(const uint8_t* p) {
    int32_t v[5];
    for (int i = 0; i < 5; ++i) std::memcpy(&v[i], p + 4 * i, 4);
    coreplayer::SoundXform x;
    x.volume = v[0];
    x.ll = v[1];
    x.lr = v[2];
    x.rl = v[3];
    x.rr = v[4];
    return x;
}

} // namespace

void resampleLinear(int16_t* samples, int32_t count, int32_t outCount) {
    if (!samples || count <= 0 || outCount <= 0 || count == outCount) return;
    const int16_t last = samples[count - 1];
    auto at = [&](int32_t k) {
        const double pos = double(k) * count / outCount;
        const int32_t i = std::min(int32_t(pos), count - 1);
        const int32_t j = std::min(i + 1, count - 1);
        const double frac = pos - i;
        return int16_t(std::lrint(samples[i] + (samples[j] - samples[i]) * frac));
    };
    if (outCount > count) {
        // Growing: every source sample a write needs lies at or before it.
        samples[outCount - 1] = last;
        for (int32_t k = outCount - 2; k >= 0; --k) samples[k] = at(k);
    } else {
        for (int32_t k = 0; k < outCount - 1; ++k) samples[k] = at(k);
        samples[outCount - 1] = last;
    }
}

// ---- band-limited resampling --------------------------------------------

namespace {

// The kernel tabulated at kKernelSteps points per input frame.
constexpr int32_t kKernelSteps = 1024;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

const std::vector<float>& resamplingKernel() {
    static const std::vector<float> table = [] {
        const int32_t half = BandLimitedResampler::kHalfTaps;
        std::vector<float> t(size_t(half * kKernelSteps + 2), 0.0f);
        const double cutoff = 0.97, beta = 9;
        for (size_t i = 0; i < t.size(); ++i) {
            const double d = double(i) / kKernelSteps;
            if (d >= half) break;
            const double x = M_PI * cutoff * d;
            const double sinc = d == 0 ? 1 : std::sin(x) / x;
            const double r = d / half;
            t[i] = float(cutoff * sinc * besselI0(beta * std::sqrt(1 - r * r)) / besselI0(beta));
        }
        return t;
    }();
    return table;
}

} // namespace

void BandLimitedResampler::restart(int32_t rate) {
    rate_ = rate;
    // The filter's first taps reach back before the first frame: silence.
    left_.assign(size_t(kHalfTaps), 0.0f);
    right_.assign(size_t(kHalfTaps), 0.0f);
    position_ = kHalfTaps;
}

void BandLimitedResampler::push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
    if (rate_ == kLiveOutputRate || rate_ <= 0) {
        out.insert(out.end(), stereo, stereo + frames * 2);
        return;
    }
    for (size_t i = 0; i < frames; ++i) {
        left_.push_back(stereo[2 * i]);
        right_.push_back(stereo[2 * i + 1]);
    }
    const std::vector<float>& kernel = resamplingKernel();
    const double step = double(rate_) / kLiveOutputRate;
    while (size_t(position_) + size_t(kHalfTaps) < left_.size()) {
        const size_t at = size_t(position_);
        const double frac = position_ - double(at);
        double l = 0, r = 0;
        for (int32_t k = 1 - kHalfTaps; k <= kHalfTaps; ++k) {
            const double d = std::fabs(frac - k) * kKernelSteps;
            const size_t i = size_t(d);
            if (i + 1 >= kernel.size()) continue;
            const double w = kernel[i] + (kernel[i + 1] - kernel[i]) * (d - double(i));
            l += w * left_[at + size_t(k)];
            r += w * right_[at + size_t(k)];
        }
        out.push_back(int16_t(std::clamp(std::lrint(l), -32768L, 32767L)));
        out.push_back(int16_t(std::clamp(std::lrint(r), -32768L, 32767L)));
        position_ += step;
    }
    // Keep only what the next outputs reach back to.
    const size_t keep = size_t(position_) - size_t(kHalfTaps - 1);
    if (keep > 0) {
        left_.erase(left_.begin(), left_.begin() + long(keep));
        right_.erase(right_.begin(), right_.begin() + long(keep));
        position_ -= double(keep);
    }
}

// ---- the output ---------------------------------------------------------

StreamAudioOutput::StreamAudioOutput(LiveAudioStream& stream) : stream_(stream) {}

StreamAudioOutput::~StreamAudioOutput() { stop(); }

coreplayer::SoundService* StreamAudioOutput::service() const {
    return service_ ? service_ : coreplayer::soundService();
}

bool StreamAudioOutput::start() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        wanted_ = true;
        if (running_ || paused_) return true;
    }
    open();
    return true;
}

void StreamAudioOutput::open() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (opening_ || running_) return;
        opening_ = true;
    }
    openOutput();
    std::lock_guard<std::mutex> hold(lock_);
    opening_ = false;
    if (running_) {
        openLateMs_ = 0;
        openWaitFromMs_ = -1;
    }
}

void StreamAudioOutput::openOutput() {
    // Where the host plays streams beside the mix, every stream (speech
    // too: its buffers are filled as the device reaches them) plays on a
    // queue of its own; elsewhere it is a channel of the mix.
    if (onHostQueue()) {
        openQueue(*streamSoundHost());
        return;
    }
    coreplayer::SoundService* mixer = service();
    if (!mixer) return;
    coreplayer::ScriptSoundPlay play;
    play.source = this;
    play.ownOutput = true;
    play.player = player_;
    play.context = context_;
    {
        std::lock_guard<std::mutex> hold(lock_);
        play.xform = xform_;
    }
    const int32_t id = mixer->playScriptSound(play, nullptr);
    int32_t verdict = 0;
    std::string url;
    {
        std::lock_guard<std::mutex> hold(lock_);
        verdict = verdict_;
        url = url_;
    }
    if (id && verdict) mixer->setChannelAccess(id, verdict, url);
    std::lock_guard<std::mutex> hold(lock_);
    channel_ = id;
    running_ = id != 0;
    device_.clear();
    deviceRead_ = 0;
    resampler_.restart(resampler_.rate());
}

void StreamAudioOutput::openQueue(StreamSoundHost& host) {
    const StreamAudioQueue::Format f = queueFormat();
    StreamSoundHost::Device d = host.makeDevice(f.rate, f.channels, f.bits);
    if (!d.device || !d.clock) return;
    // The queue's first fills take the play list's lock: it is not held here.
    auto queue = std::make_unique<StreamAudioQueue>(*this, *d.device, *d.clock);
    // Speech is fetched from its jitter buffer at the time it is heard.
    queue->setFillAtStart(f.speech);
    if (!queue->open(f)) {
        host.releaseDevice(d.device);
        return;
    }
    d.device->bind(queue.get());
    std::lock_guard<std::mutex> hold(lock_);
    queue_ = std::move(queue);
    hostDevice_ = std::move(d.device);
    running_ = true;
}

void StreamAudioOutput::stop() {
    int32_t channel = 0;
    std::deque<AudioPacket*> returned;
    std::unique_ptr<StreamAudioQueue> queue;
    std::shared_ptr<StreamSoundDevice> device;
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue = std::move(queue_);
        device = std::move(hostDevice_);
        wanted_ = false;
        openLateMs_ = 0;
        openWaitFromMs_ = -1;
        channel = channel_;
        channel_ = 0;
        running_ = false;
        returned.swap(playList_);
        headOffset_ = 0;
        device_.clear();
        deviceRead_ = 0;
        silenceOwed_ = 0;
        resampler_.restart(resampler_.rate());
    }
    if (channel)
        if (coreplayer::SoundService* mixer = service()) mixer->stopChannel(channel);
    if (queue) {
        device->bind(nullptr);
        queue->close();
        if (StreamSoundHost* host = streamSoundHost()) host->releaseDevice(device);
    }
    for (AudioPacket* p : returned) stream_.packetReturned(p);
}

void StreamAudioOutput::setTransform(const coreplayer::SoundXform& x) {
    int32_t channel = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const bool same = x.volume == xform_.volume && x.ll == xform_.ll && x.lr == xform_.lr && x.rl == xform_.rl &&
                          x.rr == xform_.rr;
        if (same) return;
        xform_ = x;
        channel = channel_;
    }
    if (channel)
        if (coreplayer::SoundService* mixer = service()) mixer->setChannelTransform(channel, x);
}

void StreamAudioOutput::setAccess(int32_t verdict, const std::string& url) {
    int32_t channel = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        verdict_ = verdict;
        url_ = url;
        channel = channel_;
    }
    if (channel && verdict)
        if (coreplayer::SoundService* mixer = service()) mixer->setChannelAccess(channel, verdict, url);
}

void StreamAudioOutput::pause() { paused_ = true; }

void StreamAudioOutput::openPaused() {
    bool openNow = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        openNow = wanted_ && !running_;
    }
    if (openNow) open();
}

void StreamAudioOutput::resume(bool openNow, int32_t lateMs) {
    paused_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const bool closed = wanted_ && !running_;
        if (closed && !openNow && lateMs > 0 && openLateMs_ <= 0) {
            openLateMs_ = lateMs;
            openWaitFromMs_ = -1;
        }
        openNow = openNow && closed;
    }
    if (openNow) open();
}

void StreamAudioOutput::openIfLate(double hostMs) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (openLateMs_ <= 0) return;
        if (running_ || !wanted_) {
            openLateMs_ = 0;
            openWaitFromMs_ = -1;
            return;
        }
        if (openWaitFromMs_ < 0) {
            openWaitFromMs_ = hostMs;
            return;
        }
        if (hostMs - openWaitFromMs_ < openLateMs_ || paused_) return;
    }
    open();
}

bool StreamAudioOutput::isPaused() const { return paused_; }

bool StreamAudioOutput::isRunning() const {
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

void StreamAudioOutput::enqueuePacket(AudioPacket* packet) {
    // Packets queue while the output is paused too: a paused output plays
    // silence, and what was queued plays once it resumes.
    std::lock_guard<std::mutex> hold(lock_);
    playList_.push_back(packet);
}

size_t StreamAudioOutput::queuedPackets() const {
    std::lock_guard<std::mutex> hold(lock_);
    return playList_.size();
}

StreamAudioQueue::Format StreamAudioOutput::streamFormat() const {
    const int32_t format = stream_.format();
    StreamAudioQueue::Format f;
    f.rate = liveRateOf(format);
    f.channels = soundStereo(format) ? 2 : 1;
    f.bits = soundBytesPerFrame(format) / f.channels * 8;
    f.speech = liveSpeechCodec(format);
    return f;
}

StreamAudioQueue::Format StreamAudioOutput::queueFormat() const {
    StreamAudioQueue::Format f = streamFormat();
    // A stream's queue plays 16-bit stereo: the stream's transform may send
    // a mono sound to one side (a pan), which one channel cannot hold, and
    // scales 16-bit samples. Speech keeps its own format.
    if (!f.speech) {
        f.channels = 2;
        f.bits = 16;
    }
    return f;
}

int32_t StreamAudioOutput::bufferBytes() const { return StreamAudioQueue::bufferBytesFor(streamFormat()); }

bool StreamAudioOutput::onHostQueue() const { return streamSoundHost() != nullptr; }

int32_t StreamAudioOutput::fillQueueBuffer(uint8_t* data, int32_t capacity) {
    const StreamAudioQueue::Format f = queueFormat();
    const uint8_t silence = f.bits == 8 ? 128 : 0;
    // The mix's transform, read before the play list's lock (the mixer
    // takes that lock inside its own when it plays an output as a channel).
    coreplayer::SoundXform global;
    if (coreplayer::SoundService* mixer = service()) global = mixer->globalTransform();
    std::lock_guard<std::mutex> hold(lock_);
    // Speech waits for the estimate's worth of packets, or as long as that
    // since its first one.
    if (running_ && paused_ && stream_.speechWaitOver()) paused_ = false;
    const bool speech = streamFormat().speech;
    if (paused_) {
        // Speech waits in silence of one fetch's span, so that it plays
        // as soon as the wait is over.
        const int32_t bytes = speech ? fetchSpanBytes(capacity) : capacity;
        std::fill(data, data + bytes, silence);
        return bytes;
    }
    if (speech) {
        // Speech is fetched as the buffer starts to play, one packet for
        // this frame; the next is fetched when the device reaches it.
        speechFetches_ = 1;
        takeSpeech(1);
    }
    int32_t bytes = copyPlayList(data, capacity);
    if (bytes == 0 && speech && silenceOwed_ > 0) {
        // An empty fetch is silence of the span it was for, as the jitter
        // buffer counts it.
        bytes = takeOwedSilence(data, capacity, silence);
    } else if (bytes == 0) {
        // Run dry: speech looks again after one fetch's span.
        stream_.ranDry();
        bytes = speech ? fetchSpanBytes(capacity) : capacity / 2 - (capacity / 2) % f.bytesPerFrame();
        std::fill(data, data + bytes, silence);
    } else {
        transformQueueBytes(data, bytes, f, coreplayer::combineSoundXforms(global, xform_));
    }
    if (!speech) takeSpeech();
    return bytes;
}

int32_t StreamAudioOutput::extendQueueBuffer(uint8_t* data, int32_t room) {
    const StreamAudioQueue::Format f = queueFormat();
    coreplayer::SoundXform global;
    if (coreplayer::SoundService* mixer = service()) global = mixer->globalTransform();
    std::lock_guard<std::mutex> hold(lock_);
    // Two fetches a buffer, the second at its own time.
    if (!running_ || paused_ || !f.speech || speechFetches_ >= 2) return 0;
    ++speechFetches_;
    takeSpeech(1);
    int32_t bytes = copyPlayList(data, room);
    if (bytes > 0) transformQueueBytes(data, bytes, f, coreplayer::combineSoundXforms(global, xform_));
    else if (silenceOwed_ > 0) bytes = takeOwedSilence(data, room, f.bits == 8 ? 128 : 0);
    return bytes;
}

int32_t StreamAudioOutput::fetchSpanBytes(int32_t capacity) const {
    const int32_t bpf = queueFormat().bytesPerFrame();
    const int32_t format = stream_.format();
    const int32_t span = liveRateOf(format) * liveFetchMs(soundCodec(format)) / 1000;
    return std::clamp(span * bpf, bpf, std::max(bpf, capacity - capacity % bpf));
}

int32_t StreamAudioOutput::takeOwedSilence(uint8_t* data, int32_t room, uint8_t silence) {
    const int32_t bpf = queueFormat().bytesPerFrame();
    const int32_t bytes = std::min(silenceOwed_ * bpf, room - room % bpf);
    silenceOwed_ = 0;
    std::fill(data, data + bytes, silence);
    return bytes;
}

int32_t StreamAudioOutput::copyPlayList(uint8_t* data, int32_t capacity) {
    const StreamAudioQueue::Format f = queueFormat();
    // The stream's frames, made 16-bit stereo where the queue's format is.
    const StreamAudioQueue::Format own = streamFormat();
    const int32_t streamFormatWord = stream_.format();
    const int32_t inBpf = own.bytesPerFrame(), outBpf = f.bytesPerFrame();
    const bool same = own.channels == f.channels && own.bits == f.bits;
    int32_t bytes = 0;
    while (!playList_.empty()) {
        AudioPacket* p = playList_.front();
        const int32_t left = (p->length - headOffset_) / inBpf;
        int32_t take = left;
        if (bytes + left * outBpf > capacity) {
            // A packet longer than a whole buffer plays across buffers,
            // from the start of each; a shorter one waits for the next.
            if (bytes > 0 || p->length / inBpf * outBpf <= capacity) break;
            take = capacity / outBpf;
            if (take <= 0) break;
        }
        const uint8_t* from = p->data.data() + headOffset_;
        if (same) {
            std::copy_n(from, size_t(take) * size_t(inBpf), data + bytes);
        } else {
            for (int32_t i = 0; i < take; ++i) {
                int16_t l, r;
                soundFramePair(from + size_t(i) * size_t(inBpf), streamFormatWord, l, r);
                std::memcpy(data + bytes + size_t(i) * 4, &l, 2);
                std::memcpy(data + bytes + size_t(i) * 4 + 2, &r, 2);
            }
        }
        bytes += take * outBpf;
        if (take < left) {
            headOffset_ += take * inBpf;
            break;
        }
        headOffset_ = 0;
        playList_.pop_front();
        // A buffer takes every packet that fits, ahead of its time: the
        // stream has run dry only when a buffer finds none.
        stream_.packetPlayed(p, false);
    }
    return bytes;
}

void StreamAudioOutput::transformQueueBytes(uint8_t* data, int32_t bytes, const StreamAudioQueue::Format& f,
                                            const coreplayer::SoundXform& x) {
    if (x.isIdentity() || f.bits != 16) return;
    const int32_t frames = bytes / f.bytesPerFrame();
    std::vector<int16_t> stereo(size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i) {
        int16_t l, r;
        std::memcpy(&l, data + size_t(i) * f.bytesPerFrame(), 2);
        r = l;
        if (f.channels == 2) std::memcpy(&r, data + size_t(i) * 4 + 2, 2);
        stereo[2 * size_t(i)] = l;
        stereo[2 * size_t(i) + 1] = r;
    }
    SoundMix::applyXform(stereo.data(), frames, x);
    for (int32_t i = 0; i < frames; ++i) {
        std::memcpy(data + size_t(i) * f.bytesPerFrame(), &stereo[2 * size_t(i)], 2);
        if (f.channels == 2) std::memcpy(data + size_t(i) * 4 + 2, &stereo[2 * size_t(i) + 1], 2);
    }
}

void StreamAudioOutput::appendSilence(int32_t frames) {
    frames_.assign(size_t(std::max(frames, 1)) * 2, int16_t(0));
    resampler_.push(frames_.data(), frames_.size() / 2, device_);
}

void StreamAudioOutput::widen(const AudioPacket& packet) {
    const int32_t format = packet.format;
    // Another rate: the filter starts again.
    const int32_t rate = liveRateOf(format);
    if (rate != resampler_.rate()) resampler_.restart(rate);
    const int bpf = soundBytesPerFrame(format);
    const int32_t frames = packet.length / bpf;
    frames_.resize(size_t(std::max(frames, 0)) * 2);
    for (int32_t i = 0; i < frames; ++i) {
        const uint8_t* f = packet.data.data() + size_t(i) * bpf;
        int16_t l, r;
        soundFramePair(f, format, l, r);
        frames_[2 * size_t(i)] = l;
        frames_[2 * size_t(i) + 1] = r;
    }
    resampler_.push(frames_.data(), size_t(std::max(frames, 0)), device_);
}

void StreamAudioOutput::fillDeviceBuffer(size_t needed) {
    if (resampler_.rate() == 0) resampler_.restart(liveRateOf(stream_.format()));
    const int32_t room = bufferBytes();
    // Speech is taken from the jitter buffer as the mix reaches it (taken
    // sooner, it would be asked for before it could have arrived).
    if (playList_.empty()) takeSpeech();
    int32_t copied = 0;
    while (!playList_.empty()) {
        AudioPacket* p = playList_.front();
        // A packet larger than a whole buffer still goes, alone. Packets
        // are taken as the mix reaches them: what is not yet heard counts
        // as buffered, and running dry means nothing is left to play.
        if (copied > 0 && (copied + p->length > room || device_.size() / 2 >= needed)) break;
        widen(*p);
        copied += std::max(p->length, 1);
        playList_.pop_front();
        stream_.packetPlayed(p);
    }
    // A speech fetch that found nothing moved the jitter buffer on by its
    // span: that span plays as silence before the next fetch (fetched
    // again at once, the buffer would run ahead of the packets' clock
    // through a quiet stretch, and the next talk spurt would come late to
    // it and be cut up).
    if (playList_.empty() && silenceOwed_ > 0) {
        appendSilence(silenceOwed_);
        silenceOwed_ = 0;
        return;
    }
    if (copied == 0) appendSilence(room / std::max(1, soundBytesPerFrame(stream_.format())) / 2);
    if (device_.size() / 2 < needed) takeSpeech();
}

void StreamAudioOutput::takeSpeech(int32_t most) {
    if (playList_.size() > 4) return;
    for (int32_t k = 0; k < most && playList_.size() < 6; ++k) {
        AudioPacket* p = stream_.speechPacket();
        if (!p) break;
        const int32_t filled = stream_.fillSpeechPacket(p);
        if (filled <= 0) {
            stream_.packetReturned(p);
            if (filled == 0) {
                const int32_t format = stream_.format();
                silenceOwed_ = liveRateOf(format) * liveFetchMs(soundCodec(format)) / 1000;
            }
            break;
        }
        playList_.push_back(p);
    }
}

int32_t StreamAudioOutput::readMixFrames(int16_t* stereo, int32_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    // Speech waits for the estimate's worth of packets, or as long as that
    // since its first one: a talk spurt shorter than that plays all the same.
    if (running_ && paused_ && stream_.speechWaitOver()) paused_ = false;
    if (!running_ || paused_) {
        std::fill(stereo, stereo + size_t(frames) * 2, int16_t(0));
        return frames;
    }
    const size_t needed = deviceRead_ + size_t(frames);
    for (int guard = 0; device_.size() / 2 < needed && guard < 64; ++guard) fillDeviceBuffer(needed);
    const size_t have = std::min(device_.size() / 2 - deviceRead_, size_t(frames));
    std::copy_n(device_.begin() + ptrdiff_t(deviceRead_ * 2), have * 2, stereo);
    std::fill(stereo + have * 2, stereo + size_t(frames) * 2, int16_t(0));
    deviceRead_ += have;
    if (deviceRead_ > 8192) {
        device_.erase(device_.begin(), device_.begin() + ptrdiff_t(deviceRead_ * 2));
        deviceRead_ = 0;
    }
    return frames;
}

int32_t StreamAudioOutput::pullSamples(float* stereo, int32_t frames) {
    std::vector<int16_t> pcm(size_t(frames) * 2);
    const int32_t got = readMixFrames(pcm.data(), frames);
    for (size_t i = 0; i < size_t(got) * 2; ++i) stereo[i] = float(pcm[i]) / 32768.0f;
    return got;
}

// ---- transcoding speech -------------------------------------------------

LiveAudioMessage SpeechTranscoder::transcode(LiveAudioMessage message, bool& changed) {
    changed = false;
    if (message.data.empty()) return message;
    const int32_t header = message.data[0];
    const int32_t codec = soundCodec(header);
    const bool nelly = header >= 0x40 && header <= 0x5f, g711 = header >= 0x70 && header <= 0x8f,
               speex = header >= 0xb0 && header <= 0xbf;
    const bool nellyAny = nelly || soundCodec(header) == kCodecNelly;
    if (!nellyAny && !g711 && !speex) return message;
    const bool created = codec != codec_ || !decoder_;
    if (created) {
        decoder_ = createSoundDecoder(codec);
        codec_ = codec;
    }
    if (!decoder_) return message;
    const bool wide = codec == kCodecNelly16 || speex;
    input_ = SoundInput();
    input_.format = header;
    input_.data = message.data.data() + 1;
    input_.length = int32_t(message.data.size() - 1);
    input_.sampleCount = 0x7fffffff;
    input_.complete = true;
    // Only a new decoder starts afresh: Nellymoser's blocks overlap from
    // one message into the next.
    decoder_->attach(&input_, created, true);
    const int32_t sourceRate = liveRateOf(header), targetRate = wide ? 22050 : 11025;
    int32_t in = 0;
    if (nellyAny) {
        in = input_.length / 64 * 256;
    } else if (g711) {
        in = input_.length / (soundStereo(header) ? 2 : 1);
    } else {
        in = 3528;
    }
    const int32_t out = int32_t(int64_t(in) * targetRate / sourceRate);
    const int channels = g711 && soundStereo(header) ? 2 : 1;
    samples_.assign(size_t(std::max(in * channels, out)) + 1, 0);
    int32_t got = in > 0 ? decoder_->decode(reinterpret_cast<uint8_t*>(samples_.data()), in) : 0;
    if (got < 0) got = 0;
    // Stereo G.711 keeps its left channel.
    if (channels == 2)
        for (int32_t i = 0; i < got; ++i) samples_[size_t(i)] = samples_[size_t(2 * i)];
    const int32_t outCount = int32_t(int64_t(got) * targetRate / sourceRate);
    resampleLinear(samples_.data(), got, outCount);
    LiveAudioMessage pcm;
    pcm.timestamp = message.timestamp;
    pcm.streamId = message.streamId;
    pcm.data.resize(1 + size_t(outCount) * 2);
    pcm.data[0] = uint8_t(wide ? 0x0a : 0x06);
    std::memcpy(pcm.data.data() + 1, samples_.data(), size_t(outCount) * 2);
    changed = true;
    return pcm;
}

// ---- the stream ---------------------------------------------------------

LiveAudioStream::LiveAudioStream(const void* player, const void* owner)
    : player_(player), owner_(owner), output_(*this) {
    input_.format = kCodecNelly8 | 0x2; // Nellymoser 8 kHz 16-bit mono until the first message
    output_.setPlayer(player);
    recreateJitter(20);
    SpeakerManager::instance().add(this);
}

LiveAudioStream::~LiveAudioStream() {
    SpeakerManager::instance().remove(this);
    reset(true);
    std::lock_guard<std::mutex> hold(jitterLock_);
    if (jitter_) jitter_buffer_destroy(jitter_);
    jitter_ = nullptr;
}

void LiveAudioStream::setClock(Clock clock, void* context) {
    std::lock_guard<std::mutex> hold(lock_);
    clock_ = clock;
    clockContext_ = context;
}

int64_t LiveAudioStream::now() { return clock_ ? clock_(clockContext_) : liveTickClock(nullptr); }

void LiveAudioStream::recreateJitter(int32_t step) {
    std::lock_guard<std::mutex> hold(jitterLock_);
    if (jitter_) jitter_buffer_destroy(jitter_);
    jitter_ = jitter_buffer_init(step);
    // Its delay moves when the speech path says so (while the speech is
    // quiet), never on its own at a tick: telling it once, with nothing
    // measured yet, changes nothing and turns its own adjusting off.
    if (jitter_) {
        JitterBufferPacket none{};
        jitter_buffer_update_delay(jitter_, &none, nullptr);
    }
    jitterStep_ = jitter_ ? step : 0;
    ++jitterMade_;
}

int32_t LiveAudioStream::sampleRate() const { return liveRateOf(input_.format); }

int32_t LiveAudioStream::format() const {
    const int32_t f = input_.format, codec = soundCodec(f);
    if (codec == kCodecRawNative || codec == kCodecRawLittle) return f;
    const bool monoOnly = codec == kCodecNelly16 || codec == kCodecNelly8 || codec == kCodecNelly || codec == kCodecSpeex;
    return monoOnly ? (f | 2) & ~1 : f | 2;
}

bool LiveAudioStream::isSpeechCodec() const { return liveSpeechCodec(input_.format) || forceSpeech_; }

bool LiveAudioStream::isPlaying() {
    std::lock_guard<std::mutex> hold(lock_);
    return !idle_ && buffered_ > 0;
}

bool LiveAudioStream::isIdle() {
    std::lock_guard<std::mutex> hold(lock_);
    return idle_;
}

int32_t LiveAudioStream::bufferedMs() {
    std::lock_guard<std::mutex> hold(lock_);
    return buffered_;
}

int32_t LiveAudioStream::dropBudget() {
    std::lock_guard<std::mutex> hold(lock_);
    return dropBudget_;
}

bool LiveAudioStream::prebuffering() {
    std::lock_guard<std::mutex> hold(lock_);
    return prebuffering_;
}

bool LiveAudioStream::speechWaitOver() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!prebuffering_ || speechQueued_ <= 0 || now() - speechSince_ < estimator_.estimate()) return false;
    prebuffering_ = false;
    speechQueued_ = 0;
    return true;
}

int64_t LiveAudioStream::timeMs() {
    const bool paused = output_.isPaused();
    std::lock_guard<std::mutex> hold(lock_);
    // The clock runs on from the packet that started last; it never falls
    // below what it reported (the packet after may start a little later
    // than the clock ran on to).
    if (!idle_ && buffered_ > 0 && !paused && playStamp_ >= 0)
        lastReported_ = std::max(lastReported_, int64_t(playTimestamp_) + (now() - playStamp_));
    return lastReported_;
}

int32_t LiveAudioStream::framesPerBlock(int32_t header, const uint8_t* payload, int32_t length) const {
    if (length <= 0) return 0;
    const int32_t codec = soundCodec(header);
    switch (codec) {
    case kCodecRawNative:
    case kCodecRawLittle: return length / soundBytesPerFrame(header);
    case kCodecAdpcm:
    case kCodecMp3: {
        SoundInput in;
        in.format = header;
        in.data = payload;
        in.length = length;
        in.sampleCount = 0x7fffffff;
        in.validateSampleCount();
        return in.sampleCount == 0x7fffffff ? 0 : in.sampleCount;
    }
    case kCodecNelly16:
    case kCodecNelly8:
    case kCodecNelly: return length / 64 * 256;
    case kCodecAlaw:
    case kCodecMulaw: return length / (soundStereo(header) ? 2 : 1);
    case kCodecSpeex: return 320;
    default: return 0;
    }
}

int32_t LiveAudioStream::messageDurationMs(const LiveAudioMessage& message) {
    if (message.data.empty()) return 0;
    const int32_t header = message.data[0];
    const int32_t frames = framesPerBlock(header, message.data.data() + 1, int32_t(message.data.size() - 1));
    return int32_t(int64_t(frames) * 1000 / liveRateOf(header));
}

void LiveAudioStream::discard(const LiveAudioMessage& message) {
    const int32_t d = messageDurationMs(message);
    std::lock_guard<std::mutex> hold(lock_);
    dropBudget_ -= d;
}

AudioPacket* LiveAudioStream::takePacket(int32_t capacity) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& p : packets_)
        if (p->free && p->capacity == capacity) {
            p->free = false;
            p->length = 0;
            p->duration = 0;
            return p.get();
        }
    // A free packet of another size makes room for the new one.
    auto other = std::find_if(packets_.begin(), packets_.end(), [](const auto& p) { return p->free; });
    if (other != packets_.end()) packets_.erase(other);
    auto p = std::make_unique<AudioPacket>();
    p->stream = this;
    p->free = false;
    p->capacity = capacity;
    p->data.assign(size_t(capacity), 0);
    packets_.push_back(std::move(p));
    return packets_.back().get();
}

AudioPacket* LiveAudioStream::speechPacket() {
    if (!isSpeechCodec()) return nullptr;
    return takePacket(320 * 2 + kLivePacketSlack);
}

void LiveAudioStream::packetPlayed(AudioPacket* packet, bool dryAtZero) {
    std::lock_guard<std::mutex> hold(lock_);
    packet->free = true;
    buffered_ = std::max(0, buffered_ - packet->duration);
    playTimestamp_ = packet->timestamp;
    playStamp_ = now();
    // Its time is reported even when it is the last one buffered; a stream
    // that goes on forward keeps its time from falling back, one whose
    // timestamps went back (a new play or a seek) takes them.
    const bool back = packet->timestamp < lastPlayedTimestamp_;
    lastPlayedTimestamp_ = packet->timestamp;
    lastReported_ = back ? int64_t(packet->timestamp) : std::max(lastReported_, int64_t(packet->timestamp));
    if (dryAtZero && buffered_ == 0) ranDryLocked();
}

void LiveAudioStream::ranDry() {
    std::lock_guard<std::mutex> hold(lock_);
    if (buffered_ == 0) ranDryLocked();
}

void LiveAudioStream::ranDryLocked() {
    if (isSpeechCodec()) return;
    // Run dry: the clock stands at what was reported until the next
    // packet starts (a cleared timestamp with the old stamp would count
    // from 0).
    prebuffering_ = true;
    playTimestamp_ = 0;
    playStamp_ = -1;
}

void LiveAudioStream::packetReturned(AudioPacket* packet) {
    std::lock_guard<std::mutex> hold(lock_);
    packet->free = true;
    buffered_ = std::max(0, buffered_ - packet->duration);
    packet->duration = 0;
}

void LiveAudioStream::reset(bool flush) {
    output_.stop();
    {
        std::lock_guard<std::mutex> hold(decodeLock_);
        decoder_.reset();
        scaler_.reset();
        spanLength_ = -1;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (flush) packets_.clear();
        buffered_ = 0;
        prebuffering_ = true;
        speechQueued_ = 0;
        idle_ = true;
        // The last reported time stays: the stream's time does not jump
        // back while the next codec's first packet is on its way.
        playTimestamp_ = 0;
        playStamp_ = -1;
    }
    std::lock_guard<std::mutex> hold(jitterLock_);
    if (jitter_) jitter_buffer_reset(jitter_);
    speechTimestamp_ = 0;
    insertionSpan_ = 0;
    concealTimestamp_ = 0;
    missing_ = 0;
    lastFrameSpan_ = 0;
    lastJitterTimestamp_ = 0;
    speechMisses_ = 0;
    jitterSynced_ = false;
    jitterPointer_ = 0;
    dryPutSeen_ = false;
    // The span the last codec's packets had is the next codec's to learn.
    packetSpan_ = 40;
}

void LiveAudioStream::applyTransform(bool timeline, LiveAudioMessage& message, const coreplayer::SoundXform* xform) {
    // A microphone's message carries its transform behind the sound.
    coreplayer::SoundXform carried;
    const bool fromMicrophone = message.streamId == 0xffffff && message.data.size() >= 21;
    if (fromMicrophone) {
        carried = liveReadXform(message.data.data() + message.data.size() - 20);
        message.data.resize(message.data.size() - 20);
    }
    if (!timeline) return;
    coreplayer::SoundXform x;
    if (xform) x = SoundMix::combine(x, *xform);
    else if (fromMicrophone) x = SoundMix::combine(x, carried);
    // The output's channel carries it (the mixer widens mono to stereo
    // with it, and puts the player's transform outermost, as for every
    // other sound).
    output_.setTransform(x);
}

bool LiveAudioStream::decodePacket(const LiveAudioMessage& message, std::vector<AudioPacket*>& out,
                                   int32_t& produced) {
    const int32_t bpf = bytesPerFrame();
    const int32_t capacity = framesPerBlock_ * bpf + kLivePacketSlack;
    AudioPacket* p = takePacket(capacity);
    p->format = format();
    const int32_t room = std::min(framesPerBlock_, (capacity - kLivePacketSlack) / bpf);
    int32_t frames = decoder_->decode(p->data.data(), room);
    if (frames <= 0) {
        packetReturned(p);
        return false;
    }
    p->length = frames * bpf;
    int32_t buffered = 0, estimate = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        buffered = buffered_;
        estimate = estimator_.estimate();
    }
    const int32_t rate = sampleRate();
    int32_t duration = 0;
    // A mono packet longer than the time-scaler takes plays as decoded: the
    // scaler would give nothing for it, and the whole packet would be lost.
    const bool scalable = soundStereo(format()) || frames <= TimeScaler::kMaxInputFrames;
    if (!scalable) {
        duration = int32_t(int64_t(frames) * 1000 / rate);
        p->timestamp = message.timestamp + uint32_t(duration);
    } else if (buffered > estimate * 6 / 5) {
        const int divisor = buffered > estimate + 1200 ? 16 : buffered > estimate + 600 ? 32
                            : buffered > estimate + 300 ? 64 : 128;
        if (!scaler_) {
            if (soundStereo(format())) scaler_ = std::make_unique<FrameDropScaler>();
            else scaler_ = std::make_unique<TimeScaler>();
        }
        frames = sound16Bit(format())
                     ? scaler_->process(reinterpret_cast<int16_t*>(p->data.data()), frames, divisor, capacity, format())
                     : frames;
        duration = int32_t(int64_t(frames) * 1000 / rate);
        p->timestamp = message.timestamp + uint32_t(duration);
    } else {
        duration = int32_t(int64_t(frames) * 1000 / rate);
        p->timestamp = message.timestamp + uint32_t(duration);
        if (scaler_ && sound16Bit(format())) {
            const int32_t drained =
                scaler_->process(reinterpret_cast<int16_t*>(p->data.data()), frames, 0, capacity, format());
            if (drained == 0) {
                frames = 0;
            } else if (drained != frames) {
                frames = drained;
            }
            duration = int32_t(int64_t(frames) * 1000 / rate);
            p->timestamp = message.timestamp + uint32_t(duration);
        }
    }
    p->length = frames * bpf;
    p->duration = duration;
    if (duration <= 0) {
        packetReturned(p);
        return true;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        buffered_ += duration;
    }
    produced += duration;
    out.push_back(p);
    return true;
}

int32_t LiveAudioStream::pushMessage(LiveAudioMessage message, bool timeline, const coreplayer::SoundXform* xform) {
    applyTransform(timeline, message, xform);
    const int32_t length = int32_t(message.data.size());
    bool speech = false;
    int32_t buffered = 0, maximum = 0, estimate = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        idle_ = length == 0;
        buffered = buffered_;
        maximum = estimator_.maximum();
        estimate = estimator_.estimate();
        speech = isSpeechCodec();
    }
    if (length == 0) {
        // The end of the audio: what waits plays out.
        bool resume = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            dropBudget_ = 0;
            estimator_.foldSlot();
            if (prebuffering_ && (buffered_ > 0 || speechQueued_ > 0)) {
                prebuffering_ = false;
                speechQueued_ = 0;
                resume = true;
            }
        }
        if (resume) output_.resume();
        std::lock_guard<std::mutex> hold(decodeLock_);
        scaler_.reset();
        return 0;
    }
    {
        bool drop = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (dropBudget_ <= 0 && buffered >= maximum && !speech) dropBudget_ = maximum - estimate;
            drop = dropBudget_ > 0;
        }
        if (drop) {
            discard(message);
            return 0;
        }
    }
    if (!speech && prebuffering() && !output_.isPaused()) output_.pause();
    if (!nativeSpeech_) {
        bool changed = false;
        message = transcoder_.transcode(std::move(message), changed);
        if (message.data.empty()) return 0;
    }
    const int32_t header = message.data[0];
    const uint8_t* payload = message.data.data() + 1;
    const int32_t payloadLength = int32_t(message.data.size() - 1);
    if (header == (input_.format & 0xff)) {
        framesPerBlock_ = framesPerBlock(header, payload, payloadLength);
    } else {
        if (message.data.size() == 5 && (header == 0x0b || header == 0x0f)) return 0;
        const int32_t was = soundCodec(input_.format), next = soundCodec(header);
        reset(true);
        const bool wasG711 = liveG711(was), nextG711 = liveG711(next);
        // G.711 is fetched 10 ms at a time, so its jitter buffer steps by 10:
        // by 20, a fetch that finds nothing rounds down to no time, and the
        // buffer stands still through a silence (the talk spurt after it
        // is dropped when the buffer gives up and starts afresh).
        if (nextG711 && jitterStep_ != 10)
            recreateJitter(10);
        else if (wasG711 && next == kCodecSpeex)
            recreateJitter(10);
        {
            std::lock_guard<std::mutex> hold(decodeLock_);
            input_ = SoundInput();
            input_.format = header;
            framesPerBlock_ = framesPerBlock(header, payload, payloadLength);
        }
        std::lock_guard<std::mutex> hold(lock_);
        estimator_.resetSlot();
        // The reset left the stream idle; this message has sound.
        idle_ = false;
        speech = isSpeechCodec();
    }
    // Speech that ran dry for long (a talk spurt after silence) starts
    // afresh in the jitter buffer, which syncs on its first packet: it
    // buffers again before playing, as at the start (its next packets,
    // asked for before they could arrive, would be concealed, and Speex
    // stays quiet for a while after).
    if (speech && speechRanDry(message.timestamp)) {
        std::lock_guard<std::mutex> hold(lock_);
        prebuffering_ = true;
        speechQueued_ = 0;
    }
    // A stream that starts afresh buffers with its output paused, speech
    // too: a speech packet asked for before it could have arrived would be
    // concealed as lost (and Speex then stays quiet for half a second).
    if (prebuffering() && !output_.isPaused()) output_.pause();
    const int32_t rate = sampleRate();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Lateness by the stream's own clock, the one it plays by.
        estimator_.addMessageAt(int32_t(now()), message.timestamp, int32_t(int64_t(framesPerBlock_) * 1000 / rate));
    }
    if (!output_.start()) {
        std::lock_guard<std::mutex> hold(lock_);
        forceSpeech_ = false;
        dropBudget_ = 0;
        idle_ = true;
        estimator_.foldSlot();
        return 0;
    }
    const int32_t blockResult = framesPerBlock_ << soundRateShift(input_.format);
    const bool mp3 = soundCodec(header) == kCodecMp3;
    std::vector<AudioPacket*> decoded;
    int32_t produced = 0;
    // The span a speech packet is put with: G.711 tells it by its length,
    // Speex by its frames, counted as it comes (a longer span than its own
    // makes the jitter buffer step over the packets after it, a shorter
    // one conceal a gap after it: at the start, before a span is learned
    // from what was decoded, and when the frames per packet change).
    int32_t ownSpan = 0;
    {
        std::lock_guard<std::mutex> hold(decodeLock_);
        const bool created = !decoder_;
        if (created) decoder_ = createSoundDecoder(soundCodec(header));
        if (!decoder_) return blockResult;
        if (speech) {
            if (created) {
                speechInput_ = SoundInput();
                speechInput_.format = input_.format;
                decoder_->attach(&speechInput_, true, true);
            }
            const int32_t codec = soundCodec(header);
            if (liveG711(codec))
                ownSpan = int32_t(int64_t(framesPerBlock_) * 1000 / std::max(1, sampleRate()));
            else if (codec == kCodecSpeex)
                ownSpan = speexSpan(header, payload, payloadLength);
        } else {
            payload_.assign(payload, payload + payloadLength);
            input_.data = payload_.data();
            input_.length = payloadLength;
            input_.complete = !mp3;
            input_.sampleCount = 0x7fffffff;
            // Only a new decoder starts afresh: Nellymoser's blocks overlap
            // from one message into the next, as MP3's frames do.
            decoder_->attach(&input_, created, true);
            for (int guard = 0; guard < 64; ++guard)
                if (!decodePacket(message, decoded, produced) || !mp3) break;
            input_.data = nullptr;
            input_.length = 0;
        }
    }
    if (speech) {
        int32_t span = 0;
        {
            std::lock_guard<std::mutex> hold(jitterLock_);
            if (jitter_) {
                JitterBufferPacket jp{};
                jp.data = reinterpret_cast<char*>(const_cast<uint8_t*>(payload));
                // No more than the payload buffer a packet is read back
                // into: the jitter buffer keeps copies of up to 200.
                jp.len = spx_uint32_t(std::min<size_t>(size_t(payloadLength), speechPayload_.size()));
                jp.timestamp = message.timestamp;
                jp.span = spx_uint32_t(ownSpan > 0 ? ownSpan : packetSpan_);
                jitter_buffer_put(jitter_, &jp);
                span = int32_t(jp.span);
            }
        }
        bool resume = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (prebuffering_) {
                if (speechQueued_ == 0) speechSince_ = now();
                speechQueued_ += span;
                if (speechQueued_ >= estimator_.estimate()) {
                    prebuffering_ = false;
                    speechQueued_ = 0;
                }
            }
            resume = !prebuffering_;
        }
        if (resume && output_.isPaused())
            output_.resume();
        else if (!resume)
            output_.openPaused();
        return blockResult;
    }
    for (AudioPacket* p : decoded) output_.enqueuePacket(p);
    // The stream plays once the play list holds the estimate. A host's
    // queue not yet open opens with the next message (its start), which
    // comes with that message's sound: the two buffers filled at the open
    // take what the list holds, and each refill finds what arrived while
    // a buffer played (opened at once, the open takes the whole list and
    // a refill that comes as a packet arrives finds nothing).
    bool resume = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (prebuffering_ && buffered_ >= estimator_.estimate()) {
            prebuffering_ = false;
            resume = true;
        }
    }
    // Without a next message (the sender stopped and sent no empty one)
    // it opens once the host has moved two messages' time on.
    if (resume) output_.resume(!output_.onHostQueue(), 2 * std::max<int32_t>(produced, 1));
    return produced > 0 ? produced : blockResult;
}

int32_t LiveAudioStream::speexSpan(int32_t header, const uint8_t* payload, int32_t length) {
    if (length <= 0) return 0;
    if (length == spanLength_) return spanMs_;
    if (!spanDecoder_) spanDecoder_ = createSoundDecoder(kCodecSpeex);
    if (!spanDecoder_) return 0;
    spanInput_ = SoundInput();
    spanInput_.format = header;
    spanInput_.data = payload;
    spanInput_.length = length;
    spanInput_.sampleCount = 0x7fffffff;
    spanInput_.complete = true;
    spanDecoder_->attach(&spanInput_, true, true);
    // No more frames than the payload's bits could hold (5 bits the least).
    const int32_t frames = spanDecoder_->decode(nullptr, (length * 8 / 5 + 1) * 320);
    spanDecoder_->attach(nullptr, true, true);
    // A header of the 44 kHz rate has the frames come out at that rate.
    const int32_t rate = soundRateShift(header) == 0 ? 44100 : 16000;
    spanLength_ = length;
    spanMs_ = int32_t(int64_t(std::max(frames, 0)) * 1000 / rate);
    return spanMs_;
}

bool LiveAudioStream::speechRanDry(uint32_t timestamp) {
    std::lock_guard<std::mutex> decoding(decodeLock_);
    std::lock_guard<std::mutex> hold(jitterLock_);
    if (!jitter_ || speechMisses_ == 0 || dryPutSeen_) return false;
    dryPutSeen_ = true;
    // The fetches go on missing until they reach this packet's time; the
    // jitter buffer gives up after more than kLiveDryMisses in a row, at a
    // later put, dropping this packet and those after it.
    const int32_t ahead = int32_t(timestamp - jitterPointer_);
    const int32_t span = liveFetchMs(soundCodec(input_.format));
    const int32_t coming = ahead > 0 ? ahead / span : 0;
    if (speechMisses_ + coming <= kLiveDryMisses) return false;
    insertionSpan_ = 0;
    // What the jitter buffer would do itself; done here, at the first
    // packet, it drops none, and the stream knows to buffer again.
    jitter_buffer_reset(jitter_);
    speechMisses_ = 0;
    jitterSynced_ = false;
    dryPutSeen_ = false;
    return true;
}

int32_t LiveAudioStream::fillSpeechPacket(AudioPacket* packet) {
    if (!isSpeechCodec()) return -1;
    {
        std::lock_guard<std::mutex> hold(jitterLock_);
        if (!jitter_) return 0;
    }
    const int32_t codec = soundCodec(input_.format);
    const bool g711 = liveG711(codec);
    const int32_t span = liveFetchMs(codec), block = g711 ? 80 : 320;
    const int32_t rate = sampleRate();
    std::lock_guard<std::mutex> hold(decodeLock_);
    if (packet->capacity < block * 2) return -1;
    if (!decoder_) return 0;
    // What the decoder still holds of the last payload comes first.
    int32_t frames = speechInput_.data ? decoder_->decode(packet->data.data(), block) : 0;
    uint32_t timestamp = 0;
    if (frames > 0) {
        std::lock_guard<std::mutex> jhold(jitterLock_);
        jitter_buffer_tick(jitter_);
        lastFrameSpan_ += int32_t(int64_t(frames) * 1000 / rate);
        timestamp = lastJitterTimestamp_ + uint32_t(lastFrameSpan_);
    } else {
        if (lastFrameSpan_ > 0) packetSpan_ = lastFrameSpan_;
        frames = 0;
        if (insertionSpan_ <= 0) {
            JitterBufferPacket jp{};
            jp.data = reinterpret_cast<char*>(speechPayload_.data());
            jp.len = spx_uint32_t(speechPayload_.size());
            spx_int32_t offset = 0;
            int status = 0;
            {
                std::lock_guard<std::mutex> jhold(jitterLock_);
                status = jitter_buffer_get(jitter_, &jp, span, &offset);
                if (status == JITTER_BUFFER_OK) {
                    speechMisses_ = 0;
                    jitterSynced_ = true;
                    dryPutSeen_ = false;
                } else if (jitterSynced_) {
                    ++speechMisses_;
                }
                jitterPointer_ = jp.timestamp + jp.span;
            }
            if (status == JITTER_BUFFER_OK) {
                speechInput_ = SoundInput();
                speechInput_.format = input_.format;
                speechInput_.data = speechPayload_.data();
                speechInput_.length = int32_t(std::min<spx_uint32_t>(jp.len, spx_uint32_t(speechPayload_.size())));
                speechInput_.sampleCount = 0x7fffffff;
                decoder_->attach(&speechInput_, false, false);
                lastJitterTimestamp_ = jp.timestamp;
                missing_ = 0;
                frames = decoder_->decode(packet->data.data(), block);
                lastFrameSpan_ = span;
                timestamp = jp.timestamp + uint32_t(span);
            } else if (status == JITTER_BUFFER_INSERTION) {
                frames = decoder_->conceal(packet->data.data(), block);
                if (frames > 0) ++concealed_;
                insertionSpan_ = int32_t(jp.span) - span;
                speechTimestamp_ = jp.timestamp + uint32_t(span);
                timestamp = speechTimestamp_;
            } else if (status == JITTER_BUFFER_MISSING) {
                if (missing_ < kLiveMaxConcealed) {
                    frames = decoder_->conceal(packet->data.data(), block);
                    if (frames > 0) ++concealed_;
                }
                ++missing_;
                timestamp = jp.timestamp + uint32_t(span);
            }
            // The delay moves only while the speech is quiet, where a
            // skipped or added stretch is not heard. G.711 tells no
            // activity: it is quiet where a fetch found no packet and
            // none is held (moved at every fetch, its buffer would cut what
            // it holds beyond the delay it needs out of the talk spurt it
            // plays; moved at a gap with the next spurt's packets already
            // held, it would skip their start).
            bool quiet = g711 ? status != JITTER_BUFFER_OK : decoder_->activity() < kLiveQuietActivity;
            std::lock_guard<std::mutex> jhold(jitterLock_);
            if (quiet && g711) {
                spx_int32_t held = 0;
                jitter_buffer_ctl(jitter_, JITTER_BUFFER_GET_AVAILABLE_COUNT, &held);
                quiet = held == 0;
            }
            if (quiet) jitterPointer_ += uint32_t(jitter_buffer_update_delay(jitter_, &jp, nullptr));
            jitter_buffer_tick(jitter_);
        } else {
            if (missing_ < kLiveMaxConcealed) {
                frames = decoder_->conceal(packet->data.data(), block);
                if (frames > 0) ++concealed_;
            }
            insertionSpan_ -= span;
            speechTimestamp_ += uint32_t(span);
            ++missing_;
            timestamp = speechTimestamp_;
        }
        if (frames <= 0) return frames;
    }
    packet->format = format();
    packet->length = frames * bytesPerFrame();
    packet->timestamp = timestamp;
    packet->duration = int32_t(int64_t(frames) * 1000 / rate);
    {
        std::lock_guard<std::mutex> shold(lock_);
        buffered_ += packet->duration;
    }
    return frames;
}

// ---- the speakers -------------------------------------------------------

SpeakerManager& SpeakerManager::instance() {
    static SpeakerManager manager;
    return manager;
}

void SpeakerManager::add(LiveAudioStream* stream) {
    std::lock_guard<std::mutex> hold(lock_);
    streams_.insert(streams_.begin(), stream);
}

void SpeakerManager::remove(LiveAudioStream* stream) {
    std::lock_guard<std::mutex> hold(lock_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void SpeakerManager::openLateOutputs(double hostMs) {
    std::lock_guard<std::mutex> hold(lock_);
    for (LiveAudioStream* s : streams_) s->output().openIfLate(hostMs);
}

bool SpeakerManager::areAllIdle() {
    std::lock_guard<std::mutex> hold(lock_);
    for (LiveAudioStream* s : streams_)
        if (!s->isIdle()) return false;
    return true;
}

} // namespace qelmedia

#include "media/codecs/MicrophoneInstance.h"

#include <algorithm>
#include <cmath>

#include <speex/speex.h>

#include "media/codecs/Nellymoser.h"
#include "media/codecs/SoundDecoder.h"
#include "player/TimelineSoundTransform.h"

namespace qelmedia {

using coreplayer::SoundXform;

// ---- Loopback ---------------------------------------------------------------

namespace {
// The loopback's queue holds at most this much (the estimator's maximum
// delay and a little more): a mix that stops pulling loses the oldest sound.
constexpr size_t kMaxQueuedFrames = 44100 * 4;
} // namespace

MicrophoneLoopback::MicrophoneLoopback() = default;

MicrophoneLoopback::~MicrophoneLoopback() {
    if (nelly_) nellyDestroyDecoder(nelly_);
    if (speex_) speex_decoder_destroy(speex_);
    if (speexBits_) {
        speex_bits_destroy(static_cast<SpeexBits*>(speexBits_));
        delete static_cast<SpeexBits*>(speexBits_);
    }
}

void MicrophoneLoopback::decode(const std::vector<uint8_t>& message, std::vector<int16_t>& out, int32_t& rate) {
    out.clear();
    const int32_t header = message[0];
    rate = CoreMicrophone::formatOf(header, 1).sampleRate;
    const uint8_t* data = message.data() + 1;
    const size_t length = message.size() - 1;
    switch (header & 0xF0) {
    case 0x40:
    case 0x50:
    case 0x60: {
        if (!nelly_ && nellyCreateDecoder(&nelly_) != kNellyOk) return;
        int16_t block[kNellyBlockSamples];
        for (size_t at = 0; at + kNellyBlockBytes <= length; at += kNellyBlockBytes) {
            NellyRequest r;
            r.samples = block;
            r.data = const_cast<uint8_t*>(data + at);
            r.dataSize = kNellyBlockBytes;
            if (nellyDecode(nelly_, &r) != kNellyOk) return;
            out.insert(out.end(), block, block + kNellyBlockSamples);
        }
        break;
    }
    case 0x70:
        for (size_t i = 0; i < length; ++i) out.push_back(alawToLinear(data[i]));
        break;
    case 0x80:
        for (size_t i = 0; i < length; ++i) out.push_back(mulawToLinear(data[i]));
        break;
    case 0xB0: {
        if (!speex_) {
            speex_ = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
            if (!speex_) return;
            speexBits_ = new SpeexBits;
            speex_bits_init(static_cast<SpeexBits*>(speexBits_));
        }
        SpeexBits* bits = static_cast<SpeexBits*>(speexBits_);
        speex_bits_read_from(bits, reinterpret_cast<const char*>(data), int(length));
        spx_int32_t frame = 320;
        speex_decoder_ctl(speex_, SPEEX_GET_FRAME_SIZE, &frame);
        std::vector<int16_t> f(size_t(std::max<spx_int32_t>(frame, 1)));
        for (int guard = 0; guard < 8 && speex_bits_remaining(bits) > 0; ++guard) {
            if (speex_decode_int(speex_, bits, f.data()) != 0) break;
            out.insert(out.end(), f.begin(), f.end());
        }
        break;
    }
    default: break;
    }
}

void MicrophoneLoopback::push(const std::vector<uint8_t>& message, uint32_t timestamp, int32_t nowMs) {
    std::lock_guard<std::mutex> g(lock_);
    if (message.empty()) {
        // The sound stopped: what is queued plays out, and the next sound
        // starts a new measurement.
        estimator_.foldSlot();
        // The sound's last samples leave the filter; the next sound starts afresh.
        const std::vector<int16_t> tail(size_t(BandLimitedResampler::kHalfTaps), 0);
        resample(tail.data(), tail.size());
        resampler_.restart(resampler_.rate());
        if ((fifo_.size() - read_) / 2 > 0) buffering_ = false;
        return;
    }
    if (message[0] != header_) {
        // Another format: the stream starts again, buffering afresh.
        if (header_ >= 0) {
            fifo_.clear();
            read_ = 0;
            resampler_.restart(resampler_.rate());
            buffering_ = true;
            estimator_.resetSlot();
        }
        header_ = message[0];
    }
    int32_t rate = 8000;
    decode(message, scratch_, rate);
    if (scratch_.empty()) return;
    estimator_.addMessageAt(nowMs, timestamp, int32_t(scratch_.size() * 1000 / size_t(rate)));
    if (rate != resampler_.rate()) resampler_.restart(rate);
    resample(scratch_.data(), scratch_.size());
    const size_t queued = (fifo_.size() - read_) / 2;
    if (queued > kMaxQueuedFrames) read_ += (queued - kMaxQueuedFrames) * 2;
    if (read_ > fifo_.size() / 2) {
        fifo_.erase(fifo_.begin(), fifo_.begin() + long(read_));
        read_ = 0;
    }
}

void MicrophoneLoopback::resample(const int16_t* samples, size_t count) {
    stereo_.resize(count * 2);
    for (size_t i = 0; i < count; ++i) stereo_[2 * i] = stereo_[2 * i + 1] = samples[i];
    resampler_.push(stereo_.data(), count, fifo_);
}

size_t MicrophoneLoopback::queuedFrames() {
    std::lock_guard<std::mutex> g(lock_);
    return (fifo_.size() - read_) / 2;
}

int32_t MicrophoneLoopback::readMixFrames(int16_t* stereo, int32_t frames) {
    std::lock_guard<std::mutex> g(lock_);
    size_t queued = (fifo_.size() - read_) / 2;
    // The first sound waits for the proposed delay's worth in the queue; so
    // does the sound after the queue ran dry.
    if (buffering_ && queued >= size_t(estimator_.estimate()) * 441 / 10) buffering_ = false;
    int32_t given = 0;
    if (!buffering_) {
        given = int32_t(std::min(queued, size_t(frames)));
        std::copy_n(fifo_.begin() + long(read_), size_t(given) * 2, stereo);
        read_ += size_t(given) * 2;
        if (given < frames) buffering_ = true;
    }
    std::fill(stereo + given * 2, stereo + frames * 2, int16_t(0));
    // A live source never ends: silence while nothing is queued.
    return frames;
}

int32_t MicrophoneLoopback::pullSamples(float* stereo, int32_t frames) {
    std::vector<int16_t> own(size_t(frames) * 2);
    const int32_t n = readMixFrames(own.data(), frames);
    for (int32_t i = 0; i < n * 2; ++i) stereo[i] = float(own[size_t(i)]) / 32768.0f;
    return n;
}

// ---- Instances --------------------------------------------------------------

MicrophoneInstance::MicrophoneInstance(int32_t handle, const void* player, CoreMicrophone* device, bool isDefault)
    : handle_(handle), player_(player), device_(device), default_(isDefault) {
    device_->addSink(this);
}

MicrophoneInstance::~MicrophoneInstance() {
    std::vector<std::unique_ptr<Timeline>> timelines;
    {
        std::lock_guard<std::mutex> g(lock_);
        movies_.clear();
        streams_.clear();
        wantsSamples_ = false;
        timelines.swap(timelines_);
    }
    for (const auto& t : timelines) stopTimelineSound(*t);
    device_->removeSink(this);
    if (channel_)
        if (coreplayer::SoundService* s = coreplayer::soundService()) s->stopChannel(channel_);
    if (loopback_)
        if (coreplayer::SoundService* s = coreplayer::soundService()) s->forgetListener(loopback_.get());
}

int32_t MicrophoneInstance::consumerCount() {
    std::lock_guard<std::mutex> g(lock_);
    size_t streams = 0;
    for (auto* n = streams_.first(); n && streams < 2; n = n->next) ++streams;
    return int32_t(std::min<size_t>(streams, 2) + std::min<size_t>(movies_.size() + timelines_.size(), 2));
}

void MicrophoneInstance::deliver(const std::vector<uint8_t>& message, uint32_t streamTime) {
    std::lock_guard<std::mutex> g(lock_);
    // Each publishing stream gets the message with its own stream id and
    // tells its publish clock the stamp.
    for (auto* n = streams_.first(); n; n = n->next) {
        auto* s = static_cast<MicrophoneStreamSink*>(n->key);
        if (s->publishingAudio()) s->sendAudio(message, streamTime);
    }
    if (loopback_ && !movies_.empty()) loopback_->push(message, streamTime, int32_t(device_->lastCaptureMs()));
    for (const auto& t : timelines_) t->sound->push(message, streamTime, int32_t(device_->lastCaptureMs()));
}

void MicrophoneInstance::addStream(MicrophoneStreamSink* stream, void** backSlot) {
    {
        std::lock_guard<std::mutex> g(lock_);
        streams_.findOrAdd(stream, backSlot);
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::removeStream(MicrophoneStreamSink* stream) {
    device_->updateCapture(true);
    {
        std::lock_guard<std::mutex> g(lock_);
        streams_.remove(stream);
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::setWantsSamples(bool wants) {
    if (wants == wantsSamples_.load()) return;
    if (wants) {
        wantsSamples_ = true;
        device_->updateCapture(false);
    } else {
        device_->updateCapture(true);
        wantsSamples_ = false;
        device_->updateCapture(false);
    }
}

void MicrophoneInstance::addLoopback(int32_t movie) {
    bool start = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (std::find(movies_.begin(), movies_.end(), movie) != movies_.end()) return;
        movies_.push_back(movie);
        if (!loopback_) loopback_ = std::make_unique<MicrophoneLoopback>();
        start = channel_ == 0;
    }
    if (start)
        if (coreplayer::SoundService* s = coreplayer::soundService()) {
            coreplayer::ScriptSoundPlay play;
            play.source = loopback_.get();
            play.xform = xform_;
            play.context = movie;
            const int32_t id = s->playScriptSound(play, loopback_.get());
            std::lock_guard<std::mutex> g(lock_);
            channel_ = id;
        }
    device_->updateCapture(false);
}

void MicrophoneInstance::removeLoopback(int32_t movie) {
    device_->updateCapture(true);
    int32_t stop = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = std::find(movies_.begin(), movies_.end(), movie);
        if (it == movies_.end()) return;
        movies_.erase(it);
        if (movies_.empty()) std::swap(stop, channel_);
    }
    if (stop)
        if (coreplayer::SoundService* s = coreplayer::soundService()) s->stopChannel(stop);
    device_->updateCapture(false);
}

void MicrophoneInstance::addTimeline(const void* timeline, const SoundXform& xform) {
    Timeline* t = nullptr;
    SoundXform mixed;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& other : timelines_)
            if (other->key == timeline) return;
        timelines_.push_back(std::make_unique<Timeline>());
        t = timelines_.back().get();
        t->key = timeline;
        t->xform = xform;
        t->sound = std::make_unique<MicrophoneLoopback>();
        mixed = coreplayer::combineSoundXforms(xform, xform_);
    }
    if (coreplayer::SoundService* s = coreplayer::soundService()) {
        coreplayer::ScriptSoundPlay play;
        play.source = t->sound.get();
        play.xform = mixed;
        const int32_t id = s->playScriptSound(play, t->sound.get());
        std::lock_guard<std::mutex> g(lock_);
        t->channel = id;
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::setTimelineTransform(const void* timeline, const SoundXform& xform) {
    int32_t channel = 0;
    SoundXform mixed;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& t : timelines_)
            if (t->key == timeline) {
                t->xform = xform;
                channel = t->channel;
                mixed = coreplayer::combineSoundXforms(xform, xform_);
            }
    }
    if (channel)
        if (coreplayer::SoundService* s = coreplayer::soundService()) s->setChannelTransform(channel, mixed);
}

void MicrophoneInstance::removeTimeline(const void* timeline) {
    device_->updateCapture(true);
    std::unique_ptr<Timeline> gone;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = timelines_.begin(); it != timelines_.end(); ++it)
            if ((*it)->key == timeline) {
                gone = std::move(*it);
                timelines_.erase(it);
                break;
            }
    }
    if (gone) stopTimelineSound(*gone);
    device_->updateCapture(false);
}

void MicrophoneInstance::stopTimelineSound(Timeline& t) {
    if (coreplayer::SoundService* s = coreplayer::soundService()) {
        if (t.channel) s->stopChannel(t.channel);
        s->forgetListener(t.sound.get());
    }
    t.channel = 0;
}

SoundXform MicrophoneInstance::soundTransform() {
    std::lock_guard<std::mutex> g(lock_);
    return xform_;
}

void MicrophoneInstance::setSoundTransform(const SoundXform& x) {
    int32_t channel;
    std::vector<std::pair<int32_t, SoundXform>> timelines;
    {
        std::lock_guard<std::mutex> g(lock_);
        xform_ = x;
        channel = channel_;
        for (const auto& t : timelines_)
            if (t->channel) timelines.emplace_back(t->channel, coreplayer::combineSoundXforms(t->xform, x));
    }
    coreplayer::SoundService* s = coreplayer::soundService();
    if (!s) return;
    if (channel) s->setChannelTransform(channel, x);
    for (const auto& [id, mixed] : timelines) s->setChannelTransform(id, mixed);
}

// ---- The script class's service ---------------------------------------------

MicrophoneInstances::~MicrophoneInstances() { releaseAll(); }

void MicrophoneInstances::releaseAll() {
    loopbacks_.clear();
    instances_.clear();
}

MicrophoneInstance* MicrophoneInstances::find(int32_t handle) {
    auto it = instances_.find(handle);
    return it == instances_.end() ? nullptr : it->second.get();
}

std::vector<std::string> MicrophoneInstances::names(const void*) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < devices_.count(); ++i) out.push_back(devices_.deviceName(i));
    return out;
}

int32_t MicrophoneInstances::getMicrophone(const void* player, int32_t index,
                                          const coreplayer::MicrophonePlayerSettings& settings) {
    const bool asDefault = index == -1;
    if (asDefault) {
        index = devices_.defaultIndex();
        // A default named in the settings wins when such a device exists.
        if (!settings.defaultName.empty())
            for (int32_t i = 0; i < devices_.count(); ++i)
                if (devices_.deviceName(i) == settings.defaultName) {
                    index = i;
                    break;
                }
    }
    for (auto& [handle, instance] : instances_)
        if (instance->player() == player && instance->device()->index() == index && instance->isDefault() == asDefault)
            return handle;
    if (index < 0 || index >= devices_.count()) return 0;
    CoreMicrophone* device = devices_.findOrCreateDevice(index, settings.gain, settings.echoSuppression);
    const int32_t handle = nextHandle_++;
    instances_[handle] = std::make_unique<MicrophoneInstance>(handle, player, device, asDefault);
    return handle;
}

void MicrophoneInstances::scanHardware(const coreplayer::MicrophonePlayerSettings& settings) {
    std::vector<std::unique_ptr<CoreMicrophone>> vanished;
    devices_.rescan(settings.gain, settings.echoSuppression, vanished);
    for (std::unique_ptr<CoreMicrophone>& device : vanished) {
        const bool used = std::any_of(instances_.begin(), instances_.end(),
                                      [&](auto& i) { return i.second->device() == device.get(); });
        // The others go now (joining their capture threads).
        if (used) devices_.markRemoved(std::move(device));
    }
}

bool MicrophoneInstances::settings(int32_t handle, coreplayer::MicrophoneSettings& out) {
    MicrophoneInstance* m = find(handle);
    if (!m) return false;
    CoreMicrophone& d = *m->device();
    out.index = d.index();
    out.name = d.name();
    out.gain = d.gain();
    out.rate = d.rate();
    out.codec = d.codec();
    out.framesPerPacket = d.framesPerPacket();
    out.encodeQuality = d.encodeQuality();
    out.noiseSuppressionLevel = d.noiseSuppressionLevel();
    out.enableVAD = d.enableVAD();
    out.silenceLevel = d.silenceLevel();
    out.silenceTimeout = d.silenceTimeout();
    out.useEchoSuppression = d.useEchoSuppression();
    out.activityLevel = d.activityLevel();
    out.soundTransform = m->soundTransform();
    return true;
}

void MicrophoneInstances::setGain(int32_t h, double gain) { if (auto* m = find(h)) m->device()->setGain(gain); }
void MicrophoneInstances::setRate(int32_t h, int32_t kHz) { if (auto* m = find(h)) m->device()->setRate(kHz); }
bool MicrophoneInstances::setCodec(int32_t h, const std::string& codec) {
    auto* m = find(h);
    return !m || m->device()->setCodec(codec) == 0;
}
void MicrophoneInstances::setFramesPerPacket(int32_t h, int32_t n) { if (auto* m = find(h)) m->device()->setFramesPerPacket(n); }
void MicrophoneInstances::setEncodeQuality(int32_t h, int32_t q) { if (auto* m = find(h)) m->device()->setEncodeQuality(q); }
void MicrophoneInstances::setNoiseSuppressionLevel(int32_t h, int32_t dB) {
    if (auto* m = find(h)) m->device()->setNoiseSuppressionLevel(dB);
}
void MicrophoneInstances::setEnableVAD(int32_t h, bool on) { if (auto* m = find(h)) m->device()->setEnableVAD(on); }
void MicrophoneInstances::setSilenceLevel(int32_t h, double level, int32_t timeoutMs) {
    if (auto* m = find(h)) m->device()->setSilenceLevel(level, timeoutMs);
}
void MicrophoneInstances::setUseEchoSuppression(int32_t h, bool on) {
    if (auto* m = find(h)) m->device()->setUseEchoSuppression(on, true);
}
void MicrophoneInstances::setSoundTransform(int32_t h, const SoundXform& x) { if (auto* m = find(h)) m->setSoundTransform(x); }

void MicrophoneInstances::attachTimeline(int32_t handle, const void* timeline, const SoundXform& xform) {
    if (MicrophoneInstance* m = find(handle)) m->addTimeline(timeline, xform);
}

void MicrophoneInstances::setTimelineTransform(int32_t handle, const void* timeline, const SoundXform& xform) {
    if (MicrophoneInstance* m = find(handle)) m->setTimelineTransform(timeline, xform);
}

void MicrophoneInstances::detachTimeline(int32_t handle, const void* timeline) {
    if (MicrophoneInstance* m = find(handle)) m->removeTimeline(timeline);
}

void MicrophoneInstances::setLoopBack(int32_t handle, int32_t movie, bool on) {
    MicrophoneInstance* m = find(handle);
    if (!m) return;
    const auto key = std::make_pair(m->player(), movie);
    auto it = loopbacks_.find(key);
    if (on) {
        if (it != loopbacks_.end()) {
            if (it->second == handle) return;
            if (MicrophoneInstance* other = find(it->second)) other->removeLoopback(movie);
        }
        loopbacks_[key] = handle;
        m->addLoopback(movie);
    } else if (it != loopbacks_.end()) {
        if (MicrophoneInstance* routed = find(it->second)) routed->removeLoopback(movie);
        loopbacks_.erase(it);
    }
}

void MicrophoneInstances::setWantsSampleData(int32_t h, bool wants) { if (auto* m = find(h)) m->setWantsSamples(wants); }

int32_t MicrophoneInstances::takeActivity(int32_t h) {
    MicrophoneInstance* m = find(h);
    if (!m || !m->takeActivityChange()) return -1;
    return m->device()->silent() ? 0 : 1;
}

double MicrophoneInstances::takeSamples(int32_t h, std::vector<float>& out) {
    out.clear();
    MicrophoneInstance* m = find(h);
    if (!m || !m->wantsSampleData() || !m->device()->sampleDataEnabled()) return -1;
    std::vector<int16_t> samples;
    const int64_t total = m->device()->takeSampleData(samples);
    if (samples.empty()) return -1;
    out.reserve(samples.size());
    for (int16_t s : samples) out.push_back(float(s) / 32768.0f);
    return double(total - int64_t(samples.size()));
}

void MicrophoneInstances::releasePlayer(const void* player) {
    for (auto it = loopbacks_.begin(); it != loopbacks_.end();)
        it = it->first.first == player ? loopbacks_.erase(it) : std::next(it);
    for (auto it = instances_.begin(); it != instances_.end();)
        it = it->second->player() == player ? instances_.erase(it) : std::next(it);
}

} // namespace qelmedia

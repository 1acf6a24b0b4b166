/*
 * Connects each player's microphones to the shared devices and carries their audio to publishing
 * streams, movies and timelines. MicrophoneInstances maps script handles to instances; an instance
 * registers as a sink of its device, and the device's capture thread calls deliver() on it. Adding
 * or removing a consumer ends with updateCapture(), which decides whether the device must record.
 * That call asks for consumerCount(), which takes lock_, so lock_ must be released first.
 * Instances hold plain pointers to devices, so a device has to outlive its instances.
 */
#include "media/codecs/MicrophoneInstance.h"

#include <algorithm>

#include "player/TimelineSoundTransform.h"

namespace qelmedia {

using coreplayer::SoundXform;

// ---- Instances --------------------------------------------------------------

MicrophoneInstance::MicrophoneInstance(int32_t handle, const void* player, CoreMicrophone* device, bool isDefault)
    : handle_(handle), player_(player), device_(device), default_(isDefault) {
    // Comes after the members are set, because a device already recording for another player can
    // call this sink at once.
    device_->addSink(this);
}

MicrophoneInstance::~MicrophoneInstance() {
    std::vector<std::unique_ptr<Timeline>> timelines;
    std::unique_ptr<LiveAudioStream> loopback;
    {
        // Consumers are emptied under the lock, so a deliver() on the capture thread finds nothing
        // left to feed. The sounds moved out here are destroyed once it is released.
        std::lock_guard<std::mutex> g(lock_);
        movies_.clear();
        streams_.clear();
        wantsSamples_ = false;
        timelines.swap(timelines_);
        loopback.swap(loopback_);
    }
    // Their channels stop as they go.
    timelines.clear();
    loopback.reset();
    // The device must still exist here. After this call it no longer knows the instance, and it
    // stops recording if no other sink needs it.
    device_->removeSink(this);
}

// Makes a sound for a movie's context, or for -1 in the case of a timeline. The clock callback
// keeps a plain pointer to the manager, which must therefore outlive the sound.
std::unique_ptr<LiveAudioStream> MicrophoneInstance::makeSound(int32_t context) {
    auto sound = std::make_unique<LiveAudioStream>(nullptr, nullptr);
    sound->output().setContext(context);
    // It plays by the clock the device's sound is stamped by.
    sound->setClock([](void* manager) { return static_cast<MicrophoneManager*>(manager)->clockMs(); },
                    &device_->manager());
    return sound;
}

// Counts streams up to 2, and movies and timelines together up to 2, so three streams and one
// movie give 3. Larger numbers aren't needed, since updateCapture() only has to tell none, one and
// more apart.
int32_t MicrophoneInstance::consumerCount() {
    std::lock_guard<std::mutex> g(lock_);
    size_t streams = 0;
    for (auto* n = streams_.first(); n && streams < 2; n = n->next) ++streams;
    return int32_t(std::min<size_t>(streams, 2) + std::min<size_t>(movies_.size() + timelines_.size(), 2));
}

// Runs on the capture thread with the device's instanceLock_ held, so the order is instanceLock_
// first, then lock_. Taking them the other way round could deadlock. Holding lock_ throughout
// keeps the streams and sounds in place while they are fed.
void MicrophoneInstance::deliver(const std::vector<uint8_t>& message, uint32_t streamTime) {
    std::lock_guard<std::mutex> g(lock_);
    // Each publishing stream gets the message with its own stream id and
    // tells its publish clock the stamp.
    for (auto* n = streams_.first(); n; n = n->next) {
        auto* s = static_cast<MicrophoneStreamSink*>(n->key);
        if (s->publishingAudio()) s->sendAudio(message, streamTime);
    }
    // The movies and timelines that hear it play it through their live
    // audio streams, under the microphone's transform (inside a
    // timeline's own).
    auto play = [&](LiveAudioStream& sound, const SoundXform& xform) {
        LiveAudioMessage m;
        m.data = message;
        m.timestamp = streamTime;
        sound.pushMessage(std::move(m), true, &xform);
    };
    // A single sound serves all the movies, so looping back to two movies does not play the audio
    // twice.
    if (loopback_ && !movies_.empty()) play(*loopback_, xform_);
    for (const auto& t : timelines_) play(*t->sound, coreplayer::combineSoundXforms(t->xform, xform_));
}

void MicrophoneInstance::addStream(MicrophoneStreamSink* stream, void** backSlot) {
    {
        std::lock_guard<std::mutex> g(lock_);
        streams_.findOrAdd(stream, backSlot);
    }
    // Called outside the block because it comes back into consumerCount(), and lock_ is not
    // recursive.
    device_->updateCapture(false);
}

void MicrophoneInstance::removeStream(MicrophoneStreamSink* stream) {
    // Leaving takes two steps. The stream is still counted here, so if it is the last consumer the
    // thread is joined before the stream is taken out. The second call counts again without it and
    // restarts the capture if somebody still needs it.
    device_->updateCapture(true);
    {
        std::lock_guard<std::mutex> g(lock_);
        streams_.remove(stream);
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::setWantsSamples(bool wants) {
    // No change means no work; in particular, a repeated false must not announce a leaving
    // consumer that isn't counted.
    if (wants == wantsSamples_.load()) return;
    if (wants) {
        wantsSamples_ = true;
        device_->updateCapture(false);
    } else {
        // The flag stays true during this call so that it is counted as the one leaving. The call
        // after the reset makes the device drop its stored samples if no other sink wants them.
        device_->updateCapture(true);
        wantsSamples_ = false;
        device_->updateCapture(false);
    }
}

void MicrophoneInstance::addLoopback(int32_t movie) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (std::find(movies_.begin(), movies_.end(), movie) != movies_.end()) return;
        movies_.push_back(movie);
        // The first movie supplies the context of the shared sound; movies added later reuse it.
        if (!loopback_) loopback_ = makeSound(movie);
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::removeLoopback(int32_t movie) {
    device_->updateCapture(true);
    std::unique_ptr<LiveAudioStream> gone;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = std::find(movies_.begin(), movies_.end(), movie);
        if (it == movies_.end()) return;
        movies_.erase(it);
        // The sound lives until the last movie leaves. It is moved out here and destroyed with the
        // lock released.
        if (movies_.empty()) gone.swap(loopback_);
    }
    // Its channel stops as it goes.
    gone.reset();
    device_->updateCapture(false);
}

// The timeline pointer serves as a key and is not dereferenced. Adding the same one again returns
// early and leaves its transform as it was.
void MicrophoneInstance::addTimeline(const void* timeline, const SoundXform& xform) {
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& other : timelines_)
            if (other->key == timeline) return;
        auto t = std::make_unique<Timeline>();
        t->key = timeline;
        t->xform = xform;
        t->sound = makeSound(-1);
        // The timeline's own transform is combined with the microphone's, in the same argument
        // order as in deliver().
        t->sound->output().setTransform(coreplayer::combineSoundXforms(xform, xform_));
        timelines_.push_back(std::move(t));
    }
    device_->updateCapture(false);
}

void MicrophoneInstance::setTimelineTransform(const void* timeline, const SoundXform& xform) {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& t : timelines_)
        if (t->key == timeline) {
            // The stored transform is kept apart from the microphone's, so that deliver() and
            // setSoundTransform() can combine the two afresh.
            t->xform = xform;
            t->sound->output().setTransform(coreplayer::combineSoundXforms(xform, xform_));
        }
}

void MicrophoneInstance::removeTimeline(const void* timeline) {
    // As in removeStream(), the first call counts the timeline that is leaving and the last one
    // settles the state without it. For an unknown timeline nothing is removed, and the last call
    // restores the capture if it is needed.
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
    // Its channel stops as it goes.
    gone.reset();
    device_->updateCapture(false);
}

SoundXform MicrophoneInstance::soundTransform() {
    std::lock_guard<std::mutex> g(lock_);
    return xform_;
}

// Affects this instance alone, not other players on the same device. Each timeline is combined
// again from its stored transform, while the loopback takes the new one as it is.
void MicrophoneInstance::setSoundTransform(const SoundXform& x) {
    std::lock_guard<std::mutex> g(lock_);
    xform_ = x;
    if (loopback_) loopback_->output().setTransform(x);
    for (const auto& t : timelines_) t->sound->output().setTransform(coreplayer::combineSoundXforms(t->xform, x));
}

// ---- The script class's service ---------------------------------------------

MicrophoneInstances::~MicrophoneInstances() { releaseAll(); }

// Destroying the instances unregisters them from their devices, so this has to run while the
// devices still exist.
void MicrophoneInstances::releaseAll() {
    loopbacks_.clear();
    instances_.clear();
}

// Gives null for an unknown handle, which turns the setters below into no-ops for a handle already
// released.
MicrophoneInstance* MicrophoneInstances::find(int32_t handle) {
    auto it = instances_.find(handle);
    return it == instances_.end() ? nullptr : it->second.get();
}

std::vector<std::string> MicrophoneInstances::names(const void*) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < devices_.count(); ++i) out.push_back(devices_.deviceName(i));
    return out;
}

// Returns the handle of the player's existing instance, or makes one; 0 means that there is no
// such device. An index of -1 asks for the default, and the outcome remembers that it was asked
// for that way.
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
    // The default flag is part of the match: asking for -1 and then for the same device by its
    // index gives two handles that share one device.
    for (auto& [handle, instance] : instances_)
        if (instance->player() == player && instance->device()->index() == index && instance->isDefault() == asDefault)
            return handle;
    if (index < 0 || index >= devices_.count()) return 0;
    // The settings shape a device that is created now; one already listed keeps its current gain
    // and echo suppression.
    CoreMicrophone* device = devices_.findOrCreateDevice(index, settings.gain, settings.echoSuppression);
    const int32_t handle = nextHandle_++;
    instances_[handle] = std::make_unique<MicrophoneInstance>(handle, player, device, asDefault);
    return handle;
}

void MicrophoneInstances::scanHardware(const coreplayer::MicrophonePlayerSettings& settings) {
    std::vector<std::unique_ptr<CoreMicrophone>> vanished;
    devices_.rescan(settings.gain, settings.echoSuppression, vanished);
    for (std::unique_ptr<CoreMicrophone>& device : vanished) {
        // An instance holds a plain pointer to its device, so a vanished device still in use goes
        // back to the manager instead of being deleted.
        const bool used = std::any_of(instances_.begin(), instances_.end(),
                                      [&](auto& i) { return i.second->device() == device.get(); });
        // The others go now (joining their capture threads).
        if (used) devices_.markRemoved(std::move(device));
    }
}

// Returns false and leaves out untouched for an unknown handle. Each getter locks on its own, so a
// change made meanwhile may show in some fields and not in others.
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

// These settings belong to the device, so a change through one handle is heard by all players that
// share it. The sound transform is the exception and stays with the instance.
void MicrophoneInstances::setGain(int32_t h, double gain) { if (auto* m = find(h)) m->device()->setGain(gain); }
void MicrophoneInstances::setRate(int32_t h, int32_t kHz) { if (auto* m = find(h)) m->device()->setRate(kHz); }
bool MicrophoneInstances::setCodec(int32_t h, const std::string& codec) {
    auto* m = find(h);
    // False means that the device rejected the codec name; an unknown handle counts as success.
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
    // Passing true marks this as the script's choice, after which the player's setting no longer
    // changes it.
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

// Keeps at most one microphone looped back to a movie of a player; loopbacks_ records which. If
// movie 5 hears handle 1, turning it on for handle 2 first takes it away from 1.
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
        // Switching off goes by the recorded route, so it silences the movie even when the handle
        // passed in is not the one being heard.
        if (MicrophoneInstance* routed = find(it->second)) routed->removeLoopback(movie);
        loopbacks_.erase(it);
    }
}

void MicrophoneInstances::setWantsSampleData(int32_t h, bool wants) { if (auto* m = find(h)) m->setWantsSamples(wants); }

// Answers -1 for an unknown handle or when nothing changed, else 0 for silent and 1 for active.
// The state is read at the time of the call, so after several flips the latest one is reported.
int32_t MicrophoneInstances::takeActivity(int32_t h) {
    MicrophoneInstance* m = find(h);
    if (!m || !m->takeActivityChange()) return -1;
    return m->device()->silent() ? 0 : 1;
}

// Returns the position of the first sample handed out, or -1 if there is none. With a total of
// 4096 and 1024 samples taken, it is 3072. An empty result can't answer 0, as that is a valid
// position.
double MicrophoneInstances::takeSamples(int32_t h, std::vector<float>& out) {
    out.clear();
    MicrophoneInstance* m = find(h);
    if (!m || !m->wantsSampleData() || !m->device()->sampleDataEnabled()) return -1;
    std::vector<int16_t> samples;
    const int64_t total = m->device()->takeSampleData(samples);
    if (samples.empty()) return -1;
    out.reserve(samples.size());
    // Scales to -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (int16_t s : samples) out.push_back(float(s) / 32768.0f);
    return double(total - int64_t(samples.size()));
}

void MicrophoneInstances::releasePlayer(const void* player) {
    // Routes go first, so that none is left naming a handle whose instance is about to be
    // destroyed. The routed instances need no removeLoopback(), since their destructor drops the
    // movies.
    for (auto it = loopbacks_.begin(); it != loopbacks_.end();)
        it = it->first.first == player ? loopbacks_.erase(it) : std::next(it);
    for (auto it = instances_.begin(); it != instances_.end();)
        it = it->second->player() == player ? instances_.erase(it) : std::next(it);
}

} // namespace qelmedia

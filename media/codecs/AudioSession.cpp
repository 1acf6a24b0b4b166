#include "media/codecs/AudioSession.h"

#include <algorithm>

namespace qelmedia {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

void AudioSession::init() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (initialised_)
        return;
    initialised_ = true;
    headset_ = isHeadsetRoute(route_);
    setCategoryLocked(kPlayRecord);
    setCategoryLocked(kMedia);
}

bool AudioSession::initialised() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return initialised_;
}

bool AudioSession::isHeadsetRoute(const std::string& route) {
    static const char* const kHeadsets[] = {"Headset",      "HeadsetBT", "Headphone", "HeadphonesBT",
                                            "HeadphonesAndMicrophone", "HeadsetInOut"};
    return !route.empty() &&
           std::any_of(std::begin(kHeadsets), std::end(kHeadsets), [&](const char* r) { return route == r; });
}

int32_t AudioSession::setCategory(uint32_t category) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return setCategoryLocked(category);
}

int32_t AudioSession::setCategoryLocked(uint32_t category) {
    if (inputs_ == 0) {
        category_ = category;
        categoryWrites_++;
        if (category == kMedia || category == kPlayRecord)
            mixWithOthers_ = true;
        if (category == kPlayRecord)
            bluetooth_ = true;
    }
    return applyRouteOverrideLocked();
}

int32_t AudioSession::applyRouteOverride() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return applyRouteOverrideLocked();
}

int32_t AudioSession::applyRouteOverrideLocked() {
    uint32_t wanted = override_;
    if (mode_ == 1)
        wanted = useSpeakerphone_ ? kSpeaker : 0;
    else if (mode_ == 0 || mode_ == 2) {
        if (inputs_ > 0)
            wanted = headset_ ? 0 : kSpeaker;
    } else {
        return 0;
    }
    if (wanted != override_) {
        override_ = wanted;
        overrideWrites_++;
    }
    return 0;
}

void AudioSession::applyPlaybackMode(int32_t mode, bool useSpeakerphone) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    uint32_t category;
    switch (mode) {
    case 0: category = kMedia; break;
    case 1:
        category = kPlayRecord;
        useSpeakerphone_ = useSpeakerphone;
        break;
    case 2: category = kAmbient; break;
    default: return;
    }
    categoryChosen_ = true;
    mode_ = mode;
    setCategoryLocked(category);
}

void AudioSession::setUseSpeakerphone(bool on) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    useSpeakerphone_ = on;
    applyRouteOverrideLocked();
}

int32_t AudioSession::inputStarted() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!initialised_)
        return kNotInitialised;
    activations_++;
    // Play and record while it runs (set before it counts, so it takes).
    setCategoryLocked(kPlayRecord);
    inputs_++;
    applyRouteOverrideLocked();
    return 0;
}

void AudioSession::inputStopped() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (inputs_ <= 0)
        return;
    if (--inputs_ == 0) {
        // The playback mode's category again (voice keeps play-and-record).
        if (mode_ == 0)
            setCategoryLocked(kMedia);
        else if (mode_ == 2)
            setCategoryLocked(kAmbient);
    }
    if (activations_ > 0)
        activations_--;
}

int32_t AudioSession::runningInputs() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return inputs_;
}

void AudioSession::setRoute(const std::string& route, int32_t reason) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    route_ = route;
    if (reason == 1)
        headset_ = true;
    else if (reason == 2)
        headset_ = false;
    else
        return;
    applyRouteOverrideLocked();
}

void AudioSession::addInterruptionListener(Listener listener, void* client) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.emplace_back(listener, client);
}

void AudioSession::removeInterruptionListener(Listener listener, void* client) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto at = std::find(listeners_.begin(), listeners_.end(), std::make_pair(listener, client));
    if (at != listeners_.end())
        listeners_.erase(at);
}

void AudioSession::interrupt(int32_t state) {
    std::vector<std::pair<Listener, void*>> told;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (state) interrupted_ = true;
        told = listeners_;
    }
    // Outside the lock: a listener may restart or close what it serves.
    for (const auto& [listener, client] : told)
        if (listener)
            listener(client, state);
}

std::optional<bool> AudioSession::restartAfterInterruption(int32_t state, bool running,
                                                           const std::function<bool()>& start) {
    if (state != 0 || !running) return std::nullopt;
    setActive(true);
    return start();
}

bool AudioSession::interrupted() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return interrupted_;
}

void AudioSession::setActive(bool active) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    activeSet_ = active;
    if (!active) return;
    interrupted_ = false;
    reactivations_++;
}

int32_t AudioSession::reactivations() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return reactivations_;
}

uint32_t AudioSession::category() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return category_;
}
uint32_t AudioSession::routeOverride() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return override_;
}
bool AudioSession::headset() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return headset_;
}
bool AudioSession::mixWithOthers() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return mixWithOthers_;
}
bool AudioSession::bluetoothInput() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return bluetooth_;
}
bool AudioSession::active() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return (activations_ > 0 || activeSet_) && !interrupted_;
}
int32_t AudioSession::categoryWrites() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return categoryWrites_;
}
int32_t AudioSession::overrideWrites() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return overrideWrites_;
}

} // namespace qelmedia

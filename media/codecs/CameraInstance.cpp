/*
 * Turns the frames of the process's cameras into pictures, coded video messages and events for
 * each player. A player's tick settles access first, then runs its camera instances one by one:
 * each copies the newest device frame, codes it for the attached streams, derives an activity
 * level and hands the picture to its video feed. Instances over the same device share that
 * device's settings, buffers and user count, so the frame work runs under the device lock. Events
 * go into a numbered journal per player, from which the two script sides read at their own pace.
 */
#include "media/codecs/CameraInstance.h"

#include "media/codecs/VideoDecoder.h"
#include "net/rtmp/FlvMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace coreplayer {

// ---- CameraInstance --------------------------------------------------------

CameraInstance::CameraInstance(int32_t id, CoreCamera& device, bool isDefault, std::string domain, bool muted)
    : id_(id), device_(device), default_(isDefault), domain_(std::move(domain)), muted_(muted),
      feed_(std::make_shared<VideoFeed>()) {}

// Streams go first, then the device user is given back. No event list is passed, so the end of an
// activity is not reported from here.
CameraInstance::~CameraInstance() {
    streams_.clear();
    deactivate(nullptr);
    frames_.clear();
}

void CameraInstance::addStream(CameraStreamSink* stream, void** backSlot) { streams_.findOrAdd(stream, backSlot); }

// The tick right after the removal gives the device user back at once when this stream was the
// last thing attached, instead of at the player's next tick.
void CameraInstance::removeStream(CameraStreamSink* stream) {
    streams_.remove(stream);
    std::vector<CameraEvent> ignored;
    tick(false, ignored);
}

bool CameraInstance::attached() const {
    // A Video that shows the camera holds its feed.
    return feed_.use_count() > 1 || !streams_.empty();
}

// Muting alone is enough to make the next tick deactivate the instance, even while a viewer or a
// stream is still attached.
bool CameraInstance::needed() const { return attached() && !muted_; }

// Cut, not rounded, to one decimal: a measured 14.98 is reported as 14.9.
double CameraInstance::currentFps() const { return std::trunc(frames_.stats().frameRate * 10) / 10; }

// events_ points at the caller's list only while process runs, so that a deactivation or a
// presented picture inside it can report there. On a tick without a new frame measured stays false
// and the activity state is left as it was. The activity is updated after process has returned and
// let go of the device lock.
bool CameraInstance::tick(bool activityListener, std::vector<CameraEvent>& out) {
    events_ = &out;
    bool measured = false, active = false;
    const bool presented = process(activityListener, measured, active);
    if (measured) updateActivity(active, &out);
    events_ = nullptr;
    return presented;
}

// Does nothing on an inactive instance, so each addUsers(1) is matched by exactly one
// addUsers(-1). Clearing fetched_ keeps currentFrame from handing out a picture of an earlier
// activation.
void CameraInstance::deactivate(std::vector<CameraEvent>* out) {
    if (!active_) return;
    active_ = false;
    fetched_ = false;
    device_.addUsers(-1);
    params_.reset();
    activityLevel_ = -1;
    lastActivity_ = 0;
    // Cleared before updateActivity, because the motion timeout would otherwise hold the activity
    // state on; this way it ends at once.
    haveLastActivity_ = false;
    updateActivity(false, out);
}

// Activity starts at once but ends only when motionTimeout milliseconds have passed since the last
// active measurement. With a timeout of 2000 and activity last seen at 10000, a quiet frame at
// 11500 changes nothing and one at 12000 ends it. An event is made only when the state changes.
void CameraInstance::updateActivity(bool active, std::vector<CameraEvent>* out) {
    const uint32_t now = cameraTickMs();
    if (active) {
        lastActivity_ = now;
        haveLastActivity_ = true;
        if (activityState_) return;
        activityState_ = true;
    } else {
        if (!activityState_) return;
        // The tick clock counts from the start of the run, not from long
        // before it: a time of 0 left by a deactivation is no recent activity.
        if (haveLastActivity_ && int64_t(now) - int64_t(lastActivity_) < int64_t(device_.motionTimeout)) return;
        activityState_ = false;
    }
    if (out) out->push_back(CameraEvent{id_, CameraEvent::kActivity, activityState_});
}

// Runs under the device lock, before the frame is coded, so that a switch of the loopback setting
// takes effect between two frames.
void CameraInstance::applyLoopback() {
    if (device_.loopbackRequested == device_.loopbackApplied) return;
    if (device_.loopbackRequested) {
        if (!loopbackDecoder_) {
            loopbackDecoder_ = createVideoFrameDecoder(kVideoCodecSorenson);
            // The feed copies the planes; the pixels are made on demand.
            if (loopbackDecoder_) loopbackDecoder_->setPixelsOnDemand(true);
        }
    } else {
        loopbackDecoder_.reset();
    }
    // A new encoder starts with its frame counter at 0 and so with a key frame, which a fresh
    // decoder needs as its first picture.
    localEncoder_.reset();
    device_.loopbackApplied = device_.loopbackRequested;
}

// One pass for one frame, with early returns: not needed, no new frame, or a buffer in use. Such a
// pass leaves measured false. A buffer that is busy is not waited for; the next tick tries again.
bool CameraInstance::process(bool activityListener, bool& measured, bool& active) {
    const bool wanted = needed();
    device_.platform->yield();
    std::lock_guard<std::recursive_mutex> g(device_.lock());
    // After a mode change the instance is deactivated and, if still wanted, activated again
    // further down in the same tick, so the frame-rate history and the parameters start afresh
    // with the new size.
    if (device_.modeGeneration != generationSeen_) {
        deactivate(events_);
        generationSeen_ = device_.modeGeneration;
    }
    if (!wanted) {
        deactivate(events_);
        return false;
    }
    // Activate.
    if (active_) {
        device_.addUsers(0);
    } else {
        active_ = true;
        device_.addUsers(1);
        frames_.clear();
        params_ = std::make_unique<VideoEncodeParams>();
        params_->init(device_, device_.frameWidth, device_.frameHeight, float(device_.targetFrameRate));
    }
    // Fetch the newest frame into the back buffer, which becomes the front.
    const int back = device_.frontIndex() ^ 1;
    {
        CoreCamera::FrameBufferGuard write(device_, back, true);
        // Read before the copy: a frame accepted while copying has another serial and is fetched
        // by the next tick. The serial is remembered only once the buffer is held, so a failed
        // attempt does not lose the frame.
        const uint32_t serial = device_.frameSerial;
        if (!write.ok() || serial == lastFrameSeen_ || !device_.buffer(back)) return false;
        lastFrameSeen_ = serial;
        device_.platform->copyFrame(device_.buffer(back));
        // The index changes only after the copy is complete, so a reader that goes by it does not
        // meet a half-written picture. The block then ends the write hold, since the read hold
        // below is on the same buffer and would fail while a writer has it.
        device_.setFrontIndex(back);
        fetched_ = true;
    }
    const int front = device_.frontIndex();
    CoreCamera::FrameBufferGuard read(device_, front, false);
    if (!read.ok()) return false;

    const bool displays = feed_.use_count() > 1;
    auto ready = [](CameraStreamSink* s) {
        return s->publishing() && s->acceptsVideo() && s->streamId() != 0 && s->flowReady();
    };
    // Settles whether the frame must be coded at all: for a displayed loopback picture, or for a
    // ready stream that is no direct publisher or that asks for a frame. The search stops at the
    // first reason found.
    bool coded = displays && device_.loopbackRequested;
    for (auto* n = streams_.first(); n && !coded; n = n->next) {
        auto* s = static_cast<CameraStreamSink*>(n->key);
        if (!ready(s)) continue;
        if (!s->directPublisher() || s->wantsFrame()) coded = true;
        else s->videoNotify();
    }
    // A motion level of 100 switches the activity measurement off; so does having no listener.
    const bool activityWanted = device_.motionLevel != 100 && activityListener;
    applyLoopback();
    // Read again for each frame so that changed settings reach the encoders. init also clears the
    // picture, so setPicture has to come after it.
    params_->init(device_, device_.frameWidth, device_.frameHeight, float(device_.targetFrameRate));
    FlvMessage* loopbackFrame = nullptr;
    bool nothingToPresent = false;
    if (!coded && !activityWanted) {
        for (auto* n = streams_.first(); n; n = n->next) {
            auto* s = static_cast<CameraStreamSink*>(n->key);
            if (s->publishing() && s->streamId() != 0 && !s->acceptsVideo()) s->countDroppedFrame();
        }
    } else {
        // The parameters point straight into the front buffer; the read hold taken above must last
        // until the last encoder has run.
        params_->setPicture(device_.buffer(front), device_.bytesPerPixel);
        // -1 stands for no figure yet; it stays so when no stream was coded for.
        int32_t m = -1;
        for (auto* n = streams_.first(); n; n = n->next) {
            auto* s = static_cast<CameraStreamSink*>(n->key);
            if (s->publishing() && s->streamId() != 0 && !s->acceptsVideo()) {
                s->countDroppedFrame();
                continue;
            }
            if (!ready(s)) continue;
            if (s->directPublisher() && !s->wantsFrame()) continue;
            // Each stream keeps an encoder of its own, because the key-frame counter, the
            // reference pictures and the data-rate history belong to one sequence of messages.
            if (!s->encoder) s->encoder = std::make_unique<SorensonEncoder>();
            int32_t figure = 0;
            FlvMessage* frame = s->encoder->encodeFrame(*params_, figure);
            m = figure;
            if (frame) {
                frame->setStreamId(s->streamId());
                // Replaces the tick time the encoder put in by the stream's own clock, and never
                // lets it run backwards: with 500 sent last and a clock at 480, the frame goes out
                // with 500 again.
                uint32_t stamp = s->publishClock();
                if (stamp < s->lastVideoStamp) stamp = s->lastVideoStamp;
                else s->lastVideoStamp = stamp;
                frame->setTimestamp(stamp);
                FlvMessage* trailer = nullptr;
                // The first frame sent in mode 1 is the snapshot. A second message, holding only
                // the codec id byte, marks its end: a frame at 500 with 3000 snapshot milliseconds
                // gets a trailer at 3500. Mode 2 tells the loop after the coding to detach the
                // stream. If the encoder drops the frame, the mode stays 1 and a later frame is
                // taken.
                if (s->snapshotMode == 1) {
                    if (s->snapshotMilliseconds >= 1 && (trailer = FlvMessage::create(1))) {
                        trailer->setType(FlvMessage::kVideo);
                        trailer->setStreamId(s->streamId());
                        trailer->setTimestamp(stamp + uint32_t(s->snapshotMilliseconds));
                        trailer->append(&device_.codedCodecId, 1);
                    }
                    s->snapshotMode = 2;
                }
                // The message is handed over to the stream and not released here, unlike the
                // loopback frame. The trailer must follow the picture it ends.
                s->sendVideo(frame);
                if (trailer) s->sendVideo(trailer);
            }
            s->videoNotify();
        }
        // The local encoder runs on each frame that gets here, since it serves the loopback
        // picture as well as the motion figure; its figure counts only when no stream has supplied
        // one.
        if (!localEncoder_) localEncoder_ = std::make_unique<SorensonEncoder>();
        int32_t figure = 0;
        loopbackFrame = localEncoder_->encodeFrame(*params_, figure);
        if (m == -1) m = figure;
        // With loopback on, a dropped frame means no new picture, and the raw one does not take
        // its place. With loopback off the message was coded for its figure alone; it is released
        // and set to null so that the raw picture is shown and nothing is released twice.
        if (device_.loopbackApplied) {
            if (!loopbackFrame) nothingToPresent = true;
        } else if (loopbackFrame) {
            FlvMessage::release(loopbackFrame);
            loopbackFrame = nullptr;
        }
        // Turns the similarity figure (100 for no change) into a level from 0 to 100. A figure of
        // 70 gives 30 * 100 / 60 = 50, which just reaches the default motion level of 50; 71 gives
        // 48 and does not; 40 and below give 100.
        activityLevel_ = m == -1 ? 100 : std::clamp((100 - m) * 100 / 60, 0, 100);
        if (device_.motionLevel != 100) {
            measured = true;
            active = activityLevel_ >= device_.motionLevel;
        }
    }
    // Snapshots taken this tick end their attachment.
    for (auto* n = streams_.first(); n;) {
        auto* s = static_cast<CameraStreamSink*>(n->key);
        // Steps on before the removal, so the loop does not continue from a removed node. The list
        // is changed directly because removeStream would start another tick inside this one; if
        // this was the last attachment, the next tick deactivates the instance.
        n = n->next;
        if (s->snapshotMode == 2) {
            s->snapshotMode = 0;
            streams_.remove(s);
        }
    }
    if (nothingToPresent) return true;
    // At least 1, also for a raw picture, because the rate history counts only events with a value
    // as frames.
    const uint32_t size = loopbackFrame ? std::max<uint32_t>(1, loopbackFrame->dataSize()) : 1;
    frames_.record(size, std::max(1, int32_t(device_.targetFrameRate)));
    const bool presented = presentFrame(loopbackFrame, front);
    if (loopbackFrame) FlvMessage::release(loopbackFrame);
    if (presented && events_) events_->push_back(CameraEvent{id_, CameraEvent::kVideoFrame, false});
    return presented;
}

// Shows the decoded loopback picture when there is a message and a decoder, otherwise the raw
// frame. A message that fails to decode leaves the viewers with the picture they had. The caller
// holds the device lock and the read hold on the front buffer.
bool CameraInstance::presentFrame(FlvMessage* loopbackFrame, int front) {
    if (feed_.use_count() <= 1) return false;
    if (loopbackFrame && loopbackDecoder_) {
        if (decodeFlvVideoMessage(*loopbackDecoder_, loopbackFrame->data(), loopbackFrame->dataSize()) !=
            VideoDecodeResult::kDecoded)
            return false;
        feed_->setCodecInfo(loopbackDecoder_->describe(), false);
        feed_->present(loopbackDecoder_->picture());
        return true;
    }
    const int32_t w = device_.frameWidth, h = device_.frameHeight;
    if (w <= 0 || h <= 0) return false;
    scratch_.resize(size_t(w) * size_t(h));
    device_.platform->copyFrameToBitmap(device_.buffer(front), scratch_.data(), w, h, w);
    // Raw frames pass through as they are.
    feed_->setCodecInfo("Software,RGB,Vexli,,", false);
    feed_->present(w, h, scratch_.data(), w, false);
    return true;
}

// Copies the front buffer as opaque ARGB words under the device lock, so that the size and the
// pixels belong together. Width and height are 0 whenever it returns false: before the first frame
// of an activation, while inactive, or with the buffer busy.
bool CameraInstance::currentFrame(int32_t& width, int32_t& height, std::vector<uint32_t>& out) {
    std::lock_guard<std::recursive_mutex> g(device_.lock());
    width = height = 0;
    if (!active_ || !fetched_) return false;
    const int front = device_.frontIndex();
    CoreCamera::FrameBufferGuard read(device_, front, false);
    if (!read.ok() || !device_.buffer(front)) return false;
    width = device_.frameWidth;
    height = device_.frameHeight;
    out.resize(size_t(width) * size_t(height));
    device_.platform->copyRectToARGB(device_.buffer(front), 0, 0, width, height, out.data());
    return true;
}

// ---- CameraInstanceManager -------------------------------------------------

CameraInstanceManager::~CameraInstanceManager() { instances_.clear(); }

// With a setting, the index of the camera of exactly that name. With an empty one, the first
// camera whose lowercased name contains neither "vfw" nor "ati" anywhere, and its name is written
// back so that later calls look for the same device. Without a match the answer is "0", even for
// an empty list.
std::string CameraInstanceManager::defaultCameraIndex(std::string& settingValue) {
    std::vector<PlatformCamera*> cameras = PlatformCameraManager::shared().cameras();
    const std::string setting = settingValue;
    for (size_t i = 0; i < cameras.size() && i < 9999; ++i) {
        const std::string name = cameras[i]->getName();
        if (!setting.empty()) {
            if (name == setting) return std::to_string(i);
            continue;
        }
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (lower.find("vfw") == std::string::npos && lower.find("ati") == std::string::npos) {
            settingValue = name;
            return std::to_string(i);
        }
    }
    return "0";
}

// A null name asks for the default camera. An instance is reused only if device, default flag and
// domain all agree, so one device can have several instances in a player. The muted argument
// counts only for a new instance; a reused one keeps its own state.
CameraInstance* CameraInstanceManager::getCamera(const std::string* name, std::string& defaultCamera,
                                                const std::string& domain, bool muted) {
    std::string wanted;
    const bool isDefault = name == nullptr;
    CoreCamera* core = nullptr;
    if (name) {
        wanted = *name;
    } else {
        // Any instance made as the default decides the device, whatever its domain, so all domains
        // of the player get the same default camera.
        auto it = std::find_if(instances_.begin(), instances_.end(), [](auto& i) { return i->isDefault(); });
        if (it != instances_.end()) {
            // The default camera stays the default one, also after its
            // device went: no name finds a removed device, so it is taken
            // as it is.
            if ((*it)->device().name == "-1") core = &(*it)->device();
            else wanted = (*it)->device().name;
        } else {
            wanted = defaultCameraIndex(defaultCamera);
        }
    }
    if (!core) core = PlatformCameraManager::shared().findByName(wanted);
    if (!core) return nullptr;
    for (auto& i : instances_)
        if (&i->device() == core && i->isDefault() == isDefault && i->domain() == domain) return i.get();
    instances_.insert(instances_.begin(), std::make_unique<CameraInstance>(nextId_++, *core, isDefault, domain, muted));
    return instances_.front().get();
}

bool CameraInstanceManager::uses(const CoreCamera* device) const {
    for (const auto& i : instances_)
        if (&i->device() == device) return true;
    return false;
}

CameraInstance* CameraInstanceManager::find(int32_t id) {
    for (auto& i : instances_)
        if (i->id() == id) return i.get();
    return nullptr;
}

bool CameraInstanceManager::processAll(const std::vector<int32_t>& activityWanted, std::vector<CameraEvent>& out) {
    bool any = false;
    for (auto& i : instances_) {
        const bool listener = std::find(activityWanted.begin(), activityWanted.end(), i->id()) != activityWanted.end();
        // The tick stands first in the expression; the other way round, the first true result
        // would keep the remaining instances from running.
        any = i->tick(listener, out) || any;
    }
    return any;
}

// ---- CameraInstances -------------------------------------------------------

CameraInstances& CameraInstances::shared() {
    static CameraInstances service;
    return service;
}

bool CameraInstances::isSupported() { return PlatformCameraManager::shared().isSupported(); }

std::vector<std::string> CameraInstances::names() {
    std::vector<std::string> out;
    // Removed cameras sit at the end of the list, so leaving them out does not shift the positions
    // of the others.
    for (PlatformCamera* c : PlatformCameraManager::shared().cameras())
        if (c->core().name != "-1") out.push_back(c->getName());
    return out;
}

// Ids are counted per player, so an id means something only together with its player.
CameraInstance* CameraInstances::instance(const void* player, int32_t id) {
    auto it = players_.find(player);
    return it == players_.end() ? nullptr : it->second->manager.find(id);
}

int32_t CameraInstances::getCamera(const void* player, const std::string* name, std::string& defaultCamera) {
    return getCameraFor(player, name, defaultCamera, std::string());
}

int32_t CameraInstances::getCameraFor(const void* player, const std::string* name, std::string& defaultCamera,
                                      const std::string& domain) {
    std::unique_ptr<PlayerCameras>& m = players_[player];
    if (!m) m = std::make_unique<PlayerCameras>();
    // Until the question is answered, capture is refused.
    CameraInstance* i = m->manager.getCamera(name, defaultCamera, domain, access_ != Access::kGrant);
    if (!i) return 0;
    const int32_t id = i->id();
    // The callback keeps the player key and the id, not the instance pointer, because a viewer can
    // let go of the feed after the instance is gone; viewerLetGo then finds nothing and returns.
    i->feed()->setOnLetGo([this, player, id] { viewerLetGo(player, id); });
    return id;
}

void CameraInstances::viewerLetGo(const void* player, int32_t id) {
    auto it = players_.find(player);
    CameraInstance* i = it == players_.end() ? nullptr : it->second->manager.find(id);
    if (!i) return;
    PlayerCameras& p = *it->second;
    const auto listens = [id](const std::vector<int32_t>& wanted) {
        return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
    };
    std::vector<CameraEvent> fresh;
    // Ticked right away so that a camera without another holder stops being used now. The events
    // go to the journal, where both sides find them at their next process call.
    i->tick(listens(p.wanted[0]) || listens(p.wanted[1]), fresh);
    p.journal.insert(p.journal.end(), fresh.begin(), fresh.end());
}

bool CameraInstances::parseAccess(const std::string& text, Access& out) {
    if (text == "grant") out = Access::kGrant;
    else if (text == "deny") out = Access::kDeny;
    else if (text == "ask") out = Access::kAsk;
    else return false;
    return true;
}

bool CameraInstances::muted(const void* player, int32_t id) {
    CameraInstance* i = instance(player, id);
    return i && i->muted();
}

// Each instance is answered once, at the first tick that finds something attached to it; the asked
// flag keeps later ticks from repeating the status event.
void CameraInstances::answerAccess(PlayerCameras& cameras) {
    if (access_ == Access::kGrant) return;
    for (auto& i : cameras.manager.instances()) {
        if (i->asked() || !i->attached()) continue;
        i->setAsked();
        i->setMuted(access_ == Access::kDeny);
        cameras.journal.push_back(CameraEvent{i->id(), CameraEvent::kStatus, i->muted()});
    }
}

void CameraInstances::scanHardware() {
    std::vector<std::unique_ptr<PlatformCamera>> vanished;
    PlatformCameraManager::shared().rescan(vanished);
    for (std::unique_ptr<PlatformCamera>& camera : vanished) {
        // A camera an instance still uses stays, as a removed one; the
        // others go.
        const bool used = std::any_of(players_.begin(), players_.end(),
                                      [&](auto& p) { return p.second->manager.uses(&camera->core()); });
        // Instances refer to the core that the platform camera owns, so a used camera must stay
        // alive. An unused one is stopped here and destroyed with the vanished list at the end of
        // the function.
        if (used) PlatformCameraManager::shared().markRemoved(std::move(camera));
        else camera->stop(0);
    }
}

bool CameraInstances::figures(const void* player, int32_t id, CameraFigures& out) {
    CameraInstance* i = instance(player, id);
    if (!i) return false;
    CoreCamera& c = i->device();
    {
        std::lock_guard<std::recursive_mutex> g(c.lock());
        out.activityLevel = i->activityLevel();
        out.bandwidth = c.bandwidth;
        out.fps = c.targetFrameRate;
        out.width = c.frameWidth;
        out.height = c.frameHeight;
        out.motionLevel = c.motionLevel;
        out.motionTimeout = c.motionTimeout;
        out.quality = c.quality;
        out.keyFrameInterval = c.keyFrameInterval;
        out.loopback = c.loopbackRequested;
        out.index = c.name;
    }
    out.currentFps = i->currentFps();
    out.name = c.platform->getName();
    out.position = c.platform->getPosition();
    return true;
}

// This and the setters below act on the device, so they change the camera for every instance over
// it, those of other players included. An unknown player or id is ignored.
void CameraInstances::setMode(const void* player, int32_t id, int32_t width, int32_t height, double fps,
                              bool favorArea) {
    if (CameraInstance* i = instance(player, id)) i->device().setMode(width, height, fps, favorArea);
}

void CameraInstances::setQuality(const void* player, int32_t id, int32_t bandwidth, int32_t quality) {
    if (CameraInstance* i = instance(player, id)) i->device().setQuality(bandwidth, quality);
}

void CameraInstances::setMotionLevel(const void* player, int32_t id, int32_t level, int32_t timeout) {
    if (CameraInstance* i = instance(player, id)) i->device().setMotionLevel(level, timeout);
}

void CameraInstances::setKeyFrameInterval(const void* player, int32_t id, int32_t interval) {
    if (CameraInstance* i = instance(player, id)) i->device().setKeyFrameInterval(interval);
}

void CameraInstances::setLoopback(const void* player, int32_t id, bool on) {
    if (CameraInstance* i = instance(player, id)) i->device().setLoopback(on);
}

// Holding the returned pointer counts as watching: it alone makes the instance attached and,
// unless muted, keeps the camera in use.
std::shared_ptr<VideoFeed> CameraInstances::videoFeed(const void* player, int32_t id) {
    CameraInstance* i = instance(player, id);
    return i ? i->feed() : nullptr;
}

bool CameraInstances::currentFrame(const void* player, int32_t id, int32_t& width, int32_t& height,
                                   std::vector<uint32_t>& out) {
    CameraInstance* i = instance(player, id);
    width = height = 0;
    return i && i->currentFrame(width, height, out);
}

// Either side's call ticks all the player's instances, but a device frame is fetched only once, so
// the side that ticks later would miss its events. Hence the journal, which each side reads from
// its own position.
void CameraInstances::process(const void* player, int side, const std::vector<int32_t>& activityWanted,
                              std::vector<CameraEvent>& out) {
    auto it = players_.find(player);
    if (it == players_.end() || (side != kCameraScriptSide && side != kCameraLegacySide)) return;
    PlayerCameras& p = *it->second;
    p.ticks[side] = true;
    // Stored per side, since the other side's tick and viewerLetGo need these ids too.
    p.wanted[side] = activityWanted;
    // Before the instances run, so that an answer given now already counts in this tick.
    answerAccess(p);
    // An instance hears activity when an object of either side listens.
    std::vector<int32_t> wanted = p.wanted[0];
    wanted.insert(wanted.end(), p.wanted[1].begin(), p.wanted[1].end());
    std::vector<CameraEvent> fresh;
    p.manager.processAll(wanted, fresh);
    p.journal.insert(p.journal.end(), fresh.begin(), fresh.end());
    // Journal entries have running numbers: first is that of the oldest one kept, taken the next
    // one a side has to read. With first 10 and four entries, end is 14, and a side at 12 receives
    // 12 and 13. A side whose position was trimmed away starts at first.
    const uint64_t end = p.first + p.journal.size();
    for (uint64_t n = std::max(p.taken[side], p.first); n < end; ++n) out.push_back(p.journal[size_t(n - p.first)]);
    p.taken[side] = end;
    // Kept while a side that ticks has yet to hear them; a side that stopped
    // ticking holds no more than the last kJournal.
    uint64_t keep = end;
    for (int s = 0; s < 2; ++s)
        if (p.ticks[s]) keep = std::min(keep, p.taken[s]);
    // The comparison guards the unsigned subtraction, which would wrap around while fewer than
    // kJournal events have been numbered.
    keep = std::max(keep, end > kJournal ? end - kJournal : 0);
    while (p.first < keep) {
        p.journal.pop_front();
        ++p.first;
    }
}

// Destroys the player's instances, whose destructors give their device users back.
void CameraInstances::releasePlayer(const void* player) { players_.erase(player); }

} // namespace coreplayer

#pragma once
// The cameras as one player sees them. A CameraInstance binds a script
// camera to a device (CoreCamera); once per tick it takes the device's
// newest frame, codes it for every stream that publishes it, shows it on the
// Video objects that show its feed, measures motion and reports activity.
// CameraInstanceManager keeps a player's instances; CameraInstances is the
// service the Camera script class reaches them through.
#include "api/media/CameraService.h"
#include "media/codecs/CameraDevice.h"
#include "media/codecs/CameraEncoder.h"
#include "media/codecs/MediaAttachments.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

class FlvMessage;
class VideoFrameDecoder;

// What a publishing stream offers the camera attached to it (the stream
// engine implements it; the camera sends it coded frames).
class CameraStreamSink {
public:
    virtual ~CameraStreamSink() = default;
    virtual bool publishing() = 0;   // publishing, not playing
    virtual bool acceptsVideo() = 0; // its video channel takes data now
    virtual uint32_t streamId() = 0;
    virtual bool flowReady() { return true; }   // a peer-to-peer flow, when any
    virtual bool directPublisher() { return false; }
    virtual bool wantsFrame() { return true; } // of a direct publisher
    virtual uint32_t publishClock() = 0;
    // The stream takes the message.
    virtual void sendVideo(FlvMessage* message) = 0;
    virtual void videoNotify() {}
    virtual void countDroppedFrame() = 0;

    // Kept by the camera for the stream.
    std::unique_ptr<SorensonEncoder> encoder;
    uint32_t lastVideoStamp = 0;
    int32_t snapshotMode = 0; // 1 one frame wanted, 2 sent
    int32_t snapshotMilliseconds = -1;
};

class CameraInstance {
public:
    CameraInstance(int32_t id, CoreCamera& device, bool isDefault, std::string domain = std::string(),
                   bool muted = false);
    ~CameraInstance();

    int32_t id() const { return id_; }
    CoreCamera& device() { return device_; }
    bool isDefault() const { return default_; }
    // The security domain of the lookup that made it (empty: the legacy side's).
    const std::string& domain() const { return domain_; }
    // Capture refused by the privacy answer: nothing is captured or shown.
    bool muted() const { return muted_; }
    void setMuted(bool muted) { muted_ = muted; }
    // Whether the privacy question was put (on the first attachment).
    bool asked() const { return asked_; }
    void setAsked() { asked_ = true; }
    // A Video shows it or a stream publishes it.
    bool attached() const;
    std::shared_ptr<VideoFeed> feed() const { return feed_; }

    // A publishing stream attaches (once) and detaches; `backSlot` is
    // cleared when the camera lets it go.
    void addStream(CameraStreamSink* stream, void** backSlot);
    void removeStream(CameraStreamSink* stream);

    // One tick; `activityListener`: the script object hears "activity".
    // Answers whether a frame was presented; events go to `out`.
    bool tick(bool activityListener, std::vector<CameraEvent>& out);
    double currentFps() const;
    int32_t activityLevel() const { return activityLevel_; }
    // The current (front) frame as top-down ARGB; false when none.
    bool currentFrame(int32_t& width, int32_t& height, std::vector<uint32_t>& out);

private:
    bool process(bool activityListener, bool& measured, bool& active);
    void deactivate(std::vector<CameraEvent>* out);
    void updateActivity(bool active, std::vector<CameraEvent>* out);
    void applyLoopback();
    bool presentFrame(FlvMessage* loopbackFrame, int front);
    bool needed() const;

    int32_t id_;
    CoreCamera& device_;
    bool default_;
    std::string domain_;
    bool muted_ = false;
    bool asked_ = false;
    bool active_ = false;
    bool activityState_ = false;
    uint32_t lastActivity_ = 0;
    // No activity time since the last deactivation: a quiet picture then
    // ends the activity at once, whatever the time-out.
    bool haveLastActivity_ = false;
    uint32_t lastFrameSeen_ = 0; // the device's frame serial last fetched
    bool fetched_ = false;       // a frame was fetched since activation
    int32_t activityLevel_ = -1;
    RateHistory frames_;
    int32_t generationSeen_ = 0;
    std::unique_ptr<VideoEncodeParams> params_;
    std::unique_ptr<VideoFrameDecoder> loopbackDecoder_; // while loopback is applied
    std::unique_ptr<SorensonEncoder> localEncoder_;
    StreamAttachmentList streams_;
    std::shared_ptr<VideoFeed> feed_;
    std::vector<uint32_t> scratch_;
    std::vector<CameraEvent>* events_ = nullptr;
};

class CameraInstanceManager {
public:
    ~CameraInstanceManager();
    // The instance for the device of this index text or the default one.
    // An instance is reused only for the domain that made it; a new one is
    // muted as `muted` says.
    CameraInstance* getCamera(const std::string* name, std::string& defaultCamera,
                              const std::string& domain = std::string(), bool muted = false);
    CameraInstance* find(int32_t id);
    // Every instance's tick; true when any presented a frame.
    bool processAll(const std::vector<int32_t>& activityWanted, std::vector<CameraEvent>& out);
    // The index of the default device: the one the setting names, else the
    // first whose name names no capture-card driver (then written into the
    // setting).
    static std::string defaultCameraIndex(std::string& setting);
    // Whether an instance of this manager uses the device.
    bool uses(const CoreCamera* device) const;
    std::vector<std::unique_ptr<CameraInstance>>& instances() { return instances_; }

private:
    std::vector<std::unique_ptr<CameraInstance>> instances_; // newest first
    int32_t nextId_ = 1;
};

// The service behind the Camera script class: one manager per player.
class CameraInstances final : public CameraService, public CameraScriptService {
public:
    static CameraInstances& shared();

    // The privacy answer the host stands in for: capture allowed without a
    // question; refused ("Camera.Muted" on the first attachment); or asked
    // on the first attachment and allowed ("Camera.Unmuted").
    enum class Access { kGrant, kDeny, kAsk };
    void setAccess(Access access) { access_ = access; }
    Access access() const { return access_; }
    // "grant", "deny" or "ask"; false for any other text.
    static bool parseAccess(const std::string& text, Access& out);

    // CameraScriptService.
    void scanHardware() override;

    bool isSupported() override;
    std::vector<std::string> names() override;
    int32_t getCamera(const void* player, const std::string* name, std::string& defaultCamera) override;
    int32_t getCameraFor(const void* player, const std::string* name, std::string& defaultCamera,
                         const std::string& domain) override;
    bool muted(const void* player, int32_t id) override;
    bool figures(const void* player, int32_t id, CameraFigures& out) override;
    void setMode(const void* player, int32_t id, int32_t width, int32_t height, double fps, bool favorArea) override;
    void setQuality(const void* player, int32_t id, int32_t bandwidth, int32_t quality) override;
    void setMotionLevel(const void* player, int32_t id, int32_t level, int32_t timeout) override;
    void setKeyFrameInterval(const void* player, int32_t id, int32_t interval) override;
    void setLoopback(const void* player, int32_t id, bool on) override;
    std::shared_ptr<VideoFeed> videoFeed(const void* player, int32_t id) override;
    bool currentFrame(const void* player, int32_t id, int32_t& width, int32_t& height,
                      std::vector<uint32_t>& out) override;
    void process(const void* player, int side, const std::vector<int32_t>& activityWanted,
                 std::vector<CameraEvent>& out) override;
    void releasePlayer(const void* player) override;
    // Every player's instances go (the host's end, before its cameras).
    void releaseAll() { players_.clear(); }

    // The camera instance a stream attaches to, for the stream engine: the
    // player is the cameras' key (cameraKeyOf), the id CameraObject::cameraId.
    CameraInstance* instance(const void* player, int32_t id);

private:
    // One player's instances and the events both sides hear, kept until
    // each side that ticks has taken them (at most kJournal).
    struct PlayerCameras {
        CameraInstanceManager manager;
        std::deque<CameraEvent> journal;
        uint64_t first = 0; // the number of journal.front() among all events
        uint64_t taken[2] = {0, 0};
        bool ticks[2] = {false, false};
        std::vector<int32_t> wanted[2];
    };
    static constexpr size_t kJournal = 1024;
    // Puts the privacy question to the attached instances not yet asked.
    void answerAccess(PlayerCameras& cameras);
    // A Video let the instance's feed go: one tick of the instance at once
    // (it stops when nothing else is attached); its events wait in the
    // journal for the next camera step.
    void viewerLetGo(const void* player, int32_t id);

    std::map<const void*, std::unique_ptr<PlayerCameras>> players_;
    Access access_ = Access::kGrant;
};

} // namespace coreplayer

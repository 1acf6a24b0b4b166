#pragma once
// What the Camera classes (the script-VM class and the legacy one) need of
// the cameras, which sit in the codec library above: the camera instances
// implement the interface and the host installs it at start-up. Without
// one there is no camera (a lookup answers null).
//
// A camera is a handle on a camera instance of a player, named by an id
// above 0 among the instances of that player's key (the script core for
// script-VM cameras, the player itself for legacy ones). Once per tick the
// classes let a key's instances take their newest frames (process) and
// raise the events that come back. Everything here runs on the main thread.
#include "player/VideoService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;

// The settings and figures a script reads off a camera.
struct CameraFigures {
    int32_t activityLevel = -1;
    int32_t bandwidth = 0;
    double fps = 0;
    double currentFps = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t motionLevel = 0;
    int32_t motionTimeout = 0;
    int32_t quality = 0;
    int32_t keyFrameInterval = 0;
    bool loopback = false;
    std::string index; // the device's index as decimal text
    std::string name;
    std::string position;
};

struct CameraEvent {
    // kStatus: the privacy answer was given; `activating` tells whether
    // capture is now refused ("Camera.Muted") or allowed ("Camera.Unmuted").
    enum Kind { kActivity = 0, kVideoFrame = 1, kStatus = 2 };
    int32_t id = 0;
    int32_t kind = kActivity;
    bool activating = false;
};

// The two script worlds that hold cameras of one player: both see the
// same instances and each hears every event once.
enum CameraSide : int { kCameraScriptSide = 0, kCameraLegacySide = 1 };

class CameraService {
public:
    virtual ~CameraService() = default;
    // False on a device model without camera support.
    virtual bool isSupported() = 0;
    // The display names of the devices, by index.
    virtual std::vector<std::string> names() = 0;
    // The player's instance for the device of this index text, or for the
    // default device (null name); made on first use. 0: no such device.
    // `defaultCamera` is the player's "defaultcamera" setting: the name of
    // the default device, written when a default is first chosen.
    virtual int32_t getCamera(const void* player, const std::string* name, std::string& defaultCamera) = 0;
    // getCamera for a caller of this security domain: an instance is only
    // reused for a lookup of the domain that made it.
    virtual int32_t getCameraFor(const void* player, const std::string* name, std::string& defaultCamera,
                                 const std::string& /*domain*/) {
        return getCamera(player, name, defaultCamera);
    }
    // The privacy answer: capture of this camera is refused (for now).
    virtual bool muted(const void* /*player*/, int32_t /*id*/) { return false; }
    virtual bool figures(const void* player, int32_t id, CameraFigures& out) = 0;
    virtual void setMode(const void* player, int32_t id, int32_t width, int32_t height, double fps, bool favorArea) = 0;
    virtual void setQuality(const void* player, int32_t id, int32_t bandwidth, int32_t quality) = 0;
    virtual void setMotionLevel(const void* player, int32_t id, int32_t level, int32_t timeout) = 0;
    virtual void setKeyFrameInterval(const void* player, int32_t id, int32_t interval) = 0;
    virtual void setLoopback(const void* player, int32_t id, bool on) = 0;
    // The pictures of the camera for the Video objects that show it.
    virtual std::shared_ptr<VideoFeed> videoFeed(const void* player, int32_t id) = 0;
    // The current frame: its size (0 x 0 when there is none), and its
    // pixels as opaque ARGB words, top row first, into `out`.
    virtual bool currentFrame(const void* player, int32_t id, int32_t& width, int32_t& height,
                              std::vector<uint32_t>& out) = 0;
    // Every instance of the player takes its newest frame; `activityWanted`
    // lists the ids whose objects on this side hear "activity". Out come, in
    // order, the events this side has not heard yet (those of the other
    // side's calls included).
    virtual void process(const void* player, int side, const std::vector<int32_t>& activityWanted,
                         std::vector<CameraEvent>& out) = 0;
    // The player's end: its instances go.
    virtual void releasePlayer(const void* player) = 0;
};

void installCameraService(CameraService* service);
CameraService* cameraService();

// The key a player's cameras are kept under, for both script worlds: the
// player, or `fallback` (a script core or a runtime serving none).
const void* cameraKeyOf(CorePlayer* player, const void* fallback);

// getCamera for a caller of `domain` with the "defaultcamera" setting of
// `settingsOf` (none: an empty one, kept nowhere): read before, written
// back when a default was chosen.
int32_t getCameraWithSettings(CameraService& service, const void* player, CorePlayer* settingsOf,
                              const std::string* name, const std::string& domain = std::string());

} // namespace coreplayer

// Camera: the native half of the script class, a handle on one camera
// instance of the installed camera service (api/media/CameraService.h) and
// the source of pictures for the Video objects it is attached to.
#pragma once

#include "api/display/DisplayObjects.h"
#include "avm1/ScriptAtom.h"
#include "player/VideoService.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <cstdint>
#include <memory>

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

class CameraClass : public skarvel::ClassClosure {
public:
    explicit CameraClass(skarvel::VTable* cvtable);
};

class CameraObject : public EventDispatcherObject, public VideoFeedSource {
public:
    CameraObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);

    std::shared_ptr<VideoFeed> videoFeed() override;
    // The camera instance of the installed service this object stands for
    // (0: none), for a stream that publishes it (CameraInstances::instance).
    int32_t cameraId() const { return id_; }

    // ---- Natives -----------------------------------------------------------
    void bind(int32_t id);
    double get_activityLevel();
    int32_t get_bandwidth();
    double get_currentFPS();
    double get_fps();
    int32_t get_height();
    int32_t get_index();
    int32_t get_keyFrameInterval();
    bool get_loopback();
    int32_t get_motionLevel();
    int32_t get_motionTimeout();
    bool get_muted();
    skarvel::String* get_name();
    skarvel::String* get_position();
    int32_t get_quality();
    int32_t get_width();
    void setKeyFrameInterval(int32_t interval);
    void setLoopback(bool on);
    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setMotionLevel(int32_t level, int32_t timeout);
    void setQuality(int32_t bandwidth, int32_t quality);
    skarvel::ScriptObject* frame(skarvel::ScriptObject* into);
    // The current frame's pixels in [left, right) x [top, bottom), cut to
    // the frame, as ARGB words: written at a byte array's position in its
    // byte order, or into a Vector.<uint> from index 0.
    void copyRect(double left, double top, double right, double bottom, skarvel::Atom bytes, skarvel::Atom vector);

private:
    int32_t id_ = 0; // 0: a Camera script made, standing for none
};

// The key of a script core's cameras in the camera service: its player's
// (shared with the legacy Camera), or the core's own without a player.
const void* scriptCameraKey(skarvel::AvmCore* core);

// A script-VM Camera going into the legacy world: true, with the legacy
// Camera object kept for its instance in `device` (undefined for a Camera
// that stands for none); false for every other object.
bool legacyCameraDevice(avm1::ScriptRuntime& rt, skarvel::ScriptObject* object, avm1::ScriptAtom& device);

} // namespace coreplayer

bool cam_isSupported(skarvel::MethodEnv* env);
skarvel::ScriptObject* cam_names(skarvel::MethodEnv* env);
int32_t cam_get(skarvel::MethodEnv* env, skarvel::String* name, bool isDefault);
void cam_scanHardware(skarvel::MethodEnv* env);
skarvel::ScriptObject* cam_process(skarvel::MethodEnv* env, skarvel::ScriptObject* activityWanted);

#pragma once
// Native class 2102: the legacy Camera, a handle on a camera instance of
// the installed service (avm1/CameraService.h).
#include <cstdint>
#include <memory>

#include "avm1/ScriptAtom.h"
#include "player/VideoService.h"

namespace avm1 {

class ScriptRuntime;
class ScriptObject;

namespace ObjectKindCamera {
constexpr uint8_t Camera = 12;
}

constexpr int kCameraNatives = 2102;

void installCameraNatives(ScriptRuntime& rt);

// The key the legacy cameras of this runtime's player are kept under: the
// player, or the runtime itself when it serves none.
const void* legacyCameraKey(ScriptRuntime& rt);

// The legacy Camera object this runtime keeps for the instance `id` of the
// service's `key` (made on first use, then the same object each time): the
// device object a script-VM Camera of that instance stands for in the
// legacy world. Undefined for id 0, without the service or the class, or
// when the service knows no such instance.
ScriptAtom legacyCameraFor(ScriptRuntime& rt, const void* key, int32_t id);

// The pictures of the camera a legacy Camera object stands for (null for
// any other object, or one that stands for none), for Video.attachVideo.
std::shared_ptr<coreplayer::VideoFeed> legacyCameraFeed(const ScriptObject* object);

// The camera instance a legacy Camera object stands for, with the service
// key it is kept under; 0 for any other object, or one that stands for none.
int32_t legacyCameraInstance(const ScriptObject* object, const void** key);

// Once a player tick (in the frame's action phase and between frames): the
// runtime's own cameras take their newest frames and the objects with an
// "onActivity" member hear activity changes.
void tickCameras(ScriptRuntime& rt);

// The runtime's player goes: the instances of its own cameras go with it
// (their objects then stand for none).
void releaseCameras(ScriptRuntime& rt);

} // namespace avm1

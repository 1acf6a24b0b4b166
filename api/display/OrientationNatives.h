// Natives of the stage's orientation (tevix.display.Stage): the interface
// and device orientations, auto-orientation, and the rotations and aspect
// ratio content asks for, all answered by the platform's player through
// OrientationHost. Without one the stage keeps what content set.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>
#include <string>

namespace coreplayer {

// What the stage asks of the platform's view controller; a host's player
// implements it beside CorePlayer. Names are the stage's orientation names
// ("default", "rotatedLeft", "rotatedRight", "upsideDown", "unknown") and
// aspect-ratio names ("portrait", "landscape", "any").
class OrientationHost {
public:
    virtual ~OrientationHost() = default;
    virtual std::string stageOrientation() const = 0;
    virtual std::string deviceOrientation() const = 0;
    virtual bool autoOrients() const = 0;
    virtual void setAutoOrients(bool on) = 0;
    virtual void setStageOrientation(const std::string& name) = 0;
    virtual void setStageAspectRatio(const std::string& name) = 0;
    // The aspect ratio the stage keeps to: 0 none, 1 portrait, 2 landscape.
    virtual int32_t stageAspectRatio() const { return 0; }
};

} // namespace coreplayer

// 0 the interface orientation, 1 the device's; null without a host.
skarvel::String* stage_orientationFact(skarvel::MethodEnv* env, int32_t what);
// With `set`, stores `on` first; answers the switch, -1 without a host.
int32_t stage_autoOrients(skarvel::MethodEnv* env, bool on, bool set);
// False without a host (the stage then keeps the name itself).
bool stage_setOrientation(skarvel::MethodEnv* env, skarvel::String* name);
void stage_setAspectRatio(skarvel::MethodEnv* env, skarvel::String* name);

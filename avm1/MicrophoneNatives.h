#pragma once
// Native class 2104: the legacy Microphone, a handle on a microphone
// instance of the installed service (avm1/MicrophoneService.h).
#include <cstdint>

#include "avm1/ScriptAtom.h"

namespace avm1 {

class ScriptRuntime;

namespace ObjectKindMicrophone {
constexpr uint8_t Microphone = 13;
}

constexpr int kMicrophoneNatives = 2104;

void installMicrophoneNatives(ScriptRuntime& rt);

// The legacy Microphone object this runtime keeps for the service's
// instance `handle` that the root content's lookups get (made on first
// use, then the same object each time): the device object a script-VM
// Microphone of that instance stands for in the legacy world. A movie that
// may not access the object's owner gets its own object of the instance.
// Undefined for handle 0, without the service or without the class.
ScriptAtom legacyMicrophoneFor(ScriptRuntime& rt, int32_t handle);

// The service's instance a legacy Microphone object stands for; 0 for any
// other object.
int32_t legacyMicrophoneHandle(ScriptAtom microphone);

class ScriptObject;
// MovieClip.attachAudio(microphone): the clip plays the microphone's sound
// under its sound transform (followed once a frame) until it lets go, or
// leaves the display list. False when the clip already plays it (or is no
// clip); a clip plays one microphone.
bool attachClipMicrophone(ScriptRuntime& rt, ScriptObject* clip, int32_t handle);
// False when the clip played none.
bool detachClipMicrophone(ScriptRuntime& rt, const ScriptObject* clip);

} // namespace avm1

#pragma once
// Native class 2104: the legacy Microphone, a handle on a microphone
// instance of the installed service (avm1/MicrophoneService.h).
#include <cstdint>

namespace avm1 {

class ScriptRuntime;

namespace ObjectKindMicrophone {
constexpr uint8_t Microphone = 13;
}

constexpr int kMicrophoneNatives = 2104;

void installMicrophoneNatives(ScriptRuntime& rt);

} // namespace avm1

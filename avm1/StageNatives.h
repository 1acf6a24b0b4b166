#pragma once
// Stage of old content (native class 666) over the player's stage.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

// Installs Stage with its properties as getter/setter pairs.
void installStageNatives(ScriptRuntime& rt);
constexpr int kStageNatives = 666;
// updateAfterEvent, installed with Stage.
constexpr int kUpdateAfterEventNatives = 9;

} // namespace avm1

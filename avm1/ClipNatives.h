#pragma once
// Color, Key and Mouse of old content, over the player (PlayerHost).

#include "avm1/ScriptRuntime.h"

namespace avm1 {

void installClipNatives(ScriptRuntime& rt);
constexpr int kColorNatives = 700, kKeyNatives = 800, kMouseNatives = 5;

} // namespace avm1

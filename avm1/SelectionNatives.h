#pragma once
// Selection of old content (native class 600) over the player's focus.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

void installSelectionNatives(ScriptRuntime& rt);
constexpr int kSelectionNatives = 600;

} // namespace avm1

#pragma once
// The drawing methods of old content's movie clips (fills, lines,
// gradients, curves), their scale-nine grid and createEmptyMovieClip: script
// arguments become records of the clip's drawing command list, the same
// list the display list draws for script graphics.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

// Installs the methods on MovieClip.prototype (after the MovieClip natives).
void installDrawingNatives(ScriptRuntime& rt);
constexpr int kDrawingNatives = 901;

} // namespace avm1

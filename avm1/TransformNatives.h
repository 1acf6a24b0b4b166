#pragma once
// ColorTransform and Transform of old content (in the "tevix.geom"
// package object) and the Button class of the objects that stand for
// buttons.

#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace ObjectKindTransform {
constexpr uint8_t ColorTransform = 37, Transform = 38;
}

// After the MovieClip natives.
void installTransformNatives(ScriptRuntime& rt);
constexpr int kButtonNatives = 105, kColorTransformNatives = 1105, kTransformNatives = 1106;

} // namespace avm1

#pragma once
// ColorTransform and Transform of old content (in the "tevix.geom"
// package object) and the Button class of the objects that stand for
// buttons.

#include <initializer_list>
#include <utility>

#include "avm1/ScriptRuntime.h"
#include "render/raster/ColorTransform.h"

namespace avm1 {

namespace ObjectKindTransform {
constexpr uint8_t ColorTransform = 37, Transform = 38;
}

// After the MovieClip natives.
void installTransformNatives(ScriptRuntime& rt);
// The object a dotted package name names ({"tevix", "geom"}), made on the
// way where missing.
ScriptObject* packageObject(ScriptRuntime& rt, std::initializer_list<const char*> names);
// Getter/setter pairs of a native class on a prototype: each getter's
// method number n, its setter n + 1; not enumerated.
void addAccessors(ScriptRuntime& rt, ScriptObject* proto, int nativeClass,
                  std::initializer_list<std::pair<const char*, int>> props);
// A ColorTransform object, or any object with the eight values as
// members, as an 8.8 transform; false for anything else.
bool valueToColorTransform(ScriptRuntime& rt, ScriptAtom v, coreplayer::ColorTransform& out);
constexpr int kButtonNatives = 105, kColorTransformNatives = 1105, kTransformNatives = 1106;

} // namespace avm1

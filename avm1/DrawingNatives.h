#pragma once
// The drawing methods of old content's movie clips (fills, lines,
// gradients, curves), their scale-nine grid and createEmptyMovieClip: script
// arguments become records of the clip's drawing command list, the same
// list the display list draws for script graphics.

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
class BitmapDataImpl;
class SObject;
} // namespace coreplayer

namespace avm1 {

// Replaces the node's drawing with the bitmap, one pixel per pixel from the
// origin, unrepeated (what attachBitmap shows); false without a bitmap or
// a command list.
// The offset (twips) moves the picture and the scale sizes its pixels within
// its own rectangle, for pixel snapping.
bool drawBitmapRectangle(coreplayer::SObject& node, coreplayer::BitmapDataImpl* impl, bool smoothing,
                         int32_t offsetX = 0, int32_t offsetY = 0, double scaleX = 1, double scaleY = 1);

// Installs the methods on MovieClip.prototype (after the MovieClip natives).
void installDrawingNatives(ScriptRuntime& rt);
constexpr int kDrawingNatives = 901;

} // namespace avm1

#pragma once
// The natives of the drawing API (Graphics in the player block): each call
// appends to the command list of the owner's node, converting pixels to
// twips, alphas to percentages and script arrays to the list's arrays.
#include <cstdint>
#include <memory>

#include "player/movie/SObjectGraphics.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

namespace coreplayer {

class BitmapDataImpl;
class BitmapDataObject;
class DisplayObjectObject;
class GraphicsOwner;
class RFillBitmap;
class SObject;

// One simple drawing call: 0 clear, 1 beginFill (colour, alpha), 2 endFill,
// 3 lineStyle (thickness, colour, alpha, flags, miter value), 4 moveTo,
// 5 lineTo, 6 curveTo, 7 cubicCurveTo (coordinates in pixels).
void graphicsDrawOp(SObject* node, int32_t op, double a, double b, double c, double d, double e, double f);

// The node as the owner its command list reports to (copies of drawings
// made for it take bitmap fills of their own).
std::unique_ptr<GraphicsOwner> nodeGraphicsOwner(SObject* node);

} // namespace coreplayer

void graphics_gradient(skarvel::MethodEnv* env, coreplayer::DisplayObjectObject* owner, bool line, int32_t kind,
                       skarvel::ScriptObject* colors, skarvel::ScriptObject* alphas, skarvel::ScriptObject* ratios,
                       bool hasMatrix, double a, double b, double c, double d, double tx, double ty, int32_t flags);
void graphics_bitmap(skarvel::MethodEnv* env, coreplayer::DisplayObjectObject* owner, bool line,
                     coreplayer::BitmapDataObject* bitmap, bool hasMatrix, double a, double b, double c, double d,
                     double tx, double ty, bool repeat, bool smooth);
// The vectors come as atoms (null or a typed vector).
void graphics_path(skarvel::MethodEnv* env, coreplayer::DisplayObjectObject* owner, skarvel::Atom commands,
                   skarvel::Atom data, int32_t winding);
void graphics_triangles(skarvel::MethodEnv* env, coreplayer::DisplayObjectObject* owner, skarvel::Atom vertices,
                        skarvel::Atom indices, skarvel::Atom uvt, int32_t culling);
void graphics_copyFrom(skarvel::MethodEnv* env, coreplayer::DisplayObjectObject* owner,
                       coreplayer::DisplayObjectObject* source);

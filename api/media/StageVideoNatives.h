#pragma once
// The video planes of a stage on this host: each StageVideo script object
// hands its plane the source it shows and its viewport, and the stage's
// render pass composes the current pictures under the display list.
#include "vm/ScriptObject.h"

#include <cstdint>

namespace skarvel {
class MethodEnv;
}

// Shows the pictures of the source (a NetStream or a Camera; null:
// nothing) in the viewport (stage pixels) of plane `plane` of the running
// player's stage, with the plane's pan and zoom; planes stack by depth,
// then by their position in the stage's list.
void sv_showPlane(skarvel::MethodEnv* env, int32_t plane, int32_t position, int32_t depth,
                  skarvel::Atom source, double x, double y, double width, double height, double panX,
                  double panY, double zoomX, double zoomY);
// The number of planes the stage offers (the device's).
int32_t sv_planeCount(skarvel::MethodEnv* env);
// The width (or height) of the picture the plane shows, 0 without one.
int32_t sv_pictureSize(skarvel::MethodEnv* env, int32_t plane, bool height);
// The pictures of the stage's video planes converted to ARGB pixels on the
// CPU so far: only a renderer that cannot draw their planes needs them (the
// software one), so with the GPU renderer drawing every frame this stays 0.
uint64_t sv_picturesConverted();

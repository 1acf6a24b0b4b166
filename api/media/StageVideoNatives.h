#pragma once
// The video plane of a stage on this host: the StageVideo script object
// hands it the stream it shows and its viewport, and the stage's render
// pass composes the stream's current picture under the display list.
#include "vm/ScriptObject.h"

#include <cstdint>

namespace skarvel {
class MethodEnv;
}

// Shows the pictures of the stream (a NetStream; null: nothing) in the
// viewport (stage pixels) of the running player's stage plane, with the
// plane's pan and zoom.
void sv_showPlane(skarvel::MethodEnv* env, skarvel::ScriptObject* stream, double x, double y, double width,
                  double height, double panX, double panY, double zoomX, double zoomY);

// What native glue uses of the script Point and Rectangle: making them and
// reading a rectangle as an integer rectangle. Their fields are the first
// slots of the objects (x, y; x, y, width, height), read directly.
#pragma once

#include "render/raster/Geometry.h"

namespace skarvel {
class ScriptObject;
}

namespace coreplayer {

class PlayerAvmCore;

// Each edge rounded to the nearest integer, ties to even; no scaling, and
// not reordered: a negative width or height gives xmax < xmin or ymax < ymin.
SRECT rectangleToSRECT(double x, double y, double width, double height);

// New script objects (inside a guarded entry).
skarvel::ScriptObject* constructPoint(PlayerAvmCore& core, double x, double y);
skarvel::ScriptObject* constructRectangle(PlayerAvmCore& core, double x, double y, double width, double height);

// False (out untouched) when `rect` is not a Rectangle.
bool rectangleObjectToSRECT(PlayerAvmCore& core, skarvel::ScriptObject* rect, SRECT& out);

} // namespace coreplayer

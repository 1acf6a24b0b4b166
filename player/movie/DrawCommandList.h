#pragma once
// Turns a recorded vector drawing (GraphicsCommands) into rasteriser input:
// fill edges through the curve-to-edge builder, strokes through the line
// stroker, and one fill colour per fill and line style, linked into the
// drawing's colour list.
#include <cstdint>
#include <functional>
#include <memory>

#include "player/movie/ShapeEdges.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class CurveEdgeBuilder;
class GraphicsCommands;
class LineStroker;
class REdgeAllocator;
class RRasterizer;
struct Scale9Mapping;

struct CommandListOptions {
    RRasterizer* raster = nullptr;        // owner of the colours
    REdgeAllocator* allocator = nullptr;
    MATRIX matrix{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0}; // object twips to device units
    const ColorTransform* colorTransform = nullptr;
    const Scale9Mapping* scale9 = nullptr;
    int32_t aaFactor = 1;     // device units per pixel
    int32_t version = 17;     // the owner's SWF version
    bool edgesOnly = false;   // colours are not prepared for painting
    bool clipLayer = false;   // every fill colour is a clip colour
    bool* snapped = nullptr;  // set when a stroke's outline snaps to pixels
    // Makes the line stroker of each stroke (its edges to out; given the
    // stroke's flags and miter limit); null: the plain line stroker. Each
    // stroke is begun with beginStroke and ended with endStroke.
    std::function<std::unique_ptr<LineStroker>(CurveEdgeBuilder* out, int16_t flags, int16_t miterLimit)> makeStroker;
};

// Appends the drawing's edges and colours to out; colours are numbered from
// *counter. Marks the list implicitly closed when a fill was left open.
void drawCommandList(GraphicsCommands& commands, ShapeDrawing& out, const CommandListOptions& options,
                     int32_t* counter = nullptr);

class SObject;
// Replaces the drawing's bounds by the box of its built outlines (fills and
// stroke outlines, under the identity, in twips) when a miter joint has
// made the running bounds coarse since the box was last taken.
void updateExactBounds(GraphicsCommands& commands, const SObject& owner);

struct PerspectiveFillRecord;
// The perspective mapping of a textured triangle: corners (x, y) in device
// pixels with (u t, v t, t); u and v run 0..1 over the bitmap, scaled to
// the samplers' 16.16 positions (repeating: a wrap of 65536). False for a
// degenerate triangle.
bool computeTriangleMapping(const double x[3], const double y[3], const double U[3], const double V[3],
                            const double T[3], int32_t width, int32_t height, bool repeating,
                            PerspectiveFillRecord& out);

// The pixel matrix of a gradient fill: device pixels x 256 to the gradient
// square x 256, from the fill's matrix and the object's matrix. A gradient
// that spreads (reflect, repeat) carries its translation x 255, as shape
// fills do. A singular mapping is mended by the gradient's type (0x10
// linear, 0x12 radial, 0x13 focal).
void setGradientDeviceMatrix(MATRIX& deviceToGradient, const MATRIX& fill, const MATRIX& object, int32_t aaFactor,
                             bool spreads, int gradientType);

} // namespace coreplayer

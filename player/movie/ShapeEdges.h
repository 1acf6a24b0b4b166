#pragma once
// Builds the drawing of a shape or morph-shape character: its fill edges in
// device space (through the curve-to-edge builder) and its fill colours, with
// the fill rule of each edge chosen from the fill styles on its two sides;
// strokes go to a stroke sink. Morph shapes are interpolated by the parser's
// ratio as their records are read.
#include <cstdint>

#include "player/movie/ShapeParser.h"
#include "render/raster/REdge.h"

namespace coreplayer {

class REdgeAllocator;

// The edges and colours of one object's drawing. The colours (linked through
// shapeNext) and edges belong to the drawing's owner; release() frees them.
struct ShapeDrawing {
    REdge* edges = nullptr;
    RColor* colours = nullptr;
    void release(REdgeAllocator& allocator);
};

struct ShapeEdgeOptions {
    REdgeAllocator* allocator = nullptr;
    int contentVersion = 10;          // content SWF version (edge range rules)
    bool clipLayer = false;           // the object has a clip depth: one clip colour
    ShapeStrokeSink* strokes = nullptr; // none: strokes are not built
};

// Shape records with (readStyles) or without style arrays; strokesOff for
// drawings that serve as masks. Returns false when the parser failed.
bool buildShapeEdges(ShapeParser& parser, ShapeDrawing& drawing, const ShapeEdgeOptions& options, bool readStyles,
                     bool strokesOff);
// Morph-shape data from the end-edges offset on, at parser.morphRatio.
bool buildMorphEdges(ShapeParser& parser, ShapeDrawing& drawing, const ShapeEdgeOptions& options);

// A straight segment as an edge of one colour (or, given a stroke sink, as a
// straight curve of the running stroke). Horizontal segments are dropped
// unless keepHorizontal is set.
void addCurveEdge(const SPOINT& start, const SPOINT& end, RColor* colour, uint8_t fillRule, bool keepHorizontal,
                  REdge** edges, ShapeStrokeSink* strokes, REdgeAllocator* allocator);

} // namespace coreplayer

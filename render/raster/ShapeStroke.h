#pragma once
// What a stroked shape hands the line stroker: the style of each line and its
// curves. The shape builders (above the rasteriser) produce them; the stroker
// consumes them, so the types live here.
#include <cstdint>

#include "render/raster/Curve.h"

namespace coreplayer {

struct RColor;

struct LineStyleEntry {
    RColor* colour = nullptr;
    uint16_t width = 0;      // device units after scaling
    uint16_t miterLimit = 0; // 8.8, at least 1.0
    uint16_t flags = 0;      // LINESTYLE2 flags
};

// Receives the strokes of a shape (the line stroker implements it).
class ShapeStrokeSink {
public:
    virtual ~ShapeStrokeSink() = default;
    virtual void beginStroke(const LineStyleEntry& style) = 0;
    virtual void addCurve(const SCURVE& curve) = 0;
    virtual void endStroke() = 0;
};

} // namespace coreplayer

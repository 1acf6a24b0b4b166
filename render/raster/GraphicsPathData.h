#pragma once
// The bulky operands of a command list's path and triangle batches: path
// commands (and triangle indices), coordinates in twips and texture
// coordinates. Batch records hold index ranges into these arrays.
#include <cstdint>
#include <vector>

#include "render/raster/Geometry.h"

namespace coreplayer {

struct PathRange {
    int32_t firstCommand, endCommand, firstData, endData;
};

struct TriangleRange {
    int32_t firstVertex, endVertex, firstIndex, endIndex, firstUvt, endUvt;
    float culling;
};

class GraphicsPathData {
public:
    enum Command : int32_t { kNoOp = 0, kMoveTo = 1, kLineTo = 2, kCurveTo = 3, kWideMoveTo = 4, kWideLineTo = 5, kCubicTo = 6 };
    // x/y pairs each command consumes.
    static constexpr int kPairs[7] = {0, 1, 1, 2, 2, 2, 3};

    void clear();

    std::vector<int32_t> commands;
    std::vector<float> data;
    std::vector<float> uvt;
};

// Stroke allowance of a line width w (twips) with a miter value m.
int32_t strokeInflation(int32_t w, int32_t m);

// Fill and stroke bounds of a path range from the pen, which ends at the
// path's last point (the closing move of the range leaves it there).
// version: the owner's SWF version (cubics only from 13).
void pathBounds(const GraphicsPathData& d, const PathRange& r, int version, int32_t lineWidth, int32_t miter,
                SRECT& fillBounds, SRECT& strokeBounds, SPOINT& pen);
void trianglesBounds(const GraphicsPathData& d, const TriangleRange& r, int32_t lineWidth, int32_t miter,
                     SRECT& fillBounds, SRECT& strokeBounds);

} // namespace coreplayer

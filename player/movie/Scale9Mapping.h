#pragma once
// Nine-slice scaling: an object with a scale-9 grid keeps the size of its
// corners, stretches its edges along one axis and its centre along both. The
// mapping replaces the plain matrix when its shapes' edges are built.
#include <cstdint>

#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class SObject;

struct Scale9Mapping {
    SRECT grid;
    MATRIX regionMatrices[9]; // row by row, top-left first
    MATRIX outerMatrix;       // the rest of the way to device space
    MATRIX innerMatrix;       // applied first: matrices between the sliced object and the shape

    // 0..8 for an object-space point.
    int regionOf(int32_t x, int32_t y) const;
};

// The mapping to use for object under transformMatrix (its parent's way to
// device space), or null: its own grid, else an applicable parent mapping.
Scale9Mapping* getScale9Mapping(const SObject* object, const MATRIX& transformMatrix, Scale9Mapping& out,
                                const Scale9Mapping* parentMapping);
// True when the grid slices the object (grid inside its bounds, the object
// scaled without rotation or skew).
bool buildScale9Mapping(Scale9Mapping& mapping, const SObject* object, const SRECT& grid);

void scale9MapPoint(const Scale9Mapping& m, const SPOINT& p, SPOINT& out);
void scale9MapPointFloat(const Scale9Mapping& m, const FloatPoint& p, FloatPoint& out);
void scale9MapRect(const Scale9Mapping& m, const SRECT& r, SRECT& out);
void scale9MapFillCorners(const Scale9Mapping& m, const SRECT& r, SPOINT& p0, SPOINT& p1, SPOINT& p2);
int32_t scale9MapLength(const Scale9Mapping& m, int32_t length);

} // namespace coreplayer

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
// True when grid can slice the object as it stands unscaled: at least a twip
// wide and high and strictly inside the object's content bounds.
bool scale9GridFits(const SObject* object, const SRECT& grid);

// What a grid slices: the object's own character bounds and its direct
// children's (object twips; empty when nothing).
void scale9ContentBounds(const SObject* object, SRECT& out);

// Widens out (device units) to all that o may cover when it is drawn through
// a grid (its own, or its parent's for a shape): the sliced object's content
// bounds under its transform. parentMatrix and objectMatrix: o's parent's
// and o's own object-to-device matrices.
void widenForScale9(const SObject& o, const MATRIX& parentMatrix, const MATRIX& objectMatrix, SRECT& out);

// For o drawn through a grid (its own, or its parent's for a shape), the
// sliced object and its object-to-device matrix, taken back out of o's own
// (objectToDevice); false when o is drawn plainly.
bool scale9SlicedObject(const SObject& o, const MATRIX& objectToDevice, const SObject*& sliced,
                        MATRIX& slicedToDevice);
// The mapping o is drawn through, from o's own object-to-device matrix (for
// walks that do not carry their parents' transforms), or null. parentStorage
// holds the sliced parent's mapping for a shape.
const Scale9Mapping* scale9MappingFor(const SObject& o, const MATRIX& objectToDevice, Scale9Mapping& parentStorage,
                                      Scale9Mapping& out);

// The matrix fills of a drawing with these bounds (object twips) use
// through the mapping: plain (object to device) followed by the stretch
// that takes the bounds as plain places them onto the bounds the mapping
// gives them. False, out untouched, when either is empty.
bool scale9FillMatrix(const Scale9Mapping& m, const MATRIX& plain, const SRECT& bounds, MATRIX& out);

void scale9MapPoint(const Scale9Mapping& m, const SPOINT& p, SPOINT& out);
void scale9MapPointFloat(const Scale9Mapping& m, const FloatPoint& p, FloatPoint& out);
void scale9MapRect(const Scale9Mapping& m, const SRECT& r, SRECT& out);
void scale9MapFillCorners(const Scale9Mapping& m, const SRECT& r, SPOINT& p0, SPOINT& p1, SPOINT& p2);
int32_t scale9MapLength(const Scale9Mapping& m, int32_t length);

} // namespace coreplayer

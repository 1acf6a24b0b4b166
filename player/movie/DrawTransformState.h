#pragma once
// The transform handed down the tree while drawing, hit testing and
// measuring: a matrix to device space and the accumulated colour transform.
#include "render/raster/ColorTransform.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

// acc := acc applied after own (own is the inner, child transform): per
// channel the offset gains acc's multiplier times own's offset / 256
// (truncating) and the multipliers multiply / 256. Identity operands short-cut.
void concatColorTransform(ColorTransform& acc, const ColorTransform& own);
// out = outer applied after inner; out may alias either.
void colorTransformProduct(ColorTransform& out, const ColorTransform& outer, const ColorTransform& inner);

struct DrawTransformState {
    MATRIX matrix;
    ColorTransform colorTransform;

    // The identity in the given matrix mode.
    void setIdentity(bool useFloat)
    {
        MATRIX::setIdentity(matrix, useFloat);
        ColorTransform::setIdentity(colorTransform);
    }
    // accumulated := m then accumulated (a point maps by m first).
    void prependMatrix(const MATRIX& m)
    {
        MATRIX first = m;
        MATRIX::concat(first, matrix, matrix);
    }
    // accumulated := accumulated then m.
    void appendMatrix(const MATRIX& m)
    {
        MATRIX second = m;
        MATRIX::concat(matrix, second, matrix);
    }
};

} // namespace coreplayer

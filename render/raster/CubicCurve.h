#pragma once
// Cubic Bezier curves of the drawing API, in float twips: exact bounds and
// approximation by 2^k quadratics (k = 0..5).

#include <cstdint>

#include "render/raster/Matrix.h"

namespace coreplayer {

// p0 (start), p1, p2 (controls), p3 (end).
struct CubicCurve {
    FloatPoint p0;
    FloatPoint p1;
    FloatPoint p2;
    FloatPoint p3;
};

// Output of cubicToQuadratics: pairs of points (control, end) per quadratic.
struct QuadList {
    static constexpr int kMaxPoints = 64;

    int32_t count;                 // points written
    FloatPoint points[kMaxPoints];
    int32_t chosenDepth;           // -1 until the first piece fixes the depth
    FloatMatrix deviceMatrix;      // space in which the error is measured

    // count 0, chosenDepth -1, the given device matrix.
    static void reset(QuadList& list, const FloatMatrix& deviceMatrix);
};

void cubicBounds(const CubicCurve& c, FloatRect& r);
// The same with the end point held elsewhere.
void cubicBounds(const FloatPoint& p0, const FloatPoint& p1, const FloatPoint& p2, const FloatPoint* p3, FloatRect& r);
void cubicPoint(const CubicCurve& c, float t, FloatPoint& out);
void cubicSplitHalf(const CubicCurve& c, CubicCurve& first, CubicCurve& second);
// Appends the approximating quadratics; callers pass depth 0.
void cubicToQuadratics(const CubicCurve& c, int depth, int32_t tolerance, QuadList& list);

} // namespace coreplayer

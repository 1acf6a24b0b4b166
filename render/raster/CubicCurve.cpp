/*
 * Measures cubic Bezier curves and breaks them into quadratics. Bounds come from evaluating the
 * curve where an axis derivative is zero; the conversion halves the curve recursively and appends
 * to a QuadList. The list also carries the depth fixed by the first accepted piece, so it must be
 * reset before each separate cubic.
 */
#include "render/raster/CubicCurve.h"

#include <cmath>

namespace coreplayer {

namespace {

void addPoint(FloatRect& r, float x, float y) { floatRectExtend(r, x, y); }

// Derivative roots of one axis strictly inside (0, 1).
int axisRoots(float p0, float p1, float p2, float p3, float roots[2])
{
    // Coefficients of the derivative w*t^2 + a*t + v. For 0, 4, 4, 0 they are 0, -24 and 12, so
    // the linear branch gives t = 0.5.
    float w = 3.0f * (-p0 + 3.0f * p1 - 3.0f * p2 + p3);
    float a = 6.0f * (p0 - 2.0f * p1 + p2);
    float v = 3.0f * (p1 - p0);
    float candidates[2];
    int n = 0;
    if (w != 0) {
        float disc = a * a - 4.0f * w * v;
        // No real root: the axis is monotonic and the end points alone bound it.
        if (disc < 0)
            return 0;
        float root = std::sqrt(disc);
        candidates[n++] = (root - a) / (2.0f * w);
        candidates[n++] = (-a - root) / (2.0f * w);
    } else if (a != 0) {
        candidates[n++] = -v / a;
    }
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (candidates[i] > 0.0f && candidates[i] < 1.0f)
            roots[kept++] = candidates[i];
    return kept;
}

FloatPoint mapPoint(const FloatMatrix& m, const FloatPoint& p)
{
    return FloatPoint{m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty};
}

} // namespace

void QuadList::reset(QuadList& list, const FloatMatrix& deviceMatrix)
{
    list.count = 0;
    // A depth left from an earlier curve would switch off the error test for the next one.
    list.chosenDepth = -1;
    list.deviceMatrix = deviceMatrix;
}

void cubicPoint(const CubicCurve& c, float t, FloatPoint& out)
{
    float s = 1.0f - t;
    float t3 = t * t * t;
    float s3 = s * s * s;
    float w2 = 3.0f * t * t * s;
    float w1 = 3.0f * t * s * s;
    FloatPoint r;
    r.x = t3 * c.p3.x + (w2 * c.p2.x + (c.p0.x * s3 + c.p1.x * w1));
    r.y = t3 * c.p3.y + (w2 * c.p2.y + (c.p0.y * s3 + c.p1.y * w1));
    out = r;
}

// p3 is dereferenced at once and must not be null.
void cubicBounds(const FloatPoint& p0, const FloatPoint& p1, const FloatPoint& p2, const FloatPoint* p3, FloatRect& r)
{
    CubicCurve c{p0, p1, p2, *p3};
    FloatRect box{c.p0.x, c.p0.y, c.p0.x, c.p0.y};
    addPoint(box, c.p3.x, c.p3.y);
    float roots[2];
    int n = axisRoots(c.p0.x, c.p1.x, c.p2.x, c.p3.x, roots);
    for (int axis = 0; axis < 2; ++axis) {
        if (axis == 1)
            n = axisRoots(c.p0.y, c.p1.y, c.p2.y, c.p3.y, roots);
        for (int i = 0; i < n; ++i) {
            FloatPoint p;
            cubicPoint(c, roots[i], p);
            addPoint(box, p.x, p.y);
        }
    }
    r = box;
}

void cubicBounds(const CubicCurve& c, FloatRect& r) { cubicBounds(c.p0, c.p1, c.p2, &c.p3, r); }

// De Casteljau split at t = 0.5: x values 0, 0, 8, 8 give a first half of 0, 0, 2, 4. Both halves
// are built before either is stored, so an output may be c itself.
void cubicSplitHalf(const CubicCurve& c, CubicCurve& first, CubicCurve& second)
{
    auto half = [](const FloatPoint& u, const FloatPoint& v) { return FloatPoint{(u.x + v.x) / 2, (u.y + v.y) / 2}; };
    auto quarter = [](const FloatPoint& u, const FloatPoint& v, const FloatPoint& w) {
        return FloatPoint{(u.x + 2 * v.x + w.x) / 4, (u.y + 2 * v.y + w.y) / 4};
    };
    FloatPoint m{(c.p0.x + 3 * (c.p1.x + c.p2.x) + c.p3.x) / 8, (c.p0.y + 3 * (c.p1.y + c.p2.y) + c.p3.y) / 8};
    CubicCurve a{c.p0, half(c.p0, c.p1), quarter(c.p0, c.p1, c.p2), m};
    CubicCurve b{m, quarter(c.p1, c.p2, c.p3), half(c.p2, c.p3), c.p3};
    first = a;
    second = b;
}

void cubicToQuadratics(const CubicCurve& c, int depth, int32_t tolerance, QuadList& list)
{
    // The quadratic through the cubic's midpoint with the same end points.
    FloatPoint mid{0.125f * c.p0.x + 0.375f * c.p1.x + 0.375f * c.p2.x + 0.125f * c.p3.x,
                   0.125f * c.p0.y + 0.375f * c.p1.y + 0.375f * c.p2.y + 0.125f * c.p3.y};
    FloatPoint q{2 * mid.x - (c.p0.x + c.p3.x) / 2, 2 * mid.y - (c.p0.y + c.p3.y) / 2};

    bool accepted = false;
    if (list.chosenDepth == -1) {
        // e is the first control point of the quadratic rewritten as a cubic. Its error against p1
        // is equal and opposite to the one at p2, so a single comparison covers both.
        FloatPoint e{c.p0.x / 3 + 2 * q.x / 3, c.p0.y / 3 + 2 * q.y / 3};
        FloatPoint me = mapPoint(list.deviceMatrix, e);
        FloatPoint m1 = mapPoint(list.deviceMatrix, c.p1);
        float dx = me.x - m1.x;
        float dy = me.y - m1.y;
        float limit = 2.0f * static_cast<float>(tolerance);
        // The test is strict, so a tolerance of 0 accepts nothing and the split runs to depth 5.
        accepted = dx * dx + dy * dy < limit * limit;
    }

    // Once the first piece fixes the depth, the others split to exactly that depth without being
    // measured. Depth 5 gives 32 quadratics, or 64 points, which just fills an empty list.
    if (depth == list.chosenDepth || accepted || depth >= 5) {
        if (list.count >= 0 && list.count + 2 <= QuadList::kMaxPoints) {
            list.points[list.count] = q;
            list.points[list.count + 1] = c.p3;
            list.count += 2;
        }
        list.chosenDepth = depth;
        return;
    }
    CubicCurve first, second;
    cubicSplitHalf(c, first, second);
    // The first half goes first: it settles the depth, and the points stay in path order.
    cubicToQuadratics(first, depth + 1, tolerance, list);
    cubicToQuadratics(second, depth + 1, tolerance, list);
}

} // namespace coreplayer

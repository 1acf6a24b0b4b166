/*
 * Geometry on single quadratic edges with integer ends and one control point. orientEdge puts the
 * end with the smaller x first, and the queries by x, the bisection and intersectEdges all count
 * on that order. The split functions cut an edge in place at its x or y extremum, keep the first
 * part in the argument and write the second to out, so that the pieces are monotone. The remaining
 * code reads such edges: y or slope at a given x, flattening into points with optional normals,
 * and crossings found by walking a curve as eight chords with CurveStepper.
 */
#include "render/gpu/GPUEdge.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace coreplayer {

namespace {

using i128 = __int128;

int sign128(i128 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

} // namespace

// Sorts the ends by x, then by y for a vertical edge. The control point stays, since a quadratic
// run backwards has the same one. The two flags are toggled, not set, so they stay right relative
// to what the edge carried before. (10,0)-(0,5) becomes (0,5)-(10,0); a second call changes
// nothing.
void orientEdge(GPUEdge& e)
{
    if (e.x1 < e.x0 || (e.x0 == e.x1 && e.y1 < e.y0)) {
        std::swap(e.x0, e.x1);
        std::swap(e.y0, e.y1);
        e.flags ^= kEdgeReversed | kEdgeWindingDown;
    }
}

// True when the point lies strictly between the ends on the chord: a zero cross product puts it on
// the line, the box test puts it within the span. Both end points are refused, so isStraightEdge
// tests those itself.
bool controlOnSegment(const GPUEdge& e, int32_t x, int32_t y)
{
    const int64_t cross = int64_t(e.x1 - int64_t(e.x0)) * (int64_t(y) - e.y0) - (int64_t(e.y1) - e.y0) * (int64_t(x) - e.x0);
    if (cross != 0)
        return false;
    if ((x == e.x0 && y == e.y0) || (x == e.x1 && y == e.y1))
        return false;
    return x >= std::min(e.x0, e.x1) && x <= std::max(e.x0, e.x1) && y >= std::min(e.y0, e.y1) && y <= std::max(e.y0, e.y1);
}

bool isStraightEdge(const GPUEdge& e)
{
    // The truncated midpoint needs its own test because it can miss the line: ends (0,0) and (3,1)
    // give (1,0), whose cross product is -1, so controlOnSegment would call this line a curve.
    if (e.cx == int32_t((int64_t(e.x0) + e.x1) / 2) && e.cy == int32_t((int64_t(e.y0) + e.y1) / 2))
        return true;
    if (controlOnSegment(e, e.cx, e.cy))
        return true;
    return (e.cx == e.x0 && e.cy == e.y0) || (e.cx == e.x1 && e.cy == e.y1);
}

// The sign is negative on the side of larger y for an oriented edge: for (0,0)-(10,0) the point
// (5,5) gives v = -50 and so -1. Zero means on the infinite line, not necessarily between the
// ends.
int sideOf(const GPUEdge& e, int32_t x, int32_t y)
{
    const int64_t v = (int64_t(e.y1) - e.y0) * (int64_t(x) - e.x0) - (int64_t(e.x1) - e.x0) * (int64_t(y) - e.y0);
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// A control x within the span of the ends is enough: the x derivative runs linearly from a
// multiple of cx - x0 to the same multiple of x1 - cx, so it can't change sign.
bool isXMonotone(const GPUEdge& e)
{
    return e.straight() || (e.cx >= std::min(e.x0, e.x1) && e.cx <= std::max(e.x0, e.x1));
}

bool isYMonotone(const GPUEdge& e)
{
    return e.straight() || (e.cy >= std::min(e.y0, e.y1) && e.cy <= std::max(e.y0, e.y1));
}

// De Casteljau subdivision at t / 65536: a and b are the controls of the two parts and s the
// shared point. e keeps the part from its stored start, out gets the rest. With 0, 100, 200 and t
// = 32768 the controls become 50 and 150 and the cut 100.
void splitEdgeAt(GPUEdge& e, int32_t t, GPUEdge& out, bool wide)
{
    // 16 fractional bits; the differences are exact in 64 bits whatever
    // the coordinates, so wide and narrow arithmetic agree wherever the
    // narrow one is asked for.
    (void)wide;
    auto level = [t](int32_t p0, int32_t c, int32_t p1, int64_t& a, int64_t& b, int64_t& s) {
        a = (int64_t(p0) << 16) + int64_t(t) * (int64_t(c) - p0);
        b = (int64_t(c) << 16) + int64_t(t) * (int64_t(p1) - c);
        // b - a already carries 16 fractional bits, so with large coordinates its product with t
        // can pass 64 bits.
        s = a + int64_t((i128(b - a) * t) >> 16);
    };
    int64_t ax, bx, sx, ay, by, sy;
    level(e.x0, e.cx, e.x1, ax, bx, sx);
    level(e.y0, e.cy, e.y1, ay, by, sy);
    const bool reversed = e.flags & kEdgeReversed;
    out = e;
    out.x0 = int32_t(sx >> 16);
    out.y0 = int32_t(sy >> 16);
    out.cx = int32_t(bx >> 16);
    out.cy = int32_t(by >> 16);
    e.cx = int32_t(ax >> 16);
    e.cy = int32_t(ay >> 16);
    e.x1 = out.x0;
    e.y1 = out.y0;
    // First and last refer to the drawn direction, the split to the stored one. On a reversed edge
    // the stored start is the drawn end, so e may keep kEdgeLast and out kEdgeFirst; otherwise it
    // is the other way round.
    out.flags &= uint16_t(~(reversed ? kEdgeLast : kEdgeFirst));
    e.flags &= uint16_t(~(reversed ? kEdgeFirst : kEdgeLast));
    // Straightness isn't inherited: rounding can collapse a short part into a line, so each part
    // is tested afresh.
    e.flags &= uint16_t(~kEdgeStraight);
    out.flags &= uint16_t(~kEdgeStraight);
    if (isStraightEdge(e))
        e.flags |= kEdgeStraight;
    if (isStraightEdge(out))
        out.flags |= kEdgeStraight;
}

// Returns the number of edges written to out. Call it only for edges that isXMonotone rejects: a
// monotone curve with x 0, 10, 100 gives t = -8192 and would be turned into a line below. One of
// the two pieces runs towards smaller x, so orient the pieces again before using the queries by x.
int splitAtXExtremum(GPUEdge& e, GPUEdge& out, bool wide)
{
    const int64_t d = 2 * int64_t(e.cx) - e.x1 - e.x0;
    if (d == 0)
        return 0;
    // The x derivative is zero here, as a 16-bit fraction. For x 0, 100, 50, d is 150 and t is
    // 43690, about two thirds, which puts the cut at x = 66.
    const int64_t t = ((int64_t(e.cx) - e.x0) * 65536) / d;
    if (t >= 1 && t <= 0xffff) {
        splitEdgeAt(e, int32_t(t), out, wide);
        // Rounding could leave a control just beyond the cut and the piece not monotone, so both
        // controls are snapped to the cut's x. If the y also matches, the control sits on an end
        // and the piece is a line.
        out.cx = out.x0;
        e.cx = e.x1;
        if (e.cy == e.y1)
            e.flags |= kEdgeStraight;
        if (out.cy == out.y0)
            out.flags |= kEdgeStraight;
        return 1;
    }
    // The extremum is too close to the start to be cut off, so the edge is treated as a line and
    // its control moved to an end.
    e.flags |= kEdgeStraight;
    e.cx = t != 0 ? e.x1 : e.x0;
    return 0;
}

// Works as splitAtXExtremum does, in y. With y 0, 100, 50 the cut falls at 66 and both controls
// take y = 66, which keeps each part within the span of its ends.
int splitAtYExtremum(GPUEdge& e, GPUEdge& out, bool wide)
{
    const int64_t d = 2 * int64_t(e.cy) - e.y1 - e.y0;
    if (d == 0)
        return 0;
    const int64_t t = ((int64_t(e.cy) - e.y0) * 65536) / d;
    if (t >= 1 && t <= 0xffff) {
        splitEdgeAt(e, int32_t(t), out, wide);
        out.cy = out.y0;
        e.cy = e.y1;
        return 1;
    }
    e.cy = t != 0 ? e.y1 : e.y0;
    return 0;
}

namespace {

// The bisection on the control polygon that finds the curve's y at x; the
// direction is the chord of the sub-curve the midpoint hit x in. Builder
// edges end on an exact hit; the step count bounds any other.
template <typename Y>
Y bisect(const GPUEdge& e, int32_t x, int64_t* dirX, int64_t* dirY)
{
    // Needs an x-monotone edge with x0 < x < x1. b, g, d are the x of start, control and end of
    // the current sub-curve, and ey, h, f their y. For x 0, 50, 100 and y 0, 100, 0, looking up 25
    // first hits 50, keeps the left half, then hits 25 and gives y 37, or 37.5 in float.
    int64_t b = e.x0, g = e.cx, d = e.x1;
    Y ey = Y(e.y0), h = Y(e.cy), f = Y(e.y1);
    for (int i = 0; i < 80; ++i) {
        const int64_t mx = (b + 2 * g + d) / 4;
        Y my;
        if constexpr (std::is_floating_point_v<Y>)
            my = (ey + 2 * h + f) * 0.25f;
        else
            my = Y((int64_t(ey) + 2 * int64_t(h) + int64_t(f)) / 4);
        // Integer halving may step over x, so a sub-curve at most one unit wide also ends the
        // search, with the y of the nearer end. The chord serves as direction because a
        // quadratic's tangent at its midpoint is parallel to it.
        if (mx == x || d - b <= 1) {
            if (dirX) {
                *dirX = d - b;
                *dirY = int64_t(f) - int64_t(ey);
            }
            return mx == x ? my : (x - b <= d - x ? ey : f);
        }
        if (x < mx) {
            if constexpr (std::is_floating_point_v<Y>) {
                g = (g + b) / 2, h = (h + ey) * 0.5f;
            } else {
                g = (g + b) / 2, h = Y((int64_t(h) + int64_t(ey)) / 2);
            }
            d = mx, f = my;
        } else {
            if constexpr (std::is_floating_point_v<Y>) {
                g = (g + d) / 2, h = (h + f) * 0.5f;
            } else {
                g = (g + d) / 2, h = Y((int64_t(h) + int64_t(f)) / 2);
            }
            b = mx, ey = my;
        }
    }
    if (dirX) {
        *dirX = d - b;
        *dirY = int64_t(f) - int64_t(ey);
    }
    return ey;
}

} // namespace

int32_t yAtX(const GPUEdge& e, int32_t x)
{
    // These two returns also protect the division below: for a vertical edge one of them applies
    // to whatever x is passed, so x1 - x0 is positive afterwards.
    if (x <= e.x0)
        return e.y0;
    if (x >= e.x1)
        return e.y1;
    if (e.straight())
        return int32_t(e.y0 + (int64_t(e.y1) - e.y0) * (int64_t(x) - e.x0) / (int64_t(e.x1) - e.x0));
    return bisect<int32_t>(e, x, nullptr, nullptr);
}

float yAtXFloat(const GPUEdge& e, int32_t x)
{
    if (x <= e.x0)
        return float(e.y0);
    if (x >= e.x1)
        return float(e.y1);
    if (e.straight())
        return float(e.y0) + float(int64_t(x) - e.x0) * float(int64_t(e.y1) - e.y0) / float(int64_t(e.x1) - e.x0);
    return bisect<float>(e, x, nullptr, nullptr);
}

float yAtXFraction(const GPUEdge& e, float x)
{
    if (x <= float(e.x0))
        return float(e.y0);
    if (x >= float(e.x1))
        return float(e.y1);
    if (e.straight())
        return float(double(e.y0) + (double(x) - e.x0) * (double(e.y1) - e.y0) / (double(e.x1) - e.x0));
    // The bisection takes whole x only, so a curve is interpolated linearly between the two
    // neighbouring whole positions.
    const double whole = std::floor(double(x));
    const float f = float(double(x) - whole);
    const float a = yAtXFloat(e, int32_t(whole));
    return f == 0 ? a : a + (yAtXFloat(e, int32_t(whole) + 1) - a) * f;
}

// Returns y and gives an unnormalised direction in dx, dy. At or beyond an end of a curve it is
// the vector between that end and the control, which is the end tangent.
int32_t slopeAtX(const GPUEdge& e, int32_t x, int32_t& dx, int32_t& dy)
{
    if (x <= e.x0) {
        dx = e.straight() ? e.x1 - e.x0 : e.cx - e.x0;
        dy = e.straight() ? e.y1 - e.y0 : e.cy - e.y0;
        return e.y0;
    }
    if (x >= e.x1) {
        dx = e.straight() ? e.x1 - e.x0 : e.x1 - e.cx;
        dy = e.straight() ? e.y1 - e.y0 : e.y1 - e.cy;
        return e.y1;
    }
    if (e.straight()) {
        dx = e.x1 - e.x0;
        dy = e.y1 - e.y0;
        return yAtX(e, x);
    }
    int64_t ddx, ddy;
    const int32_t y = bisect<int32_t>(e, x, &ddx, &ddy);
    dx = int32_t(ddx);
    dy = int32_t(ddy);
    return y;
}

void firstStep(const GPUEdge& e, int32_t& dx, int32_t& dy)
{
    // The offset from the start to the curve point at t = 1/16: 2t(c - p0) + t²(p0 + p1 - 2c),
    // scaled by 256. For x 0, 128, 256 it gives 16. The control is read even for a straight edge.
    dx = int32_t(((int64_t(e.x0) + e.x1 - 2 * int64_t(e.cx)) + 32 * (int64_t(e.cx) - e.x0)) >> 8);
    dy = int32_t(((int64_t(e.y0) + e.y1 - 2 * int64_t(e.cy)) + 32 * (int64_t(e.cy) - e.y0)) >> 8);
}

namespace {

struct FlatPiece {
    float x0, y0, cx, cy, x1, y1;
    float flatness() const
    {
        // The squared distance between the curve's midpoint and the chord's midpoint, so
        // tolerances must be squared too. Ends (0,0), (100,0) with control (50,40) give 6400 / 16
        // = 400, a distance of 20.
        const float ex = x0 + x1 - 2 * cx, ey = y0 + y1 - 2 * cy;
        return (ex * ex + ey * ey) / 16;
    }
    void halves(FlatPiece& l, FlatPiece& r) const
    {
        const float ax = (x0 + cx) * 0.5f, ay = (y0 + cy) * 0.5f, bx = (cx + x1) * 0.5f, by = (cy + y1) * 0.5f;
        const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
        l = {x0, y0, ax, ay, mx, my};
        r = {mx, my, bx, by, x1, y1};
    }
};

// Appends x, y pairs to the caller's arrays; n counts floats, not points. Normals are optional and
// share the index of their point.
struct Flattener {
    float* points;
    float* normals;
    float tolSq;
    int n = 0;
    void put(float x, float y, float nx, float ny)
    {
        points[n] = x;
        points[n + 1] = y;
        if (normals) {
            normals[n] = nx;
            normals[n + 1] = ny;
        }
        n += 2;
    }
    void samples(const FlatPiece& p, int depth)
    {
        --depth;
        FlatPiece l, r;
        p.halves(l, r);
        // The tangent at the midpoint: the difference of the first-level points.
        const float tx = (p.cx + p.x1) * 0.5f - (p.x0 + p.cx) * 0.5f, ty = (p.cy + p.y1) * 0.5f - (p.y0 + p.cy) * 0.5f;
        if (p.flatness() <= tolSq || depth < 0) {
            put(l.x1, l.y1, -ty, tx);
            return;
        }
        // Left half, midpoint, right half: this order keeps the output in rising t.
        samples(l, depth);
        put(l.x1, l.y1, -ty, tx);
        samples(r, depth);
    }
};

// Returns the number of floats written. With depth of at least 1 the arrays must hold 2^(depth +
// 2) floats: depth 4 can give 32 points, or 64 floats. Normals are tangents turned by a quarter
// and not of unit length.
int flatten(const GPUEdge& e, float* points, float* normals, float tolSq, int depth)
{
    Flattener f{points, normals, tolSq};
    if (e.straight()) {
        const float nx = float(int64_t(e.y0) - e.y1), ny = float(int64_t(e.x1) - e.x0);
        f.put(float(e.x0), float(e.y0), nx, ny);
        f.put(float(e.x1), float(e.y1), nx, ny);
        return f.n;
    }
    const FlatPiece whole{float(e.x0), float(e.y0), float(e.cx), float(e.cy), float(e.x1), float(e.y1)};
    f.put(whole.x0, whole.y0, float(int64_t(e.y0) - e.cy), float(int64_t(e.cx) - e.x0));
    if (whole.flatness() > tolSq) {
        FlatPiece l, r;
        whole.halves(l, r);
        f.samples(l, depth - 1);
        f.samples(r, depth - 1);
    }
    f.put(whole.x1, whole.y1, float(int64_t(e.cy) - e.y1), float(int64_t(e.x1) - e.cx));
    return f.n;
}

} // namespace

int flattenEdge(const GPUEdge& e, float* points, float toleranceSq, int depth)
{
    return flatten(e, points, nullptr, toleranceSq, depth);
}

int flattenEdgeWithNormals(const GPUEdge& e, float* points, float* normals, float toleranceSq, int depth)
{
    return flatten(e, points, normals, toleranceSq, depth);
}

// Gives the crossing as 16-bit fractions along p and q, which are left untouched when it returns
// 0. For p (0,0)-(4,0) and q (1,-1)-(1,1), tA is 16384 and tB 32768.
int intersectSegments(const int64_t* p0, const int64_t* p1, const int64_t* q0, const int64_t* q1, int32_t& tA, int32_t& tB)
{
    // Products in 128 bits: shifted coordinates of large shapes pass 2^32.
    auto cross = [](int64_t ux, int64_t uy, int64_t vx, int64_t vy) { return i128(ux) * vy - i128(uy) * vx; };
    const int64_t rx = p1[0] - p0[0], ry = p1[1] - p0[1], sx = q1[0] - q0[0], sy = q1[1] - q0[1];
    const i128 c1 = cross(q0[0] - p0[0], q0[1] - p0[1], rx, ry);
    const i128 c2 = cross(q1[0] - p0[0], q1[1] - p0[1], rx, ry);
    // Zero counts as the positive side, so a chain passing through the other segment's line
    // exactly at a joint changes side in just one of its two segments. Parallel segments give
    // equal products and leave here.
    if ((c1 < 0) == (c2 < 0))
        return 0;
    const i128 c3 = cross(p0[0] - q0[0], p0[1] - q0[1], sx, sy);
    const i128 c4 = cross(p1[0] - q0[0], p1[1] - q0[1], sx, sy);
    if ((c3 < 0) == (c4 < 0))
        return 0;
    const i128 denom = cross(rx, ry, sx, sy);
    if (denom == 0)
        return 0;
    const double inv = 1.0 / double(denom);
    const double a = double(cross(q0[0] - p0[0], q0[1] - p0[1], sx, sy)) * inv;
    const double b = double(cross(q0[0] - p0[0], q0[1] - p0[1], rx, ry)) * inv;
    tA = int32_t(a * 65536 + 0.5);
    tB = int32_t(b * 65536 + 0.5);
    return 1;
}

// Sets up forward differences for steps of 1/8 in t: dx is the derivative, ddx4 its change per
// step and ddx64 the second-order part. Unshifted x of 0, 0, 64 gives 1, 4, 9 and so on up to 64.
// The closing step() makes segment 0 current.
void CurveStepper::begin(const GPUEdge& e, int shift)
{
    const int64_t x0 = int64_t(e.x0) << shift, y0 = int64_t(e.y0) << shift;
    const int64_t x1 = int64_t(e.x1) << shift, y1 = int64_t(e.y1) << shift;
    const int64_t cx = int64_t(e.cx) << shift, cy = int64_t(e.cy) << shift;
    x = y = 0;
    nx = x0;
    ny = y0;
    fx = x1;
    fy = y1;
    dx = 2 * (cx - x0);
    dy = 2 * (cy - y0);
    ddx64 = (x0 + x1 - 2 * cx) >> 6;
    ddy64 = (y0 + y1 - 2 * cy) >> 6;
    ddx4 = (x0 + x1 - 2 * cx) >> 2;
    ddy4 = (y0 + y1 - 2 * cy) >> 2;
    index = -1;
    step();
}

void CurveStepper::step()
{
    x = nx;
    y = ny;
    // The shifts round down and the error adds up, so the end is assigned rather than summed.
    if (index >= 6) {
        // The eighth segment lands exactly on the end point.
        nx = fx;
        ny = fy;
    } else {
        nx = nx + (dx >> 3) + ddx64;
        ny = ny + (dy >> 3) + ddy64;
    }
    dx += ddx4;
    dy += ddy4;
    ++index;
}

namespace {

void curvePoint(const GPUEdge& e, double t, float* out)
{
    const double u = 1 - t;
    out[0] = float(e.x1 * t * t + 2 * e.cx * t * u + e.x0 * u * u);
    out[1] = float(e.y1 * t * t + 2 * e.cy * t * u + e.y0 * u * u);
}

} // namespace

// Writes up to four points, so points needs room for eight floats, and returns their number. Both
// edges must be oriented and y-monotone, as the rejection tests look at the ends alone.
int intersectEdges(const GPUEdge& a, const GPUEdge& b, float* points)
{
    if (std::max(a.y0, a.y1) < std::min(b.y0, b.y1) || std::max(b.y0, b.y1) < std::min(a.y0, a.y1))
        return 0;
    const int32_t ws = std::max(a.x0, b.x0), we = std::min(a.x1, b.x1);
    if (ws > we)
        return 0;
    if (a.straight() && b.straight()) {
        // Lines that share a start or an end merely meet there, which isn't reported as a
        // crossing.
        if ((a.x0 == b.x0 && a.y0 == b.y0) || (a.x1 == b.x1 && a.y1 == b.y1))
            return 0;
        auto neg = [](const GPUEdge& e, int32_t x, int32_t y) { return sideOf(e, x, y) < 0; };
        if (neg(a, b.x0, b.y0) == neg(a, b.x1, b.y1) || neg(b, a.x0, a.y0) == neg(b, a.x1, a.y1))
            return 0;
        const double rx = double(a.x1) - a.x0, ry = double(a.y1) - a.y0, sx = double(b.x1) - b.x0, sy = double(b.y1) - b.y0;
        const double denom = rx * sy - ry * sx;
        if (denom == 0)
            return 0;
        const double u = ((double(b.x0) - a.x0) * sy - (double(b.y0) - a.y0) * sx) / denom;
        points[0] = float(a.x0 + u * rx);
        points[1] = float(a.y0 + u * ry);
        return 1;
    }
    // Eight fractional bits, which must match the shift CurveStepper::begin uses here, since these
    // bounds and the line's ends are compared with its values.
    const int64_t start = int64_t(ws) << 8, end = int64_t(we) << 8;
    int found = 0;
    if (a.straight() || b.straight()) {
        const GPUEdge& line = a.straight() ? a : b;
        const GPUEdge& curve = a.straight() ? b : a;
        const int64_t l0[2] = {int64_t(line.x0) << 8, int64_t(line.y0) << 8};
        const int64_t l1[2] = {int64_t(line.x1) << 8, int64_t(line.y1) << 8};
        CurveStepper s;
        s.begin(curve);
        while (s.index < 7 && s.nx < start)
            s.step();
        for (;;) {
            const int64_t c0[2] = {s.x, s.y}, c1[2] = {s.nx, s.ny};
            int32_t tA, tB;
            if (intersectSegments(l0, l1, c0, c1, tA, tB)) {
                // Segment index plus fraction, over eight segments: index 3 with tB 32768 gives
                // 3.5 / 8 = 0.4375. The point is then taken from the curve itself, not from the
                // chord.
                const double t = (double(s.index) * 65536 + tB) / 524288.0;
                curvePoint(curve, t, points + 2 * found);
                if (++found == 4)
                    break;
            }
            if (s.index >= 7 || s.nx > end)
                break;
            s.step();
        }
        return found;
    }
    // Identical curves coincide everywhere and have no separate crossings to report.
    if (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.cx == b.cx && a.cy == b.cy)
        return 0;
    CurveStepper s1, s2;
    s1.begin(a);
    s2.begin(b);
    while (s1.index < 7 && s1.nx < start)
        s1.step();
    while (s2.index < 7 && s2.nx < start)
        s2.step();
    for (;;) {
        const int64_t p0[2] = {s1.x, s1.y}, p1[2] = {s1.nx, s1.ny}, q0[2] = {s2.x, s2.y}, q1[2] = {s2.nx, s2.ny};
        int32_t tA, tB;
        if (intersectSegments(p0, p1, q0, q1, tA, tB)) {
            const double t = (double(s1.index) * 65536 + tA) / 524288.0;
            curvePoint(a, t, points + 2 * found);
            if (++found == 4)
                break;
        }
        if (s1.index >= 7 || s2.index >= 7 || (s1.nx > end && s2.nx > end))
            break;
        // Advancing the curve whose segment ends first in x keeps the two current segments side by
        // side, as in a merge.
        if (s1.nx < s2.nx)
            s1.step();
        else
            s2.step();
    }
    return found;
}

} // namespace coreplayer

/*
 * Builds, measures, splits and hit-tests quadratic segments held in integer coordinates. Lines
 * carry a midpoint control and a flag, which lets the measuring methods take a short cut and the
 * splitting methods treat both kinds alike. Splitting is by repeated interpolation, and
 * rayCrossings() recurses through splitHalf() and controlBounds().
 */
#include "render/raster/Curve.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

namespace {

// Summed in 64 bits so that large coordinates cannot overflow; odd sums round down, so 0 and -3
// give -2.
int32_t midpoint(int32_t u, int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(u) + v) >> 1); }

SPOINT midpoint(const SPOINT& p, const SPOINT& q) { return SPOINT{midpoint(p.x, q.x), midpoint(p.y, q.y)}; }

SPOINT lerp16(const SPOINT& p, const SPOINT& q, int32_t t)
{
    return SPOINT{fixedLerp(p.x, q.x, t), fixedLerp(p.y, q.y, t)};
}

SPOINT roundPoint(const FloatPoint& p) { return SPOINT{roundToInt32(p.x), roundToInt32(p.y)}; }

// Extreme coordinate of one axis of the curve when it lies strictly inside
// the segment; returns false when the axis is monotonic.
bool axisExtremum(int32_t a, int32_t b, int32_t e, int32_t& value)
{
    // The extremum lies at t = diff / den. For 0, 10, 0 that is -10 / -20 = 0.5, and the value
    // comes out as 5. Equal signs and |den| >= |diff| keep t within 0..1, and den is then nonzero
    // for the division.
    int32_t diff = wrapSub(a, b);
    int32_t den = wrapSub(wrapAdd(a, e), wrapMul(2, b));
    bool inside = (diff >= 0 && den > 0) || (diff <= 0 && den < 0);
    if (!inside || std::llabs(static_cast<int64_t>(den)) < std::llabs(static_cast<int64_t>(diff)))
        return false;
    int32_t t = a == b ? 0 : fixedDivide(diff, den);
    value = wrapSub(wrapAdd(a, fixedMultiply(fixedMultiply(t, t), den)), wrapMul(2, fixedMultiply(t, diff)));
    return true;
}

} // namespace

void SCURVE::set(SCURVE& c, const SPOINT& a1, const SPOINT& ctrl, const SPOINT& a2)
{
    c.anchor1 = a1;
    c.control = ctrl;
    c.anchor2 = a2;
    c.isLine = 0;
}

void SCURVE::setRounded(SCURVE& c, const FloatPoint& a1, const FloatPoint& ctrl, const FloatPoint& a2)
{
    set(c, roundPoint(a1), roundPoint(ctrl), roundPoint(a2));
}

void SCURVE::setLine(SCURVE& c, const SPOINT& p1, const SPOINT& p2)
{
    c.anchor1 = p1;
    c.anchor2 = p2;
    c.control = midpoint(p1, p2);
    c.isLine = 1;
}

void SCURVE::setLine(SCURVE& c, const SPOINT& p1, int32_t x2, int32_t y2) { setLine(c, p1, SPOINT{x2, y2}); }

void SCURVE::setLineRounded(SCURVE& c, const FloatPoint& p1, const FloatPoint& p2)
{
    c.anchor1 = roundPoint(p1);
    c.anchor2 = roundPoint(p2);
    // Rounded from the exact midpoint, so it may differ from the midpoint of the rounded anchors.
    c.control = roundPoint(FloatPoint{(p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f});
    c.isLine = 1;
}

void SCURVE::anchorBox(SRECT& out, const SCURVE& c, const SPOINT& p)
{
    out.xmin = std::min(c.anchor1.x, p.x);
    out.xmax = std::max(c.anchor1.x, p.x);
    out.ymin = std::min(c.anchor1.y, p.y);
    out.ymax = std::max(c.anchor1.y, p.y);
}

// The curve stays inside the hull of its three points, so this box contains it but can be larger
// than needed.
void SCURVE::controlBounds(SRECT& out, const SCURVE& c)
{
    SRECT r;
    anchorBox(r, c, c.anchor2);
    if (!c.line()) {
        if (c.control.x < r.xmin)
            r.xmin = c.control.x;
        else if (c.control.x > r.xmax)
            r.xmax = c.control.x;
        if (c.control.y < r.ymin)
            r.ymin = c.control.y;
        else if (c.control.y > r.ymax)
            r.ymax = c.control.y;
    }
    out = r;
}

void SCURVE::tightBounds(SRECT& out, const SCURVE& c)
{
    SRECT r;
    anchorBox(r, c, c.anchor2);
    if (!c.line()) {
        // An axis without an extremum keeps the anchor's coordinate, which is already in the box.
        // The two axes may peak at different t; the combined point need not lie on the curve,
        // since only its separate coordinates matter.
        SPOINT extreme = c.anchor1;
        axisExtremum(c.anchor1.x, c.control.x, c.anchor2.x, extreme.x);
        axisExtremum(c.anchor1.y, c.control.y, c.anchor2.y, extreme.y);
        rectUnionPoint(r, extreme);
    }
    out = r;
}

// The middle of the curve itself lies half this far from the chord midpoint.
int32_t SCURVE::flatness(const SCURVE& c)
{
    if (c.line())
        return 0;
    return SPOINT::approxDistance(c.control, midpoint(c.anchor1, c.anchor2));
}

bool SCURVE::isSharp(const SCURVE& c)
{
    if (c.line())
        return false;
    // 64 bits keep 2 * d from overflowing. With d = 7, a chord of 13 is sharp and one of 14 is
    // not.
    int64_t d = SPOINT::approxDistance(c.control, midpoint(c.anchor1, c.anchor2));
    return d > 6 && SPOINT::approxDistance(c.anchor1, c.anchor2) < 2 * d;
}

void SCURVE::splitHalf(const SCURVE& c, SCURVE& first, SCURVE& second)
{
    SPOINT q1 = midpoint(c.anchor1, c.control);
    SPOINT q2 = midpoint(c.control, c.anchor2);
    SPOINT m = midpoint(q1, q2);
    // Anchors and flag are copied before any write, so c may be one of the outputs. Both halves
    // share the same m, which leaves no gap.
    SPOINT a1 = c.anchor1, a2 = c.anchor2;
    uint8_t line = c.isLine;
    first = SCURVE{a1, q1, m, line};
    second = SCURVE{m, q2, a2, line};
}

void SCURVE::splitAt(const SCURVE& c, int32_t t, SCURVE& first, SCURVE& second)
{
    SPOINT q1 = lerp16(c.anchor1, c.control, t);
    SPOINT q2 = lerp16(c.control, c.anchor2, t);
    SPOINT m = lerp16(q1, q2, t);
    SPOINT a1 = c.anchor1, a2 = c.anchor2;
    uint8_t line = c.isLine;
    first = SCURVE{a1, q1, m, line};
    second = SCURVE{m, q2, a2, line};
}

// The control point and the line flag do not depend on direction.
void SCURVE::reverse(SCURVE& c) { std::swap(c.anchor1, c.anchor2); }

void SCURVE::copyReversed(const SCURVE& src, SCURVE& out)
{
    SCURVE r{src.anchor2, src.control, src.anchor1, src.isLine};
    out = r;
}

int SCURVE::rayCrossings(const SCURVE& c, const SPOINT& p, int depth)
{
    SRECT box;
    controlBounds(box, c);
    // The y range is half open: of two segments running 0 to 10 and 10 to 20, a ray at y = 10
    // counts only the second, so a shared anchor is not counted twice.
    if (box.xmax < p.x || box.ymin > p.y || box.ymax <= p.y)
        return 0;
    // Splitting is needed only while the box reaches both sides of p.x. Wholly to the right, the
    // chord may miss a pair of crossings, which leaves the parity unchanged; the sum is therefore
    // for even-odd tests, not a signed winding.
    if (box.xmin <= p.x && depth <= 11 &&
        SPOINT::length(SPOINT{wrapSub(box.xmax, box.xmin), wrapSub(box.ymax, box.ymin)}) >= 5) {
        SCURVE first, second;
        splitHalf(c, first, second);
        int sum = rayCrossings(first, p, depth + 1) + rayCrossings(second, p, depth + 1);
        return static_cast<uint16_t>(sum);
    }
    // Small, wholly to the right of p, or at the depth limit: use the chord.
    int32_t y1 = c.anchor1.y, y2 = c.anchor2.y;
    if (y1 == y2)
        return 0;
    return std::min(y1, y2) <= p.y && p.y < std::max(y1, y2) ? 1 : 0;
}

// Scales one control arm of src by the ratio of the chord lengths, without rotating it. With a
// chord of 100 and p and q 50 apart, an arm of (40, 20) becomes (20, 10). A src with no chord
// keeps its arm at full size.
void SCURVE::fitBetween(SCURVE& out, const SCURVE& src, const SPOINT& p, const SPOINT& q)
{
    int32_t chord = SPOINT::distance(src.anchor1, src.anchor2);
    int32_t s;
    if (chord <= 0)
        s = 0x10000;
    else if (p.x == q.x && p.y == q.y)
        s = 0;
    else
        s = fixedDivide(SPOINT::distance(p, q), chord);
    SPOINT v1{wrapSub(src.control.x, src.anchor1.x), wrapSub(src.control.y, src.anchor1.y)};
    SPOINT v2{wrapSub(src.control.x, src.anchor2.x), wrapSub(src.control.y, src.anchor2.y)};
    // Keep the longer arm, taken from its own end.
    SPOINT control;
    if (SPOINT::approxLength(v2) < SPOINT::approxLength(v1))
        control = SPOINT{wrapAdd(p.x, fixedMultiply(s, v1.x)), wrapAdd(p.y, fixedMultiply(s, v1.y))};
    else
        control = SPOINT{wrapAdd(q.x, fixedMultiply(s, v2.x)), wrapAdd(q.y, fixedMultiply(s, v2.y))};
    // p and q are copied first because they may refer to points inside out.
    SPOINT pp = p, qq = q;
    out = SCURVE{pp, control, qq, 0};
}

} // namespace coreplayer

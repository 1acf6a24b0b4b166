/*
 * Each incoming curve passes through an optional snap to the pixel grid and then one of two
 * offsetting routes, chosen by width and hinting. Both routes emit side A backwards and side B
 * forwards, so segments, joins and caps chain into one loop with a consistent winding direction.
 * The first segment's corners and side curves are kept until the path ends, because only then is
 * it known whether the ends need caps or a join. A stroke therefore runs as begin, then the curves
 * in path order, then end. Solid unstyled lines on a target that draws them itself skip all of
 * this and pass through unchanged.
 */
#include "render/raster/LineStroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/kit/NumericHelpers.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/RColor.h"

namespace coreplayer {

namespace {

// Marks lastEnd_ as unset; begin stores it in both coordinates until the first curve has been
// stroked.
constexpr int32_t kNoPoint = INT32_MIN;
constexpr int32_t kDegree = 0x10000;
constexpr int kThinSplitLimit = 16;

bool samePoint(const SPOINT& p, const SPOINT& q) { return p.x == q.x && p.y == q.y; }

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// Coordinates are combined in 64 bits and clamped here, so extreme input sticks at the int32
// limits instead of overflowing.
int32_t saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Normal of the direction p -> q scaled to length: (t.y, -t.x).
SPOINT normal(const SPOINT& p, const SPOINT& q, int32_t length) {
    // For p (0,0), q (100,0) and length 10 the raw vector (0,-100) becomes (0,-10). Side A, which
    // adds it, lies at y -10, and side B, which subtracts it, at y 10.
    SPOINT n{saturate(static_cast<int64_t>(q.y) - p.y), saturate(static_cast<int64_t>(p.x) - q.x)};
    SPOINT::setLength(n, length);
    return n;
}

SPOINT add(const SPOINT& p, const SPOINT& n) { return {saturate(int64_t{p.x} + n.x), saturate(int64_t{p.y} + n.y)}; }
SPOINT sub(const SPOINT& p, const SPOINT& n) { return {saturate(int64_t{p.x} - n.x), saturate(int64_t{p.y} - n.y)}; }

// The clamp comes before lrint because the result of lrint is unspecified when the value does not
// fit a long.
SPOINT roundedPoint(double x, double y) {
    return {saturate(static_cast<int64_t>(std::lrint(std::clamp(x, -2147483648.0, 2147483647.0)))),
            saturate(static_cast<int64_t>(std::lrint(std::clamp(y, -2147483648.0, 2147483647.0))))};
}

// Intersection of p + s*d with q + r*e; false when parallel.
bool intersect(double px, double py, double dx, double dy, double qx, double qy, double ex, double ey, double& s) {
    // Cross product of the two directions. With p (0,0), d (10,0), q (5,-5), e (0,10), den is 100
    // and s is 50 / 100 = 0.5, the point (5,0).
    double den = dx * ey - dy * ex;
    if (den == 0) return false;
    s = ((qx - px) * ey - (qy - py) * ex) / den;
    return std::isfinite(s);
}

} // namespace

LineStroker::LineStroker(CurveEdgeBuilder* out, int32_t aaFactor, int16_t flags, int16_t miterLimit, bool nativeLines)
    : out_(out), nativeLines_(nativeLines), flags_(static_cast<uint16_t>(flags)),
      miterLimit_(static_cast<uint16_t>(miterLimit)), aaFactor_(aaFactor > 0 ? aaFactor : 1) {
    if (out_) out_->fillRule = 2;
}

// Needs the colour that begin stores, so it is false before the first begin. Any flag at all, even
// just a bevel join, turns it off.
bool LineStroker::nativeMode() const {
    return flags_ == 0 && nativeLines_ && colour_ && colour_->kind == RColor::kSolid;
}

// Hinted lines are thin only at factor 1. Otherwise they take the full outline route however
// narrow they are, since snapping happens only there.
bool LineStroker::thinPath() const {
    return !thick_ && (!(flags_ & kPixelHinting) || aaFactor_ == 1);
}

// Flags and miter limit must be in place before begin, which reads the flags to choose native mode
// and to round the width.
void LineStroker::beginStroke(const LineStyleEntry& style) {
    flags_ = style.flags;
    miterLimit_ = style.miterLimit;
    begin(style.width, style.colour);
}

void LineStroker::begin(int32_t width, RColor* colour) {
    colour_ = colour;
    if (out_) {
        out_->fill0 = colour; // the colour non-zero edges toggle
        out_->fill1 = nullptr;
        out_->fillRule = 2;
    }
    // Tested after colour_ is set, as the answer depends on it. The outline state below stays as
    // it was, which is harmless because addCurve and end also leave early in native mode.
    if (nativeMode()) {
        width_ = std::max(width, aaFactor_);
        lineWidth = width_;
        return;
    }
    hasStart_ = false;
    // No line is narrower than one pixel, which is aaFactor_ units.
    width_ = std::max(width, aaFactor_);
    // Decided before the hinted rounding below: width 5 at factor 4 is thick and then rounds to 4.
    thick_ = width_ > 3;
    lastEnd_ = {kNoPoint, kNoPoint};
    if ((flags_ & kPixelHinting) &&
        (aaFactor_ == 2 || aaFactor_ == 4 || aaFactor_ == 8 || aaFactor_ == 16)) {
        // Rounds down to whole pixels, 11 at factor 4 becoming 8, so that snapCurve can tell odd
        // from even pixel widths.
        int32_t rounded = width_ - width_ % aaFactor_;
        if (rounded != 0) width_ = rounded;
    }
}

// The single exit for outline pieces. A subclass may override it, and without an override or a
// builder the piece is dropped.
void LineStroker::emit(const SCURVE& c) {
    if (out_) out_->addCurve(c);
}

void LineStroker::emitLine(const SPOINT& p, const SPOINT& q) {
    SCURVE c;
    SCURVE::setLine(c, p, q);
    emit(c);
}

// Needs a power-of-two factor for the mask. At factor 4, 13 goes to the pixel centre 14 or to the
// nearest edge 12. Unsigned arithmetic makes negative values round towards minus infinity as well:
// -3 gives centre -2 and edge -4.
int32_t LineStroker::snap(int32_t v, bool centre) const {
    uint32_t u = static_cast<uint32_t>(v);
    uint32_t half = static_cast<uint32_t>(aaFactor_ / 2);
    uint32_t mask = static_cast<uint32_t>(aaFactor_ - 1);
    uint32_t r = centre ? ((u & ~mask) | half) : ((u + half) & ~mask);
    return static_cast<int32_t>(r);
}

// Must list the same factors and widths as the switch in snapCurve; a style added to one has to be
// added to the other.
bool LineStroker::snapsToPixels() const {
    if (nativeMode() || thinPath()) return false;
    // As addCurve snaps.
    const bool hinted = (flags_ & kPixelHinting) != 0;
    switch (aaFactor_) {
    case 2: return hinted || width_ == 2 || width_ == 4 || width_ == 6;
    case 4: return hinted || width_ == 4 || width_ == 8 || width_ == 12;
    case 8:
    case 16: return hinted;
    default: return false;
    }
}

void LineStroker::addCurve(const SCURVE& c) {
    if (nativeMode()) {
        emit(c);
        return;
    }
    // A curve collapsed to one point has no direction to offset along. It is skipped without
    // setting hasStart_, so a path made only of such points produces no outline, caps included.
    if (samePoint(c.anchor1, c.anchor2) && samePoint(c.anchor1, c.control)) return;
    if (thinPath()) {
        if (c.line()) addThinLine(c);
        else addThinCurve(c, 0);
        lastEnd_ = c.anchor2;
        return;
    }
    SCURVE s = c;
    snapCurve(s);
    addSegment(s);
    // Keeps the end as given, not the snapped one in s.
    lastEnd_ = c.anchor2;
}

void LineStroker::snapCurve(SCURVE& s) const {
    if (nativeMode() || thinPath()) return;
    bool hinted = (flags_ & kPixelHinting) != 0;
    // Hinted styles move all three points, so curves and slanted lines shift too, not just
    // axis-aligned ones.
    auto snapAll = [&](bool centre) {
        for (SPOINT* p : {&s.anchor1, &s.control, &s.anchor2}) {
            p->x = snap(p->x, centre);
            p->y = snap(p->y, centre);
        }
    };
    // Axis-aligned lines longer than limit get the one coordinate across them snapped.
    auto snapAxisLine = [&](int32_t limit, bool centre) {
        // The control point moves along with the anchors so that the line stays straight.
        if (!s.line()) return;
        if (s.anchor1.x == s.anchor2.x && std::abs(int64_t{s.anchor2.y} - s.anchor1.y) > limit) {
            s.anchor1.x = s.anchor2.x = s.control.x = snap(s.anchor1.x, centre);
        } else if (s.anchor1.y == s.anchor2.y && std::abs(int64_t{s.anchor2.x} - s.anchor1.x) > limit) {
            s.anchor1.y = s.anchor2.y = s.control.y = snap(s.anchor1.y, centre);
        }
    };
    // snapsToPixels says which styles snap here.
    switch (aaFactor_) {
    case 2:
        // An odd pixel width is centred on pixel centres and an even one on edges, which puts both
        // sides on pixel boundaries. Width 6 at factor 2 is 3 pixels, so centres are used.
        if (hinted) snapAll(((width_ / 2) & 1) != 0);
        else if (width_ == 2 || width_ == 6) snapAxisLine(6, true);
        else if (width_ == 4) snapAxisLine(6, false);
        break;
    case 4:
        if (hinted) snapAll(((width_ / 4) & 1) != 0);
        else if (width_ == 4 || width_ == 12) snapAxisLine(12, true);
        else if (width_ == 8) snapAxisLine(12, false);
        break;
    case 8:
    case 16:
        // The hinted width is a whole number of pixels: an odd number lies
        // on pixel centres, an even one on pixel edges (dividing by one unit
        // less than a pixel would put widths of 7 to 13 pixels at factor 8,
        // 15 to 29 at 16, half a pixel off and blur both sides).
        if (hinted) snapAll(((width_ / aaFactor_) & 1) != 0);
        break;
    default:
        break;
    }
}

void LineStroker::addSegment(const SCURVE& c) {
    // A sharp curve cannot be offset well as one quadratic, so it is halved, at most five levels
    // deep (32 pieces). The halves pass through the same join code as separate segments.
    if (!c.line() && SCURVE::isSharp(c) && depth < 5) {
        SCURVE first, second;
        SCURVE::splitHalf(c, first, second);
        ++depth;
        addSegment(first);
        addSegment(second);
        --depth;
        return;
    }
    int32_t half = width_ / 2;
    // When the control point sits on an anchor the tangent there would be zero, so the opposite
    // anchor gives the direction.
    const SPOINT& t0end = samePoint(c.control, c.anchor1) || c.line() ? c.anchor2 : c.control;
    const SPOINT& t1start = samePoint(c.control, c.anchor2) || c.line() ? c.anchor1 : c.control;
    SPOINT n0 = normal(c.anchor1, t0end, half);
    SPOINT n1 = c.line() ? n0 : normal(t1start, c.anchor2, half);
    SPOINT a0 = add(c.anchor1, n0), b0 = sub(c.anchor1, n0);
    SPOINT a1 = add(c.anchor2, n1), b1 = sub(c.anchor2, n1);
    uint16_t join = flags_ & kJoinMask;
    if (!c.line()) {
        SCURVE::fitBetween(sideA_, c, a0, a1);
        SCURVE::fitBetween(sideB_, c, b0, b1);
        SCURVE reversed;
        // Side A runs backwards, from a1 to a0, and side B forwards; joins and caps then bridge
        // the gaps in the same sense of rotation.
        SCURVE::copyReversed(sideA_, reversed);
        emit(reversed);
        emit(sideB_);
    } else {
        emitLine(a1, a0);
        emitLine(b0, b1);
        // For lines the side curves are needed only by miter joins and as the first segment's
        // sides, so other cases skip the copy.
        if (join == kJoinMiter || !hasStart_) {
            SCURVE::setLine(sideA_, a0, a1);
            SCURVE::setLine(sideB_, b0, b1);
        }
    }
    if (!hasStart_) {
        startA_ = a0;
        startPoint_ = c.anchor1;
        startB_ = b0;
        hasStart_ = true;
        firstSideA_ = sideA_;
        firstSideB_ = sideB_;
    } else {
        // False after a gap in the path, and also when snapping moved only one of two neighbours:
        // a long horizontal line may have its y snapped while the slanted line after it keeps its
        // own. Miter and bevel then take the round branch below, which still links the two
        // outlines.
        bool connected = samePoint(c.anchor1, lastPoint_);
        if (join == kJoinMiter && connected) {
            miterJoin(prevSideA_, sideA_, lastPoint_, kLeft);
            miterJoin(prevSideB_, sideB_, lastPoint_, kRight);
        } else if (join == kJoinBevel && connected) {
            emitLine(a0, lastA_);
            emitLine(lastB_, b0);
        } else if (join != kJoinNone) {
            roundArc(a0, lastA_, lastPoint_);
            roundArc(lastB_, b0, lastPoint_);
        } else {
            // Corners left unjoined: each segment's outline is closed across
            // its own ends (left open, the non-zero fill would run on to the
            // right of the gap).
            emitLine(lastB_, lastA_);
            emitLine(a0, b0);
        }
    }
    // Kept for the next corner and for end, where they are the last segment's sides when a closed
    // path is mitred to its first segment.
    if (join == kJoinMiter) {
        prevSideA_ = sideA_;
        prevSideB_ = sideB_;
    }
    lastA_ = a1;
    lastPoint_ = c.anchor2;
    lastB_ = b1;
}

// Moves the curve by whole units in x when it is steep and in y otherwise. The sign s follows
// normal, so side A stays on the same side as in the thick route.
void LineStroker::thinOffsets(const SCURVE& c, SCURVE& a, SCURVE& b) const {
    int64_t dx = int64_t{c.anchor1.x} - c.anchor2.x;
    int64_t dy = int64_t{c.anchor2.y} - c.anchor1.y;
    bool steep = std::llabs(dx) < std::llabs(dy);
    int32_t s = steep ? sign(static_cast<int32_t>(std::clamp<int64_t>(dy, -1, 1)))
                      : sign(static_cast<int32_t>(std::clamp<int64_t>(dx, -1, 1)));
    int32_t moveA = 0, moveB = 0;
    // Width 3 splits into 1 and 2 units: a line going right has s = -1, so A moves to y - 1 and B
    // to y + 2.
    if (width_ >= 3) { moveA = s; moveB = -2 * s; }
    else if (width_ == 2) { moveA = s; moveB = -s; }
    else if (s > 0) moveA = 1;
    else moveB = -s;
    a = c;
    b = c;
    auto shift = [steep](SCURVE& k, int32_t by) {
        for (SPOINT* p : {&k.anchor1, &k.control, &k.anchor2}) {
            if (steep) p->x = saturate(int64_t{p->x} + by);
            else p->y = saturate(int64_t{p->y} + by);
        }
    };
    shift(a, moveA);
    shift(b, moveB);
}

void LineStroker::connectThin(const SCURVE& a, const SCURVE& b, const SPOINT& start, const SPOINT& end) {
    SCURVE reversed;
    SCURVE::copyReversed(a, reversed);
    emit(reversed);
    emit(b);
    // Thin pieces are linked by plain lines whatever the join style, which also closes the step
    // where neighbouring pieces move along different axes.
    if (hasStart_) {
        emitLine(a.anchor1, lastA_);
        emitLine(lastB_, b.anchor1);
    } else {
        startA_ = a.anchor1;
        startPoint_ = start;
        startB_ = b.anchor1;
        hasStart_ = true;
    }
    lastA_ = a.anchor2;
    lastPoint_ = end;
    lastB_ = b.anchor2;
}

void LineStroker::addThinLine(const SCURVE& c) {
    SCURVE a, b;
    thinOffsets(c, a, b);
    connectThin(a, b, c.anchor1, c.anchor2);
}

bool LineStroker::halvesThinCurve(const SCURVE& c, int splitDepth) {
    // Nearly flat curves are left whole, and the depth limit guarantees that the halving ends.
    if (SCURVE::flatness(c) < 3 || splitDepth >= kThinSplitLimit) return false;
    int64_t lx1 = int64_t{c.control.x} - c.anchor1.x, ly1 = int64_t{c.control.y} - c.anchor1.y;
    int64_t lx2 = int64_t{c.anchor2.x} - c.control.x, ly2 = int64_t{c.anchor2.y} - c.control.y;
    bool steep1 = std::llabs(lx1) < std::llabs(ly1);
    bool steep2 = std::llabs(lx2) < std::llabs(ly2);
    // The first leg goes one way in x and the second goes back. One offset would then be on the
    // wrong side for part of the curve, so it has to be cut.
    bool turnsX = lx1 != 0 && ((lx1 > 0 && lx2 < 0) || (lx1 < 0 && lx2 > 0));
    bool turnsY = ly1 != 0 && ((ly1 > 0 && ly2 < 0) || (ly1 < 0 && ly2 > 0));
    return steep1 != steep2 || turnsX || turnsY;
}

void LineStroker::addThinCurve(const SCURVE& c, int splitDepth) {
    if (halvesThinCurve(c, splitDepth)) {
        SCURVE first, second;
        SCURVE::splitHalf(c, first, second);
        addThinCurve(first, splitDepth + 1);
        addThinCurve(second, splitDepth + 1);
        return;
    }
    SCURVE a, b;
    thinOffsets(c, a, b);
    connectThin(a, b, c.anchor1, c.anchor2);
}

void LineStroker::roundArc(const SPOINT& from, const SPOINT& to, const SPOINT& centre) {
    // Below about five units a curve would not be visible, so a line closes the gap.
    if (SPOINT::approxDistance(from, to) < 5) {
        emitLine(from, to);
        return;
    }
    int64_t a = SPOINT::angleFrom(from, centre);
    int64_t b = SPOINT::angleFrom(to, centre);
    while (a < b) a += 360 * int64_t{kDegree};
    // The arc runs from a down to b, hence a is raised by full turns until it is not below b.
    int64_t sweep = a - b;
    // The unsigned subtraction folds two tests into one: only sweeps above 1 and up to 180 degrees
    // are drawn as arcs. The inner side of a corner sweeps more than 180 and gets a straight line.
    if (static_cast<uint32_t>(sweep - 65537) >= 0xB30000u) {
        emitLine(from, to);
        return;
    }
    // One quadratic per 45 degrees begun: 90 degrees gives 134 / 45 = 2 and 180 gives 224 / 45 =
    // 4, so the eight entries of k are enough.
    int64_t n = (sweep + 44 * kDegree) / (45 * kDegree);
    if (n < 1) n = 1;
    int64_t d = -sweep / n;
    int32_t half = width_ / 2;
    int32_t g = 0;
    if (width_ < -1 || width_ > 1) {
        int32_t cosine = cosDegrees16(static_cast<int32_t>(d / 2));
        if (cosine > 0) {
            // Control points lie where the tangents meet, at half / cos(step / 2). For half 100
            // and a 45 degree step that is 100 / 0.924, about 108.
            int64_t q = ((int64_t{half} << 16) + cosine / 2) / cosine;
            g = saturate(q);
        } else {
            g = half;
        }
    }
    SPOINT k[8];
    for (int64_t i = 0; i < n; ++i) {
        int64_t angle = a + d / 2 + i * d;
        SPOINT::setPolar(k[i], g, static_cast<int32_t>(angle), centre);
    }
    SPOINT start = from;
    for (int64_t i = 0; i < n; ++i) {
        // The last piece ends exactly on to, so rounding in the control points cannot leave the
        // outline open.
        SPOINT stop = to;
        if (i + 1 < n) {
            // The midpoint of two neighbouring control points lies on the circle, and the pieces
            // meet there with a common tangent.
            stop = {static_cast<int32_t>((int64_t{k[i].x} + k[i + 1].x) >> 1),
                    static_cast<int32_t>((int64_t{k[i].y} + k[i + 1].y) >> 1)};
        }
        SCURVE c;
        SCURVE::set(c, start, k[i], stop);
        emit(c);
        start = stop;
    }
}

void LineStroker::squareCap(const SPOINT& p, const SPOINT& q) {
    // Half of p to q, turned by a quarter so that it points away from the line. For p (100,10) and
    // q (100,-10), hx is -10 and hy 0, which moves the edge out to x = 110.
    int32_t hx = static_cast<int32_t>((int64_t{q.y} - p.y) / 2);
    int32_t hy = static_cast<int32_t>((int64_t{q.x} - p.x) / 2);
    SPOINT p2{saturate(int64_t{p.x} - hx), saturate(int64_t{p.y} + hy)};
    SPOINT q2{saturate(int64_t{q.x} - hx), saturate(int64_t{q.y} + hy)};
    emitLine(p, p2);
    emitLine(p2, q2);
    emitLine(q2, q);
}

void LineStroker::miterJoin(const SCURVE& previous, const SCURVE& current, const SPOINT& joint, int side) {
    SCURVE tail = previous, head = current, rest;
    // A curved side is replaced by the chord of its last or first sixteenth, an approximation of
    // its tangent at the corner.
    if (!previous.line()) SCURVE::splitAt(previous, 0xF000, rest, tail);
    if (!current.line()) SCURVE::splitAt(current, 0x1000, head, rest);
    const SPOINT p0 = tail.anchor1, p1 = tail.anchor2;
    const SPOINT q0 = head.anchor1, q1 = head.anchor2;
    double d1x = static_cast<double>(p1.x) - p0.x, d1y = static_cast<double>(p1.y) - p0.y;
    double d2x = static_cast<double>(q1.x) - q0.x, d2y = static_cast<double>(q1.y) - q0.y;
    double den = d1x * d2y - d1y * d2x;
    if (den != 0) {
        double ey = static_cast<double>(p0.y) - q0.y, ex = static_cast<double>(p0.x) - q0.x;
        double t = (ey * d2x - ex * d2y) / den;
        double u = (ey * d1x - ex * d1y) / den;
        // The edges meet beyond the end of the first and before the start of the second only on
        // the outer side of the corner; the inner side falls through to a plain line.
        if (t > 1 && u < 0) {
            double mx = p0.x + t * d1x, my = p0.y + t * d1y;
            SPOINT x = roundedPoint(mx, my);
            double jx = static_cast<double>(joint.x) - x.x, jy = static_cast<double>(joint.y) - x.y;
            double dist = std::sqrt(jx * jx + jy * jy);
            // The miter limit has 8 fractional bits: 768 is 3.0, and with width 20 the tip may lie
            // up to 30 units from the joint.
            double limit = static_cast<double>(miterLimit_) * width_ / 256.0;
            if (2 * dist <= limit) {
                if (side == kLeft) { emitLine(q0, x); emitLine(x, p1); }
                else { emitLine(p1, x); emitLine(x, q0); }
                return;
            }
            // Over the limit the tip is cut off at limit / 2 from the joint. With distance 50 and
            // limit 60, f is 0.4, so C lies 20 units from the tip and 30 from the joint.
            double f = 1 - limit / (2 * dist);
            double cx = x.x + f * jx, cy = x.y + f * jy;
            // The cut runs through C perpendicular to joint - X.
            double s1, s2;
            if (intersect(p0.x, p0.y, d1x, d1y, cx, cy, -jy, jx, s1) &&
                intersect(q0.x, q0.y, d2x, d2y, cx, cy, -jy, jx, s2)) {
                SPOINT x1 = roundedPoint(p0.x + s1 * d1x, p0.y + s1 * d1y);
                SPOINT x2 = roundedPoint(q0.x + s2 * d2x, q0.y + s2 * d2y);
                if (side == kLeft) { emitLine(q0, x2); emitLine(x2, x1); emitLine(x1, p1); }
                else { emitLine(p1, x1); emitLine(x1, x2); emitLine(x2, q0); }
                return;
            }
        }
    }
    // Inner sides, parallel edges and cuts without a usable intersection are bridged directly. The
    // left side runs backwards, so its line goes from the new segment to the old one.
    if (side == kLeft) emitLine(q0, p1);
    else emitLine(p1, q0);
}

void LineStroker::cap(int code, const SPOINT& p, const SPOINT& q, const SPOINT& centre) {
    switch (code) {
    case kCapRound: roundArc(p, q, centre); break;
    case kCapNone: emitLine(p, q); break;
    case kCapSquare: squareCap(p, q); break;
    default: emitLine(p, q); break; // code 3: no cap, the end closed flat
    }
}

// Emits the closing pieces but does not clear hasStart_; begin does that for the next path.
void LineStroker::end() {
    if (nativeMode() || !hasStart_) return;
    // Compares the snapped points. kNoClose keeps the caps even if the path returns to its start.
    bool open = (flags_ & kNoClose) || !samePoint(startPoint_, lastPoint_);
    bool thin = thinPath();
    if (open) {
        if (thin) {
            emitLine(startA_, startB_);
            emitLine(lastB_, lastA_);
        } else {
            // The end cap crosses from side B to A and the start cap from A to B, which completes
            // the loop in the direction of the sides.
            cap((flags_ & kEndCapMask) >> 8, lastB_, lastA_, lastPoint_);
            cap((flags_ & kStartCapMask) >> 6, startA_, startB_, startPoint_);
        }
        return;
    }
    if (thin) {
        emitLine(startA_, lastA_);
        emitLine(lastB_, startB_);
        return;
    }
    // A closed path treats its seam as one more corner, with the last segment as the previous one
    // and the first as the current one.
    switch (flags_ & kJoinMask) {
    case kJoinRound:
        roundArc(startA_, lastA_, lastPoint_);
        roundArc(lastB_, startB_, lastPoint_);
        break;
    case kJoinBevel:
        emitLine(startA_, lastA_);
        emitLine(lastB_, startB_);
        break;
    case kJoinMiter:
        miterJoin(prevSideA_, firstSideA_, lastPoint_, kLeft);
        miterJoin(prevSideB_, firstSideB_, lastPoint_, kRight);
        break;
    default:
        // Without joins both ends of the seam are closed flat, as addSegment does at the other
        // corners.
        emitLine(lastB_, lastA_);
        emitLine(startA_, startB_);
        break;
    }
}

} // namespace coreplayer

#include "render/gpu/GPUStrokes.h"

#include "render/raster/LineStroker.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x, y;
};

Vec unit(double x, double y)
{
    const double l = std::sqrt(x * x + y * y);
    return l > 0 ? Vec{x / l, y / l} : Vec{0, 0};
}

bool same(const SPOINT& a, const SPOINT& b) { return a.x == b.x && a.y == b.y; }

int32_t clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The perpendicular (t.y, -t.x) of the direction p -> q at length, as the
// line stroker takes it.
SPOINT strokerNormal(const SPOINT& p, const SPOINT& q, int32_t length)
{
    SPOINT n{clamp32(int64_t(q.y) - p.y), clamp32(int64_t(p.x) - q.x)};
    SPOINT::setLength(n, length);
    return n;
}

SPOINT offset(const SPOINT& p, const SPOINT& n, int32_t sign)
{
    return {clamp32(int64_t(p.x) + sign * int64_t(n.x)), clamp32(int64_t(p.y) + sign * int64_t(n.y))};
}

} // namespace

void GPUStrokeBuilder::sharpCurve(const SCURVE& c, int32_t half, double k, int depth)
{
    // Halved as the line stroker halves it, each half's sides are the
    // quadratics it fits between the half's offset ends: far off the
    // chord, those stray from the true offsets, and the stroke must cover
    // what the stroker's outline covers.
    if (SCURVE::isSharp(c) && depth < 5) {
        SCURVE first, second;
        SCURVE::splitHalf(c, first, second);
        sharpCurve(first, half, k, depth + 1);
        sharpCurve(second, half, k, depth + 1);
        return;
    }
    const SPOINT& t0end = (c.control.x == c.anchor1.x && c.control.y == c.anchor1.y) ? c.anchor2 : c.control;
    const SPOINT& t1start = (c.control.x == c.anchor2.x && c.control.y == c.anchor2.y) ? c.anchor1 : c.control;
    const SPOINT n0 = strokerNormal(c.anchor1, t0end, half), n1 = strokerNormal(t1start, c.anchor2, half);
    // The stroker's normal points to the other side of the one the true
    // offsets call first.
    SCURVE sides[2];
    SCURVE::fitBetween(sides[0], c, offset(c.anchor1, n0, -1), offset(c.anchor2, n1, -1));
    SCURVE::fitBetween(sides[1], c, offset(c.anchor1, n0, 1), offset(c.anchor2, n1, 1));
    double error = 0;
    for (const SCURVE& side : sides) {
        const double dx = (double(side.anchor1.x) - 2.0 * side.control.x + side.anchor2.x) * k / 4;
        const double dy = (double(side.anchor1.y) - 2.0 * side.control.y + side.anchor2.y) * k / 4;
        error = std::max(error, std::sqrt(dx * dx + dy * dy));
    }
    const int n = std::clamp(int(std::ceil(std::sqrt(error / tolerance))), 1, 64);
    // Each half starts where the one before it ended.
    for (int side = 0; side < 2; ++side) {
        const SCURVE& q = sides[side];
        for (int i = sharp_[side].empty() ? 0 : 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            sharp_[side].push_back(Point{(u * u * q.anchor1.x + 2 * u * t * q.control.x + t * t * q.anchor2.x) * k,
                                         (u * u * q.anchor1.y + 2 * u * t * q.control.y + t * t * q.anchor2.y) * k});
        }
    }
}

void GPUStrokeBuilder::sharpStrip(const Point& a1, const Point& cp, const Point& a2)
{
    const size_t count = std::min(sharp_[0].size(), sharp_[1].size());
    if (count < 2)
        return;
    // Its two ends are the true offsets, as the joins' and caps' are: the
    // points in between carry no normal (the program leaves them where
    // they are).
    const Vec start = unit(a1.y - cp.y, cp.x - a1.x), end = unit(cp.y - a2.y, a2.x - cp.x);
    const uint32_t first = uint32_t(out_->vertices.size() / 4);
    for (int side = 0; side < 2; ++side) {
        const double s = side ? -1 : 1;
        for (size_t i = 0; i < count; ++i) {
            if (i == 0)
                vertex(a1.x, a1.y, s * start.x, s * start.y);
            else if (i + 1 == count)
                vertex(a2.x, a2.y, s * end.x, s * end.y);
            else
                vertex(sharp_[side][i].x, sharp_[side][i].y, 0, 0);
        }
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const uint32_t v = first + i;
        triangle(v, v + 1, v + uint32_t(count));
        triangle(v + 1, v + uint32_t(count) + 1, v + uint32_t(count));
    }
}

uint32_t GPUStrokeBuilder::vertex(double x, double y, double nx, double ny)
{
    std::vector<float>& v = out_->vertices;
    const uint32_t index = uint32_t(v.size() / 4);
    if (index >= kMaxStrokeVertices)
        overflow_ = true;
    v.push_back(float(x));
    v.push_back(float(y));
    v.push_back(float(nx));
    v.push_back(float(ny));
    return index;
}

void GPUStrokeBuilder::triangle(uint32_t a, uint32_t b, uint32_t c)
{
    wide_.push_back(a);
    wide_.push_back(b);
    wide_.push_back(c);
}

int GPUStrokeBuilder::arcDepth(double angle) const
{
    // Each level halves the pieces of the arc; a piece of angle a strays
    // from its chord by hw (1 - cos(a / 2)).
    int depth = 0;
    while (depth < 10 && hw_ * (1 - std::cos(angle / 2)) > tolerance) {
        angle /= 2;
        ++depth;
    }
    return depth;
}

void GPUStrokeBuilder::fan(uint32_t a, uint32_t b, const Point& p, Point na, Point nb, int depth)
{
    if (depth <= 0)
        return;
    const Vec m = unit(na.x + nb.x, na.y + nb.y);
    const uint32_t k = vertex(p.x, p.y, m.x, m.y);
    triangle(a, b, k);
    fan(a, k, p, na, Point{m.x, m.y}, depth - 1);
    fan(b, k, p, nb, Point{m.x, m.y}, depth - 1);
}

void GPUStrokeBuilder::roundCap(const Point& p, Point n)
{
    const Vec u = unit(n.x, n.y);
    if (u.x == 0 && u.y == 0)
        return;
    // n and -n across the end, out the way the path leaves.
    const uint32_t c = vertex(p.x, p.y, u.x, u.y);
    vertex(p.x, p.y, -u.x, -u.y);
    vertex(p.x, p.y, -u.y, u.x);
    triangle(c, c + 1, c + 2);
    const int depth = arcDepth(kPi / 2);
    fan(c, c + 2, p, Point{u.x, u.y}, Point{-u.y, u.x}, depth);
    fan(c + 1, c + 2, p, Point{-u.x, -u.y}, Point{-u.y, u.x}, depth);
}

void GPUStrokeBuilder::squareCap(const Point& p, Point n)
{
    const Vec u = unit(n.x, n.y);
    if (u.x == 0 && u.y == 0)
        return;
    const double ox = -u.y * hw_, oy = u.x * hw_;
    const uint32_t c = vertex(p.x, p.y, u.x, u.y);
    vertex(p.x, p.y, -u.x, -u.y);
    vertex(p.x + ox, p.y + oy, u.x, u.y);
    vertex(p.x + ox, p.y + oy, -u.x, -u.y);
    triangle(c, c + 1, c + 2);
    triangle(c + 1, c + 2, c + 3);
}

void GPUStrokeBuilder::join(const Point& p0, const Point& p, const Point& p2, int style, double limit)
{
    Vec a = unit(p0.y - p.y, p.x - p0.x);
    Vec b = unit(p.y - p2.y, p2.x - p.x);
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
        return;
    const Vec outgoing = b;
    double cross = a.x * b.y - a.y * b.x;
    if (cross > 0) { // build on the outer side of the turn
        const Vec t = a;
        a = Vec{-b.x, -b.y};
        b = Vec{-t.x, -t.y};
        cross = -cross;
    }
    const double dot = a.x * b.x + a.y * b.y;
    if (std::fabs(cross) < 1e-4) {
        // Straight on: nothing; turned back: a half circle for round joins.
        if (dot < 0 && style == 0x00)
            roundCap(p, Point{outgoing.x, outgoing.y});
        return;
    }
    if (style == 0x30)
        return;
    const uint32_t c = vertex(p.x, p.y, 0, 0);
    vertex(p.x, p.y, a.x, a.y);
    vertex(p.x, p.y, b.x, b.y);
    triangle(c, c + 1, c + 2);
    if (style == 0x00) {
        fan(c + 1, c + 2, p, Point{a.x, a.y}, Point{b.x, b.y}, arcDepth(std::acos(std::clamp(dot, -1.0, 1.0))));
        return;
    }
    if (style != 0x20)
        return;
    // The miter: its tip lies 1 / cos(half the turn) half widths out along
    // the bisector; past the limit it is cut square to the bisector there.
    const Vec m = unit(a.x + b.x, a.y + b.y);
    const double cosine = m.x * b.x + m.y * b.y;
    if (cosine <= 0)
        return;
    const double ratio = 1 / cosine;
    if (ratio <= limit) {
        const uint32_t t = vertex(p.x + m.x * ratio * hw_, p.y + m.y * ratio * hw_, 0, 0);
        triangle(c + 1, c + 2, t);
        return;
    }
    const double sine = std::fabs(m.x * a.y - m.y * a.x);
    if (sine <= 0)
        return;
    const double bx = p.x + m.x * limit * hw_, by = p.y + m.y * limit * hw_;
    const double t = (ratio - limit) * (cosine / sine) * hw_;
    Point e1{bx - m.y * t, by + m.x * t}, e2{bx + m.y * t, by - m.x * t};
    const double ax = p.x + a.x * hw_, ay = p.y + a.y * hw_;
    if ((e1.x - ax) * (e1.x - ax) + (e1.y - ay) * (e1.y - ay) > (e2.x - ax) * (e2.x - ax) + (e2.y - ay) * (e2.y - ay))
        std::swap(e1, e2);
    const uint32_t k1 = vertex(e1.x, e1.y, 0, 0);
    const uint32_t k2 = vertex(e2.x, e2.y, 0, 0);
    triangle(c + 1, k1, k2);
    triangle(c + 1, k2, c + 2);
}

bool GPUStrokeBuilder::buildLines(const std::vector<SCURVE>& curves, double units, int32_t width,
                                  GPUStrokeMesh& out)
{
    out.vertices.clear();
    out.indices.clear();
    wide_.clear();
    extra_.clear();
    out_ = &out;
    overflow_ = false;
    const double k = units > 0 ? 1 / units : 1;
    out.halfWidth = 0;
    out.lineWidth = float(width * k);
    out.style = GPUStrokeStyle{width, 0, 0};
    // The stroker moves a curve that turns back or changes its minor axis
    // piece by piece, each piece by its own chord: so are its lines.
    std::vector<SCURVE> pieces;
    pieces.reserve(curves.size());
    auto halve = [&](auto& self, const SCURVE& c, int depth) -> void {
        if (!c.line() && LineStroker::halvesThinCurve(c, depth)) {
            SCURVE first, second;
            SCURVE::splitHalf(c, first, second);
            self(self, first, depth + 1);
            self(self, second, depth + 1);
            return;
        }
        pieces.push_back(c);
    };
    for (const SCURVE& c : curves)
        if (!(same(c.anchor1, c.anchor2) && same(c.anchor1, c.control)))
            halve(halve, c, 0);
    bool any = false;
    double lastMove[2] = {0, 0};
    for (size_t i = 0; i < pieces.size() && !overflow_; ++i) {
        const SCURVE& c = pieces[i];
        int n = 1;
        if (!c.line()) {
            const double dx = (double(c.anchor1.x) - 2.0 * c.control.x + c.anchor2.x) * k / 4;
            const double dy = (double(c.anchor1.y) - 2.0 * c.control.y + c.anchor2.y) * k / 4;
            n = std::clamp(int(std::ceil(std::sqrt(std::sqrt(dx * dx + dy * dy) / tolerance))), 1, 512);
        }
        // The stroker moves the path by whole units across its minor axis:
        // a line of 1 unit covers the unit after it, of 2 the units on
        // either side, of 3 one unit on one side and two on the other, by
        // the way it runs. GL lines are centred on the path: it moves by
        // the middle of that band.
        const int64_t ddx = int64_t(c.anchor1.x) - c.anchor2.x, ddy = int64_t(c.anchor2.y) - c.anchor1.y;
        const bool steep = std::llabs(ddx) < std::llabs(ddy);
        const int sign = steep ? (ddy > 0) - (ddy < 0) : (ddx > 0) - (ddx < 0);
        const double centre = width >= 3 ? -0.5 * sign : width == 2 ? 0.0 : 0.5;
        // Taken down kRowTop: GL's pixel centres then sample the rows the
        // rasteriser samples at their tops.
        const double mx = steep ? centre : 0, my = (steep ? 0 : centre) + kRowTop;
        // A curve that starts where the one before ended, moved the same
        // way, goes on from its last vertex.
        const bool joined = any && i > 0 && same(pieces[i - 1].anchor2, c.anchor1) && mx == lastMove[0] &&
                            my == lastMove[1];
        lastMove[0] = mx, lastMove[1] = my;
        uint32_t last = joined ? uint32_t(out.vertices.size() / 4 - 1)
                               : vertex((c.anchor1.x + mx) * k, (c.anchor1.y + my) * k, 0, 0);
        for (int s = 1; s <= n; ++s) {
            const double t = double(s) / n, u = 1 - t;
            const double x = c.line() ? c.anchor1.x + (c.anchor2.x - c.anchor1.x) * t
                                      : u * u * c.anchor1.x + 2 * u * t * c.control.x + t * t * c.anchor2.x;
            const double y = c.line() ? c.anchor1.y + (c.anchor2.y - c.anchor1.y) * t
                                      : u * u * c.anchor1.y + 2 * u * t * c.control.y + t * t * c.anchor2.y;
            const uint32_t v = vertex((x + mx) * k, (y + my) * k, 0, 0);
            wide_.push_back(last);
            wide_.push_back(v);
            last = v;
        }
        any = true;
    }
    if (!any || overflow_) {
        out.vertices.clear();
        out.indices.clear();
        return false;
    }
    split(2);
    return true;
}

bool GPUStrokeBuilder::build(const std::vector<SCURVE>& curves, double units, const GPUStrokeStyle& style,
                             GPUStrokeMesh& out)
{
    out.vertices.clear();
    out.indices.clear();
    wide_.clear();
    extra_.clear();
    out_ = &out;
    overflow_ = false;
    out.lineWidth = 0;
    const double k = units > 0 ? 1 / units : 1;
    hw_ = double(style.width / 2) * k;
    out.halfWidth = float(hw_);
    out.style = style;
    // Where each curve starts and ends, and the points its ends head
    // towards (for joins and caps).
    struct Ends {
        Point start, startNext, end, endPrev;
    };
    std::vector<Ends> ends;
    ends.reserve(curves.size());
    for (const SCURVE& c : curves) {
        if (same(c.anchor1, c.anchor2) && same(c.anchor1, c.control))
            continue;
        const Point a1{c.anchor1.x * k, c.anchor1.y * k}, a2{c.anchor2.x * k, c.anchor2.y * k};
        const Point cp{c.control.x * k, c.control.y * k};
        const bool line = c.line();
        ends.push_back(Ends{a1, line || same(c.control, c.anchor1) ? a2 : cp, a2,
                            line || same(c.control, c.anchor2) ? a1 : cp});
        if (!line && SCURVE::isSharp(c)) {
            sharp_[0].clear();
            sharp_[1].clear();
            sharpCurve(c, style.width / 2, k, 0);
            sharpStrip(a1, cp, a2);
            if (overflow_)
                break;
            continue;
        }
        // Points along the curve with the perpendicular of the tangent.
        int n = 1;
        if (!line) {
            const double dx = (a1.x - 2 * cp.x + a2.x) / 4, dy = (a1.y - 2 * cp.y + a2.y) / 4;
            const Vec t0 = unit(cp.x - a1.x, cp.y - a1.y), t1 = unit(a2.x - cp.x, a2.y - cp.y);
            const double turn = std::acos(std::clamp(t0.x * t1.x + t0.y * t1.y, -1.0, 1.0));
            const double error = std::sqrt(dx * dx + dy * dy) + hw_ * turn * turn / 8;
            n = std::clamp(int(std::ceil(std::sqrt(error / tolerance))), 1, 512);
        }
        const uint32_t first = uint32_t(out.vertices.size() / 4);
        const uint32_t count = uint32_t(n + 1);
        for (int side = 0; side < 2; ++side)
            for (uint32_t i = 0; i < count; ++i) {
                const double t = double(i) / n;
                double x, y, tx, ty;
                if (line) {
                    x = a1.x + (a2.x - a1.x) * t;
                    y = a1.y + (a2.y - a1.y) * t;
                    tx = a2.x - a1.x;
                    ty = a2.y - a1.y;
                } else {
                    const double u = 1 - t;
                    x = u * u * a1.x + 2 * u * t * cp.x + t * t * a2.x;
                    y = u * u * a1.y + 2 * u * t * cp.y + t * t * a2.y;
                    tx = u * (cp.x - a1.x) + t * (a2.x - cp.x);
                    ty = u * (cp.y - a1.y) + t * (a2.y - cp.y);
                    if (tx == 0 && ty == 0) {
                        tx = a2.x - a1.x;
                        ty = a2.y - a1.y;
                    }
                }
                const Vec nn = unit(-ty, tx);
                vertex(x, y, side ? -nn.x : nn.x, side ? -nn.y : nn.y);
            }
        for (uint32_t i = 0; i + 1 < count; ++i) {
            const uint32_t v = first + i;
            triangle(v, v + 1, v + count);
            triangle(v + 1, v + count + 1, v + count);
        }
        if (overflow_)
            break;
    }
    if (ends.empty() || overflow_) {
        out.vertices.clear();
        out.indices.clear();
        return false;
    }
    const int joinStyle = style.flags & 0x30;
    const double limit = std::max(1.0, style.miterLimit / 256.0);
    for (size_t i = 1; i < ends.size(); ++i) {
        const Ends& a = ends[i - 1];
        const Ends& b = ends[i];
        if (a.end.x == b.start.x && a.end.y == b.start.y) {
            join(a.endPrev, b.start, b.startNext, joinStyle, limit);
            continue;
        }
        // Curves that do not meet (moved to the pixel grid apart): the
        // stroker joins them round about the first one's end whatever the
        // join, its sides carried on to the second one's start.
        if (joinStyle == 0x30)
            continue;
        join(a.endPrev, a.end, Point{a.end.x + b.startNext.x - b.start.x, a.end.y + b.startNext.y - b.start.y}, 0x00,
             limit);
        const Vec na = unit(a.endPrev.y - a.end.y, a.end.x - a.endPrev.x);
        const Vec nb = unit(b.start.y - b.startNext.y, b.startNext.x - b.start.x);
        if ((na.x == 0 && na.y == 0) || (nb.x == 0 && nb.y == 0))
            continue;
        const uint32_t v = vertex(a.end.x, a.end.y, na.x, na.y);
        vertex(a.end.x, a.end.y, -na.x, -na.y);
        vertex(b.start.x, b.start.y, nb.x, nb.y);
        vertex(b.start.x, b.start.y, -nb.x, -nb.y);
        triangle(v, v + 2, v + 3);
        triangle(v, v + 3, v + 1);
    }
    const Ends& first = ends.front();
    const Ends& last = ends.back();
    const bool closed = !(style.flags & 0x400) && first.start.x == last.end.x && first.start.y == last.end.y;
    if (closed) {
        join(last.endPrev, first.start, first.startNext, joinStyle, limit);
    } else {
        const Point q = first.start, qn = first.startNext;
        const Point r = last.end, ro = last.endPrev;
        const Point startNormal{q.y - qn.y, qn.x - q.x}, endNormal{r.y - ro.y, ro.x - r.x};
        const int startCap = (style.flags >> 6) & 3, endCap = (style.flags >> 8) & 3;
        if (startCap == 0)
            roundCap(q, startNormal);
        else if (startCap == 2)
            squareCap(q, startNormal);
        if (endCap == 0)
            roundCap(r, endNormal);
        else if (endCap == 2)
            squareCap(r, endNormal);
    }
    if (overflow_) {
        out.vertices.clear();
        out.indices.clear();
        return false;
    }
    split(3);
    return true;
}

void GPUStrokeBuilder::split(uint32_t per)
{
    GPUStrokeMesh& out = *out_;
    const uint32_t count = uint32_t(out.vertices.size() / 4);
    if (count <= kMaxVertices) {
        out.indices.assign(wide_.begin(), wide_.end());
        return;
    }
    // More vertices than 16-bit indices reach: pieces of whole triangles
    // (or line segments), each with a copy of the vertices it uses.
    std::vector<float> all;
    all.swap(out.vertices);
    std::vector<uint32_t> local(count, UINT32_MAX);
    std::vector<uint32_t> used;
    GPUStrokeMesh* piece = &out;
    for (size_t i = 0; i + per <= wide_.size(); i += per) {
        uint32_t fresh = 0;
        for (uint32_t k = 0; k < per; ++k)
            fresh += local[wide_[i + k]] == UINT32_MAX;
        if (piece->vertices.size() / 4 + fresh > kMaxVertices) {
            for (uint32_t v : used)
                local[v] = UINT32_MAX;
            used.clear();
            extra_.emplace_back();
            piece = &extra_.back();
            piece->halfWidth = out.halfWidth;
            piece->lineWidth = out.lineWidth;
            piece->style = out.style;
        }
        for (uint32_t k = 0; k < per; ++k) {
            const uint32_t v = wide_[i + k];
            if (local[v] == UINT32_MAX) {
                local[v] = uint32_t(piece->vertices.size() / 4);
                used.push_back(v);
                piece->vertices.insert(piece->vertices.end(), all.begin() + size_t(v) * 4, all.begin() + size_t(v) * 4 + 4);
            }
            piece->indices.push_back(uint16_t(local[v]));
        }
    }
}

} // namespace coreplayer

#include "text/AutoHinter.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace coreplayer {

namespace {

// Edges shorter than this along their run, or leaning more than this
// across it, are not stem edges; edges closer than it merge.
constexpr float kEdgeSlack = 0.125f;
// A stem is at most this many normalised units wide.
constexpr float kMaxStemWidth = 0.09999084f;

struct HintPoint {
    float x, y;   // original, image pixels
    float nx, ny; // hinted
    bool touched[2] = {false, false};
    bool onCurve;
};

struct Contour {
    std::vector<int> points;   // all points in order (controls included)
    std::vector<int> onCurve;  // the on-curve ones, the closing duplicate left out
};

struct Edge {
    int direction;      // +1 or -1: which way it runs across the axis
    float lo, hi;       // position range on the axis
    float spanLo, spanHi;  // extent along the edge
    std::vector<int> points;
    int partner = -1;   // the edge it is paired with as a stem's first edge
    float partnerDistance = 0;
    float mean() const { return (lo + hi) / 2; }
};

struct Stem {
    int first, second;
    float p, w;
    int n, candidate;
    float spanLo, spanHi;
    std::vector<int> links;
    bool movable = false, pushable = false;
};

float& coord(HintPoint& p, int axis, bool hinted) { return axis == 0 ? (hinted ? p.nx : p.x) : (hinted ? p.ny : p.y); }
float along(const HintPoint& p, int axis) { return axis == 0 ? p.y : p.x; }

bool spansOverlap(const Stem& a, const Stem& b)
{
    return a.spanHi - 0.2f >= b.spanLo && b.spanHi - 0.2f >= a.spanLo;
}

// The edges of one axis (axis 0: nearly vertical edges, positions in x),
// merged where they run the same way at nearly the same position.
std::vector<Edge> findEdges(std::vector<HintPoint>& pts, const std::vector<Contour>& contours, int axis)
{
    std::vector<Edge> edges;
    for (const Contour& c : contours) {
        const size_t count = c.onCurve.size();
        if (count < 2)
            continue;
        for (size_t i = 0; i < count; ++i) {
            const HintPoint& a = pts[size_t(c.onCurve[i])];
            const HintPoint& b = pts[size_t(c.onCurve[(i + 1) % count])];
            const float across = axis == 0 ? b.x - a.x : b.y - a.y;
            const float run = axis == 0 ? b.y - a.y : b.x - a.x;
            if (!(std::fabs(run) >= kEdgeSlack && std::fabs(across) < kEdgeSlack))
                continue;
            Edge e;
            e.direction = run > 0 ? 1 : -1;
            const float pa = axis == 0 ? a.x : a.y, pb = axis == 0 ? b.x : b.y;
            e.lo = std::min(pa, pb), e.hi = std::max(pa, pb);
            e.spanLo = std::min(along(a, axis), along(b, axis));
            e.spanHi = std::max(along(a, axis), along(b, axis));
            e.points = {c.onCurve[i], c.onCurve[(i + 1) % count]};
            auto same = std::find_if(edges.begin(), edges.end(), [&](const Edge& o) {
                return o.direction == e.direction && std::fabs(o.mean() - e.mean()) < kEdgeSlack;
            });
            if (same == edges.end()) {
                edges.push_back(std::move(e));
                continue;
            }
            same->lo = std::min(same->lo, e.lo), same->hi = std::max(same->hi, e.hi);
            same->spanLo = std::min(same->spanLo, e.spanLo), same->spanHi = std::max(same->spanHi, e.spanHi);
            same->points.insert(same->points.end(), e.points.begin(), e.points.end());
        }
    }
    return edges;
}

// Pairs each edge of the starting direction with the nearest edge of the
// other direction after it (within the stem width, overlapping enough);
// an edge claimed twice keeps the nearer partner.
std::vector<Stem> findStems(std::vector<Edge>& edges, int startDirection, float k)
{
    const float maxWidth = kMaxStemWidth * k;
    std::vector<int> owner(edges.size(), -1);
    for (size_t i = 0; i < edges.size(); ++i) {
        Edge& e = edges[i];
        if (e.direction != startDirection)
            continue;
        int best = -1;
        float bestDistance = 0;
        for (size_t j = 0; j < edges.size(); ++j) {
            const Edge& f = edges[j];
            if (f.direction != -startDirection)
                continue;
            const float d = f.mean() - e.mean();
            if (!(d > 0 && d <= maxWidth))
                continue;
            const float overlap = std::min(e.spanHi, f.spanHi) - std::max(e.spanLo, f.spanLo);
            const float longer = std::max(e.spanHi - e.spanLo, f.spanHi - f.spanLo);
            if (overlap < longer / 32)
                continue;
            if (best < 0 || d < bestDistance)
                best = int(j), bestDistance = d;
        }
        if (best < 0)
            continue;
        const int held = owner[size_t(best)];
        if (held >= 0) {
            if (edges[size_t(held)].partnerDistance <= bestDistance)
                continue;
            edges[size_t(held)].partner = -1;
        }
        owner[size_t(best)] = int(i);
        e.partner = best;
        e.partnerDistance = bestDistance;
    }
    std::vector<Stem> stems;
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        if (e.direction != startDirection || e.partner < 0)
            continue;
        const Edge& f = edges[size_t(e.partner)];
        Stem s;
        s.first = int(i);
        s.second = e.partner;
        s.p = e.mean();
        s.w = f.mean() - s.p;
        s.n = int(std::floor(s.p));
        s.candidate = s.p - std::floor(s.p) < 0.5f ? s.n - 1 : s.n;
        s.spanLo = std::min(e.spanLo, f.spanLo);
        s.spanHi = std::max(e.spanHi, f.spanHi);
        stems.push_back(std::move(s));
    }
    std::stable_sort(stems.begin(), stems.end(), [](const Stem& a, const Stem& b) { return a.p < b.p; });
    return stems;
}

// Links each stem to up to four earlier stems beside it, then settles the
// pixel of every stem so that neighbours land on distinct pixels where one
// of them can still move.
void resolveStems(std::vector<Stem>& stems)
{
    for (size_t i = 1; i < stems.size(); ++i) {
        Stem& s = stems[i];
        for (size_t j = i; j-- > 0;) {
            const Stem& l = stems[j];
            if (s.n - l.n > 3 || s.links.size() >= 4)
                break;
            if (!spansOverlap(s, l))
                continue;
            const bool crowded = std::any_of(s.links.begin(), s.links.end(),
                                             [&](int x) { return spansOverlap(l, stems[size_t(x)]); });
            if (!crowded)
                s.links.push_back(int(j));
        }
    }
    for (Stem& s : stems) {
        s.pushable = true;
        if (s.links.empty()) {
            s.movable = s.n > s.candidate;
            continue;
        }
        for (int li : s.links) {
            Stem& l = stems[size_t(li)];
            if (s.n != l.n + 1)
                continue;
            if (l.movable) {
                l.n = l.candidate;
                l.movable = l.pushable = false;
            } else if (l.pushable) {
                // Each stem is pushed once at most, and only while pushable.
                std::deque<int> work{li};
                while (!work.empty()) {
                    Stem& x = stems[size_t(work.front())];
                    work.pop_front();
                    if (!x.pushable)
                        continue;
                    x.n = x.candidate;
                    x.movable = x.pushable = false;
                    work.insert(work.end(), x.links.begin(), x.links.end());
                }
            } else if (s.n == s.candidate) {
                s.n += 1;
            }
        }
        for (int li : s.links) {
            const Stem& l = stems[size_t(li)];
            if (!l.pushable || s.candidate < l.candidate + 2)
                s.pushable = false;
        }
        const Stem* m = nullptr;
        for (int li : s.links)
            if (!m || stems[size_t(li)].n > m->n)
                m = &stems[size_t(li)];
        if (s.n == m->n + 1) {
            s.n = m->n;
            s.movable = s.pushable = false;
        } else {
            s.movable = s.n > s.candidate && s.candidate > m->n + 1;
        }
    }
}

// Moves every untouched point of a contour between the touched points
// around it: in proportion between their positions, by the nearer one's
// shift beyond them.
void interpolateContour(std::vector<HintPoint>& pts, const Contour& c, int axis)
{
    const size_t count = c.points.size();
    std::vector<size_t> touched;
    for (size_t i = 0; i < count; ++i)
        if (pts[size_t(c.points[i])].touched[axis])
            touched.push_back(i);
    if (touched.empty())
        return;
    for (size_t t = 0; t < touched.size(); ++t) {
        const size_t from = touched[t], to = touched[(t + 1) % touched.size()];
        HintPoint& a = pts[size_t(c.points[from])];
        HintPoint& b = pts[size_t(c.points[to])];
        const float ao = coord(a, axis, false), bo = coord(b, axis, false);
        const float an = coord(a, axis, true), bn = coord(b, axis, true);
        const float lo = std::min(ao, bo), hi = std::max(ao, bo);
        const float loShift = ao <= bo ? an - ao : bn - bo, hiShift = ao <= bo ? bn - bo : an - ao;
        for (size_t i = (from + 1) % count; i != to; i = (i + 1) % count) {
            HintPoint& p = pts[size_t(c.points[i])];
            const float v = coord(p, axis, false);
            float moved;
            if (ao == bo)
                moved = v + (an - ao);
            else if (v <= lo)
                moved = v + loShift;
            else if (v >= hi)
                moved = v + hiShift;
            else
                moved = (lo + loShift) + (v - lo) * ((hi + hiShift) - (lo + loShift)) / (hi - lo);
            coord(p, axis, true) = moved;
        }
    }
}

// The sign of the turn at the glyph's topmost on-curve point: +1 when the
// outline runs clockwise as seen (y down), -1 otherwise.
int glyphOrientation(const std::vector<HintPoint>& pts, const std::vector<Contour>& contours)
{
    const Contour* top = nullptr;
    size_t at = 0;
    for (const Contour& c : contours)
        for (size_t i = 0; i < c.onCurve.size(); ++i)
            if (!top || pts[size_t(c.onCurve[i])].y < pts[size_t(top->onCurve[at])].y)
                top = &c, at = i;
    if (!top)
        return 1;
    const size_t count = top->onCurve.size();
    const HintPoint& p = pts[size_t(top->onCurve[at])];
    auto distinct = [&](size_t from, int step) -> const HintPoint& {
        size_t i = from;
        for (size_t n = 0; n < count; ++n) {
            i = (i + count + size_t(step)) % count;
            const HintPoint& q = pts[size_t(top->onCurve[i])];
            if (q.x != p.x || q.y != p.y)
                return q;
        }
        return p;
    };
    const HintPoint& prev = distinct(at, -1);
    const HintPoint& next = distinct(at, 1);
    const float cross = (p.x - prev.x) * (next.y - p.y) - (p.y - prev.y) * (next.x - p.x);
    if (std::fabs(cross) < 1.0f / 1024)
        return next.x > prev.x ? 1 : -1;
    return cross > 0 ? 1 : -1;
}

}  // namespace

bool autoHintOutline(std::vector<GlyphSegment>& segments, float k)
{
    if (segments.empty() || segments.front().type != kGlyphMoveTo)
        return false;
    std::vector<HintPoint> pts;
    pts.reserve(segments.size() * 2);
    // Where each segment's end point and control point went.
    std::vector<int> endOf(segments.size(), -1), controlOf(segments.size(), -1);
    std::vector<Contour> contours;
    size_t lastSegment = 0;
    auto addPoint = [&](float x, float y, bool on) {
        pts.push_back(HintPoint{x, y, x, y, {false, false}, on});
        return int(pts.size() - 1);
    };
    auto finishContour = [&] {
        if (contours.empty())
            return;
        Contour& c = contours.back();
        // A contour that returns to its start point closes on that point.
        if (c.onCurve.size() > 1) {
            const int first = c.onCurve.front(), last = c.onCurve.back();
            if (pts[size_t(first)].x == pts[size_t(last)].x && pts[size_t(first)].y == pts[size_t(last)].y) {
                c.onCurve.pop_back();
                c.points.pop_back();
                endOf[lastSegment] = first;
            }
        }
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        const GlyphSegment& s = segments[i];
        if (s.type == kGlyphMoveTo) {
            finishContour();
            contours.emplace_back();
        } else if (s.type == kGlyphCurveTo) {
            controlOf[i] = addPoint(s.cx, s.cy, false);
            contours.back().points.push_back(controlOf[i]);
        }
        endOf[i] = addPoint(s.x, s.y, true);
        lastSegment = i;
        contours.back().points.push_back(endOf[i]);
        contours.back().onCurve.push_back(endOf[i]);
    }
    finishContour();

    const int orientation = glyphOrientation(pts, contours);
    for (int axis = 0; axis < 2; ++axis) {
        std::vector<Edge> edges = findEdges(pts, contours, axis);
        // Vertical stems start at the edge running against the outline's
        // turn, horizontal ones at the edge running with it.
        std::vector<Stem> stems = findStems(edges, axis == 0 ? -orientation : orientation, k);
        resolveStems(stems);
        for (const Stem& s : stems) {
            const float shift = float(s.n) + 0.5f - s.p;
            float width = std::max(0.5f, s.w);
            if (width < 1) {
                const float t = std::clamp(k * 0.0625f - 0.875f, 0.0f, 1.0f);
                width = (1 - t) * width + t;
            }
            auto move = [&](const Edge& e, float by) {
                for (int pi : e.points) {
                    HintPoint& p = pts[size_t(pi)];
                    if (p.touched[axis])
                        continue;
                    p.touched[axis] = true;
                    coord(p, axis, true) = coord(p, axis, false) + by;
                }
            };
            move(edges[size_t(s.first)], shift);
            move(edges[size_t(s.second)], shift + (width - s.w));
        }
        for (const Contour& c : contours)
            interpolateContour(pts, c, axis);
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const HintPoint& e = pts[size_t(endOf[i])];
        segments[i].x = e.nx, segments[i].y = e.ny;
        if (controlOf[i] >= 0) {
            const HintPoint& c = pts[size_t(controlOf[i])];
            segments[i].cx = c.nx, segments[i].cy = c.ny;
        }
    }
    return true;
}

bool isHanOrHiragana(uint32_t c)
{
    static constexpr uint32_t kRanges[][2] = {
        {0x2E80, 0x2E99},   {0x2E9B, 0x2EF3},   {0x2F00, 0x2FD5},   {0x3005, 0x3005},   {0x3007, 0x3007},
        {0x3021, 0x3029},   {0x3038, 0x303B},   {0x3041, 0x3096},   {0x309D, 0x309F},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},   {0x1B001, 0x1B11F}, {0x1F200, 0x1F200},
        {0x20000, 0x2A6DF}, {0x2A700, 0x2EBEF}, {0x2F800, 0x2FA1D}, {0x30000, 0x3134F},
    };
    if (c < kRanges[0][0])
        return false;  // the common case: Latin, Greek, Cyrillic and the like
    for (const auto& r : kRanges)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

}  // namespace coreplayer

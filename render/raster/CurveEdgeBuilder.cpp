#include "render/raster/CurveEdgeBuilder.h"

#include <algorithm>
#include <cstdlib>

#include "render/raster/RColor.h"
#include "render/raster/REdgeAllocator.h"

namespace coreplayer {

namespace {

constexpr int32_t kLow16 = -32640; // limits of the 16-bit edge range
constexpr int32_t kHigh16 = 32639;

bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }
int32_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); }
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

bool isGradientOrBitmap(const RColor* c) { return c && (c->kind == RColor::kBitmap || c->kind == RColor::kGradient); }

void unite(RColor* c, int which, const SRECT& r) {
    if (!c) return;
    SRECT* b = c->getBoundsCache();
    rectUnion(b[which], b[which], r);
}

} // namespace

CurveEdgeBuilder::CurveEdgeBuilder(REdgeAllocator* allocator, int version, REdge** out)
    : version(version), allocator(allocator), out(out) {
    MATRIX::setIdentity(matrix, false);
}

bool CurveEdgeBuilder::addSplit(const SCURVE& first, const SCURVE& second) {
    if (depth + 1 > kMaxSplitDepth) return false; // dropped: too many levels
    ++depth;
    addCurve(first);
    addCurve(second);
    --depth;
    return true;
}

void CurveEdgeBuilder::splitMidpoint(const SCURVE& oriented, int direction) {
    SCURVE first, second;
    SCURVE::splitHalf(oriented, first, second);
    if (direction > 0) {
        addSplit(first, second);
        return;
    }
    // The halves run downward: give them back their original direction (and
    // order) so that each piece's edge keeps the winding of the source.
    SCURVE::reverse(first);
    SCURVE::reverse(second);
    addSplit(second, first);
}

bool CurveEdgeBuilder::reachesFar(const SCURVE& c) {
    auto far = [](int32_t v) { return v > kFar || v < -kFar; };
    return far(c.anchor1.x) || far(c.anchor1.y) || far(c.control.x) || far(c.control.y) || far(c.anchor2.x) ||
           far(c.anchor2.y);
}

// Whether a piece of a curve that reaches far can be taken as its chord: it
// lies wholly beyond the far limits (where only its winding counts, and the
// chord stays on the same side), or it is as straight as its chord within
// a unit.
bool CurveEdgeBuilder::chordWillDo(const SCURVE& piece) {
    SRECT r;
    SCURVE::controlBounds(r, piece);
    if (r.xmin > kFar || r.xmax < -kFar || r.ymin > kFar || r.ymax < -kFar) return true;
    const int64_t mx = (static_cast<int64_t>(piece.anchor1.x) + piece.anchor2.x) >> 1;
    const int64_t my = (static_cast<int64_t>(piece.anchor1.y) + piece.anchor2.y) >> 1;
    return abs64(mx - piece.control.x) <= 1 && abs64(my - piece.control.y) <= 1;
}

void CurveEdgeBuilder::addCurve(const SCURVE& c) {
    if (depth == 0) far_ = reachesFar(c);
    SCURVE piece = c;
    int direction = 1;
    if (piece.anchor2.y < piece.anchor1.y) {
        std::swap(piece.anchor1, piece.anchor2);
        direction = -1;
    }
    const SPOINT& a = piece.anchor1; // upper
    const SPOINT& b = piece.anchor2; // lower
    SCURVE first, second;
    if (!piece.line() && (depth >= kMaxDepth || (far_ && chordWillDo(piece)))) {
        // As deep as curves are split (a tiny part of a huge curve), or a
        // piece of a huge curve its chord stands for: the chord keeps the
        // outline closed.
        piece.control = SPOINT{static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) >> 1),
                               static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) >> 1)};
        piece.isLine = 1;
    }
    if (!piece.line()) {
        int64_t cy = piece.control.y;
        bool extremum = false;
        if (cy < a.y) {
            if (a.y - cy > 2) extremum = true;
            else piece.control.y = a.y;
        } else if (cy > b.y) {
            if (cy - b.y > 2) extremum = true;
            else piece.control.y = b.y;
        }
        if (extremum) {
            // Split the curve as given at the parameter of its y extremum.
            int64_t num = static_cast<int64_t>(c.anchor1.y) - c.control.y;
            int64_t den = static_cast<int64_t>(c.anchor1.y) - 2 * static_cast<int64_t>(c.control.y) + c.anchor2.y;
            int32_t t = 0;
            if (num != 0) {
                // Coordinates beyond 30 bits are scaled down together; the
                // ratio is what matters.
                while (num > INT32_MAX || num < INT32_MIN || den > INT32_MAX || den < INT32_MIN) {
                    num /= 2;
                    den /= 2;
                }
                t = fixedDivide(static_cast<int32_t>(num), static_cast<int32_t>(den));
            }
            SCURVE::splitAt(c, t, first, second);
            // Both halves meet at the extremum with a level tangent: their
            // controls stay on their anchors' side of it. Split in fixed
            // point, a huge curve's control can lie past it, which would
            // split it at its end again and again.
            auto level = [](SCURVE& h) {
                const int32_t lo = std::min(h.anchor1.y, h.anchor2.y), hi = std::max(h.anchor1.y, h.anchor2.y);
                h.control.y = std::clamp(h.control.y, lo, hi);
            };
            level(first);
            level(second);
            addSplit(first, second);
            return;
        }
        int64_t dy = static_cast<int64_t>(b.y) - a.y;
        int64_t dx = abs64(static_cast<int64_t>(b.x) - a.x);
        if (dy > 256 || (version > 7 && dx > 256)) {
            splitMidpoint(piece, direction);
            return;
        }
    } else if (version < 13) {
        int64_t dy = static_cast<int64_t>(b.y) - a.y;
        int64_t dx = abs64(static_cast<int64_t>(b.x) - a.x);
        if (dy > 32768 || dx > 32768) {
            splitMidpoint(piece, direction);
            return;
        }
    }
    if (a.y == b.y) return; // horizontal: no edge
    if (flags) {
        uniteBounds(piece);
        if (flags & kBoundsOnly) return;
    }
    emit(piece, direction);
}

void CurveEdgeBuilder::uniteBounds(const SCURVE& piece) {
    SCURVE p = piece;
    if (hasMatrix) {
        MATRIX::transformPoint(matrix, p.anchor1, p.anchor1);
        MATRIX::transformPoint(matrix, p.control, p.control);
        MATRIX::transformPoint(matrix, p.anchor2, p.anchor2);
    }
    SRECT r;
    SCURVE::tightBounds(r, p);
    if (flags & kFirstBoundsOfFills) {
        if (isGradientOrBitmap(fill0)) unite(fill0, 0, r);
        if (isGradientOrBitmap(fill1)) unite(fill1, 0, r);
    } else if (flags & kFirstBoundsOfAll) {
        unite(fill0, 0, r);
        unite(fill1, 0, r);
    }
    if (flags & kSecondBoundsOfFills) {
        if (isGradientOrBitmap(fill0)) unite(fill0, 1, r);
        if (isGradientOrBitmap(fill1)) unite(fill1, 1, r);
    }
}

void CurveEdgeBuilder::emit(const SCURVE& piece, int direction) {
    SCURVE p = piece;
    if (version < 13) {
        bool fits = fits16(p.anchor1.x) && fits16(p.anchor1.y) && fits16(p.control.x) && fits16(p.control.y) &&
                    fits16(p.anchor2.x) && fits16(p.anchor2.y);
        if (!fits) {
            SRECT loose;
            SCURVE::controlBounds(loose, p);
            if (loose.ymax < kLow16 || loose.ymin > kHigh16) return;
            if (loose.xmax < kLow16 || loose.xmin >= 32640) {
                // Wholly left or right of the range: a vertical edge on its
                // border keeps the piece's winding for what lies beyond.
                int32_t x = loose.xmax < kLow16 ? kLow16 : kHigh16;
                int32_t y1 = std::max(p.anchor1.y, kLow16);
                int32_t y2 = std::min(p.anchor2.y, kHigh16);
                p.anchor1 = {x, y1};
                p.anchor2 = {x, y2};
                p.control = {x, static_cast<int32_t>((static_cast<int64_t>(y1) + y2) >> 1)};
                p.isLine = 1;
            } else {
                splitMidpoint(p, direction);
                return;
            }
        }
    }
    REdge* e = allocator ? allocator->alloc() : nullptr;
    if (!e) return;
    if (version < 13) {
        e->x1 = low16(p.anchor1.x);
        e->y1 = low16(p.anchor1.y);
        e->cx = low16(p.control.x);
        e->cy = low16(p.control.y);
        e->x2 = low16(p.anchor2.x);
        e->y2 = low16(p.anchor2.y);
    } else {
        e->x1 = p.anchor1.x;
        e->y1 = p.anchor1.y;
        e->cx = p.control.x;
        e->cy = p.control.y;
        e->x2 = p.anchor2.x;
        e->y2 = p.anchor2.y;
    }
    if (p.line()) {
        e->isLine = 1;
    } else {
        int64_t dx = abs64(((static_cast<int64_t>(p.anchor2.x) + p.anchor1.x) >> 1) - p.control.x);
        int64_t dy = abs64(((static_cast<int64_t>(p.anchor1.y) + p.anchor2.y) >> 1) - p.control.y);
        e->isLine = dx + dy - (std::min(dx, dy) >> 1) < 2 ? 1 : 0;
    }
    e->direction = static_cast<int8_t>(direction);
    e->fillRule = fillRule;
    e->edgeTag = edgeTag;
    e->colour1 = fill0;
    e->colour2 = fill1;
    e->next = *out;
    *out = e;
}

} // namespace coreplayer

/*
 * Steps the edges of a shape down the rows of a paint, and tests whether a point lies inside a
 * list of edges. init() places an edge on a row and picks its step type; advanceTo() then moves
 * the crossing x down, through stepCurveTo() for curves. Fixed lines and curves carry their
 * position from call to call, so rows must be visited in increasing order. hitTestEdges() keeps no
 * stepping state: it reads the REdge list directly and counts crossings.
 */
#include "render/raster/ActiveEdge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/raster/RColor.h"
#include "render/raster/REdge.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/RasterTables.h"

namespace coreplayer {

namespace {

// In the default rounding mode halves go to the even neighbour (10.5 gives 10), while roundFixed()
// sends them up (10.5 gives 11).
inline int32_t nearest(float v) { return static_cast<int32_t>(std::nearbyint(v)); }
inline int32_t roundFixed(int64_t v) { return static_cast<int32_t>((v + 0x8000) >> 16); }

} // namespace

void ActiveEdge::init(RRasterizer* r, const REdge* e, int32_t y, bool floatStep, bool exact) {
    next = prev = nullptr;
    yEnd = e->y2;
    y1 = e->y1;
    x1 = e->x1;
    colour1 = e->colour1 ? e->colour1->instanceFor(r) : nullptr;
    colour2 = e->colour2 ? e->colour2->instanceFor(r) : nullptr;
    direction = e->direction;
    fillRule = e->fillRule;
    edgeClass = 2;
    // Edges of huge shapes reach far: differences are taken in 64 bits.
    const int64_t dy = int64_t(e->y2) - e->y1;
    const int64_t n = 2 * dy;
    // Curves taller than the reciprocal tables reach are split by the edge
    // builders; any that slip through are drawn as lines.
    bool line = e->isLine || n > 512 || n <= 0;
    if (line) {
        const int64_t width = int64_t(e->x2) - e->x1;
        if (floatStep) {
            float dx = dy > 0 ? static_cast<float>(width) / static_cast<float>(dy) : static_cast<float>(width);
            stepX.f = dx;
            x = nearest(static_cast<float>(e->x1) + dx * static_cast<float>(int64_t(y) - e->y1));
            stepType = dx == 0 ? kVertical : kFloatLine;
        } else {
            // From x 10 to 13 over 2 rows, dx is 98304 (1.5); one row down fixedX is 753664 (11.5)
            // and x is 12.
            int64_t dx = width * 65536;
            if (dy > 0) dx /= dy;
            fixedX = int64_t(e->x1) * 65536 + (int64_t(y) - e->y1) * dx;
            fixedStepX = dx;
            x = roundFixed(fixedX);
            stepType = dx == 0 ? kVertical : kFixedLine;
        }
        // Lines leave stepsLeft, exact_ and the second differences unset: only stepCurveTo() reads
        // them, and no line type reaches it.
        return;
    }
    // Two parameter steps for each row the curve spans, so n is even and from 2 to 512 here,
    // within the tables' reach.
    stepsLeft = static_cast<int32_t>(n);
    exact_ = exact;
    if (floatStep) {
        float rcp = reciprocalFloatTable[n];
        stepX.f = rcp * 2.0f * static_cast<float>(e->cx - e->x1);
        stepY.f = rcp * 2.0f * static_cast<float>(e->cy - e->y1);
        step2X.f = rcp * rcp * 2.0f * static_cast<float>(e->x1 + e->x2 - 2 * e->cx);
        step2Y.f = rcp * rcp * 2.0f * static_cast<float>(e->y1 + e->y2 - 2 * e->cy);
        posX.f = static_cast<float>(e->x1);
        posY.f = static_cast<float>(e->y1);
        stepType = exact ? kFloatCurveExact : kFloatCurve;
        x = e->x1;
        // An edge that starts above row y catches up here. stepCurveTo() reads stepType and
        // exact_, so both must be set first.
        if (e->y1 < y) stepCurveTo(y);
    } else {
        int64_t rcp = reciprocal24Table[n];
        fixedStepX = 2 * rcp * (e->cx - e->x1);
        fixedStepY = 2 * rcp * (e->cy - e->y1);
        // rcp has 24 fraction bits and its square 48; shifting by 23 leaves twice the square in 24
        // bits, which is then rounded to an even value.
        int64_t q = (((rcp * rcp) >> 23) + 1) & ~int64_t(1);
        fixedStep2X = q * (int64_t(e->x1) + e->x2 - 2 * int64_t(e->cx));
        fixedStep2Y = q * (int64_t(e->y1) + e->y2 - 2 * int64_t(e->cy));
        fixedX = int64_t(e->x1) * 65536;
        fixedY = int64_t(e->y1) * 65536;
        stepType = exact ? kFixedCurveExact : kFixedCurve;
        x = e->x1;
        if (e->y1 < y) stepCurveTo(y);
    }
}

void ActiveEdge::stepCurveTo(int32_t row) {
    if (stepType == kFloatCurve || stepType == kFloatCurveExact) {
        float target = static_cast<float>(row);
        float x0 = posX.f, y0 = posY.f;
        bool stepped = false;
        // The step count ends the loop for a curve whose y never reaches the row. Zero still
        // passes the test, so up to n + 1 steps run in all.
        while (posY.f < target && stepsLeft >= 0) {
            x0 = posX.f;
            y0 = posY.f;
            posY.f += stepY.f;
            posX.f += stepX.f;
            stepX.f += step2X.f;
            stepY.f += step2Y.f;
            --stepsLeft;
            stepped = true;
        }
        // Goes back along the chord of the last step to the row itself. A step from (10, 4.75) to
        // (12, 5.25) with target 5 gives 12 + 2 * -0.25 / 0.5 = 11; without exact_ x would be 12.
        // Unequal y values also keep the divisor from being zero.
        if (exact_ && stepped && posY.f != y0)
            x = nearest(posX.f + (posX.f - x0) * (target - posY.f) / (posY.f - y0));
        else
            x = nearest(posX.f);
        return;
    }
    int64_t target = int64_t(row) * 65536;
    int64_t x0 = fixedX, y0 = fixedY;
    bool stepped = false;
    while (fixedY < target && stepsLeft >= 0) {
        x0 = fixedX;
        y0 = fixedY;
        // Differences have 8 more fraction bits than positions. The position moves before its
        // difference is updated, as in the float loop.
        fixedY += fixedStepY >> 8;
        fixedX += fixedStepX >> 8;
        fixedStepX += fixedStep2X;
        fixedStepY += fixedStep2Y;
        --stepsLeft;
        stepped = true;
    }
    if (exact_ && stepped && fixedY != y0) {
        int64_t num = (target - fixedY) * (fixedX - x0);
        int64_t den = fixedY - y0;
        int64_t ix = fixedX + num / den;
        x = roundFixed(ix);
    } else {
        x = roundFixed(fixedX);
    }
}

bool ActiveEdge::advanceTo(int32_t row) {
    int32_t old = x;
    switch (stepType) {
    case kVertical: return false;
    case kFixedLine:
        // Adds one row's step whatever row is, so rows cannot be skipped; the float line below is
        // worked out afresh from its start.
        fixedX += fixedStepX;
        x = roundFixed(fixedX);
        break;
    case kFloatLine: x = nearest(static_cast<float>(x1) + static_cast<float>(row - y1) * stepX.f); break;
    // Curves report a change even when the rounded x stays the same.
    default: stepCurveTo(row); return true;
    }
    return x != old;
}

namespace {

// Whether a y-monotonic edge that holds row y crosses it at or right of x.
bool crossesAtOrRightOf(const REdge& e, int32_t x, int32_t y) {
    const int64_t dy = int64_t(e.y2) - e.y1;
    if (e.isLine || (e.cx == e.x1 && e.cy == e.y1) || (e.cx == e.x2 && e.cy == e.y2)) {
        // x1 + (x2 - x1)(y - y1) / dy >= x, exactly.
        return int64_t(e.x1) * dy + (int64_t(e.x2) - e.x1) * (int64_t(y) - e.y1) >= int64_t(x) * dy;
    }
    // y(t) = (1-t)^2 y1 + 2t(1-t) cy + t^2 y2 = y, then x(t).
    const double a = double(e.y1) - 2.0 * e.cy + e.y2;
    const double b = 2.0 * (double(e.cy) - e.y1);
    const double c = double(e.y1) - y;
    double t;
    if (std::fabs(a) < 1e-9) {
        if (b == 0) return false;
        t = -c / b;
    } else {
        // Rounding must not hand sqrt a negative value. With y1 = cy = 0, y2 = 4 and y = 1, s is 4
        // and t is 0.5.
        const double s = std::sqrt(std::max(0.0, b * b - 4 * a * c));
        t = (-b + s) / (2 * a);
        if (t < 0 || t > 1) t = (-b - s) / (2 * a);
    }
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return u * u * e.x1 + 2 * t * u * e.cx + t * t * e.x2 >= double(x);
}

} // namespace

bool hitTestEdges(const REdge* edges, int32_t x, int32_t y) {
    struct Count {
        const RColor* colour;
        int32_t value;
    };
    std::vector<Count> counts;
    // Keeps one count per colour pointer: a parity bit when toggling, otherwise a signed sum of
    // directions. Null colours are not counted.
    auto add = [&](const RColor* c, int32_t d, bool toggle) {
        if (!c) return;
        for (Count& k : counts)
            if (k.colour == c) {
                k.value = toggle ? (k.value ^ 1) : k.value + d;
                return;
            }
        counts.push_back({c, toggle ? 1 : d});
    };
    bool crossed = false;
    for (const REdge* e = edges; e; e = e->next) {
        // The last row is excluded, so where one edge ends at y 5 and the next begins there, only
        // the second counts.
        if (y < e->y1 || y >= e->y2 || !crossesAtOrRightOf(*e, x, y)) continue;
        crossed = true;
        if (e->fillRule == 2) {
            add(e->colour1, e->direction, false);
        } else {
            add(e->colour1, 0, true);
            if (e->fillRule == 0) add(e->colour2, 0, true);
        }
    }
    if (!crossed) return false;
    // Between edges at x 0 and 10 of one colour, x 5 meets only the right one (parity 1, a hit); x
    // -3 meets both (parity 0, a miss).
    for (const Count& k : counts)
        if (k.value != 0) return true;
    return false;
}

} // namespace coreplayer

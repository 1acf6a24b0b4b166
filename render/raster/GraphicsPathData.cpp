/*
 * Measures path and triangle batches whose operands sit in flat arrays, giving one rectangle for
 * the filled shape and one widened for its stroke. pathBounds walks commands and coordinates in
 * step, turns each drawn segment into a box and merges it through addBox; trianglesBounds merges
 * bare vertices and widens once at the end. Both take the stroke allowance from strokeInflation,
 * but only the path walk moves the caller's pen.
 */
#include "render/raster/GraphicsPathData.h"

#include <algorithm>
#include <cmath>

#include "render/raster/CubicCurve.h"
#include "render/raster/Curve.h"

namespace coreplayer {

void GraphicsPathData::clear()
{
    commands.clear();
    data.clear();
    uvt.clear();
}

// Half the width rounded up is the least allowance, so w 21 gives 11. With a miter the corner can
// reach further: w 20 and m 512 give 20 * 768 / 512 = 30. The product is taken in 64 bits because
// w * (m + 256) can pass the 32-bit range.
int32_t strokeInflation(int32_t w, int32_t m)
{
    int32_t h = (w + 1) / 2;
    if (m > 0)
        h = std::max<int32_t>(h, static_cast<int32_t>(int64_t(w) * (m + 256) / 512));
    return h;
}

namespace {

void addBox(SRECT box, int32_t inflation, SRECT& fill, SRECT& stroke)
{
    rectUnion(fill, fill, box);
    if (SRECT::isEmpty(box))
        return;
    box = SRECT{box.xmin - inflation, box.xmax + inflation, box.ymin - inflation, box.ymax + inflation};
    if (box.xmin > box.xmax || box.ymin > box.ymax)
        return;
    rectUnion(stroke, stroke, box);
}

SPOINT rounded(float x, float y) { return SPOINT{roundToInt32(x), roundToInt32(y)}; }

} // namespace

void pathBounds(const GraphicsPathData& d, const PathRange& r, int version, int32_t lineWidth, int32_t miter,
                SRECT& fillBounds, SRECT& strokeBounds, SPOINT& pen)
{
    SRECT::setEmpty(fillBounds);
    SRECT::setEmpty(strokeBounds);
    const int32_t inflation = strokeInflation(lineWidth, miter);
    float px = float(pen.x), py = float(pen.y);
    // The pen before the last command: the range's closing move leaves the
    // pen at the end of the user's path.
    float beforeX = px, beforeY = py;
    int32_t at = r.firstData;
    for (int32_t i = r.firstCommand; i < r.endCommand && i < int32_t(d.commands.size()); ++i) {
        beforeX = px, beforeY = py;
        int32_t code = d.commands[i];
        if (code < 0 || code > 6)
            break;
        if (code == GraphicsPathData::kCubicTo && version < 13)
            continue;
        int pairs = GraphicsPathData::kPairs[code];
        // A command whose pairs run past its range or the array ends the walk; what was merged so
        // far stands.
        if (at + 2 * pairs > r.endData || at + 2 * pairs > int32_t(d.data.size()))
            break;
        const float* p = d.data.data() + at;
        at += 2 * pairs;
        SRECT box;
        switch (code) {
        // Moves only shift the start of the next segment; continue skips addBox, so a path of
        // moves alone leaves both rectangles empty.
        case GraphicsPathData::kMoveTo: px = p[0], py = p[1]; continue;
        case GraphicsPathData::kWideMoveTo: px = p[2], py = p[3]; continue;
        case GraphicsPathData::kLineTo:
        case GraphicsPathData::kWideLineTo: {
            const float* e = code == GraphicsPathData::kLineTo ? p : p + 2;
            SRECT::setEmpty(box);
            rectUnionPoint(box, rounded(px, py));
            rectUnionPoint(box, rounded(e[0], e[1]));
            px = e[0], py = e[1];
            break;
        }
        case GraphicsPathData::kCurveTo: {
            SCURVE c;
            SCURVE::set(c, rounded(px, py), rounded(p[0], p[1]), rounded(p[2], p[3]));
            SCURVE::tightBounds(box, c);
            px = p[2], py = p[3];
            break;
        }
        case GraphicsPathData::kCubicTo: {
            CubicCurve c{{px, py}, {p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}};
            FloatRect f;
            cubicBounds(c, f);
            box = SRECT{int32_t(std::floor(f.xmin)), int32_t(std::ceil(f.xmax)), int32_t(std::floor(f.ymin)),
                        int32_t(std::ceil(f.ymax))};
            px = p[4], py = p[5];
            break;
        }
        default:
            continue;
        }
        addBox(box, inflation, fillBounds, strokeBounds);
    }
    // For moveTo (0, 0), lineTo (100, 200) and a closing move to (0, 0), the pen saved before that
    // last move is (100, 200), and that is what the caller gets.
    pen = rounded(beforeX, beforeY);
}

void trianglesBounds(const GraphicsPathData& d, const TriangleRange& r, int32_t lineWidth, int32_t miter,
                     SRECT& fillBounds, SRECT& strokeBounds)
{
    SRECT::setEmpty(fillBounds);
    // Testing i + 1 drops a coordinate left without its partner.
    for (int32_t i = r.firstVertex; i + 1 < r.endVertex && i + 1 < int32_t(d.data.size()); i += 2)
        rectUnionPoint(fillBounds, rounded(d.data[i], d.data[i + 1]));
    strokeBounds = fillBounds;
    if (!SRECT::isEmpty(strokeBounds)) {
        int32_t h = strokeInflation(lineWidth, miter);
        strokeBounds = SRECT{strokeBounds.xmin - h, strokeBounds.xmax + h, strokeBounds.ymin - h, strokeBounds.ymax + h};
    }
}

} // namespace coreplayer

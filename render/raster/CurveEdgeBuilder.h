#pragma once
// Turns quadratic curves and lines of shapes, glyphs and paths into the
// y-monotonic edges the rasteriser takes: oriented downward, split at their y
// extremum, split so that no curve spans more than 256 units, and kept in the
// 16-bit range that edges of old content use. Optionally collects the
// curves' bounds for gradient and bitmap fills instead of, or besides, edges.
#include <cstdint>

#include "render/raster/Curve.h"
#include "render/raster/Matrix.h"
#include "render/raster/REdge.h"

namespace coreplayer {

class REdgeAllocator;
struct RColor;

class CurveEdgeBuilder {
public:
    enum Flags : int32_t {
        kBoundsOnly = 1,          // no edges
        kSecondBoundsOfFills = 2, // unite into the second bounds of gradient/bitmap fills
        kFirstBoundsOfFills = 4,  // unite into the first bounds of gradient/bitmap fills
        kFirstBoundsOfAll = 8,    // (without bit 2) into the first bounds of both fills
    };
    static constexpr int kMaxDepth = 16;

    // version: the content SWF version; new edges are pushed at the head of *out.
    CurveEdgeBuilder(REdgeAllocator* allocator, int version, REdge** out);

    void addCurve(const SCURVE& curve);

    int32_t version;
    int32_t flags = 0;
    MATRIX matrix{};          // applied to the points before bounds are taken
    bool hasMatrix = false;
    REdgeAllocator* allocator;
    RColor* fill0 = nullptr;
    RColor* fill1 = nullptr;
    uint8_t fillRule = 0;
    int16_t edgeTag = 0;
    REdge** out;
    int32_t depth = 0;

private:
    // Adds both halves one level deeper; returns false when too deep.
    bool addSplit(const SCURVE& first, const SCURVE& second);
    // Splits a downward piece at its midpoint, keeping the source direction.
    void splitMidpoint(const SCURVE& oriented, int direction);
    void uniteBounds(const SCURVE& piece);
    void emit(const SCURVE& piece, int direction);
};

} // namespace coreplayer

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
    // Curves are split this many levels at most; deeper pieces are taken as
    // their chords. Pieces of lines that leave the 16-bit range of old
    // content may be split further, up to kMaxSplitDepth.
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxSplitDepth = 32;
    // Curves with a point beyond this many units from the origin (far past
    // any surface) are split less finely: pieces beyond it, or straight
    // within a unit, are taken as their chords.
    static constexpr int32_t kFar = int32_t(1) << 22;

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
    static bool reachesFar(const SCURVE& c);
    static bool chordWillDo(const SCURVE& piece);
    bool far_ = false; // the curve being added reaches beyond kFar
    // Adds both halves one level deeper; returns false when too deep.
    bool addSplit(const SCURVE& first, const SCURVE& second);
    // Splits a downward piece at its midpoint, keeping the source direction.
    void splitMidpoint(const SCURVE& oriented, int direction);
    void uniteBounds(const SCURVE& piece);
    void emit(const SCURVE& piece, int direction);
};

} // namespace coreplayer

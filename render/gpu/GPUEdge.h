#pragma once
// The edge record of the shape tessellator and the geometry it runs on: a
// straight segment or a quadratic curve in integer twips, oriented along x
// (x0 <= x1), split by the builder into x- and y-monotone pieces. Curve
// splits use 16.16 parameters, intersections 64-bit coordinates shifted
// left by 8 (1/256 twip); flattened points are floats in twips.
#include <cstdint>

namespace coreplayer {

enum GPUEdgeFlag : uint16_t {
    kEdgeStraight = 0x01,
    kEdgeStroke = 0x02,
    kEdgeReversed = 0x04,  // stored against the path's direction
    kEdgeFirst = 0x08,     // first edge of a subpath (path order)
    kEdgeLast = 0x10,      // last edge of an open subpath (path order)
    kEdgeWindingDown = 0x20, // counted -1 by the non-zero rule; toggled with kEdgeReversed
};

struct GPUEdge {
    int32_t x0 = 0, y0 = 0;
    int32_t x1 = 0, y1 = 0;
    int32_t cx = 0, cy = 0; // control point; ignored when straight
    uint16_t flags = 0;
    uint16_t pointCount = 0; // flattened points (per side for strokes)
    int32_t firstVertex = 0; // first flattened point in the shape's positions

    bool straight() const { return flags & kEdgeStraight; }
};

// Start and end swapped (and the direction flags toggled) when the edge runs
// towards smaller x, or straight up.
void orientEdge(GPUEdge& e);
bool controlOnSegment(const GPUEdge& e, int32_t x, int32_t y);
bool isStraightEdge(const GPUEdge& e);
int sideOf(const GPUEdge& e, int32_t x, int32_t y);
bool isXMonotone(const GPUEdge& e);
bool isYMonotone(const GPUEdge& e);
// Splits at t (16.16): edge keeps the first piece, out gets the second.
void splitEdgeAt(GPUEdge& e, int32_t t, GPUEdge& out, bool wide);
int splitAtXExtremum(GPUEdge& e, GPUEdge& out, bool wide);
int splitAtYExtremum(GPUEdge& e, GPUEdge& out, bool wide);
// The edge's y at x (x-monotone, oriented edges).
int32_t yAtX(const GPUEdge& e, int32_t x);
float yAtXFloat(const GPUEdge& e, int32_t x);
// At a position between whole twips (a curve's y between its neighbours').
float yAtXFraction(const GPUEdge& e, float x);
int32_t slopeAtX(const GPUEdge& e, int32_t x, int32_t& dx, int32_t& dy);
// The chord from the start to the curve's point at parameter 1/16.
void firstStep(const GPUEdge& e, int32_t& dx, int32_t& dy);
// Writes x, y pairs (at most 256 points a curve); returns the floats written.
int flattenEdge(const GPUEdge& e, float* points, float toleranceSq, int depth);
// The same points with a normal (not normalised) at each.
int flattenEdgeWithNormals(const GPUEdge& e, float* points, float* normals, float toleranceSq, int depth);
// Coordinates shifted left by 8; parameters returned in 16.16.
int intersectSegments(const int64_t* p0, const int64_t* p1, const int64_t* q0, const int64_t* q1, int32_t& tA, int32_t& tB);
// 0 to 4 crossing points of two oriented monotone edges, as float pairs.
// Callers pass a pair in one fixed order (the lower edge index first), so
// that a pair gives the same answer whichever way it is asked.
int intersectEdges(const GPUEdge& e1, const GPUEdge& e2, float* points);

// Eight equal parameter steps along a quadratic by forward differences.
struct CurveStepper {
    int64_t x = 0, y = 0;   // current point
    int64_t nx = 0, ny = 0; // next point
    int64_t fx = 0, fy = 0; // final point
    int64_t dx = 0, dy = 0;
    int64_t ddx64 = 0, ddy64 = 0;
    int64_t ddx4 = 0, ddy4 = 0;
    int index = -1;

    void begin(const GPUEdge& e, int shift = 8);
    void step();
};

} // namespace coreplayer

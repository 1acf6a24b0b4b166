#pragma once
// Points, rectangles and the 16.16 fixed-point conventions that all geometry
// code shares. Rounding is part of the contract: display positions, hit tests
// and cached bitmaps depend on the exact integer results.

#include <cstdint>

namespace coreplayer {

// ---- Fixed-point and rounding conventions ----------------------------------

// ((int64)p*q + 0x8000) >> 16, low 32 bits kept: ties round upward, no
// saturation.
inline int32_t fixedMultiply(int32_t p, int32_t q)
{
    int64_t v = static_cast<int64_t>(p) * q + 0x8000;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v >> 16)));
}

// x / y in 16.16, rounded to nearest (halves away from zero) and saturated.
// y == 0 gives INT32_MAX for x >= 0 and INT32_MIN for x < 0.
int32_t fixedDivide(int32_t x, int32_t y);

inline float fixedToFloat(int32_t v) { return static_cast<float>(v) * (1.0f / 65536.0f); }
// f * 65536 rounded to nearest (ties to even), saturated to int32.
int32_t floatToFixed(float f);

// Round to nearest, ties to even; NaN gives 0, out-of-range values saturate
// (the float-to-int conversion of the device this runs like).
int32_t roundToInt32(double v);
// Truncate toward zero with the same NaN and saturation rule.
int32_t truncToInt32(double v);
// Wrapping 32-bit arithmetic where results are defined as the low 32 bits.
inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t wrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Magnitude as unsigned, so that INT32_MIN has one.
inline uint32_t absU32(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// v1 + ((ratio * (v2 - v1) + 0x8000) >> 16) with a 64-bit product, low 32
// bits kept; ratio is 16.16 and not clamped.
inline int32_t fixedLerp(int32_t v1, int32_t v2, int32_t ratio)
{
    int64_t step = (static_cast<int64_t>(ratio) * (static_cast<int64_t>(v2) - v1) + 0x8000) >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v1 + step)));
}

// ---- Points ----------------------------------------------------------------

struct SPOINT {
    int32_t x;
    int32_t y;

    // ax + ay - min(ax, ay)/2: a cheap length estimate.
    static int32_t approxLength(const SPOINT& p);
    static int32_t approxDistance(const SPOINT& p, const SPOINT& q);
    // sqrt(x^2 + y^2) in single precision, truncated.
    static int32_t length(const SPOINT& p);
    static int32_t distance(const SPOINT& p, const SPOINT& q);
    // Direction from origin to p in 16.16 degrees.
    static int32_t angleFrom(const SPOINT& p, const SPOINT& origin);
    // length and angle (16.16 degrees) around origin.
    static void setPolar(SPOINT& out, int32_t length, int32_t angle, const SPOINT& origin);
    // Rescales the vector to the given length; a zero vector stays unchanged.
    static void setLength(SPOINT& p, int32_t length);
};

struct FloatPoint {
    float x;
    float y;
};

// Float rectangle, fields in this order.
struct FloatRect {
    float xmin;
    float ymin;
    float xmax;
    float ymax;
};

// Grows a rectangle that already holds a point to hold (x, y) too.
inline void floatRectExtend(FloatRect& r, float x, float y)
{
    if (x < r.xmin)
        r.xmin = x;
    else if (x > r.xmax)
        r.xmax = x;
    if (y < r.ymin)
        r.ymin = y;
    else if (y > r.ymax)
        r.ymax = y;
}

// ---- Rectangles ------------------------------------------------------------

struct SRECT {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;

    // All four fields of an empty rectangle hold this (27 bits, not INT32_MAX);
    // emptiness is tested on xmin alone.
    static constexpr int32_t kEmpty = 0x7ffffff;
    static constexpr int32_t kUnboundedMin = -4194304;
    static constexpr int32_t kUnboundedMax = 4194303;

    static void setEmpty(SRECT& r) { r.xmin = r.xmax = r.ymin = r.ymax = kEmpty; }
    static bool isEmpty(const SRECT& r) { return r.xmin == kEmpty; }

    // Corner/edge-midpoint/centre by index (0..7, anything else: centre).
    static void getPoint(SPOINT& out, const SRECT& r, int index);
    static void setUnbounded(SRECT& r);
    // Grows r by the change from ref to grown, scaled by r's size over ref's.
    static void growLike(SRECT& r, const SRECT& ref, const SRECT& grown);
    // Field-wise interpolation, ratio 16.16 (not clamped).
    static void interpolate(const SRECT& r1, const SRECT& r2, int32_t ratio, SRECT& out);
    // Shifts all four coordinates right for factors 2, 4, 8, 16; others
    // leave the rectangle unchanged.
    static SRECT& divideByAAFactor(SRECT& r, int factor);
};

// Grows r to contain p; an empty r becomes the point.
void rectUnionPoint(SRECT& r, const SPOINT& p);
// Smallest rectangle holding a and b; an empty operand yields the other.
// out may alias a or b.
void rectUnion(SRECT& out, const SRECT& a, const SRECT& b);
// Intersection; an empty input or result gives the empty rectangle. Touching
// rectangles give a zero-width (non-empty) result. out may alias a or b.
void rectIntersect(SRECT& out, const SRECT& a, const SRECT& b);
// Every edge within tolerance; two empty rectangles are equal, an empty and
// a non-empty one never.
bool rectNearlyEqual(const SRECT& a, const SRECT& b, int32_t tolerance);
// Euclidean length of the horizontal and vertical gaps (0 when overlapping).
float rectGapDistance(const SRECT& a, const SRECT& b);

} // namespace coreplayer

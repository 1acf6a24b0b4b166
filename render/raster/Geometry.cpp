/*
 * Does the integer arithmetic for points and rectangles, along with the rounding conversions it
 * rests on. The point methods subtract with wrapping, measure in single-precision float and return
 * to int32 through the saturating conversions, so no float-to-int cast meets a value that int32
 * cannot hold. Union, intersection and near-equality test for the empty marker before they compare
 * edges, because kEmpty is an ordinary large number that min and max would take for a coordinate.
 * Nothing is kept between calls.
 */
#include "render/raster/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/kit/NumericHelpers.h"

namespace coreplayer {

int32_t fixedDivide(int32_t x, int32_t y)
{
    if (y == 0)
        return x >= 0 ? INT32_MAX : INT32_MIN;
    // One extra fraction bit, then halve with halves away from zero.
    int64_t q = (static_cast<int64_t>(x) * (int64_t{1} << 17)) / y;
    // q carries 17 fraction bits, so its lowest bit decides the rounding. The sign is split off
    // because integer division truncates toward zero. For 2 / 3, q is 87381 and (87381 + 1) / 2
    // gives 43691.
    int64_t r = q >= 0 ? (q + 1) / 2 : -((-q + 1) / 2);
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t roundToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    // nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    // Rounding comes before the range tests so that the value tested is the value cast.
    double r = std::nearbyint(v);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t truncToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    // The bounds are tested first because C++ leaves an out-of-range float-to-int cast undefined.
    // Infinities end here too.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Scaling by a power of two is exact unless it overflows, so the only rounding happens in
// roundToInt32, where an overflow to infinity saturates.
int32_t floatToFixed(float f) { return roundToInt32(static_cast<double>(f * 65536.0f)); }

// ---- SPOINT -------------------------------------------------------------------

namespace {

float squaredLength(int32_t x, int32_t y)
{
    // Converting before squaring keeps the products from overflowing int32; the price is that
    // coordinates beyond 2^24 lose their low bits.
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    return fx * fx + fy * fy;
}

} // namespace

int32_t SPOINT::approxLength(const SPOINT& p)
{
    uint32_t ax = absU32(p.x);
    uint32_t ay = absU32(p.y);
    // For (30, 40) this gives 70 - 15 = 55, where the exact length is 50.
    return static_cast<int32_t>(ax + ay - (std::min(ax, ay) >> 1));
}

int32_t SPOINT::approxDistance(const SPOINT& p, const SPOINT& q)
{
    return approxLength(SPOINT{wrapSub(p.x, q.x), wrapSub(p.y, q.y)});
}

int32_t SPOINT::length(const SPOINT& p) { return truncToInt32(std::sqrt(squaredLength(p.x, p.y))); }

int32_t SPOINT::distance(const SPOINT& p, const SPOINT& q)
{
    return length(SPOINT{wrapSub(p.x, q.x), wrapSub(p.y, q.y)});
}

int32_t SPOINT::angleFrom(const SPOINT& p, const SPOINT& origin)
{
    return atan2Degrees16(wrapSub(p.y, origin.y), wrapSub(p.x, origin.x));
}

void SPOINT::setPolar(SPOINT& out, int32_t length, int32_t angle, const SPOINT& origin)
{
    // out may be origin itself: each line reads only the origin field that it then overwrites.
    out.x = wrapAdd(fixedMultiply(length, cosDegrees16(angle)), origin.x);
    out.y = wrapAdd(fixedMultiply(length, sinDegrees16(angle)), origin.y);
}

void SPOINT::setLength(SPOINT& p, int32_t length)
{
    float d = std::sqrt(squaredLength(p.x, p.y));
    // Written as a negated test so that a NaN would return here as well as zero. Otherwise (3, 4)
    // set to length 10 gets s = 2 and becomes (6, 8).
    if (!(d > 0))
        return;
    float s = static_cast<float>(length) / d;
    p.x = roundToInt32(static_cast<float>(p.x) * s);
    p.y = roundToInt32(static_cast<float>(p.y) * s);
}

// ---- SRECT --------------------------------------------------------------------

void SRECT::getPoint(SPOINT& out, const SRECT& r, int index)
{
    // The sum is taken in 64 bits so that two large edges cannot overflow. The shift rounds down:
    // edges -3 and 0 give -2, not -1.
    int32_t mx = static_cast<int32_t>((static_cast<int64_t>(r.xmin) + r.xmax) >> 1);
    int32_t my = static_cast<int32_t>((static_cast<int64_t>(r.ymin) + r.ymax) >> 1);
    switch (index) {
    case 0: out = {r.xmin, r.ymax}; break;
    case 1: out = {r.xmax, r.ymax}; break;
    case 2: out = {r.xmax, r.ymin}; break;
    case 3: out = {r.xmin, r.ymin}; break;
    case 4: out = {mx, r.ymax}; break;
    case 5: out = {r.xmax, my}; break;
    case 6: out = {mx, r.ymin}; break;
    case 7: out = {r.xmin, my}; break;
    default: out = {mx, my}; break;
    }
}

void SRECT::setUnbounded(SRECT& r)
{
    r.xmin = r.ymin = kUnboundedMin;
    r.xmax = r.ymax = kUnboundedMax;
}

namespace {

// (delta * size) / span with 32-bit products, truncating division.
int32_t scaledDelta(int32_t delta, int32_t size, int32_t span)
{
    int64_t product = wrapMul(delta, size);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product / span)));
}

} // namespace

void SRECT::growLike(SRECT& r, const SRECT& ref, const SRECT& grown)
{
    // A reference without width or height counts as size 1, which keeps scaledDelta from dividing
    // by zero.
    int32_t w = ref.xmax == ref.xmin ? 1 : wrapSub(ref.xmax, ref.xmin);
    int32_t h = ref.ymax == ref.ymin ? 1 : wrapSub(ref.ymax, ref.ymin);
    // The size of r is read before its edges move, since both edges must scale by the old size.
    // With ref 0..100 grown to -10..110, an r of 0..50 becomes -5..55.
    int32_t rw = wrapSub(r.xmax, r.xmin);
    int32_t rh = wrapSub(r.ymax, r.ymin);
    r.xmin = wrapAdd(r.xmin, scaledDelta(wrapSub(grown.xmin, ref.xmin), rw, w));
    r.xmax = wrapAdd(r.xmax, scaledDelta(wrapSub(grown.xmax, ref.xmax), rw, w));
    r.ymin = wrapAdd(r.ymin, scaledDelta(wrapSub(grown.ymin, ref.ymin), rh, h));
    r.ymax = wrapAdd(r.ymax, scaledDelta(wrapSub(grown.ymax, ref.ymax), rh, h));
}

void SRECT::interpolate(const SRECT& r1, const SRECT& r2, int32_t ratio, SRECT& out)
{
    out.xmin = fixedLerp(r1.xmin, r2.xmin, ratio);
    out.xmax = fixedLerp(r1.xmax, r2.xmax, ratio);
    out.ymin = fixedLerp(r1.ymin, r2.ymin, ratio);
    out.ymax = fixedLerp(r1.ymax, r2.ymax, ratio);
}

SRECT& SRECT::divideByAAFactor(SRECT& r, int factor)
{
    int shift;
    switch (factor) {
    case 2: shift = 1; break;
    case 4: shift = 2; break;
    case 8: shift = 3; break;
    case 16: shift = 4; break;
    default: return r;
    }
    // The right shift rounds toward negative infinity, so -3 at factor 2 becomes -2 and cells keep
    // the same size on both sides of zero.
    r.xmin >>= shift;
    r.xmax >>= shift;
    r.ymin >>= shift;
    r.ymax >>= shift;
    return r;
}

void rectUnionPoint(SRECT& r, const SPOINT& p)
{
    if (SRECT::isEmpty(r)) {
        r.xmin = r.xmax = p.x;
        r.ymin = r.ymax = p.y;
        return;
    }
    r.xmin = std::min(r.xmin, p.x);
    r.xmax = std::max(r.xmax, p.x);
    r.ymin = std::min(r.ymin, p.y);
    r.ymax = std::max(r.ymax, p.y);
}

void rectUnion(SRECT& out, const SRECT& a, const SRECT& b)
{
    if (SRECT::isEmpty(a)) {
        out = b;
        return;
    }
    if (SRECT::isEmpty(b)) {
        out = a;
        return;
    }
    // The temporary is complete before out is written, which is what lets out alias an operand.
    out = SRECT{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
                std::max(a.ymax, b.ymax)};
}

void rectIntersect(SRECT& out, const SRECT& a, const SRECT& b)
{
    if (SRECT::isEmpty(a) || SRECT::isEmpty(b)) {
        SRECT::setEmpty(out);
        return;
    }
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
            std::min(a.ymax, b.ymax)};
    // The strict comparison keeps touching edges: 0..10 with 10..20 gives 10..10, which is not
    // empty.
    if (r.xmax < r.xmin || r.ymax < r.ymin)
        SRECT::setEmpty(r);
    out = r;
}

bool rectNearlyEqual(const SRECT& a, const SRECT& b, int32_t tolerance)
{
    bool ea = SRECT::isEmpty(a);
    bool eb = SRECT::isEmpty(b);
    if (ea || eb)
        return ea == eb;
    auto near = [tolerance](int32_t u, int32_t v) {
        // The difference is taken in 64 bits because two int32 edges can lie further apart than
        // int32 can hold.
        return std::llabs(static_cast<int64_t>(u) - v) <= static_cast<int64_t>(tolerance);
    };
    return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) && near(a.ymax, b.ymax);
}

float rectGapDistance(const SRECT& a, const SRECT& b)
{
    auto gap = [](int32_t amin, int32_t amax, int32_t bmin, int32_t bmax) -> float {
        if (amax < bmin)
            return static_cast<float>(static_cast<int64_t>(bmin) - amax);
        if (bmax < amin)
            return static_cast<float>(static_cast<int64_t>(amin) - bmax);
        return 0.0f;
    };
    float dx = gap(a.xmin, a.xmax, b.xmin, b.xmax);
    float dy = gap(a.ymin, a.ymax, b.ymin, b.ymax);
    // Gaps of 3 across and 4 down give 5; rectangles separated on one axis only give that axis's
    // gap.
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace coreplayer

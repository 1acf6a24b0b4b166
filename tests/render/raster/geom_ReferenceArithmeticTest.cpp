// Random-input cross-checks of the fixed-point geometry and colour
// arithmetic against plain restatements of their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "render/raster/ColorTransform.h"
#include "render/raster/Curve.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

using namespace coreplayer;

namespace {

int32_t refMul(int32_t p, int32_t q) { return (int32_t)(uint32_t)(((int64_t)p * q + 0x8000) >> 16); }

// The quotient is taken with one extra bit and then halved away from zero, so ties round outward:
// 1 / 0x20000 is half a raw unit and gives 1, and -1 / 0x20000 gives -1. Division by zero and
// overflow saturate by sign, with 0 / 0 counted as positive.
int32_t refDiv(int32_t x, int32_t y)
{
    if (y == 0)
        return x >= 0 ? INT32_MAX : INT32_MIN;
    int64_t q = ((int64_t)x * (1LL << 17)) / y;
    int64_t r = q >= 0 ? (q + 1) / 2 : -((-q + 1) / 2);
    if (r > INT32_MAX) return INT32_MAX;
    if (r < INT32_MIN) return INT32_MIN;
    return (int32_t)r;
}

// Fixed inversion of a matrix with b or c non-zero.
bool refInvertRotated(const MATRIX& m, MATRIX& out)
{
    int32_t a = m.a, b = m.b, c = m.c, d = m.d;
    // The OR of the magnitudes has the same top bit as the largest element, which is all the
    // scaling below needs.
    uint32_t e = (uint32_t)std::abs(a) | (uint32_t)std::abs(b) | (uint32_t)std::abs(c) | (uint32_t)std::abs(d);
    if (e == 0)
        return false;
    // f counts how far the elements can move up until the top bit reaches bit 29. For a largest
    // element of 0x10000 that takes two steps of 6 and one of 1, so f = 13 and h = 32 - 26 = 6.
    int f = 0;
    while (e < 0x1000000) { f += 6; e <<= 6; }
    while (e < 0x20000000) { f += 1; e <<= 1; }
    int h = 32 - 2 * f;
    int64_t det;
    if (h > 0) {
        int64_t half = 1LL << (h - 1);
        // Each product is rounded on its own before the subtraction, so the order of these steps
        // affects the last bit.
        det = (((int64_t)a * d + half) >> h) - (((int64_t)b * c + half) >> h);
    } else {
        h = 0;
        // Here f is at least 16, so each element is below 2^14 and the products fit in 32 bits
        // without a shift.
        det = (int32_t)((uint32_t)a * (uint32_t)d - (uint32_t)b * (uint32_t)c);
    }
    // The test comes after the rounding shift, so a determinant too small to survive it also
    // counts as singular.
    if (det == 0)
        return false;
    // Brings the elements to the scale of the determinant so that their quotient is 16.16. With
    // 1.0 on the diagonal and h = 6, both become 2^26 and the quotient is 0x10000.
    auto rescale = [&](int32_t v) -> int32_t { return h > 16 ? (v >> (h - 16)) : (int32_t)((uint32_t)v << (16 - h)); };
    int32_t a2 = rescale(a), b2 = rescale(b), c2 = rescale(c), d2 = rescale(d);
    int32_t dt = (int32_t)det;
    auto div = [&](int32_t n) { return n == 0 ? 0 : refDiv(n, dt); };
    out.a = div(d2);
    out.b = (int32_t)(0u - (uint32_t)div(b2));
    out.c = (int32_t)(0u - (uint32_t)div(c2));
    out.d = div(a2);
    // delta transform of the translation through the new elements
    // (32-bit sums that wrap, as the fixed-point registers do)
    int32_t x = (int32_t)((uint32_t)refMul(out.a, m.tx) + (uint32_t)(out.c ? refMul(out.c, m.ty) : 0));
    int32_t y = (int32_t)((uint32_t)refMul(out.d, m.ty) + (uint32_t)(out.b ? refMul(out.b, m.tx) : 0));
    // The inverse must send m's translation back to the origin, so its own translation is the
    // negated image of that point. Unsigned arithmetic makes the negation wrap for INT32_MIN.
    out.tx = (int32_t)(0u - (uint32_t)x);
    out.ty = (int32_t)(0u - (uint32_t)y);
    out.mode = 0;
    return true;
}

// Only the low byte of alpha counts, and the top byte of c is scaled like the colours. The sum
// approximates x / 255 by shifts: 128 * 128 = 16384 gives 16384 + 64 + 128 = 16576, and >> 8 gives
// 64.
uint32_t refPremul(uint32_t c, uint32_t alpha)
{
    uint32_t al = alpha & 0xff;
    if (al == 0) return 0;
    if (al == 255) return c;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        uint32_t x = ((c >> s) & 0xff) * al;
        out |= ((x + ((x + 127) >> 8) + 128) >> 8) << s;
    }
    return out;
}

uint32_t refUnpremul(uint32_t c)
{
    uint32_t al = c >> 24;
    if (c == 0 || al == 255) return c;
    // A reciprocal of 255 / al with 8 fraction bits. For al = 128 it is 510, so a channel of 64
    // gives (32640 + 127) >> 8 = 127. At alpha 0 the factor is 0 and the colours are cleared.
    uint32_t t = al ? 65280 / al : 0;
    uint32_t out = c & 0xff000000u;
    for (int s = 0; s < 24; s += 8) {
        uint32_t v = (((c >> s) & 0xff) * t + 127) >> 8;
        out |= (v & 0xff) << s;
    }
    return out;
}

} // namespace

TEST(GeomReference, FixedDivideMatchesItsRule)
{
    std::mt19937 rng(84);
    for (int i = 0; i < 200000; ++i) {
        // The random shift spreads divisors over all magnitudes, down to a few units and zero,
        // which unshifted values would hardly ever reach.
        int32_t x = (int32_t)rng(), y = (int32_t)rng() >> (rng() % 31);
        if (i % 3 == 0) x >>= rng() % 31;
        ASSERT_EQ(fixedDivide(x, y), refDiv(x, y)) << x << " / " << y;
    }
}

TEST(GeomReference, RotatedFixedInversionMatchesItsRule)
{
    std::mt19937 rng(6101);
    for (int i = 0; i < 100000; ++i) {
        int shift = rng() % 20;
        // The four elements share one shift and differ by at most 3 further bits, so they stay
        // comparable in size while the matrices range widely and reach the different scaling
        // branches.
        auto el = [&]() { return (int32_t)rng() >> (8 + shift + rng() % 4); };
        MATRIX m{el(), el(), el(), el(), (int32_t)rng() >> 12, (int32_t)rng() >> 12, 0};
        // The reference covers only matrices with b or c non-zero, so a diagonal one is nudged out
        // of that case.
        if (m.b == 0 && m.c == 0)
            m.b = 1;
        MATRIX want{};
        bool ok = refInvertRotated(m, want);
        MATRIX got{};
        int r = MATRIX::invert(m, got, false);
        ASSERT_EQ(r, ok ? 1 : 0) << m.a << " " << m.b << " " << m.c << " " << m.d;
        if (!ok)
            continue;
        ASSERT_EQ(got.a, want.a) << i;
        ASSERT_EQ(got.b, want.b) << i;
        ASSERT_EQ(got.c, want.c) << i;
        ASSERT_EQ(got.d, want.d) << i;
        ASSERT_EQ(got.tx, want.tx) << i;
        ASSERT_EQ(got.ty, want.ty) << i;
        ASSERT_EQ(got.mode, 0u);
    }
}

TEST(GeomReference, PremultiplyAndItsInverseMatchTheirRules)
{
    std::mt19937 rng(6102);
    for (int i = 0; i < 200000; ++i) {
        uint32_t c = rng(), al = rng();
        ASSERT_EQ(premultiplyARGB(c, al), refPremul(c, al)) << std::hex << c << " " << al;
        uint32_t a = c >> 24;
        uint32_t valid = c & 0xff000000u;
        // In a premultiplied colour no channel exceeds alpha, so random channels are clamped to it
        // before the inverse is compared.
        for (int s = 0; s < 24; s += 8)
            valid |= std::min<uint32_t>((c >> s) & 0xff, a) << s;
        ASSERT_EQ(unpremultiplyARGB(valid), refUnpremul(valid)) << std::hex << valid;
    }
}

TEST(GeomReference, TightBoundsMatchTheirRule)
{
    std::mt19937 rng(6103);
    for (int i = 0; i < 100000; ++i) {
        auto v = [&]() { return (int32_t)(rng() % 20001) - 10000; };
        SCURVE c;
        SCURVE::set(c, {v(), v()}, {v(), v()}, {v(), v()});
        SRECT want{std::min(c.anchor1.x, c.anchor2.x), std::max(c.anchor1.x, c.anchor2.x),
                   std::min(c.anchor1.y, c.anchor2.y), std::max(c.anchor1.y, c.anchor2.y)};
        auto axis = [](int32_t a, int32_t b, int32_t e, int32_t& ext) {
            int32_t diff = a - b, den = a + e - 2 * b;
            ext = a;
            // The curve turns at t = diff / den. Equal signs and |den| >= |diff| mean that t lies
            // in 0..1; otherwise ext stays at the first anchor, which is already in the box and
            // changes nothing.
            if (!(((diff >= 0 && den > 0) || (diff <= 0 && den < 0)) && std::abs(den) >= std::abs(diff)))
                return;
            int32_t t = a == b ? 0 : refDiv(diff, den);
            // For a = 0, b = 100, e = 0: diff is -100, den is -200 and t is 0.5, so ext = 0 - 50 +
            // 100 = 50, the height of the curve at its middle.
            ext = a + refMul(refMul(t, t), den) - 2 * refMul(t, diff);
        };
        int32_t ex, ey;
        axis(c.anchor1.x, c.control.x, c.anchor2.x, ex);
        axis(c.anchor1.y, c.control.y, c.anchor2.y, ey);
        want.xmin = std::min(want.xmin, ex);
        want.xmax = std::max(want.xmax, ex);
        want.ymin = std::min(want.ymin, ey);
        want.ymax = std::max(want.ymax, ey);
        SRECT got;
        SCURVE::tightBounds(got, c);
        ASSERT_EQ(got.xmin, want.xmin) << i;
        ASSERT_EQ(got.xmax, want.xmax) << i;
        ASSERT_EQ(got.ymin, want.ymin) << i;
        ASSERT_EQ(got.ymax, want.ymax) << i;
    }
}

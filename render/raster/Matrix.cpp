/*
 * Two-by-two transforms with an integer translation are built, applied, combined, inverted and
 * compared here. The four elements are raw 32-bit words that hold either 16.16 fixed point or
 * float bits, so the code checks the mode before reading them, while tx and ty are whole units in
 * both forms. A point maps to x' = a*x + c*y + tx and y' = b*x + d*y + ty. Where two matrices
 * meet, they are first brought to one form, and several operations do so in the caller's own
 * objects. FloatMatrix repeats the main steps with a float translation.
 */
#include "render/raster/Matrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "player/kit/NumericHelpers.h"

namespace coreplayer {

namespace {

// Process-wide choice of concat arithmetic. Relaxed access is enough because no other data is
// published through it.
std::atomic<bool> gVectorConcat{false};

int32_t floatBits(float f) { return std::bit_cast<int32_t>(f); }

// The element as a float whatever the form.
float elementAsFloat(const MATRIX& m, int32_t raw)
{
    return m.isFloat() ? std::bit_cast<float>(raw) : fixedToFloat(raw);
}

int64_t absDiff(int64_t u, int64_t v) { return u > v ? u - v : v - u; }

// Exact sum of two 32x32 products, rounded once to 16.16; low 32 bits.
int32_t fixedDot(int32_t p1, int32_t q1, int32_t p2, int32_t q2)
{
    // The products are added as unsigned so that overflow wraps instead of being undefined.
    // Rounding once matters: two products of 0x7000 add up to 0xE000 and round to 1, while
    // rounding each alone would give 0.
    uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(p1) * q1) +
                   static_cast<uint64_t>(static_cast<int64_t>(p2) * q2) + 0x8000u;
    int64_t shifted = static_cast<int64_t>(sum) >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(shifted)));
}

int32_t saturatingAdd(int32_t a, int32_t b)
{
    int64_t s = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

bool hasNonZeroExponent(float f)
{
    // False for zero and for denormals, whose reciprocal could overflow to infinity; invert uses
    // it before dividing.
    return (std::bit_cast<uint32_t>(f) & 0x7F800000u) != 0;
}

} // namespace

// Also switches the mode, so the words are read as floats from here on. The translation is left
// alone, and callers that start from nothing must set it themselves.
void MATRIX::setFloatElements(float fa, float fb, float fc, float fd)
{
    a = floatBits(fa);
    b = floatBits(fb);
    c = floatBits(fc);
    d = floatBits(fd);
    mode = 1;
}

// ---- Construction and access -------------------------------------------------

void MATRIX::setIdentity(MATRIX& m, bool useFloat)
{
    m.tx = m.ty = 0;
    if (useFloat) {
        m.setFloatElements(1.0f, 0.0f, 0.0f, 1.0f);
    } else {
        m.a = m.d = kFixedOne;
        m.b = m.c = 0;
        m.mode = 0;
    }
}

void MATRIX::setTranslation(int32_t tx, int32_t ty, MATRIX& m, bool useFloat)
{
    // Resets everything including the mode, so the earlier contents of m do not matter.
    setIdentity(m, useFloat);
    m.tx = tx;
    m.ty = ty;
}

void MATRIX::setScale(int32_t sx, int32_t sy, MATRIX& m)
{
    m = MATRIX{sx, 0, 0, sy, 0, 0, 0};
}

void MATRIX::setScaleFloat(float sx, float sy, MATRIX& m)
{
    m.tx = m.ty = 0;
    m.setFloatElements(sx, 0.0f, 0.0f, sy);
}

// Fixed-point angles are degrees in 16.16. A quarter turn gives a = 0, b = 1, c = -1, d = 0 and
// takes (x, 0) to (0, x).
void MATRIX::setRotation(int32_t angle, MATRIX& m)
{
    int32_t cs = cosDegrees16(angle);
    int32_t sn = sinDegrees16(angle);
    m = MATRIX{cs, sn, wrapNeg(sn), cs, 0, 0, 0};
}

void MATRIX::setRotationFloat(float degrees, MATRIX& m)
{
    double r = static_cast<double>(degrees) * 0.017453292522222223;
    float cs = static_cast<float>(std::cos(r));
    float sn = static_cast<float>(std::sin(r));
    m.tx = m.ty = 0;
    m.setFloatElements(cs, sn, -sn, cs);
}

// Keeps the form m already has, so m must be initialised before the call.
void MATRIX::setValues(MATRIX& m, double a, double b, double c, double d, int32_t tx, int32_t ty)
{
    if (m.isFloat()) {
        m.a = floatBits(static_cast<float>(a));
        m.b = floatBits(static_cast<float>(b));
        m.c = floatBits(static_cast<float>(c));
        m.d = floatBits(static_cast<float>(d));
    } else {
        // The fixed form truncates the scaled double.
        m.a = truncToInt32(a * 65536.0);
        m.b = truncToInt32(b * 65536.0);
        m.c = truncToInt32(c * 65536.0);
        m.d = truncToInt32(d * 65536.0);
    }
    m.tx = tx;
    m.ty = ty;
}

namespace {

// Every 16.16 value is exactly representable as a double, so reading loses nothing.
double getElement(const MATRIX& m, int32_t raw)
{
    return m.isFloat() ? static_cast<double>(std::bit_cast<float>(raw)) : static_cast<double>(raw) * (1.0 / 65536.0);
}

int32_t encodeElement(const MATRIX& m, double v)
{
    // The value is narrowed to float in the fixed form too, so about 24 significant bits survive;
    // setValues scales the double directly instead.
    float f = static_cast<float>(v);
    return m.isFloat() ? floatBits(f) : floatToFixed(f);
}

} // namespace

double MATRIX::getA(const MATRIX& m) { return getElement(m, m.a); }
double MATRIX::getB(const MATRIX& m) { return getElement(m, m.b); }
double MATRIX::getC(const MATRIX& m) { return getElement(m, m.c); }
double MATRIX::getD(const MATRIX& m) { return getElement(m, m.d); }
void MATRIX::setA(MATRIX& m, double v) { m.a = encodeElement(m, v); }
void MATRIX::setB(MATRIX& m, double v) { m.b = encodeElement(m, v); }
void MATRIX::setC(MATRIX& m, double v) { m.c = encodeElement(m, v); }
void MATRIX::setD(MATRIX& m, double v) { m.d = encodeElement(m, v); }

void MATRIX::toFloat(MATRIX& m)
{
    // Already float: converting again would reinterpret the float bits.
    if (m.isFloat())
        return;
    // A float carries 24 significant bits, so fixed elements of 256.0 and more can lose low bits,
    // and converting back need not restore them.
    m.setFloatElements(fixedToFloat(m.a), fixedToFloat(m.b), fixedToFloat(m.c), fixedToFloat(m.d));
}

void MATRIX::toFixed(MATRIX& m)
{
    // Converting twice would treat fixed values as float bits, so a fixed matrix is left as it is.
    if (!m.isFloat())
        return;
    m.a = floatToFixed(m.fa());
    m.b = floatToFixed(m.fb());
    m.c = floatToFixed(m.fc());
    m.d = floatToFixed(m.fd());
    m.mode = 0;
}

void MATRIX::mapRectToRect(const SRECT& src, const SRECT& dst, MATRIX& m, bool useFloat)
{
    int32_t w = wrapSub(src.xmax, src.xmin);
    int32_t h = wrapSub(src.ymax, src.ymin);
    // Empty, inverted or one-unit-wide sources count as one unit, which keeps the divisions below
    // away from zero.
    if (w < 2)
        w = 1;
    if (h < 2)
        h = 1;
    int32_t dw = wrapSub(dst.xmax, dst.xmin);
    int32_t dh = wrapSub(dst.ymax, dst.ymin);
    m.b = m.c = 0;
    if (useFloat) {
        float sx = static_cast<float>(dw) / static_cast<float>(w);
        float sy = static_cast<float>(dh) / static_cast<float>(h);
        m.setFloatElements(sx, 0.0f, 0.0f, sy);
        // The left edge is pinned in x and the bottom edge (ymax) in y, so rounding of the scale
        // shows up at the opposite edges. Source x 10 to 110 onto 0 to 200 gives sx 2 and tx 0 -
        // 20 = -20.
        m.tx = roundToInt32(static_cast<float>(dst.xmin) - sx * static_cast<float>(src.xmin));
        m.ty = roundToInt32(static_cast<float>(dst.ymax) - static_cast<float>(src.ymax) * sy);
    } else {
        int32_t sx = dw == 0 ? 0 : fixedDivide(dw, w);
        int32_t sy = dh == 0 ? 0 : fixedDivide(dh, h);
        m.a = sx;
        m.d = sy;
        m.tx = wrapSub(dst.xmin, fixedMultiply(src.xmin, sx));
        m.ty = wrapSub(dst.ymax, fixedMultiply(src.ymax, sy));
        m.mode = 0;
    }
}

// Goes through the unit triangle: the inverse of the source frame takes the source to (0,0),
// (1,0), (0,1), and the destination frame takes those to dst. The result is in float form whatever
// m held before.
void MATRIX::mapTriangle(const SPOINT src[3], const SPOINT dst[3], MATRIX& m)
{
    auto frame = [](const SPOINT p[3]) {
        auto f = [](int32_t v) { return static_cast<float>(v); };
        return FloatMatrix{f(p[1].x) - f(p[0].x), f(p[1].y) - f(p[0].y), f(p[2].x) - f(p[0].x),
                           f(p[2].y) - f(p[0].y), f(p[0].x), f(p[0].y)};
    };
    FloatMatrix s = frame(src);
    FloatMatrix dm = frame(dst);
    FloatMatrix inv;
    // A degenerate source inverts to identity. The diagonal shortcut of the
    // inversion answers infinities for a zero element instead; treat those
    // as degenerate too so the result stays finite.
    if (!FloatMatrix::invert(s, inv) || !std::isfinite(inv.a) || !std::isfinite(inv.b) ||
        !std::isfinite(inv.c) || !std::isfinite(inv.d) || !std::isfinite(inv.tx) || !std::isfinite(inv.ty))
        FloatMatrix::setIdentity(inv);
    // With a degenerate source inv is the identity, so m becomes the destination frame itself.
    FloatMatrix r;
    FloatMatrix::concat(r, inv, dm);
    m.setFloatElements(r.a, r.b, r.c, r.d);
    m.tx = roundToInt32(r.tx);
    m.ty = roundToInt32(r.ty);
}

// ---- Mapping ----------------------------------------------------------------------

void MATRIX::transformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out)
{
    // Copied first because out may be the same object as p; transformRect calls it that way.
    int32_t x = p.x;
    int32_t y = p.y;
    // Tests the raw words. In float form -0.0 has its sign bit set and counts as a cross term,
    // which merely takes the longer formula.
    bool cross = m.b != 0 || m.c != 0;
    if (m.isFloat()) {
        float fx = static_cast<float>(x);
        float fy = static_cast<float>(y);
        if (cross) {
            // The sum is rounded once and the integer translation is added afterwards, so large
            // offsets lose no bits to float precision.
            out.x = wrapAdd(m.tx, roundToInt32(m.fa() * fx + m.fc() * fy));
            out.y = wrapAdd(m.ty, roundToInt32(m.fb() * fx + m.fd() * fy));
        } else {
            out.x = wrapAdd(m.tx, roundToInt32(m.fa() * fx));
            out.y = wrapAdd(m.ty, roundToInt32(m.fd() * fy));
        }
        return;
    }
    int32_t ox = wrapAdd(fixedMultiply(m.a, x), m.tx);
    int32_t oy = wrapAdd(fixedMultiply(m.d, y), m.ty);
    if (cross) {
        // In fixed form each product is converted to whole units before adding, and the additions
        // wrap on overflow.
        ox = wrapAdd(ox, fixedMultiply(m.c, y));
        oy = wrapAdd(oy, fixedMultiply(m.b, x));
    }
    out.x = ox;
    out.y = oy;
}

// Works on both forms and leaves the result unrounded. Here the translation passes through float,
// so offsets beyond 2^24 may lose their lowest bits.
void MATRIX::transformPointFloat(const MATRIX& m, const FloatPoint& p, FloatPoint& out)
{
    float a = elementAsFloat(m, m.a), b = elementAsFloat(m, m.b);
    float c = elementAsFloat(m, m.c), d = elementAsFloat(m, m.d);
    float x = p.x, y = p.y;
    if (m.b != 0 || m.c != 0) {
        out.x = (x * a + c * y) + static_cast<float>(m.tx);
        out.y = (x * b + y * d) + static_cast<float>(m.ty);
    } else {
        out.x = x * a + static_cast<float>(m.tx);
        out.y = y * d + static_cast<float>(m.ty);
    }
}

// For vectors and distances: the same mapping without the translation. Each cross term is tested
// by itself.
void MATRIX::deltaTransformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out)
{
    int32_t x = p.x;
    int32_t y = p.y;
    if (m.isFloat()) {
        float fx = static_cast<float>(x);
        float fy = static_cast<float>(y);
        float ox = m.c != 0 ? m.fa() * fx + m.fc() * fy : m.fa() * fx;
        float oy = m.b != 0 ? m.fb() * fx + m.fd() * fy : m.fd() * fy;
        out.x = roundToInt32(ox);
        out.y = roundToInt32(oy);
        return;
    }
    int32_t ox = fixedMultiply(m.a, x);
    int32_t oy = fixedMultiply(m.d, y);
    if (m.c != 0)
        ox = wrapAdd(ox, fixedMultiply(m.c, y));
    if (m.b != 0)
        oy = wrapAdd(oy, fixedMultiply(m.b, x));
    out.x = ox;
    out.y = oy;
}

void MATRIX::transformRect(const MATRIX& m, const SRECT& r, SRECT& out)
{
    // An empty rectangle stays empty; its marker coordinates must not be transformed as if they
    // were real corners.
    if (SRECT::isEmpty(r)) {
        SRECT::setEmpty(out);
        return;
    }
    // With rotation or skew the result is the bounding box of the four mapped corners, which can
    // be larger than the mapped shape.
    if (m.b != 0 || m.c != 0) {
        SRECT acc;
        SRECT::setEmpty(acc);
        for (int i = 0; i < 4; ++i) {
            SPOINT corner;
            SRECT::getPoint(corner, r, i);
            transformPoint(m, corner, corner);
            rectUnionPoint(acc, corner);
        }
        out = acc;
        return;
    }
    int32_t x0, x1, y0, y1;
    if (m.mode == 1) {
        x0 = roundToInt32(m.fa() * static_cast<float>(r.xmin));
        x1 = roundToInt32(m.fa() * static_cast<float>(r.xmax));
        y0 = roundToInt32(m.fd() * static_cast<float>(r.ymin));
        y1 = roundToInt32(m.fd() * static_cast<float>(r.ymax));
    } else {
        x0 = fixedMultiply(m.a, r.xmin);
        x1 = fixedMultiply(m.a, r.xmax);
        y0 = fixedMultiply(m.d, r.ymin);
        y1 = fixedMultiply(m.d, r.ymax);
    }
    // A negative scale swaps the edges, hence min and max: x from 10 to 30 under -1 becomes -30 to
    // -10. The translation is added after sorting, which lets the test below detect a wrapped
    // axis.
    SRECT res{wrapAdd(m.tx, std::min(x0, x1)), wrapAdd(m.tx, std::max(x0, x1)), wrapAdd(m.ty, std::min(y0, y1)),
              wrapAdd(m.ty, std::max(y0, y1))};
    if (res.xmax < res.xmin || res.ymax < res.ymin)
        SRECT::setEmpty(res); // an axis wrapped around
    out = res;
}

// Three corners fix the mapped parallelogram; apart from rounding the fourth is p2 + p3 - p1.
void MATRIX::transformRectCorners(const MATRIX& m, const SRECT& r, SPOINT& p1, SPOINT& p2, SPOINT& p3)
{
    transformPoint(m, SPOINT{r.xmin, r.ymin}, p1);
    transformPoint(m, SPOINT{r.xmax, r.ymin}, p2);
    transformPoint(m, SPOINT{r.xmin, r.ymax}, p3);
}

int32_t MATRIX::transformDistance(const MATRIX& m, int32_t w)
{
    SPOINT v;
    // Maps the diagonal (w, w) so that both axes contribute, then divides its length by sqrt(2).
    // At scale 2, w = 100 gives (200, 200), length 282 after truncation and a result of 199, one
    // below the ideal 200.
    deltaTransformPoint(m, SPOINT{w, w}, v);
    float fx = static_cast<float>(v.x);
    float fy = static_cast<float>(v.y);
    int32_t s = truncToInt32(std::sqrt(fx * fx + fy * fy));
    int32_t result = fixedMultiply(s, 46341); // 1/sqrt(2)
    // A positive width never shrinks to nothing, however small the scale.
    if (w > 0 && result < 1)
        result = 1;
    return result;
}

// ---- Combination --------------------------------------------------------------------

void MATRIX::setVectorConcat(bool enabled) { gVectorConcat.store(enabled, std::memory_order_relaxed); }

bool MATRIX::vectorConcat() { return gVectorConcat.load(std::memory_order_relaxed); }

// The result applies m1 first and then m2: scaling by 2 followed by moving 5 gives tx 5, and the
// other order gives 10. If either input is float, both are converted in place, so the caller's
// matrices may change form.
void MATRIX::concat(MATRIX& m1, MATRIX& m2, MATRIX& out)
{
    bool useFloat = m1.isFloat() || m2.isFloat();
    bool vector = vectorConcat();
    // Built in a local so that out may be m1 or m2.
    MATRIX r{};
    if (useFloat) {
        toFloat(m1);
        toFloat(m2);
        float a1 = m1.fa(), b1 = m1.fb(), c1 = m1.fc(), d1 = m1.fd();
        float a2 = m2.fa(), b2 = m2.fb(), c2 = m2.fc(), d2 = m2.fd();
        float tx1 = static_cast<float>(m1.tx), ty1 = static_cast<float>(m1.ty);
        // Pure scales need no cross products and keep b and c exactly zero. The vector setting
        // goes through the full formula even for them.
        if (!vector && b1 == 0 && c1 == 0 && b2 == 0 && c2 == 0) {
            r.setFloatElements(a2 * a1, 0.0f, 0.0f, d2 * d1);
            r.tx = wrapAdd(m2.tx, roundToInt32(a2 * tx1));
            r.ty = wrapAdd(m2.ty, roundToInt32(d2 * ty1));
        } else {
            r.setFloatElements(a2 * a1 + c2 * b1, b2 * a1 + d2 * b1, a2 * c1 + c2 * d1, b2 * c1 + d2 * d1);
            r.tx = wrapAdd(roundToInt32(a2 * tx1 + c2 * ty1), m2.tx);
            r.ty = wrapAdd(roundToInt32(b2 * tx1 + d2 * ty1), m2.ty);
        }
    } else if (vector) {
        // The vector variant rounds each pair of products once, so it can differ from the scalar
        // path in the lowest bit. The choice has to stay consistent where results are compared
        // exactly.
        r.a = fixedDot(m2.a, m1.a, m2.c, m1.b);
        r.b = fixedDot(m2.b, m1.a, m2.d, m1.b);
        r.c = fixedDot(m2.a, m1.c, m2.c, m1.d);
        r.d = fixedDot(m2.b, m1.c, m2.d, m1.d);
        // Only this last addition saturates; in the scalar paths the translation wraps.
        r.tx = saturatingAdd(fixedDot(m2.a, m1.tx, m2.c, m1.ty), m2.tx);
        r.ty = saturatingAdd(fixedDot(m2.b, m1.tx, m2.d, m1.ty), m2.ty);
        r.mode = 0;
    } else if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r.a = fixedMultiply(m2.a, m1.a);
        r.d = fixedMultiply(m2.d, m1.d);
        r.tx = wrapAdd(m2.tx, fixedMultiply(m2.a, m1.tx));
        r.ty = wrapAdd(m2.ty, fixedMultiply(m2.d, m1.ty));
        r.mode = 0;
    } else {
        auto fm = fixedMultiply;
        r.a = wrapAdd(fm(m2.a, m1.a), fm(m2.c, m1.b));
        r.b = wrapAdd(fm(m2.b, m1.a), fm(m2.d, m1.b));
        r.c = wrapAdd(fm(m2.a, m1.c), fm(m2.c, m1.d));
        r.d = wrapAdd(fm(m2.b, m1.c), fm(m2.d, m1.d));
        r.tx = wrapAdd(wrapAdd(fm(m2.a, m1.tx), fm(m2.c, m1.ty)), m2.tx);
        r.ty = wrapAdd(wrapAdd(fm(m2.b, m1.tx), fm(m2.d, m1.ty)), m2.ty);
        r.mode = 0;
    }
    out = r;
}

// Unlike concat it works on copies, so the inputs keep their form, and it returns 1 in every case.
int MATRIX::concatFloat(const MATRIX& m1in, const MATRIX& m2in, MATRIX& out, bool roundHalfUp)
{
    MATRIX m1 = m1in;
    MATRIX m2 = m2in;
    toFloat(m1);
    toFloat(m2);
    float a1 = m1.fa(), b1 = m1.fb(), c1 = m1.fc(), d1 = m1.fd();
    float a2 = m2.fa(), b2 = m2.fb(), c2 = m2.fc(), d2 = m2.fd();
    float tx1 = static_cast<float>(m1.tx), ty1 = static_cast<float>(m1.ty);
    // The whole translation is summed in float and rounded once, including the part from m2.
    float tx = a2 * tx1 + c2 * ty1 + static_cast<float>(m2.tx);
    float ty = b2 * tx1 + d2 * ty1 + static_cast<float>(m2.ty);
    MATRIX r{};
    r.setFloatElements(a2 * a1 + c2 * b1, b2 * a1 + d2 * b1, a2 * c1 + c2 * d1, b2 * c1 + d2 * d1);
    if (roundHalfUp) {
        // Ties go towards plus infinity: 2.5 becomes 3 and -2.5 becomes -2.
        r.tx = truncToInt32(std::floor(tx + 0.5f));
        r.ty = truncToInt32(std::floor(ty + 0.5f));
    } else {
        r.tx = roundToInt32(tx);
        r.ty = roundToInt32(ty);
    }
    out = r;
    return 1;
}

// Returns 1 with the inverse in the form of the input, or 0 with the identity. useFloat only picks
// the form of that identity, so a caller must not expect it to convert a successful result.
int MATRIX::invert(const MATRIX& min, MATRIX& out, bool useFloat)
{
    // Copied because out may be the same object as min, and the elements are written before the
    // last ones are read.
    const MATRIX m = min;
    if (m.isFloat()) {
        float a = m.fa(), b = m.fb(), c = m.fc(), d = m.fd();
        float tx = static_cast<float>(m.tx), ty = static_cast<float>(m.ty);
        if (b == 0 && c == 0) {
            if (hasNonZeroExponent(a) && hasNonZeroExponent(d)) {
                float ia = 1.0f / a;
                float id = 1.0f / d;
                out.setFloatElements(ia, 0.0f, 0.0f, id);
                // The inverse translation is the old one taken through the inverse scale and
                // negated: scale 2 with tx 10 gives 0.5 and -5.
                out.tx = wrapNeg(roundToInt32(ia * tx));
                out.ty = wrapNeg(roundToInt32(ty * id));
                return 1;
            }
        } else {
            float det = d * a - b * c;
            if (det != 0) {
                float na = d / det, nb = -b / det, nc = -c / det, nd = a / det;
                out.setFloatElements(na, nb, nc, nd);
                out.tx = wrapNeg(roundToInt32(na * tx + nc * ty));
                out.ty = wrapNeg(roundToInt32(tx * nb + nd * ty));
                return 1;
            }
        }
        setIdentity(out, useFloat);
        return 0;
    }

    if (m.b == 0 && m.c == 0) {
        // A zero on the diagonal collapses an axis, so there is no inverse to divide out.
        if (m.a != 0 && m.d != 0) {
            out.a = fixedDivide(kFixedOne, m.a);
            out.d = fixedDivide(kFixedOne, m.d);
            out.b = out.c = 0;
            out.tx = wrapNeg(fixedMultiply(out.a, m.tx));
            out.ty = wrapNeg(fixedMultiply(out.d, m.ty));
            out.mode = 0;
            return 1;
        }
        setIdentity(out, useFloat);
        return 0;
    }

    // Normalise the magnitude so the determinant keeps its precision.
    uint32_t e = absU32(m.a) | absU32(m.b) | absU32(m.c) | absU32(m.d);
    // f counts the shift that brings the largest element's top bit up to bit 29, first in steps of
    // six and then singly. b or c is non-zero in this branch, so e is not zero and both loops end.
    int f = 0;
    while (e < 0x1000000u) {
        f += 6;
        e <<= 6;
    }
    while (e < 0x20000000u) {
        f += 1;
        e <<= 1;
    }
    // h is how far the determinant products are shifted down, leaving 32 - h fractional bits. For
    // elements around 1.0, f is 12 + 1 = 13 and h is 6, so 1.0 * 1.0 gives 2^32 >> 6 = 2^26.
    int h = 32 - 2 * f;
    int64_t det;
    if (h > 0) {
        int64_t half = int64_t{1} << (h - 1);
        det = ((static_cast<int64_t>(m.a) * m.d + half) >> h) - ((static_cast<int64_t>(m.b) * m.c + half) >> h);
    } else {
        // Reached when the elements are all below 0.25. Their products stay under 2^28, so 32 bits
        // hold them and no precision has to be given up.
        h = 0;
        det = wrapSub(wrapMul(m.a, m.d), wrapMul(m.b, m.c));
    }
    // Also true when a tiny determinant has rounded to zero, so a nearly singular matrix is
    // reported as not invertible.
    if (det == 0) {
        setIdentity(out, useFloat);
        return 0;
    }
    // Gives a numerator the same number of fractional bits as the determinant, so that fixedDivide
    // yields a 16.16 quotient. With h = 6, 1.0 shifts up by 10 to 2^26, and 2^26 / 2^26 is 1.0
    // again.
    auto rescale = [h](int32_t v) -> int32_t {
        if (h > 16)
            return v >> (h - 16);
        return static_cast<int32_t>(static_cast<uint32_t>(v) << (16 - h));
    };
    int32_t det32 = static_cast<int32_t>(det);
    auto divide = [det32](int32_t num) { return num == 0 ? 0 : fixedDivide(num, det32); };
    MATRIX r{};
    r.a = divide(rescale(m.d));
    r.b = wrapNeg(divide(rescale(m.b)));
    r.c = wrapNeg(divide(rescale(m.c)));
    r.d = divide(rescale(m.a));
    r.mode = 0;
    SPOINT t;
    // Only the linear part of r is used, which is already final here. The old translation goes
    // through it and is negated.
    deltaTransformPoint(r, SPOINT{m.tx, m.ty}, t);
    r.tx = wrapNeg(t.x);
    r.ty = wrapNeg(t.y);
    out = r;
    return 1;
}

// ---- Tests ------------------------------------------------------------------------

bool MATRIX::isIdentity(const MATRIX& m)
{
    // Exact test without tolerance; isNearIdentity is the lenient one and ignores the translation.
    if (m.tx != 0 || m.ty != 0)
        return false;
    if (m.isFloat())
        return m.fa() == 1.0f && m.fd() == 1.0f && m.fb() == 0.0f && m.fc() == 0.0f;
    return m.a == kFixedOne && m.d == kFixedOne && m.b == 0 && m.c == 0;
}

// Compares raw words, so both matrices must already be in fixed form. The tolerance counts 1/65536
// for the elements but whole units for the translation.
bool MATRIX::equalsFixed(const MATRIX& m1, const MATRIX& m2, int32_t tol)
{
    const int32_t f1[6] = {m1.a, m1.b, m1.c, m1.d, m1.tx, m1.ty};
    const int32_t f2[6] = {m2.a, m2.b, m2.c, m2.d, m2.tx, m2.ty};
    for (int i = 0; i < 6; ++i)
        if (absDiff(f1[i], f2[i]) > tol)
            return false;
    return true;
}

// Both matrices must be in float form. The negated comparison makes a NaN element count as
// different.
bool MATRIX::equalsFloat(const MATRIX& m1, const MATRIX& m2, double tol)
{
    const float f1[4] = {m1.fa(), m1.fb(), m1.fc(), m1.fd()};
    const float f2[4] = {m2.fa(), m2.fb(), m2.fc(), m2.fd()};
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(static_cast<double>(f1[i]) - static_cast<double>(f2[i])) <= tol))
            return false;
    return static_cast<double>(absDiff(m1.tx, m2.tx)) <= tol && static_cast<double>(absDiff(m1.ty, m2.ty)) <= tol;
}

// m2 is converted in place to the form of m1, which itself is never changed.
bool MATRIX::equalsWithin(const MATRIX& m1, MATRIX& m2, int32_t tol)
{
    if (m1.isFloat()) {
        toFloat(m2);
        // The scaled tolerance also applies to the translation, so for tol below 65536 the integer
        // offsets have to match exactly in the float form.
        return equalsFloat(m1, m2, static_cast<double>(tol) * (1.0 / 65536.0));
    }
    toFixed(m2);
    return equalsFixed(m1, m2, tol);
}

// Ignores the translation. useFloat decides the common form, and both arguments are left in it
// afterwards.
bool MATRIX::linearPartEquals(MATRIX& m1, MATRIX& m2, int32_t tol, bool useFloat)
{
    if (useFloat) {
        toFloat(m1);
        toFloat(m2);
        const float f1[4] = {m1.fa(), m1.fb(), m1.fc(), m1.fd()};
        const float f2[4] = {m2.fa(), m2.fb(), m2.fc(), m2.fd()};
        for (int i = 0; i < 4; ++i)
            if (!(std::fabs(static_cast<double>(f1[i]) - static_cast<double>(f2[i])) <= static_cast<double>(tol)))
                return false;
        return true;
    }
    toFixed(m1);
    toFixed(m2);
    return absDiff(m1.a, m2.a) <= tol && absDiff(m1.b, m2.b) <= tol && absDiff(m1.c, m2.c) <= tol &&
           absDiff(m1.d, m2.d) <= tol;
}

bool MATRIX::isAxisAlignedPositive(const MATRIX& m)
{
    if (m.isFloat()) {
        // 1/4096 equals 16/65536, so both forms allow the same deviation.
        const float eps = 1.0f / 4096.0f;
        return std::fabs(m.fb()) <= eps && std::fabs(m.fc()) <= eps && m.fa() > 0 && m.fd() > 0;
    }
    return absU32(m.b) <= 16 && absU32(m.c) <= 16 && m.a > 0 && m.d > 0;
}

bool MATRIX::isNearIdentity(const MATRIX& m)
{
    if (m.isFloat()) {
        const float eps = 1.0f / 4096.0f;
        return std::fabs(m.fa() - 1.0f) <= eps && std::fabs(m.fb()) <= eps && std::fabs(m.fc()) <= eps &&
               std::fabs(m.fd() - 1.0f) <= eps;
    }
    return absDiff(m.a, kFixedOne) <= 16 && absU32(m.b) <= 16 && absU32(m.c) <= 16 && absDiff(m.d, kFixedOne) <= 16;
}

// Needs a non-zero a or d besides the cross term, so an exact quarter turn, where both are zero,
// answers false.
bool MATRIX::isRotatedOrSkewed(const MATRIX& m)
{
    if (m.isFloat())
        return (m.fb() != 0 || m.fc() != 0) && (m.fa() != 0 || m.fd() != 0);
    return (m.b != 0 || m.c != 0) && (m.a != 0 || m.d != 0);
}

void MATRIX::decompose(const MATRIX& m, int32_t scales[2], int32_t* angle, bool* skewed, int swfVersion)
{
    // Brings either form to 16.16 so that the rest needs only one code path.
    int32_t A = roundToInt32(getA(m) * 65536.0);
    int32_t B = roundToInt32(getB(m) * 65536.0);
    int32_t C = roundToInt32(getC(m) * 65536.0);
    int32_t D = roundToInt32(getD(m) * 65536.0);
    auto hyp = [](int32_t u, int32_t v) {
        float fu = static_cast<float>(u);
        float fv = static_cast<float>(v);
        return truncToInt32(std::sqrt(fu * fu + fv * fv));
    };
    // The scales are the lengths of the mapped x and y axes. For a = 3 and b = 4 the first is 5.0.
    // Lengths are never negative, so a mirrored matrix is not described by them.
    scales[0] = hyp(A, B);
    scales[1] = hyp(C, D);
    int32_t rotation = atan2Degrees16(B, A);
    if (angle)
        *angle = rotation;
    // angle and skewed may both be null; without skewed the rebuild below is saved.
    if (!skewed)
        return;
    MATRIX r = m;
    toFixed(r);
    // The rebuilt matrix has no translation, so the offset must not take part in the comparison.
    r.tx = r.ty = 0;
    MATRIX s, t, p;
    setScale(scales[0], scales[1], s);
    setRotation(rotation, t);
    // Scale first, then rotation. If this does not reproduce the matrix, something more is in it:
    // diag(1, -1) gives scales 1 and 1 and angle 0, rebuilds as the identity and so counts as
    // skewed.
    concat(s, t, p);
    // Tolerance is 1/256 of the smaller scale, 256 raw units at scale 1.0, with a floor of 16 so
    // that tiny scales still tolerate rounding.
    int32_t tol = std::max(std::min(scales[0], scales[1]) >> 8, 16);
    bool equal = swfVersion < 9 ? equalsFixed(p, r, tol) : equalsWithin(p, r, tol);
    *skewed = !equal;
}

// ratio is 16.16: 0 gives m1 and 65536 gives m2. Both inputs are converted in place to the form
// named by useFloat. Elements are blended one by one, so the midpoint between two rotations is
// generally not a pure rotation.
void MATRIX::interpolate(MATRIX& m1, MATRIX& m2, int32_t ratio, MATRIX& out, bool useFloat)
{
    MATRIX r{};
    if (useFloat) {
        toFloat(m1);
        toFloat(m2);
        float fr = static_cast<float>(ratio);
        const float scale = 1.0f / 65536.0f;
        // With u = 1, v = 3 and ratio 32768 the result is 1 + 32768 * 2 / 65536 = 2.
        auto mix = [fr, scale](float u, float v) { return u + fr * (v - u) * scale; };
        r.setFloatElements(mix(m1.fa(), m2.fa()), mix(m1.fb(), m2.fb()), mix(m1.fc(), m2.fc()),
                           mix(m1.fd(), m2.fd()));
    } else {
        toFixed(m1);
        toFixed(m2);
        r.a = fixedLerp(m1.a, m2.a, ratio);
        r.b = fixedLerp(m1.b, m2.b, ratio);
        r.c = fixedLerp(m1.c, m2.c, ratio);
        r.d = fixedLerp(m1.d, m2.d, ratio);
        r.mode = 0;
    }
    r.tx = fixedLerp(m1.tx, m2.tx, ratio);
    r.ty = fixedLerp(m1.ty, m2.ty, ratio);
    out = r;
}

// ---- FloatMatrix ------------------------------------------------------------------

void FloatMatrix::setIdentity(FloatMatrix& m) { m = FloatMatrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}; }

// Same order as MATRIX::concat, m1 before m2, but the translation stays unrounded. The local
// result lets out be one of the inputs.
void FloatMatrix::concat(FloatMatrix& out, const FloatMatrix& m1, const FloatMatrix& m2)
{
    FloatMatrix r;
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r = FloatMatrix{m2.a * m1.a, 0.0f, 0.0f, m2.d * m1.d, m2.a * m1.tx + m2.tx, m2.d * m1.ty + m2.ty};
    } else {
        r.a = m2.a * m1.a + m2.c * m1.b;
        r.b = m2.b * m1.a + m2.d * m1.b;
        r.c = m2.a * m1.c + m2.c * m1.d;
        r.d = m2.b * m1.c + m2.d * m1.d;
        r.tx = m2.a * m1.tx + m2.c * m1.ty + m2.tx;
        r.ty = m2.b * m1.tx + m2.d * m1.ty + m2.ty;
    }
    out = r;
}

bool FloatMatrix::invert(const FloatMatrix& m, FloatMatrix& out)
{
    // This shortcut answers true without testing a or d, so a zero there yields non-finite values
    // that the caller must check for, as mapTriangle does.
    if (m.b == 0 && m.c == 0) {
        out = FloatMatrix{1.0f / m.a, 0.0f, 0.0f, 1.0f / m.d, -(m.tx / m.a), -(m.ty / m.d)};
        return true;
    }
    float det = m.a * m.d - m.b * m.c;
    if (det == 0) {
        setIdentity(out);
        return false;
    }
    float a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
    out = FloatMatrix{a, b, c, d, -(a * m.tx + c * m.ty), -(b * m.tx + d * m.ty)};
    return true;
}

// Reads either form and leaves m unchanged, unlike toFloat, which converts in place.
void matrixToFloat(FloatMatrix& out, const MATRIX& m)
{
    out.a = elementAsFloat(m, m.a);
    out.b = elementAsFloat(m, m.b);
    out.c = elementAsFloat(m, m.c);
    out.d = elementAsFloat(m, m.d);
    out.tx = static_cast<float>(m.tx);
    out.ty = static_cast<float>(m.ty);
}

// Whole turns are removed before scaling, and fmod keeps the sign: 450 becomes 90 and then pi/2,
// while -90 stays -pi/2.
double angleToRadians(double degrees) { return std::fmod(degrees, 360.0) * 3.141592653589793 / 180.0; }

} // namespace coreplayer

#include "render/bitmap/BlurFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace coreplayer {

static uint32_t log2IfPowerOfTwo(uint32_t v)
{
    if (v <= 1 || (v & (v - 1)) != 0)
        return 0;
    uint32_t s = 0;
    while ((1u << s) < v)
        ++s;
    return s;
}

bool BoxKernel::make(int32_t n, double b)
{
    b = std::min(b, 254.0);
    b = std::min(b, n * 0.5);
    if (!(b > 1.0))
        return false;
    uint32_t e = 1;
    weightShift = 0;
    for (int i = 1; i <= 7; ++i) {
        if (b < static_cast<double>(1 << i)) {
            weightShift = 7 - i;
            e = 1u << weightShift;
            break;
        }
    }
    double h = b * 0.5 - 0.5;
    g = static_cast<uint32_t>(h);
    uint32_t l = static_cast<uint32_t>(e * h - static_cast<double>(e * g));
    fullWeight = e;
    total = e * (2 * g + 1) + 2 * l;
    half = g + 1;
    span = 2 * g + 2;
    edgeWeight = l;
    innerStep = e - l;
    edgeShift = log2IfPowerOfTwo(l);
    innerShift = log2IfPowerOfTwo(e - l);
    uint32_t ts = log2IfPowerOfTwo(total);
    totalShift = (ts != 0 && edgeShift == innerShift) ? ts : 0;
    reciprocal24 = 16777216u / total + 1;
    startWeight = e * (2 * g + 2);
    middleCount = n - static_cast<int32_t>(2 * g + 2);
    return true;
}

namespace {

// floor(sum / total) for sums below 65536, as one multiply and a shift.
inline uint32_t normalise(uint32_t sum, uint32_t recip)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(sum) * recip) >> 24);
}

// Packed premultiplied pixels: red and blue in one accumulator, alpha and
// green in the other, each lane a 16-bit channel sum.
struct ArgbLanes {
    using Pixel = uint32_t;
    uint32_t rb = 0, ag = 0;
    static ArgbLanes of(uint32_t p) { return ArgbLanes{p & 0x00ff00ffu, (p >> 8) & 0x00ff00ffu}; }
    void add(const ArgbLanes& o, uint32_t w) { rb += o.rb * w; ag += o.ag * w; }
    void sub(const ArgbLanes& o, uint32_t w) { rb -= o.rb * w; ag -= o.ag * w; }
    uint32_t value(uint32_t recip, uint32_t shift) const
    {
        if (ag < 0x10000u)
            return 0;
        // A power-of-two total: both halves of a lane shift at once (each
        // quotient fits its byte, so the mask drops what crosses over).
        if (shift)
            return ((rb >> shift) & 0x00ff00ffu) | (((ag >> shift) & 0x00ff00ffu) << 8);
        uint32_t a = normalise(ag >> 16, recip), gr = normalise(ag & 0xffff, recip);
        uint32_t r = normalise(rb >> 16, recip), bl = normalise(rb & 0xffff, recip);
        return a << 24 | r << 16 | gr << 8 | bl;
    }
};

struct AlphaLane {
    using Pixel = uint8_t;
    uint32_t s = 0;
    static AlphaLane of(uint8_t p) { return AlphaLane{p}; }
    void add(const AlphaLane& o, uint32_t w) { s += o.s * w; }
    void sub(const AlphaLane& o, uint32_t w) { s -= o.s * w; }
    uint8_t value(uint32_t recip, uint32_t shift) const
    {
        if (s == 0)
            return 0;
        return static_cast<uint8_t>(shift ? s >> shift : normalise(s, recip));
    }
};

// One pass of the kernel over a line of n pixels; out[i * outStep] gets
// output i (outStep in pixels, so the caller can write a column).
template <class Lanes>
void blurLine(const typename Lanes::Pixel* p, typename Lanes::Pixel* out, intptr_t outStep, int32_t n, const BoxKernel& k)
{
    using Pixel = typename Lanes::Pixel;
    const uint32_t e = k.fullWeight, l = k.edgeWeight, inner = k.innerStep;
    const int32_t g = static_cast<int32_t>(k.g);
    const Lanes first = Lanes::of(p[0]);
    // S = e times the sum of the 2g + 2 pixels before the entering one.
    Lanes s{};
    s.add(first, e * (g + 1));
    for (int32_t j = 0; j <= g; ++j)
        s.add(Lanes::of(p[std::min(j, n - 1)]), e);
    auto step = [&](int32_t i, const Lanes& leave, const Lanes& enter) {
        Lanes w = s;
        w.add(enter, l);
        w.sub(leave, inner);
        out[i * outStep] = static_cast<Pixel>(w.value(k.reciprocal24, k.totalShift));
        s.add(enter, e);
        s.sub(leave, e);
    };
    int32_t a = std::min(g + 1, n);
    for (int32_t i = 0; i < a; ++i)
        step(i, first, Lanes::of(p[std::min(i + g + 1, n - 1)]));
    int32_t b = std::max(a, n - g - 1);
    for (int32_t i = a; i < b; ++i)
        step(i, Lanes::of(p[i - g - 1]), Lanes::of(p[i + g + 1]));
    const Lanes last = Lanes::of(p[n - 1]);
    for (int32_t i = b; i < n; ++i)
        step(i, Lanes::of(p[i - g - 1]), last);
}

bool vectorLines = true;

#if defined(__SSE2__)
// The four-line form: SSE2, two lines per register.
namespace narrow {
struct V {
    static constexpr int kLines = 4;
    using Reg = __m128i;
    using Floats = __m128;
    struct Pair {
        Reg lo, hi;
    };
    static Reg set1(short v) { return _mm_set1_epi16(v); }
    static Floats set1f(float v) { return _mm_set1_ps(v); }
    static Reg add(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    static Reg load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Pair unpack(Reg w) { return Pair{_mm_unpacklo_epi8(w, _mm_setzero_si128()), _mm_unpackhi_epi8(w, _mm_setzero_si128())}; }
    // Pixel i of the four lines, as unpack lays out an interleaved load.
    static Pair gather(const uint32_t* const in[], int32_t i)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i a = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(in[0][i])),
                                       _mm_cvtsi32_si128(static_cast<int>(in[1][i])));
        __m128i b = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(in[2][i])),
                                       _mm_cvtsi32_si128(static_cast<int>(in[3][i])));
        return Pair{_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)};
    }
    static Reg shiftQuotient(Reg w, __m128i shift) { return _mm_srl_epi16(w, shift); }
    static Reg floatQuotient(Reg w, Floats inv, Floats bias)
    {
        const __m128i zero = _mm_setzero_si128();
        auto part = [&](__m128i x) { return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(x), inv), bias)); };
        return _mm_packs_epi32(part(_mm_unpacklo_epi16(w, zero)), part(_mm_unpackhi_epi16(w, zero)));
    }
    // No alpha in the window: a transparent pixel, as in the scalar lanes.
    static Reg clearTransparent(Reg w, Reg q)
    {
        __m128i none = _mm_cmpeq_epi16(w, _mm_setzero_si128());
        none = _mm_shufflehi_epi16(_mm_shufflelo_epi16(none, 0xff), 0xff);
        return _mm_andnot_si128(none, q);
    }
    static void store(uint32_t* p, Reg v0, Reg v1) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v0, v1)); }
};
#include "render/bitmap/BlurLines.inc"
} // namespace narrow
#endif

bool wideLines = true;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QEL_BLUR_WIDE_LINES 1
#pragma GCC push_options
#pragma GCC target("avx2")
// The eight-line form where the machine has AVX2: each 128-bit half of a
// register does what one SSE2 register does (lines 0, 1 and 4, 5 in one
// register, 2, 3 and 6, 7 in the other), so its pixels are the four-line
// form's, and so the scalar lanes', bit for bit.
namespace wide {
struct V {
    static constexpr int kLines = 8;
    using Reg = __m256i;
    using Floats = __m256;
    struct Pair {
        Reg lo, hi;
    };
    static Reg set1(short v) { return _mm256_set1_epi16(v); }
    static Floats set1f(float v) { return _mm256_set1_ps(v); }
    static Reg add(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Pair unpack(Reg w)
    {
        return Pair{_mm256_unpacklo_epi8(w, _mm256_setzero_si256()), _mm256_unpackhi_epi8(w, _mm256_setzero_si256())};
    }
    static Pair gather(const uint32_t* const in[], int32_t i)
    {
        const __m128i a = _mm_setr_epi32(static_cast<int>(in[0][i]), static_cast<int>(in[1][i]),
                                         static_cast<int>(in[2][i]), static_cast<int>(in[3][i]));
        const __m128i b = _mm_setr_epi32(static_cast<int>(in[4][i]), static_cast<int>(in[5][i]),
                                         static_cast<int>(in[6][i]), static_cast<int>(in[7][i]));
        return unpack(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1));
    }
    static Reg shiftQuotient(Reg w, __m128i shift) { return _mm256_srl_epi16(w, shift); }
    static Reg floatQuotient(Reg w, Floats inv, Floats bias)
    {
        const __m256i zero = _mm256_setzero_si256();
        auto part = [&](__m256i x) {
            return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(x), inv), bias));
        };
        return _mm256_packs_epi32(part(_mm256_unpacklo_epi16(w, zero)), part(_mm256_unpackhi_epi16(w, zero)));
    }
    static Reg clearTransparent(Reg w, Reg q)
    {
        __m256i none = _mm256_cmpeq_epi16(w, _mm256_setzero_si256());
        none = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(none, 0xff), 0xff);
        return _mm256_andnot_si256(none, q);
    }
    static void store(uint32_t* p, Reg v0, Reg v1)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(v0, v1));
    }
};
#include "render/bitmap/BlurLines.inc"
} // namespace wide
#pragma GCC pop_options

bool machineHasWideLines()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The passes of Lines (4 or 8) lines of 32-bit pixels through the vector
// form of that width, the result written transposed: output i of line t at
// out[(i - o0) * outStep + t] for i in [o0, o1). False where the machine has
// no such form or it is off (the caller takes a narrower one, or blurs line
// by line).
template <int Lines, class Pixel>
bool blurVectorLines(const Pixel* const* in, Pixel* out, intptr_t outStep, Pixel* scratch, int32_t n, int32_t o0,
                     int32_t o1, int32_t passes, const BoxKernel& k)
{
    if constexpr (std::is_same_v<Pixel, uint32_t>) {
        if (!vectorLines)
            return false;
        if constexpr (Lines == 8) {
#if defined(QEL_BLUR_WIDE_LINES)
            if (wideLines && machineHasWideLines()) {
                wide::blurLineGroup(in, out, outStep, scratch, n, o0, o1, passes, k);
                return true;
            }
#endif
        } else {
#if defined(__SSE2__)
            narrow::blurLineGroup(in, out, outStep, scratch, n, o0, o1, passes, k);
            return true;
#endif
        }
    }
    (void)in, (void)out, (void)outStep, (void)scratch, (void)n, (void)o0, (void)o1, (void)passes, (void)k;
    return false;
}

// Lines are blurred in groups of kTile into a small row-major tile, which is
// then written out transposed a group at a time, so every output row gets
// kTile neighbouring pixels per visit instead of one.
constexpr int32_t kTile = 32;

// One pass direction over `lines` lines of n pixels. lineAt(j, scratch)
// gives line j: a pointer into the source, or `scratch` (room for n pixels)
// after filling it. Outputs o0 to o1 - 1 of line j are written transposed:
// output i at dst + (i - o0) * dstStride bytes + j pixels.
template <class Lanes, class LineAt>
void blurLinesWith(const LineAt& lineAt, typename Lanes::Pixel* dst, intptr_t dstStride, int32_t n, int32_t lines,
                   int32_t o0, int32_t o1, int32_t passes, double b, const FilterEnv& env)
{
    using Pixel = typename Lanes::Pixel;
    const intptr_t outStep = dstStride / static_cast<intptr_t>(sizeof(Pixel));
    BoxKernel k;
    if (n <= 0 || lines <= 0 || o0 >= o1)
        return;
    const bool blur = k.make(n, b) && passes >= 1;
    runFilterLineChunks(env, lines, [&](const FilterLineChunks& next) {
        // Two interleaved buffers of eight lines, the tile, and room for
        // eight lines made by lineAt: one set for all the chunks this thread
        // takes.
        std::vector<Pixel> buf(static_cast<size_t>(n) * (16 + kTile + 8));
        Pixel* bufs[2] = {buf.data(), buf.data() + n};
        Pixel* tile = buf.data() + 16 * static_cast<size_t>(n);
        Pixel* lineScratch = tile + kTile * static_cast<size_t>(n);
        for (int32_t j0, j1; next(j0, j1);) {
            for (int32_t g0 = j0; g0 < j1; g0 += kTile) {
                const int32_t count = std::min(kTile, j1 - g0);
                // Groups of eight or four lines go through the vector lines
                // straight into the destination; the rest through the tile.
                int32_t t = 0;
                // Lines t onward, `width` at a time, through the vector form of
                // that width; output i of group q goes to at(q) + (i - o0) * step.
                // Stops at the first group the machine has no form for.
                auto vectorGroups = [&](auto width, int32_t upTo, auto at, intptr_t step) {
                    constexpr int32_t w = decltype(width)::value;
                    for (; t + w <= upTo; t += w) {
                        const Pixel* in[w];
                        for (int32_t q = 0; q < w; ++q)
                            in[q] = lineAt(g0 + t + q, lineScratch + static_cast<size_t>(q) * n);
                        if (!blurVectorLines<w, Pixel>(in, at(t), step, buf.data(), n, o0, o1, passes, k))
                            break;
                    }
                };
                using Eight = std::integral_constant<int32_t, 8>;
                using Four = std::integral_constant<int32_t, 4>;
                auto straight = [&](int32_t from) { return dst + g0 + from; };
                // A whole group through the wide lines: each eight lines end in
                // the tile, eight words per output, and each destination row then
                // gets the group's pixels in one visit (two whole cache lines)
                // rather than eight at a time in visits far apart.
                if (blur && count == kTile && o1 - o0 <= n) {
                    const size_t half = 8 * static_cast<size_t>(o1 - o0);
                    vectorGroups(Eight{}, kTile, [&](int32_t from) { return tile + (from / 8) * half; }, 8);
                    if (t == kTile) {
                        for (int32_t i = o0; i < o1; ++i) {
                            Pixel* row = dst + (i - o0) * outStep + g0;
                            const Pixel* from = tile + 8 * static_cast<size_t>(i - o0);
                            for (int32_t q = 0; q < kTile / 8; ++q)
                                std::memcpy(row + 8 * q, from + q * half, 8 * sizeof(Pixel));
                        }
                        continue;
                    }
                    t = 0;
                }
                // Otherwise groups of eight or four lines straight into the
                // destination; the rest through the tile.
                if (blur) {
                    vectorGroups(Eight{}, count, straight, outStep);
                    vectorGroups(Four{}, count, straight, outStep);
                }
                const int32_t rest = t;
                for (; t < count; ++t) {
                    const Pixel* in = lineAt(g0 + t, lineScratch);
                    Pixel* out = tile + static_cast<size_t>(t - rest) * n;
                    if (!blur) {
                        std::copy(in, in + n, out);
                        continue;
                    }
                    for (int32_t pass = 0; pass < passes; ++pass) {
                        Pixel* to = pass == passes - 1 ? out : bufs[pass & 1];
                        blurLine<Lanes>(in, to, 1, n, k);
                        in = to;
                    }
                }
                if (rest == count)
                    continue;
                for (int32_t i = o0; i < o1; ++i) {
                    Pixel* row = dst + (i - o0) * outStep + g0;
                    for (int32_t t2 = rest; t2 < count; ++t2)
                        row[t2] = tile[static_cast<size_t>(t2 - rest) * n + i];
                }
            }
        }
    });
}

template <class Lanes>
void blurPass(const typename Lanes::Pixel* src, intptr_t srcStride, typename Lanes::Pixel* dst, intptr_t dstStride,
              int32_t n, int32_t lines, int32_t passes, double b, const FilterEnv& env)
{
    using Pixel = typename Lanes::Pixel;
    auto lineAt = [&](int32_t j, Pixel*) {
        return reinterpret_cast<const Pixel*>(reinterpret_cast<const uint8_t*>(src) + j * srcStride);
    };
    blurLinesWith<Lanes>(lineAt, dst, dstStride, n, lines, 0, n, passes, b, env);
}

bool fusedApply = true;
bool inPlaceWay = true;

} // namespace

void setBlurVectorLines(bool on)
{
    vectorLines = on;
}

void setBlurInPlaceWay(bool on)
{
    inPlaceWay = on;
}

void setBlurFusedApply(bool on)
{
    fusedApply = on;
}

void setBlurWideLines(bool on)
{
    wideLines = on;
}

void blurPassARGB(const uint32_t* src, intptr_t srcStride, uint32_t* dst, intptr_t dstStride, int32_t n,
                  int32_t lines, int32_t passes, double b, const FilterEnv& env)
{
    blurPass<ArgbLanes>(src, srcStride, dst, dstStride, n, lines, passes, b, env);
}

void blurPassAlpha(const uint8_t* src, intptr_t srcStride, uint8_t* dst, intptr_t dstStride, int32_t n,
                   int32_t lines, int32_t passes, double b, const FilterEnv& env)
{
    blurPass<AlphaLane>(src, srcStride, dst, dstStride, n, lines, passes, b, env);
}

void BlurFilter::reach(const FilterScale& scale, int32_t& rx, int32_t& ry) const
{
    float m = passMultiplier(filterQuality(quality));
    double bx = scaledBlurSize(blurX, scale.x), by = scaledBlurSize(blurY, scale.y);
    rx = static_cast<int32_t>(std::lrint(std::max(bx, 1.0) * m + 1.0)) >> 1;
    ry = static_cast<int32_t>(std::lrint(std::max(by, 1.0) * m + 1.0)) >> 1;
}

SRECT BlurFilter::growBounds(const SRECT&, const SRECT& in, int32_t factor, const FilterScale& scale) const
{
    if (SRECT::isEmpty(in))
        return in;
    int32_t rx, ry;
    reach(scale, rx, ry);
    rx *= factor;
    ry *= factor;
    return SRECT{in.xmin - rx, in.xmax + rx, in.ymin - ry, in.ymax + ry};
}

bool BlurFilter::equals(const BitmapFilter& other) const
{
    if (other.kind() != kind())
        return false;
    const auto& o = static_cast<const BlurFilter&>(other);
    return blurX == o.blurX && blurY == o.blurY && quality == o.quality;
}

bool BlurFilter::blurRect(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, int32_t dx,
                          int32_t dy, const FilterScale& scale, const FilterEnv& env) const
{
    SRECT sr = srcRect;
    if (!clipCopyRects(src, sr, dst, dx, dy))
        return true;
    if (!dst.is32Bit())
        return true;
    const int32_t passes = filterQuality(quality);
    double bx = scaledBlurSize(blurX, scale.x), by = scaledBlurSize(blurY, scale.y);
    if (passes <= 0 || (bx <= 1.00001 && by <= 1.00001)) {
        copyPixels(src, sr, dst, dx, dy);
        return true;
    }
    int32_t w = sr.xmax - sr.xmin, h = sr.ymax - sr.ymin;
    std::vector<uint32_t> buffer = takeScratchWords(static_cast<size_t>(w) * h, false);
    if (buffer.empty())
        return false;
    // Rows into the buffer's columns, then the buffer's rows (the image's
    // columns) back into the destination's columns.
    blurPassARGB(src.row(sr.ymin) + sr.xmin, src.rowBytes, buffer.data(), static_cast<intptr_t>(h) * 4, w, h,
                 passes, std::max(bx, 1.0), env);
    blurPassARGB(buffer.data(), static_cast<intptr_t>(h) * 4, dst.row(dy) + dx, dst.rowBytes, h, w, passes,
                 std::max(by, 1.0), env);
    giveScratchWords(std::move(buffer));
    return true;
}

bool BlurFilter::blursInPlace(const SRECT& t, const FilterSurface& dst, const SRECT& srcRect, double bx, double by,
                              const FilterScale& scale, const FilterEnv& env) const
{
    // Only where the blurred rectangle covers the whole destination.
    if (!inPlaceWay || t.xmin > 0 || t.ymin > 0 || t.xmax < dst.width || t.ymax < dst.height)
        return false;
    if (env.swfVersion < 10)
        return true;
    if (bx > rectWidth(t) * 0.5 || by > rectHeight(t) * 0.5)
        return false;
    const bool exact = t.xmin == 0 && t.ymin == 0 && t.xmax == dst.width && t.ymax == dst.height;
    const int64_t pixels = int64_t(rectWidth(srcRect)) * rectHeight(srcRect);
    if (!exact || pixels <= 4000)
        return true;
    // A large source that fills the destination exactly: in place only while
    // its rows split over the idle workers are fewer than the blur is tall.
    return double(rectHeight(srcRect)) / (idleFilterWorkers(env) + 1) < filterBlurSize(blurY) * scale.y;
}

bool BlurFilter::apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst, const SRECT& dstRect,
                       const SRECT& sourceBounds, const FilterScale& scale, const FilterEnv& env)
{
    if (!src.addressable() || !dst.addressable() || SRECT::isEmpty(srcRect) || SRECT::isEmpty(dstRect))
        return src.addressable() && dst.addressable();
    int32_t rx, ry;
    reach(scale, rx, ry);
    // T: where the blurred source lands in dst; W: the source window that
    // lands on it.
    SRECT t = rectOffset(dstRect, rx, ry);
    SRECT w{srcRect.xmin - rx, srcRect.xmin - rx + rectWidth(t), srcRect.ymin - ry, srcRect.ymin - ry + rectHeight(t)};
    const int32_t passes = filterQuality(quality);
    const double bx = scaledBlurSize(blurX, scale.x), by = scaledBlurSize(blurY, scale.y);
    if (blursInPlace(t, dst, srcRect, bx, by, scale, env)) {
        // The window goes into the destination first (transparent where it
        // leaves the source bounds) and is blurred there: the lines end at
        // the destination's edges and repeat their end pixels outward, so a
        // bitmap blurred whole keeps its edges.
        const int32_t ox = t.xmin - w.xmin, oy = t.ymin - w.ymin;
        SRECT parts[4];
        const int n = rectSubtract(sourceBounds, w, parts);
        for (int i = 0; i < n; ++i)
            if (rectHasArea(parts[i]))
                fillPixels(dst, rectOffset(parts[i], ox, oy), 0u);
        SRECT inside;
        rectIntersect(inside, w, sourceBounds);
        if (rectHasArea(inside))
            copyPixels(src, inside, dst, inside.xmin + ox, inside.ymin + oy);
        return blurRect(dst, t, dst, t.xmin, t.ymin, scale, env);
    }
    // Otherwise the blur runs in a temporary buffer padded by the reach,
    // with transparent pixels outside the source bounds.
    SRECT g{w.xmin - rx - 1, w.xmax + rx + 1, w.ymin - ry - 1, w.ymax + ry + 1};
    const int32_t gw = rectWidth(g), gh = rectHeight(g);
    if (!filterSizeAllowed(gw, gh))
        return false;
    SRECT inside, srcAll = src.bounds();
    rectIntersect(inside, g, sourceBounds);
    rectIntersect(inside, inside, srcAll);
    const bool any = rectHasArea(inside);
    if (fusedApply && dst.is32Bit() && passes > 0 && !(bx <= 1.00001 && by <= 1.00001)) {
        // The same two passes as below without the padded copy and the copy
        // out: the row pass reads the source with its transparent margins
        // made line by line, and keeps only the columns that land in dst;
        // the column pass writes only the rows that land there, straight
        // into dst. Half the memory traffic of the plain form.
        FilterSurface frame;
        frame.pixels = dst.pixels;
        frame.width = gw;
        frame.height = gh;
        SRECT out{rx + 1, rx + 1 + rectWidth(w), ry + 1, ry + 1 + rectHeight(w)};
        int32_t dx = t.xmin, dy = t.ymin;
        if (!clipCopyRects(frame, out, dst, dx, dy))
            return true;
        const int32_t ow = rectWidth(out);
        std::vector<uint32_t> columns = takeScratchWords(static_cast<size_t>(ow) * gh, false);
        if (columns.empty())
            return false;
        const int32_t a = inside.xmin - g.xmin, b = inside.xmax - g.xmin;
        auto paddedRow = [&](int32_t y, uint32_t* scratch) -> const uint32_t* {
            const int32_t sy = g.ymin + y;
            if (!any || sy < inside.ymin || sy >= inside.ymax) {
                std::fill(scratch, scratch + gw, 0u);
                return scratch;
            }
            const uint32_t* row = src.row(sy) + inside.xmin;
            if (a == 0 && b == gw)
                return row;
            std::fill(scratch, scratch + a, 0u);
            std::memcpy(scratch + a, row, static_cast<size_t>(b - a) * 4);
            std::fill(scratch + b, scratch + gw, 0u);
            return scratch;
        };
        blurLinesWith<ArgbLanes>(paddedRow, columns.data(), static_cast<intptr_t>(gh) * 4, gw, gh, out.xmin, out.xmax,
                                 passes, std::max(bx, 1.0), env);
        auto column = [&](int32_t j, uint32_t*) -> const uint32_t* { return columns.data() + static_cast<size_t>(j) * gh; };
        blurLinesWith<ArgbLanes>(column, dst.row(dy) + dx, dst.rowBytes, gh, ow, out.ymin, out.ymax, passes,
                                 std::max(by, 1.0), env);
        giveScratchWords(std::move(columns));
        return true;
    }
    // The padded copy is made row by row on the workers, each row's
    // transparent margins cleared beside its copied middle, rather than
    // clearing the whole buffer first and copying on one thread.
    std::vector<uint32_t> words = takeScratchWords(static_cast<size_t>(gw) * gh, false);
    if (words.empty())
        return false;
    FilterSurface tmp;
    tmp.pixels = words.data();
    tmp.width = gw;
    tmp.height = gh;
    tmp.rowBytes = gw * 4;
    tmp.format = dst.format == FilterSurface::kFormatOpaque ? dst.format : FilterSurface::kFormatPremultiplied;
    runFilterLines(env, gh, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint32_t* row = tmp.row(y);
            const int32_t sy = g.ymin + y;
            if (!any || sy < inside.ymin || sy >= inside.ymax) {
                std::fill(row, row + gw, 0u);
                continue;
            }
            const int32_t a = inside.xmin - g.xmin, b = inside.xmax - g.xmin;
            std::fill(row, row + a, 0u);
            std::memcpy(row + a, src.row(sy) + inside.xmin, static_cast<size_t>(b - a) * 4);
            std::fill(row + b, row + gw, 0u);
        }
    });
    bool done = blurRect(tmp, tmp.bounds(), tmp, 0, 0, scale, env);
    SRECT out{rx + 1, rx + 1 + rectWidth(w), ry + 1, ry + 1 + rectHeight(w)};
    int32_t dx = t.xmin, dy = t.ymin;
    if (done && clipCopyRects(tmp, out, dst, dx, dy)) {
        const size_t bytes = static_cast<size_t>(rectWidth(out)) * 4;
        runFilterLines(env, rectHeight(out), [&](int32_t j0, int32_t j1) {
            for (int32_t j = j0; j < j1; ++j)
                std::memcpy(dst.row(dy + j) + dx, tmp.row(out.ymin + j) + out.xmin, bytes);
        });
    }
    giveScratchWords(std::move(words));
    return done;
}

} // namespace coreplayer

#include "platform/base/VectorKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ---- Matrices ---------------------------------------------------------------------------

float floatOf(int32_t bits) { return std::bit_cast<float>(bits); }
int32_t bitsOf(float f) { return std::bit_cast<int32_t>(f); }

void toFloatMode(KernelMatrix& m) {
    if (m.mode == 1) return;
    const float k = 1.0f / 65536.0f;
    m.a = bitsOf(static_cast<float>(m.a) * k);
    m.b = bitsOf(static_cast<float>(m.b) * k);
    m.c = bitsOf(static_cast<float>(m.c) * k);
    m.d = bitsOf(static_cast<float>(m.d) * k);
    m.mode = 1;
}

// Nearest, ties to even; NaN 0; saturated.
int32_t nearest(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(static_cast<double>(v));
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Two 16.16 products summed in 64 bits, rounded half up: r(x) = (x >> 16)
// + ((x >> 15) & 1), taken to 32 bits.
int32_t reduce(int64_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>((x >> 16) + ((x >> 15) & 1))));
}

int32_t clampedAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// ---- Pixels -----------------------------------------------------------------------------

// One channel of source over destination: the scaled destination added in
// 16 bits and narrowed to 8.
inline uint32_t blendChannel(uint32_t s, uint32_t d, uint32_t inverse) {
    uint32_t scaled = (d * inverse) >> 8;
    if (scaled > 255) scaled = 255;
    return (s + scaled) & 0xFF;
}

inline uint32_t blendPixel(uint32_t s, uint32_t d) {
    const uint32_t inverse = 256 - (s >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= blendChannel((s >> shift) & 0xFF, (d >> shift) & 0xFF, inverse) << shift;
    return out;
}


// Eight pixels blended together whatever their alphas, each channel in a
// 16-bit lane: destination = source + ((destination x (256 - alpha)) >> 8),
// narrowed to 8 bits. The product of an 8-bit channel and at most 256 fits
// the lane, and its shift is at most 255, so no saturation is needed.
inline void blendEight(const uint32_t* s, uint32_t* d) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i full = _mm_set1_epi16(256);
    for (int half = 0; half < 2; ++half) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * half));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * half));
        __m128i result[2];
        for (int part = 0; part < 2; ++part) {
            const __m128i s16 = part ? _mm_unpackhi_epi8(src, zero) : _mm_unpacklo_epi8(src, zero);
            const __m128i d16 = part ? _mm_unpackhi_epi8(dst, zero) : _mm_unpacklo_epi8(dst, zero);
            // The alpha lane (3 of each pixel) copied into the pixel's four lanes.
            __m128i alpha = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
            alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, alpha)), 8);
            result[part] = _mm_and_si128(_mm_add_epi16(s16, scaled), low);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * half), _mm_packus_epi16(result[0], result[1]));
    }
#else
    for (int k = 0; k < 8; ++k) d[k] = blendPixel(s[k], d[k]);
#endif
}

} // namespace

uint32_t concatMatrixVector(KernelMatrix& m1, KernelMatrix& m2, KernelMatrix& out) {
    KernelMatrix r{};
    if (m1.mode == 1 || m2.mode == 1) {
        toFloatMode(m1);
        toFloatMode(m2);
        // Each row of m1 times m2: both columns at once.
        const float m2row0[2] = {floatOf(m2.a), floatOf(m2.b)};
        const float m2row1[2] = {floatOf(m2.c), floatOf(m2.d)};
        const float rows[3][2] = {{floatOf(m1.a), floatOf(m1.b)},
                                  {floatOf(m1.c), floatOf(m1.d)},
                                  {static_cast<float>(m1.tx), static_cast<float>(m1.ty)}};
        float result[3][2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) result[i][j] = rows[i][0] * m2row0[j] + rows[i][1] * m2row1[j];
        r.a = bitsOf(result[0][0]);
        r.b = bitsOf(result[0][1]);
        r.c = bitsOf(result[1][0]);
        r.d = bitsOf(result[1][1]);
        r.tx = wrapAdd(m2.tx, nearest(result[2][0]));
        r.ty = wrapAdd(m2.ty, nearest(result[2][1]));
        r.mode = 1;
    } else {
        const int64_t m2row0[2] = {m2.a, m2.b};
        const int64_t m2row1[2] = {m2.c, m2.d};
        const int64_t rows[3][2] = {{m1.a, m1.b}, {m1.c, m1.d}, {m1.tx, m1.ty}};
        int32_t result[3][2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) {
                // The two products wrap in 64 bits as the lanes do.
                const uint64_t sum = static_cast<uint64_t>(m2row0[j] * rows[i][0]) + static_cast<uint64_t>(m2row1[j] * rows[i][1]);
                result[i][j] = reduce(static_cast<int64_t>(sum));
            }
        r.a = result[0][0];
        r.b = result[0][1];
        r.c = result[1][0];
        r.d = result[1][1];
        r.tx = clampedAdd(result[2][0], m2.tx);
        r.ty = clampedAdd(result[2][1], m2.ty);
        r.mode = 0;
    }
    out = r;
    return r.mode;
}

void copyRowOpaqueVector(const RowJob& job) {
    uint32_t* d = job.destination;
    const uint32_t* s = job.source;
    size_t n = job.count;
    // Single pixels up to the destination's 16-byte boundary, then blocks of 16.
    while (n && (reinterpret_cast<uintptr_t>(d) & 15)) {
        *d++ = *s++ | 0xFF000000u;
        --n;
    }
    for (; n >= 16; n -= 16, d += 16, s += 16) {
        uint32_t block[16];
        std::memcpy(block, s, sizeof block);
        for (uint32_t& p : block) p |= 0xFF000000u;
        std::memcpy(d, block, sizeof block);
    }
    for (; n; --n) *d++ = *s++ | 0xFF000000u;
}

void blendRowVector(const RowJob& job) {
    uint32_t* d = job.destination;
    const uint32_t* s = job.source;
    const size_t n = job.count;
    size_t i = 0;
    while (i < n) {
        const uint32_t alpha = s[i] >> 24;
        if (alpha == 255) {
            size_t end = i;
            while (end < n && (s[end] >> 24) == 255) ++end;
            std::memmove(d + i, s + i, (end - i) * sizeof(uint32_t));
            i = end;
        } else if (alpha == 0) {
            while (i < n && (s[i] >> 24) == 0) ++i;
        } else if (n - i >= 8) {
            blendEight(s + i, d + i);
            i += 8;
        } else {
            d[i] = blendPixel(s[i], d[i]);
            ++i;
        }
    }
}

void boxBlurPassVector(BlurPassJob& job) {
    if (job.count <= 2 * job.halfWindow) return;
    const size_t outputs = job.count - 2 * job.halfWindow;
    const size_t far = 2 * job.halfWindow;
    // The four channels are four 16-bit lanes that wrap.
    const uint16_t full = static_cast<uint16_t>(1u << (job.shift & 15));
    const uint16_t in0 = static_cast<uint16_t>(job.w0), out0 = static_cast<uint16_t>(job.w1);
    const uint16_t in1 = static_cast<uint16_t>(full - in0), out1 = static_cast<uint16_t>(full - out0);
    uint16_t sums[4];
    for (int c = 0; c < 4; ++c) sums[c] = static_cast<uint16_t>(job.sums[c]);
    auto* row = reinterpret_cast<unsigned char*>(job.destination);
    auto step = [&](size_t k) {
        const uint32_t nearPixel = job.source[k], farPixel = job.source[k + far];
        uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            const uint16_t n = static_cast<uint16_t>((nearPixel >> (8 * c)) & 0xFF);
            const uint16_t f = static_cast<uint16_t>((farPixel >> (8 * c)) & 0xFF);
            uint16_t s = static_cast<uint16_t>(sums[c] + f * in0 - n * out0);
            pixel |= (((uint32_t(s) * job.scale) >> 24) & 0xFF) << (8 * c);
            sums[c] = static_cast<uint16_t>(s + f * in1 - n * out1);
        }
        std::memcpy(row, &pixel, sizeof pixel);
        row += job.destinationStride;
    };
    // Two outputs per step.
    size_t k = 0;
    for (; k + 2 <= outputs; k += 2) {
        step(k);
        step(k + 1);
    }
    if (k < outputs) step(k);
    for (int c = 0; c < 4; ++c) job.sums[c] = static_cast<int16_t>(sums[c]);
}

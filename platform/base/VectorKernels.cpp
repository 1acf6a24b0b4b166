#include "platform/base/VectorKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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
            // Eight pixels together, in 16-bit lanes of one channel each.
            uint16_t src[32], dst[32], inv[32];
            for (int k = 0; k < 8; ++k)
                for (int c = 0; c < 4; ++c) {
                    src[k * 4 + c] = static_cast<uint16_t>((s[i + k] >> (8 * c)) & 0xFF);
                    dst[k * 4 + c] = static_cast<uint16_t>((d[i + k] >> (8 * c)) & 0xFF);
                    inv[k * 4 + c] = static_cast<uint16_t>(256 - (s[i + k] >> 24));
                }
            uint16_t out[32];
            for (int l = 0; l < 32; ++l) {
                uint32_t scaled = (uint32_t(dst[l]) * inv[l]) >> 8;
                scaled = std::min<uint32_t>(scaled, 255);
                out[l] = static_cast<uint16_t>((src[l] + scaled) & 0xFF);
            }
            for (int k = 0; k < 8; ++k)
                d[i + k] = uint32_t(out[k * 4]) | uint32_t(out[k * 4 + 1]) << 8 | uint32_t(out[k * 4 + 2]) << 16 |
                           uint32_t(out[k * 4 + 3]) << 24;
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

/*
 * Does the engine's fixed-point arithmetic and supplies a malloc-backed allocation record.
 * Multiplies and divides form their intermediates in 128 bits, where neither the product nor the
 * shifted dividend can overflow, round once, and clamp to 32 bits through saturate. A zero divisor
 * gives the limit matching the dividend's sign instead of trapping.
 */
#include "text/engine/EngineStatus.h"

#include <cmath>
#include <cstdlib>

namespace qel::textengine {

namespace {
constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int32_t kMin = static_cast<int32_t>(0x80000000u);

int32_t saturate(__int128 v) {
    if (v > kMax) return kMax;
    if (v < kMin) return kMin;
    return static_cast<int32_t>(v);
}

// Rounded quotient n / d, ties towards positive infinity.
__int128 roundDiv(__int128 n, __int128 d) {
    if (d < 0) { n = -n; d = -d; }
    // floor((2n + d) / 2d)
    __int128 num = 2 * n + d;
    __int128 den = 2 * d;
    __int128 q = num / den;
    // Division truncates towards zero, so a negative inexact quotient needs one step down to
    // become a floor. For -5/3, num is -7 and den 6: q is -1, then -2. The tie -3/2 divides
    // exactly, -4/4, and stays -1.
    if ((num % den) != 0 && num < 0) q -= 1;
    return q;
}
} // namespace

int32_t mulFix(int32_t a, int32_t b) {
    __int128 p = static_cast<__int128>(a) * b + 0x8000;
    return saturate(p >> 16);
}

int32_t divFix(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? kMin : kMax;
    return saturate(roundDiv(static_cast<__int128>(a) * 65536, b));
}

int32_t mulFix11(int32_t a, int32_t b) {
    __int128 p = static_cast<__int128>(a) * b + 1024;
    return saturate(p >> 11);
}

int32_t divFix11(int32_t a, int32_t b) {
    if (b == 0) return a < 0 ? kMin : kMax;
    return saturate(roundDiv(static_cast<__int128>(a) * 2048, b));
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    __int128 p = static_cast<__int128>(a) * b;
    if (c == 0) return p < 0 ? kMin : kMax;
    if (c == 0x400000) return saturate((p + 0x200000) >> 22);
    return saturate(roundDiv(p, c));
}

int32_t mul2Dot30(int32_t a, int32_t b) {
    __int128 p = static_cast<__int128>(a) * b + (static_cast<__int128>(1) << 29);
    return saturate(p >> 30);
}

int32_t div64(uint32_t lo, int32_t hi, int32_t c) {
    __int128 n = (static_cast<__int128>(hi) << 32) | lo;
    __int128 mag = n < 0 ? -n : n;
    bool negative = (n < 0) != (c < 0);
    // Quitting at 2^62 changes no result: c is at most 2^31 in magnitude, so the quotient would
    // saturate anyway.
    if (c == 0 || mag >= (static_cast<__int128>(1) << 62)) return negative ? kMin : kMax;
    return saturate(roundDiv(n, c));
}

int32_t sqrt64(uint32_t lo, int32_t hi) {
    if (hi < 0) return kMin;
    uint64_t n = (static_cast<uint64_t>(hi) << 32) | lo;
    // The floating root may be off by a step, so the loops below settle it on the floor: 15 gives
    // 3.
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return static_cast<int32_t>(r);
}

int32_t floorTo3(int32_t a) {
    if (a >= 0) return a - a % 3;
    // Works on the magnitude, rounded up: -4 gives -((4 + 2) / 3 * 3) = -6.
    return -((-a + 2) / 3 * 3);
}

int32_t ceilTo3(int32_t a) {
    if (a >= 0) return (a + 2) / 3 * 3;
    return -(-a - (-a) % 3);
}

void rotateBox(int r, int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    int32_t A = a, B = b, C = c, D = d;
    switch (r) {
    case 1: a = -C; b = -D; c = B; d = A; break;
    case 2: a = -B; b = -A; c = -D; d = -C; break;
    case 3: a = D; b = C; c = -A; d = -B; break;
    default: break;
    }
}

namespace {
// One byte for an empty request, so that null means failure.
void* heapAlloc(TextEngineAllocator*, size_t n) { return std::malloc(n ? n : 1); }
void* heapRealloc(TextEngineAllocator*, void* p, size_t n) { return std::realloc(p, n ? n : 1); }
void heapFree(TextEngineAllocator*, void* p) { std::free(p); }
int32_t heapQuery(TextEngineAllocator*, int32_t sw, intptr_t) { return sw >= 0 && sw <= 3 ? 1 : 0; }
TextEngineAllocator gHeapAllocator{heapAlloc, heapRealloc, heapFree, heapQuery};
} // namespace

TextEngineAllocator* defaultEngineAllocator() { return &gHeapAllocator; }

} // namespace qel::textengine

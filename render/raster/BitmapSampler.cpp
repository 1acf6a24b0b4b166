#include "render/raster/BitmapSampler.h"

#include "render/raster/RasterTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace coreplayer {

uint32_t bitmapPixelWord(const SamplerBitmap& b, int32_t x, int32_t y) {
    const uint8_t* row = b.pixels + int64_t(y) * b.rowBytes;
    switch (b.format) {
    case SamplerBitmap::kPalette: return b.colourTable ? b.colourTable[row[x]] : 0;
    case SamplerBitmap::kRgb555: {
        uint16_t v;
        std::memcpy(&v, row + int64_t(x) * 2, 2);
        return rgb555ToArgb(v);
    }
    case SamplerBitmap::kArgb: {
        uint32_t v;
        std::memcpy(&v, row + int64_t(x) * 4, 4);
        return v;
    }
    default: return 0;
    }
}

namespace {

inline uint32_t readWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t sourcePixel(const SamplerBitmap& b, int32_t x, int32_t y) { return bitmapPixelWord(b, x, y); }

inline WideColor wide(uint32_t argb) {
    return {uint16_t(argb & 255), uint16_t((argb >> 8) & 255), uint16_t((argb >> 16) & 255), uint16_t(argb >> 24)};
}

int32_t wrapIndex(int64_t i, int32_t size) {
    int64_t m = i % size;
    return int32_t(m < 0 ? m + size : m);
}

// Float to int truncated toward zero, saturated (the conversion is undefined out of range).
inline int32_t truncateToInt(float f) {
    if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    return int32_t(f);
}

} // namespace

namespace {

// One row or column of a box footprint: the bitmap index it reads, its
// weight, how many times the footprint covers it (once per period of a
// repeating fill, once per index past the edge of a clamped one) and
// whether it is the footprint's first or last.
struct BoxTap {
    int32_t index;
    uint32_t weight;
    uint64_t count;
    bool edge;
};

// The taps of the footprint lo .. hi (inclusive) along a side of size
// pixels: a clamped fill takes the indices outside the bitmap as its edge
// pixels, a repeating one wraps them; either way the indices the footprint
// covers more than once are counted, not walked, so the work stays within
// the bitmap's size however small the fill is drawn.
void boxTaps(int64_t lo, int64_t hi, uint32_t firstW, uint32_t lastW, int32_t size, bool clipped,
             std::vector<BoxTap>& out) {
    out.clear();
    auto place = [&](int64_t i) {
        return clipped ? int32_t(std::clamp<int64_t>(i, 0, size - 1)) : wrapIndex(i, size);
    };
    out.push_back({place(lo), firstW, 1, true});
    if (hi == lo)
        return;
    out.push_back({place(hi), lastW, 1, true});
    if (hi - lo < 2)
        return;
    const int64_t innerLo = lo + 1, innerHi = hi - 1;
    if (clipped) {
        if (innerLo < 0)
            out.push_back({0, 256u, uint64_t(std::min<int64_t>(innerHi, -1) - innerLo + 1), false});
        for (int64_t i = std::max<int64_t>(innerLo, 0), last = std::min<int64_t>(innerHi, size - 1); i <= last; ++i)
            out.push_back({int32_t(i), 256u, 1, false});
        if (innerHi >= size)
            out.push_back({size - 1, 256u, uint64_t(innerHi - std::max<int64_t>(innerLo, size) + 1), false});
        return;
    }
    const uint64_t inner = uint64_t(innerHi - innerLo + 1);
    const uint64_t full = inner / uint64_t(size), rest = inner % uint64_t(size);
    const int32_t first = wrapIndex(innerLo, size);
    for (int32_t k = 0; k < size && (full > 0 || uint64_t(k) < rest); ++k)
        out.push_back({int32_t((int64_t(first) + k) % size), 256u, full + (uint64_t(k) < rest ? 1 : 0), false});
}

} // namespace

void BitmapFill::sampleBoxFiltered(const BoxFilterSpan& span, int32_t& sx, int32_t& sy, int32_t count, WideColor* dest) {
    const SamplerBitmap* b = span.bitmap;
    const int64_t w = std::max(std::llabs(int64_t{span.dxdx}), std::llabs(int64_t{span.dxdy}));
    const int64_t h = std::max(std::llabs(int64_t{span.dydx}), std::llabs(int64_t{span.dydy}));
    if (w <= 0x10000 && h <= 0x10000) return;
    if (!b || b->width <= 0 || b->height <= 0 || !b->pixels) return;
    const bool readable = b->format != SamplerBitmap::kVideo;
    // Reused from span to span (bands may sample on several threads).
    thread_local std::vector<BoxTap> rows, cols;
    int64_t x = sx, y = sy;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t c0 = x >> 16, c1 = (x + w) >> 16, r0 = y >> 16, r1 = (y + h) >> 16;
        const uint32_t firstCw = 255 - uint32_t((x >> 8) & 255), lastCw = uint32_t(((x + w) >> 8) & 255);
        const uint32_t firstRw = 255 - uint32_t((y >> 8) & 255), lastRw = uint32_t(((y + h) >> 8) & 255);
        // The steps are int32, so a footprint spans at most 2^15 + 1 columns
        // and rows: 64-bit sums hold any of them.
        uint64_t weights = 0, sb = 0, sg = 0, sr = 0, sa = 0;
        auto add = [&](uint32_t p, uint64_t n) {
            weights += n;
            sb += n * (p & 255);
            sg += n * ((p >> 8) & 255);
            sr += n * ((p >> 16) & 255);
            sa += n * (p >> 24);
        };
        if (c1 - c0 >= b->width || r1 - r0 >= b->height) {
            // A footprint wider or higher than the bitmap: each index weighed
            // as often as the footprint covers it.
            boxTaps(r0, r1, firstRw, lastRw, b->height, span.clipped, rows);
            boxTaps(c0, c1, firstCw, lastCw, b->width, span.clipped, cols);
            for (const BoxTap& r : rows)
                for (const BoxTap& c : cols) {
                    uint32_t wt = r.edge ? (c.weight * r.weight) >> 8 : c.weight;
                    uint32_t p = readable ? sourcePixel(*b, c.index, r.index) : 0;
                    if ((p >> 24) == 0 && span.blendMode == 0) continue;
                    add(p, uint64_t(wt) * r.count * c.count);
                }
        } else {
            for (int64_t r = r0; r <= r1; ++r) {
                uint32_t rw = r == r0 ? firstRw : (r == r1 ? lastRw : 256);
                bool edgeRow = r == r0 || r == r1;
                int32_t row = span.clipped ? int32_t(std::clamp<int64_t>(r, 0, b->height - 1)) : wrapIndex(r, b->height);
                for (int64_t c = c0; c <= c1; ++c) {
                    uint32_t cw = c == c0 ? firstCw : (c == c1 ? lastCw : 256);
                    uint32_t wt = edgeRow ? (cw * rw) >> 8 : cw;
                    int32_t col = span.clipped ? int32_t(std::clamp<int64_t>(c, 0, b->width - 1)) : wrapIndex(c, b->width);
                    uint32_t p = readable ? sourcePixel(*b, col, row) : 0;
                    if ((p >> 24) == 0 && span.blendMode == 0) continue;
                    add(p, wt);
                }
            }
        }
        WideColor& out = dest[i];
        if (sa != 0) {
            auto channel = [weights](uint64_t s) -> uint16_t {
                if (weights >= 65536) return uint16_t(s / weights);
                // Rounded up, so that a flat region keeps its value (255 stays 255).
                uint64_t r = (0x1000000 + weights - 1) / weights;
                return uint16_t((r * s) >> 24);
            };
            out = {channel(sb), channel(sg), channel(sr), channel(sa)};
        } else if (span.blendMode != 0 && weights != 0) {
            out = {0, 0, 0, 0};
        } else {
            int32_t col = int32_t(std::clamp<int64_t>(x >> 16, 0, b->width - 1));
            int32_t row = int32_t(std::clamp<int64_t>(y >> 16, 0, b->height - 1));
            out = wide(readable ? sourcePixel(*b, col, row) : 0);
        }
        x = int32_t(uint32_t(x) + uint32_t(span.dxdx));
        y = int32_t(uint32_t(y) + uint32_t(span.dydx));
    }
    sx = int32_t(x);
    sy = int32_t(y);
}

void PerspectiveFill::startSpan(const PerspectiveFillRecord& r, float x, float y, ProjectiveSpanParams& out) {
    float px = x + r.offsetX, py = y + r.offsetY;
    out = ProjectiveSpanParams{};
    out.u = r.planes[0][0] * px + r.planes[0][1] * py + r.planes[0][2];
    out.v = r.planes[1][0] * px + r.planes[1][1] * py + r.planes[1][2];
    out.w = r.planes[2][0] * px + r.planes[2][1] * py + r.planes[2][2];
    out.du = r.planes[0][0];
    out.dv = r.planes[1][0];
    out.dw = r.planes[2][0];
    out.maxU = r.maxU;
    out.maxV = r.maxV;
}

namespace {

struct Address {
    int32_t column, row, fx, fy;
};

// Source pixel and 8-bit fractions for one projected position.
inline Address address(int32_t su, int32_t sv, int32_t maxU, int32_t maxV, bool smooth, bool repeat) {
    int64_t u, v;
    if (repeat) {
        u = int64_t(su & 0xFFFF) * maxU;
        v = int64_t(sv & 0xFFFF) * maxV;
    } else {
        u = std::clamp<int64_t>(su, 0, std::max(maxU, 0));
        v = std::clamp<int64_t>(sv, 0, std::max(maxV, 0));
    }
    if (!smooth) return {int32_t((u + 0x7FFF) >> 16), int32_t((v + 0x7FFF) >> 16), 0, 0};
    return {int32_t(u >> 16), int32_t(v >> 16), int32_t((u >> 8) & 255), int32_t((v >> 8) & 255)};
}

// The position of the next pixel of a span, which then steps on; false when
// it is not finite.
inline bool step(ProjectiveSpanParams& p, bool smooth, bool repeat, Address& a) {
    float r = 1.0f / p.w;
    float fu = p.u * r, fv = p.v * r;
    p.u += p.du;
    p.v += p.dv;
    p.w += p.dw;
    if (!std::isfinite(fu) || !std::isfinite(fv)) return false;
    a = address(truncateToInt(fu), truncateToInt(fv), p.maxU, p.maxV, smooth, repeat);
    return true;
}

// The plain form: each pixel's four neighbours blended channel by channel.
template <typename Read>
void samplePerspectivePlain(ProjectiveSpanParams& p, int32_t count, WideColor* dest, bool smooth, bool repeat,
                            Read read) {
    for (int32_t i = 0; i < count; ++i) {
        Address a;
        if (!step(p, smooth, repeat, a)) {
            dest[i] = {0, 0, 0, 0};
            continue;
        }
        if (!smooth) {
            dest[i] = wide(read(a.column, a.row));
            continue;
        }
        uint32_t p00 = read(a.column, a.row), p10 = read(a.column + 1, a.row);
        uint32_t p01 = read(a.column, a.row + 1), p11 = read(a.column + 1, a.row + 1);
        uint16_t ch[4];
        for (int s = 0; s < 4; ++s) {
            int32_t c00 = (p00 >> (8 * s)) & 255, c10 = (p10 >> (8 * s)) & 255;
            int32_t c01 = (p01 >> (8 * s)) & 255, c11 = (p11 >> (8 * s)) & 255;
            int32_t top = c00 * 256 + (c10 - c00) * a.fx;
            int32_t bottom = c01 * 256 + (c11 - c01) * a.fx;
            ch[s] = uint16_t((top * 256 + (bottom - top) * a.fy) >> 16);
        }
        dest[i] = {ch[0], ch[1], ch[2], ch[3]};
    }
}

// A word's four channels in the 16-bit lanes of a 64-bit word.
inline uint64_t lanes16(uint32_t p) {
    const uint64_t v = p;
    return (v & 0xFF) | (v & 0xFF00) << 8 | (v & 0xFF0000) << 16 | (v & 0xFF000000) << 24;
}

// The plain blend's integers, c00 * 256 + (c10 - c00) * fx being c00 * (256
// - fx) + c10 * fx: the first step (at most 255 * 256) in 16-bit lanes, all
// four channels at once; the second (below 2^24) in 32-bit lanes, two at once.
inline WideColor blend4(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int32_t fx, int32_t fy) {
    const uint64_t gx = uint64_t(256 - fx), ex = uint64_t(fx);
    const uint64_t top = lanes16(p00) * gx + lanes16(p10) * ex, bottom = lanes16(p01) * gx + lanes16(p11) * ex;
    constexpr uint64_t kEven = 0x0000FFFF0000FFFFull;
    const uint64_t gy = uint64_t(256 - fy), ey = uint64_t(fy);
    const uint64_t even = (top & kEven) * gy + (bottom & kEven) * ey;               // blue, red
    const uint64_t odd = ((top >> 16) & kEven) * gy + ((bottom >> 16) & kEven) * ey; // green, alpha
    return {uint16_t((even >> 16) & 0xFF), uint16_t((odd >> 16) & 0xFF), uint16_t((even >> 48) & 0xFF),
            uint16_t((odd >> 48) & 0xFF)};
}

// The same pixels as the plain form with cheaper blending: four equal
// neighbours give their colour (the blend's result), others blend in lanes.
template <typename Read>
void samplePerspective(ProjectiveSpanParams& p, int32_t count, WideColor* dest, bool smooth, bool repeat, Read read) {
    for (int32_t i = 0; i < count; ++i) {
        Address a;
        if (!step(p, smooth, repeat, a)) {
            dest[i] = {0, 0, 0, 0};
            continue;
        }
        const uint32_t p00 = read(a.column, a.row);
        if (!smooth) {
            dest[i] = wide(p00);
            continue;
        }
        const uint32_t p10 = read(a.column + 1, a.row), p01 = read(a.column, a.row + 1),
                       p11 = read(a.column + 1, a.row + 1);
        if (((p00 ^ p10) | (p00 ^ p01) | (p00 ^ p11)) == 0)
            dest[i] = wide(p00);
        else
            dest[i] = blend4(p00, p10, p01, p11, a.fx, a.fy);
    }
}

} // namespace

void PerspectiveFill::sample32(ProjectiveSpanParams& params, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                               WideColor* dest, bool smooth, bool repeat) {
    samplePerspective(params, count, dest, smooth, repeat, [pixels, rowBytes](int32_t x, int32_t y) {
        return readWord(pixels + int64_t(y) * rowBytes + int64_t(x) * 4);
    });
}

void PerspectiveFill::sample32Plain(ProjectiveSpanParams& params, const uint8_t* pixels, int32_t rowBytes,
                                    int32_t count, WideColor* dest, bool smooth, bool repeat) {
    samplePerspectivePlain(params, count, dest, smooth, repeat, [pixels, rowBytes](int32_t x, int32_t y) {
        return readWord(pixels + int64_t(y) * rowBytes + int64_t(x) * 4);
    });
}

void PerspectiveFill::sample16(ProjectiveSpanParams& params, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                               WideColor* dest, bool smooth, bool repeat) {
    samplePerspective(params, count, dest, smooth, repeat, [pixels, rowBytes](int32_t x, int32_t y) {
        uint16_t v;
        std::memcpy(&v, pixels + int64_t(y) * rowBytes + int64_t(x) * 2, 2);
        return rgb555ToArgb(v);
    });
}

} // namespace coreplayer

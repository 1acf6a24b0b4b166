#include "render/raster/BitmapFillProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define QEL_BITMAP_AVX2 1
#endif

#include "render/raster/BlendModes.h"
#include "render/raster/ColourTable.h"
#include "render/raster/GradientFill.h"
#include "render/raster/HalfSizeLevels.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/RasterTables.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

namespace {

// What build() works out once per fill.
struct BitmapSamplerState {
    RFillBitmap* source = nullptr;
    const SamplerBitmap* bitmap = nullptr;
    MATRIX map{};             // device pixels to 16.16 bitmap positions
    int32_t du0 = 0, dv0 = 0; // start offsets: pixel centres
    bool smooth = false;
    bool clipped = false;
    bool forceOpaque = false; // a bitmap without alpha is drawn opaque whatever its alpha bytes
    BoxFilterSpan box{};
    bool useBox = false;
    bool hasTable = false;
    ColourTable table;
    std::shared_ptr<HalfSizeChain> levels; // keeps a reduced bitmap's level alive
};

BitmapSamplerState* stateOf(RColor* c) {
    RBitmapFill* f = c->bitmapFill();
    return f ? static_cast<BitmapSamplerState*>(f->samplerState) : nullptr;
}

inline WideColor wideOf(uint32_t w) {
    return WideColor{uint16_t(w & 255), uint16_t((w >> 8) & 255), uint16_t((w >> 16) & 255), uint16_t(w >> 24)};
}

template <int Format>
inline WideColor fetch(const SamplerBitmap& b, int32_t x, int32_t y) {
    const uint8_t* row = b.pixels + static_cast<ptrdiff_t>(y) * b.rowBytes;
    if constexpr (Format == SamplerBitmap::kPalette) {
        return b.colourTable ? wideOf(b.colourTable[row[x]]) : WideColor{0, 0, 0, 0};
    } else if constexpr (Format == SamplerBitmap::kRgb555) {
        uint16_t v;
        std::memcpy(&v, row + static_cast<ptrdiff_t>(x) * 2, 2);
        return WideColor{expand5[v & 31], expand5[(v >> 5) & 31], expand5[(v >> 10) & 31], 255};
    } else {
        uint32_t v;
        std::memcpy(&v, row + static_cast<ptrdiff_t>(x) * 4, 4);
        return wideOf(v);
    }
}

inline int64_t floorMod(int64_t v, int64_t m) {
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

inline int32_t clampIndex(int64_t i, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(i, 0, size - 1)); }

inline WideColor bilinear(const WideColor& c00, const WideColor& c10, const WideColor& c01, const WideColor& c11,
                          uint32_t fx, uint32_t fy) {
    uint32_t w00 = (256 - fy) * (256 - fx) >> 8, w10 = fx * (256 - fy) >> 8, w01 = fy * (256 - fx) >> 8;
    uint32_t w11 = 256 - w00 - w10 - w01;
    auto ch = [&](uint16_t WideColor::*m) {
        return static_cast<uint16_t>((w00 * (c00.*m) + w10 * (c10.*m) + w01 * (c01.*m) + w11 * (c11.*m)) >> 8);
    };
    return WideColor{ch(&WideColor::blue), ch(&WideColor::green), ch(&WideColor::red), ch(&WideColor::alpha)};
}

// bilinear() on packed words: two channels per multiply, each lane's sum of
// four weighted channels stays below 2^16, so the lanes never carry into
// each other and the result is bilinear()'s, channel for channel.
inline uint32_t bilinearWord(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
    uint32_t w00 = (256 - fy) * (256 - fx) >> 8, w10 = fx * (256 - fy) >> 8, w01 = fy * (256 - fx) >> 8;
    uint32_t w11 = 256 - w00 - w10 - w01;
    const uint32_t m = 0x00ff00ffu;
    uint32_t rb = ((c00 & m) * w00 + (c10 & m) * w10 + (c01 & m) * w01 + (c11 & m) * w11) >> 8 & m;
    uint32_t ag = (((c00 >> 8) & m) * w00 + ((c10 >> 8) & m) * w10 + ((c01 >> 8) & m) * w01 + ((c11 >> 8) & m) * w11) >> 8 & m;
    return rb | ag << 8;
}

inline uint32_t word32(const SamplerBitmap& b, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, b.pixels + static_cast<ptrdiff_t>(y) * b.rowBytes + static_cast<ptrdiff_t>(x) * 4, 4);
    return v;
}

// One row of samples from (u, v) in 16.16 bitmap units, stepping (du, dv).
template <int Format, bool Smooth, bool Clipped>
void sampleLoop(const SamplerBitmap& b, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n, WideColor* out) {
    const int32_t W = b.width, H = b.height;
    const int64_t W16 = int64_t(W) << 16, H16 = int64_t(H) << 16;
    if constexpr (!Clipped) {
        u = floorMod(u, W16);
        v = floorMod(v, H16);
    }
    if constexpr (!Smooth && !Clipped && Format == SamplerBitmap::kArgb) {
        // Unscaled rows along the bitmap convert whole runs of pixels.
        if (du == 0x10000 && dv == 0) {
            int32_t x = static_cast<int32_t>(u >> 16), y = static_cast<int32_t>(v >> 16);
            const uint32_t* row = reinterpret_cast<const uint32_t*>(b.pixels + static_cast<ptrdiff_t>(y) * b.rowBytes);
            for (int32_t i = 0; i < n;) {
                int32_t run = std::min(n - i, W - x);
                unpackPixels32(out + i, row + x, run);
                i += run;
                x = 0;
            }
            return;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (!Smooth) {
            int32_t x = Clipped ? clampIndex(u >> 16, W) : static_cast<int32_t>(u >> 16);
            int32_t y = Clipped ? clampIndex(v >> 16, H) : static_cast<int32_t>(v >> 16);
            out[i] = fetch<Format>(b, x, y);
        } else {
            int64_t ix = u >> 16, iy = v >> 16;
            uint32_t fx = static_cast<uint32_t>(u >> 8) & 255, fy = static_cast<uint32_t>(v >> 8) & 255;
            int32_t x0, x1, y0, y1;
            if constexpr (Clipped) {
                x0 = clampIndex(ix, W), x1 = clampIndex(ix + 1, W);
                y0 = clampIndex(iy, H), y1 = clampIndex(iy + 1, H);
            } else {
                x0 = static_cast<int32_t>(ix), x1 = x0 + 1 == W ? 0 : x0 + 1;
                y0 = static_cast<int32_t>(iy), y1 = y0 + 1 == H ? 0 : y0 + 1;
            }
            if constexpr (Format == SamplerBitmap::kArgb)
                out[i] = wideOf(bilinearWord(word32(b, x0, y0), word32(b, x1, y0), word32(b, x0, y1), word32(b, x1, y1), fx, fy));
            else
                out[i] = bilinear(fetch<Format>(b, x0, y0), fetch<Format>(b, x1, y0), fetch<Format>(b, x0, y1),
                                  fetch<Format>(b, x1, y1), fx, fy);
        }
        u += du;
        v += dv;
        if constexpr (!Clipped) {
            if (u < 0 || u >= W16) u = floorMod(u, W16);
            if (v < 0 || v >= H16) v = floorMod(v, H16);
        }
    }
}

using SampleLoop = void (*)(const SamplerBitmap&, int64_t, int64_t, int64_t, int64_t, int32_t, WideColor*);

template <int Format>
SampleLoop pickLoop(bool smooth, bool clipped) {
    if (smooth) return clipped ? sampleLoop<Format, true, true> : sampleLoop<Format, true, false>;
    return clipped ? sampleLoop<Format, false, true> : sampleLoop<Format, false, false>;
}

SampleLoop loopFor(int format, bool smooth, bool clipped) {
    switch (format) {
    case SamplerBitmap::kPalette: return pickLoop<SamplerBitmap::kPalette>(smooth, clipped);
    case SamplerBitmap::kRgb555: return pickLoop<SamplerBitmap::kRgb555>(smooth, clipped);
    case SamplerBitmap::kArgb: return pickLoop<SamplerBitmap::kArgb>(smooth, clipped);
    default: return nullptr;
    }
}

int32_t nearestInt(double v) { return static_cast<int32_t>(std::lround(v)); }

} // namespace

BitmapFillProcs& BitmapFillProcs::standard() {
    static BitmapFillProcs procs;
    return procs;
}

namespace {
// |v| without the overflow of std::abs at INT32_MIN (degenerate matrices).
int64_t magnitude(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }
} // namespace

void nearestSampleOffset(const MATRIX& m, bool modern, int32_t& du, int32_t& dv) {
    du = dv = 0;
    if (!modern) return;
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    du = std::min({m.a, m.c, 0}) + nearestInt(std::sqrt(a * a + c * c) / 2);
    dv = std::min({m.b, m.d, 0}) + nearestInt(std::sqrt(b * b + d * d) / 2);
}

bool BitmapFillProcs::build(RColor* c) {
    RBitmapFill* f = c->bitmapFill();
    RRasterizer* owner = c->owner;
    if (!f || !f->bitmap || !owner || f->deviceToBitmap.mode != 2) return false;
    // More than two bitmap pixels a device pixel along the shorter way: the
    // bitmap's half-size levels are drawn instead, at the halved mapping.
    auto sq = [](int32_t p, int32_t q) { return double(p) * p + double(q) * q; };
    const MATRIX& m0 = f->deviceToBitmap;
    const double h0 = std::sqrt(std::min({sq(m0.a, m0.c), sq(m0.b, m0.d), sq(m0.a, m0.b), sq(m0.c, m0.d)}));
    auto halve = [](MATRIX& r) { r.a /= 2, r.b /= 2, r.c /= 2, r.d /= 2, r.tx /= 2, r.ty /= 2; };
    auto s = std::make_unique<BitmapSamplerState>();
    s->map = f->deviceToBitmap;
    const SamplerBitmap* b = nullptr;
    int32_t fullWidth = 0, fullHeight = 0;
    if (h0 > double(0x1ffff) && f->bitmap->offersHalfSize() && f->bitmap->scaledDecodeSize(fullWidth, fullHeight)) {
        // An image not decoded yet: its level is decoded straight at its size.
        int wanted = 0;
        for (double h = h0; h > double(0x1ffff); h /= 2) wanted++;
        if (int k = halfSizeDepth(fullWidth, fullHeight, wanted)) {
            s->levels = halfSizeChainFor(*f->bitmap, fullWidth, fullHeight);
            b = s->levels->scaledLevel(*f->bitmap, fullWidth, fullHeight, k);
            if (b) {
                s->bitmap = b;
                for (int i = 0; i < k; i++) halve(s->map);
            } else {
                s->levels.reset();
            }
        }
    }
    if (!b) {
        b = f->bitmap->lockPixels();
        if (!b || !b->pixels || b->width <= 0 || b->height <= 0 || !loopFor(b->format, false, false)) {
            f->bitmap->unlockPixels();
            return false;
        }
        s->source = f->bitmap;
        s->bitmap = b;
    }
    if (s->source && reducibleFormat(b->format) && f->bitmap->offersHalfSize()) {
        MATRIX& r = s->map;
        double h = h0;
        for (int level = 1; h > double(0x1ffff); level++) {
            if (!s->levels)
                s->levels = halfSizeChainFor(*f->bitmap, *b);
            const SamplerBitmap* half = s->levels->level(*b, level);
            if (!half)
                break;
            s->bitmap = half;
            halve(r);
            h /= 2;
        }
    }
    b = s->bitmap;
    s->clipped = (f->fillType & 1) != 0;
    s->forceOpaque = !f->bitmap->hasAlpha();
    const MATRIX& m = s->map;
    const double a = m.a, bb = m.b, cc = m.c, d = m.d;
    const bool modern = owner->swfVersion >= 8;
    const bool wantSmooth = (f->fillType & 2) == 0 && (owner->qualityFlags & 1);
    const bool exact = std::abs(magnitude(m.a) - 0x10000) <= 15 && m.b == 0 && m.c == 0;
    const bool fractional = (m.tx & 0xffff) != 0 || (m.ty & 0xffff) != 0;
    s->smooth = wantSmooth && (!exact || (modern && fractional));
    // Shrunk bitmaps average their whole footprint at the highest quality:
    // the box starts where the device pixel's footprint does.
    const bool shrinks = std::max(magnitude(m.a), magnitude(m.c)) > 0x10000 ||
                         std::max(magnitude(m.b), magnitude(m.d)) > 0x10000;
    if (modern && (owner->qualityFlags & 4) && s->smooth && shrinks) {
        // Two negative terms of a huge matrix can pass the int range.
        auto footprint = [](int32_t p, int32_t q) {
            const int64_t sum = int64_t(std::min(p, 0)) + std::min(q, 0);
            return int32_t(std::max<int64_t>(sum, INT32_MIN));
        };
        s->du0 = footprint(m.a, m.c);
        s->dv0 = footprint(m.b, m.d);
        s->useBox = true;
        s->box = BoxFilterSpan{b, s->clipped, c->blendMode, m.a, m.b, m.c, m.d};
    } else if (modern && s->smooth) {
        s->du0 = std::min({m.a, m.c, 0}) - nearestInt((65536.0 - std::sqrt(a * a + cc * cc)) / 2);
        s->dv0 = std::min({m.b, m.d, 0}) - nearestInt((65536.0 - std::sqrt(bb * bb + d * d)) / 2);
    } else if (modern) {
        nearestSampleOffset(m, true, s->du0, s->dv0);
    }
    if (ColourTable::needed(f->colorTransform, owner->swfVersion)) {
        s->table.build(f->colorTransform, owner->swfVersion, c->blendMode != 0);
        s->hasTable = true;
    }
    f->samplerState = s.release();
    f->blendProc = bitmapSpan;
    c->paintSolid = bitmapSpanDirect;
    c->paintBlend = c->blendMode ? bitmapSpan : bitmapSample;
    c->pixel = bitmapPixel;
    return true;
}

void BitmapFillProcs::release(RColor* c) {
    RBitmapFill* f = c->bitmapFill();
    if (!f || !f->samplerState) return;
    auto* s = static_cast<BitmapSamplerState*>(f->samplerState);
    if (s->source) s->source->unlockPixels();
    delete s;
    f->samplerState = nullptr;
}

void BitmapFillProcs::sampleRow(RColor* c, int32_t x, int32_t y, int32_t n, WideColor* out) {
    BitmapSamplerState* s = stateOf(c);
    if (!s || n <= 0) return;
    int32_t u, v;
    transformPointFixed(s->map, int64_t(x) << 16, int64_t(y) << 16, u, v);
    int64_t uu = int64_t(u) + s->du0, vv = int64_t(v) + s->dv0;
    if (s->useBox) {
        int32_t su = static_cast<int32_t>(std::clamp<int64_t>(uu, INT32_MIN, INT32_MAX));
        int32_t sv = static_cast<int32_t>(std::clamp<int64_t>(vv, INT32_MIN, INT32_MAX));
        BitmapFill::sampleBoxFiltered(s->box, su, sv, n, out);
    } else {
        loopFor(s->bitmap->format, s->smooth, s->clipped)(*s->bitmap, uu, vv, s->map.a, s->map.b, n, out);
    }
    if (s->forceOpaque)
        for (int32_t i = 0; i < n; ++i) out[i].alpha = 255;
    if (s->hasTable) s->table.apply(out, n);
}

namespace {
bool directWords = true;
bool wordRuns = true;
#if defined(QEL_BITMAP_AVX2)
bool wideVectors = __builtin_cpu_supports("avx2");
#else
bool wideVectors = false;
#endif

// How many pixels from position (u, v), stepping (du, dv), keep the sample
// and its neighbours inside the bitmap without wrapping or clamping: the
// whole-pixel part of the position stays below limitU and limitV.
int32_t insideRun(int64_t u, int64_t v, int64_t du, int64_t dv, int64_t limitU, int64_t limitV, int32_t n) {
    auto along = [n](int64_t p, int64_t dp, int64_t limit) -> int64_t {
        if (p < 0 || p >= limit) return 0;
        if (dp > 0) return (limit - 1 - p) / dp + 1;
        if (dp < 0) return p / -dp + 1;
        return n;
    };
    return static_cast<int32_t>(std::min<int64_t>({along(u, du, limitU), along(v, dv, limitV), n}));
}

// bilinearWord() for a run whose samples never wrap: both neighbours of a
// sample are the next word and the word a row below. Flat: the run stays on
// one bitmap row (no rotation or skew), so the rows and the vertical weight
// are the same for every sample.
// The weight pairs of every horizontal fraction for one vertical fraction
// (fy), ready to multiply; fy -1 while not made.
struct BilinearWeightTable {
    int32_t fy = -1;
#if defined(__SSE2__)
    // Runs of at least this many samples use the table.
    static constexpr int32_t kRun = 32;
    alignas(16) __m128i pairs[256][2];
    // Columns [lo, hi) of the bitmap row pair at `row` as the sampler
    // unpacks them: each column's top and bottom channels side by side in
    // 16-bit lanes. A row run reads most columns several times (or its
    // neighbour's, as the right column of the sample before), so each is
    // unpacked once. Bitmaps wider than kColumns unpack per sample.
    static constexpr int32_t kColumns = 512;
    const uint8_t* row = nullptr;
    int32_t lo = 0, hi = 0;
    alignas(16) __m128i columns[kColumns];
#endif
};

#if defined(QEL_BITMAP_AVX2)
// The unpacked-column loop of bilinearWordsInside() eight samples a step in
// 256-bit lanes: one load takes a sample's two columns side by side, one
// multiply-add their four weights, and the halves add up to the same lane
// sums (below 2^16, so packing before the shift loses nothing). count is a
// multiple of 8; u moves past the samples made.
#pragma GCC push_options
#pragma GCC target("avx2")
// The weight table (see bilinearWordsInside()) for vertical fraction fy,
// sixteen horizontal fractions a step: each entry's two weight pairs made
// as the 128-bit form makes them and stored with one 256-bit store.
void buildWeightTableAvx2(__m128i (*table)[2], int32_t fyv) {
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i fy = _mm256_set1_epi16(static_cast<short>(fyv)), gy = _mm256_sub_epi16(full, fy);
    const __m256i step = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int f0 = 0; f0 < 256; f0 += 16) {
        const __m256i fx = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(f0)), step);
        const __m256i gx = _mm256_sub_epi16(full, fx);
        const __m256i w00 = _mm256_or_si256(_mm256_srli_epi16(_mm256_mullo_epi16(gx, gy), 8),
                                            _mm256_slli_epi16(_mm256_mulhi_epu16(gx, gy), 8));
        const __m256i w10 = _mm256_srli_epi16(_mm256_mullo_epi16(fx, gy), 8);
        const __m256i w01 = _mm256_srli_epi16(_mm256_mullo_epi16(gx, fy), 8);
        const __m256i w11 = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_sub_epi16(full, w00), w10), w01);
        // Per 128-bit half, fractions 0-3 (lo) and 4-7 (hi) of the half's eight.
        const __m256i leftLo = _mm256_unpacklo_epi16(w00, w01), leftHi = _mm256_unpackhi_epi16(w00, w01);
        const __m256i rightLo = _mm256_unpacklo_epi16(w10, w11), rightHi = _mm256_unpackhi_epi16(w10, w11);
        // Four fractions each: their left pairs, then their right pairs.
        const __m256i quads[4] = {_mm256_permute2x128_si256(leftLo, rightLo, 0x20), _mm256_permute2x128_si256(leftHi, rightHi, 0x20),
                                  _mm256_permute2x128_si256(leftLo, rightLo, 0x31), _mm256_permute2x128_si256(leftHi, rightHi, 0x31)};
        for (int q = 0; q < 4; ++q) {
            __m256i* t = reinterpret_cast<__m256i*>(table[f0 + 4 * q]);
            _mm256_storeu_si256(t, _mm256_shuffle_epi32(quads[q], 0x00));
            _mm256_storeu_si256(t + 1, _mm256_shuffle_epi32(quads[q], 0x55));
            _mm256_storeu_si256(t + 2, _mm256_shuffle_epi32(quads[q], 0xaa));
            _mm256_storeu_si256(t + 3, _mm256_shuffle_epi32(quads[q], 0xff));
        }
    }
}

int32_t bilinearColumnsAvx2(const __m128i* cols, const __m128i (*table)[2], int64_t& u, int64_t du, int32_t count,
                            uint32_t* out, uint32_t orMask) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(orMask));
    const uint8_t* const colBytes = reinterpret_cast<const uint8_t*>(cols);
    const uint8_t* const weightBytes = reinterpret_cast<const uint8_t*>(table);
    // Each sample's two byte offsets, into the columns and into the weight
    // table, worked out eight samples a step in 32-bit lanes ahead of the
    // samples: a sampled position lies below kColumns << 16 (2^25), so its
    // low 32 bits hold it whole. One word a sample: the column offset
    // (x >> 16) * 16 in the low half, the weight offset ((x >> 8) & 255) * 32
    // in the high half. Reading them back costs fewer instructions than
    // taking every position apart where it is sampled.
    constexpr int32_t kChunk = 256;
    alignas(32) uint32_t offsets[kChunk];
    const uint32_t p0 = static_cast<uint32_t>(u), d = static_cast<uint32_t>(du);
    __m256i P = _mm256_setr_epi32(int(p0), int(p0 + d), int(p0 + 2 * d), int(p0 + 3 * d), int(p0 + 4 * d),
                                  int(p0 + 5 * d), int(p0 + 6 * d), int(p0 + 7 * d));
    const __m256i step = _mm256_set1_epi32(static_cast<int>(d * 8u));
    const __m256i colMask = _mm256_set1_epi32(0x1ff0), weightMask = _mm256_set1_epi32(0x1fe00000);
    for (int32_t done = 0; done < count; done += kChunk) {
        const int32_t m = std::min(kChunk, count - done);
        for (int32_t i = 0; i < m; i += 8) {
            const __m256i c = _mm256_and_si256(_mm256_srli_epi32(P, 12), colMask);
            const __m256i w = _mm256_and_si256(_mm256_slli_epi32(P, 13), weightMask);
            _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + i), _mm256_or_si256(c, w));
            P = _mm256_add_epi32(P, step);
        }
        uint32_t* const dest = out + done;
        for (int32_t i = 0; i < m; i += 8) {
            const uint32_t* o = offsets + i;
            auto column = [&](int k) {
                const uint32_t e = o[k];
                const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightBytes + (e >> 16)));
                const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colBytes + (e & 0xffff)));
                return _mm256_madd_epi16(c, w);
            };
            // [a's low + high half | b's low + high half]
#define QEL_HALVES(a, b) _mm256_add_epi32(_mm256_blend_epi32(a, b, 0xf0), _mm256_permute2x128_si256(a, b, 0x21))
            const __m256i c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
            const __m256i c4 = column(4), c5 = column(5), c6 = column(6), c7 = column(7);
            const __m256i s04 = QEL_HALVES(c0, c4), s15 = QEL_HALVES(c1, c5), s26 = QEL_HALVES(c2, c6), s37 = QEL_HALVES(c3, c7);
#undef QEL_HALVES
            const __m256i lo = _mm256_srli_epi16(_mm256_packus_epi32(s04, s15), 8);
            const __m256i hi = _mm256_srli_epi16(_mm256_packus_epi32(s26, s37), 8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), alpha));
        }
    }
    u += int64_t(count) * du;
    return count;
}
#pragma GCC pop_options
#endif

template <bool Flat>
void bilinearWordsInside(const SamplerBitmap& b, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n,
                         uint32_t* out, uint32_t orMask, BilinearWeightTable* weights = nullptr) {
    const uint8_t* base = b.pixels;
    const ptrdiff_t stride = b.rowBytes;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_cvtsi32_si128(static_cast<int>(orMask));
    int32_t i = 0;
    if (n >= 4) {
        // Four samples at a time. The fractions only need bits 8..15 of the
        // positions, which 32-bit lanes keep whatever they wrap to.
        const __m128i full = _mm_set1_epi16(256), low = _mm_set1_epi32(255), alpha4 = _mm_set1_epi32(static_cast<int>(orMask));
        auto lanes = [](int64_t p, int64_t dp) {
            uint32_t p0 = uint32_t(p), d = uint32_t(dp);
            return _mm_setr_epi32(int(p0), int(p0 + d), int(p0 + 2 * d), int(p0 + 3 * d));
        };
        __m128i U = lanes(u, du), V = lanes(v, dv);
        const __m128i dU = _mm_set1_epi32(int(uint32_t(du) * 4u)), dV = _mm_set1_epi32(int(uint32_t(dv) * 4u));
        const uint8_t* flatRow = base + (v >> 16) * stride;
        // One sample's channel sums: the top and bottom neighbour of each
        // column side by side in 16-bit lanes, times that column's two
        // weights and added pairwise in one step. Every sum stays below 2^16,
        // as in bilinearWord().
        auto sample = [&](const uint8_t* q, __m128i wLeft, __m128i wRight) {
            __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
            __m128i b2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + stride));
            __m128i tb = _mm_unpacklo_epi8(t, b2);
            __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(tb, zero), wLeft),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(tb, zero), wRight));
            return _mm_srli_epi32(sum, 8);
        };
        if constexpr (Flat) {
            if (weights && n >= BilinearWeightTable::kRun) {
                // One vertical fraction for the whole row: the weight pairs of
                // all 256 horizontal fractions, made once a row, cost less than
                // working them out per sample.
                const int32_t fyv = static_cast<int32_t>(static_cast<uint32_t>(v >> 8) & 255);
                auto& table = weights->pairs;
                if (weights->fy != fyv) {
                    weights->fy = fyv;
#if defined(QEL_BITMAP_AVX2)
                    if (wideVectors)
                        buildWeightTableAvx2(table, fyv);
                    else
#endif
                    {
                    const __m128i fy = _mm_set1_epi16(static_cast<short>(fyv));
                    const __m128i gy = _mm_sub_epi16(full, fy);
                    for (int f0 = 0; f0 < 256; f0 += 8) {
                        const __m128i fx = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(f0)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
                        const __m128i gx = _mm_sub_epi16(full, fx);
                        __m128i w00 = _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(gx, gy), 8), _mm_slli_epi16(_mm_mulhi_epu16(gx, gy), 8));
                        __m128i w10 = _mm_srli_epi16(_mm_mullo_epi16(fx, gy), 8);
                        __m128i w01 = _mm_srli_epi16(_mm_mullo_epi16(gx, fy), 8);
                        __m128i w11 = _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(full, w00), w10), w01);
                        const __m128i left[2] = {_mm_unpacklo_epi16(w00, w01), _mm_unpackhi_epi16(w00, w01)};
                        const __m128i right[2] = {_mm_unpacklo_epi16(w10, w11), _mm_unpackhi_epi16(w10, w11)};
                        for (int h = 0; h < 2; ++h) {
                            __m128i* t = table[f0 + 4 * h];
                            t[0] = _mm_shuffle_epi32(left[h], 0x00), t[1] = _mm_shuffle_epi32(right[h], 0x00);
                            t[2] = _mm_shuffle_epi32(left[h], 0x55), t[3] = _mm_shuffle_epi32(right[h], 0x55);
                            t[4] = _mm_shuffle_epi32(left[h], 0xaa), t[5] = _mm_shuffle_epi32(right[h], 0xaa);
                            t[6] = _mm_shuffle_epi32(left[h], 0xff), t[7] = _mm_shuffle_epi32(right[h], 0xff);
                        }
                    }
                    }
                }
                const int32_t m = (n - i) / 4 * 4;
                const int64_t last = u + (m - 1) * du;
                // The columns these samples read, their right neighbours included.
                const int32_t from = static_cast<int32_t>(std::min(u, last) >> 16);
                const int32_t to = static_cast<int32_t>(std::max(u, last) >> 16) + 2;
                if (to <= BilinearWeightTable::kColumns) {
                    __m128i* cols = weights->columns;
                    if (weights->row != flatRow || to < weights->lo || from > weights->hi) {
                        weights->row = flatRow;
                        weights->lo = weights->hi = from;
                    }
                    auto unpack = [&](int32_t x0, int32_t x1) {
                        int32_t x = x0;
                        // Four columns a step: the rows' words interleaved
                        // byte by byte, then widened.
                        for (; x + 4 <= x1; x += 4) {
                            const uint8_t* q = flatRow + x * 4;
                            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + stride));
                            const __m128i lo = _mm_unpacklo_epi8(t, d), hi = _mm_unpackhi_epi8(t, d);
                            _mm_store_si128(cols + x, _mm_unpacklo_epi8(lo, zero));
                            _mm_store_si128(cols + x + 1, _mm_unpackhi_epi8(lo, zero));
                            _mm_store_si128(cols + x + 2, _mm_unpacklo_epi8(hi, zero));
                            _mm_store_si128(cols + x + 3, _mm_unpackhi_epi8(hi, zero));
                        }
                        for (; x < x1; ++x) {
                            const uint8_t* q = flatRow + x * 4;
                            uint32_t t, d;
                            std::memcpy(&t, q, 4);
                            std::memcpy(&d, q + stride, 4);
                            cols[x] = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t)),
                                                                          _mm_cvtsi32_si128(static_cast<int>(d))),
                                                        zero);
                        }
                    };
                    if (from < weights->lo) unpack(from, weights->lo), weights->lo = from;
                    if (to > weights->hi) unpack(weights->hi, to), weights->hi = to;
                    auto column = [&](int64_t p) {
                        const __m128i* w = table[static_cast<uint32_t>(p >> 8) & 255];
                        const __m128i* c = cols + (p >> 16);
                        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_load_si128(c), w[0]),
                                                            _mm_madd_epi16(_mm_load_si128(c + 1), w[1])),
                                              8);
                    };
#if defined(QEL_BITMAP_AVX2)
                    if (wideVectors) i += bilinearColumnsAvx2(cols, table, u, du, (n - i) / 8 * 8, out + i, orMask);
#endif
                    for (; i + 4 <= n; i += 4) {
                        __m128i r0 = column(u), r1 = column(u + du), r2 = column(u + 2 * du), r3 = column(u + 3 * du);
                        __m128i px = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(px, alpha4));
                        u += 4 * du;
                    }
                }
                auto one = [&](int64_t p) {
                    const __m128i* w = table[static_cast<uint32_t>(p >> 8) & 255];
                    return sample(flatRow + (p >> 16) * 4, w[0], w[1]);
                };
                for (; i + 4 <= n; i += 4) {
                    __m128i r0 = one(u), r1 = one(u + du), r2 = one(u + 2 * du), r3 = one(u + 3 * du);
                    __m128i px = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(px, alpha4));
                    u += 4 * du;
                }
                U = lanes(u, du);
            }
        }
        for (; i + 4 <= n; i += 4) {
            __m128i f = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(U, 8), low), _mm_and_si128(_mm_srli_epi32(V, 8), low));
            __m128i fx = f, fy = _mm_unpackhi_epi64(f, f);
            __m128i gx = _mm_sub_epi16(full, fx), gy = _mm_sub_epi16(full, fy);
            // gx * gy reaches 65536 (both fractions 0): its high half adds 256.
            __m128i w00 = _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(gx, gy), 8), _mm_slli_epi16(_mm_mulhi_epu16(gx, gy), 8));
            __m128i w10 = _mm_srli_epi16(_mm_mullo_epi16(fx, gy), 8);
            __m128i w01 = _mm_srli_epi16(_mm_mullo_epi16(gx, fy), 8);
            __m128i w11 = _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(full, w00), w10), w01);
            __m128i left = _mm_unpacklo_epi16(w00, w01), right = _mm_unpacklo_epi16(w10, w11);
            const uint8_t *q0, *q1, *q2, *q3;
            if constexpr (Flat) {
                q0 = flatRow + (u >> 16) * 4;
                q1 = flatRow + ((u + du) >> 16) * 4;
                q2 = flatRow + ((u + 2 * du) >> 16) * 4;
                q3 = flatRow + ((u + 3 * du) >> 16) * 4;
            } else {
                q0 = base + (v >> 16) * stride + (u >> 16) * 4;
                q1 = base + ((v + dv) >> 16) * stride + ((u + du) >> 16) * 4;
                q2 = base + ((v + 2 * dv) >> 16) * stride + ((u + 2 * du) >> 16) * 4;
                q3 = base + ((v + 3 * dv) >> 16) * stride + ((u + 3 * du) >> 16) * 4;
            }
            __m128i r0 = sample(q0, _mm_shuffle_epi32(left, 0x00), _mm_shuffle_epi32(right, 0x00));
            __m128i r1 = sample(q1, _mm_shuffle_epi32(left, 0x55), _mm_shuffle_epi32(right, 0x55));
            __m128i r2 = sample(q2, _mm_shuffle_epi32(left, 0xaa), _mm_shuffle_epi32(right, 0xaa));
            __m128i r3 = sample(q3, _mm_shuffle_epi32(left, 0xff), _mm_shuffle_epi32(right, 0xff));
            __m128i px = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(px, alpha4));
            U = _mm_add_epi32(U, dU);
            if constexpr (!Flat) V = _mm_add_epi32(V, dV);
            u += 4 * du;
            v += 4 * dv;
        }
    }
    for (; i < n; ++i, u += du, v += dv) {
        uint32_t fx = static_cast<uint32_t>(u >> 8) & 255, fy = static_cast<uint32_t>(v >> 8) & 255;
        uint32_t w00 = (256 - fy) * (256 - fx) >> 8, w10 = fx * (256 - fy) >> 8, w01 = fy * (256 - fx) >> 8;
        uint32_t w11 = 256 - w00 - w10 - w01;
        const uint8_t* p = base + (v >> 16) * stride + (u >> 16) * 4;
        // Channels as 16-bit lanes: weights below 257 and their sums below
        // 2^16 give bilinearWord()'s lane sums exactly.
        __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)), zero);
        __m128i w = _mm_cvtsi64_si128(static_cast<long long>(uint64_t(w00) | uint64_t(w10) << 16 | uint64_t(w01) << 32 |
                                                             uint64_t(w11) << 48));
        w = _mm_unpacklo_epi16(w, w);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, _mm_unpacklo_epi32(w, w)),
                                    _mm_mullo_epi16(bottom, _mm_unpackhi_epi32(w, w)));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), 8);
        out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(_mm_packus_epi16(sum, zero), alphaMask)));
    }
#else
    (void)weights;
    for (int32_t i = 0; i < n; ++i, u += du, v += dv) {
        uint32_t fx = static_cast<uint32_t>(u >> 8) & 255, fy = static_cast<uint32_t>(v >> 8) & 255;
        const uint8_t* p = base + (v >> 16) * stride + (u >> 16) * 4;
        uint32_t c00, c10, c01, c11;
        std::memcpy(&c00, p, 4);
        std::memcpy(&c10, p + 4, 4);
        std::memcpy(&c01, p + stride, 4);
        std::memcpy(&c11, p + stride + 4, 4);
        out[i] = bilinearWord(c00, c10, c01, c11, fx, fy) | orMask;
    }
#endif
}

// The bitmap's base and stride are copied out first: the stores into the
// target row could alias the bitmap's fields, which would reload them every
// sample. Four samples an iteration, their positions independent of each
// other, keep the loads in flight.
void nearestWordsInside(const SamplerBitmap& b, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n,
                        uint32_t* __restrict out, uint32_t orMask) {
    const uint8_t* const base = b.pixels;
    const ptrdiff_t stride = b.rowBytes;
    int32_t i = 0;
    if (dv == 0) {
        // Along one bitmap row.
        const uint32_t* const row = reinterpret_cast<const uint32_t*>(base + (v >> 16) * stride);
        for (; i + 4 <= n; i += 4, u += 4 * du) {
            const uint32_t p0 = row[u >> 16], p1 = row[(u + du) >> 16];
            const uint32_t p2 = row[(u + 2 * du) >> 16], p3 = row[(u + 3 * du) >> 16];
            out[i] = p0 | orMask, out[i + 1] = p1 | orMask, out[i + 2] = p2 | orMask, out[i + 3] = p3 | orMask;
        }
        for (; i < n; ++i, u += du) out[i] = row[u >> 16] | orMask;
        return;
    }
    auto at = [&](int64_t uu, int64_t vv) {
        uint32_t w;
        std::memcpy(&w, base + (vv >> 16) * stride + (uu >> 16) * 4, 4);
        return w;
    };
    for (; i + 4 <= n; i += 4, u += 4 * du, v += 4 * dv) {
        const uint32_t p0 = at(u, v), p1 = at(u + du, v + dv);
        const uint32_t p2 = at(u + 2 * du, v + 2 * dv), p3 = at(u + 3 * du, v + 3 * dv);
        out[i] = p0 | orMask, out[i + 1] = p1 | orMask, out[i + 2] = p2 | orMask, out[i + 3] = p3 | orMask;
    }
    for (; i < n; ++i, u += du, v += dv) out[i] = at(u, v) | orMask;
}
} // namespace

void setBitmapWordRuns(bool on) { wordRuns = on; }

void setBitmapDirectWords(bool on) { directWords = on; }

bool setBitmapWideVectors(bool on) {
    const bool was = wideVectors;
#if defined(QEL_BITMAP_AVX2)
    wideVectors = on && __builtin_cpu_supports("avx2");
#else
    (void)on;
#endif
    return was;
}

// Samples of a 32-bit bitmap (nearest, or bilinear on packed words) are
// already target words: they go to a 32-bit row without the wide round trip
// (which leaves them unchanged).
bool nearestWordsDirect(RColor* c, int32_t x1, int32_t x2, int opaque) {
    BitmapSamplerState* s = stateOf(c);
    RRasterizer* r = c->owner;
    if (!s || s->useBox || s->hasTable || !s->bitmap || s->bitmap->format != SamplerBitmap::kArgb ||
        (r->pixelFormat != 1 && r->pixelFormat != 2) || !r->rowPixels || r->writeSpan != writeSpan32)
        return false;
    const SamplerBitmap& b = *s->bitmap;
    if (b.width <= 0 || b.height <= 0) return false;
    int32_t n = x2 - x1;
    if (n <= 0) return true;
    int32_t u0, v0;
    transformPointFixed(s->map, int64_t(x1) << 16, int64_t(r->rowY) << 16, u0, v0);
    int64_t u = int64_t(u0) + s->du0, v = int64_t(v0) + s->dv0;
    const int64_t du = s->map.a, dv = s->map.b;
    const int32_t W = b.width, H = b.height;
    const int64_t W16 = int64_t(W) << 16, H16 = int64_t(H) << 16;
    uint32_t* out = reinterpret_cast<uint32_t*>(r->rowPixels) + (r->xOrigin + x1);
    const uint32_t orMask = (opaque || s->forceOpaque) ? 0xff000000u : 0u;
    if (!s->clipped) {
        u = floorMod(u, W16);
        v = floorMod(v, H16);
    }
    // The weight pairs depend on the vertical fraction alone, so they stay
    // good from row to row (rows of a fill that does not scale vertically
    // share one fraction); the unpacked columns are the bitmap's, so they are
    // made afresh for every row.
    static thread_local BilinearWeightTable weights;
    weights.row = nullptr;
    // Whole-pixel limits of runs that need no wrapping or clamping.
    const int64_t limitU = s->smooth ? W16 - 0x10000 : W16, limitV = s->smooth ? H16 - 0x10000 : H16;
    for (int32_t i = 0; i < n;) {
        if (wordRuns) {
            int32_t k = insideRun(u, v, du, dv, limitU, limitV, n - i);
            if (k > 0) {
                if (s->smooth && dv == 0)
                    bilinearWordsInside<true>(b, u, v, du, dv, k, out + i, orMask, n >= 256 ? &weights : nullptr);
                else if (s->smooth)
                    bilinearWordsInside<false>(b, u, v, du, dv, k, out + i, orMask);
                else
                    nearestWordsInside(b, u, v, du, dv, k, out + i, orMask);
                i += k;
                u += du * k;
                v += dv * k;
                if (!s->clipped) {
                    if (u < 0 || u >= W16) u = floorMod(u, W16);
                    if (v < 0 || v >= H16) v = floorMod(v, H16);
                }
                if (i == n) break;
            }
        }
        uint32_t w;
        if (!s->smooth) {
            int32_t x = s->clipped ? clampIndex(u >> 16, W) : static_cast<int32_t>(u >> 16);
            int32_t y = s->clipped ? clampIndex(v >> 16, H) : static_cast<int32_t>(v >> 16);
            w = word32(b, x, y);
        } else {
            int64_t ix = u >> 16, iy = v >> 16;
            uint32_t fx = static_cast<uint32_t>(u >> 8) & 255, fy = static_cast<uint32_t>(v >> 8) & 255;
            int32_t xa, xb, ya, yb;
            if (s->clipped) {
                xa = clampIndex(ix, W), xb = clampIndex(ix + 1, W);
                ya = clampIndex(iy, H), yb = clampIndex(iy + 1, H);
            } else {
                xa = static_cast<int32_t>(ix), xb = xa + 1 == W ? 0 : xa + 1;
                ya = static_cast<int32_t>(iy), yb = ya + 1 == H ? 0 : ya + 1;
            }
            w = bilinearWord(word32(b, xa, ya), word32(b, xb, ya), word32(b, xa, yb), word32(b, xb, yb), fx, fy);
        }
        out[i++] = w | orMask;
        u += du;
        v += dv;
        if (!s->clipped) {
            if (u < 0 || u >= W16) u = floorMod(u, W16);
            if (v < 0 || v >= H16) v = floorMod(v, H16);
        }
    }
    return true;
}

void bitmapSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque) {
    if (directWords && nearestWordsDirect(c, x1, x2, opaque)) return;
    WideColor tmp[RRasterizer::kSpan];
    RRasterizer* r = c->owner;
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        int32_t end = std::min(x2, x + RRasterizer::kSpan);
        BitmapFillProcs::sampleRow(c, x, r->rowY, end - x, tmp);
        r->writeSpan(r, x, end, tmp, opaque);
    }
}

void bitmapSample(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    BitmapFillProcs::sampleRow(c, x1, c->owner->rowY, x2 - x1, work);
}

void bitmapSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    WideColor tmp[RRasterizer::kSpan];
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        int32_t end = std::min(x2, x + RRasterizer::kSpan);
        BitmapFillProcs::sampleRow(c, x, c->owner->rowY, end - x, tmp);
        blendFillSpan(c, tmp, work + (x - x1), end - x, false);
    }
}

void bitmapPixel(RColor* c, int32_t x) { BitmapFillProcs::sampleRow(c, x, c->owner->rowY, 1, &c->colour); }

} // namespace coreplayer

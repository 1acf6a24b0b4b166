/*
 * Moves runs of pixels between a target row and spans of wide pixels, and supplies the solid,
 * clearing and target-reading fills. Pixel format 0 means 16-bit pixels and the other formats are
 * handled as 32-bit words. Direct procedures write the row itself, while the blending ones change
 * a work span whose first entry belongs to column x1. They all rely on the rasteriser's row fields
 * describing the current row, and a run [x1, x2) may be empty in the procedures that touch the
 * row.
 */
#include "render/raster/SpanProcs.h"

#include <atomic>
#include <cstring>
#include <cwchar>

#include "platform/base/VectorKernels.h"
#include "render/raster/BlendModes.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/RasterTables.h"

namespace coreplayer {

namespace {

std::atomic<bool> rowKernels{true};

// xOrigin counts pixels, not bytes, so it is added after the cast: column 3 with an origin of 2 is
// the sixth pixel of the row.
inline uint16_t* row16(RRasterizer* r, int32_t x) { return reinterpret_cast<uint16_t*>(r->rowPixels) + (r->xOrigin + x); }
inline uint32_t* row32(RRasterizer* r, int32_t x) { return reinterpret_cast<uint32_t*>(r->rowPixels) + (r->xOrigin + x); }

inline uint32_t addSat(uint32_t c, uint32_t d) { return c + d > 255 ? 255 : c + d; }

inline uint16_t pack555(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
}

} // namespace

void writeSpan555(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* p, int) {
    int32_t n = x2 - x1;
    if (n <= 0) return;
    const uint8_t* dither = ditherMatrix[r->rowY & 3];
    uint16_t* out = row16(r, x1);
    for (int32_t i = 0; i < n; ++i) {
        // The dither column follows the run's length and the index in it, not x. With n = 4 the
        // columns are 0, 1, 2, 3. With n = 3 the first pixel uses column 3 for red and blue but 0
        // for green, and the next two use 2 and 3.
        int colBR, colG;
        if ((n & 1) == 0) {
            colBR = colG = (n + i) & 3;
        } else if (i == 0) {
            colBR = n & 3;
            colG = (n + 1) & 3;
        } else {
            colBR = colG = (n + i + 2) & 3;
        }
        // Saturating before the shift keeps bright channels bright: 250 + 7 stops at 255 and packs
        // as 31, where a wrapped sum would turn almost black.
        out[i] = pack555(addSat(p[i].red & 255, dither[colBR]), addSat(p[i].green & 255, dither[colG]),
                         addSat(p[i].blue & 255, dither[colBR]));
    }
}

// Relaxed order is enough because the flag guards no other data; it only picks between two code
// paths.
void setRasterRowKernels(bool on) { rowKernels.store(on, std::memory_order_relaxed); }

bool rasterRowKernels() { return rowKernels.load(std::memory_order_relaxed); }

void writeSpan32(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* p, int opaque) {
    int32_t n = x2 - x1;
    if (n <= 0) return;
    uint32_t* out = row32(r, x1);
    packPixels32(out, p, n);
    if (!opaque) return;
    if (rasterRowKernels())
        copyRowOpaqueVector(RowJob{out, out, static_cast<size_t>(n)});
    else
        for (int32_t i = 0; i < n; ++i) out[i] |= 0xff000000u;
}

// Returns false before touching the row when the block blend cannot be used, so the caller can
// still compose the run another way. An empty run counts as done.
bool blendSpanOver32(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* source) {
    const int32_t n = x2 - x1;
    if (n <= 0) return true;
    // The packed copy lives in a stack array of kSpan words, so a longer run has to be turned
    // down.
    if (n > RRasterizer::kSpan) return false;
    // The block blend composes eight pixels at a time whatever their
    // alphas, which is the per-pixel composite only where a clear source
    // pixel adds nothing; the packed words keep 8 bits a channel.
    uint32_t words[RRasterizer::kSpan];
    uint32_t wide = 0, clearColour = 0;
    for (int32_t i = 0; i < n; ++i) {
        const WideColor& c = source[i];
        // OR-ing the channels together lets one test after the loop find a value above 255
        // anywhere in the run.
        wide |= uint32_t(c.blue | c.green | c.red | c.alpha);
        const uint32_t w = uint32_t(c.blue & 255) | uint32_t(c.green & 255) << 8 | uint32_t(c.red & 255) << 16 |
                           uint32_t(c.alpha & 255) << 24;
        // A pixel with alpha 0 and red 16 packs to 0x00100000, which makes clearColour non-zero
        // and rejects the run.
        if ((w >> 24) == 0) clearColour |= w;
        words[i] = w;
    }
    if ((wide >> 8) != 0 || clearColour != 0) return false;
    blendRowVector(RowJob{row32(r, x1), words, static_cast<size_t>(n)});
    return true;
}

void readSpan555(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out) {
    const uint16_t* in = row16(r, x1);
    for (int32_t i = 0; i < x2 - x1; ++i) {
        uint16_t v = in[i];
        out[i] = WideColor{expand5[v & 31], expand5[(v >> 5) & 31], expand5[(v >> 10) & 31], 255};
    }
}

void readSpan32(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out) {
    if (x2 <= x1) return;
    unpackPixels32(out, row32(r, x1), x2 - x1);
    // In this case the alpha stored in the row is ignored and the pixels read as opaque.
    // targetSpan makes no such change and passes the stored alpha on.
    if (r->hasGlyphOrLayerFills && r->pixelFormat == 1)
        for (int32_t i = 0; i < x2 - x1; ++i) out[i].alpha = 255;
}

void readSpanOpaqueWhite(RRasterizer*, int32_t x1, int32_t x2, WideColor* out) {
    for (int32_t i = 0; i < x2 - x1; ++i) out[i] = WideColor{255, 255, 255, 255};
}

void readSpanTransparent(RRasterizer*, int32_t x1, int32_t x2, WideColor* out) {
    if (x2 > x1) std::memset(out, 0, sizeof(WideColor) * static_cast<size_t>(x2 - x1));
}

void solidSpanDirect555(RColor* c, int32_t x1, int32_t x2, int) {
    RRasterizer* r = c->owner;
    const uint8_t* dither = ditherMatrix[r->rowY & 3];
    uint16_t* out = row16(r, x1);
    for (int32_t x = x1; x < x2; ++x) {
        uint32_t d = dither[(x + r->xOrigin) & 3];
        // The clamp is needed because 255 + 7 shifts down to 32, which would spill into the
        // neighbouring channel's bits.
        auto c5 = [d](uint32_t v) { uint32_t q = (v + d) >> 3; return q > 31 ? 31u : q; };
        out[x - x1] = static_cast<uint16_t>(c5(c->colour.red) << 10 | c5(c->colour.green) << 5 | c5(c->colour.blue));
    }
}

void fillSpan32(RRasterizer* r, int32_t x1, int32_t x2, uint32_t word) {
    if (x2 <= x1) return;
    uint32_t* out = row32(r, x1);
    // The C library's wide fill is the fastest word fill where wchar_t is 32 bits.
    if constexpr (sizeof(wchar_t) == 4) {
        std::wmemset(reinterpret_cast<wchar_t*>(out), static_cast<wchar_t>(word), static_cast<size_t>(x2 - x1));
    } else {
        for (int32_t i = 0; i < x2 - x1; ++i) out[i] = word;
    }
}

void solidSpanDirect32(RColor* c, int32_t x1, int32_t x2, int opaque) {
    // solidWord has to match the colour already, as c->colour is not read here.
    fillSpan32(c->owner, x1, x2, c->solidWord | (opaque ? 0xff000000u : 0u));
}

void blendFillSpan(RColor* c, WideColor* samples, WideColor* work, int32_t count, bool constantSource) {
    // The layer tables change the samples in place and must run before the blend. A constant
    // source has just one sample, so only that one is converted, whatever the count.
    if (c->layerStack) c->layerStack->applyTables(samples, constantSource ? 1 : count, c->owner->swfVersion);
    blendSpan(samples, work, count, c->blendMode, constantSource, c->shader);
}

void solidBlendSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    // Blend modes 0 and 1 without layer tables take the shorter solid path.
    if (c->blendMode < 2 && !c->layerStack) {
        blendSolidOver(c->colour, work, x2 - x1);
        return;
    }
    // The copy keeps c->colour intact; otherwise the layer tables would be applied to it again
    // with every run.
    WideColor k = c->colour;
    blendFillSpan(c, &k, work, x2 - x1, true);
}

void clearSpanDirect(RColor* c, int32_t x1, int32_t x2, int) {
    RRasterizer* r = c->owner;
    if (x2 <= x1) return;
    // With xOrigin + x1 = 5 the clear starts at byte 10 for 16-bit pixels and at byte 20 for
    // 32-bit ones.
    size_t bytes = r->pixelFormat == 0 ? 2 : 4;
    std::memset(r->rowPixels + static_cast<size_t>(r->xOrigin + x1) * bytes, 0, bytes * static_cast<size_t>(x2 - x1));
}

void clearSpan(RColor*, int32_t x1, int32_t x2, WideColor* work) {
    if (x2 > x1) std::memset(work, 0, sizeof(WideColor) * static_cast<size_t>(x2 - x1));
}

void emptySolidSpan(RColor*, int32_t, int32_t, int) {}
void emptyBlendSpan(RColor*, int32_t, int32_t, WideColor*) {}
void clearPixel(RColor* c, int32_t) { c->colour = WideColor{0, 0, 0, 0}; }

// Replaces the work span with what the row holds now, rather than blending into it.
void targetSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    RRasterizer* r = c->owner;
    if (x2 <= x1) return;
    if (r->pixelFormat == 0) {
        readSpan555(r, x1, x2, work);
        return;
    }
    unpackPixels32(work, row32(r, x1), x2 - x1);
}

// The one-pixel run puts the row's pixel into the colour itself, so the colour's previous value is
// lost.
void targetPixel(RColor* c, int32_t x) { targetSpan(c, x, x + 1, &c->colour); }

} // namespace coreplayer

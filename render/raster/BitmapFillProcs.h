#pragma once
// The span and pixel procedures of affine bitmap fills (kind 1): nearest and
// bilinear row samplers for palette, RGB555 and ARGB bitmaps, repeating or
// clamped at the edges, the box filter when a fill shrinks its bitmap, and
// the fill's colour table. build() prepares one fill's sampler state.
#include <cstdint>

#include "render/raster/RColor.h"

namespace coreplayer {

class BitmapFillProcs : public RBitmapFillProcs {
public:
    bool build(RColor* colour) override;
    void release(RColor* colour) override;
    static BitmapFillProcs& standard();

    // Samples count pixels of the fill starting at device pixel (x, y).
    static void sampleRow(RColor* colour, int32_t x, int32_t y, int32_t count, WideColor* out);
};

// Where an unsmoothed fill samples device pixel (x, y): the mapping's value
// at the pixel's corner (16.16) moved by (du, dv), as the samplers take it
// (content before version 8 samples the corner).
void nearestSampleOffset(const MATRIX& m, bool modern, int32_t& du, int32_t& dv);

void bitmapSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque);
// The word fast path of 32-bit fills (on by default); off, the
// same pixels come through the wide samplers (for the differential check).
void setBitmapDirectWords(bool on);
// Within the word path, runs of samples that need no wrapping or clamping
// take a branch-free loop (vector bilinear where the machine has it); off,
// every sample takes the per-pixel loop (for the differential check).
void setBitmapWordRuns(bool on);
// Within the runs, 256-bit loops where the machine has them (on by default
// there); off, the 128-bit loops (for the differential check). Returns the
// setting it replaces.
bool setBitmapWideVectors(bool on);
void bitmapSample(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void bitmapSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void bitmapPixel(RColor* c, int32_t x);

} // namespace coreplayer

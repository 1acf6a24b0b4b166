#pragma once
// Target-side span procedures (writing, reading and solid filling of the
// three target formats) and the span procedures of solid and clear colours.
#include <cstdint>

#include "render/raster/ColorTransform.h"
#include "render/raster/RColor.h"

namespace coreplayer {

class RRasterizer;

void writeSpan555(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* pixels, int opaque);
void writeSpan32(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* pixels, int opaque);
void readSpan555(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out);
void readSpan32(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out);
void readSpanOpaqueWhite(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out);
void readSpanTransparent(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out);

// Blends a fill's samples into a work span: through the colour tables of its
// blend layers when it lies in some, then by its blend mode (over below 2).
// samples may be changed; constantSource: one sample for every pixel.
void blendFillSpan(RColor* c, WideColor* samples, WideColor* work, int32_t count, bool constantSource);

// The block row kernels for the alpha of opaque 32-bit spans and for
// source over on 32-bit rows (on by default; off gives the per-pixel loops,
// for differential checks and benchmarks). Set before painting starts.
void setRasterRowKernels(bool on);
bool rasterRowKernels();

// Source over [x1, x2) of the current row of a 32-bit target through the
// block blend, when its answer is the per-pixel composite's: every channel
// of the source within 0..255 and every clear source pixel all zero.
// Answers false, having written nothing, otherwise.
bool blendSpanOver32(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* source);

// Stores one 32-bit word into [x1, x2) of the current row of a 32-bit target.
void fillSpan32(RRasterizer* r, int32_t x1, int32_t x2, uint32_t word);

void solidSpanDirect555(RColor* c, int32_t x1, int32_t x2, int opaque);
void solidSpanDirect32(RColor* c, int32_t x1, int32_t x2, int opaque);
void solidBlendSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void clearSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque);
void clearSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void emptySolidSpan(RColor* c, int32_t x1, int32_t x2, int opaque);
void emptyBlendSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void clearPixel(RColor* c, int32_t x);
// A target colour (kind 9): the owner's pixels of the current row as they are.
void targetSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void targetPixel(RColor* c, int32_t x);

} // namespace coreplayer

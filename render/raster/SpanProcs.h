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

} // namespace coreplayer

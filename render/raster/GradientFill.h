#pragma once
// Gradient fills: the colour ramps (257 premultiplied entries, and a float
// form for the highest quality), and the span and pixel procedures that map
// device pixels into the gradient square and look the ratio up in a ramp.
// Below factor 8 the integer paths index the 8-bit ramp; at 8 and 16 the
// float paths interpolate the float ramp and add an ordered dither.
#include <cstdint>

#include "player/kit/GradientRecord.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/RColor.h"

namespace coreplayer {

// out[257], mode 1 interpolates in linear light.
void buildGradientRamp(const GradientRecord& record, uint32_t* out, int interpolationMode);
// out[257 * 4]: red, green, blue, alpha per entry, premultiplied, 0..255.
void buildGradientRampFloat(const GradientRecord& record, float* out, int interpolationMode);
uint32_t srgbToLinear(uint32_t word);
uint32_t linearToSrgb(uint32_t word);
float linearToSrgbFloat(float channel); // 0..255 scale

struct GradientFill {
    static void spanLinear(RColor* c, int32_t x1, int32_t x2, WideColor* out);
    static void spanRadial(RColor* c, int32_t x1, int32_t x2, WideColor* out);
    static void spanFocal(RColor* c, int32_t x1, int32_t x2, WideColor* out);
    static void spanLinearHQ(RColor* c, int32_t x1, int32_t x2, WideColor* out);
    static void spanRadialHQ(RColor* c, int32_t x1, int32_t x2, WideColor* out);
    static void pixel(RColor* c, int32_t x);
    static void pixelHQ(RColor* c, int32_t x);
    // s folded into 0..1 by the spread code (0 pad, 4 reflect, 8 repeat).
    static float spread(float s, int code);
    // The 8 x 8 ordered dither of the float paths, in 64ths.
    static int ditherValue(int x, int y);
};

// Span procedures of gradient colours.
void gradientSample(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void gradientSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void gradientSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque);

// 16.16 mapping applied to a point, 64-bit, saturated to 32 bits.
void transformPointFixed(const MATRIX& m, int64_t x, int64_t y, int32_t& outX, int32_t& outY);

} // namespace coreplayer

#pragma once
// Colour records shared by the whole system (ColorTransform, SRGB), the wide
// colour of the rasteriser (WideColor), and the small colour operations that
// fills, gradients, filters and shape morphing share.

#include <cstdint>

#include "player/kit/GradientRecord.h"

namespace coreplayer {

// 0xAARRGGBB.
struct SRGB {
    uint32_t argb;

    uint8_t alpha() const { return static_cast<uint8_t>(argb >> 24); }
    uint8_t red() const { return static_cast<uint8_t>(argb >> 16); }
    uint8_t green() const { return static_cast<uint8_t>(argb >> 8); }
    uint8_t blue() const { return static_cast<uint8_t>(argb); }
};

// Four 16-bit channels in memory order blue, green, red, alpha; normally
// 0..255 but with room for intermediate values above that.
struct WideColor {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;

    // Each channel c1 + ((ratio*(c2 - c1) + 0x8000) >> 16); ratio 16.16, not
    // clamped.
    static void interpolate(const WideColor& c1, const WideColor& c2, int32_t ratio, WideColor& out);
};

struct ColorTransform {
    enum : uint32_t { kHasMultiply = 1, kHasAdd = 2 };

    uint32_t flags; // 0 identity; bit 0 a multiplier != 256; bit 1 an offset != 0
    int16_t aMul;   // 8.8 multipliers (256 = 1.0) alternating with offsets
    int16_t aAdd;
    int16_t rMul;
    int16_t rAdd;
    int16_t gMul;
    int16_t gAdd;
    int16_t bMul;
    int16_t bAdd;

    static void setIdentity(ColorTransform& ct);
    // Recomputes flags from the eight values: 0, 1 (multipliers), 2 (offsets)
    // or 3 (both).
    void updateFlags();

    static void applyToWideColors(const ColorTransform& ct, WideColor* colours, int count);
    // Clamps the stop count to 16 and transforms every stop colour.
    static void applyToGradient(const ColorTransform& ct, GradientRecord& gradient);
};

// Each channel (alpha included) scaled by alpha/255, rounded to nearest.
uint32_t premultiplyARGB(uint32_t argb, uint32_t alpha);
// Colour channels scaled back by the reciprocal of alpha; alpha kept.
uint32_t unpremultiplyARGB(uint32_t argb);
// Four-byte colours; ratio <= 0 copies c1, >= 0x10000 copies c2.
void interpolateRGBA(const uint8_t c1[4], const uint8_t c2[4], int32_t ratio, uint8_t out[4]);

} // namespace coreplayer

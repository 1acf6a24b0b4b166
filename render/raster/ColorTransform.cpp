/*
 * Applies colour transforms to wide pixels and gradient stops, converts ARGB words to and from
 * premultiplied form, and interpolates between colours. A transform scales each channel by a
 * multiplier where 256 means one, adds an offset and clamps to 0..255. Its flags decide what work
 * is done, so updateFlags must run after a multiplier or offset changes and before the transform
 * is applied.
 */
#include "render/raster/ColorTransform.h"

#include <array>

#include "render/raster/Geometry.h"

namespace coreplayer {

namespace {

// floor(65280 / alpha), entry 0 = 0: channel * entry >> 8 = channel * 255 / alpha.
constexpr std::array<uint32_t, 256> kReciprocal255 = [] {
    std::array<uint32_t, 256> t{};
    // Starts at 1 to avoid dividing by zero; entry 0 keeps its initial zero.
    for (uint32_t i = 1; i < 256; ++i)
        t[i] = 65280u / i;
    return t;
}();

int32_t clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The offset is added after scaling and the clamp comes last, so intermediate values may be
// negative: v = 100, mul = -256, add = 255 gives 155.
int32_t scaleAndOffset(int32_t v, int16_t mul, int16_t add)
{
    return clamp255(add + ((v * mul) >> 8));
}

} // namespace

void WideColor::interpolate(const WideColor& c1, const WideColor& c2, int32_t ratio, WideColor& out)
{
    auto mix = [ratio](uint16_t u, uint16_t v) {
        return static_cast<uint16_t>(static_cast<uint32_t>(fixedLerp(u, v, ratio)));
    };
    // Built in a local first, so out may be the same object as c1 or c2.
    WideColor r{mix(c1.blue, c2.blue), mix(c1.green, c2.green), mix(c1.red, c2.red), mix(c1.alpha, c2.alpha)};
    out = r;
}

void ColorTransform::setIdentity(ColorTransform& ct)
{
    // Each pair is an offset and its multiplier; the last value is the flags, and zero makes the
    // apply functions return at once.
    ct = ColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
}

void ColorTransform::updateFlags()
{
    flags = 0;
    // Plain assignment is enough here because flags was just cleared; the offset test below must
    // use |= to keep this bit.
    if (aMul != 256 || rMul != 256 || gMul != 256 || bMul != 256)
        flags = kHasMultiply;
    if (aAdd != 0 || rAdd != 0 || gAdd != 0 || bAdd != 0)
        flags |= kHasAdd;
}

void ColorTransform::applyToWideColors(const ColorTransform& ct, WideColor* colours, int count)
{
    if (ct.flags == 0 || count <= 0 || !colours)
        return;
    // Tested first because this loop also adds the offsets. The loop after it serves transforms
    // with offsets alone and gives what a multiplier of 256 would.
    if (ct.flags & kHasMultiply) {
        for (int i = 0; i < count; ++i) {
            WideColor& c = colours[i];
            c.blue = static_cast<uint16_t>(scaleAndOffset(c.blue, ct.bMul, ct.bAdd));
            c.green = static_cast<uint16_t>(scaleAndOffset(c.green, ct.gMul, ct.gAdd));
            c.red = static_cast<uint16_t>(scaleAndOffset(c.red, ct.rMul, ct.rAdd));
            c.alpha = static_cast<uint16_t>(scaleAndOffset(c.alpha, ct.aMul, ct.aAdd));
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        WideColor& c = colours[i];
        c.blue = static_cast<uint16_t>(clamp255(c.blue + ct.bAdd));
        c.green = static_cast<uint16_t>(clamp255(c.green + ct.gAdd));
        c.red = static_cast<uint16_t>(clamp255(c.red + ct.rAdd));
        c.alpha = static_cast<uint16_t>(clamp255(c.alpha + ct.aAdd));
    }
}

void ColorTransform::applyToGradient(const ColorTransform& ct, GradientRecord& gradient)
{
    if (ct.flags == 0)
        return;
    // The count must be limited before it bounds the loop over the stops.
    if (gradient.stopCount > GradientRecord::kMaxStops)
        gradient.stopCount = GradientRecord::kMaxStops;
    for (int i = 0; i < gradient.stopCount; ++i) {
        uint32_t w = gradient.stopColours[i];
        uint32_t a = static_cast<uint32_t>(scaleAndOffset(static_cast<int32_t>(w >> 24), ct.aMul, ct.aAdd));
        uint32_t r = static_cast<uint32_t>(scaleAndOffset(static_cast<int32_t>((w >> 16) & 0xff), ct.rMul, ct.rAdd));
        uint32_t g = static_cast<uint32_t>(scaleAndOffset(static_cast<int32_t>((w >> 8) & 0xff), ct.gMul, ct.gAdd));
        uint32_t b = static_cast<uint32_t>(scaleAndOffset(static_cast<int32_t>(w & 0xff), ct.bMul, ct.bAdd));
        // No masking is needed, since scaleAndOffset has clamped each channel to a byte.
        gradient.stopColours[i] = a << 24 | r << 16 | g << 8 | b;
    }
}

uint32_t premultiplyARGB(uint32_t argb, uint32_t alpha)
{
    uint32_t a = alpha & 0xff;
    if (a == 0)
        return 0;
    if (a == 255)
        return argb;
    uint32_t out = 0;
    // Runs over all four bytes, so the word's own alpha is scaled as well: 0xFFFF0000 with alpha
    // 128 becomes 0x80800000, but a word whose alpha is already 128 ends with 64.
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t x = ((argb >> shift) & 0xff) * a;
        out |= ((x + ((x + 127) >> 8) + 128) >> 8) << shift;
    }
    return out;
}

uint32_t unpremultiplyARGB(uint32_t argb)
{
    uint32_t a = argb >> 24;
    if (argb == 0 || a == 255)
        return argb;
    // For alpha 128 the entry is 510, so a channel of 128 returns to 255. Zero alpha with leftover
    // colour has entry 0 and comes out as 0.
    uint32_t t = kReciprocal255[a];
    uint32_t out = argb & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t v = (((argb >> shift) & 0xff) * t + 127) >> 8;
        // A channel above its alpha is not a valid premultiplied colour: clamp.
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

void interpolateRGBA(const uint8_t c1[4], const uint8_t c2[4], int32_t ratio, uint8_t out[4])
{
    // Ratios at or beyond either end copy that end's colour exactly, so only ratios strictly
    // between 0 and 0x10000 reach fixedLerp.
    if (ratio <= 0) {
        for (int i = 0; i < 4; ++i)
            out[i] = c1[i];
        return;
    }
    if (ratio >= 0x10000) {
        for (int i = 0; i < 4; ++i)
            out[i] = c2[i];
        return;
    }
    // Collected here before out is written, so out may be c1 or c2.
    uint8_t r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<uint8_t>(fixedLerp(c1[i], c2[i], ratio));
    for (int i = 0; i < 4; ++i)
        out[i] = r[i];
}

} // namespace coreplayer

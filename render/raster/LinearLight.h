#pragma once
// The sRGB transfer function (IEC 61966-2-1) and its use on premultiplied
// pixels, for averaging supersamples in linear light.
#include <cmath>
#include <cstdint>

#include "render/raster/ColorTransform.h"

namespace coreplayer {

// sRGB to linear light and back, both on 0..1.
inline float srgbInverse(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
inline float srgbForward(float v) { return v <= 0.003130805f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

// A premultiplied pixel's colour channels to premultiplied linear light on
// the same 0..255 scale (alpha kept; nothing changes at alpha 0).
inline void srgbToLinearPremultiplied(WideColor& c) {
    if (c.alpha == 0) return;
    const float a = c.alpha;
    auto lane = [a](uint16_t v) {
        const float x = std::fmin(1.0f, float(v) / a);
        return static_cast<uint16_t>(std::rint(a * srgbInverse(x)));
    };
    c.blue = lane(c.blue);
    c.green = lane(c.green);
    c.red = lane(c.red);
}

// The sum of `count` premultiplied linear-light samples (blue, green, red,
// alpha) as one premultiplied sRGB pixel.
inline WideColor linearSumToSrgb(const uint32_t sum[4], uint32_t count) {
    const uint32_t a = count ? sum[3] / count : 0;
    if (a == 0) return WideColor{0, 0, 0, 0};
    const float whole = float(a) * float(count);
    auto lane = [&](uint32_t v) {
        const float x = std::fmin(1.0f, float(v) / whole);
        return static_cast<uint16_t>(std::fmin(255.0f, std::rint(float(a) * srgbForward(x))));
    };
    return WideColor{lane(sum[0]), lane(sum[1]), lane(sum[2]), static_cast<uint16_t>(a > 255 ? 255 : a)};
}

} // namespace coreplayer

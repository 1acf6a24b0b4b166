#pragma once
// Compositing of wide pixels (premultiplied, channels 0..255): source over,
// and the blend modes numbered as in SWF (1 normal, 2 layer, 3 multiply,
// 4 screen, 5 lighten, 6 darken, 7 difference, 8 add, 9 subtract, 10 invert,
// 11 alpha, 12 erase, 13 overlay, 14 hardlight, 15 shader).
#include <cstdint>

#include "render/raster/ColorTransform.h"

namespace coreplayer {

// Runs a mode-15 layer's shader over a span; supplied by the shader layer.
class RBlendShader {
public:
    virtual ~RBlendShader() = default;
    // foreground: source pixels (one pixel when constantSource); background
    // is the destination, input and output.
    virtual void run(const WideColor* foreground, WideColor* background, int32_t count, bool constantSource) = 0;
};

inline uint32_t div255(uint32_t x) { return (x + (x >> 8) + 1) >> 8; }

// dest = source over dest, count pixels.
void compositeSpanOver(const WideColor* source, WideColor* dest, int32_t count);
// One colour over every pixel of a span.
void blendSolidOver(const WideColor& colour, WideColor* dest, int32_t count);
// dest = source blended into dest by mode; with constantSource the one
// pixel source[0] is used for every destination pixel.
void blendSpan(const WideColor* source, WideColor* dest, int32_t count, int mode, bool constantSource,
               RBlendShader* shader);
void blendPixel(const WideColor& source, WideColor& dest, int mode, RBlendShader* shader);

// 32-bit ARGB words (blue in the low byte) to wide pixels and back.
void unpackPixels32(WideColor* dest, const uint32_t* source, int32_t count);
void packPixels32(uint32_t* dest, const WideColor* source, int32_t count);

} // namespace coreplayer

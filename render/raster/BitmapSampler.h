#pragma once
// Bitmap samplers under the bitmap span procedures: the box filter that
// averages the whole source footprint of each device pixel when an affine
// fill shrinks its bitmap, and the perspective samplers that divide by the
// homogeneous coordinate per pixel. All write wide pixels.
#include <cstdint>

#include "render/raster/ColorTransform.h"

namespace coreplayer {

// The pixels of a source bitmap as the samplers read them.
struct SamplerBitmap {
    enum Format : int32_t { kPalette = 3, kRgb555 = 4, kArgb = 5, kVideo = 6 };
    int32_t format = kArgb;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    const uint8_t* pixels = nullptr;
    const uint32_t* colourTable = nullptr; // 256 ARGB words for format 3
};

// Affine span state of a box-filtered fill: 16.16 source steps along the
// device row (dxdx, dydx) and column (dxdy, dydy).
struct BoxFilterSpan {
    const SamplerBitmap* bitmap = nullptr;
    bool clipped = false;     // clamp instead of repeat
    uint8_t blendMode = 0;    // non-zero: the bitmap has transparency
    int32_t dxdx = 0, dydx = 0, dxdy = 0, dydy = 0;
};

// The pixel at (x, y) of a bitmap of format 3, 4 or 5 as a premultiplied
// ARGB word (palette entries and 5-bit channels widened); 0 for others.
uint32_t bitmapPixelWord(const SamplerBitmap& b, int32_t x, int32_t y);

namespace BitmapFill {
// Fills count pixels and advances (sx, sy) when the reduction exceeds one
// source pixel per device pixel; otherwise does nothing.
void sampleBoxFiltered(const BoxFilterSpan& span, int32_t& sx, int32_t& sy, int32_t count, WideColor* dest);
} // namespace BitmapFill

// The kind-6 record: u, v and w planes (x, y, constant, unused).
struct PerspectiveFillRecord {
    float planes[3][4] = {};
    float offsetX = 0, offsetY = 0;
    int32_t maxU = 0, maxV = 0;
    uint8_t sampling = 0; // bit 0: smoothing
};

struct ProjectiveSpanParams {
    float u = 0, v = 0, w = 0, pad0 = 0;
    float du = 0, dv = 0, dw = 0, pad1 = 0;
    int32_t maxU = 0, maxV = 0;
    int32_t pad2 = 0, pad3 = 0;
};

namespace PerspectiveFill {
void startSpan(const PerspectiveFillRecord& record, float x, float y, ProjectiveSpanParams& out);
// Where w is 0 or the position is not finite, the pixel becomes transparent black.
void sample32(ProjectiveSpanParams& params, const uint8_t* pixels, int32_t rowBytes, int32_t count, WideColor* dest,
              bool smooth, bool repeat);
// The plain per-channel form of sample32, the reference its faster blend is
// checked against (the same pixels).
void sample32Plain(ProjectiveSpanParams& params, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                   WideColor* dest, bool smooth, bool repeat);
void sample16(ProjectiveSpanParams& params, const uint8_t* pixels, int32_t rowBytes, int32_t count, WideColor* dest,
              bool smooth, bool repeat);
} // namespace PerspectiveFill

} // namespace coreplayer

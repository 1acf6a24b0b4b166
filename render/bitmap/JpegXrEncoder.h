#pragma once
// Compresses a rectangle of a 32-bit surface as a JPEG XR file (the
// TIFF-like container of one image). A transparent surface's premultiplied
// words go in as straight 32-bit colour with an alpha plane; an opaque one
// as 24-bit colour.
#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"

#include <cstdint>
#include <vector>

namespace coreplayer {

struct JpegXrOptions {
    // 0 lossless, 1..100 rising compression.
    int32_t quantization = 20;
    // 1 4:2:0, 2 4:2:2, 3 4:4:4.
    int32_t colorFormat = 3;
    // Flex bits left out, 0..255 (opaque images only).
    int32_t trimFlexBits = 0;
};

// rect lies inside the surface and is not empty. False when the codec
// fails; out then holds nothing new.
bool encodeJPEGXR(const SurfacePixels& surface, bool transparent, const SRECT& rect, const JpegXrOptions& options,
                  std::vector<uint8_t>& out);

} // namespace coreplayer

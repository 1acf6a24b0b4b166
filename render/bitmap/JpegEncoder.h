#pragma once
// Compresses a rectangle of a 32-bit surface as a baseline JPEG file. The
// words are read as blue, green, red in memory order and the fourth byte is
// ignored, so a transparent surface's premultiplied colour goes in as it is.
#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"

#include <cstdint>
#include <vector>

namespace coreplayer {

// quality 0..100; rect lies inside the surface. False when the library
// fails or the rectangle is wider or taller than JPEG allows (65500).
bool encodeJPEG(const SurfacePixels& surface, const SRECT& rect, int32_t quality, std::vector<uint8_t>& out);

} // namespace coreplayer

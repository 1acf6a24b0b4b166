#pragma once
// The scanline rasteriser. Shape intake only needs its antialias factor: all
// coordinates it takes are device pixels times this factor.
#include <cstdint>

namespace coreplayer {

class RRasterizer {
public:
    explicit RRasterizer(int aaFactor = 4) : aaFactor(aaFactor) {}
    int aaFactor; // 1, 2, 4, 8 or 16 per axis
};

} // namespace coreplayer

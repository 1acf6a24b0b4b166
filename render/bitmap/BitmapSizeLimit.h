#pragma once

#include <cstdint>

namespace coreplayer {

// Sizes a BitmapData or a cached surface may have for content of a SWF
// version (a zero side passes here; no surface is made of it): 2880 pixels a
// side up to version 9, 8191 a side and under 2^24 pixels up to 12, after
// that under 2^29 pixels.
inline bool isBitmapSizeAllowed(int32_t swfVersion, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return false;
    auto version10 = [&] { return width < 8192 && height < 8192 && int64_t(width) * height < 16777216; };
    if (swfVersion <= 9)
        return width <= 2880 && height <= 2880;
    if (swfVersion <= 12)
        return version10();
    if (width <= 107374182 && height <= 107374182 && int64_t(width) * height < 536870912)
        return true;
    return version10();
}

} // namespace coreplayer

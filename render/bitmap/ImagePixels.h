#pragma once
// The pixels an image decoder makes: 32-bit ARGB words (premultiplied where
// the image has transparency), rows top down.
#include <cstdint>
#include <vector>

namespace coreplayer {

struct ImagePixels {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb; // width * height words
    // Whether the file has transparency (an alpha channel, a colour key,
    // palette alpha, a transparent index): 1 or 0, -1 when the decoder
    // does not say.
    int8_t hasAlpha = -1;
};

} // namespace coreplayer

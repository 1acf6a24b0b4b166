#pragma once
// The pixels an image decoder makes: 32-bit ARGB words (premultiplied where
// the image has transparency), rows top down.
#include <cstdint>
#include <vector>

namespace coreplayer {

struct ImagePixels {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb; // width * height words
};

} // namespace coreplayer

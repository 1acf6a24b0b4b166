#pragma once
// The colour stops of a gradient fill, as kept in fill colours and in the
// keys of the player's ramp cache.

#include <cstdint>

namespace coreplayer {

struct GradientRecord {
    static constexpr int kMaxStops = 16;

    uint8_t stopCount;             // at most kMaxStops
    uint8_t stopRatios[kMaxStops]; // 0..255, ascending
    uint32_t stopColours[kMaxStops]; // ARGB words, not premultiplied
};

} // namespace coreplayer

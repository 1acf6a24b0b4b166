#pragma once

#include <cstdint>

namespace coreplayer {

// The volume and left/right mixing percentages script sets for a
// timeline's sounds (kept by the timeline, or by the display node of a
// sprite made by script, which has none).
struct TimelineSoundMix {
    int32_t volume = 100, ll = 100, lr = 0, rl = 0, rr = 100;
};

} // namespace coreplayer

// Indexes of the player's constant strings that the player's own code names.
#pragma once

#include <cstdint>

namespace coreplayer {

constexpr int32_t kPlayerConstantCount = 504;
extern const char* const kPlayerConstantTexts[kPlayerConstantCount];

enum PlayerConstant : int32_t {
    kConstEmpty = 0,
    kConstActivate = 1,
    kConstDeactivate = 19,
    kConstEnterFrame = 21,
    kConstExitFrame = 22,
    kConstFrameConstructed = 26,
    kConstUncaughtError = 33,
    kConstRender = 94,
    kConstTimer = 113,
    kConstThrottle = 473,
};

} // namespace coreplayer

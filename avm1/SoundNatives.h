#pragma once
// Sound of old content: the volume and mixing of a clip's sounds or of the
// player's global sound, exported sounds attached and started through the
// player's sound mixer, their duration and position.

#include <cstdint>

#include "avm1/ScriptRuntime.h"
#include "player/movie/ScriptThread.h"

namespace avm1 {

namespace ObjectKindSound {
constexpr uint8_t Sound = 9;
}

// Volume (percent) and the left/right mixing percentages of a timeline's
// sounds or of the global sound.
using SoundMixState = coreplayer::TimelineSoundMix;

void installSoundNatives(ScriptRuntime& rt);
constexpr int kSoundNatives = 500;

} // namespace avm1

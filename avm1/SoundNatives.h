#pragma once
// Sound of old content: the volume and mixing of a clip's sounds or of the
// player's global sound, exported sounds attached and started through the
// player's sound mixer, their duration and position.

#include <cstddef>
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

// Fills an id3 object from the bytes of an MP3 sound: an ID3 version 1
// block in the last 128 bytes, then the text frames of a version 2.3 or 2.4
// tag at the start (which replace the version 1 values; every frame but
// COMM is also kept under its frame id, and COMM frames gather in a "COMM"
// Array). Damaged tags stop the reading where they fail. Without an object
// one is made once the data shows a tag; answers the object (null: none).
ScriptObject* fillId3Object(ScriptRuntime& rt, ScriptObject* out, const uint8_t* data, size_t length);

void installSoundNatives(ScriptRuntime& rt);
constexpr int kSoundNatives = 500;

} // namespace avm1

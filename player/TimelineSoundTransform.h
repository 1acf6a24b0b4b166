#pragma once
// The sound transform a timeline's sounds play with: the mixes script set
// for it and for each timeline that holds it, up to the stage.

#include "player/SoundService.h"
#include "player/movie/TimelineSoundMix.h"

namespace coreplayer {

class SObject;
class ScriptThread;

// `outer` applied after `inner`.
SoundXform combineSoundXforms(const SoundXform& outer, const SoundXform& inner);
SoundXform soundXformOf(const TimelineSoundMix& m);
// The timeline's own mix (identity when script set none).
SoundXform ownSoundXform(const ScriptThread& timeline);
SoundXform timelineSoundXform(const ScriptThread& timeline);
// The same from a display node (a sprite made by script has no timeline).
SoundXform nodeSoundXform(const SObject* node);

} // namespace coreplayer

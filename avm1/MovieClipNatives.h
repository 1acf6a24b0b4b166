#pragma once
// MovieClip of old content: the native class of the objects that stand for
// movie clips, over the player's display list.

#include "avm1/ScriptRuntime.h"

namespace coreplayer {
class ScriptThread;
}

namespace avm1 {

void installMovieClipNatives(ScriptRuntime& rt);
// MovieClipLoader: the constructor and getProgress.
void installMovieClipLoaderNatives(ScriptRuntime& rt);
// The bytes loaded and total of a timeline: a loaded image's received and
// total bytes, a movie's own timeline its received bytes and file length, a
// clip the length of its definition for both; false without a movie.
bool loadProgress(coreplayer::ScriptThread* t, double& loaded, double& total);
constexpr int kMovieClipNatives = 900;
// attachAudio of an object of `streamKind` (a stream) hands the clip and
// the stream to the stream class, and of any value that is no object the
// clip alone (its stream lets go of it). The answer tells whether a stream
// let go of the clip.
using ClipStreamAudio = bool (*)(ScriptRuntime& rt, ScriptObject* clip, ScriptObject* stream);
void setClipStreamAudio(uint8_t streamKind, ClipStreamAudio handler);
// Script depths are stored with this offset; stored depths from
// kReservedDepth up are never given to script objects.
constexpr int32_t kDepthOffset = 16384;
constexpr int32_t kReservedDepth = 2130706429;

} // namespace avm1

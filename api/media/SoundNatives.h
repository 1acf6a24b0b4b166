// The natives of the script sound classes: records of sound data the
// script's Sound objects hold by handle (dropped once their Sound is
// collected), and their channels on the mixer the
// host installed (none: sounds are silent, channels still start and end).
#pragma once

#include <cstdint>

#include "vm/Atom.h"

namespace skarvel {
class MethodEnv;
class ScriptObject;
class String;
}

int32_t player_soundOfClass(skarvel::MethodEnv* env, skarvel::Atom sound);
int32_t player_soundOfMp3(skarvel::MethodEnv* env, skarvel::Atom owner, skarvel::Atom bytes);
int32_t player_soundOfPcm(skarvel::MethodEnv* env, skarvel::Atom owner, skarvel::Atom bytes, uint32_t samples,
                          bool float32, bool stereo, double rate);
int32_t player_soundStreamStart(skarvel::MethodEnv* env, skarvel::Atom owner);
void player_soundStreamAppend(skarvel::MethodEnv* env, int32_t handle, skarvel::Atom bytes, bool complete);
double player_soundLength(skarvel::MethodEnv* env, int32_t handle);
// The bytes of the record's data (an embedded sound's, say).
double player_soundDataLength(skarvel::MethodEnv* env, int32_t handle);
int32_t player_soundPlay(skarvel::MethodEnv* env, int32_t handle, skarvel::Atom channel, double startTime, int32_t loops,
                         int32_t volume, int32_t ll, int32_t lr, int32_t rr, int32_t rl);
// A dynamic sound's channel; samples: the Sound's array its listeners write.
int32_t player_soundPlayDynamic(skarvel::MethodEnv* env, skarvel::Atom sound, skarvel::Atom channel, skarvel::ScriptObject* samples,
                                double startTime, int32_t volume, int32_t ll, int32_t lr, int32_t rr, int32_t rl);
int32_t player_soundDynamicBuffering(skarvel::MethodEnv* env, skarvel::Atom sound);
double player_soundExtract(skarvel::MethodEnv* env, int32_t handle, skarvel::Atom target, double frames, double start);
double player_soundChannelPosition(skarvel::MethodEnv* env, int32_t id);
void player_soundChannelStop(skarvel::MethodEnv* env, int32_t id);
void player_soundChannelTransform(skarvel::MethodEnv* env, int32_t id, int32_t volume, int32_t ll, int32_t lr,
                                  int32_t rr, int32_t rl);
double player_soundChannelPeak(skarvel::MethodEnv* env, int32_t id, bool right);
void player_soundMixerStopAll(skarvel::MethodEnv* env);
void player_soundMixerTransform(skarvel::MethodEnv* env, int32_t volume, int32_t ll, int32_t lr, int32_t rr, int32_t rl);
double player_soundMixerSample(skarvel::MethodEnv* env, int32_t index);
bool player_soundHasData(skarvel::MethodEnv* env, int32_t handle);
bool player_soundBytesShared(skarvel::MethodEnv* env, skarvel::Atom bytes);
int32_t player_soundMixerMode(skarvel::MethodEnv* env);
void player_soundMixerSetMode(skarvel::MethodEnv* env, int32_t mode);
bool player_soundMixerSpeakerphone(skarvel::MethodEnv* env);
void player_soundMixerSetSpeakerphone(skarvel::MethodEnv* env, bool on);
// The API version of the player running the code.
int32_t player_apiVersion(skarvel::MethodEnv* env);
// A load's buffering: state -1 asks (a channel that ran short sets it), 0
// clears it, 1 sets it; the answer is the flag.
bool player_soundBuffering(skarvel::MethodEnv* env, int32_t handle, int32_t state);
// The player's stream-sound buffer time, seconds.
void player_soundMixerBufferTime(skarvel::MethodEnv* env, int32_t seconds);
// Where a Sound's data came from, for the access checks of its readers.
void player_soundSetMedia(skarvel::MethodEnv* env, int32_t handle, skarvel::String* url, int32_t permission);
int32_t player_soundMediaVerdict(skarvel::MethodEnv* env, skarvel::String* url, int32_t permission);
// [verdict, URL] of the first playing script sound the running code may not
// read, or null.
skarvel::ScriptObject* player_soundInaccessible(skarvel::MethodEnv* env);
int32_t player_soundPolicyCheck(skarvel::MethodEnv* env, skarvel::String* url);
int32_t player_soundPolicyAnswer(skarvel::MethodEnv* env, int32_t id);
int32_t player_soundDataPermission(skarvel::MethodEnv* env, skarvel::String* url);
// The ID3 tags of MP3 bytes: [the major version of a whole version 2 tag
// (0 when none), the version 1 fields (title, artist, album, year, comment,
// track, genre) when `whole` and there is such a tag, else null, then the
// version 2 frames' ids and texts in pairs].
skarvel::ScriptObject* player_soundId3(skarvel::MethodEnv* env, skarvel::Atom bytes, bool whole);

// Natives of tevix.media.Microphone: handles on the microphone instances of
// the installed capture service (api/media/MicrophoneService.h).
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

bool mic_supported(skarvel::MethodEnv* env);
skarvel::ScriptObject* mic_names(skarvel::MethodEnv* env);
int32_t mic_get(skarvel::MethodEnv* env, int32_t index);
// [index, name, gain, rate, codec, framesPerPacket, encodeQuality,
//  noiseSuppressionLevel, enableVAD, silenceLevel, silenceTimeout,
//  useEchoSuppression, activityLevel, volume, ll, lr, rl, rr]; null for a
// handle that names nothing.
skarvel::ScriptObject* mic_settings(skarvel::MethodEnv* env, int32_t handle);
// what: 0 gain, 1 rate, 2 framesPerPacket, 3 encodeQuality,
// 4 noiseSuppressionLevel, 5 enableVAD, 6 useEchoSuppression.
void mic_set(skarvel::MethodEnv* env, int32_t handle, int32_t what, double value);
bool mic_setCodec(skarvel::MethodEnv* env, int32_t handle, skarvel::String* codec);
void mic_setSilenceLevel(skarvel::MethodEnv* env, int32_t handle, double level, int32_t timeout);
void mic_setSoundTransform(skarvel::MethodEnv* env, int32_t handle, double volume, double ll, double lr, double rl,
                           double rr);
void mic_setLoopBack(skarvel::MethodEnv* env, int32_t handle, bool on);
void mic_wantSamples(skarvel::MethodEnv* env, int32_t handle, bool wants);
int32_t mic_takeActivity(skarvel::MethodEnv* env, int32_t handle);
// Writes the samples captured since the last call into `into` as floats
// (its endian) from its position 0, and answers the position of the first
// of them (-1: none came).
double mic_takeSamples(skarvel::MethodEnv* env, int32_t handle, skarvel::ScriptObject* into);

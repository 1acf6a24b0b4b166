// Natives of tevix.sensors: the latest sample, the mute state and the
// registrations of the platform's sensor sources (SensorService.h).
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

skarvel::ScriptObject* sensor_sample(skarvel::MethodEnv* env, int32_t kind);
bool sensor_muted(skarvel::MethodEnv* env, int32_t kind);
int32_t sensor_statusSerial(skarvel::MethodEnv* env, int32_t kind);
void sensor_register(skarvel::MethodEnv* env, int32_t kind, bool on);

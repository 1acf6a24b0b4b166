/*
 * Passes the sensor natives' calls to one process-wide service, looked up anew on each call, with
 * a fixed answer when none is installed.
 */
#include "api/media/SensorNatives.h"

#include "api/media/SensorService.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

#include <vector>

using namespace skarvel;

namespace coreplayer {
namespace {
// Not owned: installing another service, or null, deletes nothing.
SensorService* gSensors = nullptr;
}
void installSensorService(SensorService* service) { gSensors = service; }
SensorService* sensorService() { return gSensors; }
} // namespace coreplayer

ScriptObject* sensor_sample(MethodEnv* env, int32_t kind) {
    std::vector<double> values;
    // Null, not an empty array, tells script there is no sample.
    if (!coreplayer::sensorService() || !coreplayer::sensorService()->sample(kind, values)) return nullptr;
    ScriptObject* out = env->toplevel()->newArray(0);
    for (size_t i = 0; i < values.size(); ++i) out->setUintProperty(uint32_t(i), env->core()->doubleToAtom(values[i]));
    return out;
}

bool sensor_muted(MethodEnv*, int32_t kind) {
    // No service counts as muted.
    return !coreplayer::sensorService() || coreplayer::sensorService()->muted(kind);
}

int32_t sensor_statusSerial(MethodEnv*, int32_t kind) {
    // Serials past 2147483647 turn negative: compare for change, not order.
    return coreplayer::sensorService() ? int32_t(coreplayer::sensorService()->statusSerial(kind)) : 0;
}

void sensor_register(MethodEnv*, int32_t kind, bool on) {
    // Without a service the registration is dropped, not kept for a later one.
    if (coreplayer::sensorService()) coreplayer::sensorService()->setRegistered(kind, on);
}

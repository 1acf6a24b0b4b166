/*
 * Each native looks up the player as an OrientationHost and passes on one question or request;
 * when the lookup fails it answers null, -1 or false, or does nothing.
 */
#include "api/display/OrientationNatives.h"

#include "player/PlayerAvmCore.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/Utf8String.h"

using namespace skarvel;

namespace {

coreplayer::OrientationHost* orientationHost(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // OrientationHost is a separate interface from CorePlayer, so this cast gives null for a
    // player that does not implement it, and callers must test the result.
    return dynamic_cast<coreplayer::OrientationHost*>(core->settings().host);
}

std::string utf8(String* s) { return s ? std::string(Utf8String(s).c_str()) : std::string(); }

} // namespace

String* stage_orientationFact(MethodEnv* env, int32_t what) {
    coreplayer::OrientationHost* host = orientationHost(env);
    if (!host) return nullptr;
    // Only 0 selects the interface orientation; any other number gets the device's.
    std::string name = what == 0 ? host->stageOrientation() : host->deviceOrientation();
    return env->core()->internStringUTF8(name.c_str(), static_cast<int32_t>(name.size()));
}

int32_t stage_autoOrients(MethodEnv* env, bool on, bool set) {
    coreplayer::OrientationHost* host = orientationHost(env);
    if (!host) return -1;
    // The answer below is read back from the host after this store.
    if (set) host->setAutoOrients(on);
    return host->autoOrients() ? 1 : 0;
}

bool stage_setOrientation(MethodEnv* env, String* name) {
    coreplayer::OrientationHost* host = orientationHost(env);
    if (!host) return false;
    host->setStageOrientation(utf8(name));
    return true;
}

void stage_setAspectRatio(MethodEnv* env, String* name) {
    if (coreplayer::OrientationHost* host = orientationHost(env)) host->setStageAspectRatio(utf8(name));
}

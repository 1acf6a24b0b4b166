#include "api/display/ApplicationNatives.h"

#include "player/PlayerAvmCore.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"

using namespace skarvel;

namespace {

coreplayer::ApplicationHost* applicationHost(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    return dynamic_cast<coreplayer::ApplicationHost*>(core->settings().host);
}

} // namespace

void app_exit(MethodEnv* env, int32_t code) {
    if (coreplayer::ApplicationHost* host = applicationHost(env)) host->applicationExit(code);
}

void app_exitAfterExiting(MethodEnv* env, int32_t code) {
    if (coreplayer::ApplicationHost* host = applicationHost(env)) host->applicationExitAfterExiting(code);
}

bool app_executeInBackground(MethodEnv* env, bool on, bool set) {
    coreplayer::ApplicationHost* host = applicationHost(env);
    if (!host) return false;
    if (set) host->setExecuteInBackground(on);
    return host->executeInBackground();
}

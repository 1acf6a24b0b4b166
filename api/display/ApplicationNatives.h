// Natives of the native application (tevix.desktop.NativeApplication): the
// content's exit and the execute-in-background switch, both answered by the
// platform's player through ApplicationHost.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace coreplayer {

// What the native application asks of the platform: a host's player
// implements it beside CorePlayer. Without one, exit does nothing and the
// switch stays off.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    // The content's exit with its code.
    virtual void applicationExit(int32_t code) = 0;
    // The exit that follows content's own "exiting" (its last window
    // closed): the host's termination sends no "exiting" of its own.
    virtual void applicationExitAfterExiting(int32_t code) { applicationExit(code); }
    virtual bool executeInBackground() const = 0;
    virtual void setExecuteInBackground(bool on) = 0;
};

} // namespace coreplayer

void app_exit(skarvel::MethodEnv* env, int32_t code);
void app_exitAfterExiting(skarvel::MethodEnv* env, int32_t code);
// With `set`, stores `on` first; answers the switch.
bool app_executeInBackground(skarvel::MethodEnv* env, bool on, bool set);

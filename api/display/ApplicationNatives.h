// Natives of the native application (tevix.desktop.NativeApplication): the
// content's exit and the execute-in-background switch, both answered by the
// platform's player through ApplicationHost.
#pragma once

#include "render/gl/PlatformScreens.h"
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
    // The keep-awake setting of the system idle mode; setting it applies it
    // to the platform's idle timer (off exactly while keep-awake is set).
    virtual bool keepAwake() const { return false; }
    virtual void setKeepAwake(bool on) { (void)on; }
    // The device's main screen: its bounds and application frame in points
    // (y downwards) and its pixels per point. False: there is none.
    virtual bool mainScreen(MainScreen& out) const {
        (void)out;
        return false;
    }
};

} // namespace coreplayer

void app_exit(skarvel::MethodEnv* env, int32_t code);
void app_exitAfterExiting(skarvel::MethodEnv* env, int32_t code);
// The screens (tevix.display.Screen): `what` 0 every screen, 1 the main
// screen, 2 the screens meeting the rectangle (x, y, width, height, each
// rounded), as nine ints a screen: bounds and visible bounds (xmin, xmax,
// ymin, ymax in device pixels, y upwards), colour depth; null for the main
// screen when there is none. `what` 3: the application frame's width and
// height in points (the first window's size), zeros without a screen.
skarvel::ScriptObject* app_screens(skarvel::MethodEnv* env, int32_t what, double x, double y, double width,
                                   double height);
// With `set`, stores `on` first; answers the switch.
bool app_executeInBackground(skarvel::MethodEnv* env, bool on, bool set);
// The system idle mode's keep-awake setting; with `set`, stores `on` first.
bool app_keepAwake(skarvel::MethodEnv* env, bool on, bool set);
// The player's detector of network changes is made and started (once).
void app_watchNetwork(skarvel::MethodEnv* env);

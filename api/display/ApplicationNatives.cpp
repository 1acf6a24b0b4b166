/*
 * Answers script's application and screen calls by asking the player that hosts the VM core. The
 * host is looked up afresh from the method's environment on every call, and no state is kept here.
 * A host without the application interface gives defaults: exit does nothing, the switches read
 * false and there is no main screen. Screen data goes back as one flat array of numbers.
 */
#include "api/display/ApplicationNatives.h"

#include <cmath>

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "vm/AvmCore.h"
#include "vm/AtomConversions.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

using namespace skarvel;

namespace {

coreplayer::ApplicationHost* applicationHost(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // Null when there is no host or it does not implement ApplicationHost, so callers test the
    // result before use.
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
    // Stored before the read below, so the answer is what the host now holds, which need not be
    // `on`.
    if (set) host->setExecuteInBackground(on);
    return host->executeInBackground();
}

bool app_keepAwake(MethodEnv* env, bool on, bool set) {
    coreplayer::ApplicationHost* host = applicationHost(env);
    if (!host) return false;
    if (set) host->setKeepAwake(on);
    return host->keepAwake();
}

void app_watchNetwork(MethodEnv* env) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    if (auto* player = dynamic_cast<coreplayer::CorePlayer*>(core->settings().host)) player->networkDetector();
}

ScriptObject* app_screens(MethodEnv* env, int32_t what, double x, double y, double width, double height) {
    coreplayer::ApplicationHost* host = applicationHost(env);
    coreplayer::MainScreen main;
    const bool hasMain = host && host->mainScreen(main);
    ScriptObject* out = env->toplevel()->newArray(0, nullptr);
    uint32_t n = 0;
    auto put = [&](double v) { out->setUintProperty(n++, env->core()->doubleToAtom(v)); };
    if (what == 3) {
        put(hasMain ? int32_t(main.frameWidth) : 0);
        put(hasMain ? int32_t(main.frameHeight) : 0);
        return out;
    }
    const coreplayer::PlatformScreens screens(hasMain ? &main : nullptr);
    std::vector<std::unique_ptr<coreplayer::ScreenInfo>> list;
    if (what == 1) {
        auto m = screens.mainScreen();
        if (!m) return nullptr;
        list.push_back(std::move(m));
    } else if (what == 2) {
        // Rounded to the nearest integer each; a value that is no number
        // or beyond the int range meets nothing.
        double r[4] = {x, y, width, height};
        for (double& v : r) {
            // The 1e9 limit keeps each sum below within 2e9, inside the int32 range. Position and
            // size are rounded apart: x 10.4 and width 5.6 become 10 and 6, so the span is 10 to
            // 16.
            if (!std::isfinite(v) || std::fabs(v) > 1e9) return out;
            v = std::floor(v + 0.5);
        }
        list = screens.screensInRectangle(r[0], r[0] + r[2], r[1], r[1] + r[3]);
    } else {
        list = screens.screens();
    }
    for (const auto& s : list) {
        for (int32_t v : s->bounds) put(v);
        for (int32_t v : s->visibleBounds) put(v);
        put(s->colorDepth);
    }
    return out;
}

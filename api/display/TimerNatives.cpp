/*
 * Passes script's timer calls to the one timer list held by the player's core, and copies the
 * list's answers into script Arrays.
 */
#include "api/display/TimerNatives.h"

#include "player/PlayerAvmCore.h"

#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

#include <vector>

using namespace skarvel;

namespace {

coreplayer::ScriptTimerList& timersOf(MethodEnv* env) {
    return static_cast<coreplayer::PlayerAvmCore*>(env->core())->timers();
}

} // namespace

// A null timer throws. The frame timing is synced before the start, and the start time is the
// core's clock, not a value from script.
double player_timerStart(MethodEnv* env, ScriptObject* timer, double delay, bool paced) {
    if (!timer)
        env->toplevel()->throwNullArgumentError("timer");
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    core->syncTimerFrameTiming();
    return core->timers().start(timer, core->nowMs(), delay, paced);
}

void player_timerStop(MethodEnv* env, double id) { timersOf(env).stop(id); }

// takeDue changes the list as it collects, so a second call with the same time need not give the
// same answer. With none due the Array is empty, not null.
ScriptObject* player_timersDue(MethodEnv* env, double now, bool fast) {
    std::vector<coreplayer::ScriptTimerList::Due> due;
    timersOf(env).takeDue(now, fast, due);
    // The array is made before it is filled: the timers stay held by the
    // list while it allocates.
    ScriptObject* out = env->toplevel()->newArray(0);
    uint32_t at = 0;
    for (const auto& d : due)
        out->setUintProperty(at++, d.timer->toAtom());
    return out;
}

ScriptObject* player_runningTimers(MethodEnv* env) {
    std::vector<ScriptObject*> running;
    timersOf(env).running(running);
    ScriptObject* out = env->toplevel()->newArray(0);
    for (uint32_t i = 0; i < running.size(); i++)
        out->setUintProperty(i, running[i]->toAtom());
    return out;
}

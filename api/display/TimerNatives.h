// The natives of the Timer glue over the core's timer list.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

// Starts the timer due one delay from now on the player's clock; the id of
// this start (never 0).
// A paced timer runs in the frames' passes only.
double player_timerStart(skarvel::MethodEnv* env, skarvel::ScriptObject* timer, double delay, bool paced);
// Stops a start; nothing when it ended already.
void player_timerStop(skarvel::MethodEnv* env, double id);
// The timers due at `now` (between frames, `fast`: only those faster than
// the frame rate), in firing order, as an Array; each is already set to its
// next due time.
skarvel::ScriptObject* player_timersDue(skarvel::MethodEnv* env, double now, bool fast);
// Every running timer.
skarvel::ScriptObject* player_runningTimers(skarvel::MethodEnv* env);

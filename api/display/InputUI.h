// Natives of the script keyboard, mouse and Multitouch classes. Their state
// is kept on the script side; these hand each change to the stage input of
// the core's player, when it has one, and answer the device's facts.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace coreplayer {
class InputController;
class PlayerAvmCore;
// The stage input a core's natives reach; the controller registers itself
// while it lives (null to drop it).
void setInputControllerOf(PlayerAvmCore& core, InputController* controller);
InputController* inputControllerOf(PlayerAvmCore& core);
// The pointer's cursor kind of a script cursor (0 auto, 1 arrow, 2 button,
// 3 hand, 4 ibeam); 0 (automatic) for others.
int pointerCursorKind(int scriptKind);
} // namespace coreplayer

// The input mode (0 none, 1 touch point, 2 gesture) for touch input; false
// when the device refuses it.
bool player_applyInputMode(skarvel::MethodEnv* env, int32_t mode);
// op 0: the cursor's visibility (arg 1 shown); op 1: the script's cursor
// kind (0 auto, 1 arrow, 2 button, 3 hand, 4 ibeam).
void player_applyCursor(skarvel::MethodEnv* env, int32_t op, int32_t arg);
// 0 the supported input modes, 1 the most touch points, 2 the keyboard kind
// bits, 3 a virtual keyboard, 4 cursor support, 5 native cursor support.
int32_t player_inputFact(skarvel::MethodEnv* env, int32_t what);
void player_applyMapTouchToMouse(skarvel::MethodEnv* env, bool on);
// Sprite.startTouchDrag: the sprite follows the touch point id when the
// player tracks it; bounds in stage pixels (x0, y0, x1, y1) when bounded.
void player_startTouchDrag(skarvel::MethodEnv* env, skarvel::Atom sprite, int32_t id, bool lockCenter, bool bounded,
                           double x0, double y0, double x1, double y1);
void player_stopTouchDrag(skarvel::MethodEnv* env, int32_t id);
// Stage.focus: with assign, object (a display object or null) takes the
// stage focus with its focus events; answers the focused object's script
// object (null: none, or the stage itself).
skarvel::ScriptObject* player_stageFocus(skarvel::MethodEnv* env, skarvel::Atom object, bool assign);
// InteractiveObject.requestSoftKeyboard: false without stage input.
bool player_requestSoftKeyboard(skarvel::MethodEnv* env, skarvel::Atom object);
// 0-3 the soft keyboard's rectangle (x, y, width, height; zero while it is
// down), 4 a count that changes with it.
double player_softKeyboardFact(skarvel::MethodEnv* env, int32_t what);
// 0, 1: the pointer's last x and y in stage pixels; 0 without stage input.
double player_pointerFact(skarvel::MethodEnv* env, int32_t what);
// Sprite.startDrag / stopDrag: the pointer's drag, bounds as for touch drags.
void player_startDrag(skarvel::MethodEnv* env, skarvel::Atom sprite, bool lockCenter, bool bounded, double x0,
                      double y0, double x1, double y1);
void player_stopDrag(skarvel::MethodEnv* env);
// Sprite.dropTarget: the script object of what lay under the sprite when a
// drag of it (by the pointer or a touch point) last moved or ended; null
// when none, or when that object is gone.
skarvel::ScriptObject* player_dropTarget(skarvel::MethodEnv* env, skarvel::Atom sprite);

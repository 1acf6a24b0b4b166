/*
 * Connects script natives to the stage input of their core through a locked map from core to
 * controller. Natives that start or change something ask the host to make the input when there is
 * none yet, while those that stop or only query just look it up, so a question never creates
 * input. Without a controller, queries answer with fixed device facts, zero or null. Assigning the
 * stage focus still works then, through a temporary focus manager on the same display list.
 */
#include "api/display/InputUI.h"

#include "api/display/DisplayObjects.h"
#include "api/display/InputBridge.h"
#include "api/display/InputController.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"

#include "vm/MethodEnv.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

using namespace skarvel;

namespace coreplayer {
namespace {

// A function-local static is built on first use, so the registry works even when called during
// another file's static initialisation.
std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

// The map does not own the controllers. It must be read or changed only while registryLock is
// held, as both functions that use it do.
std::map<PlayerAvmCore*, InputController*>& registry()
{
    static std::map<PlayerAvmCore*, InputController*> r;
    return r;
}

// A plain lookup that never makes an input; null means none is registered for this core.
InputController* controllerOf(MethodEnv* env)
{
    return inputControllerOf(*static_cast<PlayerAvmCore*>(env->core()));
}

// The input for what script starts on it (a drag, a focus move, a cursor):
// made by the host now when none was made yet.
InputController* inputFor(MethodEnv* env)
{
    if (InputController* c = controllerOf(env))
        return c;
    auto& core = *static_cast<PlayerAvmCore*>(env->core());
    // A host that is not a CorePlayer, or no host at all, gives null here, so callers must handle
    // a null input.
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    return player ? player->stageInput() : nullptr;
}

// What a player without stage input answers: a touch screen with both
// input modes and the device's touch points, and a full keyboard.
constexpr int32_t kDefaultModes = 3;

int32_t deviceTouchPoints(MethodEnv* env)
{
    return static_cast<PlayerAvmCore*>(env->core())->settings().device.maxTouchPoints;
}

// A drag bound: whole pixels (toward zero) in twips, held inside the
// coordinate range so a huge or NaN edge cannot overflow.
int32_t boundTwips(double pixels)
{
    // NaN must be caught first: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(pixels))
        return 0;
    // 10.7 becomes 10 and then 200 twips, and -10.7 becomes -200. At the limit, 4,000,000 pixels
    // make 80,000,000 twips, well inside int32_t.
    const double t = std::trunc(std::clamp(pixels, -4.0e6, 4.0e6));
    return static_cast<int32_t>(t) * 20;
}

} // namespace

void setInputControllerOf(PlayerAvmCore& core, InputController* controller)
{
    // The lock covers the map only, not later use of the controller it points to.
    std::lock_guard<std::mutex> hold(registryLock());
    if (controller)
        registry()[&core] = controller;
    else
        registry().erase(&core);
}

InputController* inputControllerOf(PlayerAvmCore& core)
{
    std::lock_guard<std::mutex> hold(registryLock());
    auto it = registry().find(&core);
    return it == registry().end() ? nullptr : it->second;
}

int pointerCursorKind(int scriptKind)
{
    // The pointer's kinds: a button shows the hand; 0 leaves it automatic.
    static const int kinds[] = {0, kCursorArrow, kCursorHand, kCursorHand, kCursorIBeam};
    // The range test also guards the table: a negative or too large number gives 0, the automatic
    // cursor.
    return scriptKind >= 0 && scriptKind < 5 ? kinds[scriptKind] : 0;
}

} // namespace coreplayer

using namespace coreplayer;

bool player_applyInputMode(MethodEnv* env, int32_t mode)
{
    if (mode < kInputNone || mode > kInputGesture)
        return false;
    if (InputController* c = inputFor(env))
        return c->touchInput().setInputMode(mode);
    // Without stage input the mode is checked against the default mask: 1 and 2 each match a bit
    // of 3. None is tested apart because its zero would never match.
    return mode == kInputNone || (kDefaultModes & mode);
}

void player_applyCursor(MethodEnv* env, int32_t op, int32_t arg)
{
    InputController* c = inputFor(env);
    if (!c)
        return;
    if (op == 0) {
        // The argument says shown while the pointer stores hidden, hence the inversion.
        c->pointer().setMouseHidden(arg == 0);
        return;
    }
    if (op == 1)
        c->pointer().setScriptCursor(pointerCursorKind(arg));
}

int32_t player_inputFact(MethodEnv* env, int32_t what)
{
    InputController* c = controllerOf(env);
    switch (what) {
    // A controller's own value takes precedence for the modes and touch points; the remaining
    // answers are the same with or without input.
    case 0: return c ? c->touchInput().supportedInputModes() : kDefaultModes;
    case 1: return c ? c->touchInput().maxTouchPoints() : deviceTouchPoints(env);
    case 2: return 1;
    case 3: return 0;
    case 4: return 0; // the device shows no cursor: Mouse.cursor cannot change
    case 5: return 0;
    default: return 0;
    }
}

void player_applyMapTouchToMouse(MethodEnv* env, bool on)
{
    if (InputController* c = inputFor(env))
        c->touchInput().mapTouchToMouse = on;
}

void player_startTouchDrag(MethodEnv* env, Atom sprite, int32_t id, bool lockCenter, bool bounded, double x0,
                           double y0, double x1, double y1)
{
    InputController* c = inputFor(env);
    SObject* node = nodeOf(sprite);
    if (!c || !node)
        return;
    // The touch input orders the edges, minimum first.
    SRECT bounds{boundTwips(x0), boundTwips(x1), boundTwips(y0), boundTwips(y1)};
    // The rectangle lives only for this call, and a null pointer stands for an unbounded drag.
    c->touchInput().startTouchDrag(id, node, lockCenter, bounded ? &bounds : nullptr);
}

void player_stopTouchDrag(MethodEnv* env, int32_t id)
{
    // With no input there can be no drag to stop, so none is made for this.
    if (InputController* c = controllerOf(env))
        c->touchInput().stopTouchDrag(id);
}

ScriptObject* player_stageFocus(MethodEnv* env, Atom object, bool assign)
{
    auto& core = *static_cast<PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    if (!list)
        return nullptr;
    if (assign) {
        SObject* node = nodeOf(object);
        // An object that is not on this player's stage is treated as null, so assigning it clears
        // the focus rather than leaving it unchanged.
        if (node && !objectInList(*list, node))
            node = nullptr;
        if (InputController* c = inputFor(env)) {
            c->focus().setStageFocus(node);
        } else {
            // Before the first input event the host has made no input yet:
            // the focus still moves with its focusOut and focusIn.
            ScriptInputSink sink(core);
            // The plain FocusHost is used here, so script's tab settings are not consulted for
            // this one move.
            FocusHost host;
            // The manager can go away at once because the focus itself is kept in the display
            // list, where it is read back below.
            FocusManager(*list, sink, host, nullptr).setStageFocus(node);
        }
    }
    // Read after the assignment, so if a focus listener redirected the focus, the answer is the
    // object that really has it.
    SObject* f = list->keyboardFocus;
    // A focused object that has since left the list counts as no focus, as does the root, which is
    // the stage itself.
    if (!f || f == list->getRoot() || !objectInList(*list, f))
        return nullptr;
    return scriptObjectOf(core, f);
}

bool player_requestSoftKeyboard(MethodEnv* env, Atom object)
{
    InputController* c = inputFor(env);
    SObject* node = nodeOf(object);
    // The null tests come first, so the request reaches the controller only with a real display
    // object.
    return c && node && c->requestSoftKeyboard(node);
}

double player_softKeyboardFact(MethodEnv* env, int32_t what)
{
    InputController* c = controllerOf(env);
    if (!c)
        return 0;
    // The reference is into the keyboard's own state, so each fact is the current value at the
    // time of the call.
    const ViewRect& r = c->softKeyboard().rect();
    switch (what) {
    case 0: return r.x;
    case 1: return r.y;
    case 2: return r.width;
    case 3: return r.height;
    case 4: return c->softKeyboard().rectStamp();
    default: return 0;
    }
}

double player_pointerFact(MethodEnv* env, int32_t what)
{
    InputController* c = controllerOf(env);
    if (!c)
        return 0;
    return what == 0 ? c->pointer().mouseX() : what == 1 ? c->pointer().mouseY() : 0;
}

void player_startDrag(MethodEnv* env, Atom sprite, bool lockCenter, bool bounded, double x0, double y0, double x1,
                      double y1)
{
    InputController* c = inputFor(env);
    SObject* node = nodeOf(sprite);
    if (!c || !node)
        return;
    // The rectangle takes both x edges before both y edges, unlike the parameters, which come as
    // two corners.
    SRECT bounds{boundTwips(x0), boundTwips(x1), boundTwips(y0), boundTwips(y1)};
    c->pointer().startDrag(node, lockCenter, bounded ? &bounds : nullptr);
}

void player_stopDrag(MethodEnv* env)
{
    if (InputController* c = controllerOf(env))
        c->pointer().stopDrag();
}

ScriptObject* player_dropTarget(MethodEnv* env, Atom sprite)
{
    InputController* c = controllerOf(env);
    SObject* node = nodeOf(sprite);
    // Null at any step, whether no input, no display object or nothing under it, ends in a null
    // answer.
    SObject* under = c && node ? c->pointer().dropTargetOf(node) : nullptr;
    return under ? scriptObjectOf(*static_cast<PlayerAvmCore*>(env->core()), under) : nullptr;
}

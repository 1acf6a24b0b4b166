/*
 * Converts input records into script events and answers the player's questions about buttons and
 * shape hits. Each sink method fills an EventCall with constructor arguments in order, and
 * dispatch then builds the event and sends it through the target's dispatchEvent. Mouse, key,
 * touch and gesture handlers finish with a render step, while text, edit, focus and soft keyboard
 * events do not. The hit tests map stage pixels to device coordinates and share one lazily built
 * tester. They are installed during static initialisation, so script queries work before any input
 * arrives.
 */
#include "api/display/InputBridge.h"

#include "player/movie/Display3D.h"

#include "api/display/ButtonGlue.h"
#include "api/display/DisplayObjects.h"
#include "api/display/StageTextInput.h"
#include "player/CorePlayer.h"
#include "player/InputPointer.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "vm/AvmCore.h"
#include "vm/String.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace coreplayer {

using namespace skarvel;

namespace {

// Builds an event of a player class with its constructor arguments and
// dispatches it at the node; answers whether a listener prevented it. The
// arguments are held inline (the call lives on the stack, which the
// collector scans) while the next ones are allocated: a native container's
// storage would leave them unreferenced.
struct EventCall {
    // The longest list built below is the touch event's, with 17 arguments.
    static constexpr size_t kMaxArgs = 24;
    PlayerAvmCore& core;
    // Slot 0 takes the event class at dispatch; the arguments follow.
    Atom argv[kMaxArgs + 1] = {};
    size_t count = 0;

    explicit EventCall(PlayerAvmCore& c) : core(c) {}
    EventCall& atom(Atom a)
    {
        // An argument past the limit is dropped and count stays put, so construct is never told of
        // more elements than argv holds.
        if (count < kMaxArgs)
            argv[1 + count++] = a;
        return *this;
    }
    EventCall& str(const char* s) { return atom(s ? core.internStringUTF8(s)->toAtom() : nullObjectAtom); }
    EventCall& flag(bool b) { return atom(b ? trueAtom : falseAtom); }
    EventCall& num(double d) { return atom(core.doubleToAtom(d)); }
    EventCall& integer(int32_t v) { return atom(core.intToAtom(v)); }
    EventCall& uinteger(uint32_t v) { return atom(core.uintToAtom(v)); }
    EventCall& node(SObject* o)
    {
        ScriptObject* s = o ? scriptObjectOf(core, o) : nullptr;
        return atom(s ? s->toAtom() : nullObjectAtom);
    }
    // The related object of an input event at the target: left out (null,
    // and the event marked) when the code that made it and the code that
    // made the target may not script each other.
    EventCall& related(SObject* target, SObject* o)
    {
        // The access question is asked only when both script objects exist. It is settled while
        // the arguments are gathered, so dispatch already knows whether to mark the event.
        ScriptObject* r = o ? scriptObjectOf(core, o) : nullptr;
        ScriptObject* t = target ? scriptObjectOf(core, target) : nullptr;
        if (r && t) {
            core.guarded([&] {
                Atom args[2] = {t->toAtom(), r->toAtom()};
                // Only an exact false hides the object; another answer leaves it visible.
                if (core.callGlueMethod("relatedAccessible", 2, args) == falseAtom)
                    hidden = true;
            });
        }
        return atom(r && !hidden ? r->toAtom() : nullObjectAtom);
    }
    bool hidden = false;

    // handled: the dispatch ran; prevented: a listener prevented the default.
    bool dispatch(const char* className, SObject* target, bool& prevented)
    {
        // Written before anything can fail, which lets callers pass an uninitialised bool.
        prevented = false;
        bool ran = false;
        core.guarded([&] {
            ScriptObject* t = target ? scriptObjectOf(core, target) : nullptr;
            // Without a script object for the target there is nobody to notify, and the result
            // stays false.
            if (!t)
                return;
            Atom cls = core.lookupDefinition(core.internStringUTF8(className), false);
            ScriptObject* closure = AvmCore::atomToScriptObject(cls);
            if (!closure)
                return;
            // The class takes the receiver's slot, which count leaves out.
            argv[0] = cls;
            Atom event = closure->construct(static_cast<int32_t>(count), argv);
            if (hidden) {
                // The mark has to be set before dispatchEvent, or listeners would see a null
                // related object with no sign that it was withheld.
                Atom marked[1] = {event};
                core.callGlueMethod("markRelatedInaccessible", 1, marked);
            }
            Atom dispatchArgs[1] = {event};
            // dispatchEvent returns false when a listener called preventDefault, so the comparison
            // turns that into prevented.
            prevented = core.callPublicMethod(t, "dispatchEvent", 1, dispatchArgs) == falseAtom;
            // Set last, so an early return or a call that ends in an error reports that the
            // dispatch did not run.
            ran = true;
        });
        return ran;
    }
};

// Mouse, keyboard, touch and gesture events end with the render their
// handlers asked for (updateAfterEvent).
bool renderAfter(PlayerAvmCore& core, bool dispatched)
{
    // The dispatch was evaluated as this function's argument, so the handlers have finished by
    // now. The render step runs whether or not the event was delivered, and is skipped when the
    // host is not a CorePlayer.
    if (auto* player = dynamic_cast<CorePlayer*>(core.settings().host))
        player->renderAfterEvent();
    return dispatched;
}

void localPoint(SObject* target, double stageX, double stageY, double& lx, double& ly)
{
    // NaN stands for no local point, as when there is no target.
    lx = ly = NAN;
    // Below a 3D object the point is the one of the target's plane.
    if (target && inside3D(*target)) {
        // A failed mapping may have written one of the values, so both are reset.
        if (!stageToLocal3D(*target, stageX, stageY, lx, ly))
            lx = ly = NAN;
    } else if (target) {
        PointerInput::globalToLocal(*target, stageX, stageY, lx, ly);
    }
}

} // namespace

bool ScriptInputSink::mouseEvent(const MouseEventInfo& e)
{
    double lx, ly;
    localPoint(e.target, e.stageX, e.stageY, lx, ly);
    EventCall c(core_);
    // The arguments are positional and must keep the order of the event class's constructor. The
    // control modifier goes in twice, as the 7th and the 13th argument, because the class has two
    // fields for it.
    c.str(e.type).flag(e.bubbles).flag(false).num(lx).num(ly).related(e.target, e.related);
    c.flag(e.modifiers & kControlKey).flag(e.modifiers & kAltKey).flag(e.modifiers & kShiftKey);
    c.flag(e.buttonDown).integer(e.delta).flag(e.modifiers & kCommandKey).flag(e.modifiers & kControlKey);
    c.integer(e.clickCount);
    bool prevented;
    return renderAfter(core_, c.dispatch("tevix.events.MouseEvent", e.target, prevented));
}

bool ScriptInputSink::sharesEvents(const SObject& a, const SObject& b)
{
    // Nodes of the same context share events without further checks. Otherwise access must hold in
    // both directions; one-way access is not enough.
    const int32_t one = core_.contextOfNode(&a), other = core_.contextOfNode(&b);
    if (one == other)
        return true;
    // Turns violation reports off until the function returns, since a refusal here is just an
    // answer to a query.
    PlayerAvmCore::ViolationReportsOff quiet(core_);
    return core_.canAccessContexts(one, other) && core_.canAccessContexts(other, one);
}

bool ScriptInputSink::keyEvent(const KeyEventInfo& e, bool& cancelled)
{
    EventCall c(core_);
    // A std::string makes the comparisons below compare characters rather than pointers.
    const std::string type = e.type;
    if (type == "keyDown" || type == "keyUp") {
        c.str(e.type).flag(true).flag(e.cancelable).uinteger(e.charCode).uinteger(e.keyCode).uinteger(e.keyLocation);
        c.flag(e.modifiers & kControlKey).flag(e.modifiers & kAltKey).flag(e.modifiers & kShiftKey);
        c.flag(e.modifiers & kControlKey).flag(e.modifiers & kCommandKey);
        // Only real key events render afterwards; the text and edit branches return the dispatch
        // result directly.
        return renderAfter(core_, c.dispatch("tevix.events.KeyboardEvent", e.target, cancelled));
    }
    if (type == "textInput") {
        // One event carries one UTF-16 unit: a charCode of 65 gives the text "A".
        const uint16_t unit = static_cast<uint16_t>(e.charCode);
        String* text = core_.newStringUTF16(&unit, 1);
        c.str(e.type).flag(true).flag(true);
        c.atom(text->toAtom());
        return c.dispatch("tevix.events.TextEvent", e.target, cancelled);
    }
    // Edit commands: plain events, bubbling and cancelable.
    c.str(e.type).flag(true).flag(true);
    return c.dispatch("tevix.events.Event", e.target, cancelled);
}

bool ScriptInputSink::focusEvent(const FocusEventInfo& e, bool& cancelled)
{
    // The hook is optional and is told before the event is built, so it learns of the change ahead
    // of the script listeners.
    if (auto note = stageTextHooks().noteFocus)
        note(core_, e);
    EventCall c(core_);
    c.str(e.type).flag(true).flag(e.cancelable).related(e.target, e.related).flag(e.shiftKey).uinteger(e.keyCode);
    return c.dispatch("tevix.events.FocusEvent", e.target, cancelled);
}

bool ScriptInputSink::touchEvent(const TouchEventInfo& e)
{
    double lx, ly;
    localPoint(e.target, e.stageX, e.stageY, lx, ly);
    EventCall c(core_);
    c.str(e.type).flag(e.bubbles).flag(false).integer(e.touchPointID).flag(e.isPrimaryTouchPoint).num(lx).num(ly);
    c.num(e.sizeX).num(e.sizeY).num(e.pressure).related(e.target, e.related);
    c.flag(e.modifiers & kControlKey).flag(e.modifiers & kAltKey).flag(e.modifiers & kShiftKey);
    c.flag(e.modifiers & kCommandKey).flag(e.modifiers & kControlKey);
    // Milliseconds since the player started (the base of getTimer), on 32
    // bits: it wraps and is never negative.
    uint32_t since = uint32_t(uint64_t(e.timestamp)) - uint32_t(uint64_t(int64_t(core_.startMs())));
    // Both times are cut to 32 bits before subtracting, so the difference survives a wrap between
    // them: a start of 4294967290 and a timestamp of 4294967306 give 10 - 4294967290, which wraps
    // to 16.
    c.num(double(since));
    bool prevented;
    return renderAfter(core_, c.dispatch("tevix.events.TouchEvent", e.target, prevented));
}

bool ScriptInputSink::gestureEvent(const GestureEventInfo& e)
{
    double lx, ly;
    localPoint(e.target, e.stageX, e.stageY, lx, ly);
    EventCall c(core_);
    const std::string type = e.type;
    // These six arguments are common to the gesture classes. Arguments of a particular class must
    // be added before the modifiers, which come last in each constructor call.
    c.str(e.type).flag(true).flag(false).str(e.phase).num(lx).num(ly);
    const char* cls = "tevix.events.GestureEvent";
    // The type picks the class. Types not named here or below keep the plain GestureEvent and add
    // nothing.
    if (type == "gestureZoom" || type == "gestureRotate" || type == "gesturePan" || type == "gestureSwipe") {
        cls = "tevix.events.TransformGestureEvent";
        c.num(e.scaleX).num(e.scaleY).num(e.rotation).num(e.offsetX).num(e.offsetY);
    } else if (type == "gesturePressAndTap") {
        cls = "tevix.events.PressAndTapGestureEvent";
        c.num(lx).num(ly);
    }
    c.flag(e.modifiers & kControlKey).flag(e.modifiers & kAltKey).flag(e.modifiers & kShiftKey);
    c.flag(e.modifiers & kCommandKey).flag(e.modifiers & kControlKey);
    bool prevented;
    return renderAfter(core_, c.dispatch(cls, e.target, prevented));
}

bool ScriptInputSink::softKeyboardEvent(const SoftKeyboardEventInfo& e, bool& prevented)
{
    EventCall c(core_);
    c.str(e.type).flag(true).flag(e.cancelable).node(e.related).str(e.triggerType);
    return c.dispatch("tevix.events.SoftKeyboardEvent", e.target, prevented);
}

bool ScriptButtonHost::trackAsMenu(SObject& b)
{
    SimpleButtonObject* s = scriptButtonOf(&b);
    // A negative setting means script has not chosen, and the base class decides, as it does for a
    // button without a script object. Otherwise 1 is on and 0 is off.
    if (s && s->trackAsMenuSetting() >= 0)
        return s->trackAsMenuSetting() == 1;
    return ButtonHost::trackAsMenu(b);
}

bool ScriptButtonHost::buttonEnabled(SObject& b)
{
    SimpleButtonObject* s = scriptButtonOf(&b);
    // A button without a script object counts as enabled, since no script could have disabled it.
    return !s || s->enabled();
}

void ScriptButtonHost::showButtonState(SObject& b, int state)
{
    showButtonStateOf(core_, b, state, false);
}

namespace {

// The hit tester of script queries (the stage input keeps its own).
HitTester& scriptHitTester()
{
    // Built on first use, and declared before the tester that is constructed from it. Statics are
    // destroyed in reverse order, so the source also outlives the tester.
    static ShapeCharacterHitSource source;
    static HitTester tester(source);
    return tester;
}

bool shapeHitTestPoint(SObject* node, double x, double y)
{
    HitTester& tester = scriptHitTester();
    if (!node)
        return false;
    // Climbs to the top of the node's tree, the only level where a display list is looked for.
    const SObject* top = node;
    while (top->parent)
        top = top->parent;
    MATRIX m;
    // In a tree without a display list the identity is used, so the point is tested in plain stage
    // twips.
    if (top->displayList)
        HitTester::deviceMatrix(*top->displayList->getRoot(), m);
    else
        MATRIX::setIdentity(m, false);
    // Pixels are rounded to the nearest twip, so fractions count: 1.52 pixels are 30.4 twips and
    // give 30.
    SPOINT local{static_cast<int32_t>(std::lround(x * 20)), static_cast<int32_t>(std::lround(y * 20))};
    SPOINT device;
    MATRIX::transformPoint(m, local, device);
    return tester.hitTestPoint(*node, device, true);
}

void objectsUnderPoint(SObject* container, double x, double y, std::vector<SObject*>& out)
{
    const SObject* top = container;
    while (top && top->parent)
        top = top->parent;
    DisplayList* list = top ? top->displayList : nullptr;
    // The container's tree must be the one rooted in the display list. Otherwise out is left as it
    // was.
    if (!list || list->getRoot() != top)
        return;
    MATRIX m;
    HitTester::deviceMatrix(*list->getRoot(), m);
    // Whole pixels of the stage, as twips.
    auto twips = [](double v) {
        // The fraction is cut before scaling, so 10.9 gives 10 pixels and 200 twips. The limit of
        // 4 million pixels keeps the product at 80 million, well within int32_t; values that are
        // not finite give 0.
        return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::trunc(v), -4.0e6, 4.0e6)) * 20 : 0;
    };
    SPOINT device;
    MATRIX::transformPoint(m, SPOINT{twips(x), twips(y)}, device);
    std::vector<SObject*> all;
    // The tester searches the whole list, and the loop then keeps what lies under the container.
    // The climb starts at the object itself, so the container can be part of the result.
    scriptHitTester().objectsAtDevicePoint(*list, device, all);
    for (SObject* o : all)
        for (const SObject* p = o; p; p = p->parent)
            if (p == container) {
                out.push_back(o);
                // The match is found, so the climb ends and the object is added once.
                break;
            }
}

} // namespace

void installInputHitTests()
{
    // A hook that is already set stays, so a test installed earlier takes precedence over these.
    DisplayHitTests& t = displayHitTests();
    if (!t.shapeHitTestPoint)
        t.shapeHitTestPoint = &shapeHitTestPoint;
    if (!t.objectsUnderPoint)
        t.objectsUnderPoint = &objectsUnderPoint;
}

namespace {

// hitTestPoint tests shapes from the start, not only once stage input exists.
const bool kHitTestsInstalled = [] {
    // Runs while statics are initialised, so the hook table must be usable that early. The
    // returned value exists only to give the constant an initialiser.
    installInputHitTests();
    return true;
}();

} // namespace

} // namespace coreplayer

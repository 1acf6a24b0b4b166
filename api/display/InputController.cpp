/*
 * Builds the input parts of one player (hit testing, pointer, focus, keys, touch, soft keyboard)
 * around its main display list and routes the host's events into them. The create method makes the
 * parts in the order they depend on each other, registers the result for its script core and then
 * reads back what script chose earlier; the destructor takes the registration back. The mouse,
 * touch and key entry points first refresh the content version, then mark presses and releases as
 * user events, and only then forward the event. Modifier bits gathered by key events are also
 * handed to the pointer, and focus changes and pointer releases drive the soft keyboard.
 */
#include "api/display/InputController.h"

#include "api/display/DisplayObjects.h"
#include "api/display/InputBridge.h"
#include "api/display/InputUI.h"
#include "api/display/StageTextInput.h"
#include "player/CorePlayer.h"
#include "player/LegacyScriptSide.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerMovie.h"
#include "player/movie/ClipActions.h"
#include "player/movie/DisplayList.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/SObject.h"
#include "vm/AvmCore.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace coreplayer {

namespace {
// One set of hooks serves every controller in the process. While a hook is unset, the two
// predicates below answer false and create makes no text editor.
StageTextHooks textHooks;

bool acceptsEdits(SObject* node) { return textHooks.acceptsEdits && textHooks.acceptsEdits(node); }
bool returnEndsEdit(SObject* node) { return textHooks.returnEndsEdit && textHooks.returnEndsEdit(node); }
} // namespace

// The make hook is read once, when a controller is created, so hooks set later give an existing
// controller no text editor. The two predicates are read at every call and follow a change at
// once.
void setStageTextHooks(const StageTextHooks& hooks) { textHooks = hooks; }
const StageTextHooks& stageTextHooks() { return textHooks; }

using namespace skarvel;

// Answers in three states: a pointer to true or false when script chose, null when it chose
// neither. The bools are static because the pointer is used after the return. If both flags were
// set, the on flag would win.
const bool* InputController::ScriptFocusHost::tabEnabled(SObject& o)
{
    static const bool on = true, off = false;
    if (o.inputFlags & SObject::kTabEnabledOn)
        return &on;
    if (o.inputFlags & SObject::kTabEnabledOff)
        return &off;
    return nullptr;
}

// Children take part in tabbing unless the off flag is set, so an object script never touched
// answers true.
bool InputController::ScriptFocusHost::tabChildren(SObject& o) { return !(o.inputFlags & SObject::kTabChildrenOff); }

// Each part is handed the ones made before it, so the order of construction is fixed: the hit
// tester needs the source, the pointer needs hits, sink and buttons, keys need focus, and touch
// needs the pointer. The members are declared in a matching order, so a part is destroyed before
// the ones passed to its constructor.
std::unique_ptr<InputController> InputController::create(CorePlayer& player)
{
    DisplayList* list = player.mainDisplayList();
    auto* core = dynamic_cast<PlayerAvmCore*>(player.scriptHost());
    // The cast also gives null for a script host that is absent or of another kind. Nothing has
    // been registered or allocated at this point, so create can be called again later.
    if (!list || !core)
        return nullptr;
    installInputHitTests();
    std::unique_ptr<InputController> c(new InputController());
    c->player_ = &player;
    c->hits_ = std::make_unique<HitTester>(c->source_);
    c->sink_ = std::make_unique<ScriptInputSink>(*core);
    c->buttons_ = std::make_unique<ScriptButtonHost>(*core);
    // The pointer takes its time in milliseconds from the script core's timer, through a plain
    // pointer to the core that the lambda captures.
    c->pointer_ = std::make_unique<PointerInput>(*list, *c->hits_, *c->sink_, c->buttons_.get(),
                                                 [core] { return static_cast<int64_t>(core->timerMs()); });
    c->focus_ = std::make_unique<FocusManager>(*list, *c->sink_, c->focusHost_, c->buttons_.get());
    c->keys_ = std::make_unique<KeyboardInput>(*list, *c->sink_, *c->focus_);
    c->touch_ = std::make_unique<TouchInput>(*list, *c->hits_, *c->sink_, c->pointer_.get(), c->buttons_.get());
    c->touch_->maxPoints = core->settings().device.maxTouchPoints;
    if (textHooks.make)
        c->text_ = textHooks.make(*core, *c->focus_);
    // Null when no make hook was set; key input then runs without a text editor.
    c->keys_->textEditor = c->text_.get();
    c->keyboard_ = std::make_unique<SoftKeyboard>(*list, *c->sink_);
    // Each side is held between 1 and 8192, so a stage reported as 0 wide counts as 1. Without a
    // root movie the keyboard keeps the view size it was built with.
    if (const PlayerMovie* movie = player.rootMovie())
        c->keyboard_->setViewSize(std::clamp(movie->stageWidth(), 1, 8192), std::clamp(movie->stageHeight(), 1, 8192));
    // An object needs the keyboard if script flagged it or if it is a text field that accepts
    // edits. The test runs at each question, so a field that stops accepting edits stops needing
    // the keyboard unless it is also flagged.
    c->keyboard_->needsKeyboard = [](SObject* o) {
        return (o->inputFlags & kNeedsSoftKeyboardFlag) != 0 ||
               (o->characterKind == SObject::kEditText && acceptsEdits(o));
    };
    c->focus_->keyboard = c->keyboard_.get();
    // The list's root is the stage itself, so events that find nothing under
    // the pointer (or no focus) already go to it: no separate stage object.
    c->core_ = core;
    // Registered before script's choices are read below, so that a native called during those
    // reads finds this controller. The registry keeps the bare address, which stays the same when
    // the unique_ptr is moved to the caller.
    setInputControllerOf(*core, c.get());
    c->adoptContentVersion();
    c->adoptScriptChoices();
    return c;
}

void InputController::adoptContentVersion()
{
    // The pointer, key, focus and hit rules follow the content's SWF version,
    // read again at each input event (the root may arrive after the input).
    const int v = player_->contentSwfVersion();
    // One value is written to all four parts together, so within one event they cannot follow
    // different version rules.
    hits_->contentVersion = pointer_->contentVersion = keys_->contentVersion = focus_->contentVersion = v;
}

void InputController::adoptScriptChoices()
{
    // The script classes keep what content chose before this input was
    // made (the host makes it at the first input event); read it back.
    PlayerAvmCore& core = *core_;
    // Reads a static property of a class by name. A class that cannot be found gives undefined,
    // which the type tests below reject, so the matching default stays.
    auto read = [&](const char* className, const char* property) -> Atom {
        Atom cls = core.lookupDefinition(core.internStringUTF8(className), false);
        ScriptObject* closure = AvmCore::atomToScriptObject(cls);
        if (!closure)
            return undefinedAtom;
        return closure->toplevel()->getPublicProperty(cls, core.internStringUTF8(property));
    };
    core.guarded(
        [&] {
            // The position in the list is the mode number: "touchPoint" is at index 1 and so sets
            // mode 1. A string that matches no entry leaves the mode alone.
            static const char* const modes[] = {"none", "touchPoint", "gesture"};
            Atom mode = read("tevix.ui.Multitouch", "inputMode");
            if (String* m = isString(mode) ? core.string(mode) : nullptr) {
                for (int i = 0; i < 3; i++)
                    if (String::equalsLatin1(m, modes[i]))
                        touch_->setInputMode(i);
            }
            Atom map = read("tevix.ui.Multitouch", "mapTouchToMouse");
            // Only the two boolean atoms are taken. Undefined or another value must not be read as
            // false, as that would switch the mapping off without script asking for it.
            if (map == trueAtom || map == falseAtom)
                touch_->mapTouchToMouse = map == trueAtom;
            // The index is the script cursor number, not the pointer's own kind, so it goes
            // through pointerCursorKind: "button" is 2 there and shows the hand.
            static const char* const cursors[] = {"auto", "arrow", "button", "hand", "ibeam"};
            Atom cursor = read("tevix.ui.Mouse", "cursor");
            if (String* k = isString(cursor) ? core.string(cursor) : nullptr) {
                for (int i = 0; i < 5; i++)
                    if (String::equalsLatin1(k, cursors[i]))
                        pointer_->setScriptCursor(pointerCursorKind(i));
            }
        },
        false);
}

InputController::~InputController()
{
    // Another controller may have been registered for the same core since; only this one's own
    // entry may be dropped, or natives would lose the newer one.
    if (core_ && inputControllerOf(*core_) == this)
        setInputControllerOf(*core_, nullptr);
}

namespace {

// The player's user-event flag, set while a press or release is handled so
// that what content does in response counts as asked for by the user.
class UserEventScope {
public:
    // When on is false no player is kept, and both constructor and destructor leave the flag
    // alone.
    UserEventScope(CorePlayer* player, bool on) : player_(on ? player : nullptr)
    {
        if (player_) {
            // The earlier value is restored rather than false, so a scope opened inside another
            // does not end the outer one's user event.
            was_ = player_->inUserEvent();
            player_->setUserEvent(true);
        }
    }
    ~UserEventScope()
    {
        if (player_)
            player_->setUserEvent(was_);
    }
    // A copy would restore the flag a second time, possibly in the middle of a later event.
    UserEventScope(const UserEventScope&) = delete;
    UserEventScope& operator=(const UserEventScope&) = delete;

private:
    CorePlayer* player_;
    bool was_ = false;
};

} // namespace

void InputController::legacyClipEvent(uint32_t clipEvent)
{
    // Legacy clips hear the pointer and the keys through their clip events;
    // a clip that reacted has its actions run and the frame shown at once.
    coreplayer::ScriptPlayer* level = player_ ? player_->findLevel(0) : nullptr;
    // Only a level 0 movie that is not AS3 gets clip events; with no level 0 loaded the call does
    // nothing.
    if (level && !level->isAS3())
        player_->eventFrameStep(clipEvent, 1);
}

void InputController::mouse(int phase, double x, double y)
{
    adoptContentVersion();
    UserEventScope user(player_, phase == 1 || phase == 3);
    switch (phase) {
    case 1:
        focus_->pointerPressed = true;
        // Moving first brings the roll-over target up to the pressed point. The text editor on the
        // next line is handed that target and would otherwise get the one from the last move.
        pointer_->mouseMove(x, y);
        if (text_) text_->mouseDown(pointer_->rollOverTarget(), x, y, modifiers_);
        legacyClipEvent(ClipActions::kMouseDown);
        pointer_->mouseDown(x, y);
        break;
    case 2: {
        // Compared before the move is passed on, because afterwards the old position is gone. A
        // repeated move to the same point still reaches the pointer and the text editor but raises
        // no legacy clip event.
        const bool moved = x != pointer_->mouseX() || y != pointer_->mouseY();
        pointer_->mouseMove(x, y);
        if (moved)
            legacyClipEvent(ClipActions::kMouseMove);
        if (text_) text_->mouseMove(x, y);
        break;
    }
    case 3:
        if (text_) text_->mouseUp(x, y);
        legacyClipEvent(ClipActions::kMouseUp);
        pointer_->mouseUp(x, y);
        // Cleared after the release has been handled, so focus changes made by release listeners
        // still count as happening during a press.
        focus_->pointerPressed = false;
        // Runs last because it judges by the focus and the object under the point as the release
        // listeners left them.
        keyboardAfterRelease(x, y);
        break;
    default: break;
    }
    // Links of styled fields take their hover and active styles.
    if (player_ && phase >= 1 && phase <= 3)
        player_->forwardMouseToTextFields(x, y, phase == 1 || (phase == 2 && focus_->pointerPressed));
}

// Gives the area in view pixels: the object's device bounds, or the area script named for it,
// divided by the anti-aliasing factor. An object outside a display list or with empty bounds gives
// an empty rectangle.
ViewRect InputController::keyboardFrameOf(SObject& o)
{
    if (!o.displayList)
        return {};
    // Device units (window pixels times the anti-aliasing factor).
    SRECT b;
    hits_->deviceTreeBounds(o, b);
    // Text fields use their own bounds; the area script names is asked only of other objects
    // flagged as needing the keyboard.
    const bool mayName = (o.inputFlags & kNeedsSoftKeyboardFlag) && o.characterKind != SObject::kEditText;
    if (ScriptObject* s = mayName ? scriptObjectOf(*core_, &o) : nullptr) {
        // The area script named, in stage coordinates.
        core_->guarded(
            [&] {
                Atom area = s->toplevel()->getPublicProperty(
                    s->toAtom(), core_->internStringUTF8("softKeyboardInputAreaOfInterest"));
                ScriptObject* r = AvmCore::atomToScriptObject(area);
                if (!r)
                    return;
                auto number = [&](const char* name) {
                    return core_->number(r->toplevel()->getPublicProperty(area, core_->internStringUTF8(name)));
                };
                const double x = number("x"), y = number("y"), w = number("width"), h = number("height");
                // With a missing area or a number that is not finite, b still holds the object's
                // own bounds and is used as the answer.
                if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
                    return;
                MATRIX dm;
                HitTester::deviceMatrix(*o.displayList->getRoot(), dm);
                // Twenty twips make a pixel, so 100 becomes 2000. The clamp keeps the value inside
                // int32_t, since converting a larger double would be undefined.
                auto twips = [](double v) { return static_cast<int32_t>(std::clamp(v * 20, -1.0e9, 1.0e9)); };
                // Sorting the edges lets a negative size work: x 50 with width -20 gives 30 to 50,
                // or 600 to 1000 twips.
                SRECT stage{twips(std::min(x, x + w)), twips(std::max(x, x + w)), twips(std::min(y, y + h)),
                            twips(std::max(y, y + h))};
                MATRIX::transformRect(dm, stage, b);
            },
            false);
    }
    if (SRECT::isEmpty(b))
        return {};
    // With a factor of 4, a device xmin of 400 becomes view x 100.
    const double aa = o.displayList->getAntialiasFactor();
    return ViewRect{b.xmin / aa, b.ymin / aa, (b.xmax - b.xmin) / aa, (b.ymax - b.ymin) / aa};
}

void InputController::keyboardAfterRelease(double x, double y)
{
    SoftKeyboard& k = *keyboard_;
    if (!k.supported)
        return;
    SObject* focus = focus_->stageFocus();
    SObject* hit = pointer_->targetAt(x, y);
    // For a focused editable field a release elsewhere changes nothing here: the keyboard is shown
    // only when the release is on the field itself, and otherwise stays as it was.
    if (focus && focus->characterKind == SObject::kEditText && acceptsEdits(focus)) {
        if (hit == focus)
            k.show(keyboardFrameOf(*focus), true);
    } else if (!k.needs(focus)) {
        k.hide();
    } else if (hit == focus) {
        // A flagged object that is not an editable field keeps the keyboard only while releases
        // land on it; the branch below hides it for a release anywhere else.
        k.show(keyboardFrameOf(*focus), true);
    } else {
        k.hide();
    }
    // A hide left pending is carried out whichever branch ran, even just after a show.
    if (k.pendingHide)
        k.hide();
}

bool InputController::requestSoftKeyboard(SObject* node)
{
    SoftKeyboard& k = *keyboard_;
    DisplayList* list = player_->mainDisplayList();
    // The object must carry the keyboard flag itself; an editable field without it is refused,
    // though needsKeyboard would accept it.
    if (!node || !(node->inputFlags & kNeedsSoftKeyboardFlag) || !k.supported || !list || !objectInList(*list, node))
        return false;
    focus_->setStageFocus(node);
    // Focus listeners may have taken the node off the stage during the call above, so its place in
    // the list is tested again before the keyboard comes up.
    const bool up = objectInList(*list, node) && k.show(keyboardFrameOf(*node), false);
    // Listeners may have moved the focus in the meantime, so the node is given it again, whether
    // or not the keyboard came up.
    focus_->setStageFocus(node);
    return up;
}

void InputController::softKeyboardClosed()
{
    keyboard_->hiddenByUser();
}

std::string InputController::softKeyboardState() const
{
    const SoftKeyboard& k = *keyboard_;
    if (!k.active())
        return "down";
    auto text = [](double v) {
        char buf[32];
        // The %g format writes up to six significant digits without trailing zeros. A rectangle at
        // 0,240 of 320 by 240 panned by 60 reads "up 0,240,320,240 pan 60".
        std::snprintf(buf, sizeof buf, "%g", v);
        return std::string(buf);
    };
    const ViewRect& r = k.rect();
    return "up " + text(r.x) + "," + text(r.y) + "," + text(r.width) + "," + text(r.height) + " pan " +
           text(k.panOffset());
}

void InputController::setSoftKeyboardBehavior(const std::string& behavior)
{
    // Every value other than "none" turns panning on, unknown strings included.
    keyboard_->panning = behavior != "none";
}

void InputController::touch(int phase, int32_t id, double x, double y)
{
    adoptContentVersion();
    UserEventScope user(player_, phase == 1 || phase == 3);
    TouchEventData d;
    d.id = id;
    d.timestamp = core_ ? int64_t(core_->nowMs()) : 0;
    // The point that goes down while no other is down is the primary one,
    // until every point is up again (in every input mode: the touch input
    // keeps point states only for touch-point input).
    if (phase == 1 && down_.empty())
        primaryId_ = id;
    // An id is listed once even if its begin arrives twice, so the list is empty again once each
    // point has ended.
    if (phase == 1 && std::find(down_.begin(), down_.end(), id) == down_.end())
        down_.push_back(id);
    // Say 7 goes down, then 9: 7 is primary. If 7 lifts and 4 lands while 9 is still down, 4 is
    // not primary; only after both lift does the next point become so.
    d.primary = id == primaryId_;
    if (phase == 3)
        down_.erase(std::remove(down_.begin(), down_.end(), id), down_.end());
    d.x = x;
    d.y = y;
    // A finger that goes down is also over its point: begin and move.
    d.phases = phase == 1   ? uint8_t(TouchEventData::kBegin | TouchEventData::kMove)
               : phase == 2 ? uint8_t(TouchEventData::kMove)
               : phase == 3 ? uint8_t(TouchEventData::kEnd)
                            : uint8_t(0);
    touch_->touchPoint(d);
}

void InputController::gestureRecord(const GestureEventData& data)
{
    // Updates and ends go to the object that received the begin.
    GestureEventData g = data;
    // A record that is just the begin, or a whole gesture in one, starts afresh; all others are
    // continuations.
    g.continuation = g.phases != GestureEventData::kBegin && g.phases != GestureEventData::kAll;
    touch_->gesture(g);
}

TevixKey keyForScriptCode(uint32_t keyCode)
{
    static const struct {
        uint32_t code;
        int32_t special;
    } specials[] = {
        {37, kKeyLeft},   {39, kKeyRight},    {36, kKeyHome},     {35, kKeyEnd},      {45, kKeyInsert},
        {46, kKeyDelete}, {12, kKeyClear},    {8, kKeyBackspace}, {13, kKeyEnter},    {38, kKeyUp},
        {40, kKeyDown},   {33, kKeyPageUp},   {34, kKeyPageDown}, {9, kKeyTab},       {27, kKeyEscape},
        {19, kKeyPause},  {20, kKeyCapsLock}, {144, kKeyNumLock}, {145, kKeyScrollLock}, {32, kKeySpace},
        {16, kKeyShift},  {17, kKeyControl},  {15, kKeyCommand},  {18, kKeyAlternate},
    };
    for (const auto& s : specials)
        if (s.code == keyCode)
            return TevixKey(s.special, true);
    // Codes 112 to 126 map in order onto special codes 41 to 55, so the subtraction relies on
    // those codes being consecutive.
    if (keyCode >= 112 && keyCode <= 126)
        return TevixKey(static_cast<int32_t>(keyCode) - 71, true);
    // Letter codes become lower-case characters: 65 gives 'a'. Shift is not applied here; it
    // travels separately in the key's shift field.
    if (keyCode >= 65 && keyCode <= 90)
        return TevixKey(static_cast<int32_t>(keyCode - 65 + 'a'), false);
    return TevixKey(static_cast<int32_t>(keyCode), false);
}

void InputController::key(int phase, uint32_t keyCode)
{
    adoptContentVersion();
    UserEventScope user(player_, phase == 1 || phase == 3);
    // Bit 16 names the key of a character rather than a script key code.
    TevixKey k = keyCode & 0x10000u ? TevixKey(static_cast<int32_t>(keyCode & 0xFFFFu), false)
                                    : keyForScriptCode(keyCode);
    // Compares the whole code, so a character key with bit 16 set never counts as a modifier.
    const uint32_t modifier = keyCode == 16 ? uint32_t(kShiftKey) : keyCode == 17 ? uint32_t(kControlKey) : keyCode == 18 ? uint32_t(kAltKey) : 0u;
    // The bits change before the event is sent, so pressing Shift already reports shift held, and
    // releasing it reports shift up.
    if (modifier && phase == 1)
        modifiers_ |= modifier;
    else if (modifier && phase == 3)
        modifiers_ &= ~modifier;
    keys_->modifiers = modifiers_;
    pointer_->modifiers = modifiers_;
    k.shift = (modifiers_ & kShiftKey) != 0;
    k.control = (modifiers_ & kControlKey) != 0;
    k.alternate = (modifiers_ & kAltKey) != 0;
    if (phase == 1) {
        keys_->pointerX = pointer_->mouseX();
        keys_->pointerY = pointer_->mouseY();
        // The legacy script side hears the key first, then key input and the clip events; keyPress
        // comes last, after the key-down handlers have run.
        if (LegacyScriptSide* legacy = player_->legacyScriptSide())
            legacy->keyDown(k);
        keys_->keyDown(k);
        legacyClipEvent(ClipActions::kKeyDown);
        keys_->keyPress(k);
    } else if (phase == 3) {
        // The soft keyboard's return key in a single-line field: after
        // Enter down and up, the field's editing ends. The stage focus is
        // cleared and the keyboard goes down as the user closed it.
        SObject* field = focus_->stageFocus();
        // Decided before the key-up is sent, since its listeners may move the focus or close the
        // keyboard.
        const bool endsEdit = k.special && k.code == kKeyEnter && keyboard_->active() && field &&
                              field->characterKind == SObject::kEditText && returnEndsEdit(field);
        keys_->keyUp(k);
        legacyClipEvent(ClipActions::kKeyUp);
        if (endsEdit)
            returnKeyEndsEdit();
    }
}

void InputController::returnKeyEndsEdit()
{
    SoftKeyboard& k = *keyboard_;
    // The flag covers both the focus change and the hide, because the focus manager holds this
    // keyboard too. It is lowered at the end so that later closings are not taken for the user's.
    k.userClosing = true;
    focus_->setStageFocus(nullptr);
    // A focus listener may have put the focus back: then the keyboard
    // stays for it.
    if (!focus_->stageFocus())
        k.hide();
    k.userClosing = false;
}

void InputController::gesture(const std::string& name, double a, double b)
{
    GestureEventData g;
    // The whole gesture goes in as a single record, so no begin has to come before it. It is
    // placed at the pointer's last position unless the name is a tap, whose two values are the
    // point itself.
    g.phases = GestureEventData::kAll;
    g.x = pointer_->mouseX();
    g.y = pointer_->mouseY();
    if (name == "zoom") {
        g.type = "gestureZoom";
        g.scaleX = a;
        g.scaleY = b;
    } else if (name == "rotate") {
        g.type = "gestureRotate";
        g.rotation = a;
    } else if (name == "pan" || name == "swipe") {
        g.type = name == "pan" ? "gesturePan" : "gestureSwipe";
        g.offsetX = a;
        g.offsetY = b;
    } else if (name == "twoFingerTap" || name == "pressAndTap") {
        g.type = name == "twoFingerTap" ? "gestureTwoFingerTap" : "gesturePressAndTap";
        g.x = a;
        g.y = b;
    } else {
        // An unknown name is dropped without an event.
        return;
    }
    touch_->gesture(g);
}

} // namespace coreplayer

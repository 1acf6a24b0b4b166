#include "player/InputKeyboard.h"

#include "player/FocusManager.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/ClipActions.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

#include <vector>

namespace coreplayer {

namespace {

// Clears a flag when the scope ends, whatever path leaves it.
struct FlagScope {
    bool& flag;
    FlagScope(bool& f, bool on) : flag(f) { flag = on; }
    ~FlagScope() { flag = false; }
};

} // namespace

KeyboardInput::KeyboardInput(DisplayList& list, InputEventSink& sink, FocusManager& focus)
    : list_(list), sink_(sink), focus_(focus)
{
}

bool KeyboardInput::sendKey(const char* type, TevixKey& key, bool& cancelled)
{
    focus_.forgetDead();
    KeyEventInfo e;
    e.type = type;
    e.target = focus_.stageFocus() ? focus_.stageFocus() : stageObject ? stageObject : list_.getRoot();
    e.charCode = TevixKey::charCodeOf(key);
    const int32_t code = TevixKey::translate(key);
    e.keyCode = code < 0 ? 0u : static_cast<uint32_t>(code);
    e.keyLocation = static_cast<uint32_t>(key.location);
    e.modifiers = modifiers;
    e.cancelable = type[3] == 'D';
    return sink_.keyEvent(e, cancelled);
}

bool KeyboardInput::keyDown(TevixKey key, bool* cancelled)
{
    // Only enter counts as a user gesture while the key goes down.
    FlagScope gesture(userGesture_, key.code == kKeyEnter);
    keyDownPrevented_ = false;
    ++pendingKeyDowns_;
    key_ = key;
    key_.down = true;
    savedLocation_ = key.location;
    bool prevented = false;
    const bool handled = sendKey("keyDown", key_, prevented);
    keyDownPrevented_ = prevented;
    if (cancelled)
        *cancelled = prevented;
    return handled;
}

bool KeyboardInput::keyUp(TevixKey key)
{
    if (contentVersion >= 8 && pendingKeyDowns_ <= 0)
        return false;
    FlagScope gesture(userGesture_, true);
    if (pendingKeyDowns_ > 0)
        --pendingKeyDowns_;
    key_ = key;
    key_.down = false;
    key_.location = savedLocation_;
    bool unused = false;
    return sendKey("keyUp", key_, unused);
}

bool KeyboardInput::navigate(TevixKey& key)
{
    if (!key.special)
        return false;
    if (key.code == kKeyTab) {
        focus_.moveTabFocus(key.shift, key.shift);
        return focus_.focusRectObject() != nullptr;
    }
    const bool textFocused = focus_.stageFocus() && focus_.stageFocus()->characterKind == SObject::kEditText;
    if (!focus_.focusRectObject() || textFocused || SRECT::isEmpty(list_.focusRect))
        return false;
    if (key.code == 77 || key.code == 81)
        return false;
    switch (key.code) {
    case kKeyLeft: focus_.moveArrowFocus(3); return true;
    case kKeyRight: focus_.moveArrowFocus(2); return true;
    case kKeyUp: focus_.moveArrowFocus(0); return true;
    case kKeyDown: focus_.moveArrowFocus(1); return true;
    case kKeyEnter:
    case kKeySpace:
        focus_.activateFocusRect(pointerX, pointerY);
        return true;
    default: return focus_.focusRectObject() != nullptr;
    }
}

bool KeyboardInput::keyPressActions(const TevixKey& key)
{
    // The records know the special keys up to escape and the space bar by
    // their own codes, others by their characters (a function key's
    // special code is no character).
    const int32_t code = key.special && key.code > kKeyEscape && key.code != kKeySpace ? 0 : key.code;
    if (code <= 0 || code > 255)
        return false;
    std::vector<SObject*> objects;
    focus_.buttonLikeObjects(objects);
    for (SObject* o : objects) {
        if (o->characterKind == SObject::kButton) {
            // A button's condition actions for the key go on the frame list
            // for the timeline it is on.
            ButtonActionBlock actions{nullptr, 0};
            if (o->character && buttonKeyPressActions(*o->character, code, actions) && queueButtonActions(*o, actions))
                return true;
            continue;
        }
        // A legacy clip acting as a button hears the key press with its code.
        ScriptThread* t = o->thread;
        if (!t || t->rootObject() != o || !t->movie() || t->movie()->isAS3() || !focus_.actsAsButton(*o))
            continue;
        bool queued = false;
        t->dispatchClipEvent(ClipActions::kKeyPress, false, code, &queued);
        if (queued)
            return true;
    }
    return false;
}

bool KeyboardInput::keyPress(TevixKey key, bool force)
{
    if (keyDownPrevented_) {
        keyDownPrevented_ = false;
        if (!force)
            return false;
    }
    FlagScope gesture(userGesture_, true);
    focus_.forgetDead();
    // Legacy key-press actions take the key first; they run in the frame's
    // action phase.
    if (keyPressActions(key))
        return true;
    SObject* target = focus_.stageFocus();
    bool textEditing = true;
    if (target && target->characterKind == SObject::kEditText) {
        if (textEditor && textEditor->editKey(key))
            return true;
    } else if (target && contentVersion > 9 && key.special && key.code >= kKeyClear && key.code <= kKeySelectAll &&
               key.code != kKeyBackspace) {
        static const char* const kCommands[] = {"clear", nullptr, "cut", "copy", "paste", "selectAll"};
        KeyEventInfo e;
        e.type = kCommands[key.code - kKeyClear];
        e.target = target;
        e.cancelable = true;
        bool cancelled = false;
        if (sink_.keyEvent(e, cancelled))
            return true;
        textEditing = false;
    }
    if (navigate(key))
        return true;
    if (!textEditing || !target || contentVersion <= 9)
        return false;
    // Character input to a focused object that is not a text field.
    if ((key.special || key.noTextInput) && key.code != kKeyEnter && key.code != kKeySpace)
        return key.special && key.code != 77 && key.code != 81 && !key.noTextInput;
    if (!key.code)
        return false;
    KeyEventInfo e;
    e.type = "textInput";
    e.target = target;
    e.cancelable = true;
    e.charCode = key.special && key.code == kKeyTab ? 9u : static_cast<uint32_t>(key.code);
    bool cancelled = false;
    return sink_.keyEvent(e, cancelled);
}

} // namespace coreplayer

// The script side of the player's input: input records become script event
// objects (MouseEvent, KeyboardEvent, FocusEvent, TouchEvent and the gesture
// events) dispatched at the target node's script object through the event
// flow of its parents, and the shape hit test that hitTestPoint asks for.
#pragma once

#include "player/InputEvents.h"
#include "player/movie/ButtonTracking.h"

namespace coreplayer {

class PlayerAvmCore;

class ScriptInputSink : public InputEventSink {
public:
    explicit ScriptInputSink(PlayerAvmCore& core) : core_(core) {}

    bool mouseEvent(const MouseEventInfo& e) override;
    bool sharesEvents(const SObject& a, const SObject& b) override;
    bool keyEvent(const KeyEventInfo& e, bool& cancelled) override;
    bool focusEvent(const FocusEventInfo& e, bool& cancelled) override;
    bool touchEvent(const TouchEventInfo& e) override;
    bool gestureEvent(const GestureEventInfo& e) override;
    bool softKeyboardEvent(const SoftKeyboardEventInfo& e, bool& prevented) override;

private:
    PlayerAvmCore& core_;
};

// Buttons with script objects: enabled and trackAsMenu as script set them,
// and a shown state switches the button's child to that state's object.
class ScriptButtonHost : public ButtonHost {
public:
    explicit ScriptButtonHost(PlayerAvmCore& core) : core_(core) {}
    bool trackAsMenu(SObject& b) override;
    bool buttonEnabled(SObject& b) override;
    void showButtonState(SObject& b, int state) override;

private:
    PlayerAvmCore& core_;
};

// Installs the shape hit test of hitTestPoint (once; later calls do nothing).
void installInputHitTests();

} // namespace coreplayer

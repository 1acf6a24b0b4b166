#pragma once
// Keys of one display list: keyDown and keyUp events to the stage focus
// object (else the stage), the key press that follows (tab and arrow
// navigation, enter and space activating the highlighted object, text input
// and edit commands), and the bookkeeping between them: a cancelled key
// down drops its key press, an unmatched key up is ignored.
#include <cstdint>

#include "player/InputEvents.h"
#include "player/InputKeys.h"

namespace coreplayer {

class DisplayList;
class FocusManager;
class SObject;

class KeyboardInput {
public:
    KeyboardInput(DisplayList& list, InputEventSink& sink, FocusManager& focus);

    int contentVersion = 17;
    uint32_t modifiers = 0;
    // Where keys go without a focus object: the stage above the list's root
    // when the script side has one (null: the root).
    SObject* stageObject = nullptr;
    // Where enter and space deliver the activating click.
    double pointerX = 0, pointerY = 0;

    // Each answers whether anything reacted; keyDown's cancelled receives
    // whether script prevented the default.
    bool keyDown(TevixKey key, bool* cancelled = nullptr);
    bool keyUp(TevixKey key);
    bool keyPress(TevixKey key, bool force = false);

    bool inUserGesture() const { return userGesture_; }
    const TevixKey& currentKey() const { return key_; }

    // A text field with the focus takes the key first (the text library's);
    // answers whether it used the key.
    class TextEditor {
    public:
        virtual ~TextEditor() = default;
        virtual bool editKey(const TevixKey& key) = 0;
    };
    TextEditor* textEditor = nullptr;

private:
    // The key's legacy key-press actions: the first clip acting as a button
    // whose key-press records name the key, else the first button whose
    // condition actions do, has them queued; whether one did.
    bool keyPressActions(const TevixKey& key);
    bool navigate(TevixKey& key);
    bool sendKey(const char* type, TevixKey& key, bool& cancelled);

    DisplayList& list_;
    InputEventSink& sink_;
    FocusManager& focus_;
    TevixKey key_;
    bool keyDownPrevented_ = false;
    int pendingKeyDowns_ = 0;
    int32_t savedLocation_ = 0;
    bool userGesture_ = false;
};

} // namespace coreplayer

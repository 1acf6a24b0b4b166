// The input of a player's stage, put together: hit testing, the pointer,
// buttons, focus, keys and touch, with the script side as the events' sink.
// The host hands its window and input-script events to the entry points
// here; positions are stage pixels.
#pragma once

#include "player/FocusManager.h"
#include "player/InputKeyboard.h"
#include "player/InputPointer.h"
#include "player/InputSoftKeyboard.h"
#include "player/InputTouch.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/HitTest.h"

#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;
class PlayerAvmCore;
class ScriptButtonHost;
class ScriptInputSink;
class StageTextInput;

class InputController {
public:
    // Null when the player has no stage or no script core yet.
    static std::unique_ptr<InputController> create(CorePlayer& player);
    ~InputController();

    // phase: 1 down, 2 move, 3 up.
    void mouse(int phase, double x, double y);
    // One touch point's record; the host recognises gestures from the
    // points itself and hands each in as its record.
    void touch(int phase, int32_t id, double x, double y);
    void gestureRecord(const GestureEventData& data);
    // A script key code (65 "A", 37 left ...); down also types its key.
    void key(int phase, uint32_t keyCode);
    // name: "zoom", "rotate", "pan", "swipe", "twoFingerTap", "pressAndTap";
    // a and b: the gesture's two values (scales, angle, offsets or point).
    void gesture(const std::string& name, double a, double b);

    // requestSoftKeyboard of script: the object (needing the keyboard) gets
    // the focus and the keyboard comes up for it; answers whether it is up.
    bool requestSoftKeyboard(SObject* node);
    // The user closed the soft keyboard (its close key).
    void softKeyboardClosed();
    // The keyboard's state as the host shows it: "up x,y,width,height pan
    // offset" (view pixels; the stage view moved up by offset) or "down".
    std::string softKeyboardState() const;
    // The application's soft-keyboard behaviour: "pan" moves the stage up
    // so that the edited object stays visible, "none" leaves it.
    void setSoftKeyboardBehavior(const std::string& behavior);

    PointerInput& pointer() { return *pointer_; }
    SoftKeyboard& softKeyboard() { return *keyboard_; }
    TouchInput& touchInput() { return *touch_; }
    FocusManager& focus() { return *focus_; }
    KeyboardInput& keyboard() { return *keys_; }

private:
    InputController() = default;
    void adoptScriptChoices();
    // The version rules of pointer and key input follow the content's SWF
    // version, read again at every event (a new root brings its own).
    void adoptContentVersion();
    // A clip event of the pointer or the keys to the timelines of a legacy root movie.
    void legacyClipEvent(uint32_t clipEvent);
    // The keyboard after a release at (x, y): up for the edited or needing
    // object under it, down when the focus went elsewhere.
    void keyboardAfterRelease(double x, double y);
    // The return key closed a single-line field's editing.
    void returnKeyEndsEdit();
    // What must stay visible above the keyboard for o, in view pixels.
    ViewRect keyboardFrameOf(SObject& o);

    std::vector<int32_t> down_;   // every point down
    int32_t primaryId_ = -1;

    ShapeCharacterHitSource source_;
    std::unique_ptr<HitTester> hits_;
    std::unique_ptr<ScriptInputSink> sink_;
    std::unique_ptr<ScriptButtonHost> buttons_;
    // Script's tabEnabled and tabChildren, as the display objects keep them.
    class ScriptFocusHost final : public FocusHost {
    public:
        const bool* tabEnabled(SObject& o) override;
        bool tabChildren(SObject& o) override;
    };
    ScriptFocusHost focusHost_;
    std::unique_ptr<PointerInput> pointer_;
    std::unique_ptr<FocusManager> focus_;
    std::unique_ptr<KeyboardInput> keys_;
    std::unique_ptr<TouchInput> touch_;
    std::unique_ptr<StageTextInput> text_; // null without the text glue
    std::unique_ptr<SoftKeyboard> keyboard_;
    uint32_t modifiers_ = 0;  // InputModifier bits of the keys held
    CorePlayer* player_ = nullptr;
    PlayerAvmCore* core_ = nullptr;
};

// The key the player's tables give a script key code: a special key, a
// letter or digit as its lower-case character, else the code as a character.
TevixKey keyForScriptCode(uint32_t keyCode);

} // namespace coreplayer

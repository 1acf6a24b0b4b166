#pragma once
// Keyboard focus of one display list: the stage focus object with its
// focusIn / focusOut events, the focus-change events script may cancel, the
// highlighted (focus-rectangle) object, the tab order (by tabIndex when any
// object has one, else by position), arrow navigation and activating the
// highlighted object with the keyboard.
#include <cstdint>
#include <vector>

#include "player/InputEvents.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class ButtonHost;
class DisplayList;
class SObject;
class SoftKeyboard;

// The script properties tab order reads (defaults as a fresh object has
// them).
class FocusHost {
public:
    virtual ~FocusHost() = default;
    // tabEnabled: null when script never set it.
    virtual const bool* tabEnabled(SObject& /*o*/) { return nullptr; }
    virtual bool tabChildren(SObject& /*o*/) { return true; }
    // A sprite that acts as a button (buttonMode, or clip events of one).
    virtual bool actsAsButton(SObject& o);
    // A text field that takes the selection (selectable).
    virtual bool selectableText(SObject& /*o*/) { return true; }
};

struct TabEntry {
    SObject* object;
    SRECT bounds; // stage twips
    int32_t key;
};

class FocusManager {
public:
    FocusManager(DisplayList& list, InputEventSink& sink, FocusHost& host, ButtonHost* buttons);

    int contentVersion = 17;
    // The soft keyboard a focus change may lower (null: none), and whether
    // the pointer's button is down (a press lowers it at its release).
    SoftKeyboard* keyboard = nullptr;
    bool pointerPressed = false;

    SObject* stageFocus() const;
    SObject* focusRectObject() const;
    // Changes the stage focus: focusOut to the old object, then focusIn to the
    // new one; nothing when it does not change.
    void setStageFocus(SObject* n, uint32_t keyCode = 0);
    // kind 1 mouse, 2 key: answers true when script prevented the change.
    bool dispatchFocusChange(SObject* x, int kind, bool shiftKey);
    // Highlights x and gives it the stage focus.
    void setFocusRectObject(SObject* x, uint32_t keyCode = 0);

    // Tab navigation; with wrapOut given, leaving the end reports -1 or 1
    // there instead of wrapping around.
    void moveTabFocus(bool backwards, bool shiftKey, int* wrapOut = nullptr);
    // 0 up, 1 down, 2 right, 3 left.
    void moveArrowFocus(int direction);
    // Enter or space: presses and releases the highlighted button and sends
    // it a click. False when nothing was activated.
    bool activateFocusRect(double stageX, double stageY);

    // Whether o takes part in tab order, with its tabIndex (-1 none).
    bool isTabEnabled(SObject& o, int32_t& tabIndex);
    void buildTabOrder(std::vector<TabEntry>& out);
    // The objects tab order collects (buttons, clips acting as buttons,
    // text fields), in display order.
    void buttonLikeObjects(std::vector<SObject*>& out);
    bool actsAsButton(SObject& o) { return host_.actsAsButton(o); }
    // The list forgot an object it was told about.
    void forgetDead();

private:
    // Sets the stage's focus rectangle, dirtying its old and new area.
    void moveFocusRect(const SRECT& r);
    void collect(SObject& r, bool& hasTabIndex, std::vector<SObject*>& out);
    void keyboardAfterFocusChange(SObject* o, SObject* n);
    static int32_t positionKey(const SRECT& b) { return b.xmin / 3 + b.ymin * 2; }

    DisplayList& list_;
    InputEventSink& sink_;
    FocusHost& host_;
    ButtonHost* buttons_;
};

} // namespace coreplayer

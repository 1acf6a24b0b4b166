#pragma once
// The soft keyboard of a touch screen as the player sees it: whether the
// host's keyboard is up and the rectangle it covers, the object that last
// asked for it (the requester), and the pan of the stage view that keeps
// the edited object visible above the keyboard. The events it raises
// (softKeyboardActivating, softKeyboardActivate, softKeyboardDeactivate) go
// to the script side through InputEventSink.
//
// Rectangles are view pixels: x, y, width, height.
#include <cstdint>
#include <functional>

#include "player/InputEvents.h"

namespace coreplayer {

class DisplayList;
class SObject;

// The inputFlags bit of a display object whose script set needsSoftKeyboard.
constexpr uint8_t kNeedsSoftKeyboardFlag = 128;

struct ViewRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The vertical offset that moves rect into view (both in the stage view's
// coordinates): 0 when it lies inside vertically, else the distance that
// centres it, held between 0 and boundsHeight - view.height.
double scrollOffsetFor(const ViewRect& rect, const ViewRect& view, double boundsHeight);

class SoftKeyboard {
public:
    SoftKeyboard(DisplayList& list, InputEventSink& sink);

    // The host's facts: a keyboard exists, the view's size, the height the
    // keyboard takes (at most half the view), and whether the stage pans
    // for it (the application's soft-keyboard behaviour "pan").
    bool supported = true;
    bool panning = true;
    void setViewSize(double width, double height);
    double keyboardHeight() const;
    // Whether an object asks for the keyboard when it has the focus
    // (needsSoftKeyboard, or a text field that takes edits).
    std::function<bool(SObject*)> needsKeyboard;

    bool active() const { return active_; }
    // The keyboard's rectangle while it is up, else all zero.
    const ViewRect& rect() const { return rect_; }
    // Bumped whenever the rectangle changes.
    uint32_t rectStamp() const { return stamp_; }
    // How far the stage view is moved up (0: in its place).
    double panOffset() const { return pan_; }

    SObject* requester() const;
    void setRequester(SObject* o) { requester_ = o; }

    // Raises the keyboard for the stage focus object: "softKeyboardActivating"
    // first (a listener may prevent it), then the keyboard comes up, the stage
    // pans so that frame (view pixels) stays visible and
    // "softKeyboardActivate" follows (the trigger: a user's tap, or content
    // asking). Already up: only the pan follows the new frame. Answers
    // whether the keyboard is up.
    bool show(const ViewRect& frame, bool userTriggered);
    // The player lowers the keyboard (content triggered, or user triggered
    // while userClosing is set): the requester hears
    // "softKeyboardDeactivate" when it needs a keyboard.
    void hide();
    // Set while the user's own action (the return key) lowers the keyboard.
    bool userClosing = false;
    // The user closed the keyboard: the stage focus object hears
    // "softKeyboardDeactivate", user triggered.
    void hiddenByUser();

    // Set by a focus change during a press that takes the focus from an
    // object needing the keyboard; the release then lowers it.
    bool pendingHide = false;

    // needsKeyboard of a live object (false for null).
    bool needs(SObject* o) const;

private:
    SObject* live(SObject* o) const;
    bool send(const char* type, SObject* target, SObject* related, bool cancelable, bool userTriggered);
    void setRect(const ViewRect& r);
    // Takes the keyboard down (the stage back in place); false when it was.
    bool lower();
    void panTo(const ViewRect& frame);

    DisplayList& list_;
    InputEventSink& sink_;
    double viewWidth_ = 0, viewHeight_ = 0;
    bool active_ = false;
    ViewRect rect_;
    uint32_t stamp_ = 0;
    double pan_ = 0;
    SObject* requester_ = nullptr;
};

} // namespace coreplayer

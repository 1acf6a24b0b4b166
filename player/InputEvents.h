#pragma once
// The events the player's input code hands up to script: one record per
// event with its target display object; the script side (which owns the
// event classes and the dispatch through the display tree) implements
// InputEventSink. Every method defaults to "nobody listened".
#include <cstdint>

namespace coreplayer {

class SObject;

enum InputModifier : uint32_t { kShiftKey = 1, kControlKey = 2, kAltKey = 4, kCommandKey = 8 };

struct MouseEventInfo {
    const char* type = "";   // "mouseMove", "mouseDown", "click", "rollOver", ...
    bool bubbles = true;
    SObject* target = nullptr;
    SObject* related = nullptr; // relatedObject of over, out and roll events
    double stageX = 0, stageY = 0; // stage pixels
    int clickCount = 0;
    bool buttonDown = false;
    int delta = 0;                 // wheel lines
    double movementX = 0, movementY = 0;
    uint32_t modifiers = 0;
};

struct KeyEventInfo {
    const char* type = "";   // "keyDown", "keyUp", "textInput", "cut", "copy", "paste", ...
    SObject* target = nullptr;
    uint32_t charCode = 0;      // textInput: the one UTF-16 unit typed
    uint32_t keyCode = 0;
    uint32_t keyLocation = 0; // 0 standard, 1 left, 2 right, 3 numeric pad
    uint32_t modifiers = 0;
    bool cancelable = false;
};

struct FocusEventInfo {
    const char* type = "";   // "focusIn", "focusOut", "keyFocusChange", "mouseFocusChange"
    SObject* target = nullptr;
    SObject* related = nullptr;
    bool shiftKey = false;
    uint32_t keyCode = 0;
    bool cancelable = false;
};

struct TouchEventInfo {
    const char* type = "";   // "touchBegin", "touchMove", "touchEnd", "touchTap", "touchOver", ...
    bool bubbles = true;
    SObject* target = nullptr;
    SObject* related = nullptr;
    int32_t touchPointID = 0;
    bool isPrimaryTouchPoint = false;
    double stageX = 0, stageY = 0;
    double sizeX = 0, sizeY = 0, pressure = 0;
    uint32_t modifiers = 0;
    int64_t timestamp = 0; // the record's time, host milliseconds
};

struct GestureEventInfo {
    const char* type = "";   // "gestureZoom", "gestureRotate", "gesturePan", "gestureSwipe", ...
    const char* phase = nullptr; // "begin", "update", "end", "all", or none
    SObject* target = nullptr;
    double stageX = 0, stageY = 0;
    double scaleX = 1, scaleY = 1, rotation = 0, offsetX = 0, offsetY = 0;
    uint32_t modifiers = 0;
};

struct SoftKeyboardEventInfo {
    const char* type = "";   // "softKeyboardActivating", "softKeyboardActivate", "softKeyboardDeactivate"
    SObject* target = nullptr;
    SObject* related = nullptr;
    const char* triggerType = "contentTriggered"; // or "userTriggered"
    bool cancelable = false;
};

class InputEventSink {
public:
    virtual ~InputEventSink() = default;
    // Each answers whether a listener handled the event; focus events also
    // whether the default was prevented (cancelled).
    virtual bool mouseEvent(const MouseEventInfo& /*e*/) { return false; }
    virtual bool keyEvent(const KeyEventInfo& /*e*/, bool& cancelled) { cancelled = false; return false; }
    virtual bool focusEvent(const FocusEventInfo& /*e*/, bool& cancelled) { cancelled = false; return false; }
    virtual bool touchEvent(const TouchEventInfo& /*e*/) { return false; }
    virtual bool gestureEvent(const GestureEventInfo& /*e*/) { return false; }
    // Whether the code of the movies of the two objects may script each
    // other (an event of one reaches the other only then).
    virtual bool sharesEvents(const SObject& /*a*/, const SObject& /*b*/) { return true; }
    virtual bool softKeyboardEvent(const SoftKeyboardEventInfo& /*e*/, bool& prevented)
    {
        prevented = false;
        return false;
    }
};

} // namespace coreplayer

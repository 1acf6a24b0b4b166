#pragma once
// Touch points and gestures of one display list: one state per live touch
// point (what it is over, what it began on) turned into touch events with
// their over, out and roll chains and the tap of a point that ends where it
// began; gestures go to the object under them (a continuing gesture keeps
// its target). The Multitouch input mode decides what reaches script:
// touch points in "touchPoint", gestures in "gesture"; the primary point
// also drives the pointer while touch maps to the mouse.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/InputEvents.h"
#include "player/InputPointer.h"

namespace coreplayer {

class ButtonHost;
class DisplayList;
class HitTester;
class SObject;

enum MultitouchMode : int { kInputNone = 0, kInputTouchPoint = 1, kInputGesture = 2 };

// One touch point change as the host reports it.
struct TouchEventData {
    enum Phase : uint8_t {
        kMove = 1, kBegin = 2, kEnd = 4, kProximityMove = 8, kProximityBegin = 0x10, kProximityEnd = 0x20,
    };
    int64_t timestamp = 0;
    int32_t id = 0;
    bool primary = false;
    double x = 0, y = 0; // stage pixels
    double width = 0, height = 0, pressure = 0;
    uint8_t phases = 0;
};

struct GestureEventData {
    enum Phase : uint8_t { kUpdate = 1, kBegin = 2, kEnd = 4, kAll = 8 };
    std::string type; // "gestureZoom", "gesturePan", ...
    uint8_t phases = kAll;
    double x = 0, y = 0;
    double scaleX = 1, scaleY = 1, rotation = 0, offsetX = 0, offsetY = 0;
    bool continuation = false; // every phase after the first
};

class TouchInput {
public:
    // pointer: the pointer the primary point drives (may be null).
    TouchInput(DisplayList& list, HitTester& hits, InputEventSink& sink, PointerInput* pointer,
               ButtonHost* buttons);

    // Facts of the device (a touch screen with its number of points).
    bool touchscreen = true;
    int32_t maxPoints = 11;
    uint32_t modifiers = 0;
    // What touches and gestures go to where nothing is under them (null:
    // the list's root), as the pointer's.
    SObject* stageObject = nullptr;

    // Multitouch.inputMode: a mode the device does not support is refused
    // (false, the mode stays).
    bool setInputMode(int mode);
    int inputMode() const { return mode_; }
    int supportedInputModes() const { return touchscreen ? 3 : 0; }
    int32_t maxTouchPoints() const { return touchscreen ? maxPoints : 0; }
    bool mapTouchToMouse = true;
    // The supported gestures (empty: none); setting an empty list turns
    // gestures off.
    const std::vector<std::string>& supportedGestures();
    void setSupportedGestures(const std::vector<std::string>& names);
    bool gesturesOn() const { return gesturesOn_; }

    // Host entries; each answers whether a listener reacted.
    bool touchPoint(const TouchEventData& data);
    bool gesture(const GestureEventData& data);

    size_t liveTouchPoints() const { return states_.size(); }

    // Dragging by a touch point (startTouchDrag of script): the point's own
    // drag, apart from the pointer's and other points'. Needs a live point
    // and a target in the list; the target follows the point's moves and
    // its end, and stays where it is when the point's drag stops.
    bool startTouchDrag(int32_t id, SObject* target, bool lockCenter, const SRECT* boundsTwips);
    void stopTouchDrag(int32_t id);
    SObject* touchDragTarget(int32_t id) const;

private:
    struct PointState {
        RollState roll;
        SObject* begin = nullptr;
        TouchEventData last;
        DragState drag;
    };
    // Still in the list, or the stage object.
    bool live(const SObject* o) const;
    bool dispatchTouch(const TouchEventData& data);
    bool send(const char* type, bool bubbles, SObject* target, SObject* related, const TouchEventData& d);
    void mapToMouse(const TouchEventData& data);

    DisplayList& list_;
    HitTester& hits_;
    InputEventSink& sink_;
    PointerInput* pointer_;
    ButtonHost* buttons_;
    int mode_ = kInputTouchPoint;
    std::map<int32_t, PointState> states_;
    bool hovering_ = false;
    PointState proximity_;
    SObject* gestureTarget_ = nullptr;
    std::vector<std::string> gestures_;
    bool gesturesMade_ = false;
    bool gesturesOn_ = true;
};

} // namespace coreplayer

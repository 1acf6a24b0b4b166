/*
 * Turns the host's touch and gesture records into script events, and the primary finger into mouse
 * input. touchPoint() first moves the point's own drag, then feeds the pointer, and in touch-point
 * mode hands the record to dispatchTouch(), which hit-tests once and sends the events for its
 * phases. states_ ties these steps together: an entry is made by a begin, updated by moves and
 * erased by the end, and startTouchDrag() works only while it exists. gesture() runs apart from
 * this, in gesture mode, and remembers its target between records.
 */
#include "player/InputTouch.h"

#include <cmath>

#include "player/movie/ButtonTracking.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"

namespace coreplayer {

namespace {

const RollNames kTouchNames{"touchOver", "touchOut", "touchRollOver", "touchRollOut"};
const RollNames kProximityNames{"proximityOver", "proximityOut", "proximityRollOver", "proximityRollOut"};

} // namespace

TouchInput::TouchInput(DisplayList& list, HitTester& hits, InputEventSink& sink, PointerInput* pointer,
                       ButtonHost* buttons)
    : list_(list), hits_(hits), sink_(sink), pointer_(pointer), buttons_(buttons)
{
}

bool TouchInput::setInputMode(int mode)
{
    if (mode < kInputNone || mode > kInputGesture)
        return false;
    // Without a touch screen supportedInputModes() is 0, so only kInputNone gets through; with
    // one, all three modes do.
    if (!touchscreen && mode != kInputNone && !(supportedInputModes() & mode))
        return false;
    mode_ = mode;
    return true;
}

const std::vector<std::string>& TouchInput::supportedGestures()
{
    // The default list is filled in on the first call. A list set by script also sets
    // gesturesMade_, so even an empty one is not replaced by the defaults.
    if (!gesturesMade_ && touchscreen) {
        gestures_ = {"gestureSwipe", "gestureZoom", "gesturePan", "gestureRotate", "gestureTwoFingerTap",
                     "gesturePressAndTap"};
        gesturesMade_ = true;
    }
    return gestures_;
}

void TouchInput::setSupportedGestures(const std::vector<std::string>& names)
{
    gesturesMade_ = true;
    gestures_ = names;
    gesturesOn_ = !names.empty();
}

bool TouchInput::send(const char* type, bool bubbles, SObject* target, SObject* related, const TouchEventData& d)
{
    TouchEventInfo e;
    e.type = type;
    e.bubbles = bubbles;
    e.target = target;
    e.related = related;
    e.touchPointID = d.id;
    e.isPrimaryTouchPoint = d.primary;
    e.stageX = d.x;
    e.stageY = d.y;
    e.sizeX = d.width;
    e.sizeY = d.height;
    e.pressure = d.pressure;
    e.modifiers = modifiers;
    e.timestamp = d.timestamp;
    return sink_.touchEvent(e);
}

void TouchInput::mapToMouse(const TouchEventData& d)
{
    if (!pointer_ || !mapTouchToMouse || !d.primary)
        return;
    // The finger's mouse events go where its touch events go.
    struct FingerScope {
        // Puts the old value back on every way out of the function, so a nested call does not
        // clear the flag for the outer one.
        PointerInput& p;
        bool was;
        ~FingerScope() { p.fingerQuery = was; }
    } scope{*pointer_, pointer_->fingerQuery};
    pointer_->fingerQuery = true;
    if (d.phases & TouchEventData::kBegin) {
        pointer_->mouseMove(d.x, d.y, true);
        pointer_->mouseDown(d.x, d.y, 1);
    }
    // A begin's move bit is the press's own move.
    if ((d.phases & TouchEventData::kMove) && !(d.phases & TouchEventData::kBegin))
        pointer_->mouseMove(d.x, d.y);
    if (d.phases & TouchEventData::kEnd)
        pointer_->mouseUp(d.x, d.y, 1);
}

bool TouchInput::live(const SObject* o) const
{
    return (o && o == stageObject) || objectInList(list_, o);
}

bool TouchInput::startTouchDrag(int32_t id, SObject* target, bool lockCenter, const SRECT* boundsTwips)
{
    auto it = states_.find(id);
    if (it == states_.end() || !pointer_)
        return false;
    PointState& s = it->second;
    // The drag starts from the position last stored by the point's begin or move. Entries are made
    // in dispatchTouch() alone, so a point that began in another input mode cannot be dragged.
    return pointer_->beginDrag(s.drag, target, lockCenter, boundsTwips, s.last.x, s.last.y);
}

void TouchInput::stopTouchDrag(int32_t id)
{
    auto it = states_.find(id);
    if (it == states_.end() || !it->second.drag.target)
        return;
    PointState& s = it->second;
    // As a pointer drag ends: what lies under the point becomes the drop target.
    if (pointer_ && pointer_->isLive(s.drag.target))
        pointer_->noteDropTarget(*s.drag.target, s.last.x, s.last.y);
    s.drag.target = nullptr;
}

SObject* TouchInput::touchDragTarget(int32_t id) const
{
    auto it = states_.find(id);
    return it == states_.end() ? nullptr : it->second.drag.target;
}

bool TouchInput::touchPoint(const TouchEventData& data)
{
    // 0x3f covers the six phase bits, 1 + 2 + 4 + 8 + 0x10 + 0x20; a record with none of them
    // changes nothing.
    if (!(data.phases & 0x3f))
        return false;
    // A point's drag follows its moves and its end, in every input mode.
    bool dragged = false;
    const bool pureMove = (data.phases & 0x3f) == TouchEventData::kMove;
    if (pointer_ && (pureMove || (data.phases & TouchEventData::kEnd))) {
        auto it = states_.find(data.id);
        if (it != states_.end() && it->second.drag.target) {
            // Done before any event is sent, so touchMove and touchEnd listeners find the dragged
            // object already at the new position. A record that holds both a begin and a move does
            // not count as a move here.
            dragged = pointer_->moveDrag(it->second.drag, data.x, data.y);
            if (dragged)
                pointer_->noteDropTarget(*it->second.drag.target, data.x, data.y);
        }
    }
    // The primary point is the pointer too; touch events only in touch-point mode.
    mapToMouse(data);
    if (mode_ != kInputTouchPoint)
        return dragged;
    // The dispatch stands first because || would skip it, and with it the touch events, whenever a
    // drag had moved.
    return dispatchTouch(data) || dragged;
}

bool TouchInput::dispatchTouch(const TouchEventData& data)
{
    const int32_t aa = list_.getAntialiasFactor();
    MATRIX dm;
    HitTester::deviceMatrix(*list_.getRoot(), dm);
    // Hit testing works in twips, 20 to a pixel: x 12.5 becomes 250. The transformed point is then
    // divided by the antialias factor before the lookup.
    SPOINT twips{static_cast<int32_t>(std::lround(data.x * 20)), static_cast<int32_t>(std::lround(data.y * 20))};
    SPOINT device;
    MATRIX::transformPoint(dm, twips, device);
    SObject* found = hits_.findMouseTarget(list_, SPOINT{device.x / aa, device.y / aa}, true);
    // found stays apart from target: the menu test and the roll-outs at the end need the object
    // really hit, while events fall back to the stage object or the root.
    SObject* target = found ? found : stageObject ? stageObject : list_.getRoot();
    bool handled = false;
    uint8_t left = data.phases & 0x3f;
    auto sendRoll = [&](const TouchEventData& d) {
        return [this, &d](const char* type, bool bubbles, SObject* t, SObject* related) {
            send(type, bubbles, t, related, d);
        };
    };
    const std::function<bool(const SObject&, const SObject&)> shares = [this](const SObject& a, const SObject& b) {
        return sink_.sharesEvents(a, b);
    };
    // This order, not the bit values, decides what script hears first. A quick tap reported as one
    // record with phases 7 (move, begin, end) gives touchBegin, then the move step updates the
    // rolls without a touchMove, then touchEnd and, if the target is still live, touchTap.
    const uint8_t order[] = {TouchEventData::kBegin, TouchEventData::kProximityBegin, TouchEventData::kProximityMove,
                             TouchEventData::kProximityEnd, TouchEventData::kMove, TouchEventData::kEnd};
    for (uint8_t bit : order) {
        if (!(left & bit))
            continue;
        left &= static_cast<uint8_t>(~bit);
        switch (bit) {
        case TouchEventData::kBegin: {
            PointState& s = states_[data.id];
            // An id the host uses again without an end starts afresh: the old roll chain, begin
            // object and drag are dropped.
            s = PointState();
            s.last = data;
            s.begin = target;
            handled = send("touchBegin", true, target, nullptr, data);
            break;
        }
        case TouchEventData::kProximityBegin:
            // Hovering has a single state for all ids, so a new proximity begin replaces the one
            // before it.
            proximity_ = PointState();
            proximity_.last = data;
            hovering_ = true;
            handled = send("proximityBegin", true, target, nullptr, data);
            break;
        case TouchEventData::kProximityMove:
            if (!hovering_)
                return true;
            handled = send("proximityMove", true, target, nullptr, data);
            proximity_.last = data;
            updateRoll(list_, proximity_.roll, target, kProximityNames, true, sendRoll(data), stageObject, shares);
            break;
        case TouchEventData::kProximityEnd:
            if (hovering_) {
                handled = send("proximityEnd", true, target, nullptr, data);
                updateRoll(list_, proximity_.roll, nullptr, kProximityNames, true, sendRoll(data), stageObject, shares,
                           found);
                hovering_ = false;
            }
            break;
        case TouchEventData::kMove: {
            auto it = states_.find(data.id);
            // A move for a point with no entry, such as one that began in another input mode,
            // sends nothing and counts as handled; the record's remaining phases are skipped too.
            if (it == states_.end())
                return true;
            it->second.last = data;
            // touchMove goes out only for a record that is purely a move; combined with a begin or
            // an end, the move just brings the rolls up to date.
            if ((data.phases & 0x3f) == TouchEventData::kMove)
                handled = send("touchMove", true, target, nullptr, data);
            updateRoll(list_, it->second.roll, target, kTouchNames, true, sendRoll(data), stageObject, shares);
            break;
        }
        case TouchEventData::kEnd: {
            auto it = states_.find(data.id);
            if (it == states_.end())
                return true;
            handled = send("touchEnd", true, target, nullptr, data);
            // An object that left the list during the touch no longer counts as the begin object,
            // so it cannot earn a tap.
            SObject* begin = live(it->second.begin) ? it->second.begin : nullptr;
            // A button tracked as a menu gets its tap from a finger that went down elsewhere and
            // slid onto it.
            const bool menu = found && buttons_ && found == target && buttons_->trackAsMenu(*found);
            if ((begin && begin == target) || menu)
                handled |= send("touchTap", true, target, nullptr, data);
            // The roll-outs of a touch's end name the object under the point.
            updateRoll(list_, it->second.roll, nullptr, kTouchNames, true, sendRoll(data), stageObject, shares, found);
            // Erased last, since the roll-outs still read the entry; the point's drag goes with
            // it.
            states_.erase(it);
            break;
        }
        default:
            break;
        }
    }
    return handled;
}

bool TouchInput::gesture(const GestureEventData& data)
{
    if (mode_ != kInputGesture || !gesturesOn_)
        return false;
    SObject* target = nullptr;
    // A continuing gesture keeps its first target even when the fingers move off it. If that
    // target has left the list, the point is hit-tested again and the new target is remembered.
    if (data.continuation && live(gestureTarget_)) {
        target = gestureTarget_;
    } else {
        const int32_t aa = list_.getAntialiasFactor();
        MATRIX dm;
        HitTester::deviceMatrix(*list_.getRoot(), dm);
        SPOINT twips{static_cast<int32_t>(std::lround(data.x * 20)), static_cast<int32_t>(std::lround(data.y * 20))};
        SPOINT device;
        MATRIX::transformPoint(dm, twips, device);
        SObject* found = hits_.findMouseTarget(list_, SPOINT{device.x / aa, device.y / aa}, true);
        target = found ? found : stageObject ? stageObject : list_.getRoot();
        gestureTarget_ = target;
    }
    bool handled = false;
    const struct {
        uint8_t bit;
        const char* name;
    } phases[] = {{GestureEventData::kBegin, "begin"}, {GestureEventData::kUpdate, "update"},
                  {GestureEventData::kEnd, "end"}, {GestureEventData::kAll, "all"}};
    // One event per phase bit; a record without one makes one event with
    // no phase.
    const bool phased = (data.phases & 0x0f) != 0;
    // Goes through begin, update, end, all whatever the bit values: phases 3 (update and begin)
    // sends "begin", then "update". Without a phase bit the first pass sends its one event with a
    // null phase and the loop ends.
    for (const auto& p : phases) {
        if (phased && !(data.phases & p.bit))
            continue;
        GestureEventInfo e;
        e.type = data.type.c_str();
        e.phase = phased ? p.name : nullptr;
        e.target = target;
        e.stageX = data.x;
        e.stageY = data.y;
        e.scaleX = data.scaleX;
        e.scaleY = data.scaleY;
        e.rotation = data.rotation;
        e.offsetX = data.offsetX;
        e.offsetY = data.offsetY;
        e.modifiers = modifiers;
        handled |= sink_.gestureEvent(e);
        if (!phased)
            break;
    }
    return handled;
}

} // namespace coreplayer

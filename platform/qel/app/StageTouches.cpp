#include "platform/qel/app/StageTouches.h"

#include <algorithm>
#include <cmath>

namespace qelapp {

using coreplayer::GestureEventData;

namespace {

constexpr double kTapTimerMs = 500;        // both fingers of a tap lift within this
constexpr double kTransformStart = 20;     // points a finger moves before two make a transform
constexpr double kSwipeDistance = 64;      // points along the swipe (inclusive)
constexpr double kSwipeSideways = 32;      // points across it (inclusive)
constexpr float kRotateThreshold = 6;      // degrees
constexpr float kZoomThreshold = 16;       // points of spread
constexpr float kPanThreshold = 20;        // points of travel

enum : int32_t { kZoom = 1, kRotate = 2, kPan = 4, kSwipeGesture = 8 };

// Degrees of the line through p1 and p2: the angle of the vector from their
// midpoint to p1, with y measured upwards.
float angleOfLine(double x1, double y1, double x2, double y2)
{
    const double mx = (x1 + x2) * 0.5, my = (y1 + y2) * 0.5;
    return static_cast<float>(std::atan2(x1 - mx, my - y1) * 57.29577951471995);
}

// A view point as the player's point: truncated, converted (the host's
// points are already the player's), truncated again.
double playerCoordinate(double v)
{
    return std::trunc(std::trunc(v));
}

} // namespace

struct StageTouches::Info {
    int32_t id = 0;
    double initialX = 0, initialY = 0, x = 0, y = 0;
    bool transformInput = false, mouse = false;

    double motionDistance() const { return std::hypot(x - initialX, y - initialY); }
};

// Two fingers' motion since they went down.
struct StageTouches::Transform {
    float rotation = 0, scale = 1, zoomDistance = 0, absoluteTranslation = 0;
    double translationX = 0, translationY = 0;

    Transform() = default; // the identity: where a gesture starts from
    Transform(const Info& a, const Info& b)
    {
        rotation = angleOfLine(a.x, a.y, b.x, b.y) - angleOfLine(a.initialX, a.initialY, b.initialX, b.initialY);
        const double d0 = std::hypot(b.initialX - a.initialX, b.initialY - a.initialY);
        const double d1 = std::hypot(b.x - a.x, b.y - a.y);
        // Two fingers that went down on one point have no spread to compare.
        scale = d0 > 0 ? static_cast<float>(d1 / d0) : 1.0f;
        zoomDistance = static_cast<float>(d1 - d0);
        auto axis = [](double da, double db) { return da < 0 ? std::min(da, db) : std::max(da, db); };
        translationX = axis(a.x - a.initialX, b.x - b.initialX);
        translationY = axis(a.y - a.initialY, b.y - b.initialY);
        absoluteTranslation = static_cast<float>(std::hypot(translationX, translationY));
    }
};

// The transform gesture's recognised parts (zoom, rotate, pan bits) now and
// at the update before, with the transforms of both.
struct StageTouches::GestureState {
    int32_t current = 0, previous = 0;
    Transform currentTransform, previousTransform;
    bool ended = false;

    void begin() { *this = GestureState(); }

    void addTransform(const Transform& t)
    {
        previousTransform = currentTransform;
        currentTransform = t;
        previous = current;
        // Pan excludes zoom and rotate, and the other way round.
        if (current != kPan) {
            if (!(current & kRotate) && std::fabs(t.rotation) > kRotateThreshold) current |= kRotate;
            if (!(current & kZoom) && std::fabs(t.zoomDistance) > kZoomThreshold) current |= kZoom;
        }
        if (current == 0 && t.absoluteTranslation > kPanThreshold) current |= kPan;
    }

    // The phase of gesture g, or nothing when g is not recognised.
    bool phaseOf(int32_t g, uint8_t& phase) const
    {
        if (!(current & g)) return false;
        phase = ended ? GestureEventData::kEnd : (previous & g) ? GestureEventData::kUpdate : GestureEventData::kBegin;
        return true;
    }

    bool zoom(float& value, uint8_t& phase) const
    {
        if (!phaseOf(kZoom, phase)) return false;
        value = ended ? 1.0f : currentTransform.scale - previousTransform.scale + 1.0f;
        return ended || phase == GestureEventData::kBegin || value != 1.0f;
    }

    bool rotation(float& value, uint8_t& phase) const
    {
        if (!phaseOf(kRotate, phase)) return false;
        value = ended ? 0.0f : currentTransform.rotation - previousTransform.rotation;
        return ended || phase == GestureEventData::kBegin || value != 0.0f;
    }

    bool pan(double& dx, double& dy, uint8_t& phase) const
    {
        if (!phaseOf(kPan, phase)) return false;
        dx = currentTransform.translationX - previousTransform.translationX;
        dy = currentTransform.translationY - previousTransform.translationY;
        return ended || phase == GestureEventData::kBegin || dx != 0 || dy != 0;
    }
};

StageTouches::StageTouches(StageTouchSink& sink) : sink_(sink), gesture_(std::make_unique<GestureState>()) {}

StageTouches::~StageTouches() = default;

StageTouches::Info* StageTouches::infoFor(int32_t id)
{
    for (auto& i : infos_)
        if (i->id == id) return i.get();
    return nullptr;
}

void StageTouches::startTapTimer(double nowMs) { tapTimerAt_ = nowMs + kTapTimerMs; }

void StageTouches::stopTapTimer() { tapTimerAt_.reset(); }

void StageTouches::advance(double nowMs)
{
    if (!tapTimerAt_ || *tapTimerAt_ > nowMs) return;
    tapTimerAt_.reset();
    couldBeTwoFingerTapBegin_ = couldBeTwoFingerTapEnd_ = false;
}

GestureEventData StageTouches::record(const char* type, uint8_t phase, double x, double y) const
{
    GestureEventData g;
    g.type = type;
    g.phases = phase;
    g.x = playerCoordinate(x);
    g.y = playerCoordinate(y);
    return g;
}

void StageTouches::began(double nowMs, const std::vector<StageTouch>& touches)
{
    advance(nowMs);
    int32_t added = 0;
    for (const StageTouch& t : touches) {
        if (infoFor(t.id)) continue; // a finger already down does not go down again
        auto info = std::make_unique<Info>();
        info->id = t.id;
        info->initialX = info->x = t.x;
        info->initialY = info->y = t.y;
        info->mouse = infos_.empty();
        infos_.push_back(std::move(info));
        ++added;
        sink_.touchRecord(1, t.id, t.x, t.y);
    }
    if (!added) return;
    if (infos_.size() == 1) {
        couldBeTwoFingerTapBegin_ = couldBeSwipe_ = true;
        startTapTimer(nowMs);
    } else {
        stopTapTimer();
        couldBeTwoFingerTapBegin_ = false;
        couldBeTwoFingerTapEnd_ = infos_.size() == 2;
        couldBeSwipe_ = false;
    }
    activeTouchCount_ += added;
}

void StageTouches::moved(double nowMs, const std::vector<StageTouch>& touches)
{
    advance(nowMs);
    bool transformMoved = false;
    for (const StageTouch& t : touches) {
        Info* info = infoFor(t.id);
        if (!info) continue;
        info->x = t.x;
        info->y = t.y;
        sink_.touchRecord(2, t.id, t.x, t.y);
        if (info->mouse && couldBeSwipe_) checkForSwipe();
        transformMoved |= info->transformInput;
    }
    if (infos_.size() != 2) return;
    if (transformMoved) {
        updateTransformGesture();
    } else if (currentTransformGesture_ == 0 &&
               (infos_[0]->motionDistance() > kTransformStart || infos_[1]->motionDistance() > kTransformStart)) {
        gesture_->begin();
        updateTransformGesture();
        infos_[0]->transformInput = infos_[1]->transformInput = true;
    }
}

void StageTouches::ended(double nowMs, const std::vector<StageTouch>& touches)
{
    advance(nowMs);
    activeTouchCount_ -= static_cast<int32_t>(touches.size());
    if (activeTouchCount_ < 0) {
        activeTouchCount_ = 0;
        return;
    }
    if (couldBeTwoFingerTapBegin_) {
        stopTapTimer();
        couldBeTwoFingerTapBegin_ = false;
    } else if (infos_.size() == 2) {
        twoFingerTapX_ = (infos_[0]->initialX + infos_[1]->initialX) * 0.5;
        twoFingerTapY_ = (infos_[0]->initialY + infos_[1]->initialY) * 0.5;
        couldBeTwoFingerTapEnd_ = true;
        startTapTimer(nowMs);
    }
    for (const StageTouch& t : touches) {
        Info* info = infoFor(t.id);
        if (!info) continue;
        info->x = t.x;
        info->y = t.y;
        // The end record carries the mouse's release, which comes before
        // the gesture's end; the finger stays in the list for that end.
        sink_.touchRecord(3, t.id, t.x, t.y);
        if (info->transformInput)
            endTransformGesture();
        else if (currentTransformGesture_ == kSwipeGesture)
            currentTransformGesture_ = 0;
        infos_.erase(std::find_if(infos_.begin(), infos_.end(), [info](const auto& i) { return i.get() == info; }));
    }
    if (couldBeTwoFingerTapEnd_ && infos_.empty()) {
        stopTapTimer();
        couldBeTwoFingerTapEnd_ = false;
        GestureEventData g = record("gestureTwoFingerTap", GestureEventData::kAll, twoFingerTapX_, twoFingerTapY_);
        sink_.gesture(g);
    }
}

void StageTouches::checkForSwipe()
{
    const Info& first = *infos_.front();
    const double dx = first.x - first.initialX, dy = first.y - first.initialY;
    double offsetX = 0, offsetY = 0;
    if (std::fabs(dx) >= kSwipeDistance && std::fabs(dy) <= kSwipeSideways)
        offsetX = dx > 0 ? 1 : -1;
    else if (std::fabs(dy) >= kSwipeDistance && std::fabs(dx) <= kSwipeSideways)
        offsetY = dy > 0 ? 1 : -1;
    else
        return; // not yet: later moves look again
    couldBeTwoFingerTapBegin_ = false;
    stopTapTimer();
    currentTransformGesture_ = kSwipeGesture;
    GestureEventData g = record("gestureSwipe", GestureEventData::kAll, first.initialX, first.initialY);
    g.offsetX = offsetX;
    g.offsetY = offsetY;
    sink_.gesture(g);
    couldBeSwipe_ = false; // one swipe per finger
}

void StageTouches::updateTransformGesture()
{
    if (infos_.size() >= 2) gesture_->addTransform(Transform(*infos_[0], *infos_[1]));
    // One record serves the three: what zoom wrote stays in it for rotate
    // and pan, and the rotation for pan.
    const double mx = infos_.size() >= 2 ? std::trunc((infos_[0]->initialX + infos_[1]->initialX) * 0.5) : 0;
    const double my = infos_.size() >= 2 ? std::trunc((infos_[0]->initialY + infos_[1]->initialY) * 0.5) : 0;
    GestureEventData g = record("", GestureEventData::kUpdate, mx, my);
    float value = 0;
    uint8_t phase = 0;
    if (gesture_->zoom(value, phase)) {
        g.type = "gestureZoom";
        g.scaleX = g.scaleY = value;
        g.phases = phase;
        sink_.gesture(g);
    }
    if (gesture_->rotation(value, phase)) {
        g.type = "gestureRotate";
        g.rotation = value;
        g.phases = phase;
        sink_.gesture(g);
    }
    double dx = 0, dy = 0;
    if (gesture_->pan(dx, dy, phase)) {
        g.type = "gesturePan";
        g.offsetX = static_cast<float>(dx);
        g.offsetY = static_cast<float>(dy);
        g.phases = phase;
        sink_.gesture(g);
    }
}

void StageTouches::endTransformGesture()
{
    gesture_->ended = true;
    updateTransformGesture();
    for (auto& i : infos_) i->transformInput = false;
    currentTransformGesture_ = 0;
    couldBeTwoFingerTapBegin_ = couldBeTwoFingerTapEnd_ = false;
}

} // namespace qelapp

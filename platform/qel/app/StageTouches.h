// The stage view's touches: one record per finger, and the gestures the
// shell recognises from them itself (swipe, two-finger tap, and the
// two-finger transform: zoom, rotate, pan). Fingers that change together
// arrive together, as one began, moved or ended batch; points are view
// points, which the host's input already gives in player coordinates.
#pragma once

#include "player/InputTouch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qelapp {

// Where the records and recognised gestures go (the stage's input, inside
// the player's entry).
class StageTouchSink {
public:
    virtual ~StageTouchSink() = default;
    // phase: 1 down, 2 move, 3 up. The first finger of an empty list is the
    // stage input's primary point, and so the mouse.
    virtual void touchRecord(int phase, int32_t id, double x, double y) = 0;
    virtual void gesture(const coreplayer::GestureEventData& g) = 0;
};

struct StageTouch {
    int32_t id; // the finger's identity (its touch point id)
    double x, y;
};

class StageTouches {
public:
    explicit StageTouches(StageTouchSink& sink);
    ~StageTouches();
    StageTouches(const StageTouches&) = delete;
    StageTouches& operator=(const StageTouches&) = delete;

    // nowMs: the host clock's time of the batch; a two-finger-tap timer due
    // by then fires first.
    void began(double nowMs, const std::vector<StageTouch>& touches);
    void moved(double nowMs, const std::vector<StageTouch>& touches);
    void ended(double nowMs, const std::vector<StageTouch>& touches);
    // The timer of the two-finger tap, when due by nowMs.
    void advance(double nowMs);

    size_t fingersDown() const { return infos_.size(); }

    struct Info;
    struct Transform;
    struct GestureState;

private:
    Info* infoFor(int32_t id);
    void startTapTimer(double nowMs);
    void stopTapTimer();
    void checkForSwipe();
    void updateTransformGesture();
    void endTransformGesture();
    coreplayer::GestureEventData record(const char* type, uint8_t phase, double x, double y) const;

    StageTouchSink& sink_;
    std::vector<std::unique_ptr<Info>> infos_; // in the order the fingers went down
    int32_t currentTransformGesture_ = 0;      // 8 from a swipe until a finger outside a transform ends
    std::optional<double> tapTimerAt_;         // the pending two-finger-tap timer
    int32_t activeTouchCount_ = 0;
    bool couldBeTwoFingerTapBegin_ = false, couldBeTwoFingerTapEnd_ = false, couldBeSwipe_ = false;
    double twoFingerTapX_ = 0, twoFingerTapY_ = 0;
    std::unique_ptr<GestureState> gesture_;
};

} // namespace qelapp

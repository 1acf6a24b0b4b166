#pragma once
// The pointer of one display list: moves, presses and releases from the host
// become script mouse events (with roll-over and roll-out chains, clicks and
// double clicks), button tracking, dragging and the cursor. Targets come from
// the hit tester; events go to the script side through InputEventSink.
//
// Press, click and roll targets are weak: before a remembered object is used
// it must still hang in the list, so objects removed in between simply end
// their role.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "player/InputEvents.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class ButtonHost;
class DisplayList;
class HitTester;
class SObject;

// Cursor kinds of computeCursor.
enum CursorKind : int { kCursorNone = 0, kCursorArrow = 1, kCursorHand = 2, kCursorPan = 3, kCursorIBeam = 4 };

// What one pointer or touch point is over, and the chain (innermost first)
// that heard its roll-over.
struct RollState {
    SObject* over = nullptr;
    std::vector<SObject*> chain;
};
struct RollNames {
    const char* over;
    const char* out;
    const char* rollOver;
    const char* rollOut;
};
// Moves a roll state onto target: out and roll-out to what it leaves (the
// shared outer ancestors hear nothing), roll-over and over to what it
// enters; the roll-over order is innermost first, or outermost first when
// innerFirst is clear, and so is the roll-out order when the state leaves
// for the stage, the root or no target (else roll-outs go innermost first). send(type, bubbles, target, related). stage: the
// object above the list's root (the chains end with it; it counts as live).
// shares: whether an ancestor's code and the target's may script each other;
// the chain of a target ends below the first that may not. outRelated:
// the related object of the roll-outs when the state leaves for no target
// (a touch's end names the object under the point).
void updateRoll(const DisplayList& list, RollState& state, SObject* target, const RollNames& names, bool innerFirst,
                const std::function<void(const char*, bool, SObject*, SObject*)>& send, SObject* stage = nullptr,
                const std::function<bool(const SObject&, const SObject&)>& shares = {}, SObject* outRelated = nullptr);

// One drag: what moves, how, and the point where it last moved.
struct DragState {
    SObject* target = nullptr;
    bool lockCenter = false;
    SRECT bounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty}; // parent twips; empty: none
    double originX = 0, originY = 0; // stage pixels
};

class PointerInput {
public:
    // clockMs: the player's millisecond timer. buttons may be null (no
    // button tracking).
    PointerInput(DisplayList& list, HitTester& hits, InputEventSink& sink, ButtonHost* buttons,
                 std::function<int64_t()> clockMs);

    // Host entry points: stage pixels. Each answers whether anything
    // reacted. clickCount -1: the host gives no count, the player counts.
    bool mouseMove(double x, double y, bool force = false);
    // While the pointer is locked: the motion only; positions report (0, 0).
    bool lockedMove(double dx, double dy);
    bool mouseDown(double x, double y, int clickCount = -1);
    bool mouseUp(double x, double y, int clickCount = -1);
    bool rightDown(double x, double y);
    bool rightUp(double x, double y);
    bool middleDown(double x, double y);
    bool middleUp(double x, double y);
    bool doubleTap(double x, double y);
    bool wheel(double x, double y, int delta);

    // Dragging (startDrag of script): the target's position in its parent's
    // twips stays inside the bounds (null: none).
    void startDrag(SObject* target, bool lockCenter, const SRECT* boundsTwips);
    void stopDrag();
    SObject* dragTarget() const { return drag_.target; }
    // A drag begun at (x, y) (the pointer's or a touch point's position);
    // false for a target that does not hang in the list.
    bool beginDrag(DragState& d, SObject* target, bool lockCenter, const SRECT* boundsTwips, double x, double y);
    // Moves d's target with the point (stage pixels); false when the drag
    // ended (its target left the list) or the parent cannot be inverted.
    bool moveDrag(DragState& d, double x, double y);
    // The topmost object under the pointer other than the dragged one.
    SObject* dropTarget() const { return dropTarget_; }
    // The topmost object under (x, y) (stage pixels) with dragged's subtree
    // left out, recorded as dragged's drop target.
    SObject* noteDropTarget(SObject& dragged, double x, double y);
    // What lay under dragged when a drag of it last moved or ended (by the
    // pointer or a touch point); null when none or gone.
    SObject* dropTargetOf(const SObject* dragged) const;

    // The mouse target at a stage point (null: nothing there).
    SObject* targetAt(double x, double y) { return hit(x, y); }

    int computeCursor();
    // A cursor script chose (0: automatic).
    void setScriptCursor(int kind) { scriptCursor_ = kind; }
    void setMouseHidden(bool hidden) { mouseHidden_ = hidden; }
    bool mouseHidden() const { return mouseHidden_; }
    void setMouseLocked(bool on) { locked_ = on; }
    bool mouseLocked() const { return locked_; }

    // Set while a touch point drives the pointer: its targets come from the
    // touch query, which may take an object near the finger.
    bool fingerQuery = false;
    // Content version rules: the roll order below 10, releaseOutside above 15.
    int contentVersion = 17;
    uint32_t modifiers = 0; // read from the platform for every event
    // What the events go to where nothing is under the pointer: the stage
    // above the list's root when the script side has one (null: the root).
    SObject* stageObject = nullptr;

    double mouseX() const { return x_; }
    double mouseY() const { return y_; }
    bool buttonDown() const { return left_ || right_ || middle_; }
    SObject* rollOverTarget() const { return roll_.over; }

    // Local pixels of a stage-pixel point in o's space (its concatenated
    // matrix inverted); false when the matrix is singular.
    static bool globalToLocal(const SObject& o, double stageX, double stageY, double& localX, double& localY);
    // Local pixels of o to stage pixels.
    static void localToGlobal(const SObject& o, double localX, double localY, double& stageX, double& stageY);
    // True while o still hangs in the list (or is the stage object).
    bool isLive(const SObject* o) const;

private:
    enum Kind { kMove = 1, kLeftDown = 3, kLeftUp = 4, kRollOnly = 5, kRightDown = 6, kRightUp = 7, kMiddleDown = 8,
                kMiddleUp = 9, kDoubleTap = 10, kLockedMove = 11, kWheel = 12 };
    // The script mouse events of one host event; answers whether handled.
    bool dispatch(int kind, double x, double y, int clickCount, int delta = 0);
    bool send(const char* type, bool bubbles, SObject* target, SObject* related, int clickCount, double x, double y,
              int delta = 0);
    void updateButtons(double x, double y, bool down);
    void updateDrag(double x, double y);
    void updateDropTarget();
    SObject* hit(double x, double y);
    void forgetDead();

    DisplayList& list_;
    HitTester& hits_;
    InputEventSink& sink_;
    ButtonHost* buttons_;
    std::function<int64_t()> clock_;

    double x_ = 0, y_ = 0;
    bool left_ = false, right_ = false, middle_ = false;
    bool downSeen_ = false;
    RollState roll_;
    SObject* leftPress_ = nullptr;
    SObject* lastLeftClick_ = nullptr;
    int64_t lastLeftClickTime_ = 0;
    SObject* rightPress_ = nullptr;
    SObject* lastRightClick_ = nullptr;
    SObject* middlePress_ = nullptr;
    SObject* lastMiddleClick_ = nullptr;
    int scriptCursor_ = 0;
    bool mouseHidden_ = false;
    bool locked_ = false;
    double moveX_ = 0, moveY_ = 0;

    DragState drag_;
    SObject* dropTarget_ = nullptr;
    std::vector<std::pair<SObject*, SObject*>> drops_; // dragged object, what lay under it
};

} // namespace coreplayer

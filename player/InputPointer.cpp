/*
 * Turns host pointer calls into script mouse events, button tracking, drags and a cursor kind.
 * Each host call first records position and button state, moves a running drag where it applies,
 * updates the button tracker, and then goes through dispatch, which finds the target, sends the
 * events and, for moves, updates the roll chain. That order matters because hit tests must see the
 * dragged object where it now is, and events report the button state already recorded. Positions
 * arrive in stage pixels and are computed in twips, 20 to the pixel. Remembered objects may leave
 * the list between calls, so they are checked before use.
 */
#include "player/InputPointer.h"

#include <algorithm>
#include <cmath>

#include "player/movie/ButtonTracking.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"

namespace coreplayer {

namespace {

constexpr int64_t kDoubleClickMs = 500;

// A double-precision affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine of(const MATRIX& m)
    {
        return {MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), static_cast<double>(m.tx),
                static_cast<double>(m.ty)};
    }
    // this then outer.
    Affine then(const Affine& o) const
    {
        // Order matters: a shift of 100 followed by an outer scale of 2 gives a shift of 200,
        // while the other way round it stays 100.
        return {o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx,
                o.b * tx + o.d * ty + o.ty};
    }
    bool invert(Affine& out) const
    {
        // An object scaled to nothing in one direction has determinant 0 and no inverse. On
        // failure out is left untouched.
        const double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            return false;
        out = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
        return true;
    }
    void map(double x, double y, double& ox, double& oy) const
    {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};

// o's local twips to the stage's (root) twips. A scrollRect moves what an
// object shows by the rectangle's origin.
Affine toStage(const SObject& o, const SObject* root)
{
    Affine m;
    // The root's own matrix is left out, as the loop stops before it. With a null root the climb
    // takes in every ancestor's matrix.
    for (const SObject* n = &o; n && n != root; n = n->parent) {
        const RasterTarget* s = n->hasPrivateAux() ? n->aux().cacheSurface : nullptr;
        // The scroll shift lies inside the object's own matrix, so it is applied first: with xmin
        // 200, local x 200 lands where local 0 would without the rectangle.
        if (s && s->hasScrollRect)
            m = m.then(Affine{1, 0, 0, 1, -double(s->scrollRect.xmin), -double(s->scrollRect.ymin)});
        m = m.then(Affine::of(n->matrix));
    }
    return m;
}

} // namespace

PointerInput::PointerInput(DisplayList& list, HitTester& hits, InputEventSink& sink, ButtonHost* buttons,
                           std::function<int64_t()> clockMs)
    : list_(list), hits_(hits), sink_(sink), buttons_(buttons), clock_(std::move(clockMs))
{
}

// Climbs to the topmost ancestor to find the list, then inverts the path from o up to that list's
// root. For an object shifted by 200 twips, stage x 15 is 300 twips, 100 locally, so 5 pixels. The
// outputs are not written when the matrix has no inverse.
bool PointerInput::globalToLocal(const SObject& o, double stageX, double stageY, double& localX, double& localY)
{
    const SObject* root = nullptr;
    for (const SObject* n = &o; n; n = n->parent)
        root = n;
    const SObject* stage = root && root->displayList ? root->displayList->getRoot() : nullptr;
    Affine inv;
    if (!toStage(o, stage).invert(inv))
        return false;
    inv.map(stageX * 20, stageY * 20, localX, localY);
    localX /= 20;
    localY /= 20;
    return true;
}

void PointerInput::localToGlobal(const SObject& o, double localX, double localY, double& stageX, double& stageY)
{
    const SObject* root = nullptr;
    for (const SObject* n = &o; n; n = n->parent)
        root = n;
    const SObject* stage = root && root->displayList ? root->displayList->getRoot() : nullptr;
    toStage(o, stage).map(localX * 20, localY * 20, stageX, stageY);
    stageX /= 20;
    stageY /= 20;
}

bool PointerInput::isLive(const SObject* o) const
{
    return (o && o == stageObject) || objectInList(list_, o);
}

// Must run before remembered targets are compared with a new one. The roll state is not covered
// here because updateRoll filters out its own dead entries.
void PointerInput::forgetDead()
{
    auto check = [&](SObject*& o) {
        if (o && !isLive(o))
            o = nullptr;
    };
    check(leftPress_);
    check(lastLeftClick_);
    check(rightPress_);
    check(lastRightClick_);
    check(middlePress_);
    check(lastMiddleClick_);
    check(drag_.target);
    check(dropTarget_);
    // Drop targets are kept for dragged objects that still hang in the list.
    drops_.erase(std::remove_if(drops_.begin(), drops_.end(), [&](const auto& d) { return !isLive(d.first); }),
                 drops_.end());
}

SObject* PointerInput::hit(double x, double y)
{
    // A locked pointer has no position to test; dispatch then falls back to the stage object or
    // the root.
    if (locked_)
        return nullptr;
    // Stage pixels to the window pixels the hit tester takes.
    MATRIX dm;
    HitTester::deviceMatrix(*list_.getRoot(), dm);
    double dx, dy;
    Affine::of(dm).map(x * 20, y * 20, dx, dy);
    // The device matrix yields antialiased samples, so the factor is divided out before rounding:
    // 40 samples at factor 4 are window pixel 10.
    const int32_t aa = list_.getAntialiasFactor();
    return hits_.findMouseTarget(list_,
                                 SPOINT{static_cast<int32_t>(std::lround(dx / aa)),
                                        static_cast<int32_t>(std::lround(dy / aa))},
                                 fingerQuery);
}

bool PointerInput::send(const char* type, bool bubbles, SObject* target, SObject* related, int clickCount, double x,
                        double y, int delta)
{
    MouseEventInfo e;
    e.type = type;
    e.bubbles = bubbles;
    e.target = target;
    e.related = related;
    e.stageX = locked_ ? 0 : x;
    e.stageY = locked_ ? 0 : y;
    e.clickCount = clickCount;
    e.buttonDown = buttonDown();
    e.delta = delta;
    e.modifiers = modifiers;
    // The motion is filled in just while locked; lockedMove sets it before dispatching and clears
    // it afterwards, so a later press reports none.
    if (locked_) {
        e.movementX = moveX_;
        e.movementY = moveY_;
    }
    return sink_.mouseEvent(e);
}

void updateRoll(const DisplayList& list, RollState& state, SObject* target, const RollNames& names, bool innerFirst,
                const std::function<void(const char*, bool, SObject*, SObject*)>& send, SObject* stage,
                const std::function<bool(const SObject&, const SObject&)>& shares, SObject* outRelated)
{
    // Staying on the same object sends nothing. With no target the work still goes on while the
    // chain has entries, so that they hear their roll-outs.
    if (target == state.over && (target || state.chain.empty()))
        return;
    auto live = [&](const SObject* o) { return (o && o == stage) || objectInList(list, o); };
    SObject* previous = live(state.over) ? state.over : nullptr;
    // The old chain: what heard the roll-over and still hangs in the list.
    std::vector<SObject*> oldChain;
    for (SObject* o : state.chain)
        if (live(o))
            oldChain.push_back(o);
    const SObject* root = const_cast<DisplayList&>(list).getRoot();
    std::vector<SObject*> newChain;
    // Climbs from the target to the list's root, then steps to the stage object if there is a
    // separate one.
    for (SObject* n = target; n; n = n == root ? (stage == root ? nullptr : stage) : n->parent) {
        if (n != target && shares && !shares(*target, *n))
            break;
        newChain.push_back(n);
    }
    // The state is stored before any event goes out, and in full, before the shared ancestors are
    // cut. A handler that leads back here thus finds the new position, while this call goes on
    // with its own copies.
    state.chain = newChain;
    state.over = target;
    // Shared outer ancestors hear nothing.
    while (!oldChain.empty() && !newChain.empty() && oldChain.back() == newChain.back()) {
        // Going from A to B inside the same parent P, the old chain is A, P, root and the new one
        // B, P, root. Root and P are dropped, so A alone hears the roll-out and B alone the
        // roll-over.
        oldChain.pop_back();
        newChain.pop_back();
    }
    if (previous)
        send(names.out, true, previous, target);
    SObject* rollRelated = target ? target : outRelated;
    // Leaving every object (for the stage or the root, or for nothing) is
    // the one move whose roll-outs also follow innerFirst; a move onto
    // another object sends them innermost first.
    const bool ontoObject = target && target != stage && target != root;
    if (innerFirst || ontoObject) {
        for (SObject* o : oldChain)
            send(names.rollOut, false, o, rollRelated);
    } else {
        for (auto it = oldChain.rbegin(); it != oldChain.rend(); ++it)
            send(names.rollOut, false, *it, rollRelated);
    }
    if (!target)
        return;
    if (innerFirst) {
        for (SObject* o : newChain)
            send(names.rollOver, false, o, previous);
    } else {
        for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
            send(names.rollOver, false, *it, previous);
    }
    send(names.over, true, target, previous);
}

// Stale targets are cleared, the object under the point is looked up, and then the kind decides
// the events. Presses and releases return from the switch; moves and roll updates fall out of it
// to the shared code at the end.
bool PointerInput::dispatch(int kind, double x, double y, int clickCount, int delta)
{
    forgetDead();
    SObject* found = kind == kRollOnly ? roll_.over : hit(x, y);
    // Empty space still has a target, so a press and release there form a click on the stage
    // object or the root. found stays null in that case, which keeps the menu test below from
    // applying.
    SObject* target = found ? found : stageObject ? stageObject : list_.getRoot();
    // Time 0 also means that no click is pending, so without a clock the player itself never
    // counts a double click.
    const int64_t now = clock_ ? clock_() : 0;
    bool handled = false;
    switch (kind) {
    case kLeftDown:
        leftPress_ = target;
        // A host count of 2 holds only if the last click was on the same object. After a click on
        // A, a second press on B reports 1, and clearing the last click makes B's release report 1
        // as well.
        if (clickCount >= 2 && target != lastLeftClick_) {
            clickCount = 1;
            lastLeftClick_ = nullptr;
        }
        return send("mouseDown", true, target, nullptr, clickCount, x, y);
    case kLeftUp: {
        SObject* press = leftPress_;
        SObject* last = lastLeftClick_;
        // A click needs the release on the object that was pressed, except for a button tracked as
        // a menu, which takes a release after a press elsewhere.
        const bool qualifies = target && (target == press || (found && buttons_ && buttons_->trackAsMenu(*target)));
        const bool doubleEnabled = (target->inputFlags & SObject::kDoubleClickEnabled) != 0;
        int count;
        if (clickCount == -1) {
            if (qualifies) {
                // Takes two qualifying releases on one object, under 500 ms apart, with no mouse
                // move dispatched between them. Releases at 1000 and 1400 give count 2 and clear
                // the memory, so one at 1600 starts a new pair with count 0.
                if (target == last && lastLeftClickTime_ && now - lastLeftClickTime_ < kDoubleClickMs && doubleEnabled) {
                    count = 2;
                    lastLeftClick_ = nullptr;
                    lastLeftClickTime_ = 0;
                } else {
                    count = 0;
                    lastLeftClickTime_ = now;
                    lastLeftClick_ = target;
                }
            } else {
                count = 0;
                lastLeftClick_ = nullptr;
                lastLeftClickTime_ = 0;
            }
        } else {
            // A host count of 2 or more stands only if press, release and last click share the
            // object. A plain press and release there gives 1, anything else 0.
            count = clickCount >= 2 && target == press && target == last ? clickCount
                    : clickCount != 0 && target == press                 ? 1
                                                                         : 0;
        }
        handled = send("mouseUp", true, target, nullptr, count, x, y);
        // forgetDead has already cleared a pressed object that left the list, so press is null
        // then and no event is sent for it.
        if (contentVersion > 15 && press && press != target)
            handled |= send("releaseOutside", true, press, nullptr, 0, x, y);
        if (qualifies) {
            // The double click replaces the second click instead of following it. A host count of
            // 3 is not 2 and sends an ordinary click.
            if (count == 2 && doubleEnabled)
                handled |= send("doubleClick", true, target, nullptr, 0, x, y);
            else
                handled |= send("click", true, target, nullptr, 0, x, y);
            // With host counts the object stays remembered, so a following count of 3 can match
            // it. After a pair the player counted itself it must stay cleared, or the pair would
            // not be over.
            if (clickCount != -1 || count != 2)
                lastLeftClick_ = target;
        }
        leftPress_ = nullptr;
        return handled;
    }
    case kRightDown:
    case kMiddleDown: {
        // A reference, so that the assignment reaches the member of the button in question; the
        // release below clears it the same way.
        SObject*& press = kind == kRightDown ? rightPress_ : middlePress_;
        press = target;
        return send(kind == kRightDown ? "rightMouseDown" : "middleMouseDown", true, target, nullptr, 1, x, y);
    }
    case kRightUp:
    case kMiddleUp: {
        SObject*& press = kind == kRightUp ? rightPress_ : middlePress_;
        SObject*& last = kind == kRightUp ? lastRightClick_ : lastMiddleClick_;
        const bool same = target == press;
        handled = send(kind == kRightUp ? "rightMouseUp" : "middleMouseUp", true, target, nullptr, same ? 1 : 0, x, y);
        if (same) {
            handled |= send(kind == kRightUp ? "rightClick" : "middleClick", true, target, nullptr, 0, x, y);
            last = target;
        }
        press = nullptr;
        return handled;
    }
    case kDoubleTap:
        // The tap is a complete double click by itself, so any pending first click is dropped and
        // cannot pair with a later release.
        lastLeftClick_ = nullptr;
        lastLeftClickTime_ = 0;
        return send("doubleClick", true, target, nullptr, 2, x, y);
    case kWheel:
        return send("mouseWheel", true, target, nullptr, 0, x, y, delta);
    default:
        break;
    }
    // Moves and roll updates.
    if (lastLeftClickTime_ && now - lastLeftClickTime_ > kDoubleClickMs) {
        lastLeftClick_ = nullptr;
        lastLeftClickTime_ = 0;
    }
    if (kind == kMove || kind == kLockedMove) {
        handled = send("mouseMove", true, target, nullptr, 0, x, y);
        // A move between two clicks ends the double click.
        lastLeftClickTime_ = 0;
    }
    static const RollNames kMouseNames{"mouseOver", "mouseOut", "rollOver", "rollOut"};
    // Roll events follow the mouseMove. Their answers are not collected, so handled speaks for the
    // mouseMove alone.
    updateRoll(list_, roll_, target, kMouseNames, contentVersion >= 10,
               [&](const char* type, bool bubbles, SObject* t, SObject* related) {
                   send(type, bubbles, t, related, 0, x, y);
               },
               stageObject, [&](const SObject& a, const SObject& b) { return sink_.sharesEvents(a, b); });
    return handled;
}

void PointerInput::updateButtons(double x, double y, bool down)
{
    if (!buttons_)
        return;
    SObject* o = hit(x, y);
    // Only buttons take part; anything else is "no button" to the tracker.
    if (o && o->characterKind != SObject::kButton && !(o->inputFlags & SObject::kButtonMode) &&
        !o->hasButtonClipEvents())
        o = nullptr;
    trackButton(list_, o, down, 1, *buttons_);
}

bool PointerInput::mouseMove(double x, double y, bool force)
{
    // Hosts may repeat a position; force lets the same point be processed again, for instance when
    // the content beneath has moved.
    if (!force && x == x_ && y == y_)
        return false;
    // Stored before the drag moves, because updateDropTarget reads the position from these
    // members.
    x_ = x;
    y_ = y;
    bool reacted = false;
    if (drag_.target) {
        updateDrag(x, y);
        reacted = true;
    }
    updateButtons(x, y, left_);
    reacted |= dispatch(kMove, x, y, 0);
    return reacted;
}

bool PointerInput::lockedMove(double dx, double dy)
{
    // The remembered pointer position is left alone, since a locked pointer gives only distances.
    moveX_ = dx;
    moveY_ = dy;
    const bool r = dispatch(kLockedMove, 0, 0, 0);
    moveX_ = moveY_ = 0;
    return r;
}

bool PointerInput::mouseDown(double x, double y, int clickCount)
{
    if (locked_)
        x = y = 0;
    downSeen_ = true;
    // Set before dispatching so that the mouseDown event reports the button as down; mouseUp
    // clears it first for the same reason.
    left_ = true;
    x_ = x;
    y_ = y;
    updateButtons(x, y, true);
    // A press counts as 1 when the host gives no count; the pairing is then left to the release,
    // which gets the -1 unchanged.
    return dispatch(kLeftDown, x, y, clickCount < 0 ? 1 : clickCount);
}

bool PointerInput::mouseUp(double x, double y, int clickCount)
{
    // An up without its down is ignored.
    if (!downSeen_)
        return false;
    downSeen_ = false;
    left_ = false;
    if (locked_)
        x = y = 0;
    x_ = x;
    y_ = y;
    // Brings the dragged object to the release point before the hit tests. The drag itself goes on
    // until stopDrag.
    if (drag_.target)
        updateDrag(x, y);
    updateButtons(x, y, false);
    return dispatch(kLeftUp, x, y, clickCount);
}

bool PointerInput::rightDown(double x, double y)
{
    right_ = true;
    return dispatch(kRightDown, x, y, 1);
}

bool PointerInput::rightUp(double x, double y)
{
    // As with the left button, a release without its press is ignored; the middle button follows
    // the same rule.
    if (!right_)
        return false;
    right_ = false;
    return dispatch(kRightUp, x, y, 1);
}

bool PointerInput::middleDown(double x, double y)
{
    middle_ = true;
    return dispatch(kMiddleDown, x, y, 1);
}

bool PointerInput::middleUp(double x, double y)
{
    if (!middle_)
        return false;
    middle_ = false;
    return dispatch(kMiddleUp, x, y, 1);
}

bool PointerInput::doubleTap(double x, double y)
{
    return dispatch(kDoubleTap, x, y, 2);
}

bool PointerInput::wheel(double x, double y, int delta)
{
    return dispatch(kWheel, x, y, 0, delta);
}

// ---- dragging ---------------------------------------------------------------

bool PointerInput::beginDrag(DragState& d, SObject* target, bool lockCenter, const SRECT* boundsTwips, double x,
                             double y)
{
    if (!target || !isLive(target))
        return false;
    // d is written only once the target is accepted, so a refused drag leaves it as it was.
    d.target = target;
    d.lockCenter = lockCenter;
    target->setFlag(SObject::kDragLockCenter, lockCenter);
    d.originX = x;
    d.originY = y;
    if (boundsTwips && !SRECT::isEmpty(*boundsTwips)) {
        const SRECT& b = *boundsTwips;
        // std::clamp in moveDrag needs each minimum at or below its maximum, so swapped edges are
        // put in order: 300 to 100 becomes 100 to 300.
        d.bounds = SRECT{std::min(b.xmin, b.xmax), std::max(b.xmin, b.xmax), std::min(b.ymin, b.ymax),
                         std::max(b.ymin, b.ymax)};
    } else {
        SRECT::setEmpty(d.bounds);
    }
    // A centred target jumps to the pointer at once; otherwise it keeps its offset and waits for
    // the first move.
    if (lockCenter)
        moveDrag(d, x, y);
    return true;
}

void PointerInput::startDrag(SObject* target, bool lockCenter, const SRECT* boundsTwips)
{
    // Built aside so that a refused target does not disturb a drag already running.
    DragState d;
    if (!beginDrag(d, target, lockCenter, boundsTwips, x_, y_))
        return;
    drag_ = d;
    if (lockCenter)
        updateDropTarget();
}

bool PointerInput::moveDrag(DragState& d, double x, double y)
{
    if (!d.target)
        return false;
    if (!isLive(d.target)) {
        d.target = nullptr;
        return false;
    }
    SObject& t = *d.target;
    // Stage twips to the parent's twips.
    Affine inv;
    // The position is set in the parent's space, so an object without a parent, or under one
    // scaled to nothing, cannot be moved. The drag stays active in that case.
    if (!t.parent || !toStage(*t.parent, list_.getRoot()).invert(inv))
        return false;
    double nx, ny;
    if (d.lockCenter) {
        inv.map(x * 20, y * 20, nx, ny);
    } else {
        // A distance takes just the linear part of the inverse, without its shift. Under a parent
        // scaled by 2, a move of 10 pixels is 200 stage twips and moves the target by 100.
        const double ddx = (x - d.originX) * 20, ddy = (y - d.originY) * 20;
        nx = t.matrix.tx + inv.a * ddx + inv.c * ddy;
        ny = t.matrix.ty + inv.b * ddx + inv.d * ddy;
    }
    if (!SRECT::isEmpty(d.bounds)) {
        nx = std::clamp(nx, static_cast<double>(d.bounds.xmin), static_cast<double>(d.bounds.xmax));
        ny = std::clamp(ny, static_cast<double>(d.bounds.ymin), static_cast<double>(d.bounds.ymax));
    }
    const int32_t tx = static_cast<int32_t>(std::lround(nx)), ty = static_cast<int32_t>(std::lround(ny));
    // Marks the object and the list as changed only when the whole-twip position differs, which
    // spares needless redraws.
    if (tx != t.matrix.tx || ty != t.matrix.ty) {
        t.matrix.tx = tx;
        t.matrix.ty = ty;
        t.markChanged(SObject::kChangePosition);
        list_.noteChanged();
    }
    // The next distance starts from this point even if the bounds held the target back, so
    // movement beyond an edge is not carried over.
    d.originX = x;
    d.originY = y;
    return true;
}

void PointerInput::updateDrag(double x, double y)
{
    if (moveDrag(drag_, x, y))
        updateDropTarget();
}

void PointerInput::updateDropTarget()
{
    if (drag_.target)
        dropTarget_ = noteDropTarget(*drag_.target, x_, y_);
}

SObject* PointerInput::noteDropTarget(SObject& dragged, double x, double y)
{
    // The topmost object under the point, the dragged subtree left out.
    const bool visible = dragged.has(SObject::kVisible);
    // Hiding the object keeps it and its subtree out of the search; the old flag must be put back
    // before returning, or it would vanish from the screen.
    dragged.setFlag(SObject::kVisible, false);
    MATRIX dm;
    HitTester::deviceMatrix(*list_.getRoot(), dm);
    double dx, dy;
    Affine::of(dm).map(x * 20, y * 20, dx, dy);
    const int32_t aa = list_.getAntialiasFactor();
    SObject* under = hits_.findObjectUnderPoint(list_, SPOINT{static_cast<int32_t>(std::lround(dx / aa)),
                                                              static_cast<int32_t>(std::lround(dy / aa))});
    dragged.setFlag(SObject::kVisible, visible);
    list_.noteChanged();
    auto at = std::find_if(drops_.begin(), drops_.end(), [&](const auto& d) { return d.first == &dragged; });
    // One entry is kept per dragged object. A null result is stored too, so it replaces an earlier
    // drop target.
    if (at != drops_.end())
        at->second = under;
    else
        drops_.emplace_back(&dragged, under);
    return under;
}

SObject* PointerInput::dropTargetOf(const SObject* dragged) const
{
    // The object underneath may have left the list since it was recorded, as forgetDead prunes
    // entries by the dragged object alone.
    for (const auto& d : drops_)
        if (d.first == dragged)
            return isLive(d.second) ? d.second : nullptr;
    return nullptr;
}

void PointerInput::stopDrag()
{
    if (!drag_.target)
        return;
    // Takes one last look under the target before letting go. The drop target stays readable after
    // the drag has ended.
    if (isLive(drag_.target))
        updateDropTarget();
    drag_.target = nullptr;
}

// ---- cursor -------------------------------------------------------------------

int PointerInput::computeCursor()
{
    if (scriptCursor_)
        return mouseHidden_ || locked_ ? kCursorNone : scriptCursor_;
    if (mouseHidden_ || locked_)
        return kCursorNone;
    // An object held by the button tracker takes precedence over whatever the pointer is over now.
    SObject* o = list_.trackers[1].object ? list_.trackers[1].object : nullptr;
    if (!o) {
        o = isLive(roll_.over) ? roll_.over : nullptr;
        // A sprite in button mode, or inside one, shows the hand.
        while (o && !(o->inputFlags & SObject::kButtonMode) && o->characterKind != SObject::kButton &&
               !o->hasButtonClipEvents())
            o = o->parent;
    }
    if (!o)
        return kCursorArrow;
    // Being a button is not enough for the hand: without kUseHandCursor the arrow stays.
    if (o->characterKind == SObject::kButton || (o->inputFlags & SObject::kButtonMode) || o->hasButtonClipEvents())
        return (o->inputFlags & SObject::kUseHandCursor) ? kCursorHand : kCursorArrow;
    return kCursorArrow;
}

} // namespace coreplayer

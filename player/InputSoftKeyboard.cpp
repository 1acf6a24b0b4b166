/*
 * Raises and lowers the soft keyboard, reports both to script and pans the stage view so the
 * edited object stays in sight. show() and the two lowering calls, hide() and hiddenByUser(),
 * share active_, rect_ and pan_; both go down through lower(), so a second call finds active_
 * false and sends nothing. The requester and the focus object are checked against the display list
 * before use, since an object can leave it between calls. setViewSize() has to come before show(),
 * as the keyboard's height and the pan are worked out from the view's size.
 */
#include "player/InputSoftKeyboard.h"

#include <algorithm>
#include <cmath>

#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"

namespace coreplayer {

namespace {

// The keyboard of a phone held upright; a small view gives it half.
constexpr double kKeyboardHeight = 216;

} // namespace

double scrollOffsetFor(const ViewRect& rect, const ViewRect& view, double boundsHeight)
{
    if (rect.y >= view.y && rect.y + rect.height <= view.y + view.height)
        return 0;
    // A rect at y 400, 40 high, in a view 264 high from y 0 gives 400 - 224 * 0.5 = 288; with a
    // boundsHeight of 480 the limit is 480 - 264, so the answer is 216.
    const double centre = static_cast<float>((rect.y - view.y) - (view.height - rect.height) * 0.5);
    return std::clamp(centre, 0.0, std::max(0.0, boundsHeight - view.height));
}

SoftKeyboard::SoftKeyboard(DisplayList& list, InputEventSink& sink) : list_(list), sink_(sink) {}

void SoftKeyboard::setViewSize(double width, double height)
{
    viewWidth_ = std::max(0.0, width);
    viewHeight_ = std::max(0.0, height);
}

double SoftKeyboard::keyboardHeight() const
{
    return std::min(kKeyboardHeight, std::floor(viewHeight_ / 2));
}

SObject* SoftKeyboard::live(SObject* o) const
{
    return o && objectInList(list_, o) ? o : nullptr;
}

SObject* SoftKeyboard::requester() const
{
    return live(requester_);
}

bool SoftKeyboard::needs(SObject* o) const
{
    return o && needsKeyboard && needsKeyboard(o);
}

bool SoftKeyboard::send(const char* type, SObject* target, SObject* related, bool cancelable, bool userTriggered)
{
    SoftKeyboardEventInfo e;
    e.type = type;
    e.target = target;
    e.related = related;
    e.cancelable = cancelable;
    e.triggerType = userTriggered ? "userTriggered" : "contentTriggered";
    bool prevented = false;
    sink_.softKeyboardEvent(e, prevented);
    return prevented;
}

void SoftKeyboard::setRect(const ViewRect& r)
{
    if (r.x == rect_.x && r.y == rect_.y && r.width == rect_.width && r.height == rect_.height)
        return;
    rect_ = r;
    ++stamp_;
}

void SoftKeyboard::panTo(const ViewRect& frame)
{
    if (!panning)
        return;
    const double h = keyboardHeight();
    const ViewRect visible{0, 0, viewWidth_, viewHeight_ - h};
    ViewRect f = frame;
    // Cut to the visible height, a tall frame makes the centring term zero, so the pan aims at its
    // top edge.
    if (f.height > visible.height)
        f.height = visible.height;
    pan_ = scrollOffsetFor(f, visible, viewHeight_);
}

bool SoftKeyboard::show(const ViewRect& frame, bool userTriggered)
{
    if (!supported)
        return false;
    if (active_) {
        panTo(frame);
        return true;
    }
    SObject* focus = live(list_.keyboardFocus);
    if (!focus)
        return false;
    setRect({});
    if (send("softKeyboardActivating", focus, requester(), true, userTriggered))
        return false;
    // A listener may have taken the focus away.
    focus = live(list_.keyboardFocus);
    if (!focus)
        return false;
    // The state is complete before the event goes out, so a listener asking for the rectangle or
    // the pan gets the raised values.
    active_ = true;
    const double h = keyboardHeight();
    setRect({0, viewHeight_ - h, viewWidth_, h});
    panTo(frame);
    send("softKeyboardActivate", focus, requester(), false, userTriggered);
    return true;
}

bool SoftKeyboard::lower()
{
    pendingHide = false;
    if (!active_)
        return false;
    active_ = false;
    setRect({});
    pan_ = 0;
    return true;
}

void SoftKeyboard::hide()
{
    if (!lower())
        return;
    SObject* r = requester();
    // Cleared before the event, so a requester set by a listener during it is kept.
    requester_ = nullptr;
    if (needs(r))
        send("softKeyboardDeactivate", r, live(list_.keyboardFocus), false, userClosing);
}

void SoftKeyboard::hiddenByUser()
{
    if (!lower())
        return;
    if (SObject* focus = live(list_.keyboardFocus))
        send("softKeyboardDeactivate", focus, focus, false, true);
}

} // namespace coreplayer

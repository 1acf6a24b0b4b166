/*
 * Moves two pointers kept on the display list, the stage focus and the highlighted object, in
 * answer to tab, arrow and activation requests. A navigation request builds the tab order, picks
 * an entry, offers the change to script, and only if script lets it pass highlights the entry,
 * which also gives it the stage focus. Events sent to the sink can run script that removes objects
 * or moves the focus again, so pointers are looked up in the list again after an event before they
 * are relied on.
 */
#include "player/FocusManager.h"

#include <algorithm>
#include <cmath>

#include "player/InputSoftKeyboard.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"

namespace coreplayer {

namespace {

bool isButtonKind(const SObject& o)
{
    return o.characterKind == SObject::kButton;
}

bool isSpriteKind(const SObject& o)
{
    return o.characterKind == SObject::kSprite || o.characterKind == SObject::kLoadedMovie ||
           o.characterKind == SObject::kTimelineRoot;
}

// Answers -1 for an object without private aux data; callers take any negative value as no
// tabIndex.
int32_t tabIndexOf(const SObject& o)
{
    return o.hasPrivateAux() ? o.aux().tabIndex : -1;
}

// Ends are inclusive, so ranges that only touch overlap: 0 to 10 and 10 to 20 do.
bool rangesOverlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    return a0 <= b1 && b0 <= a1;
}

// The gap on an axis is 0 where the rectangles overlap on it. Gaps of 3 across and 4 down give 5;
// the root is cut to a whole number.
int32_t gapDistance(const SRECT& a, const SRECT& b)
{
    auto gap = [](int32_t a0, int32_t a1, int32_t b0, int32_t b1) -> float {
        if (a1 < b0) return static_cast<float>(b0 - a1);
        if (b1 < a0) return static_cast<float>(a0 - b1);
        return 0.0f;
    };
    const float gx = gap(a.xmin, a.xmax, b.xmin, b.xmax), gy = gap(a.ymin, a.ymax, b.ymin, b.ymax);
    return static_cast<int32_t>(std::sqrt(gx * gx + gy * gy));
}

} // namespace

bool FocusHost::actsAsButton(SObject& o)
{
    return isSpriteKind(o) && ((o.inputFlags & SObject::kButtonMode) != 0 || o.hasButtonClipEvents());
}

FocusManager::FocusManager(DisplayList& list, InputEventSink& sink, FocusHost& host, ButtonHost* buttons)
    : list_(list), sink_(sink), host_(host), buttons_(buttons)
{
}

SObject* FocusManager::stageFocus() const
{
    return list_.keyboardFocus;
}

SObject* FocusManager::focusRectObject() const
{
    return list_.focusHighlight;
}

// The highlight's bars are drawn over the stage: the area they leave and
// the area they reach are drawn again.
void FocusManager::moveFocusRect(const SRECT& r)
{
    SRECT& f = list_.focusRect;
    if (f.xmin == r.xmin && f.xmax == r.xmax && f.ymin == r.ymin && f.ymax == r.ymax)
        return;
    // f refers to the list's own rectangle, so the old area has to be invalidated before it is
    // overwritten.
    if (!SRECT::isEmpty(f))
        list_.invalidateRect(f);
    f = r;
    if (!SRECT::isEmpty(f))
        list_.invalidateRect(f);
    list_.noteChanged();
}

// Drops the pointers without sending any focus event. Entry points call it first so that they
// don't start from a removed object.
void FocusManager::forgetDead()
{
    if (list_.keyboardFocus && !objectInList(list_, list_.keyboardFocus))
        list_.keyboardFocus = nullptr;
    if (list_.focusHighlight && !objectInList(list_, list_.focusHighlight)) {
        list_.focusHighlight = nullptr;
        SRECT none;
        SRECT::setEmpty(none);
        moveFocusRect(none);
    }
}

void FocusManager::setStageFocus(SObject* n, uint32_t keyCode)
{
    forgetDead();
    // An object outside the list counts as null, so the request turns into clearing the focus.
    if (n && !objectInList(list_, n))
        n = nullptr;
    SObject* o = list_.keyboardFocus;
    if (n == o)
        return;
    // Stored before focusOut goes out: a listener already sees the new focus, and a nested change
    // made by it shows up in the check that follows.
    list_.keyboardFocus = n;
    bool cancelled = false;
    if (o) {
        FocusEventInfo e;
        e.type = "focusOut";
        e.target = o;
        e.related = n;
        sink_.focusEvent(e, cancelled);
        if (keyboard)
            keyboard->setRequester(o);
    }
    // A focusOut listener may have removed the new object or moved focus.
    if (n && (!objectInList(list_, n) || list_.keyboardFocus != n))
        return;
    if (n) {
        FocusEventInfo e;
        e.type = "focusIn";
        e.target = n;
        // The focusOut listener may have removed the old object, which then must not be handed on
        // as the related one.
        e.related = objectInList(list_, o) ? o : nullptr;
        e.keyCode = keyCode;
        sink_.focusEvent(e, cancelled);
        if (keyboard)
            keyboard->setRequester(n);
    }
    keyboardAfterFocusChange(o, n);
}

void FocusManager::keyboardAfterFocusChange(SObject* o, SObject* n)
{
    // The keyboard is asked about only when the old object survived.
    if (!keyboard || !o || !objectInList(list_, o) || !keyboard->active())
        return;
    if (n && !objectInList(list_, n))
        n = nullptr;
    if (pointerPressed) {
        // Lowered at the release, unless the new object wants it too.
        if (keyboard->needs(o) && !keyboard->needs(n))
            keyboard->pendingHide = true;
    } else if (!n) {
        // Without a press the keyboard is lowered only when nothing has the focus; a move to
        // another object leaves it as it is.
        keyboard->hide();
    }
}

// Only asks script; the caller makes the change when the answer is false.
bool FocusManager::dispatchFocusChange(SObject* x, int kind, bool shiftKey)
{
    forgetDead();
    // A mouse press on the object that already has the focus is no change, but a key request is
    // still announced, as when tab wraps round to the only entry.
    if (x && x == list_.keyboardFocus && kind != 2)
        return false;
    if (kind != 1 && kind != 2)
        return false;
    FocusEventInfo e;
    e.type = kind == 1 ? "mouseFocusChange" : "keyFocusChange";
    e.target = list_.keyboardFocus ? list_.keyboardFocus : list_.getRoot();
    e.related = x;
    e.shiftKey = kind == 2 && shiftKey;
    e.cancelable = true;
    bool cancelled = false;
    sink_.focusEvent(e, cancelled);
    return cancelled;
}

void FocusManager::setFocusRectObject(SObject* x, uint32_t keyCode)
{
    if (x && !objectInList(list_, x))
        return;
    // The tracker lets go of its previous object before the highlight moves on.
    if (buttons_ && list_.trackers[0].object && list_.trackers[0].object != x)
        trackButton(list_, nullptr, false, 0, *buttons_);
    list_.focusHighlight = x;
    SRECT rect;
    SRECT::setEmpty(rect);
    // A text line keeps the empty rectangle, so no bars are drawn and arrow navigation has nothing
    // to start from.
    if (x && x->characterKind != SObject::kTextLine)
        getHitAreaBounds(*x, rect, false);
    moveFocusRect(rect);
    if (x && buttons_ && (isButtonKind(*x) || host_.actsAsButton(*x)))
        trackButton(list_, x, false, 0, *buttons_);
    setStageFocus(x, keyCode);
}

// Buttons, selectable text fields and clips acting as buttons take part unless tabEnabled is
// false. Other sprites need a tabIndex or tabEnabled set to true, and an explicit false wins: a
// sprite with tabIndex 4 and tabEnabled false stays out.
bool FocusManager::isTabEnabled(SObject& o, int32_t& tabIndex)
{
    tabIndex = -1;
    const bool* explicitly = host_.tabEnabled(o);
    bool enabled = false;
    if (isButtonKind(o) || (o.characterKind == SObject::kEditText && host_.selectableText(o)) ||
        host_.actsAsButton(o)) {
        enabled = explicitly ? *explicitly : true;
    } else if (isSpriteKind(o)) {
        enabled = (tabIndexOf(o) >= 0 || (explicitly && *explicitly)) && (explicitly ? *explicitly : true);
    }
    if (&o != list_.getRoot())
        tabIndex = tabIndexOf(o);
    return enabled;
}

void FocusManager::collect(SObject& r, bool& hasTabIndex, std::vector<SObject*>& out)
{
    walkSubtree(&r, [&](SObject* c) {
        if (c == &r)
            return true;
        const int32_t own = tabIndexOf(*c);
        // The first tabIndex found discards what was gathered by position, and from then on only
        // indexed objects are taken: indexes -1, -1, 5, -1 leave just the third. The test precedes
        // the visibility test, so a hidden object with a tabIndex switches the mode too.
        if (own >= 0 && !hasTabIndex) {
            hasTabIndex = true;
            out.clear();
        }
        if (!c->has(SObject::kVisible))
            return false;
        int32_t index;
        if (isTabEnabled(*c, index) && (!hasTabIndex || index >= 0))
            out.push_back(c);
        // Stops the descent below buttons and below sprites whose tabChildren is false; the object
        // itself may still have been taken.
        return !(isButtonKind(*c) || (isSpriteKind(*c) && !host_.tabChildren(*c)));
    });
}

void FocusManager::buttonLikeObjects(std::vector<SObject*>& out)
{
    out.clear();
    bool hasTabIndex = false;
    collect(*list_.getRoot(), hasTabIndex, out);
}

void FocusManager::buildTabOrder(std::vector<TabEntry>& out)
{
    out.clear();
    std::vector<SObject*> objects;
    objects.reserve(128);
    bool hasTabIndex = false;
    collect(*list_.getRoot(), hasTabIndex, objects);
    for (SObject* o : objects) {
        TabEntry e{o, {}, 0};
        getHitAreaBounds(*o, e.bounds, false);
        const int32_t index = tabIndexOf(*o);
        // By position, xmin 300 and ymin 200 give 100 + 400 = 500, so one twip down weighs as much
        // as six to the right.
        e.key = index >= 0 ? index : positionKey(e.bounds);
        out.push_back(e);
    }
    // The sort must be stable so that equal keys stay in display order.
    std::stable_sort(out.begin(), out.end(), [](const TabEntry& a, const TabEntry& b) { return a.key < b.key; });
    // Ranks replace the tabIndex values, so 5, 5, 9 become 0, 1, 2. The strict comparisons in
    // moveTabFocus would otherwise skip the second of two equal indexes.
    if (hasTabIndex)
        for (size_t i = 0; i < out.size(); ++i)
            out[i].key = static_cast<int32_t>(i);
}

void FocusManager::moveTabFocus(bool backwards, bool shiftKey, int* wrapOut)
{
    forgetDead();
    if (wrapOut)
        *wrapOut = 0;
    SObject* current = list_.focusHighlight;
    // A focused text field overrides the highlight as the starting point, since the two can
    // differ.
    if (list_.keyboardFocus && list_.keyboardFocus->characterKind == SObject::kEditText) {
        current = list_.keyboardFocus;
        list_.focusHighlight = current;
        SRECT rect;
        getHitAreaBounds(*current, rect, false);
        moveFocusRect(rect);
    }
    // Just above and left of the origin.
    int32_t a = positionKey(SRECT{-1, -1, -1, -1});
    if (current)
        a = tabIndexOf(*current) >= 0 ? tabIndexOf(*current) : positionKey(list_.focusRect);
    std::vector<TabEntry> order;
    buildTabOrder(order);
    const int n = static_cast<int>(order.size());
    if (!n) {
        list_.focusHighlight = nullptr;
        if (wrapOut)
            *wrapOut = backwards ? -1 : 1;
        if (!dispatchFocusChange(nullptr, 2, shiftKey) && buttons_)
            trackButton(list_, nullptr, false, 0, *buttons_);
        return;
    }
    // The keys are ranks by now, so the raw tabIndex can't be compared with them; the search
    // starts from the current object's own rank.
    if (current && tabIndexOf(*current) >= 0) {
        for (const TabEntry& e : order)
            if (e.object == current)
                a = e.key;
    }
    int c = -1;
    if (!backwards) {
        for (int i = 0; i < n && c < 0; ++i)
            if (order[i].key > a)
                c = i;
        if (c < 0) {
            if (wrapOut)
                *wrapOut = 1;
            else
                c = 0;
        }
        // The stored rectangle can lag behind an object that has moved, so the search may find the
        // current object again; step past it.
        if (c >= 0 && order[c].object == current) {
            if (++c >= n) {
                if (wrapOut) {
                    *wrapOut = 1;
                    c = -1;
                } else {
                    c = 0;
                }
            }
        }
    } else {
        // Going backwards with no current object starts at the last entry, as no key would be
        // expected below the starting one.
        if (current || a != positionKey(SRECT{-1, -1, -1, -1})) {
            for (int i = n - 1; i >= 0 && c < 0; --i)
                if (order[i].key < a)
                    c = i;
        } else {
            c = n - 1;
        }
        if (c < 0) {
            if (wrapOut)
                *wrapOut = -1;
            else
                c = n - 1;
        }
        if (c >= 0 && order[c].object == current) {
            if (--c < 0) {
                if (wrapOut) {
                    *wrapOut = -1;
                    c = -1;
                } else {
                    c = n - 1;
                }
            }
        }
    }
    SObject* next = c >= 0 ? order[c].object : nullptr;
    // Script is asked even when the move leaves the end, with a null related object. If it
    // prevents the change, the wrap report is withdrawn.
    if (dispatchFocusChange(next, 2, shiftKey)) {
        if (wrapOut)
            *wrapOut = 0;
        return;
    }
    // The focus stays where it is when an end was reported; the caller decides what follows.
    if (wrapOut && *wrapOut)
        return;
    if (next && objectInList(list_, next))
        setFocusRectObject(next);
}

void FocusManager::moveArrowFocus(int direction)
{
    forgetDead();
    SObject* f = list_.focusHighlight;
    const SRECT b = list_.focusRect;
    if (SRECT::isEmpty(b))
        return;
    std::vector<TabEntry> order;
    buildTabOrder(order);
    const TabEntry* best = nullptr;
    for (const TabEntry& e : order) {
        if (e.object == f || SRECT::isEmpty(e.bounds))
            continue;
        const SRECT& h = e.bounds;
        bool eligible = false;
        // Reaching further in the direction is enough, overlap is allowed: going down from 0 to
        // 100, an object from 50 to 150 qualifies because 100 < 150.
        switch (direction) {
        case 0: eligible = h.ymax < b.ymin || h.ymax < b.ymax; break;
        case 1: eligible = b.ymax < h.ymin || b.ymax < h.ymax; break;
        case 2: eligible = b.xmax < h.xmin || b.xmax < h.xmax; break;
        case 3: eligible = h.xmax < b.xmin || h.xmin < b.xmin; break;
        default: return;
        }
        if (!eligible)
            continue;
        if (!best) {
            best = &e;
            continue;
        }
        auto overlaps = [&](const SRECT& r) {
            return direction <= 1 ? rangesOverlap(b.xmin, b.xmax, r.xmin, r.xmax)
                                  : rangesOverlap(b.ymin, b.ymax, r.ymin, r.ymax);
        };
        const bool on = overlaps(h), bestOn = overlaps(best->bounds);
        // An object in the same column (up, down) or row (left, right) beats one that is not,
        // whatever their distances.
        if (on != bestOn) {
            if (on)
                best = &e;
            continue;
        }
        // Only for down, with neither candidate in the column: one starting no lower than the
        // highlight's bottom edge beats one lying wholly below it.
        if (!on && direction == 1) {
            const bool below = h.ymin > b.ymax, bestBelow = best->bounds.ymin > b.ymax;
            if (below != bestBelow) {
                if (!below)
                    best = &e;
                continue;
            }
        }
        // On equal distance the earlier entry in tab order stays.
        if (gapDistance(b, h) < gapDistance(b, best->bounds))
            best = &e;
    }
    if (!best)
        return;
    if (dispatchFocusChange(best->object, 2, false))
        return;
    setFocusRectObject(best->object);
}

bool FocusManager::activateFocusRect(double stageX, double stageY)
{
    forgetDead();
    SObject* x = list_.focusHighlight;
    if (!x)
        return false;
    if (!isButtonKind(*x) && !host_.actsAsButton(*x))
        return false;
    if (buttons_) {
        trackButton(list_, x, true, 0, *buttons_);
        trackButton(list_, x, false, 0, *buttons_);
    }
    // The press and release may have run code that removed the object, so the click goes out only
    // if it is still listed. The result is true either way.
    if (objectInList(list_, x)) {
        MouseEventInfo e;
        e.type = "click";
        e.target = x;
        e.stageX = stageX;
        e.stageY = stageY;
        sink_.mouseEvent(e);
    }
    return true;
}

} // namespace coreplayer

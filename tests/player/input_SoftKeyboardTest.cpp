// The soft keyboard's player side: the pan's offsets, the events it raises
// with their targets and triggers, a listener preventing it, and the focus
// changes that lower it (at once, or at the release of a press).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "player/FocusManager.h"
#include "player/InputSoftKeyboard.h"
#include "player/movie/ButtonTracking.h"
#include "tests/player/movie/input_Scene.h"

namespace {

using namespace coreplayer;
using namespace inputtest;

TEST(SoftKeyboardPan, OffsetThatKeepsARectangleInView)
{
    const struct {
        ViewRect rect, view;
        double bounds, offset;
    } rows[] = {
        // Centred in the visible area: 300 - (200 - 30) / 2.
        {{0, 300, 100, 30}, {0, 0, 320, 200}, 480, 215},
        // Already inside: no move (and a moved stage goes back).
        {{0, 50, 100, 30}, {0, 0, 320, 200}, 480, 0},
        {{0, 170, 100, 30}, {0, 0, 320, 200}, 480, 0},
        // Above the visible area: never moved down.
        {{0, -40, 100, 30}, {0, 0, 320, 200}, 480, 0},
        // Low on the stage: held at the bounds' height less the visible one.
        {{0, 470, 100, 10}, {0, 0, 320, 200}, 480, 280},
        // Partly below the visible area.
        {{0, 190, 100, 30}, {0, 0, 320, 200}, 480, 105},
    };
    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ(scrollOffsetFor(r.rect, r.view, r.bounds), r.offset) << r.rect.y;
}

class Recorder : public InputEventSink, public EventLines {
public:
    bool softKeyboardEvent(const SoftKeyboardEventInfo& e, bool& prevented) override
    {
        log += std::string(e.type) + " " + name(e.target) + " rel " + name(e.related) + " " + e.triggerType +
               (e.cancelable ? " cancelable" : "") + "\n";
        prevented = e.cancelable && prevent;
        return true;
    }
    bool focusEvent(const FocusEventInfo& e, bool& cancelled) override
    {
        cancelled = false;
        log += std::string(e.type) + " " + name(e.target) + "\n";
        return true;
    }
    bool prevent = false;
};

struct Rig {
    Scene s;
    Recorder rec;
    FocusHost props;
    FocusManager focus{s.list, rec, props, nullptr};
    SoftKeyboard keyboard{s.list, rec};
    std::set<SObject*> needing;

    Rig()
    {
        keyboard.setViewSize(320, 480);
        keyboard.needsKeyboard = [this](SObject* o) { return needing.count(o) != 0; };
        focus.keyboard = &keyboard;
    }
    SObject* item(const char* name, int depth, bool needs)
    {
        SObject* o = s.sprite(s.list.getRoot(), depth, makeMatrix(1, 0, 0, 1, 0, depth * 40.0));
        o->setName(name);
        if (needs)
            needing.insert(o);
        return o;
    }
};

TEST(SoftKeyboard, RaisedForTheFocusLoweredByContentAndByTheUser)
{
    Rig r;
    SObject* a = r.item("a", 1, true);
    SObject* b = r.item("b", 2, true);
    SObject* plain = r.item("plain", 3, false);
    EXPECT_DOUBLE_EQ(r.keyboard.keyboardHeight(), 216);

    EXPECT_FALSE(r.keyboard.show({0, 300, 100, 30}, true)) << "nothing has the focus";
    r.focus.setStageFocus(a);
    r.rec.take();
    const uint32_t stamp = r.keyboard.rectStamp();
    EXPECT_TRUE(r.keyboard.show({0, 300, 100, 30}, true));
    EXPECT_EQ(r.rec.take(), "softKeyboardActivating a rel a userTriggered cancelable\n"
                            "softKeyboardActivate a rel a userTriggered\n");
    EXPECT_TRUE(r.keyboard.active());
    EXPECT_EQ(r.keyboard.rect().y, 480 - 216);
    EXPECT_EQ(r.keyboard.rect().width, 320);
    EXPECT_NE(r.keyboard.rectStamp(), stamp);
    // 300 - (264 - 30) / 2, within 0 to 480 - 264.
    EXPECT_DOUBLE_EQ(r.keyboard.panOffset(), 183);
    // Up already: a new frame only moves the pan.
    EXPECT_TRUE(r.keyboard.show({0, 20, 100, 30}, false));
    EXPECT_EQ(r.rec.take(), "");
    EXPECT_DOUBLE_EQ(r.keyboard.panOffset(), 0);

    // From one object that needs it to another: it stays up.
    r.focus.setStageFocus(b);
    EXPECT_EQ(r.rec.take(), "focusOut a\nfocusIn b\n");
    EXPECT_TRUE(r.keyboard.active());
    // The focus going nowhere lowers it, told to the object that had it.
    r.focus.setStageFocus(nullptr);
    EXPECT_EQ(r.rec.take(), "focusOut b\nsoftKeyboardDeactivate b rel - contentTriggered\n");
    EXPECT_FALSE(r.keyboard.active());
    EXPECT_EQ(r.keyboard.rect().height, 0);
    EXPECT_DOUBLE_EQ(r.keyboard.panOffset(), 0);

    // During a press the focus moving to an object without the need only
    // marks it; the release lowers it.
    r.focus.setStageFocus(a);
    EXPECT_TRUE(r.keyboard.show({0, 300, 100, 30}, true));
    r.rec.take();
    r.focus.pointerPressed = true;
    r.focus.setStageFocus(plain);
    r.focus.pointerPressed = false;
    EXPECT_TRUE(r.keyboard.pendingHide);
    EXPECT_TRUE(r.keyboard.active());
    EXPECT_EQ(r.rec.take(), "focusOut a\nfocusIn plain\n");
    r.keyboard.hide();
    EXPECT_FALSE(r.keyboard.pendingHide);
    EXPECT_EQ(r.rec.take(), "") << "the requester is now plain, which needs none: nobody is told";

    // The user closes it: the focus hears it.
    r.focus.setStageFocus(b);
    EXPECT_TRUE(r.keyboard.show({0, 100, 100, 30}, true));
    r.rec.take();
    r.keyboard.hiddenByUser();
    EXPECT_EQ(r.rec.take(), "softKeyboardDeactivate b rel b userTriggered\n");
    r.keyboard.hiddenByUser();
    r.keyboard.hide();
    EXPECT_EQ(r.rec.take(), "") << "lowering a lowered keyboard tells nobody";
}

TEST(SoftKeyboard, PreventedUnsupportedUnpannedAndGoneObjects)
{
    Rig r;
    SObject* a = r.item("a", 1, true);
    r.focus.setStageFocus(a);
    r.rec.take();
    r.rec.prevent = true;
    EXPECT_FALSE(r.keyboard.show({0, 300, 100, 30}, false));
    EXPECT_EQ(r.rec.take(), "softKeyboardActivating a rel a contentTriggered cancelable\n");
    EXPECT_FALSE(r.keyboard.active());
    EXPECT_EQ(r.keyboard.rect().height, 0);
    r.rec.prevent = false;

    r.keyboard.panning = false;
    EXPECT_TRUE(r.keyboard.show({0, 300, 100, 30}, false));
    EXPECT_DOUBLE_EQ(r.keyboard.panOffset(), 0) << "the application's behaviour is none";
    r.keyboard.hide();

    r.keyboard.supported = false;
    EXPECT_FALSE(r.keyboard.show({0, 300, 100, 30}, false));
    r.keyboard.supported = true;
    r.rec.take();

    // A view smaller than twice the keyboard gives it half.
    r.keyboard.setViewSize(200, 300);
    EXPECT_DOUBLE_EQ(r.keyboard.keyboardHeight(), 150);

    // The requester removed while the keyboard is up: lowering it tells nobody.
    EXPECT_TRUE(r.keyboard.show({0, 10, 10, 10}, false));
    r.rec.take();
    r.s.list.getRoot()->firstChild = nullptr;
    r.s.list.forgetObject(a);
    delete a;
    r.s.list.noteChanged();
    EXPECT_EQ(r.keyboard.requester(), nullptr);
    r.keyboard.hide();
    EXPECT_EQ(r.rec.take(), "");
    EXPECT_FALSE(r.keyboard.active());
}

} // namespace

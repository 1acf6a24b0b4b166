// Touch points and gestures in each Multitouch input mode: touch events with
// their over, out and roll chains and taps, the primary point driving the
// pointer, gestures with their phases and targets, the gesture list, and
// touch data for points that never began.
#include <gtest/gtest.h>

#include <string>

#include "player/InputTouch.h"
#include "player/movie/ButtonTracking.h"
#include "tests/player/movie/input_Scene.h"

namespace {

using namespace coreplayer;
using namespace inputtest;

// Coordinates are in twips, 20 to the pixel, while touch points are given in pixels, so the shape
// is 100 by 50 pixels. A sprite placed at 100,100 covers x 100 to 200 and y 100 to 150: 110,110
// hits it and 500,110 misses.
const Polygon kRect{{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}};

// Writes reported events as text, one line each, so that a single string comparison checks their
// order, targets and point ids together. Mouse moves are dropped, as a touch that drives the
// pointer would otherwise add one to the log for its moves.
class Recorder : public InputEventSink, public EventLines {
public:
    bool mouseEvent(const MouseEventInfo& e) override
    {
        if (std::string(e.type) != "mouseMove")
            log += std::string(e.type) + " " + name(e.target) + "\n";
        return true;
    }
    bool touchEvent(const TouchEventInfo& e) override
    {
        log += std::string(e.type) + " " + name(e.target) + " #" + std::to_string(e.touchPointID);
        // The related object is logged only when there is one, so an expected line without "rel"
        // also checks that none was given.
        if (e.related)
            log += " rel " + name(e.related);
        log += "\n";
        return true;
    }
    bool gestureEvent(const GestureEventInfo& e) override
    {
        // A null phase is written as "-", because a std::string cannot be built from a null
        // pointer.
        log += std::string(e.type) + " " + (e.phase ? e.phase : "-") + " " + name(e.target) + "\n";
        return true;
    }
};

// Members are initialised in the order they are declared, and the later ones take references to
// the earlier: hits needs source, pointer needs hits, rec and buttons, and touch needs them all.
// Keep that order when adding a member. The pointer's clock stays at 0, so no result depends on
// real time.
struct Rig {
    Scene s;
    ShapeCharacterHitSource source;
    HitTester hits{source};
    Recorder rec;
    ButtonHost buttons;
    PointerInput pointer{s.list, hits, rec, &buttons, [] { return int64_t(0); }};
    TouchInput touch{s.list, hits, rec, &pointer, &buttons};

    SObject* sprite(const char* name, int depth, double x, double y)
    {
        SObject* o = s.sprite(s.list.getRoot(), depth, makeMatrix(1, 0, 0, 1, x, y));
        o->setName(name);
        s.shape(o, 1, kRect, makeMatrix(1, 0, 0, 1, 0, 0));
        return o;
    }
    // Feeds one touch report through the input. Unless primary is passed as true the point is a
    // secondary one, which leaves the pointer alone.
    void point(int id, uint8_t phases, double x, double y, bool primary = false)
    {
        TouchEventData d;
        d.id = id;
        d.phases = phases;
        d.x = x;
        d.y = y;
        d.primary = primary;
        touch.touchPoint(d);
    }
};

// Runs the same press, move and release on one sprite in each mode. The mouse lines are the same
// in all three, as the primary point drives the pointer whatever the mode; only touch-point mode
// adds touch lines, and there the mouse line comes before the touch line at the press and at the
// release. The over chain comes with the first move, not with the begin.
TEST(TouchInput, TouchPointsInEachInputMode)
{
    const struct {
        int mode;
        const char* expected;
    } modes[] = {
        {kInputTouchPoint,
         "mouseDown a\ntouchBegin a #1\ntouchMove a #1\n"
         "touchRollOver a #1\ntouchRollOver stage #1\ntouchOver a #1\nmouseUp a\nclick a\ntouchEnd a #1\ntouchTap a #1\n"
         "touchOut a #1\ntouchRollOut a #1 rel a\ntouchRollOut stage #1 rel a\n"},
        {kInputGesture, "mouseDown a\nmouseUp a\nclick a\n"},
        {kInputNone, "mouseDown a\nmouseUp a\nclick a\n"},
    };
    for (const auto& m : modes) {
        Rig r;
        r.sprite("a", 1, 100, 100);
        ASSERT_TRUE(r.touch.setInputMode(m.mode));
        r.point(1, TouchEventData::kBegin, 110, 110, true);
        r.point(1, TouchEventData::kMove, 120, 110, true);
        r.point(1, TouchEventData::kEnd, 120, 110, true);
        std::string got = r.rec.take();
        // Roll events of the pointer are not part of this table.
        std::string filtered;
        // Each logged line ends in a newline, so find succeeds on every pass and the loop ends
        // exactly at the end of the text. Calling rfind with position 0 tests for a prefix:
        // "rollOver" is dropped, while "touchRollOver" stays because it starts with "touch".
        size_t at = 0;
        while (at < got.size()) {
            size_t end = got.find('\n', at);
            std::string line = got.substr(at, end - at);
            if (line.rfind("roll", 0) != 0 && line.rfind("mouseOver", 0) != 0 && line.rfind("mouseOut", 0) != 0)
                filtered += line + "\n";
            at = end + 1;
        }
        EXPECT_EQ(filtered, m.expected) << "mode " << m.mode;
    }
}

// No mode is set here, yet touch events arrive: touch-point mode is the one a new TouchInput
// starts in.
TEST(TouchInput, TwoPointsTapsAndPointsThatNeverBegan)
{
    Rig r;
    r.touch.mapTouchToMouse = false;
    r.sprite("a", 1, 100, 100);
    r.sprite("b", 2, 300, 100);
    r.point(1, TouchEventData::kBegin, 110, 110);
    r.point(2, TouchEventData::kBegin, 310, 110);
    r.point(1, TouchEventData::kMove, 320, 110); // point 1 moves onto b
    r.point(2, TouchEventData::kMove, 311, 111);
    EXPECT_EQ(r.touch.liveTouchPoints(), 2u);
    r.rec.take();
    // Point 1 began on a and ends on b, so it gets an end but no tap. Point 2 moved by a pixel,
    // from 310,110 to 311,111, but stayed on b, and still taps.
    r.point(1, TouchEventData::kEnd, 320, 110);
    r.point(2, TouchEventData::kEnd, 311, 111);
    EXPECT_EQ(r.rec.take(), "touchEnd b #1\ntouchOut b #1\ntouchRollOut b #1 rel b\ntouchRollOut stage #1 rel b\n"
                            "touchEnd b #2\ntouchTap b #2\ntouchOut b #2\ntouchRollOut b #2 rel b\ntouchRollOut stage #2 rel b\n")
        << "only the point that began on b taps it";
    EXPECT_EQ(r.touch.liveTouchPoints(), 0u);

    // Moves and ends of unknown points, and empty phases, change nothing.
    r.point(7, TouchEventData::kMove, 110, 110);
    r.point(8, TouchEventData::kEnd, 110, 110);
    r.point(9, 0, 110, 110);
    // 0x40 sets none of the begin, move and end bits, so it has to be ignored just like 0, without
    // a live point being made for the id.
    r.point(9, 0x40, 110, 110);
    EXPECT_EQ(r.rec.take(), "");
    EXPECT_EQ(r.touch.liveTouchPoints(), 0u);

    // A point whose begin object is removed taps nothing.
    SObject* root = r.s.list.getRoot();
    r.point(3, TouchEventData::kBegin, 110, 110);
    SObject* a = root->firstChild;
    // The sprite is unlinked and forgotten while its pointer is still valid, and only then
    // deleted; otherwise a walk of the children would reach freed memory. Point 3 has not moved,
    // so no over chain exists and the release is followed by no out events.
    root->firstChild = a->nextSibling;
    r.s.list.forgetObject(a);
    delete a;
    r.s.list.noteChanged();
    r.rec.take();
    r.point(3, TouchEventData::kEnd, 110, 110);
    EXPECT_EQ(r.rec.take(), "touchEnd stage #3\n");
}

// One zoom is carried through its phases by reusing the same struct: fields set earlier, such as
// continuation and x, stay in force for the later calls.
TEST(TouchInput, GesturesTheirPhasesTargetsAndTheGestureList)
{
    Rig r;
    SObject* a = r.sprite("a", 1, 100, 100);
    GestureEventData zoom;
    zoom.type = "gestureZoom";
    zoom.x = 110;
    zoom.y = 110;
    zoom.phases = GestureEventData::kBegin;
    EXPECT_FALSE(r.touch.gesture(zoom)) << "not in touch-point mode";
    ASSERT_TRUE(r.touch.setInputMode(kInputGesture));
    r.touch.gesture(zoom);
    zoom.phases = GestureEventData::kUpdate;
    zoom.continuation = true;
    zoom.x = 500; // off a: a continuing gesture keeps its target
    r.touch.gesture(zoom);
    // Two phases in one report give two events, the update before the end, whatever order the bits
    // are written in.
    zoom.phases = GestureEventData::kEnd | GestureEventData::kUpdate;
    r.touch.gesture(zoom);
    GestureEventData tap;
    tap.type = "gestureTwoFingerTap";
    tap.x = 110;
    tap.y = 110;
    // The tap leaves its phases at their default and is reported with the phase "all", as a
    // gesture without separate steps.
    r.touch.gesture(tap);
    EXPECT_EQ(r.rec.take(), "gestureZoom begin a\ngestureZoom update a\ngestureZoom update a\ngestureZoom end a\n"
                            "gestureTwoFingerTap all a\n");
    // The target is removed: the next continuing phase is hit-tested again.
    r.touch.gesture(zoom);
    r.rec.take();
    r.s.list.getRoot()->firstChild = nullptr;
    r.s.list.forgetObject(a);
    delete a;
    r.s.list.noteChanged();
    zoom.phases = GestureEventData::kEnd;
    r.touch.gesture(zoom);
    EXPECT_EQ(r.rec.take(), "gestureZoom end stage\n");

    EXPECT_EQ(r.touch.supportedGestures().size(), 6u);
    EXPECT_EQ(r.touch.supportedGestures()[0], "gestureSwipe");
    // An empty list turns gestures off although the input mode is still kInputGesture, so the same
    // tap that was delivered above is now refused.
    r.touch.setSupportedGestures({});
    EXPECT_TRUE(r.touch.supportedGestures().empty());
    EXPECT_FALSE(r.touch.gesturesOn());
    EXPECT_FALSE(r.touch.gesture(tap));

    // Built without a pointer or button host, since only its answers about modes and limits are
    // asked for. Without a touch screen gesture mode is refused, but kInputNone can still be set.
    TouchInput flat(r.s.list, r.hits, r.rec, nullptr, nullptr);
    flat.touchscreen = false;
    EXPECT_FALSE(flat.setInputMode(kInputGesture)) << "no touch screen";
    EXPECT_TRUE(flat.setInputMode(kInputNone));
    EXPECT_EQ(flat.maxTouchPoints(), 0);
    EXPECT_EQ(r.touch.maxTouchPoints(), 11);
    EXPECT_FALSE(r.touch.setInputMode(7));
}

} // namespace

namespace {

// Each touch point drags its own object: moves and the end carry it, bounds
// and lock-centre as for the pointer, and neither drag is the pointer's.
TEST(TouchInput, EachPointDragsItsOwnObject)
{
    Rig r;
    SObject* a = r.sprite("a", 1, 0, 0);
    SObject* b = r.sprite("b", 2, 200, 0);
    ASSERT_TRUE(r.touch.setInputMode(kInputTouchPoint));
    EXPECT_FALSE(r.touch.startTouchDrag(1, a, false, nullptr)) << "no such point yet";
    r.point(1, TouchEventData::kBegin, 10, 10);
    // The initialiser gives each maximum before its minimum: x 4400 and 4000, then y 200 and 0.
    r.point(2, TouchEventData::kBegin, 210, 10);
    // b's position stays inside x 4000..4400, y 0..200 twips.
    const SRECT bounds{4400, 4000, 200, 0};
    // Without lock-centre the object keeps its distance from the finger. Point 1 went down at
    // 10,10 with a at 0,0, so a move to 20,15 shifts a by 10 and 5 pixels, to 200,100 twips.
    ASSERT_TRUE(r.touch.startTouchDrag(1, a, false, nullptr));
    ASSERT_TRUE(r.touch.startTouchDrag(2, b, true, &bounds));
    EXPECT_EQ(b->matrix.tx, 4200) << "lock-centre puts b's origin under the point";
    EXPECT_EQ(b->matrix.ty, 200);
    // After each step both positions are checked, so a drag that moved the other object would
    // show. In the second step 300,-50 would be 6000,-1000 twips, which the bounds hold at 4400,0.
    // The end in the third step also moves a: 30 - 10 and 35 - 10 pixels are 400,500 twips.
    const struct {
        int id;
        uint8_t phase;
        double x, y;
        int32_t ax, ay, bx, by;
    } steps[] = {
        {1, TouchEventData::kMove, 20, 15, 200, 100, 4200, 200},
        {2, TouchEventData::kMove, 300, -50, 200, 100, 4400, 0},
        {1, TouchEventData::kEnd, 30, 35, 400, 500, 4400, 0},
        {2, TouchEventData::kMove, 205, 5, 400, 500, 4100, 100},
    };
    for (const auto& s : steps) {
        r.point(s.id, s.phase, s.x, s.y);
        EXPECT_EQ(a->matrix.tx, s.ax) << s.id << " to " << s.x << "," << s.y;
        EXPECT_EQ(a->matrix.ty, s.ay) << s.id << " to " << s.x << "," << s.y;
        EXPECT_EQ(b->matrix.tx, s.bx) << s.id << " to " << s.x << "," << s.y;
        EXPECT_EQ(b->matrix.ty, s.by) << s.id << " to " << s.x << "," << s.y;
    }
    EXPECT_EQ(r.touch.touchDragTarget(1), nullptr) << "the ended point took its drag with it";
    EXPECT_EQ(r.pointer.dragTarget(), nullptr);
    // Point 2 is still down after its drag is stopped, so the next move reaches a live point and
    // yet must leave b where it was.
    r.touch.stopTouchDrag(2);
    r.point(2, TouchEventData::kMove, 260, 40);
    EXPECT_EQ(b->matrix.tx, 4100);
    EXPECT_EQ(b->matrix.ty, 100);
}

TEST(TouchInput, DragsRecordWhatLiesUnderTheirObject)
{
    Rig r;
    SObject* a = r.sprite("a", 1, 0, 0);
    SObject* b = r.sprite("b", 2, 200, 0);
    SObject* zone = r.sprite("zone", 3, 100, 100);
    SObject* zoneShape = zone->firstChild;
    ASSERT_TRUE(r.touch.setInputMode(kInputTouchPoint));
    r.point(1, TouchEventData::kBegin, 10, 10);
    r.point(2, TouchEventData::kBegin, 210, 10);
    ASSERT_TRUE(r.touch.startTouchDrag(1, a, false, nullptr));
    ASSERT_TRUE(r.touch.startTouchDrag(2, b, false, nullptr));
    EXPECT_EQ(r.pointer.dropTargetOf(a), nullptr) << "nothing recorded before the drag moved";
    // a follows its finger onto the zone: the zone's shape lies under it (a
    // itself is left out).
    r.point(1, TouchEventData::kMove, 110, 110);
    EXPECT_EQ(a->matrix.tx, 2000);
    // The recorded target is the shape inside the zone, not the zone sprite holding it.
    EXPECT_EQ(r.pointer.dropTargetOf(a), zoneShape);
    // b is dragged into the empty stage and stopped there.
    r.point(2, TouchEventData::kMove, 600, 400);
    r.touch.stopTouchDrag(2);
    EXPECT_EQ(r.pointer.dropTargetOf(b), nullptr);
    // Stopping a's drag records the place it ends; later moves change nothing.
    r.touch.stopTouchDrag(1);
    EXPECT_EQ(r.pointer.dropTargetOf(a), zoneShape);
    r.point(1, TouchEventData::kMove, 500, 500);
    EXPECT_EQ(r.pointer.dropTargetOf(a), zoneShape);
    EXPECT_EQ(r.pointer.dropTarget(), nullptr) << "the pointer's own drag is apart";

    // The pointer's drag records its drop target on the same object record.
    r.pointer.mouseMove(610, 410);
    // The grip is taken from the last mouse position, so the move to 610,410 has to come first.
    // The touch drag left b at 590,390, which puts the grip 20 pixels in from its corner.
    r.pointer.startDrag(b, false, nullptr);
    r.pointer.mouseMove(125, 125);
    EXPECT_EQ(r.pointer.dropTarget(), zoneShape);
    EXPECT_EQ(r.pointer.dropTargetOf(b), zoneShape);
    r.pointer.stopDrag();

    // A drop target that goes away is no longer named.
    zone->firstChild = nullptr;
    r.s.list.forgetObject(zoneShape);
    delete zoneShape;
    r.s.list.noteChanged();
    EXPECT_EQ(r.pointer.dropTargetOf(a), nullptr);
}

} // namespace

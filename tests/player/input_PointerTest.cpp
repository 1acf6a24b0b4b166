// The pointer path driven through its host entry points: the script mouse
// events of clicks on nested sprites (targets and local and stage points),
// roll chains between overlapping siblings, double clicks, presses released
// elsewhere, dragging with bounds and lockCenter, objects that go away.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player/InputPointer.h"
#include "player/movie/ButtonTracking.h"
#include "tests/player/movie/input_Scene.h"

namespace {

using namespace coreplayer;
using namespace inputtest;

// Small scenes are driven through PointerInput's entry points, and the script events that come out
// are compared as text. Each Rig holds its own scene, hit tester, recorder and clock, and time
// passes only when a test changes now. Pointer positions are in pixels, while matrix offsets and
// drag bounds are in twips, 20 to the pixel. PointerInput remembers the last position, the object
// under the pointer, the press and the drag between calls, so the order of calls in a test is part
// of what it checks.
const Polygon kRect{{{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}}; // 100 x 50 pixels

class Recorder : public InputEventSink {
public:
    bool mouseEvent(const MouseEventInfo& e) override
    {
        char line[200];
        double lx = 0, ly = 0;
        // The local point is worked out here from the stage point and the target's place in the
        // scene, so the target must still be on the display list when the event arrives.
        PointerInput::globalToLocal(*e.target, e.stageX, e.stageY, lx, ly);
        std::snprintf(line, sizeof line, "%s %s", e.type, name(e.target).c_str());
        std::string s = line;
        if (withPoints) {
            std::snprintf(line, sizeof line, " local %g,%g stage %g,%g", lx, ly, e.stageX, e.stageY);
            s += line;
        }
        if (e.related)
            s += " rel " + name(e.related);
        // A count of zero is left out, so an "n1" or "n2" in an expected line means that the event
        // really carried one.
        if (e.clickCount)
            s += " n" + std::to_string(e.clickCount);
        // Moves are dropped by default, which leaves only the events that a move causes. A step
        // that changes nothing then gives an empty log.
        if (skipMoves && std::string(e.type) == "mouseMove")
            return true;
        log.push_back(s);
        return true;
    }
    // An object without a name reads as "stage", so a sprite must be named for its events to be
    // told apart from the stage's.
    static std::string name(SObject* o) { return !o ? "-" : o->hasName ? o->name : "stage"; }
    std::string take()
    {
        std::string all;
        for (const std::string& l : log)
            all += l + "\n";
        log.clear();
        return all;
    }
    std::vector<std::string> log;
    bool withPoints = false;
    bool skipMoves = true;
};

// The pointer keeps the address of buttons, and its clock reads now through this, so a Rig must
// stay where it was built and not be copied. The members it uses are declared before it because
// they are constructed in that order.
struct Rig {
    Scene s;
    ShapeCharacterHitSource source;
    HitTester hits{source};
    Recorder rec;
    int64_t now = 1000;
    ButtonHost buttons;
    PointerInput pointer{s.list, hits, rec, &buttons, [this] { return now; }};

    SObject* sprite(SObject* parent, const char* name, int depth, double x, double y, double scale = 1)
    {
        // Position is in pixels and the scale shrinks the shape with it: 0.5 turns the 100 x 50
        // rectangle into 50 x 25.
        SObject* o = s.sprite(parent, depth, makeMatrix(scale, 0, 0, scale, x, y));
        o->setName(name);
        // The shape takes depth 1 inside the sprite, so nested sprites go at depth 2 or above.
        s.shape(o, 1, kRect, makeMatrix(1, 0, 0, 1, 0, 0));
        return o;
    }
};

TEST(PointerInput, ClickOnNestedSpritesSendsTheEventsWithTargetsAndPoints)
{
    Rig r;
    SObject* outer = r.sprite(r.s.list.getRoot(), "outer", 1, 100, 100);
    // Its corner is at stage (110, 110) and its scale is 0.5, so stage (120, 115) is local (10 /
    // 0.5, 5 / 0.5) = (20, 10). At (500, 500) the same sum gives 390 / 0.5 = 780.
    r.sprite(outer, "inner", 2, 10, 10, 0.5);
    r.rec.withPoints = true;
    r.rec.skipMoves = false;
    r.pointer.mouseMove(120, 115);
    r.pointer.mouseDown(120, 115);
    r.pointer.mouseUp(120, 115);
    r.pointer.mouseMove(500, 500);
    // The roll events run from the innermost object outwards, between the move and the mouseOver.
    // The stage hears rollOver on the first move only: it is in the old and the new chain when the
    // pointer leaves, so it neither rolls out nor in again.
    EXPECT_EQ(r.rec.take(), "mouseMove inner local 20,10 stage 120,115\n"
                            "rollOver inner local 20,10 stage 120,115\n"
                            "rollOver outer local 20,15 stage 120,115\n"
                            "rollOver stage local 120,115 stage 120,115\n"
                            "mouseOver inner local 20,10 stage 120,115\n"
                            "mouseDown inner local 20,10 stage 120,115 n1\n"
                            "mouseUp inner local 20,10 stage 120,115\n"
                            "click inner local 20,10 stage 120,115\n"
                            "mouseMove stage local 500,500 stage 500,500\n"
                            "mouseOut inner local 780,780 stage 500,500 rel stage\n"
                            "rollOut inner local 780,780 stage 500,500 rel stage\n"
                            "rollOut outer local 400,400 stage 500,500 rel stage\n"
                            "mouseOver stage local 500,500 stage 500,500 rel inner\n");
}

TEST(PointerInput, RollChainsBetweenOverlappingSiblingsAndTheirChildren)
{
    Rig r;
    SObject* root = r.s.list.getRoot();
    r.sprite(root, "a", 1, 100, 100);
    SObject* b = r.sprite(root, "b", 2, 150, 100); // overlaps a on x 150..200
    r.sprite(b, "b1", 2, 0, 0, 0.2);               // 20 x 10 at b's corner
    // Only objects that differ between the old and the new chain hear roll events. Going from b to
    // its child b1, b gets a mouseOut but no rollOut, because it is still an ancestor of the
    // target. Going from b1 to a, both b1 and b roll out. At (160, 120) a and b overlap and b
    // wins, being at the higher depth.
    const struct {
        double x, y;
        const char* expected;
    } steps[] = {
        {120, 120, "rollOver a\nrollOver stage\nmouseOver a\n"},
        {160, 120, "mouseOut a rel b\nrollOut a rel b\nrollOver b rel a\nmouseOver b rel a\n"},
        {155, 105, "mouseOut b rel b1\nrollOver b1 rel b\nmouseOver b1 rel b\n"},
        {120, 120, "mouseOut b1 rel a\nrollOut b1 rel a\nrollOut b rel a\nrollOver a rel b1\nmouseOver a rel b1\n"},
        {121, 121, ""},
    };
    for (const auto& st : steps) {
        r.pointer.mouseMove(st.x, st.y);
        EXPECT_EQ(r.rec.take(), st.expected) << st.x << "," << st.y;
    }
    // Before version 10 a new chain hears rollOver outermost first.
    Rig old;
    old.pointer.contentVersion = 9;
    SObject* p = old.sprite(old.s.list.getRoot(), "p", 1, 100, 100);
    old.sprite(p, "c", 2, 0, 0, 0.5);
    old.pointer.mouseMove(105, 105);
    EXPECT_EQ(old.rec.take(), "rollOver stage\nrollOver p\nrollOver c\nmouseOver c\n");
}

TEST(PointerInput, ClickCountsDoubleClicksAndReleasesElsewhere)
{
    // The limit is exclusive: 499 ms makes a double click, 500 ms does not. In a double click the
    // second mouseDown still counts 1, the mouseUp counts 2, and doubleClick takes the place of
    // click.
    const struct {
        const char* name;
        bool doubleClickEnabled;
        int64_t gap;
        bool moveBetween;
        const char* second;
    } cases[] = {
        {"499 ms apart", true, 499, false, "mouseDown a n1\nmouseUp a n2\ndoubleClick a\n"},
        {"500 ms apart", true, 500, false, "mouseDown a n1\nmouseUp a\nclick a\n"},
        {"not enabled", false, 100, false, "mouseDown a n1\nmouseUp a\nclick a\n"},
        {"a move between", true, 100, true, "mouseDown a n1\nmouseUp a\nclick a\n"},
    };
    for (const auto& k : cases) {
        Rig r;
        SObject* a = r.sprite(r.s.list.getRoot(), "a", 1, 100, 100);
        // The flag is set or cleared outright so that no case depends on a sprite's default.
        a->inputFlags = static_cast<uint8_t>(k.doubleClickEnabled ? a->inputFlags | SObject::kDoubleClickEnabled
                                                                   : a->inputFlags & ~SObject::kDoubleClickEnabled);
        r.pointer.mouseMove(110, 110);
        r.pointer.mouseDown(110, 110);
        r.pointer.mouseUp(110, 110);
        r.now += k.gap;
        // The second press is one pixel away from the first in every case, so it is the move call,
        // not the distance, that breaks the double click.
        if (k.moveBetween)
            r.pointer.mouseMove(111, 111);
        r.rec.take();
        r.pointer.mouseDown(111, 111);
        r.pointer.mouseUp(111, 111);
        EXPECT_EQ(r.rec.take(), k.second) << k.name;
    }

    for (int version : {15, 16}) {
        Rig r;
        r.pointer.contentVersion = version;
        r.sprite(r.s.list.getRoot(), "a", 1, 100, 100);
        r.sprite(r.s.list.getRoot(), "b", 2, 300, 100);
        r.pointer.mouseMove(110, 110);
        r.pointer.mouseDown(110, 110);
        r.pointer.mouseMove(310, 110);
        r.rec.take();
        r.pointer.mouseUp(310, 110);
        // The release goes to the object under the pointer. From version 16 the pressed object
        // hears of it as well, after the mouseUp.
        EXPECT_EQ(r.rec.take(), version == 16 ? "mouseUp b\nreleaseOutside a\n" : "mouseUp b\n")
            << "no click when press and release differ";
    }

    Rig r;
    r.sprite(r.s.list.getRoot(), "a", 1, 100, 100);
    EXPECT_FALSE(r.pointer.mouseUp(110, 110)) << "an up without a down is ignored";
    EXPECT_EQ(r.rec.take(), "");
    // No move came first, and the log shows no roll events: these calls find their own target.
    // Unlike the left button, the right one carries a count on its up event, and doubleTap sends a
    // doubleClick without any down or up.
    r.pointer.rightDown(110, 110);
    r.pointer.rightUp(110, 110);
    r.pointer.doubleTap(110, 110);
    r.pointer.wheel(110, 110, 3);
    EXPECT_EQ(r.rec.take(), "rightMouseDown a n1\nrightMouseUp a n1\nrightClick a\ndoubleClick a n2\nmouseWheel a\n");
}

TEST(PointerInput, DragFollowsThePointerInsideItsBounds)
{
    // The sprite starts at 100 pixels and is pressed at 110. A relative drag adds the pointer's
    // motion, so moving to x = 150 gives 2000 + 800 = 2800. With lockCenter the sprite's origin
    // goes to the pointer itself, 150 * 20 = 3000. Bounds limit that result on each axis alone: x
    // stops at 6000 on the right while y still moves to 2600.
    const struct {
        const char* name;
        bool lockCenter;
        bool bounded;
        double px, py;       // pointer moves here
        int32_t ex, ey;      // expected position, twips
    } cases[] = {
        {"relative", false, false, 150, 140, 2000 + 40 * 20, 2000 + 30 * 20},
        {"lock centre", true, false, 150, 140, 150 * 20, 140 * 20},
        {"bounded right", false, true, 900, 140, 300 * 20, 2000 + 30 * 20},
        {"bounded up-left", true, true, -50, -80, 50 * 20, 60 * 20},
    };
    for (const auto& k : cases) {
        Rig r;
        SObject* parent = r.s.sprite(r.s.list.getRoot(), 1, makeMatrix(1, 0, 0, 1, 0, 0));
        SObject* a = r.sprite(parent, "a", 1, 100, 100);
        r.pointer.mouseMove(110, 110);
        r.pointer.mouseDown(110, 110);
        // The edges are in the order xmin, xmax, ymin, ymax, so x runs from 300 down to 50 pixels.
        // The drag must still limit x to 50..300, as both bounded cases expect.
        const SRECT bounds{300 * 20, 50 * 20, 60 * 20, 400 * 20}; // given reversed on x
        r.pointer.startDrag(a, k.lockCenter, k.bounded ? &bounds : nullptr);
        r.pointer.mouseMove(k.px, k.py);
        EXPECT_EQ(a->matrix.tx, k.ex) << k.name;
        EXPECT_EQ(a->matrix.ty, k.ey) << k.name;
        r.pointer.mouseUp(k.px, k.py);
        r.pointer.stopDrag();
        EXPECT_EQ(r.pointer.dragTarget(), nullptr);
    }

    // A scaled parent: the pointer's motion is divided by the scale.
    Rig r;
    SObject* parent = r.s.sprite(r.s.list.getRoot(), 1, makeMatrix(2, 0, 0, 2, 0, 0));
    SObject* a = r.sprite(parent, "a", 1, 50, 50);
    r.pointer.mouseMove(110, 110);
    // No button is pressed here; the drag measures from the last move, at (110, 110). Moving on by
    // (20, 40) under a scale of 2 gives (10, 20) pixels in the parent.
    r.pointer.startDrag(a, false, nullptr);
    r.pointer.mouseMove(130, 150);
    EXPECT_EQ(a->matrix.tx, 50 * 20 + 10 * 20);
    EXPECT_EQ(a->matrix.ty, 50 * 20 + 20 * 20);
    // The drop target is the object under the pointer, the dragged one aside.
    SObject* under = r.sprite(r.s.list.getRoot(), "under", 0, 200, 200);
    // By now the dragged sprite has its corner at stage (220, 220) and covers this point above
    // "under", so a plain hit test would find the dragged sprite.
    r.pointer.mouseMove(230, 230);
    ASSERT_NE(r.pointer.dropTarget(), nullptr);
    // The drop target is the shape that was hit, so the sprite is its parent.
    EXPECT_EQ(r.pointer.dropTarget()->parent, under);
}

TEST(PointerInput, ObjectsThatGoAwayEndTheirRoles)
{
    Rig r;
    SObject* root = r.s.list.getRoot();
    SObject* a = r.sprite(root, "a", 1, 100, 100);
    SObject* inner = r.sprite(a, "inner", 2, 0, 0, 0.5);
    r.pointer.mouseMove(105, 105);
    r.pointer.mouseDown(105, 105);
    r.pointer.startDrag(inner, false, nullptr);
    r.rec.take();
    // inner is removed while pressed, rolled over and dragged.
    a->firstChild->nextSibling = nullptr;
    // The order matters: inner is unlinked from its parent, then the list drops what it holds on
    // it while the pointer is still valid, and only then is it deleted. The list is told of the
    // change last.
    r.s.list.forgetObject(inner);
    delete inner;
    r.s.list.noteChanged();
    r.pointer.mouseMove(106, 106);
    r.pointer.mouseUp(106, 106);
    // The mouseOver has no related object because the old target is gone, and "a" gets no second
    // rollOver since it was already in the chain. There is no click, as the press was on inner.
    EXPECT_EQ(r.rec.take(), "mouseOver a\nmouseUp a\n")
        << "no event names the removed object; its chain's survivors hear nothing twice";
    EXPECT_EQ(r.pointer.dragTarget(), nullptr);
    // Everything removed at once: events go to the stage.
    root->destroyChildren();
    r.s.list.noteChanged();
    r.pointer.mouseMove(150, 150);
    r.pointer.mouseDown(150, 150);
    r.pointer.mouseUp(150, 150);
    // The stage was in the chain all along, so it gets no rollOver here, and a press and release
    // on it make an ordinary click.
    EXPECT_EQ(r.rec.take(), "mouseOver stage\nmouseDown stage n1\nmouseUp stage\nclick stage\n");
}

TEST(PointerInput, CursorFollowsButtonModeAndHandCursor)
{
    Rig r;
    SObject* a = r.sprite(r.s.list.getRoot(), "a", 1, 100, 100);
    r.pointer.mouseMove(110, 110);
    EXPECT_EQ(r.pointer.computeCursor(), kCursorArrow);
    a->inputFlags |= SObject::kButtonMode;
    EXPECT_EQ(r.pointer.computeCursor(), kCursorHand);
    // The hand seen above needs both flags. Clearing this one brings the arrow back, so a new
    // sprite starts with it set.
    a->inputFlags &= ~SObject::kUseHandCursor;
    EXPECT_EQ(r.pointer.computeCursor(), kCursorArrow);
    // A cursor set by script wins over what the sprite asks for, and a hidden mouse wins over
    // both. The pointer does not move between these checks, so the answer is worked out from the
    // current state on each call.
    r.pointer.setScriptCursor(kCursorIBeam);
    EXPECT_EQ(r.pointer.computeCursor(), kCursorIBeam);
    r.pointer.setMouseHidden(true);
    EXPECT_EQ(r.pointer.computeCursor(), kCursorNone);
}

} // namespace

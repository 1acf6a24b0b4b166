// A button's hit area is what its hit-test records show: their bounds for
// focus and tracking, their shapes for the pointer, and nothing from the
// records of the other states.
#include <gtest/gtest.h>

#include "player/FocusManager.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

// DefineButton2: records of (states, character, depth, matrix), no actions.
struct Record {
    uint8_t states;
    uint16_t character;
    uint16_t depth;
    qeltest::Matrix matrix;
};

std::vector<uint8_t> button2(uint16_t id, const std::vector<Record>& records)
{
    ByteWriter w;
    w.u16(id).u8(0).u16(0); // not a menu; no condition actions
    for (const Record& r : records) {
        w.u8(r.states).u16(r.character).u16(r.depth);
        w.matrix(r.matrix);
        w.cxform(qeltest::CxForm{}, true);
    }
    w.u8(0);
    return qeltest::tag(34, w.take());
}

// Shape 1 shows in the up state only; shape 2, moved 10 pixels right by its
// record, is the hit area. The button sits at (5, 5) pixels.
std::vector<uint8_t> upAndHitButtonMovie(int W, int H)
{
    qeltest::Matrix at = qeltest::Matrix::translate(100, 100);
    Place b;
    b.depth = 1, b.character = 3, b.matrix = &at;
    return movie(W, H,
                 {background(0xffffff), polygonShape(1, rect(200, 200, 600, 400), 0xffff0000),
                  polygonShape(2, rect(1000, 200, 1400, 600), 0xff0000ff),
                  button2(3, {{0x01, 1, 1, qeltest::Matrix::identity()},
                              {0x08, 2, 2, qeltest::Matrix::translate(200, 0)}}),
                  place3(b)});
}

class ButtonHitArea : public qelplayertest::PlayerFixture {};

TEST_F(ButtonHitArea, HitRecordsGiveTheBoundsAndThePointerArea)
{
    const int W = 100, H = 50;
    auto bytes = upAndHitButtonMovie(W, H);
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("button.swf", bytes));
    ASSERT_TRUE(r.ok) << r.error;
    player.layoutStageView(W, H);
    DisplayList& list = *player.mainDisplayList();
    SObject* level = list.getRoot()->childAtDepth(0);
    ASSERT_NE(level, nullptr);
    SObject* button = level->childAtDepth(1);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->characterKind, SObject::kButton);

    // The hit record's shape bounds (a twip of outline allowance around the
    // rectangle) through the record, the placement and the view.
    const int32_t f = list.getAntialiasFactor();
    auto device = [&](double twips) { return twips * f / 20; };
    SRECT hit;
    getHitAreaBounds(*button, hit, false);
    ASSERT_FALSE(SRECT::isEmpty(hit));
    const double want[4] = {device(999 + 300), device(1401 + 300), device(199 + 100), device(601 + 100)};
    const int32_t got[4] = {hit.xmin, hit.xmax, hit.ymin, hit.ymax};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(got[i], want[i], f) << i;

    // Every state: the records' own character bounds, untransformed.
    SRECT all;
    getHitAreaBounds(*button, all, true);
    EXPECT_EQ(all.xmin, 199);
    EXPECT_EQ(all.xmax, 1401);
    EXPECT_EQ(all.ymin, 199);
    EXPECT_EQ(all.ymax, 601);

    // The pointer: inside the hit shape the button is the target; over the
    // up state's shape or beside both, nothing is.
    ShapeCharacterHitSource source;
    HitTester tester(source);
    struct Probe {
        int x, y;
        bool hits;
    } probes[] = {{75, 25, true}, {66, 16, true}, {84, 34, true}, {25, 20, false}, {90, 25, false}, {75, 40, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(tester.findMouseTarget(list, SPOINT{p.x, p.y}) == button, p.hits) << p.x << "," << p.y;

    // Off a display list nothing gives a hit area.
    SObject loose;
    loose.characterKind = SObject::kButton;
    loose.character = button->character;
    getHitAreaBounds(loose, hit, false);
    EXPECT_TRUE(SRECT::isEmpty(hit));
    loose.character = nullptr;
}

TEST_F(ButtonHitArea, AButtonWithoutAHitRecordHasNoHitArea)
{
    Place b;
    b.depth = 1, b.character = 3;
    auto bytes = movie(40, 30,
                       {polygonShape(1, rect(0, 0, 400, 400), 0xffff0000),
                        button2(3, {{0x01 | 0x02 | 0x04, 1, 1, qeltest::Matrix::identity()}}), place3(b)});
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("nohit.swf", bytes));
    ASSERT_TRUE(r.ok) << r.error;
    player.layoutStageView(40, 30);
    DisplayList& list = *player.mainDisplayList();
    SObject* button = list.getRoot()->childAtDepth(0)->childAtDepth(1);
    ASSERT_NE(button, nullptr);
    SRECT hit;
    getHitAreaBounds(*button, hit, false);
    EXPECT_TRUE(SRECT::isEmpty(hit));
    ShapeCharacterHitSource source;
    HitTester tester(source);
    EXPECT_EQ(tester.findMouseTarget(list, SPOINT{10, 10}), nullptr);
}

// The focus rectangle of a button is its hit area in device units, whether
// the button gets the focus directly or by the tab key, not the bounds of
// the shapes it shows.
TEST_F(ButtonHitArea, TheFocusRectangleIsTheHitArea)
{
    const int W = 100, H = 50;
    auto bytes = upAndHitButtonMovie(W, H);
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("focus.swf", bytes));
    ASSERT_TRUE(r.ok) << r.error;
    player.layoutStageView(W, H);
    DisplayList& list = *player.mainDisplayList();
    SObject* button = list.getRoot()->childAtDepth(0)->childAtDepth(1);
    ASSERT_NE(button, nullptr);
    const int32_t f = list.getAntialiasFactor();
    auto device = [&](double twips) { return twips * f / 20; };
    const double want[4] = {device(999 + 300), device(1401 + 300), device(199 + 100), device(601 + 100)};

    InputEventSink sink;
    FocusHost host;
    ButtonHost buttons;
    for (int path = 0; path < 2; ++path) {
        FocusManager focus(list, sink, host, &buttons);
        SRECT::setEmpty(list.focusRect);
        if (path == 0)
            focus.setFocusRectObject(button);
        else
            focus.moveTabFocus(false, false);
        ASSERT_EQ(focus.focusRectObject(), button) << path;
        const SRECT& got = list.focusRect;
        ASSERT_FALSE(SRECT::isEmpty(got)) << path;
        const int32_t edges[4] = {got.xmin, got.xmax, got.ymin, got.ymax};
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(edges[i], want[i], f) << "path " << path << " edge " << i;
        focus.setFocusRectObject(nullptr);
    }
}

} // namespace

// Children script adds to the stage itself: listed beside the document,
// drawn above it and hit by the stage's pointer input.
#include "api/display/InputController.h"
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/player/render_Scenes.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

TEST(StageChildren, ListedDrawnAndHitAboveTheDocument) {
    BridgedStage bridged;
    ASSERT_TRUE(bridged.started());
    VirtualClock& clock = bridged.clock;
    auto take = [&] { return bridged.take(); };
    {
        BridgedPlayer& player = *bridged.player;
        ASSERT_TRUE(player.loadRootMovieBytes(readMovie("StageChildren"), "file:///stage.swf"));
        const int W = 40, H = 40;
        player.layoutStageView(W, H);
        for (int i = 0; i < 3; i++) {
            clock.advance(42);
            player.doPlay();
        }
        EXPECT_EQ(take(), "top addedToStage\n"
                          "children 2 first is document true second is top true\n"
                          "index 0 1 parent is stage true stage true root is the stage true document root true\n"
                          "local 5,2\n");

        // The tree: the stage's root holds the document's timeline root at
        // depth 0, then the script child.
        DisplayList* list = player.mainDisplayList();
        ASSERT_NE(list, nullptr);
        SObject* stage = list->getRoot();
        ASSERT_NE(stage->firstChild, nullptr);
        EXPECT_EQ(stage->firstChild->depth, 0);
        EXPECT_EQ(stage->firstChild->characterKind, SObject::kTimelineRoot);
        ASSERT_NE(stage->firstChild->nextSibling, nullptr);
        EXPECT_EQ(stage->firstChild->nextSibling->name, "top");

        rendertest::Picture p = rendertest::drawStage(*list, W, H);
        struct Probe {
            int x, y;
            uint32_t want;
        };
        const Probe probes[] = {
            {10, 10, 0xff00ff00}, {19, 19, 0xff00ff00}, {15, 12, 0xff00ff00}, // the stage's child
            {9, 10, 0xffff0000},  {20, 15, 0xffff0000}, {15, 20, 0xffff0000}, // the document around it
            {0, 0, 0xffff0000},   {39, 39, 0xffff0000},
        };
        for (const Probe& q : probes)
            EXPECT_EQ(p.at(q.x, q.y), q.want) << q.x << "," << q.y << std::hex << " got " << p.at(q.x, q.y);

        auto controller = InputController::create(player);
        ASSERT_NE(controller, nullptr);
        controller->mouse(2, 15, 12);
        controller->mouse(1, 15, 12);
        controller->mouse(3, 15, 12);
        EXPECT_EQ(take(), "click top at top local 5,2\n"
                          "click top at stage local 5,2\n");
        // Beside it the document is hit, and the click bubbles to the stage.
        controller->mouse(2, 30, 30);
        controller->mouse(1, 30, 30);
        controller->mouse(3, 30, 30);
        EXPECT_EQ(take(), "click document at document local 30,30\n"
                          "click document at stage local 30,30\n");
        controller.reset();
    }
}

} // namespace
} // namespace bridgeTest

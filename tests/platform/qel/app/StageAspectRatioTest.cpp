// The aspect ratio the platform's player answers for the stage: the
// descriptor's until content asks for another, before and after the stage
// shows; "any" and no setting are none.
#include "platform/qel/app/CTPlayer.h"
#include "platform/qel/app/CTStandaloneViewController.h"

#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "tests/player/player_fixture.h"

#include <memory>

namespace {

class StageAspectRatio : public qelplayertest::PlayerFixture {
protected:
    qelhost::HostRunLoop runLoop;
    qelhost::HostEventLog events;
};

TEST_F(StageAspectRatio, TheDescriptorsUntilContentAsks) {
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    EXPECT_EQ(player->stageAspectRatio(), 0); // no view controller yet
    struct Case { bool portrait, landscape; int32_t want; };
    const Case cases[] = {{true, false, 1}, {false, true, 2}, {false, false, 0}};
    for (const Case& c : cases) {
        qelhost::OrientationSettings o;
        o.wantsPortrait = c.portrait;
        o.wantsLandscape = c.landscape;
        qelapp::CTStandaloneViewController controller(o, *player, runLoop, events, "default");
        EXPECT_EQ(controller.stageAspectRatio(), c.want) << c.portrait << c.landscape;
        controller.stageShown();
        EXPECT_EQ(controller.stageAspectRatio(), c.want) << "shown " << c.portrait << c.landscape;
        controller.setStageAspectRatio("landscape");
        EXPECT_EQ(controller.stageAspectRatio(), 2);
        controller.setStageAspectRatio("portrait");
        EXPECT_EQ(controller.stageAspectRatio(), 1);
        controller.setStageAspectRatio("any");
        EXPECT_EQ(controller.stageAspectRatio(), 0);
    }
    player.reset();
}

} // namespace

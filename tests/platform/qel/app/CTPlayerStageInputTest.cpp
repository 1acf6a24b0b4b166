// The platform player's stage input: made once the stage and the script
// side exist, and the pointer legacy clips drag with, so that a clip's
// startDrag follows the pointer lines qel delivers.
#include "platform/qel/app/CTPlayer.h"

#include "api/display/InputController.h"
#include "avm1/PlayerScriptSide.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/avm1/LegacyTestMovie.h"
#include "tests/player/player_fixture.h"

#include <memory>
#include <vector>

namespace {

using namespace avm1;

class CTPlayerStageInput : public qelplayertest::PlayerFixture {
protected:
    qelhost::HostRunLoop runLoop;
    qelhost::HostEventLog events;
};

TEST_F(CTPlayerStageInput, LegacyClipsDragWithTheStagePointer) {
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    ASSERT_TRUE(player->attachScript(false, qelhost::DeviceProfile()));
    bool loaded = false;
    player->enter([&] {
        loaded = player->loadRootMovie(writeFile("clips.swf", avm1test::legacyClipMovie(6))).ok;
        player->startPlayback();
    });
    ASSERT_TRUE(loaded);
    runUntil(*player, clock.nowMs() + 150, 10);
    auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->pointerInput(), nullptr);

    player->enter([&] {
        coreplayer::InputController* input = player->stageInput();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(player->stageInput(), input); // made once
        EXPECT_EQ(side->pointerInput(), &input->pointer());

        ScriptRuntime& rt = side->runtime();
        ScriptObject* root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
        ScriptAtom c = rt.getMember(root, "c");
        ASSERT_TRUE(c.isObject());
        auto x = [&] { return rt.toUtf8(rt.getMember(c.object(), "_x")); };
        auto y = [&] { return rt.toUtf8(rt.getMember(c.object(), "_y")); };
        // Clip "c" sits at (120, 40): dragged from (20, 20) it keeps its offset.
        input->mouse(2, 20, 20);
        const std::vector<ScriptAtom> unlocked = {ScriptAtom::boolean(false)};
        rt.callMethod(c, rt.intern("startDrag"), unlocked);
        input->mouse(2, 30, 25);
        EXPECT_EQ(x(), "130");
        EXPECT_EQ(y(), "45");
        rt.callMethod(c, rt.intern("stopDrag"), std::vector<ScriptAtom>());
        input->mouse(2, 60, 60);
        EXPECT_EQ(x(), "130");
        player->releaseStageInput();
        EXPECT_EQ(side->pointerInput(), nullptr);
    });
    player.reset();
}

} // namespace

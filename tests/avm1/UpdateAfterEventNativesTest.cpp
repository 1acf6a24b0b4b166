// updateAfterEvent of old content (native class 9): the request reaches the
// player, and the event's end renders and clears it.

#include <gtest/gtest.h>

#include <memory>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/SwfWriter.h"

using namespace avm1;

class LegacyUpdateAfterEvent : public qelplayertest::PlayerFixture {};

TEST_F(LegacyUpdateAfterEvent, RequestReachesThePlayerAndTheEventEndRenders) {
    auto player = std::make_unique<coreplayer::CorePlayer>(settings());
    player->setLegacyScriptFactory(&PlayerScriptSide::create);
    qeltest::SwfMovie m(6, 200 * 20, 100 * 20, 10 << 8);
    m.showFrame();
    ASSERT_TRUE(player->loadRootMovie(writeFile("plain.swf", m.build())).ok);
    runUntil(*player, clock.nowMs() + 150, 10);
    auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
    ASSERT_NE(side, nullptr);
    ScriptRuntime& rt = side->runtime();
    EXPECT_FALSE(player->updateAfterEventRequested());
    rt.call(rt.getMember(rt.global, "updateAfterEvent"), ScriptAtom::undefined(), {});
    EXPECT_TRUE(player->updateAfterEventRequested());
    const int before = player->renders();
    player->renderAfterEvent();
    EXPECT_FALSE(player->updateAfterEventRequested());
    EXPECT_EQ(player->renders(), before + 1);
    // Without a request the event's end draws nothing.
    player->renderAfterEvent();
    EXPECT_EQ(player->renders(), before + 1);
}

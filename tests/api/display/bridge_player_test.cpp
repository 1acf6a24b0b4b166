// The bridge attached to a CorePlayer: it becomes the player's script host,
// hears the movie's tags through the host interface the loader uses, and
// reads time from the player's clock.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

// Does not use BridgeFixture, because the collector here belongs to the player and the fixture
// would make one of its own.
TEST(ScriptBridgeTest, RunsTheMovieOnThePlayersClockAsItsScriptHost) {
    QzGC::GCHeapConfig hc;
    hc.returnMemory = false;
    // The heap has to exist before the player is made, and it is destroyed only after the player
    // is deleted.
    QzGC::GCHeap::init(hc);
    coreplayer::VirtualClock clock(5000);
    coreplayer::PlayerSettings ps;
    ps.clock = &clock;
    ps.scriptStuckTimeout = 7;
    auto* player = new coreplayer::CorePlayer(ps);
    // Declared outside the block below so that it outlives the bridge, whose console callback
    // writes to it.
    std::vector<std::string> lines;
    {
        // The block ends the bridge first and this scope after it, both while the player and its
        // collector still exist.
        QzGC::GCScopedEnter enter(player->gc());
        coreplayer::PlayerAvmSettings s;
        s.consoleLine = [&](const std::string& l) { lines.push_back(l); };
        coreplayer::ScriptBridge bridge(*player, s);
        ASSERT_TRUE(bridge.started());
        coreplayer::MovieScriptHost* host = player->scriptHost();
        ASSERT_EQ(host, &bridge.core());
        EXPECT_EQ(bridge.core().settings().scriptTimeoutSeconds, 7);
        MovieTags tags = parseMovie(readMovie("Timers"));
        for (auto& b : tags.blocks)
            host->loadAbcBlock(nullptr, b.bytes.data(), b.bytes.size(), b.flags, b.name.c_str());
        for (auto& [id, name] : tags.symbols)
            host->bindSymbolClass(nullptr, id, name.c_str());
        host->movieFrameReady(nullptr, 0);
        bridge.frame(1);
        // The clock moves 400 ms in steps of 10. The tenth step brings it from 5000 to 5100, where
        // the script prints 100, so script time does not include the clock's starting value.
        for (int i = 0; i < 40; i++) {
            clock.advance(10);
            bridge.runTimers();
        }
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "ids true running true");
        EXPECT_EQ(lines[2], "timer 1 at 100 running true");
        EXPECT_EQ(lines[3], "interval 1 at 120");
    }
    // Once the bridge is gone the player must not keep a pointer to its core.
    EXPECT_EQ(player->scriptHost(), nullptr);
    delete player;
    QzGC::GCHeap::destroy();
}

} // namespace
} // namespace bridgeTest

// Refused access between movies is reported to a connected debugger, with
// the kind of refusal and the two URLs; nothing is reported without a
// debugger or while reports are held off.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerClock.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

struct QuietAgent : PlayerDebuggerAgent {};

TEST(SecurityReports, RefusalsReachAConnectedDebugger) {
    BridgedStage bridged;
    ASSERT_TRUE(bridged.started());
    {
        BridgedPlayer& player = *bridged.player;
        auto& bridge = bridged.bridge;
        ASSERT_TRUE(player.loadRootMovieBytes(readMovie("Empty"), "file:///root.swf"));
        PlayerAvmCore& core = bridge->core();
        const int32_t remote = core.newChildContext(-1, 13);
        ASSERT_GE(remote, 0);
        skarvel::CodeContext* held = core.contextAt(remote);
        ASSERT_NE(held, nullptr);
        SecurityContext other;
        other.identity = {"http://b.example/n.swf", kSandboxRemote, 13};
        core.setSecurityAt(remote, other);

        // No debugger: refused, nothing said.
        EXPECT_FALSE(core.canAccessContexts(-1, remote));
        EXPECT_TRUE(player.debuggerWarnings().empty());

        player.setDebuggerAgent(new QuietAgent);
        EXPECT_FALSE(core.canAccessContexts(-1, remote));
        EXPECT_FALSE(core.canAccessContexts(remote, -1));
        {
            PlayerAvmCore::ViolationReportsOff off(core);
            EXPECT_FALSE(core.canAccessContexts(-1, remote));
        }
        EXPECT_TRUE(core.canAccessContexts(remote, remote));
        // Either way the local movie is named first: as the accessor, and as
        // the target whose side refuses remote content.
        EXPECT_EQ(player.debuggerWarnings(),
                  (std::vector<std::string>{"7 file:///root.swf http://b.example/n.swf",
                                            "7 file:///root.swf http://b.example/n.swf"}));
        EXPECT_EQ(core.contextAt(remote), held);
        player.setDebuggerAgent(nullptr);
    }
}

} // namespace
} // namespace bridgeTest

// The free functions of the script API, in a movie loaded from a remote URL:
// the escapes, random bytes, the host commands, and navigation, which such
// content may start only while a press is handled.
#include "api/display/InputController.h"
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

TEST(PackageFunctions, EscapesRandomBytesAndNavigationWithinUserEvents)
{
    BridgedStage stage(0, [](PlayerAvmSettings& s) { s.debugger = true; });
    BridgedPlayer& player = *stage.player;
    ASSERT_TRUE(stage.started());
    ASSERT_TRUE(player.loadRootMovieBytes(readMovie("PackageFunctions"), "http://site.example/m.swf"));
    stage.frames(2);
    std::unique_ptr<InputController> input = InputController::create(player);
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(player.inUserEvent());
    input->mouse(1, 10, 10);
    EXPECT_FALSE(player.inUserEvent()) << "the flag lasts only while the press is handled";
    input->mouse(3, 10, 10);
    stage.frames(2);
    std::string all = stage.take();
    EXPECT_EQ(all, "escape a%20b%2Dc%C3%A9 null\n"
                   "unescape [xA!y] [1] [\xC3\xA9]\n"
                   "random 0 null\n"
                   "random 1024 length 1024\n"
                   "random 1025 2004\n"
                   "QzExecute 2013\n"
                   "navigate null 2007\n"
                   "navigate outside an event 2193\n"
                   "send to a blocked port 2156\n"
                   "navigate asfunction 2193\n"
                   "ready\n"
                   "mailto in an event ok\n"
                   "ftp in an event 2193\n"
                   "http in an event ok\n"
                   "pressed\n");
    // Navigations are recorded, never opened.
    ASSERT_EQ(player.navigations().size(), 2u);
    EXPECT_EQ(player.navigations()[0], "mailto:a@b.example [_blank]");
    EXPECT_EQ(player.navigations()[1].rfind("http://c.example/page [", 0), 0u) << player.navigations()[1];
}

} // namespace
} // namespace bridgeTest

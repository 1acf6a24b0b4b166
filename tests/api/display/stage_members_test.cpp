// The stage's members that reach the player and its view: the frame rate
// drives the frame clock, the quality, flags and colour are the player's,
// and full screen goes through the view, from local content only while the
// user presses and the administrator's switches allow it.
#include "api/display/InputController.h"
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerWindow.h"
#include "player/SettingsManager.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

#include <algorithm>

namespace bridgeTest {
namespace {

using namespace coreplayer;

// A window of 40 x 40 pixels on a screen of 320 x 480 points at scale 2.
struct ScreenClient : ViewClient {
    std::vector<std::string>* calls = nullptr;
    void drawBounds(int32_t& w, int32_t& h) override { w = h = 40; }
    void present(const SurfacePixels&, const SRECT*, int) override {}
    void setFullScreen(bool on, bool interactive) override {
        calls->push_back(std::string(on ? "on" : "off") + (interactive ? " interactive" : ""));
    }
    void screenBounds(int32_t& w, int32_t& h, double& scale) override {
        w = 320;
        h = 480;
        scale = 2;
    }
};

TEST(StageMembers, FrameRateQualityColourAndFullScreenThroughTheView) {
    std::vector<std::string> calls; // the view's client writes here until the player goes
    BridgedStage bridged;
    ASSERT_TRUE(bridged.started());
    VirtualClock& clock = bridged.clock;
    auto take = [&] { return bridged.take(); };
    {
        BridgedPlayer& player = *bridged.player;
        ASSERT_NE(player.makeNativeWindow(*player.mainDisplayList()), nullptr);
        View* view = player.windowHost();
        ASSERT_NE(view, nullptr);
        auto client = std::make_unique<ScreenClient>();
        client->calls = &calls;
        view->setClient(std::move(client));
        ASSERT_TRUE(player.loadRootMovieBytes(readMovie("StageMembers"), "file:///stage.swf"));
        player.layoutStageView(40, 40);
        for (int i = 0; i < 2; i++) {
            clock.advance(42);
            player.doPlay();
        }
        EXPECT_EQ(take(), "frameRate 0 -> 0.01\n"
                          "frameRate -3 -> 0.01\n"
                          "frameRate 5000 -> 1000\n"
                          "frameRate 1000 -> 1000\n"
                          "frameRate 30 -> 30\n"
                          "quality HIGH\n"
                          "quality best -> BEST\n"
                          "quality 8x8linear -> 8X8\n"
                          "quality AUTOHIGH -> HIGH\n"
                          "quality 16x16 -> 16X16\n"
                          "quality medium -> MEDIUM\n"
                          "quality nonsense -> MEDIUM\n"
                          "quality low -> LOW\n"
                          "quality null TypeError 2007\n"
                          "color ffffffff\n"
                          "color 336699 -> ff336699\n"
                          "stageFocusRect true\n"
                          "stageFocusRect false -> false\n"
                          "showDefaultContextMenu true\n"
                          "showDefaultContextMenu false -> false\n"
                          "allowsFullScreen true interactive true\n"
                          "fullScreen size 640x960\n"
                          "displayState normal\n"
                          "displayState FULLSCREEN ArgumentError 2008\n"
                          "displayState null TypeError 2007\n"
                          "displayState fullScreen SecurityError 2152\n"
                          "fullScreenSourceRect null\n"
                          "fullScreenSourceRect set -> (x=10, y=20, w=300, h=200)\n"
                          "fullScreenSourceRect negative -> null\n"
                          "mouseLock false\n"
                          "mouseLock = Error 3708\n"
                          "colorCorrection null notSupported\n"
                          "x = IllegalOperationError 2071\n"
                          "textSnapshot IllegalOperationError 2071\n"
                          "setOrientation sideways ArgumentError 2004\n"
                          "setOrientation rotatedLeft rotatedLeft\n");
        // The rate script set is the player's: the frame clock runs at it.
        EXPECT_NEAR(player.frameInterval(), 1000.0 / 30, 1e-9);
        EXPECT_EQ(player.frameTimerRate(), 33);
        EXPECT_EQ(player.playingFrameRate(), 30);
        EXPECT_EQ(player.stageQuality(), 0);
        EXPECT_EQ(player.mainDisplayList()->backgroundColor(), 0xff336699u);
        EXPECT_FALSE(player.mainDisplayList()->focusRectEnabled);
        // One command for the one change.
        const auto& commands = player.hostCommands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "SVCommand:showmenu false"), 1);
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(view->isFullScreen());

        // Within the user's press full screen is granted, and heard (the
        // host's notice never says interactive).
        auto controller = InputController::create(player);
        ASSERT_NE(controller, nullptr);
        controller->mouse(2, 20, 20);
        controller->mouse(1, 20, 20);
        controller->mouse(3, 20, 20);
        EXPECT_EQ(take(), "event fullScreen true false\n"
                          "press: displayState fullScreenInteractive fullScreenInteractive\n"
                          "event fullScreen false false\n"
                          "press: displayState normal normal\n"
                          "press: interactive still allowed false\n"
                          "event fullScreen true false\n"
                          "press: displayState fullScreen fullScreen\n");
        EXPECT_EQ(calls, (std::vector<std::string>{"on interactive", "off", "on"}));
        EXPECT_TRUE(view->isFullScreen());
        EXPECT_FALSE(view->isFullScreenInteractive());
        EXPECT_FALSE(player.inUserEvent());

        // The administrator's switches keep this local content out of full
        // screen even within a press; leaving it is still allowed.
        player.settings()->setBool("FullScreenDisable", true);
        player.settings()->setBool("FullScreenInteractiveDisable", true);
        controller->mouse(2, 20, 20);
        controller->mouse(1, 20, 20);
        controller->mouse(3, 20, 20);
        EXPECT_EQ(take(), "press: displayState fullScreenInteractive SecurityError 2152\n"
                          "event fullScreen false false\n"
                          "press: displayState normal normal\n"
                          "press: interactive still allowed false\n"
                          "press: displayState fullScreen SecurityError 2152\n");
        EXPECT_FALSE(view->isFullScreen());

        controller.reset();
    }
}

} // namespace
} // namespace bridgeTest

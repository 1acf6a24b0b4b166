// The legacy Stage's full-screen size follows the platform's aspect ratio:
// a player whose host keeps the stage portrait or landscape turns the
// view's sides so, and one with no setting reports them as they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LegacyTestMovie.h"
#include "api/display/OrientationNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "tests/player/player_fixture.h"

namespace {

using namespace avm1;

// A player beside a host that keeps the aspect ratio it was given.
class AspectPlayer final : public coreplayer::CorePlayer, public coreplayer::OrientationHost {
public:
    using coreplayer::CorePlayer::CorePlayer;
    int32_t aspect = 0;
    std::string stageOrientation() const override { return "default"; }
    std::string deviceOrientation() const override { return "default"; }
    bool autoOrients() const override { return false; }
    void setAutoOrients(bool) override {}
    void setStageOrientation(const std::string&) override {}
    void setStageAspectRatio(const std::string&) override {}
    int32_t stageAspectRatio() const override { return aspect; }
};

// A window of 768 x 1024 device pixels.
struct TallWindow final : coreplayer::ViewClient {
    void drawBounds(int32_t& w, int32_t& h) override {
        w = 768;
        h = 1024;
    }
    void present(const coreplayer::SurfacePixels&, const coreplayer::SRECT*, int) override {}
};

class LegacyStageAspect : public qelplayertest::PlayerFixture {};

TEST_F(LegacyStageAspect, FullScreenSizeTurnsWithTheAspectRatio) {
    auto player = std::make_unique<AspectPlayer>(settings());
    player->setLegacyScriptFactory(&PlayerScriptSide::create);
    ASSERT_TRUE(player->loadRootMovie(writeFile("clips.swf", avm1test::legacyClipMovie(8))).ok);
    runUntil(*player, clock.nowMs() + 150, 10);
    auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
    ASSERT_NE(side, nullptr);
    ScriptRuntime& rt = side->runtime();
    ScriptAtom stage = rt.getMember(rt.global, "Stage");
    ASSERT_TRUE(stage.isObject());
    ASSERT_NE(player->makeNativeWindow(*player->mainDisplayList()), nullptr);
    player->windowHost()->setClient(std::make_unique<TallWindow>());
    auto size = [&] {
        auto read = [&](const char* name) {
            ScriptAtom v = rt.getMember(stage.object(), name);
            return v.isUndefined() ? std::string("undefined") : rt.toUtf8(v);
        };
        return read("fullScreenWidth") + " x " + read("fullScreenHeight");
    };
    struct Case { int32_t aspect; const char* want; };
    const Case cases[] = {
        {0, "768 x 1024"},      // no setting: the view's sides as they are
        {1, "768 x 1024"},      // portrait: the longer side upright
        {2, "1024 x 768"},      // landscape: the longer side across
        {7, "undefined x undefined"},
    };
    for (const Case& c : cases) {
        player->aspect = c.aspect;
        EXPECT_EQ(size(), c.want) << "aspect " << c.aspect;
    }
    player.reset();
}

} // namespace

// A script blend shader on the stage: the square composes with the tint
// shader, which takes the pixels below it as its input, so the square shows
// the background tinted and the background around it stays as it was.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/movie/DisplayList.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/player/render_Scenes.h"

#include <cstdlib>

namespace bridgeTest {
namespace {

using namespace coreplayer;

TEST(BlendShader, TheSquareShowsTheBackgroundThroughTheShader) {
    BridgedStage stage;
    ASSERT_TRUE(stage.started());
    {
        BridgedPlayer& player = *stage.player;
        ASSERT_TRUE(player.loadRootMovieBytes(readMovie("BlendShaderPixels"), "file:///blend.swf"));
        const int W = 40, H = 40;
        player.layoutStageView(W, H);
        stage.frames(3);
        EXPECT_EQ(stage.take(), "before normal\nno byte code 2007 still normal\nafter shader\n");
        DisplayList* list = player.mainDisplayList();
        ASSERT_NE(list, nullptr);
        rendertest::Picture p = rendertest::drawStage(*list, W, H);
        // (128, 255, 64) times (1, 0.5, 0.25) under the square.
        auto near = [](uint32_t got, uint32_t want) {
            for (int shift : {0, 8, 16, 24})
                if (std::abs(rendertest::channel(got, shift) - rendertest::channel(want, shift)) > 1)
                    return false;
            return true;
        };
        const struct {
            int x, y;
            uint32_t want;
        } probes[] = {{15, 15, 0xff808010}, {29, 29, 0xff808010}, {20, 11, 0xff808010},
                      {5, 5, 0xff80ff40},   {35, 20, 0xff80ff40}, {20, 31, 0xff80ff40}};
        for (const auto& q : probes)
            EXPECT_TRUE(near(p.at(q.x, q.y), q.want)) << q.x << "," << q.y << std::hex << " got " << p.at(q.x, q.y);
    }
}

} // namespace
} // namespace bridgeTest

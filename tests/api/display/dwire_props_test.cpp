// Interactive and appearance properties of display objects from script
// (pointer flags, tab order, focus rectangle, filters, bitmap caching,
// opaque background, scroll rectangle) and the stage's scale mode and
// alignment; then the pixels the background, the scroll rectangle and the
// layout give through the stage pass of a player running the movie.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"
#include "player/StageLayout.h"
#include "player/movie/DisplayList.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/player/render_Scenes.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

using DwirePropsTest = BridgeFixture;

TEST_F(DwirePropsTest, PropertiesReadBackAndFail) {
    startCore();
    loadMovie("dwire_Props");
    frames(2);
    EXPECT_EQ(joined(),
              "input true true false tab false -1 focus null\n"
              "flags false true true\n"
              "flags true false true\n"
              "tab true 4 events tabIndexChange,tabEnabledChange\n"
              "tabIndex -2 2027 keeps 4\n"
              "focusRect ok ok ok ok ok\n"
              "filters 0 cache false\n"
              "filters 2 true false 6 true cache true\n"
              "copy 2\n"
              "bad 2005 still 1\n"
              "bad 2005 still 0\n"
              "shader 2004 still 1\n"
              "cleared 0 cache false\n"
              "cache true\n"
              "cache false\n"
              "background null\n"
              "background 336699 ff0000 ffffff ff 0 then null\n"
              "scroll null\n"
              "scroll (x=1.6, y=2, w=10.2, h=5) -> (x=2, y=2, w=10, h=5) fresh true\n"
              "scroll (x=-3, y=-4, w=-10, h=7) -> (x=-3, y=-4, w=0, h=7) fresh true\n"
              "scroll (x=0, y=0, w=0.4, h=0.6) -> (x=0, y=0, w=0, h=1) fresh true\n"
              "scroll null\n"
              "matrix (a=1, b=0, c=0, d=1, tx=0, ty=0) colour (redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, blueOffset=0, alphaOffset=0)\n"
              "outer x 10 y 20 scale 2 inner (a=1, b=0, c=0, d=1, tx=5, ty=-5)\n"
              "concatenated (a=2, b=0, c=0, d=2, tx=20, ty=10)\n"
              "alpha 0.5 colour 0.5 20\n"
              "concatenated colour 0.5 0.5 0.5 10 20\n"
              "pixelBounds (x=20, y=10, w=20, h=10)\n"
              "color 123456 0 18\n"
              "invert (a=0.5, b=0, c=0, d=0.25, tx=-5, ty=-2) point (x=1, y=1)\n"
              // A null matrix makes the object 3D in content of SWF 10 and later.
              "null matrix none null colour 2007 null transform 2007\n"
              "scaleMode noScale exactFit noBorder showAll bogus 2008 null 2007 still showAll\n"
              "align [TL] [BR] [TBLR] [T] [] [LR] null 2007\n");
}

TEST(DwirePicture, BackgroundScrollRectAndLayoutDraw) {
    BridgedStage stage;
    ASSERT_TRUE(stage.started());
    {
        BridgedPlayer& player = *stage.player;
        ASSERT_TRUE(player.loadRootMovieBytes(readMovie("dwire_Picture"), "file:///picture.swf"));
        const int W = 40, H = 40;
        player.layoutStageView(W, H);
        stage.frames(3);
        EXPECT_EQ(stage.take(), "layout noScale TL\n");
        EXPECT_EQ(player.stageLayoutFlags() & 0xff, StageLayoutFlags::kNoScale | StageLayoutFlags::kAlignTop | StageLayoutFlags::kAlignLeft);
        ASSERT_NE(player.mainDisplayList(), nullptr);
        rendertest::Picture p = rendertest::drawStage(*player.mainDisplayList(), W, H);
        const uint32_t stageColour = p.at(W - 1, H - 1);
        struct Probe {
            int x, y;
            uint32_t want; // 0: the stage's own colour
        };
        const Probe probes[] = {
            {4, 4, 0xff00ff00},  {23, 13, 0xff00ff00}, {14, 8, 0xff00ff00}, // the background
            {3, 4, 0},           {24, 8, 0},           {14, 14, 0},         // around it
            {4, 18, 0xffff0000}, {9, 21, 0xffff0000},                       // the scrolled window
            {10, 18, 0},         {4, 22, 0},           {12, 24, 0},         // cut off
        };
        for (const Probe& q : probes) {
            uint32_t want = q.want ? q.want : stageColour;
            EXPECT_EQ(p.at(q.x, q.y), want) << q.x << "," << q.y << std::hex << " got " << p.at(q.x, q.y);
        }
        EXPECT_NE(stageColour, 0xff00ff00u);
        EXPECT_NE(stageColour, 0xffff0000u);
    }
}

} // namespace
} // namespace bridgeTest

// The script side of a real player's display list: objects the root
// timeline places get script objects of their symbol class (or of their
// kind) in the frame's construction phase, reachable by name and as the
// document's properties before its constructor body runs; sprites run
// their frame scripts; objects script moves are left alone by the
// timeline's later removals, and what the timeline removes hears of it.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/player/movie/movie_TestMovies.h"

namespace bridgeTest {
namespace {

namespace tags = qeltest::tags;
namespace movietags = qeltest::movietags;

std::vector<uint8_t> readAbc(const std::string& name) {
    std::string path = std::string(BRIDGE_MOVIES) + "/" + name + ".abc";
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> timelineKidsMovie() {
    qeltest::SwfMovie m(13);
    m.tag(tags::kFileAttributes, qeltest::fileAttributesBody(0x08));
    m.tag(tags::kDefineShape3, qeltest::squareShape(1, 0xFFFF0000));
    std::vector<uint8_t> spriteTags = qeltest::tag(tags::kPlaceObject2, qeltest::placeAt(1, 1, 0, false, "inner"));
    auto show = qeltest::tag(tags::kShowFrame, {});
    spriteTags.insert(spriteTags.end(), show.begin(), show.end());
    spriteTags.insert(spriteTags.end(), show.begin(), show.end());
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 2, spriteTags));
    m.tag(movietags::kDoABC2, qeltest::doAbc2Body(0, "TimelineKids", readAbc("TimelineKids")));
    m.tag(movietags::kSymbolClass, qeltest::symbolClassBody({{2, "Kid"}, {0, "TimelineKids"}}));
    m.tag(tags::kPlaceObject2, qeltest::placeAt(1, 2, 100, false, "kid"));
    m.tag(tags::kPlaceObject2, qeltest::placeAt(2, 1, 200, false, "plain"));
    for (int i = 0; i < 4; i++)
        m.showFrame();
    m.tag(movietags::kRemoveObject2, qeltest::removeObject2Body(2));
    m.tag(movietags::kRemoveObject2, qeltest::removeObject2Body(1));
    m.showFrame();
    m.showFrame();
    return m.build();
}

TEST(DisplayTimelineTest, TimelineObjectsHaveScriptObjectsAndScriptMovesStayPut) {
    std::string all;
    {
        BridgedStage stage;
        ASSERT_TRUE(stage.started());
        ASSERT_TRUE(stage.player->loadRootMovieBytes(timelineKidsMovie(), "file:///kids.swf"));
        stage.frames(10);
        all = stage.take();
    }
    // The document is built in frame 1 and frame 1's scripts run there;
    // the sprite's second frame script runs when the timeline reaches it.
    EXPECT_EQ(all, "kid constructed kid inner true frame 1 of 2\n"
                   "doc kid true is Kid true name kid children 2\n"
                   "by name true index 0 parent true\n"
                   "inner inner true true\n"
                   "plain true x 10 kid x 5 scaleX 1\n"
                   "stage true root true stage child true\n"
                   "kid frame 1 at 1\n"
                   "moved kid,holder / plain\n"
                   "rename 2078\n"
                   "kid frame 2 at 2\n"
                   "kid hears removed of kid parent true stage true\n"
                   "kid hears removedFromStage of kid parent true stage true\n"
                   "later holder / plain kid parent null\n");
}

} // namespace
} // namespace bridgeTest

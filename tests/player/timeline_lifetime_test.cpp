// A sprite's timeline lives while a node names it: the sprite's own node,
// and the nodes its frames placed, wherever script took them. Once the
// last of them goes, the stopped timeline is freed between frames.
#include "player_fixture.h"

#include "tests/player/movie/movie_TestMovies.h"

#include "player/movie/Placement.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/StageDisplay.h"

using namespace coreplayer;
using namespace qeltest;
using namespace qelplayertest;

namespace {

class TimelineLifetime : public PlayerFixture {
protected:
    // Shape 1; sprite 2, whose first frame places two of them; the sprite
    // placed twice by the root.
    std::string spritesPlacingShapes() {
        std::vector<uint8_t> spriteTags = tag(tags::kPlaceObject2, placeAt(1, 1));
        std::vector<uint8_t> second = tag(tags::kPlaceObject2, placeAt(2, 1, 40));
        std::vector<uint8_t> show = tag(tags::kShowFrame, {});
        spriteTags.insert(spriteTags.end(), second.begin(), second.end());
        for (int i = 0; i < 3; i++)
            spriteTags.insert(spriteTags.end(), show.begin(), show.end());
        SwfMovie m(10, 11000, 8000, 24 << 8);
        m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
        m.tag(movietags::kDefineSprite, defineSpriteBody(2, 3, spriteTags));
        m.tag(tags::kPlaceObject2, placeAt(1, 2));
        m.tag(tags::kPlaceObject2, placeAt(2, 2, 100));
        for (int i = 0; i < 10; i++)
            m.showFrame();
        return writeFile("shapes.swf", m.build());
    }
};

TEST_F(TimelineLifetime, AStoppedTimelineGoesWithTheLastNodeThatNamesIt) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(spritesPlacingShapes()).ok);
    StageDisplay* stage = player.stageDisplay();
    ASSERT_NE(stage, nullptr);
    SObject* level = player.mainDisplayList()->getRoot()->firstChild;
    SObject* sprite = level->firstChild;
    ASSERT_TRUE(sprite && sprite->thread && sprite->firstChild && sprite->firstChild->nextSibling);
    SObject* kept = sprite->firstChild;
    SObject* alsoKept = kept->nextSibling;
    EXPECT_EQ(kept->thread, sprite->thread) << "a placed shape names its placer's timeline";
    // Script takes both shapes away from the sprite, then the sprite goes.
    ASSERT_EQ(Placement::removeChild(kept), 0);
    ASSERT_EQ(Placement::removeChild(alsoKept), 0);
    ASSERT_EQ(Placement::removeChild(sprite), 0);
    delete sprite;
    EXPECT_EQ(stage->retiredCount(), 1u) << "still named by the shapes";
    runUntil(player, 2 * 1000.0 / 24 + 1, 1.0);
    ASSERT_NE(kept->thread, nullptr);
    EXPECT_EQ(kept->thread->rootObject(), nullptr) << "stopped, with no root";
    delete kept;
    EXPECT_EQ(stage->retiredCount(), 1u);
    delete alsoKept;
    EXPECT_EQ(stage->retiredCount(), 0u);
    // Freed at the next frame's end; the other sprite plays on.
    runUntil(player, 4 * 1000.0 / 24 + 1, 1.0);
    SObject* other = level->firstChild;
    ASSERT_TRUE(other && other->thread);
    EXPECT_EQ(other->thread->rootObject(), other);
    player.unloadRootContent();
    EXPECT_EQ(player.timelineCount(), 0u);
}

TEST_F(TimelineLifetime, NodesThatOutliveTheDisplayStillFreeTheirTimeline) {
    SObject* kept = nullptr;
    SObject* sprite = nullptr;
    {
        CorePlayer player(settings());
        ASSERT_TRUE(player.loadRootMovie(spritesPlacingShapes()).ok);
        SObject* level = player.mainDisplayList()->getRoot()->firstChild;
        sprite = level->firstChild->nextSibling;
        ASSERT_TRUE(sprite && sprite->firstChild);
        kept = sprite->firstChild;
        ASSERT_EQ(Placement::removeChild(kept), 0);
        // The sprite, held off the list too, keeps its timeline and
        // another shape.
        ASSERT_EQ(Placement::removeChild(sprite), 0);
    }
    // The player and its display went first: the timeline is left to the
    // nodes that name it, and the last one frees it.
    ASSERT_NE(kept->thread, nullptr);
    delete sprite;
    delete kept;
}

} // namespace

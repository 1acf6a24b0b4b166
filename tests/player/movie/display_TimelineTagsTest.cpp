// The display list driven by real timeline tags: movies written with the
// test writers, loaded and played by the movie library, whose placements
// reach the display list through a host that forwards them.
#include <gtest/gtest.h>

#include <memory>

#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/Placement.h"
#include "player/movie/SObject.h"
#include "player/movie/StageDisplay.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using namespace coreplayer;

namespace {

// The player's part: placements, removals and rewinds go to the stage.
class StageHost : public MovieHost {
public:
    StageDisplay stage{this, 2};
    DisplayList& list = stage.list();
    bool contentInvalid = false;

    SObject* placeObject(SObject* parent, const PlaceRecord& r) override { return stage.placeObject(parent, r); }
    SObject* modifyObject(SObject* parent, const PlaceRecord& r) override { return stage.modifyObject(parent, r); }
    void removeObject(SObject* parent, int32_t depth) override { stage.removeObject(parent, depth); }
    void beginRewind(SObject* root) override { stage.beginRewind(root); }
    void endRewind(SObject*) override { stage.endRewind(); }
    void setContentInvalid() override { contentInvalid = true; }
};

// depth:character-id:tx of the children of a node, in chain order.
std::string childrenOf(const SObject* parent)
{
    std::string out;
    for (const SObject* c = parent->firstChild; c; c = c->nextSibling) {
        const CharacterDef* def = c->character;
        out += std::to_string(c->depth) + ":" + std::to_string(def ? def->id : -1) + ":" + std::to_string(c->matrix.tx) + " ";
    }
    return out;
}

std::vector<uint8_t> replaceAt(uint16_t depth, int id, int32_t x)
{
    return placeAt(depth, id, x, true);
}

// Frame 0: shape 1 at depth 1, sprite 3 (its own frame places shape 2) at 2.
// Frame 1: depth 1 moves to 60; shape 1 at depth 5.
// Frame 2: depth 1 removed; depth 2 (a sprite) and depth 5 (a shape) asked
// to show shape 2.
// Frame 3: shape 1 at depth 1 again; depth 5 removed.
SwfMovie timelineMovie(int version)
{
    SwfMovie m(version);
    m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
    m.tag(tags::kDefineShape3, squareShape(2, 0xFF00FF00, 400));
    std::vector<uint8_t> spriteTags = tag(tags::kPlaceObject2, placeAt(1, 2, 7));
    auto frame = tag(tags::kShowFrame, {});
    spriteTags.insert(spriteTags.end(), frame.begin(), frame.end());
    m.tag(movietags::kDefineSprite, defineSpriteBody(3, 1, spriteTags));
    m.tag(tags::kPlaceObject2, placeAt(1, 1, 20));
    m.tag(tags::kPlaceObject2, placeAt(2, 3, 40));
    m.showFrame();
    m.tag(tags::kPlaceObject2, placeAt(1, -1, 60, true));
    m.tag(tags::kPlaceObject2, placeAt(5, 1, 80));
    m.showFrame();
    m.tag(movietags::kRemoveObject2, removeObject2Body(1));
    m.tag(tags::kPlaceObject2, replaceAt(2, 2, 40));
    m.tag(tags::kPlaceObject2, replaceAt(5, 2, 80));
    m.showFrame();
    m.tag(tags::kPlaceObject2, placeAt(1, 1, 0));
    m.tag(movietags::kRemoveObject2, removeObject2Body(5));
    m.showFrame();
    return m;
}

struct Played {
    StageHost host;
    ScriptPlayer movie{&host};
    SObject* root = nullptr;

    explicit Played(int version)
    {
        movie.setParentObject(host.list.getRoot());
        feed(movie, timelineMovie(version).build(), 0);
        movie.gotoFrame(0);
        root = movie.rootObject();
    }
};

TEST(DisplayTimelineTags, PlaceModifyReplaceAndRemoveByDepthAcrossFrames)
{
    Played p(8);
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->parent, p.host.list.getRoot());
    EXPECT_EQ(p.root->characterKind, SObject::kTimelineRoot);
    EXPECT_EQ(childrenOf(p.root), "1:1:20 2:3:40 ");
    SObject* sprite = p.root->childAtDepth(2);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(childrenOf(sprite), "1:2:7 ") << "the sprite's own timeline placed its child";
    SObject* first = p.root->childAtDepth(1);

    const struct {
        int frame;
        const char* children;
    } frames[] = {{1, "1:1:60 2:3:40 5:1:80 "}, {2, "2:3:40 5:2:80 "}, {3, "1:1:0 2:3:40 "}};
    for (const auto& f : frames) {
        p.movie.gotoFrame(f.frame);
        EXPECT_EQ(childrenOf(p.root), f.children) << "frame " << f.frame;
        if (f.frame == 1) {
            EXPECT_EQ(p.root->childAtDepth(1), first) << "a move keeps the object";
        }
        if (f.frame == 2) {
            EXPECT_EQ(p.root->childAtDepth(2), sprite);
            EXPECT_EQ(sprite->characterKind, SObject::kSprite) << "a sprite does not become a shape";
            EXPECT_EQ(p.root->childAtDepth(5)->characterKind, SObject::kShape);
        }
    }
    EXPECT_FALSE(p.host.contentInvalid);
    EXPECT_FALSE(p.host.stage.contentInvalid);
}

TEST(DisplayTimelineTags, BackwardSeekRebuildsChildren)
{
    Played p(8);
    SObject* sprite = p.root->childAtDepth(2);
    SObject* spriteChild = sprite->firstChild;
    p.movie.gotoFrame(1);
    SObject* atFive = p.root->childAtDepth(5);
    SObject* moved = p.root->childAtDepth(1);
    // A script-attached clip at a dynamic depth.
    PlaceRecord dyn;
    dyn.character = p.movie.findCharacter(1);
    dyn.depth = 16384;
    MATRIX::setIdentity(dyn.matrix, false);
    ColorTransform::setIdentity(dyn.colorTransform);
    SObject* dynamic = Placement::placeObject(p.host.list, p.root, dyn);
    ASSERT_NE(dynamic, nullptr);

    p.movie.gotoFrame(3);
    EXPECT_EQ(childrenOf(p.root), "1:1:0 2:3:40 16384:1:0 ");
    SObject* shapeAtFrame3 = p.root->childAtDepth(1);
    p.movie.gotoFrame(1);
    EXPECT_EQ(childrenOf(p.root), "1:1:60 2:3:40 5:1:80 16384:1:0 ");
    EXPECT_FALSE(p.host.list.rewindInProgress());
    EXPECT_EQ(p.root->childAtDepth(2), sprite) << "the sprite keeps its identity";
    EXPECT_EQ(sprite->firstChild, spriteChild) << "and its children";
    EXPECT_NE(p.root->childAtDepth(1), shapeAtFrame3) << "a shape at another position is rebuilt";
    EXPECT_NE(p.root->childAtDepth(5), atFive) << "depth 5 was removed at frame 3 and placed again";
    EXPECT_NE(p.root->childAtDepth(1), moved);
    EXPECT_EQ(p.root->childAtDepth(16384), dynamic) << "dynamic depths survive";
    EXPECT_EQ(p.host.stage.timelineCount(), 1u) << "one sprite, one timeline";

    // Seeking back from frame 1 to 0: the same sprite stays with its child,
    // the shape at depth 1 differs in position and is replaced.
    SObject* keptSprite = p.root->childAtDepth(2);
    SObject* keptChild = keptSprite->firstChild;
    SObject* shapeAt1 = p.root->childAtDepth(1);
    p.movie.gotoFrame(0);
    EXPECT_EQ(childrenOf(p.root), "1:1:20 2:3:40 16384:1:0 ") << "depth 5 is gone at frame 0";
    EXPECT_EQ(p.root->childAtDepth(2), keptSprite);
    EXPECT_EQ(keptSprite->firstChild, keptChild);
    EXPECT_NE(p.root->childAtDepth(1), shapeAt1);
}

TEST(DisplayTimelineTags, ExchangingDepthsOfPlacedObjects)
{
    Played p(8);
    p.movie.gotoFrame(1);
    SObject* a = p.root->childAtDepth(2);
    SObject* b = p.root->childAtDepth(5);
    SObject::exchangeDepths(p.root, 2, p.root, 5);
    EXPECT_EQ(p.root->childAtDepth(5), a);
    EXPECT_EQ(p.root->childAtDepth(2), b);
    EXPECT_EQ(childrenOf(p.root), "1:1:60 2:1:80 5:3:40 ");
    // The timeline no longer changes objects script has moved.
    p.movie.gotoFrame(2);
    EXPECT_EQ(p.root->childAtDepth(5), a);
    EXPECT_EQ(a->characterKind, SObject::kSprite);
    EXPECT_EQ(b->character->id, 1) << "a script-moved object keeps its character";
}

TEST(DisplayTimelineTags, OccupiedDepthsInOldAndNewMovies)
{
    for (int version : {5, 6}) {
        SwfMovie m(version);
        m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
        m.tag(tags::kPlaceObject2, placeAt(3, 1, 10));
        m.tag(tags::kPlaceObject2, placeAt(3, 1, 30));
        m.showFrame();
        StageHost host;
        ScriptPlayer movie(&host);
        movie.setParentObject(host.list.getRoot());
        feed(movie, m.build(), 0);
        movie.gotoFrame(0);
        ASSERT_NE(movie.rootObject(), nullptr);
        EXPECT_EQ(childrenOf(movie.rootObject()), version == 5 ? "3:1:30 3:1:10 " : "3:1:10 ") << version;
    }
}

// Depths, ids and bodies out of range in the tags: each bad placement is
// refused or ignored, the good ones around it stay, and a sprite that
// places itself ends in its own timeline without recursing forever.
TEST(DisplayTimelineTags, BadDepthsIdsAndBodiesAreIgnored)
{
    for (int version : {6, 10}) {
        SCOPED_TRACE(version);
        SwfMovie m(version);
        m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
        // Sprite 3 places itself at depth 1 of its own timeline.
        std::vector<uint8_t> spriteTags = tag(tags::kPlaceObject2, placeAt(1, 3, 5));
        auto show = tag(tags::kShowFrame, {});
        spriteTags.insert(spriteTags.end(), show.begin(), show.end());
        m.tag(movietags::kDefineSprite, defineSpriteBody(3, 1, spriteTags));
        // Sprites 4 and 5 place each other.
        for (int id : {4, 5}) {
            std::vector<uint8_t> body = tag(tags::kPlaceObject2, placeAt(1, id == 4 ? 5 : 4, 5));
            body.insert(body.end(), show.begin(), show.end());
            m.tag(movietags::kDefineSprite, defineSpriteBody(uint16_t(id), 1, body));
        }
        m.tag(tags::kPlaceObject2, placeAt(2, 1, 10));     // good
        m.tag(tags::kPlaceObject2, placeAt(4, 99, 20));    // no such character
        m.tag(tags::kPlaceObject2, placeAt(6, 0xffff, 20)); // highest id, undefined
        m.tag(tags::kPlaceObject2, placeAt(7, -1, 30, true)); // move at an empty depth
        m.tag(movietags::kRemoveObject2, removeObject2Body(9)); // nothing there
        m.tag(movietags::kRemoveObject2, {});                   // no depth at all
        m.tag(tags::kPlaceObject2, {0x06});                     // flags promise an id and matrix, nothing follows
        m.tag(tags::kPlaceObject2, placeAt(0xffff, 1, 40));     // deepest timeline depth
        m.tag(tags::kPlaceObject2, placeAt(8, 3, 50));          // the self-placing sprite
        m.tag(tags::kPlaceObject2, placeAt(10, 4, 50));         // the pair
        m.showFrame();
        m.tag(tags::kPlaceObject2, placeAt(2, 1, 60, true));    // good move
        m.tag(movietags::kRemoveObject, {0x01, 0x00});          // a body too short for id and depth
        m.showFrame();

        StageHost host;
        ScriptPlayer movie(&host);
        movie.setParentObject(host.list.getRoot());
        feed(movie, m.build(), 0);
        movie.gotoFrame(0);
        SObject* root = movie.rootObject();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->childAtDepth(2) ? root->childAtDepth(2)->matrix.tx : -1, 10);
        for (int32_t d : {4, 6, 7, 9})
            EXPECT_EQ(root->childAtDepth(d), nullptr) << d;
        // A sprite is not placed inside an instance of itself: the nests end.
        struct Nest {
            int32_t depth;
            int levels;
        };
        for (const Nest& n : {Nest{8, 1}, Nest{10, 2}}) {
            int levels = 0;
            for (SObject* s = root->childAtDepth(n.depth); s && levels < 1000; s = s->childAtDepth(1))
                ++levels;
            EXPECT_EQ(levels, n.levels) << n.depth;
        }

        movie.gotoFrame(1);
        EXPECT_EQ(root->childAtDepth(2) ? root->childAtDepth(2)->matrix.tx : -1, 60);
        movie.gotoFrame(0); // a backward seek over the same tags
        EXPECT_EQ(root->childAtDepth(2) ? root->childAtDepth(2)->matrix.tx : -1, 10);
        EXPECT_EQ(root->childAtDepth(4), nullptr);
    }
}

} // namespace

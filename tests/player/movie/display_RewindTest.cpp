/*
 * Drives a backward seek on a sprite's children and checks which nodes live on. Each full scenario
 * places children under T, calls beginRewind on T, replays the placements of the target frame and
 * calls endRewind, which merges the old children with the fresh ones. The outcome is read from T's
 * sibling chain and from the host's logs of initialised and destroyed objects.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;
using qeltest::depthsOf;
using qeltest::DisplayTestHost;
using qeltest::placeAt;

namespace {

// Searches the host's destruction log by address and never dereferences the pointer, so it may be
// asked about nodes that are already gone. It holds only while no later node reuses a logged
// address.
bool alive(const DisplayTestHost& h, const SObject* o)
{
    return std::find(h.destroyed.begin(), h.destroyed.end(), o) == h.destroyed.end();
}

TEST(DisplayRewind, BackwardSeekKeepsRecreatesOrRemovesChildrenByDepth)
{
    DisplayTestHost host;
    DisplayList list(&host);
    CharacterDef* clip = host.define(SObject::kSprite, 8);
    CharacterDef* shape = host.define(SObject::kShape, 8);
    CharacterDef* still = host.define(SObject::kShape, 8);
    SObject* T = Placement::placeObject(list, list.getRoot(), placeAt(clip, 1));
    ASSERT_NE(T, nullptr);

    // The state before the seek: frame tags, an AVM1 dynamic clip and a
    // display-object script child.
    SObject* S = Placement::placeObject(list, T, placeAt(clip, 1));
    SObject* grandChild = Placement::placeObject(list, S, placeAt(shape, 1));
    SObject* A = Placement::placeObject(list, T, placeAt(shape, 2));
    // K goes in at tx 7 and is replayed below with exactly the same values. That equality is what
    // lets a shape stay; A differs only in tx and is replaced.
    SObject* K = Placement::placeObject(list, T, placeAt(still, 3, 7));
    SObject* B = Placement::placeObject(list, T, placeAt(shape, 5));
    SObject* D = Placement::placeObject(list, T, placeAt(clip, 16384));
    SObject* X = Placement::placeObject(list, T, placeAt(clip, 20));
    // Adding X by script takes it off depth 20 and gives it kScriptDepth, so it later heads the
    // chain and no replayed tag can match it by depth.
    ASSERT_TRUE(Placement::addChildAt(X, T, 0));
    S->setName("kept");
    list.trackers[1].track(S);

    // Detaches the current children of T without destroying them, so the replayed tags can use
    // depths 1, 2 and 3 again.
    list.beginRewind(T);
    EXPECT_EQ(T->firstChild, nullptr);
    EXPECT_TRUE(list.rewindInProgress());
    // Remembers the length of the log, so that whatever lies beyond this index was initialised by
    // endRewind.
    size_t initsBefore = host.inits.size();
    // The tags of the target frame: S and A again at new positions, K as it
    // was, B gone, C new.
    SObject* S2 = Placement::placeObject(list, T, placeAt(clip, 1, 50));
    SObject* A2 = Placement::placeObject(list, T, placeAt(shape, 2, 10));
    SObject* K2 = Placement::placeObject(list, T, placeAt(still, 3, 7));
    SObject* C = Placement::placeObject(list, T, placeAt(clip, 8));
    // S2 is the duplicate that the merge throws away in favour of S, so this tracker would be left
    // pointing at a destroyed node unless the merge redirects it.
    list.trackers[0].track(S2);
    EXPECT_EQ(host.inits.size(), initsBefore) << "no initialisation during the rebuild";
    list.endRewind();
    EXPECT_FALSE(list.rewindInProgress());
    EXPECT_FALSE(list.rewinding);

    EXPECT_EQ(depthsOf(T), (std::vector<int32_t>{SObject::kScriptDepth, 1, 2, 3, 8, 16384}));
    SObject* chain[6];
    int i = 0;
    for (SObject* c = T->firstChild; c; c = c->nextSibling)
        chain[i++] = c;
    EXPECT_EQ(chain[0], X);
    EXPECT_EQ(chain[1], S) << "the sprite keeps its identity";
    EXPECT_EQ(S->name, "kept");
    EXPECT_EQ(S->firstChild, grandChild);
    EXPECT_EQ(S->matrix.tx, 50) << "and takes the transform of the target frame";
    EXPECT_EQ(chain[2], A2) << "a moved shape is replaced";
    EXPECT_EQ(chain[3], K) << "an unchanged shape stays";
    EXPECT_EQ(chain[4], C);
    EXPECT_EQ(chain[5], D) << "dynamic depths survive";
    EXPECT_FALSE(alive(host, A));
    EXPECT_FALSE(alive(host, B));
    EXPECT_FALSE(alive(host, S2));
    EXPECT_FALSE(alive(host, K2));
    EXPECT_TRUE(alive(host, grandChild));
    EXPECT_EQ(list.trackers[0].object, S) << "trackers of the fresh duplicate follow the kept object";
    // The new objects are initialised by the merge.
    std::vector<SObject*> newInits(host.inits.begin() + initsBefore, host.inits.end());
    EXPECT_NE(std::find(newInits.begin(), newInits.end(), C), newInits.end());
    for (SObject* c = T->firstChild; c; c = c->nextSibling)
        EXPECT_EQ(c->parent, T);
}

TEST(DisplayRewind, ScriptMovedSpriteKeepsItsTransform)
{
    DisplayTestHost host;
    DisplayList list(&host);
    CharacterDef* clip = host.define(SObject::kSprite, 8);
    CharacterDef* other = host.define(SObject::kSprite, 8);
    SObject* T = Placement::placeObject(list, list.getRoot(), placeAt(clip, 1));
    SObject* S = Placement::placeObject(list, T, placeAt(clip, 1, 5));
    SObject* R = Placement::placeObject(list, T, placeAt(clip, 2, 5));
    // Only S carries the flag. The replay asks for tx 99 but S keeps 5, while the unflagged R
    // takes the replayed 42.
    S->flags |= SObject::kScriptTransformed;
    list.beginRewind(T);
    Placement::placeObject(list, T, placeAt(clip, 1, 99));
    // A different sprite at the same depth: the old sprite stays and moves.
    Placement::placeObject(list, T, placeAt(other, 2, 42));
    list.endRewind();
    EXPECT_EQ(T->firstChild, S);
    EXPECT_EQ(S->matrix.tx, 5);
    EXPECT_EQ(S->nextSibling, R);
    EXPECT_EQ(R->matrix.tx, 42);
    // The replay named another sprite character for depth 2, yet a kept sprite takes only the
    // placement and holds on to its own character.
    EXPECT_EQ(R->character, clip);
}

TEST(DisplayRewind, EndWithoutBeginDoesNothing)
{
    DisplayTestHost host;
    DisplayList list(&host);
    list.endRewind();
    EXPECT_FALSE(list.rewinding);
}

} // namespace

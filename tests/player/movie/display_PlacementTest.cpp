/*
 * Exercises placing, modifying, reordering and removing display objects against a real display
 * list backed by a test host. Records go in through Placement calls, and the results are read back
 * from the root's child chain, from the objects' own fields and flags, and from what the host
 * noted, such as initialised or destroyed objects and invalid content. State carries over within a
 * Stage (occupied depths, the instance name counter, trackers), so table-driven tests build a new
 * one per case unless that carry-over is what they check. The last test drives random edits and
 * compares the player with a simple model after every step.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/player/movie/display_TestHost.h"
#include "render/bitmap/BitmapFilter.h"

using namespace coreplayer;
using qeltest::depthsOf;
using qeltest::DisplayTestHost;
using qeltest::placeAt;

namespace {

// The list is built with a pointer to the host, so the host must stay declared first: it is then
// constructed before the list and destroyed after it. The list's second argument is the
// anti-aliasing factor that the dirty rectangle test relies on.
struct Stage {
    DisplayTestHost host;
    DisplayList list{&host, 2};
    SObject* root() { return list.getRoot(); }
    // Returns null when the placement is refused, for example at a taken depth in newer content,
    // so callers check the result before using it.
    SObject* place(CharacterDef* def, int32_t depth, int32_t tx = 0)
    {
        return Placement::placeObject(list, root(), placeAt(def, depth, tx));
    }
};

// The version passed to define decides the outcome: with 5 a second object may share depth 3,
// while with 6 and 10 the placement returns null and the chain stays at 1, 3, 7.
TEST(DisplayPlacement, ChildrenStaySortedByDepthAndOccupiedDepthsFollowTheMovieVersion)
{
    struct Case {
        int32_t version;
        bool secondPlaced;
    } cases[] = {{5, true}, {6, false}, {10, false}};
    for (const Case& c : cases) {
        Stage s;
        CharacterDef* shape = s.host.define(SObject::kShape, c.version);
        ASSERT_NE(s.place(shape, 3), nullptr);
        ASSERT_NE(s.place(shape, 1), nullptr);
        ASSERT_NE(s.place(shape, 7), nullptr);
        // Looked up before the second placement, because afterwards two children may answer to
        // depth 3.
        SObject* old = s.root()->childAtDepth(3);
        SObject* again = s.place(shape, 3, 99);
        EXPECT_EQ(again != nullptr, c.secondPlaced) << c.version;
        if (c.secondPlaced) {
            // Older movies put the new object in front of the old one.
            EXPECT_EQ(depthsOf(s.root()), (std::vector<int32_t>{1, 3, 3, 7}));
            EXPECT_EQ(again->nextSibling, old);
        } else {
            EXPECT_EQ(depthsOf(s.root()), (std::vector<int32_t>{1, 3, 7}));
        }
        // Either mark is accepted: the parent noting a changed child, or the first child itself
        // being marked changed.
        EXPECT_TRUE(s.root()->has(SObject::kChildChanged) || s.root()->firstChild->has(SObject::kChanged));
    }
}

TEST(DisplayPlacement, RefusesMissingCharactersAndOutOfOrderChains)
{
    Stage s;
    // A record without a character is refused and also marks the content invalid. The mark is
    // reset below so that the second refusal can be shown to leave it alone.
    EXPECT_EQ(Placement::placeObject(s.list, s.root(), placeAt(nullptr, 1)), nullptr);
    EXPECT_TRUE(s.host.contentInvalid);
    s.host.contentInvalid = false;

    CharacterDef* shape = s.host.define(SObject::kShape);
    SObject* a = s.place(shape, 5);
    SObject* b = s.place(shape, 9);
    ASSERT_TRUE(a && b);
    // Only the depth fields are exchanged, not the links, so the chain itself breaks the sorting
    // rule. Depth 20 is free and beyond both children, so the refusal can only come from the order
    // of the existing ones.
    std::swap(a->depth, b->depth); // 9 then 5: out of order
    EXPECT_EQ(s.place(shape, 20), nullptr);
    EXPECT_FALSE(s.host.contentInvalid);
}

TEST(DisplayPlacement, AppliesTheRecord)
{
    Stage s;
    CharacterDef* sprite = s.host.define(SObject::kSprite, 10);
    PlaceRecord r = placeAt(sprite, 4, 100, -40);
    // Scales are kept as percentages: the factors 2.0 and 0.5 given here must come back as an
    // xScale of 200 and a yScale of 50.
    MATRIX::setValues(r.matrix, 2.0, 0.0, 0.0, 0.5, 100, -40);
    r.flags |= PlaceRecord::kHasColorTransform | PlaceRecord::kHasClipDepth | PlaceRecord::kHasName |
               PlaceRecord::kCreatedByScript;
    r.colorTransform.rMul = 128;
    r.colorTransform.updateFlags();
    r.clipDepth = 9;
    r.name = "hero";
    r.blendMode = 3;
    r.ratio = 17;
    SObject* o = Placement::placeObject(s.list, s.root(), r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->characterKind, SObject::kSprite);
    EXPECT_EQ(o->name, "hero");
    EXPECT_TRUE(o->hasName);
    // A name taken from the record must not carry the mark given to generated names.
    EXPECT_FALSE(o->has(SObject::kAutoNamed));
    EXPECT_DOUBLE_EQ(o->xScale, 200.0);
    EXPECT_DOUBLE_EQ(o->yScale, 50.0);
    EXPECT_EQ(o->matrix.tx, 100);
    EXPECT_EQ(o->aux().clipDepth, 9);
    EXPECT_EQ(o->aux().blendMode, 3);
    EXPECT_EQ(o->aux().ratio, 17);
    EXPECT_EQ(o->aux().colorTransform.rMul, 128);
    EXPECT_TRUE(o->has(SObject::kVisible | SObject::kCreatedByScript));
    EXPECT_EQ(o->surface, &s.list.stageSurface());
    // Sprites are initialised at once outside a rewind.
    ASSERT_EQ(s.host.inits.size(), 1u);
    EXPECT_EQ(s.host.inits[0], o);
}

// All cases share one Stage because the counter is under test. Objects that stay unnamed use up no
// number: the shape and the version 5 text field come after instance2, yet the version 6 text
// field gets instance3.
TEST(DisplayPlacement, UnnamedObjectsGetInstanceNamesFromOnePlayerCounter)
{
    Stage s;
    struct Case {
        int32_t kind;
        int32_t version;
        const char* name; // null: stays unnamed
    } cases[] = {
        {SObject::kSprite, 5, "instance1"}, {SObject::kButton, 8, "instance2"}, {SObject::kShape, 8, nullptr},
        {SObject::kEditText, 5, nullptr},   {SObject::kEditText, 6, "instance3"}, {SObject::kLoadedMovie, 9, "instance4"},
    };
    // Every object gets a depth of its own, since a taken one would be refused in the newer
    // versions.
    int32_t depth = 1;
    for (const Case& c : cases) {
        SObject* o = s.place(s.host.define(c.kind, c.version), depth++);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->hasName, c.name != nullptr) << c.kind;
        if (c.name) {
            EXPECT_EQ(o->name, c.name);
            EXPECT_TRUE(o->has(SObject::kAutoNamed));
        }
    }
}

// The two ways of supplying filters switch at different versions. Given at placement, the mode is
// 0x10 for version 10 and 0x12 for 11; given by a later move, it is still 0x10 for 11 and becomes
// 0x12 for 12.
TEST(DisplayPlacement, SurfaceModeWordsFollowTheContentVersion)
{
    // Records hold only a pointer to the list, so it is static and outlives every Stage below.
    static const FilterList dummyFilters;
    struct Case {
        int32_t version;
        bool modify;
        uint32_t expected;
    } cases[] = {{10, false, 0x10}, {11, false, 0x12}, {11, true, 0x10}, {12, true, 0x12}};
    for (const Case& c : cases) {
        Stage s;
        CharacterDef* shape = s.host.define(SObject::kShape, c.version);
        PlaceRecord r = placeAt(shape, 1);
        r.flags |= PlaceRecord::kHasCacheAsBitmap;
        r.cacheAsBitmap = 1;
        if (!c.modify)
            r.flags |= PlaceRecord::kHasFilterList, r.filters = &dummyFilters;
        SObject* o = Placement::placeObject(s.list, s.root(), r);
        ASSERT_NE(o, nullptr);
        if (c.modify) {
            PlaceRecord m = placeAt(shape, 1);
            m.flags = PlaceRecord::kMove | PlaceRecord::kHasFilterList;
            m.filters = &dummyFilters;
            ASSERT_EQ(Placement::modifyObject(s.list, s.root(), m), o);
        }
        ASSERT_NE(o->aux().cacheSurface, nullptr);
        EXPECT_EQ(o->aux().cacheSurface->mode, c.expected) << c.version << " " << c.modify;
    }
}

TEST(DisplayPlacement, ModifyMovesOnlyTimelineObjectsAndKeepsCharacterFamilies)
{
    Stage s;
    CharacterDef* shapeA = s.host.define(SObject::kShape);
    CharacterDef* shapeB = s.host.define(SObject::kMorphShape);
    CharacterDef* sprite = s.host.define(SObject::kSprite);
    SObject* o = s.place(shapeA, 2);
    SObject* moved = s.place(shapeA, 3);
    ASSERT_TRUE(o && moved);
    // This mark is what makes the timeline move at depth 3 fail below, although an object is
    // there.
    moved->flags |= SObject::kScriptTransformed;

    PlaceRecord m = placeAt(nullptr, 2, 500, 600);
    m.flags = PlaceRecord::kMove | PlaceRecord::kHasMatrix;
    EXPECT_EQ(Placement::modifyObject(s.list, s.root(), m), o);
    EXPECT_EQ(o->matrix.tx, 500);
    // The same record is aimed at other depths: 3 holds the script-transformed object, which must
    // keep its tx of 0, and 4 holds nothing. Both return null.
    m.depth = 3;
    EXPECT_EQ(Placement::modifyObject(s.list, s.root(), m), nullptr);
    EXPECT_EQ(moved->matrix.tx, 0);
    m.depth = 4;
    EXPECT_EQ(Placement::modifyObject(s.list, s.root(), m), nullptr);

    // Shape to morph is a replacement; shape to sprite is refused.
    PlaceRecord c = placeAt(shapeB, 2);
    c.flags = PlaceRecord::kMove | PlaceRecord::kHasCharacter;
    ASSERT_EQ(Placement::modifyObject(s.list, s.root(), c), o);
    EXPECT_EQ(o->character, shapeB);
    c.character = sprite;
    // A refused character change still returns the object, so the return value does not tell
    // whether the swap happened; the character and its kind have to be checked.
    ASSERT_EQ(Placement::modifyObject(s.list, s.root(), c), o);
    EXPECT_EQ(o->character, shapeB);
    EXPECT_EQ(o->characterKind, SObject::kMorphShape);
}

TEST(DisplayPlacement, ButtonRebuiltAtTheSamePlaceKeepsItsTrackedState)
{
    Stage s;
    CharacterDef* button = s.host.define(SObject::kButton, 8);
    SObject* b = s.place(button, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->buttonState(), 1);
    // The tracker keeps the identity of an over button whose node went away
    // (its weak reference is empty); the rebuilt button takes the state.
    for (int t = 0; t < 2; ++t) {
        // Tracking the live button records its identity; clearing only the object pointer then
        // leaves that identity behind, as if the node had gone. The two trackers get different
        // states, 3 and 2, so the result shows which one was matched.
        s.list.trackers[t].track(b);
        s.list.trackers[t].object = nullptr;
        s.list.trackers[t].state = t == 0 ? 3 : 2;
    }
    // With its depth changed, tracker 0 no longer matches a button at depth 5, so the rebuilt one
    // must take state 2 from tracker 1 and not 3.
    s.list.trackers[0].depth = 77; // tracker 0 tracks something else
    SObject* b2 = s.place(button, 5);
    ASSERT_EQ(b2, nullptr) << "depth 5 is taken in SWF 8";
    ASSERT_TRUE(Placement::removeObjectAtDepth(s.list, s.root(), 5, nullptr));
    b2 = s.place(button, 5);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->buttonState(), 2);
    // The matching tracker must also point at the new node again, not just hand over its state.
    EXPECT_EQ(s.list.trackers[1].object, b2);
    // A different ratio is a different button.
    PlaceRecord r = placeAt(button, 6);
    r.ratio = 1;
    SObject* other = Placement::placeObject(s.list, s.root(), r);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->buttonState(), 1);
}

TEST(DisplayPlacement, RemoveByDepthDestroysOnlyAnExactMatchAndInvalidatesDrawnArea)
{
    Stage s;
    s.list.stageSurface().setTarget(100, 100);
    // Attaching a target marks the whole viewport dirty. Clearing that leaves the removal as the
    // only source of the rectangle counted below.
    s.list.stageSurface().clearDirty();
    CharacterDef* shape = s.host.define(SObject::kShape);
    SObject* a = s.place(shape, 2);
    SObject* b = s.place(shape, 4);
    // Nothing is rendered here, so the drawn mark and the bounds are set by hand to give the
    // removal an area to invalidate.
    a->flags |= SObject::kDrawn;
    a->bounds = SRECT{10, 30, 10, 30};
    s.list.hitCacheObject = a;
    s.list.hitCacheValid = true;
    // Depth 3 lies between the two children; a search that settled for the nearest one would
    // remove a neighbour.
    EXPECT_FALSE(Placement::removeObjectAtDepth(s.list, s.root(), 3, nullptr));
    EXPECT_TRUE(Placement::removeObjectAtDepth(s.list, s.root(), 2, nullptr));
    EXPECT_EQ(depthsOf(s.root()), std::vector<int32_t>{4});
    EXPECT_EQ(s.host.destroyed, std::vector<SObject*>{a});
    EXPECT_EQ(s.list.hitCacheObject, nullptr);
    EXPECT_FALSE(s.list.hitCacheValid);
    ASSERT_EQ(s.list.stageSurface().dirty.count, 1);
    // Grown by twice the anti-aliasing factor.
    const SRECT& d = s.list.stageSurface().dirty.rects[0];
    // With a factor of 2 each side grows by 4: 10 becomes 6 and 30 becomes 34.
    EXPECT_EQ(d.xmin, 6);
    EXPECT_EQ(d.xmax, 34);
    // A removal already in progress is left alone.
    b->flags |= SObject::kInitRunning;
    EXPECT_FALSE(Placement::removeObjectAtDepth(s.list, s.root(), 4, nullptr));
    EXPECT_EQ(s.root()->firstChild, b);
}

TEST(DisplayPlacement, ClipWithUnloadWorkWaitsAtItsUnloadDepth)
{
    Stage s;
    CharacterDef* sprite = s.host.define(SObject::kSprite, 6);
    s.place(sprite, 1);
    SObject* clip = s.place(sprite, 5);
    s.place(sprite, 8);
    s.host.unloadWork[clip] = true;
    EXPECT_FALSE(Placement::removeObjectAtDepth(s.list, s.root(), 5, nullptr));
    EXPECT_TRUE(s.host.unloadPending);
    // The waiting depth is -1 minus the old one, so 5 becomes -6. It sorts before the ordinary
    // depths, which moves the clip to the front of the chain while it keeps its parent, and frees
    // depth 5.
    EXPECT_EQ(clip->depth, -6);
    EXPECT_EQ(depthsOf(s.root()), (std::vector<int32_t>{-6, 1, 8}));
    EXPECT_EQ(clip->parent, s.root());
    // Under suppressUnload the clip goes at once.
    s.host.suppressUnload = true;
    SObject* last = s.root()->childAtDepth(8);
    s.host.unloadWork[last] = true;
    EXPECT_TRUE(Placement::removeObjectAtDepth(s.list, s.root(), 8, nullptr));
}

// After a true swap the list of depths looks the same as before, so the objects found at each
// depth are compared as well. When nothing is at a, the child at b stays where it is.
TEST(DisplayPlacement, ExchangeDepths)
{
    struct Case {
        int32_t a, b;
        std::vector<int32_t> before, after;
        bool swapped; // both exist
    } cases[] = {
        {2, 3, {1, 2, 3, 4}, {1, 2, 3, 4}, true},   // adjacent siblings
        {1, 4, {1, 2, 3, 4}, {1, 2, 3, 4}, true},   // far apart
        {2, 10, {1, 2, 3, 4}, {1, 3, 4, 10}, false}, // to an empty depth
        {5, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, false},   // nothing at a
    };
    for (const Case& c : cases) {
        Stage s;
        CharacterDef* shape = s.host.define(SObject::kShape);
        std::vector<SObject*> objs;
        for (int32_t d : c.before)
            objs.push_back(s.place(shape, d));
        SObject* R = s.root()->childAtDepth(c.a);
        SObject* S = s.root()->childAtDepth(c.b);
        // The root is returned in all four cases, even when nothing was moved, so the result does
        // not report a swap.
        EXPECT_EQ(SObject::exchangeDepths(s.root(), c.a, s.root(), c.b), s.root());
        EXPECT_EQ(depthsOf(s.root()), c.after);
        if (R) {
            EXPECT_EQ(s.root()->childAtDepth(c.b), R);
            EXPECT_TRUE(R->has(SObject::kScriptTransformed | SObject::kSurfaceChanged));
        }
        if (c.swapped) {
            EXPECT_EQ(s.root()->childAtDepth(c.a), S);
        }
    }
}

TEST(DisplayPlacement, ScriptRemovalAndInsertion)
{
    Stage s;
    CharacterDef* sprite = s.host.define(SObject::kSprite, 10);
    SObject* a = s.place(sprite, 1);
    SObject* b = s.place(sprite, 2);
    // A grandchild holds the focus and a tracker, to show that removing b also clears list state
    // that refers to its descendants.
    SObject* inner = Placement::placeObject(s.list, b, placeAt(sprite, 1));
    s.list.focusHighlight = inner;
    s.list.focusRect = SRECT{0, 10, 0, 10};
    s.list.trackers[0].track(inner);

    b->flags |= SObject::kRemoving;
    // An object already being removed is refused with error 2094; the flag is cleared afterwards
    // so that the next call can succeed and return 0.
    EXPECT_EQ(Placement::removeChild(b), 2094);
    b->flags &= ~SObject::kRemoving;
    EXPECT_EQ(Placement::removeChild(b), 0);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->depth, SObject::kScriptDepth);
    EXPECT_TRUE(b->has(SObject::kRemoved | SObject::kScriptTransformed));
    EXPECT_EQ(b->displayList, nullptr);
    EXPECT_EQ(inner->displayList, nullptr);
    EXPECT_TRUE(SRECT::isEmpty(s.list.focusRect));
    EXPECT_EQ(s.list.focusHighlight, nullptr);
    EXPECT_EQ(s.list.trackers[0].object, nullptr);
    EXPECT_EQ(depthsOf(s.root()), std::vector<int32_t>{1});

    ASSERT_TRUE(Placement::addChildAt(b, s.root(), 0));
    EXPECT_EQ(s.root()->firstChild, b);
    EXPECT_EQ(b->nextSibling, a);
    EXPECT_EQ(inner->displayList, &s.list);
    EXPECT_TRUE(s.root()->has(SObject::kChildChanged));
    // Re-parenting moves it under a.
    ASSERT_TRUE(Placement::addChildAt(b, a, 5));
    EXPECT_EQ(a->firstChild, b);
    EXPECT_EQ(depthsOf(s.root()), std::vector<int32_t>{1});
    // A recorded parent that does not hold the object makes the content invalid.
    b->parent = s.root();
    EXPECT_FALSE(Placement::addChildAt(b, s.root(), 0));
    EXPECT_TRUE(s.host.contentInvalid);
    // Restores the true parent, so the links agree again when the Stage is torn down.
    b->parent = a;
}

} // namespace

// Additions, removals and own surfaces made at random on a forest of stage
// and off-stage trees: every node's list and surface after each step are
// those of a walk over the whole moved subtree, kept beside the player's
// state with the rule of that walk (a child takes its parent's own surface
// or surface when it differs from the parent's surface).
TEST(DisplayPlacement, AttachingLeavesTheListsAndSurfacesOfAWalkOverTheWholeSubtree)
{
    // The model states the expected result the slow way, visiting every node of a moved subtree,
    // so any shortcut taken by the player has to end in the same lists and surfaces.
    Stage s;
    CharacterDef* shape = s.host.define(SObject::kShape);
    std::vector<SObject*> nodes;
    for (int i = 0; i < 40; i++)
        nodes.push_back(s.place(shape, i + 1));
    struct Shadow {
        DisplayList* list;
        RasterTarget* surface;
    };
    std::map<SObject*, Shadow> shadow;
    shadow[s.root()] = {s.root()->displayList, s.root()->surface};
    for (SObject* n : nodes)
        shadow[n] = {n->displayList, n->surface};
    // A parent is handled before its children are pushed, so the parent's entry is already up to
    // date when a child compares with it. A child whose surface equals its parent's keeps it, even
    // if the parent has its own; one that differs takes the parent's own surface, or else the
    // parent's surface. A top without a parent keeps what the caller set.
    auto walk = [&](SObject* top, DisplayList* list) {
        std::vector<SObject*> todo{top};
        while (!todo.empty()) {
            SObject* n = todo.back();
            todo.pop_back();
            Shadow& sh = shadow[n];
            sh.list = list;
            if (n->parent && shadow[n->parent].surface != sh.surface) {
                RasterTarget* own = n->parent->aux().cacheSurface;
                sh.surface = own ? own : shadow[n->parent].surface;
            }
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                todo.push_back(c);
        }
    };
    // The fixed seed repeats the same edits on every run, so a reported step number can be
    // reproduced.
    std::mt19937 random(61);
    for (int step = 0; step < 4000; step++) {
        SObject* n = nodes[random() % nodes.size()];
        switch (random() % 4) {
        case 0:
        case 1: {
            SObject* to = random() % 5 == 0 ? s.root() : nodes[random() % nodes.size()];
            // Attaching a node to itself or to one of its descendants would form a cycle, so such
            // a draw changes nothing.
            if (to == n || n->contains(to))
                break;
            if (n->parent) {
                ASSERT_EQ(Placement::removeChild(n), 0);
                // A detached top falls back to its own surface, or to null without one. This must
                // be set before the walk, which compares the children with it.
                shadow[n].surface = n->aux().cacheSurface;
                walk(n, nullptr);
            }
            ASSERT_TRUE(Placement::addChildAt(n, to, int32_t(random() % 3)));
            walk(n, to->displayList);
            break;
        }
        case 2:
            if (!n->parent)
                break;
            ASSERT_EQ(Placement::removeChild(n), 0);
            shadow[n].surface = n->aux().cacheSurface;
            walk(n, nullptr);
            break;
        default: {
            RasterTarget* own = random() % 2 ? new RasterTarget(nullptr, 2) : nullptr;
            // The model is deliberately not updated here: a new or cleared own surface must not
            // change any node's list or current surface until a later attach or detach. The
            // release drops the creator's reference, leaving the node to keep the surface alive.
            n->setCacheSurface(own);
            if (own)
                own->release();
            break;
        }
        }
        for (SObject* m : nodes) {
            ASSERT_EQ(m->displayList, shadow[m].list) << "step " << step;
            ASSERT_EQ(m->surface, shadow[m].surface) << "step " << step;
        }
    }
    // The trees off the stage go with it.
    for (SObject* m : nodes) {
        if (!m->parent)
            Placement::addChildAt(m, s.root(), 0);
    }
}

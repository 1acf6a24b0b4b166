// The player's display lists: the manager that holds them, the lookups of
// an object's list, and the broadcast lists each of them keeps.
#include "player_fixture.h"

#include "player/movie/DisplayList.h"
#include "player/movie/Placement.h"
#include "player/movie/SObject.h"

#include "gc/GC.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"

#include <memory>
#include <vector>

namespace qelplayertest {
namespace {

using coreplayer::CorePlayer;
using coreplayer::DisplayList;
using coreplayer::DisplayListManager;
using coreplayer::SObject;

// Exercises the manager that holds a player's display lists, the search from an object to the list
// it stands on, and the broadcast lists kept by a display list. The tests start from the main list
// that a CorePlayer has from its construction. Collected Listener objects are made inside
// player.enter() and held in arrays covered by a GCRoot, since a broadcast list alone does not
// keep its objects alive. walk() and ids() turn the present state into vectors, so that order is
// compared along with content.
class PlayerDisplayLists : public PlayerFixture {};

// Uses a fresh iterator for each call, so the result does not depend on other iterations that have
// already ended.
std::vector<DisplayList*> walk(DisplayListManager& m)
{
    std::vector<DisplayList*> out;
    DisplayListManager::Iterator it(m);
    while (DisplayList* l = it.next())
        out.push_back(l);
    return out;
}

TEST_F(PlayerDisplayLists, ThePlayerHoldsItsListFromConstructionToShutdown)
{
    CorePlayer player(settings());
    DisplayList* main = player.mainDisplayList();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(player.displayLists(), nullptr);
    EXPECT_EQ(walk(*player.displayLists()), (std::vector<DisplayList*>{main}));

    // A second window's list joins newest first; an iteration running
    // when it joins or leaves ends there.
    DisplayList window(nullptr);
    // Kept through the rest of the test to see how one iterator takes an addition, a removal and
    // the shutdown.
    DisplayListManager::Iterator running(*player.displayLists());
    EXPECT_EQ(running.next(), main);
    player.displayLists()->add(&window);
    EXPECT_EQ(running.next(), nullptr);
    EXPECT_EQ(walk(*player.displayLists()), (std::vector<DisplayList*>{&window, main}));
    // reset() starts over from the manager's present state, so the list that joined later now
    // comes first.
    running.reset();
    EXPECT_EQ(running.next(), &window);
    player.displayLists()->remove(&window);
    // main is still in the manager and would come after window, yet the answer is null: the
    // removal ended this iteration, and it takes a reset() to begin again.
    EXPECT_EQ(running.next(), nullptr);

    // The player object lives on after shutdown(), so both getters have to answer null from here
    // on.
    player.shutdown();
    EXPECT_EQ(player.mainDisplayList(), nullptr);
    EXPECT_EQ(player.displayLists(), nullptr);
    // The iterator outlived the manager: it ends instead of reading it.
    running.reset();
    EXPECT_EQ(running.next(), nullptr);
}

TEST_F(PlayerDisplayLists, AnObjectsListIsFoundThroughItsTopmostAncestor)
{
    CorePlayer player(settings());
    DisplayList* main = player.mainDisplayList();
    ASSERT_NE(main, nullptr);
    auto* child = new SObject;
    auto* grandchild = new SObject;
    // Builds the chain root, child, grandchild, so that the lookup has to climb one step and then
    // two.
    ASSERT_TRUE(coreplayer::Placement::addChildAt(child, main->getRoot(), 0));
    ASSERT_TRUE(coreplayer::Placement::addChildAt(grandchild, child, 0));

    DisplayList other(nullptr); // a list the player does not manage
    auto* foreign = new SObject;
    ASSERT_TRUE(coreplayer::Placement::addChildAt(foreign, other.getRoot(), 0));
    SObject loose;

    struct Case {
        const SObject* object;
        DisplayList* list;
    };
    // foreign does reach a root, but that of a list this player does not manage, and loose is
    // itself the top of its tree. Both give null, as does a null object.
    const Case cases[] = {
        {main->getRoot(), main}, {child, main}, {grandchild, main},
        {foreign, nullptr},      {&loose, nullptr}, {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player.displayListOf(c.object), c.list);

    // Taking child off the list cuts grandchild off as well: its topmost ancestor is now child,
    // which is no list's root.
    ASSERT_EQ(coreplayer::Placement::removeChild(child), 0);
    EXPECT_EQ(player.displayListOf(grandchild), nullptr);
    // Once removed, child is the test's to destroy, and its children go before the node itself.
    child->destroyChildren();
    delete child;
}

// A small collected object standing for a script display object.
struct Listener : QzGC::GCFinalizedObject {
    explicit Listener(int i) : id(i) {}
    int id;
};

// Reads a broadcast list through collectEventObjects(), which hands out untyped pointers. The cast
// is valid only as long as the tests register nothing but Listener objects.
std::vector<int> ids(DisplayList& list, int32_t which)
{
    std::vector<void*> live;
    list.collectEventObjects(which, live);
    std::vector<int> out;
    for (void* o : live)
        out.push_back(static_cast<Listener*>(o)->id);
    return out;
}

TEST_F(PlayerDisplayLists, BroadcastListsHoldTheirObjectsWeaklyInOrder)
{
    CorePlayer player(settings());
    DisplayList& list = *player.mainDisplayList();
    QzGC::GC* gc = player.gc();
    ASSERT_NE(gc, nullptr);
    // enter() answers false when the work is refused, so the assertion keeps a body that did not
    // run from passing as a success.
    ASSERT_TRUE(player.enter([&] {
        // Cleared at the start because the root below exposes all four slots to the collector
        // before the loop has filled them.
        Listener* held[4] = {};
        QzGC::GCRoot root(gc, held, sizeof held);
        for (int i = 0; i < 4; ++i)
            held[i] = new (gc) Listener(i);
        // Registered out of numeric order, so the expected {2, 0, 1, 3} can come only from the
        // order of registration, not from sorting or from the order of allocation.
        for (int i : {2, 0, 1, 3})
            list.addEventObject(DisplayList::kEnterFrameList, held[i]);
        list.addEventObject(DisplayList::kEnterFrameList, held[0]); // once only
        for (int32_t k : {DisplayList::kFrameConstructedList, DisplayList::kExitFrameList,
                          DisplayList::kFrameLabelList, DisplayList::kRenderList})
            list.addEventObject(k, held[1]);
        EXPECT_EQ(ids(list, DisplayList::kEnterFrameList), (std::vector<int>{2, 0, 1, 3}));

        list.removeEventObject(DisplayList::kEnterFrameList, held[0]);
        list.removeEventObject(DisplayList::kExitFrameList, held[3]); // not in it: nothing
        EXPECT_EQ(ids(list, DisplayList::kEnterFrameList), (std::vector<int>{2, 1, 3}));
        EXPECT_EQ(ids(list, DisplayList::kExitFrameList), (std::vector<int>{1}));

        // Only the list reaches object 2 now: it is collected and drops out.
        held[2] = nullptr;
        gc->Collect(false);
        EXPECT_EQ(ids(list, DisplayList::kEnterFrameList), (std::vector<int>{1, 3}));

        // The frame lists let go of an object; its render registration stays.
        list.removeFromEventLists(held[1]);
        for (int32_t k : {DisplayList::kEnterFrameList, DisplayList::kFrameConstructedList,
                          DisplayList::kExitFrameList, DisplayList::kFrameLabelList})
            EXPECT_FALSE(list.hasEventObject(k, held[1])) << k;
        EXPECT_EQ(ids(list, DisplayList::kEnterFrameList), (std::vector<int>{3}));
        // Whoever wants an object gone altogether must remove its render registration separately.
        EXPECT_EQ(ids(list, DisplayList::kRenderList), (std::vector<int>{1}));
        // This form takes a condition instead of an object and drops the entries it answers true
        // for, here the last one, object 3.
        list.removeFromEventLists([](void* o) { return static_cast<Listener*>(o)->id == 3; });
        EXPECT_TRUE(ids(list, DisplayList::kEnterFrameList).empty());

        // Out-of-range list numbers and null objects are ignored.
        list.addEventObject(-1, held[0]);
        // kEventListCount is one past the last list, so together with -1 both ends of the range
        // are covered.
        list.addEventObject(DisplayList::kEventListCount, held[0]);
        list.addEventObject(DisplayList::kEnterFrameList, nullptr);
        EXPECT_TRUE(ids(list, -1).empty());
        EXPECT_TRUE(ids(list, DisplayList::kEnterFrameList).empty());
    }));
}

TEST_F(PlayerDisplayLists, RenderRegistrationsAreCountedOnlyWhenAsked)
{
    CorePlayer player(settings());
    DisplayList& list = *player.mainDisplayList();
    QzGC::GC* gc = player.gc();
    ASSERT_TRUE(player.enter([&] {
        Listener* held[2] = {};
        QzGC::GCRoot root(gc, held, sizeof held);
        held[0] = new (gc) Listener(0);
        held[1] = new (gc) Listener(1);
        struct Case {
            bool counted;
            int registrations;
            int removalsToLeave;
        };
        // removalsToLeave is the number of removals that takes an object out. With {true, 3, 3}
        // the loop removes twice and still finds object 0, and the third removal ends it. With
        // {false, 3, 1} the loop does not run, and a single removal undoes all three
        // registrations.
        for (const Case& c : {Case{true, 3, 3}, Case{false, 3, 1}, Case{true, 1, 1}}) {
            for (int i = 0; i < c.registrations; ++i) {
                // The two objects are registered in turn, so a repeat has to join the entry
                // already there for the order to stay {0, 1}.
                list.addEventObject(DisplayList::kRenderList, held[0], c.counted);
                list.addEventObject(DisplayList::kRenderList, held[1], c.counted);
            }
            for (int i = 1; i < c.removalsToLeave; ++i) {
                list.removeEventObject(DisplayList::kRenderList, held[0]);
                EXPECT_EQ(ids(list, DisplayList::kRenderList), (std::vector<int>{0, 1}));
            }
            list.removeEventObject(DisplayList::kRenderList, held[0]);
            EXPECT_EQ(ids(list, DisplayList::kRenderList), (std::vector<int>{1}));
            // The counts stay with their entries when an earlier one goes.
            while (list.hasEventObject(DisplayList::kRenderList, held[1]))
                list.removeEventObject(DisplayList::kRenderList, held[1]);
        }
    }));
}

TEST_F(PlayerDisplayLists, UnloadingTheContentEmptiesEveryListsBroadcastLists)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("two.swf", 2, 24 << 8)));
    DisplayList& list = *player.mainDisplayList();
    QzGC::GC* gc = player.gc();
    ASSERT_TRUE(player.enter([&] {
        Listener* held[1] = {new (gc) Listener(7)};
        // The object stays rooted throughout, so a list found empty below was emptied by the
        // unload and not by a collection.
        QzGC::GCRoot root(gc, held, sizeof held);
        for (int32_t k = 0; k < DisplayList::kEventListCount; ++k)
            list.addEventObject(k, held[0]);
        // Unlike removeFromEventLists(), the unload clears the render list too, which is why the
        // check runs over all the list numbers.
        player.unloadRootContent();
        for (int32_t k = 0; k < DisplayList::kEventListCount; ++k)
            EXPECT_TRUE(ids(list, k).empty()) << k;
        // The lists take registrations again afterwards.
        list.addEventObject(DisplayList::kExitFrameList, held[0]);
        EXPECT_EQ(ids(list, DisplayList::kExitFrameList), (std::vector<int>{7}));
    }));
}

} // namespace
} // namespace qelplayertest

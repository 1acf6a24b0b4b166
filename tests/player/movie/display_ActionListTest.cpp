/*
 * Checks the linked queues that hold script blocks and clip events until they run: what may be
 * queued, and how order survives cancelling, prepending and moving entries between lists. Small
 * one-frame movies serve as timelines, and entries turns a list into a short string so that a test
 * can compare content and order at once. Head and tail are checked separately, since a stale tail
 * would only show up when the next entry is queued.
 */
#include <gtest/gtest.h>

#include <string>

#include "player/movie/ActionList.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace coreplayer;
using namespace qeltest;

namespace {

// A loaded one-frame movie of the given version: a timeline for the lists.
struct Movie {
    // Declared before the player, which takes its address when it is built.
    RecordingMovieHost host;
    ScriptPlayer movie{&host};
    explicit Movie(int version)
    {
        SwfMovie m(version);
        m.showFrame();
        feed(movie, m.build(), 0);
    }
};

const int kContext = 0; // a security context token
// The first byte labels a block in the output of entries. Lists keep the pointer rather than a
// copy, as the tail checks show, so the blocks must outlive them.
const uint8_t kBlocks[4][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};

// "t<timeline>:<first action byte or e<event>>" per entry, x for a dead one.
std::string entries(const ActionList& l, ScriptThread* a, ScriptThread* b)
{
    // Each entry ends in a space, so expected strings do too; a timeline that is neither a nor b
    // prints as a question mark.
    std::string out;
    for (const ActionListEntry* e = l.head; e; e = e->next) {
        if (!e->target) {
            out += "x ";
            continue;
        }
        out += e->target == a ? "a:" : e->target == b ? "b:" : "?:";
        out += e->actions ? std::to_string(e->actions[0]) : "e" + std::to_string(e->eventIndex);
        out += " ";
    }
    return out;
}

TEST(DisplayActionLists, QueueInOrderAndCancelInPlace)
{
    Movie m6(6), m7(7);
    ScriptThread* a = &m6.movie;
    ScriptThread* b = &m7.movie;
    ActionList l;
    EXPECT_TRUE(l.queueActions(kBlocks[0], 10, a, -1, &kContext, nullptr, 2, nullptr));
    EXPECT_TRUE(l.queueActions(kBlocks[1], 20, b, -1, &kContext, nullptr, 2, "http://x/"));
    EXPECT_TRUE(l.queueActions(nullptr, 0, a, 2, &kContext, nullptr, ActionList::kEventLength, nullptr));
    EXPECT_TRUE(l.queueActions(kBlocks[3], 40, b, -1, &kContext, nullptr, 2, nullptr));
    EXPECT_FALSE(l.queueActions(kBlocks[2], 0, a, -1, nullptr, nullptr, 2, nullptr)) << "no context, nothing queued";
    EXPECT_EQ(entries(l, a, b), "a:1 b:2 a:e2 b:4 ");
    EXPECT_EQ(l.head->startOffset, 10);
    EXPECT_EQ(l.head->currentOffset, 10);
    EXPECT_EQ(l.head->progress, 0);

    // Sparing the unload handler's event entry (index 2 here).
    l.cancelThreadActions(a, [](const ActionListEntry& e) { return e.eventIndex == 2; });
    EXPECT_EQ(entries(l, a, b), "x b:2 a:e2 b:4 ");
    l.cancelThreadActions(a);
    EXPECT_EQ(entries(l, a, b), "x b:2 x b:4 ");
    EXPECT_EQ(l.tail->actions, kBlocks[3]);

    // A closed list refuses even a block that has a valid context and timeline.
    l.closed = true;
    EXPECT_FALSE(l.queueActions(kBlocks[0], 0, b, -1, &kContext, nullptr, 2, nullptr));
}

// Version 6 is the boundary: below it an event is refused, while plain action blocks are accepted
// in every version tried here.
TEST(DisplayActionLists, OldMoviesTakeBlocksButNotEvents)
{
    struct Case {
        int version;
        bool eventQueued;
    } cases[] = {{4, false}, {5, false}, {6, true}, {10, true}};
    for (const Case& c : cases) {
        Movie m(c.version);
        ActionList l;
        EXPECT_EQ(l.queueActions(nullptr, 0, &m.movie, 0, &kContext, nullptr, ActionList::kEventLength, nullptr),
                  c.eventQueued)
            << c.version;
        EXPECT_TRUE(l.queueActions(kBlocks[0], 0, &m.movie, -1, &kContext, nullptr, 2, nullptr)) << c.version;
    }
}

TEST(DisplayActionLists, PrependingAndMovingKeepOrder)
{
    Movie m6(6), m7(7);
    ScriptThread* a = &m6.movie;
    ScriptThread* b = &m7.movie;
    PlayerActionLists p;
    ActionList& frame = p.lists[PlayerActionLists::kFrame];
    ActionList& deferred = p.lists[PlayerActionLists::kDeferred];
    // Onto an empty list: the other's tail becomes the tail.
    deferred.queueActions(kBlocks[0], 0, a, -1, &kContext, nullptr, 2, nullptr);
    deferred.queueActions(kBlocks[1], 0, b, -1, &kContext, nullptr, 2, nullptr);
    p.promoteDeferred();
    EXPECT_EQ(entries(frame, a, b), "a:1 b:2 ");
    EXPECT_EQ(frame.tail->actions, kBlocks[1]);
    EXPECT_EQ(deferred.head, nullptr);
    EXPECT_EQ(deferred.tail, nullptr);
    // Deferred clip events go in front of the frame actions.
    deferred.queueActions(kBlocks[2], 0, a, -1, &kContext, nullptr, 2, nullptr);
    p.promoteDeferred();
    EXPECT_EQ(entries(frame, a, b), "a:3 a:1 b:2 ");
    frame.queueActions(kBlocks[3], 0, a, -1, &kContext, nullptr, 2, nullptr);

    // An import takes a timeline's entries away (keeping the running first
    // entry) and gives them back in order.
    ActionList held;
    // Before this call the frame list reads a:3 a:1 b:2 a:4. The true argument keeps a:3 because
    // it is the head, and since a:4 leaves the end, the tail has to move back to b:2.
    frame.moveThreadActions(a, held, true);
    EXPECT_EQ(entries(frame, a, b), "a:3 b:2 ");
    EXPECT_EQ(entries(held, a, b), "a:1 a:4 ");
    EXPECT_EQ(frame.tail->actions, kBlocks[1]);
    // Returned entries are appended, so they keep their own order but now follow b:2.
    held.moveThreadActions(a, frame, false);
    EXPECT_EQ(entries(frame, a, b), "a:3 b:2 a:1 a:4 ");
    EXPECT_EQ(held.head, nullptr);
    EXPECT_EQ(held.tail, nullptr);
    // Queuing once more shows that the tail is right after the move; otherwise b:1 would be lost
    // or misplaced.
    frame.queueActions(kBlocks[0], 0, b, -1, &kContext, nullptr, 2, nullptr);
    EXPECT_EQ(entries(frame, a, b), "a:3 b:2 a:1 a:4 b:1 ");

    p.lists[PlayerActionLists::kInit].queueActions(kBlocks[0], 0, b, -1, &kContext, nullptr, 2, nullptr);
    // Reaches across the lists: entries of b die in both the frame and the init list, while those
    // of a stay.
    p.cancelActionsFor(b);
    EXPECT_EQ(entries(frame, a, b), "a:3 x a:1 a:4 x ");
    EXPECT_EQ(entries(p.lists[PlayerActionLists::kInit], a, b), "x ");
    p.clearAll();
    EXPECT_EQ(frame.head, nullptr);
}

} // namespace

#include <gtest/gtest.h>

#include <vector>

#include "player/movie/ScriptThreadList.h"

using namespace coreplayer;

namespace {

// Timelines are only held, never used: tokens stand for them.
ScriptThread* timeline(int n) { return reinterpret_cast<ScriptThread*>(static_cast<uintptr_t>(n + 1) * 64); }

TEST(DisplayTimelineLists, SlotsIterateNewestFirstAndSkipRemovals)
{
    NewScriptThreadList list;
    for (int i = 0; i < 5; ++i)
        list.add(timeline(i));
    std::vector<ScriptThread*> seen;
    {
        NewScriptThreadListIterator it(list);
        seen.push_back(it.next()); // 4
        list.remove(timeline(3));  // removed during the walk: skipped
        list.add(timeline(9));     // added during the walk: not visited
        for (ScriptThread* t; (t = it.next());)
            seen.push_back(t);
    }
    EXPECT_EQ(seen, (std::vector<ScriptThread*>{timeline(4), timeline(2), timeline(1), timeline(0)}));
    list.remove(timeline(0));
    EXPECT_EQ(list.slotOf(timeline(0)), 0) << "the root movie's slot stays";
    list.remove(timeline(42));
    EXPECT_EQ(list.liveCount(), 5u);
}

TEST(DisplayTimelineLists, CompactionWaitsForTheLastIteratorAndNeedsThirtyPercent)
{
    struct Case {
        int removed;
        uint32_t lengthAfter;
    } cases[] = {{3, 7}, {2, 10}};
    for (const Case& c : cases) {
        NewScriptThreadList list;
        for (int i = 0; i < 10; ++i)
            list.add(timeline(i));
        auto* outer = new NewScriptThreadListIterator(list);
        {
            NewScriptThreadListIterator inner(list);
            for (int i = 1; i <= c.removed; ++i)
                list.remove(timeline(i * 2));
        }
        EXPECT_EQ(list.length(), 10u) << "no compaction while an iterator is registered";
        delete outer;
        EXPECT_EQ(list.length(), c.lengthAfter);
        if (c.lengthAfter == 7) {
            // Renumbered in order: 0 1 3 5 7 8 9.
            const int live[] = {0, 1, 3, 5, 7, 8, 9};
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(list.slotOf(timeline(live[i])), i);
        }
    }
}

TEST(DisplayTimelineLists, WaitingListsSurviveRemovalDuringAWalk)
{
    ScriptThreadList list;
    for (int i = 1; i <= 4; ++i)
        list.push(timeline(i)); // head: 4 3 2 1
    std::vector<ScriptThread*> seen;
    {
        ScriptThreadListIterator a(list);
        ScriptThreadListIterator b(list);
        ScriptThreadListIterator c(list);
        seen.push_back(a.next()); // 4; a now at 3
        list.remove(timeline(3)); // a's current: moves on to 2
        list.push(timeline(7));   // not visited by a
        for (ScriptThread* t; (t = a.next());)
            seen.push_back(t);
        EXPECT_EQ(b.next(), timeline(4));
        // b and c destroyed after a, in reverse order; a is in the middle of
        // the chain when it goes.
    }
    EXPECT_EQ(seen, (std::vector<ScriptThread*>{timeline(4), timeline(2), timeline(1)}));
    ScriptThreadListIterator fresh(list);
    EXPECT_EQ(fresh.next(), timeline(7));
    {
        // Destroyed out of order: the middle one first.
        auto* x = new ScriptThreadListIterator(list);
        auto* y = new ScriptThreadListIterator(list);
        auto* z = new ScriptThreadListIterator(list);
        delete y;
        delete x;
        list.remove(timeline(7));
        EXPECT_EQ(z->next(), timeline(4));
        delete z;
    }
    EXPECT_EQ(fresh.next(), timeline(4)) << "the walk continues after its current element was removed";
}

} // namespace

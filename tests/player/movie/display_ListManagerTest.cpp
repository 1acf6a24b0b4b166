// The display lists of a player: newest first, and a change of the set ends
// every iteration running over it (also an outer one around an inner).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;
using qeltest::DisplayTestHost;

namespace {

std::vector<DisplayList*> walk(DisplayListManager::Iterator& it)
{
    std::vector<DisplayList*> out;
    while (DisplayList* l = it.next())
        out.push_back(l);
    return out;
}

TEST(DisplayListManager, NewestFirstAndChangesEndRunningIterations)
{
    DisplayTestHost host;
    DisplayList a(&host), b(&host), c(&host);
    DisplayListManager m;
    m.add(&a);
    m.add(&b);
    m.add(&b); // held once
    EXPECT_EQ(m.size(), 2u);
    {
        DisplayListManager::Iterator it(m);
        EXPECT_EQ(walk(it), (std::vector<DisplayList*>{&b, &a}));
        it.reset();
        EXPECT_EQ(walk(it), (std::vector<DisplayList*>{&b, &a}));
    }

    // A change in the middle of an iteration, by each kind of change.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<DisplayList*> after; // a new iteration's lists
    } cases[] = {
        {"add", [&] { m.add(&c); }, {&c, &b, &a}},
        {"remove the newest", [&] { m.remove(&c); }, {&b, &a}},
        {"remove the last", [&] { m.remove(&a); }, {&b}},
    };
    for (const Case& k : cases) {
        DisplayListManager::Iterator outer(m);
        DisplayListManager::Iterator inner(m);
        ASSERT_NE(outer.next(), nullptr) << k.what;
        k.change();
        EXPECT_EQ(outer.next(), nullptr) << k.what;
        EXPECT_EQ(inner.next(), nullptr) << k.what;
        outer.reset();
        EXPECT_EQ(walk(outer), k.after) << k.what;
    }
    // Removing what is not held changes nothing and ends nothing.
    DisplayListManager::Iterator it(m);
    m.remove(&c);
    m.add(nullptr);
    EXPECT_EQ(walk(it), (std::vector<DisplayList*>{&b}));
    EXPECT_TRUE(m.contains(&b));
    EXPECT_FALSE(m.contains(&a));
}

TEST(DisplayListManager, AnIteratorOutlivingItsManagerEnds)
{
    DisplayTestHost host;
    DisplayList a(&host);
    auto m = std::make_unique<DisplayListManager>();
    m->add(&a);
    DisplayListManager::Iterator it(*m);
    m.reset();
    EXPECT_EQ(it.next(), nullptr);
    it.reset();
    EXPECT_EQ(it.next(), nullptr);
}

} // namespace

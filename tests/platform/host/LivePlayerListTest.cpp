// The live-player list: holes left by removal during a walk, compaction
// once no walk runs, the walk from the cursor round once; the shared
// services' set-up count; the local trusted paths.
#include "platform/host/LivePlayerList.h"

#include <gtest/gtest.h>

#include <functional>

namespace qelhost::test {
namespace {

int players[8];
void* P(int i) { return &players[i]; }

std::vector<int> walk(LivePlayerList& list, const std::function<void(int)>& during = {}) {
    std::vector<int> seen;
    LivePlayerList::Iterator it(list);
    while (void* p = it.next()) {
        int i = static_cast<int>(static_cast<int*>(p) - players);
        seen.push_back(i);
        if (during) during(i);
    }
    return seen;
}

TEST(LivePlayerList, RemovingDuringAWalkNeitherSkipsNorRepeats) {
    LivePlayerList list;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(list.add(P(i)));
    EXPECT_EQ(list.count(), 6);
    list.setCursor(2);
    // The walk starts at the cursor and goes round once.
    EXPECT_EQ(walk(list), (std::vector<int>{2, 3, 4, 5, 0, 1}));
    // The player at the cursor leaves while it is visited, another one too.
    std::vector<int> seen = walk(list, [&](int i) {
        if (i == 2) list.remove(P(2));
        if (i == 3) list.remove(P(5));
    });
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 0, 1}));
    EXPECT_EQ(list.count(), 4);
    // After the walk the holes are closed; the cursor followed its player.
    EXPECT_EQ(walk(list), (std::vector<int>{3, 4, 0, 1}));
    // A removed player that is not listed changes nothing.
    list.remove(P(7));
    EXPECT_EQ(list.count(), 4);
    // A new player takes the first free slot.
    list.add(P(6));
    EXPECT_EQ(walk(list), (std::vector<int>{3, 4, 6, 0, 1}));
}

TEST(LivePlayerList, AWalkFromTheStartEndsAtTheEnd) {
    LivePlayerList list;
    EXPECT_TRUE(walk(list).empty());
    list.add(P(0));
    list.add(P(1));
    EXPECT_EQ(walk(list), (std::vector<int>{0, 1}));
    list.remove(P(0));
    list.remove(P(1));
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(walk(list).empty());
}

TEST(SharedServicesCount, TheLastTeardownReleases) {
    SharedServicesCount c;
    EXPECT_TRUE(c.setUp());   // the first player makes the services
    EXPECT_FALSE(c.setUp());  // a second shares them
    EXPECT_FALSE(c.tearDown());
    EXPECT_EQ(c.count(), 1);  // one player gone: the services stay
    EXPECT_TRUE(c.tearDown());
    EXPECT_FALSE(c.tearDown()); // an unmatched teardown releases nothing
    EXPECT_EQ(c.count(), 0);
}

TEST(LocalTrustSandbox, APathIsTrustedAtOrBelowATrustedPath) {
    std::vector<std::string> trusted = {"/data/app", "/srv/"};
    EXPECT_EQ(localTrustSandbox(trusted, "/data/app"), 3);
    EXPECT_EQ(localTrustSandbox(trusted, "/data/app/movie.swf"), 3);
    EXPECT_EQ(localTrustSandbox(trusted, "/data/apps/movie.swf"), 0);
    EXPECT_EQ(localTrustSandbox(trusted, "/data/application"), 0);
    EXPECT_EQ(localTrustSandbox(trusted, "/srv/x"), 3);
    EXPECT_EQ(localTrustSandbox({}, "/data/app"), 0);
}

} // namespace
} // namespace qelhost::test

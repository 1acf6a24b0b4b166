// The platform player's main-thread service for queued messages: a playing
// player's requests are coalesced into one pending delivery, a player that
// is not playing gets one delivery per request.
#include "platform/qel/app/CTPlayer.h"

#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "tests/player/player_fixture.h"

#include <memory>

namespace {

class CTPlayerMessages : public qelplayertest::PlayerFixture {
protected:
    qelhost::HostRunLoop runLoop;
    qelhost::HostEventLog events;
};

TEST_F(CTPlayerMessages, PlayingRequestsAreCoalescedAndIdleOnesAreNot) {
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    // Not playing: one delivery each.
    player->wakeMainThread(false);
    player->wakeMainThread(false);
    EXPECT_EQ(runLoop.pending(), 2u);
    EXPECT_FALSE(player->mainThreadServicePending());
    runLoop.runTurn();
    EXPECT_EQ(runLoop.pending(), 0u);

    bool loaded = false;
    player->enter([&] {
        loaded = player->loadRootMovie(writeMovie("m.swf", 3, 24 << 8)).ok;
        player->startPlayback();
    });
    ASSERT_TRUE(loaded);
    runUntil(*player, clock.nowMs() + 100);
    ASSERT_TRUE(player->frameTimerRunning());
    // Playing: the second request joins the pending one.
    player->wakeMainThread(true);
    player->wakeMainThread(true);
    EXPECT_EQ(runLoop.pending(), 1u);
    EXPECT_TRUE(player->mainThreadServicePending());
    runLoop.runTurn();
    EXPECT_FALSE(player->mainThreadServicePending());
    player->wakeMainThread(true);
    EXPECT_EQ(runLoop.pending(), 1u);
    runLoop.runTurn();
}

// What the system is asked to open for a navigation: leading white space
// dropped, the request's body as the query unless the URL already ends with
// exactly that data.
TEST_F(CTPlayerMessages, OpenedUrlTakesTheDataOnce) {
    struct Case {
        const char* url;
        const char* data;
        const char* opened;
    };
    const Case cases[] = {
        {"http://a.example/p", "", "http://a.example/p"},
        {"http://a.example/p", "q=1", "http://a.example/p?q=1"},
        {"  http://a.example/p?q=1", "q=1", "http://a.example/p?q=1"},
        {"\t\r\n http://a.example/p", "", "http://a.example/p"},
        {"http://a.example/p?q=1", "q=12", "http://a.example/p?q=1?q=12"},
        {"  ", "q", "?q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qelapp::CTPlayer::externalUrl(c.url, c.data), c.opened) << c.url << " + " << c.data;
    // Through the player: the body of a navigation reaches the host's log as the query.
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    player->navigateToUrl("http://a.example/post", "_blank", "b=2");
    ASSERT_FALSE(events.lines().empty());
    EXPECT_EQ(events.lines().back(), "open url http://a.example/post?b=2 in _blank");
}

} // namespace

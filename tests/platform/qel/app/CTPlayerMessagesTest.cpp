// The platform player's main-thread service for queued messages: a playing
// player's requests are coalesced into one pending delivery, a player that
// is not playing gets one delivery per request.
#include "platform/qel/app/CTPlayer.h"

#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "net/URLStream.h"
#include "player/URLRequestQueue.h"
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
// exactly that data, bytes no URL holds escaped (expected escapes as
// Python's urllib.parse.quote gives them).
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
        // No URL as it stands: escaped as UTF-8, escapes already there kept.
        {"http://a.example/a b\xC3\xA9?x=<1>|%41", "", "http://a.example/a%20b%C3%A9?x=%3C1%3E%7C%41"},
        {"http://a.example/p", "t=a b", "http://a.example/p?t=a%20b"},
        {"http://a.example/{x}\\\"^`", "", "http://a.example/%7Bx%7D%5C%22%5E%60"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qelapp::CTPlayer::externalUrl(c.url, c.data), c.opened) << c.url << " + " << c.data;
    // Through the player: the body of a navigation reaches the host's log as the query.
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    player->navigateToUrl("http://a.example/post", "_blank", "b=2");
    ASSERT_FALSE(events.lines().empty());
    EXPECT_EQ(events.lines().back(), "open url http://a.example/post?b=2 in _blank");
}

// A navigation to an application or storage URL opens the file it names,
// as a file URL (escaped); other URLs are opened as they are.
TEST_F(CTPlayerMessages, ApplicationUrlsOpenAsTheirFiles) {
    coreplayer::NetOptions& options = coreplayer::NetOptions::shared();
    const std::string appRoot = options.appRoot, storageRoot = options.appStorageRoot;
    options.appRoot = "/b/app dir";
    options.appStorageRoot = "/d/Local Store";
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    std::string mapped;
    EXPECT_TRUE(player->mapApplicationUrl("app:/help%20me.html", mapped));
    EXPECT_EQ(mapped, "file:///b/app%20dir/help%20me.html");
    EXPECT_TRUE(player->mapApplicationUrl("app-storage:/notes/n.txt", mapped));
    EXPECT_EQ(mapped, "file:///d/Local%20Store/notes/n.txt");
    EXPECT_FALSE(player->mapApplicationUrl("http://a.example/app:/x", mapped));
    EXPECT_FALSE(player->mapApplicationUrl("file:///b/x.html", mapped));
    // Through the queue and the router, as the application's content asks.
    auto request = std::make_unique<coreplayer::URLRequest>();
    request->url = "app:/help.html";
    request->hasTarget = true;
    request->target = "_blank";
    request->requester.sandbox = coreplayer::kSandboxApplication;
    request->requester.url.resolve("app:/m.swf");
    ASSERT_TRUE(player->queueUrlRequest(std::move(request)));
    player->urlRequests().process();
    ASSERT_FALSE(events.lines().empty());
    EXPECT_EQ(events.lines().back(), "open url file:///b/app%20dir/help.html in _blank");
    options.appRoot = appRoot;
    options.appStorageRoot = storageRoot;
}

} // namespace

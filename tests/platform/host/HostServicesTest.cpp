#include "platform/host/HostServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "HostTestDir.h"
#include "platform/host/HostRunLoop.h"

namespace qelhost {
namespace {

TEST(HostRunLoop, PostedWorkRunsOnTheNextTurnInOrder) {
    HostRunLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); }); // waits for the next turn
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_EQ(loop.runTurn(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(loop.runTurn(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    std::thread worker([&] { loop.post([&] { order.push_back(4); }); });
    worker.join();
    EXPECT_TRUE(loop.waitForWork(1000));
    loop.runTurn();
    EXPECT_EQ(order.back(), 4);
    loop.stop();
    loop.post([&] { order.push_back(5); });
    EXPECT_EQ(loop.runTurn(), 0u);
}

TEST(HostRunLoop, WakesCoalesceAndEndAWaitEarly) {
    HostRunLoop loop;
    // No wake: the wait times out (a short one) and reports none.
    EXPECT_FALSE(loop.waitForWake(1));
    // Wakes given before the wait are taken by it at once, as one.
    loop.wake();
    loop.wake();
    EXPECT_TRUE(loop.waitForWake(60000));
    EXPECT_FALSE(loop.waitForWake(0));
    // A wake from another thread ends a long wait (a minute if it were lost).
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        loop.wake();
    });
    EXPECT_TRUE(loop.waitForWake(60000));
    waker.join();
    // Posted work is no wake, and a wake is no work.
    loop.post([] {});
    EXPECT_FALSE(loop.waitForWake(0));
    loop.wake();
    EXPECT_EQ(loop.runTurn(), 1u);
    EXPECT_TRUE(loop.waitForWake(0));
}

TEST(HostPasteboard, NamedBoardsAndChangeCounts) {
    HostPasteboard& board = HostPasteboard::named("test.board");
    EXPECT_TRUE(HostPasteboard::exists("test.board"));
    EXPECT_FALSE(HostPasteboard::exists("test.other"));
    int64_t before = board.changeCount();
    board.setValue("public.utf8-plain-text", "hi");
    EXPECT_EQ(*board.value("public.utf8-plain-text"), "hi");
    EXPECT_FALSE(board.value("public.png"));
    EXPECT_EQ(board.changeCount(), before + 1);
    board.clear();
    EXPECT_TRUE(board.types().empty());
}

TEST(UserDefaults, SurvivesARoundTripThroughItsFile) {
    test::TempDir dir;
    std::string path = dir.file("prefs/defaults.txt");
    {
        UserDefaults d(path);
        d.set("debuggerPort", "7935");
        d.set("odd=key", "line1\nline2\\end");
        d.set("flag", "YES");
        d.set("gone", "x");
        d.remove("gone");
        ASSERT_TRUE(d.synchronize());
    }
    UserDefaults d(path);
    EXPECT_EQ(d.intValue("debuggerPort"), 7935);
    EXPECT_EQ(*d.string("odd=key"), "line1\nline2\\end");
    EXPECT_TRUE(d.boolValue("flag"));
    EXPECT_FALSE(d.string("gone"));
    EXPECT_EQ(d.intValue("missing", -1), -1);
}

TEST(HostAlerts, AnswersFromTheQueueThenTheSetting) {
    HostAlerts alerts;
    std::vector<std::string> log;
    alerts.setLogger([&](const std::string& l) { log.push_back(l); });
    alerts.setDefaultAnswer(1);
    AlertRequest a{"Title", "Message", {"Cancel", "OK"}};
    alerts.queueAnswer(0);
    alerts.queueAnswer(7);
    EXPECT_EQ(alerts.show(a), 0);
    EXPECT_EQ(alerts.show(a), 1); // clamped into the buttons
    EXPECT_EQ(alerts.show(a), 1); // the setting
    EXPECT_EQ(alerts.show(AlertRequest{"t", "m", {}}), 0);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "alert \"Title\": Message -> Cancel");
    EXPECT_EQ(alerts.shown(), 4);
}

} // namespace
} // namespace qelhost

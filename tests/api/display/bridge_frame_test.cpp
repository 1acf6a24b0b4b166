// The document class and the frame phases in the order a frame runs them.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using FrameOrderTest = BridgeFixture;

TEST_F(FrameOrderTest, ConstructorFrameScriptsAndBroadcastsRunInFrameOrder) {
    startCore();
    loadMovie("FrameOrder");
    frames(4);
    EXPECT_EQ(joined(),
              "ctor\n"
              "frameConstructed\n"
              "frame 1 script\n"
              "exitFrame\n"
              "enterFrame 1\n"
              "child enterFrame\n"
              "frameConstructed\n"
              "frame 2 script true\n"
              "exitFrame\n"
              "enterFrame 2\n"
              "child enterFrame\n"
              "frameConstructed\n"
              "exitFrame\n"
              "enterFrame 3\n"
              "child enterFrame\n"
              "frameConstructed\n"
              "frame 4 script\n"
              "exitFrame\n");
    EXPECT_EQ(host.invalid, 0);
}

// A timeline that stays on its frame (a one-frame movie, a stopped clip):
// enterFrame still comes every frame, the frame's script runs once.
TEST_F(FrameOrderTest, ATimelineThatStaysOnItsFrameRunsItsScriptOnce) {
    startCore();
    loadMovie("FrameOrder");
    for (int i = 0; i < 3; i++) {
        core->frame(1);
        host.now += frameMs;
        core->runTimers();
    }
    EXPECT_EQ(joined(),
              "ctor\n"
              "frameConstructed\n"
              "frame 1 script\n"
              "exitFrame\n"
              "enterFrame 1\n"
              "child enterFrame\n"
              "frameConstructed\n"
              "exitFrame\n"
              "enterFrame 1\n"
              "child enterFrame\n"
              "frameConstructed\n"
              "exitFrame\n");
}

} // namespace
} // namespace bridgeTest

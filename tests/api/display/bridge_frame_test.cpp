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

} // namespace
} // namespace bridgeTest

// Stage3D context requests where the host has no GPU context for them:
// the checks of requestContext3D, and the "error" event that answers every
// accepted request one timer phase later.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using Stage3DRequestsTest = BridgeFixture;

TEST_F(Stage3DRequestsTest, RequestsAreCheckedThenAnsweredWithError3702) {
    startCore();
    loadMovie("Stage3DRequests");
    frames(4);
    EXPECT_EQ(joined(),
              "no listener 3688 ArgumentError\n"
              "null mode 2007 TypeError\n"
              "unknown mode 2008 ArgumentError\n"
              "unknown profile 2008 ArgumentError\n"
              "first ok\n"
              "same again ok\n"
              "null profile is baseline ok\n"
              "other profile 3685 ArgumentError\n"
              "error 3702 'Error #3702: Context3D not available.' context null\n"
              "software ok\n"
              "error 3702 'Error #3702: Context3D not available.' context null\n"
              "opengles2 constrained ok\n"
              "error 3702 'Error #3702: Context3D not available.' context null\n"
              "x 8191 ok\n"
              "x 8192 2006 ArgumentError\n"
              "y -8192 ok\n"
              "y NaN 2006 ArgumentError\n"
              "x same ok\n"
              "at 8191 -8192 visible true\n"
              "done\n");
}

} // namespace
} // namespace bridgeTest

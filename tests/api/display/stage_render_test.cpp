// Stage.invalidate and the "render" broadcast through the host's frame loop:
// sent before the next render only after a request, once per listener on
// the stage, whatever the number of requests.
#include "tests/api/display/bridge_harness.h"
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(StageRender, RenderGoesOutOnlyAfterInvalidateOncePerListenerOnTheStage) {
    HostRun r = runMovieWithInput("StageRender", "", "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "exitFrame 2\n"
                     "render document frame 2 target true\n"
                     "render kid frame 2\n"
                     "exitFrame 3\n"
                     "render document frame 3 target true\n"
                     "exitFrame 4\n"
                     "render document frame 4 target true\n"
                     "exitFrame 5\n"
                     "done\n");
}

} // namespace
} // namespace bridgeTest

// Pointer drags of script through the host program's input script:
// Sprite.startDrag within bounds and with lock-centre, stopDrag, and the
// drop target each drag leaves.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputDrag, BoundsLockCentreAndDropTargets)
{
    HostRun r = runMovieWithInput("input_Drag",
                                  "100 mouse down 60 60\n"
                                  "120 mouse move 160 90\n"
                                  "140 mouse move 400 200\n"
                                  "160 mouse move 350 100\n"
                                  "180 mouse up 350 100\n"
                                  "300 mouse down 60 210\n"
                                  "320 mouse move 120 250\n"
                                  "340 mouse up 120 250\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "before any drag: null\n"
                     "drag a: a 50,50 b 50,200\n"
                     // 100 right and 30 down.
                     "move 160,90: a 150,80 b 50,200\n"
                     // 240 right and 110 down, held at y 100.
                     "move 400,200: a 390,100 b 50,200\n"
                     // From there 50 left and 100 up.
                     "move 350,100: a 340,0 b 50,200\n"
                     "drop a on zone: a 340,0 b 50,200\n"
                     // b's origin jumps to the pointer.
                     "drag b (lock centre): a 340,0 b 60,210\n"
                     "move 120,250: a 340,0 b 120,250\n"
                     "drop b on null: a 340,0 b 120,250\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

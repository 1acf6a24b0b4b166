// Touch drags through the host program's input script: each finger drags
// its own box by the drag rules (bounds in the parent's pixels, ordered and
// cut to whole pixels; lock-centre), carried by the finger's moves and its
// end, until the script stops it.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputTouchDrag, EachFingerDragsItsOwnBoxUntilStopped)
{
    HostRun r = runMovieWithInput("input_TouchDrag",
                                  "50 touch down 0 100 100\n"
                                  "60 touch down 1 350 100\n"
                                  "100 touch move 0 200 120\n"
                                  "120 touch move 1 360 130\n"
                                  "150 touch move 0 130 110\n"
                                  "170 touch move 1 390 150\n"
                                  "200 touch up 0 140 110\n"
                                  "250 touch up 1 390 150\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "untracked point: a 50,50 b 300,50\n"
                     // Not locked: a stays until the finger moves.
                     "begin 0: a 50,50 b 300,50\n"
                     // Locked: b's corner jumps to the finger.
                     "begin 1: a 50,50 b 350,100\n"
                     // 100 right and 20 down, held at the bounds' corner 120,40.
                     "move 0: a 120,40 b 350,100\n"
                     "move 1: a 120,40 b 360,130\n"
                     // From the clamped place: 70 left and 10 up.
                     "move 0: a 50,30 b 360,130\n"
                     // b's drag was stopped: it stays.
                     "move 1: a 50,30 b 360,130\n"
                     // The finger's end carries a too.
                     "end 0: a 60,30 b 360,130\n"
                     "end 1: a 60,30 b 360,130\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

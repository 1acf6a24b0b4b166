// Hit testing in a movie: hitTestPoint over a grid against the movie's own
// float reference (a rotated and scaled card, a masked box, a scrollRect),
// then the pointer's targets and local points at a few of those places
// through the host program's input script.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputHitTable, RotatedScaledMaskedAndScrolledObjects)
{
    HostRun r = runMovieWithInput("input_HitTable",
                                  // The card's corner region, inside it once turned.
                                  "100 mouse down 230 140\n"
                                  "110 mouse up 230 140\n"
                                  // The masked box, outside its mask: nothing there.
                                  "200 mouse down 60 330\n"
                                  "210 mouse up 60 330\n"
                                  "300 mouse down 90 330\n"
                                  "310 mouse up 90 330\n"
                                  // Through the scrollRect: the gap, then the second bar.
                                  "400 mouse down 355 320\n"
                                  "410 mouse up 355 320\n"
                                  "500 mouse down 400 320\n"
                                  "510 mouse up 400 320\n"
                                  // Past the rectangle's edge, where the bar would be unscrolled.
                                  "600 mouse down 500 320\n"
                                  "610 mouse up 500 320\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "checked 26860, inside 492, wrong 0\n"
                     "click card local 30.7,26.2\n"
                     "click stage local 60,330\n"
                     "click masked local 40,30\n"
                     "click stage local 355,320\n"
                     // Local points are in the scrolled content: 400 - 350 + 50.
                     "click scrolled local 100,20\n"
                     "click stage local 500,320\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

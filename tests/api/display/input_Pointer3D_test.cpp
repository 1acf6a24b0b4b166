// Presses through the host program's input script on a 3D card: the
// pointer's target is found in the card's projected plane. The points are
// those of the picture test's table (its float reference puts the first,
// fourth and sixth inside the card, the others outside, though inside the
// box of the card's flattened 2D matrix for the second, third and fifth);
// the local points are the reference's plane points to a tenth.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputPointer3D, PressesFindTheProjectedCard)
{
    HostRun r = runMovieWithInput("input_Pointer3D",
                                  "100 mouse down 160 120\n150 mouse up 160 120\n"
                                  "200 mouse down 120 100\n250 mouse up 120 100\n"
                                  "300 mouse down 200 140\n350 mouse up 200 140\n"
                                  "400 mouse down 185 100\n450 mouse up 185 100\n"
                                  "500 mouse down 215 120\n550 mouse up 215 120\n"
                                  "600 mouse down 135 145\n650 mouse up 135 145\n"
                                  "700 mouse down 250 200\n750 mouse up 250 200\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ready\n"
                     "down card at 160,120 local 2.8,1.8\n"
                     "down stage at 120,100\n"
                     "down stage at 200,140\n"
                     "down card at 185,100 local 30.8,-23.6\n"
                     "down stage at 215,120\n"
                     "down card at 135,145 local -23.9,34.4\n"
                     "down stage at 250,200\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

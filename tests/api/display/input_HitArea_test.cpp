// A sprite's hitArea takes the pointer in place of the sprite's own shapes:
// a hidden hit area on the display list, one on no list (standing in stage
// space), and the sprite's own box again once the hit area is cleared.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputHitArea, TheHitAreaTakesThePointerForItsSprite)
{
    HostRun r = runMovieWithInput("input_HitArea",
                                  "100 mouse down 25 25\n"
                                  "110 mouse up 25 25\n"
                                  "200 mouse down 225 225\n"
                                  "210 mouse up 225 225\n"
                                  "300 mouse down 340 110\n"
                                  "310 mouse up 340 110\n"
                                  "400 mouse down 125 25\n"
                                  "410 mouse up 125 25\n"
                                  "500 mouse down 25 25\n"
                                  "510 mouse up 25 25\n"
                                  "600 mouse down 225 225\n"
                                  "610 mouse up 225 225\n"
                                  "700 mouse down 310 120\n"
                                  "710 mouse up 310 120\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hitArea true true buttonMode true useHandCursor true\n"
                     "a Shape 1034, kept true\n"
                     // a's own box no longer takes the pointer; the document's drawing holds it.
                     "down 25,25 doc\n"
                     // The hidden hit area on the list stands for a.
                     "down 225,225 a\n"
                     // The hit area on no list, scaled 2 from (300, 100) in stage space.
                     "down 340,110 b\n"
                     "down 125,25 doc\n"
                     // Cleared: a's own box again, and its old hit area is nothing.
                     "down 25,25 a\n"
                     "down 225,225 stage\n"
                     "down 310,120 b\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

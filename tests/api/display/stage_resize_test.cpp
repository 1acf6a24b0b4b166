// The stage against the host's view: resize lines of the input script change
// the view, "noScale" content sees the view's size and hears "resize"; the
// pointer's position in objects' spaces and the objects under a point.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(StageResize, NoScaleFollowsTheViewAndPointerQueriesSeeTheObjects)
{
    HostRun r = runMovieWithInput("StageResize",
                                  "50 resize 400 300\n"
                                  "100 resize 400 300\n"
                                  "150 resize 401 300\n"
                                  "200 mouse move 150 100\n"
                                  "250 mouse move 235 77\n"
                                  "300 mouse move 400 290\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              // Before any layout both modes read the movie's size.
              "showAll 550x400\n"
              "noScale 550x400 align TL\n"
              "resize 400x300 target true bubbles false\n"
              // The same size again: nothing; one pixel more: once.
              "resize 401x300 target true bubbles false\n"
              "showAll again 550x400\n"
              "resize 401x300 target true bubbles false\n"
              "noScale again 401x300\n"
              // mouseX/mouseY through each object's concatenated matrix; the
              // off-list sprite has only its own.
              "move 150,100: stage 150,100 doc 150,100 panel 50,50 knob -35,30 offList 140,100\n"
              "  under stage panel,a,b panel panel,a,b knob  offList  inaccessible false\n"
              "move 235,77: stage 235,77 doc 235,77 panel 135,27 knob 7.5,7 offList 225,77\n"
              "  under stage panel,knob,dot panel panel,knob,dot knob knob,dot offList  inaccessible false\n"
              "move 400,290: stage 400,290 doc 400,290 panel 300,240 knob 90,220 offList 390,290\n"
              "  under stage  panel  knob  offList  inaccessible false\n"
              "null point 2007\n"
              "null point 2007\n"
              "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

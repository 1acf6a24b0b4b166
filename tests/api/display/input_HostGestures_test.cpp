// Two-finger gestures through the host program's input script: the movie
// chooses gesture input in its constructor, before the host has made its
// stage input, and hears the pinch and pan that two touch points make.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputGestures, TwoFingersPinchAndPanInTheModeChosenBeforeInputExisted)
{
    HostRun r = runMovieWithInput("input_Gestures",
                                  "50 touch down 0 100 100\n"
                                  "60 touch down 1 200 100\n"
                                  "100 touch move 1 300 100\n"
                                  "150 touch move 0 150 100\n"
                                  "200 touch up 1 300 100\n"
                                  "250 touch up 0 150 100\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    // Apart from 100 to 200 pixels, then 150: scales 2 and 0.75; the middle
    // moves 50 and then 25 pixels. No touch events in gesture mode; the
    // first finger alone is the pointer.
    EXPECT_EQ(r.out, "mode gesture\n"
                     "mouseDown at 50,50\n"
                     "gestureZoom begin on pad at 150,50 scale 2,2 offset 0,0\n"
                     "gesturePan begin on pad at 150,50 scale 1,1 offset 50,0\n"
                     "gestureZoom update on pad at 175,50 scale 0.75,0.75 offset 0,0\n"
                     "gesturePan update on pad at 175,50 scale 1,1 offset 25,0\n"
                     "gestureZoom end on pad at 175,50 scale 1,1 offset 0,0\n"
                     "gesturePan end on pad at 175,50 scale 1,1 offset 0,0\n"
                     "mouseUp at 100,50\n"
                     "click at 100,50\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

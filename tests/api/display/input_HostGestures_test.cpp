// Two-finger gestures through the host program's input script: the movie
// chooses gesture input in its constructor, before the host has made its
// stage input, and hears the pinch that two touch points make.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputGestures, TwoFingersPinchInTheModeChosenBeforeInputExisted)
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
    // The second finger's 100-point move starts the gesture; the spread
    // (100 points more) is a zoom, so no pan: scale 2, then the change to
    // 150 apart, 1.5 - 2 + 1 = 0.5; the point is the middle of where the
    // fingers went down. No touch events in gesture mode; the first finger
    // alone is the pointer.
    EXPECT_EQ(r.out, "mode gesture\n"
                     "mouseDown at 50,50\n"
                     "gestureZoom begin on pad at 100,50 scale 2,2 offset 0,0\n"
                     "gestureZoom update on pad at 100,50 scale 0.5,0.5 offset 0,0\n"
                     "gestureZoom end on pad at 100,50 scale 1,1 offset 0,0\n"
                     "mouseUp at 100,50\n"
                     "click at 100,50\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

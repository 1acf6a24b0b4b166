// The soft keyboard through the host program's input script: raised by a tap
// into an input field and by script for an object that needs it, lowered by
// a tap elsewhere and by the user; the stage view pans so that the edited
// object (or its area of interest) stays above the keyboard. The host logs
// each change of the keyboard with the pan.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputSoftKeyboard, RaisedLoweredAndPannedByTapsScriptAndUser)
{
    HostRun r = runMovieWithInput("input_SoftKeyboard",
                                  // The field: the keyboard comes up.
                                  "100 mouse down 50 310\n"
                                  "110 mouse up 50 310\n"
                                  "200 mouse down 350 360\n"
                                  "210 mouse up 350 360\n"
                                  "300 mouse down 350 360\n"
                                  "310 mouse up 350 360\n"
                                  // The pad asks by script; the user closes it.
                                  "400 mouse down 350 40\n"
                                  "410 mouse up 350 40\n"
                                  "500 keyboard hide\n"
                                  // Asked again with an area of interest low on the stage.
                                  "600 mouse down 350 40\n"
                                  "610 mouse up 350 40\n"
                                  "700 mouse down 350 360\n"
                                  "710 mouse up 350 360\n"
                                  // A listener prevents it.
                                  "800 mouse down 350 40\n"
                                  "810 mouse up 350 40\n"
                                  "900 mouse down 350 360\n"
                                  "910 mouse up 350 360\n",
                                  "done", 10, {"logs/hostevents.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stage 550x400 rect 0,0,0,0\n"
              // A text field ignores needsSoftKeyboard.
              "needs: field false pad true low false\n"
              "same rect object: true\n"
              "click field at stage 50,310 focus field\n"
              "softKeyboardActivating at field related field userTriggered cancelable rect 0,0,0,0\n"
              // The lower half of the view (at most 216 pixels).
              "softKeyboardActivate at field related field userTriggered rect 0,200,550,200\n"
              "click low at stage 350,360 focus null\n"
              "softKeyboardDeactivate at field related null contentTriggered rect 0,0,0,0\n"
              "click low at stage 350,360 focus null\n"
              "click pad at stage 350,40 focus null\n"
              "low asks: false focus null\n"
              "softKeyboardActivating at pad related pad contentTriggered cancelable rect 0,0,0,0\n"
              "softKeyboardActivate at pad related pad contentTriggered rect 0,200,550,200\n"
              "pad asks: true focus pad rect 0,200,550,200\n"
              "softKeyboardDeactivate at pad related pad userTriggered rect 0,0,0,0\n"
              "click pad at stage 350,40 focus pad\n"
              "low asks: false focus pad\n"
              "softKeyboardActivating at pad related pad contentTriggered cancelable rect 0,0,0,0\n"
              "softKeyboardActivate at pad related pad contentTriggered rect 0,200,550,200\n"
              "pad asks: true focus pad rect 0,200,550,200\n"
              "click low at stage 350,360 focus pad\n"
              "softKeyboardDeactivate at pad related pad contentTriggered rect 0,0,0,0\n"
              "click pad at stage 350,40 focus pad\n"
              "low asks: false focus pad\n"
              // Prevented: by script, then by the release's own attempt.
              "softKeyboardActivating at pad related null contentTriggered cancelable rect 0,0,0,0\n"
              "pad asks: false focus pad rect 0,0,0,0\n"
              "softKeyboardActivating at pad related null userTriggered cancelable rect 0,0,0,0\n"
              "click low at stage 350,360 focus pad\n"
              "done\n")
        << r.err;
    std::string shown;
    std::istringstream events(r.files["logs/hostevents.txt"]);
    for (std::string line; std::getline(events, line);)
        if (line.find("soft keyboard") != std::string::npos)
            shown += line.substr(line.find("soft keyboard")) + "\n";
    EXPECT_EQ(shown,
              // The field at 300 centred above the keyboard, held at 400 - 200.
              "soft keyboard up 0,200,550,200 pan 200\n"
              "soft keyboard down\n"
              // The pad is in view.
              "soft keyboard up 0,200,550,200 pan 0\n"
              "soft keyboard down\n"
              // Its area of interest at 350 is not.
              "soft keyboard up 0,200,550,200 pan 200\n"
              "soft keyboard down\n");
}

} // namespace
} // namespace bridgeTest

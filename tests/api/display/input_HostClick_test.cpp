// A click through the host program's input script: the movie draws a panel
// and a scaled knob with Graphics and traces the mouse events it hears; the
// empty stage is the stage's own target, above the document.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputClick, ScriptDrawnSpritesHearTheClickAndTheRollChains)
{
    HostRun r = runMovieWithInput("input_HostClick",
                                  "50 mouse move 20 20\n"
                                  "100 mouse move 150 70\n"
                                  "150 mouse move 140 80\n"
                                  "200 mouse down 140 80\n"
                                  "250 mouse up 140 80\n"
                                  "300 mouse move 110 60\n"
                                  "350 mouse down 400 300\n"
                                  "400 mouse up 400 300\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ready\n"
                     // The empty stage: the stage is the target, the document hears nothing.
                     "mouseOver stage at stage local 20,20 stage 20,20\n"
                     // Onto the knob (scaled 2 inside the panel): both roll over, innermost first.
                     "mouseOut stage at stage local 150,70 stage 150,70 related knob\n"
                     "rollOver knob related stage\n"
                     "rollOver panel related stage\n"
                     "mouseOver knob at doc local 15,0 stage 150,70 related stage\n"
                     "mouseDown knob at doc local 10,10 stage 140,80\n"
                     "mouseUp knob at doc local 10,10 stage 140,80\n"
                     "click knob at doc local 10,10 stage 140,80\n"
                     // Onto the panel only: the knob rolls out, the panel stays rolled over.
                     "mouseOut knob at doc local -5,-10 stage 110,60 related panel\n"
                     "rollOut knob related panel\n"
                     "mouseOver panel at doc local 10,10 stage 110,60 related knob\n"
                     // Off everything: a click on the empty stage.
                     "mouseOut panel at doc local 300,250 stage 400,300 related stage\n"
                     "rollOut panel related stage\n"
                     "mouseOver stage at stage local 400,300 stage 400,300 related panel\n"
                     "mouseDown stage at stage local 400,300 stage 400,300\n"
                     "mouseUp stage at stage local 400,300 stage 400,300\n"
                     "click stage at stage local 400,300 stage 400,300\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

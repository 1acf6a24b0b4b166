// Bad input through the host program's input script: presses whose target
// goes away (a removed parent, an unloaded movie), touch lines for points
// that never began and key codes outside the key tables are handled
// quietly; the run goes on to its end.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostInputBadInput, GoneTargetsUnloadedMoviesStrayPointsAndKeys)
{
    HostRun r = runMovieWithInput("input_BadInput",
                                  "100 mouse down 70 70\n"
                                  "110 mouse move 75 75\n"
                                  "120 mouse up 75 75\n"
                                  "1000 mouse down 220 70\n"
                                  "1010 mouse move 225 75\n"
                                  "1020 mouse up 225 75\n"
                                  "1100 touch move 5 10 10\n"
                                  "1110 touch up 7 10 10\n"
                                  "1120 touch down 8 400 300\n"
                                  "1130 touch up 8 400 300\n"
                                  "1200 key down 0\n"
                                  "1210 key up 0\n"
                                  "1220 key down 65535\n"
                                  "1230 key up 65535\n"
                                  "1240 key down 300\n"
                                  "1250 key up 300\n"
                                  "1300 key down 13\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "child loaded\n"
                     "mouseOver at inner\n"
                     "down inner, its parent removed\n"
                     // The release finds the stage; the press's target is gone, so no click.
                     "mouseOver at stage\n"
                     "mouseUp at stage\n"
                     "mouseOver at loader\n"
                     "down loader, unloaded\n"
                     "mouseOver at stage\n"
                     "mouseUp at stage\n"
                     // Points that never began are dropped; one that did is heard.
                     "touchBegin 8\n"
                     // The primary point is the pointer too.
                     "mouseUp at stage\n"
                     "click at stage\n"
                     "touchEnd 8\n"
                     // A code outside the key tables is the character of that code.
                     "keyDown 0 char 0\n"
                     "keyDown 65535 char 65535\n"
                     "keyDown 300 char 300\n"
                     "keyDown 13 char 13\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

// Clipboards and menus in the host program: the movie input_Clipboard works
// private clipboards through their formats, transfer modes, deferred
// handlers and errors, reads the menus' fixed answers, and on a click reads
// what the input script pasted into the general clipboard.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostClipboardMovie, PrivateAndGeneralClipboardsAndTheMenus)
{
    HostRun r = runMovieWithInput("input_Clipboard",
                                  "50 paste hello   world\n"
                                  "100 mouse down 300 300\n"
                                  "150 mouse up 300 300\n",
                                  "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "new: formats [] text false promises false\n"
                     "text true reads abc formats [qel:text]\n"
                     // Taken, but this device keeps text only.
                     "html true reads null formats [qel:text]\n"
                     "custom true clone null original null\n"
                     "unmapped system format false promise list false\n"
                     "another private one reads null\n"
                     "mode: Illegal value for transferMode: sideways\n"
                     "a text read never looks at the mode: abc\n"
                     // The handler runs on every read; a failing one leaves the last text.
                     "deferred: made 1, made 2\n"
                     "after a failing handler: made 2\n"
                     "null format: 2007\n"
                     "null data: 2007\n"
                     // Cleared text is empty text: the format stays, the read finds nothing.
                     "cleared: 'null' formats [qel:text]\n"
                     "general is one object true, reads before the paste null\n"
                     "menus false false add null index -1 items 0 selectAll false caption null "
                     "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]\n"
                     "menuItemSelect true true\n"
                     "pasted: hello   world formats [qel:text]\n"
                     "general now copied\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

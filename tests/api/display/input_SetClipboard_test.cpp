// System.setClipboard in the host program: the text reaches the host's
// general clipboard, where Clipboard.generalClipboard reads it.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostSetClipboard, TextReachesTheGeneralClipboard)
{
    HostRun r = runMovieWithInput("input_SetClipboard", "", "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "null: 2007\n"
                     "general: copied \xc3\xa9 text\n"
                     // Empty text stays text; a read of it finds nothing, as after a clear.
                     "empty: 'null' formats [qel:text]\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

// System.setClipboard in the host program: the host's general clipboard,
// where Clipboard.generalClipboard reads, is left as it was.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostSetClipboard, TheGeneralClipboardIsLeftAsItWas)
{
    HostRun r = runMovieWithInput("input_SetClipboard", "", "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "null: 2007\n"
                     "general: kept\n"
                     "empty: 'kept' formats [qel:text]\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

// The context menu an interactive object keeps: the movie input_ContextMenu
// stores menus of both kinds, has values that are no menu refused, and
// clears it with undefined.
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

TEST(HostContextMenu, StoredTypedAndCleared)
{
    HostRun r = runMovieWithInput("input_ContextMenu", "", "done");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "new: null\n"
                     "context menu kept: true\n"
                     "native menu kept: true\n"
                     "refused 1034, kept true\n"
                     "refused 1034, kept true\n"
                     "refused 1034, kept true\n"
                     "undefined: null\n"
                     "others apart: null\n"
                     "done\n")
        << r.err;
}

} // namespace
} // namespace bridgeTest

// Security contexts per movie in the host program: a movie a Loader loaded
// acts under the sandbox and URL of its own address (its sandbox type, its
// relative loads, the network it is refused, its loader info's facts), and
// its uncaught errors travel its chain of loaders.
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

using loaderTest::bridgeMovie;
using loaderTest::writeFile;

TEST(LoaderSecurityTest, LoadedMovieActsUnderItsOwnContextAndItsErrorsClimbItsLoaders) {
    loaderTest::ScratchFolder dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    writeFile(dir.file("base.txt"), "file://" + dir.path() + "/\n");
    writeFile(dir.file("data.txt"), "of the root\n");
    writeFile(dir.file("sub/data.txt"), "of the child\n");
    writeFile(dir.file("sub/child.swf"), bridgeMovie("SecurityChild"));
    writeFile(dir.file("root.swf"), bridgeMovie("SecurityParent"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--clock real --seconds 20 --end-on-trace 'child: done' --trace root.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out,
              "root: sandbox application\n"
              "root: data of the root\n"
              "child: sandbox localWithFile, own url true\n"
              // The first frame's script throws before "init".
              "root capture frame script phase 1\n"
              "child heard frame script phase 2 at own info true\n"
              "loader heard frame script phase 3\n"
              "root heard frame script phase 3 target the child's info true\n"
              "Error: frame script\n"
              "root: child's info sameDomain false childAllowsParent true parentAllowsChild false\n"
              "root capture listener phase 1\n"
              "child heard listener phase 2 at own info true\n"
              "loader heard listener phase 3\n"
              "root heard listener phase 3 target the child's info true\n"
              "Error: listener\n"
              // Stopped at its target: nothing bubbles, the console still hears.
              "root capture stopped phase 1\n"
              "child heard stopped phase 2 at own info true\n"
              "Error: stopped\n"
              // Prevented by the root: no console line.
              "root capture prevented phase 1\n"
              "child heard prevented phase 2 at own info true\n"
              "loader heard prevented phase 3\n"
              "root heard prevented phase 3 target the child's info true\n"
              "child: still running\n"
              "child: data of the child\n"
              "child: network SecurityError 2028\n"
              "child: done\n")
        << run.err;
}

} // namespace

// The stage and the objects above a loaded movie belong to the movie that
// holds them: a local-with-file movie loaded by application content is
// refused the stage's layout (2070) and its loader as parent (2047), in the
// host program; the frame rate and its own objects stay open to it, and the
// owner keeps its stage as it was.
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loaderTest::bridgeMovie;
using loaderTest::writeFile;

TEST(StageOwnerTest, LoadedMovieOfAnotherSandboxIsRefusedTheOwnersObjects) {
    loaderTest::ScratchFolder dir;
    const std::string child = "file://" + dir.file("child.swf");
    writeFile(dir.file("where.txt"), child + "\n");
    writeFile(dir.file("child.swf"), bridgeMovie("StageOwnerChild"));
    writeFile(dir.file("root.swf"), bridgeMovie("StageOwnerRoot"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--clock real --seconds 10 --end-on-trace 'root: done' --trace root.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    const std::string stage = " SecurityError 2070\n";
    EXPECT_EQ(run.out, "child: sandbox localWithFile\n"
                       "child: own sprite's parent is me true\n"
                       "child: frameRate 24\n"
                       "child: stageWidth" + stage +
                       "child: stageHeight" + stage +
                       "child: scaleMode" + stage +
                       "child: scaleMode =" + stage +
                       "child: align" + stage +
                       "child: align =" + stage +
                       "child: parent SecurityError 2047\n"
                       "root: child's parent is the loader true, scaleMode showAll, stageWidth 550\n"
                       "root: done\n")
        << run.err;
}

} // namespace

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
    loaderTest::HostRun run = loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'root: done' --trace root.swf");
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
                       "child: frameRate =" + stage +
                       "child: quality" + stage +
                       "child: quality =" + stage +
                       "child: displayState" + stage +
                       "child: displayState =" + stage +
                       "child: fullScreenWidth" + stage +
                       "child: fullScreenSourceRect" + stage +
                       "child: stageFocusRect" + stage +
                       "child: showDefaultContextMenu =" + stage +
                       "child: mouseLock" + stage +
                       "child: color ffffffff\n"
                       "child: color =" + stage +
                       "child: numChildren" + stage +
                       "child: addChild" + stage +
                       "child: addEventListener" + stage +
                       "child: parent SecurityError 2047\n"
                       "root: child's parent is the loader true, scaleMode showAll, stageWidth 550, quality HIGH, frameRate 24, stage children 1\n"
                       "root: done\n")
        << run.err;
}

// The sandbox bridges between a movie and the one it loaded from another
// sandbox: each side sees its own object, the other a proxy that copies
// every value and runs methods on the exposing side.
TEST(SandboxBridgeTest, EachSideReachesTheOthersObjectOnlyThroughCopies) {
    loaderTest::ScratchFolder dir;
    const std::string child = "file://" + dir.file("child.swf");
    writeFile(dir.file("where.txt"), child + "\n");
    writeFile(dir.file("child.swf"), bridgeMovie("BridgeChild"));
    writeFile(dir.file("root.swf"), bridgeMovie("BridgeParent"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'parent: done' --trace root.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "parent: own bridge is itself true\n"
                       "child: sandbox localWithFile\n"
                       "child: greet hello child\n"
                       "child: shared copy 99, parent's now 1, list 1,2\n"
                       "child: writes change nothing true\n"
                       "child: keep returned a copy touched true\n"
                       "child: a method read alone hello again\n"
                       "child: parent's bridge 3206 true\n"
                       "child: a number 2004\n"
                       "child: own bridge is itself true\n"
                       "parent: child's version 3, has echo true, has nothing false\n"
                       "parent: echo gives a copy true, n 5, mine changed false, back changed true\n"
                       "parent: fail threw boom 77 true\n"
                       "parent: names echo,fail,version\n"
                       "parent: kept arguments are copies true, shared count 1, touched undefined\n"
                       "parent: done\n")
        << run.err;
}

} // namespace

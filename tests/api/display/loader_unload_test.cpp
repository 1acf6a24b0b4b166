// Loads that are unloaded free what they made: LoaderUnload loads the bytes
// of LoaderUnloadChild 200 times with unloadAndStop after each, and the
// loaded copies of its class and their contents, held weakly, are gone by
// the end (they were all kept before, each load's code context held for
// good). Run it under the sanitizer build too: a context freed while its
// code still ran would show there, and its frames leave other stale words on
// the stack (a stale word naming a broadcast's snapshot kept every load
// there). The root's loader info gives its bytes.
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoaderUnloadTest, UnloadedMoviesAndTheirCodeAreFreed) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("self.swf"),
                          loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/LoaderUnload.swf"));
    loaderTest::writeFile(dir.file("child.swf"),
                          loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/LoaderUnloadChild.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 120 --end-on-trace 'unload: done' --trace self.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "root bytes: FWS, length true, fresh copy true\n"
                       "unload: first made 1, content true\n"
                       "unload: 200 loads, classes and contents left: few\n"
                       "unload: done\n")
        << run.out << run.err;
}

// A movie that unloads its own Loader in its constructor: its root, never
// placed, is deleted with the script side after the stage's list went, and
// named that list until then (the teardown read the freed list).
TEST(LoaderUnloadTest, MovieUnloadingItsLoaderFromItsConstructorEndsCleanly) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("self.swf"),
                          loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/LoaderSelfUnload.swf"));
    loaderTest::writeFile(dir.file("child.swf"),
                          loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/LoaderSelfUnloadChild.swf"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--clock virtual --frames 12 --trace self.swf");
    EXPECT_EQ(run.rc, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("child: unloaded itself, parent null\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("parent: plays on, loader children 0\n"), std::string::npos) << run.out << run.err;
}

} // namespace

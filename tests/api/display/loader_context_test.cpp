// The root movie's loader info and LoaderContext in the host program:
// LoaderContexts reads its own loader info, a context's defaults, then
// load and loadBytes with contexts they refuse (each error in its order of
// checks), code loaded into the running code's own domain with context
// parameters, content placed under a requested parent, and many loads one
// after another.
#include "tests/api/display/loader_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loaderTest::readFile;
using loaderTest::writeFile;

TEST(LoaderContextTest, RootInfoFactsAndContextChecks) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderChild.swf"));
    writeFile(dir.file("contexts.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderContexts.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'contexts: done' --trace contexts.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    // Then seventy loads one after another, each in a code context of its
    // own (the child's class still comes from the running code's domain).
    std::string many;
    for (int made = 3; made < 73; made++)
        many += "child: constructed, made " + std::to_string(made) + "\n";
    // The root movie is application content: its url is app:/contexts.swf.
    // Every read of currentDomain and parentDomain is a new object, so the
    // movie's identity comparisons of domains are false.
    // The second load's fresh domain is a child of the running code's,
    // which holds the child's class by then: the parent's definition wins.
    EXPECT_EQ(run.out, "root: url app:/con.../contexts.swf, loaderURL same true\n"
                       "root: bytes true, swf 13, as 3, rate 24, size 550x400, type application/x-quellbarn-tevix\n"
                       "root: parameters 0, a fresh copy true, domain false, loader null\n"
                       "context: false null null null null onDemand true\n"
                       "jpeg context: 0.5 true true\n"
                       "fresh domain: null false false\n"
                       "load, policy null: 0 ArgumentError\n"
                       "load, policy other: 2008 ArgumentError\n"
                       "load, security domain: 2142 SecurityError\n"
                       "load, parent a loader: 2194 IllegalOperationError\n"
                       "load, numeric parameter: 2196 IllegalOperationError\n"
                       "loadBytes, security domain and policy file: 2114 IllegalOperationError\n"
                       "loadBytes, policy file: 2115 IllegalOperationError\n"
                       "loadBytes, policy other: 2008 ArgumentError\n"
                       "loadBytes, policy null: no error\n"
                       "loadBytes, context filled in: no error\n"
                       "filled in: domain's parent is the current one false\n"
                       "root: content is the document true\n"
                       "child: constructed, made 1\n"
                       "same domain: class seen here true, info's domain false, parameters same two, loaderURL true, "
                       "url true\n"
                       "child: constructed, made 2\n"
                       "requested parent: content under it true, loader children 0, its loader info the loader's true, "
                       "its own root true, holder's info the root's true\n"
                       "bridge, a number: 2004 ArgumentError\n"
                       "bridge, a string: 2004 ArgumentError\n"
                       "bridges: parent true hello over the bridge, child a function true\n"
                       "bridges cleared: null null\n"
                       "by definition: null null null\n" +
                           many +
                           "many: all loaded\n"
                           "contexts: done\n")
        << run.err;
}

} // namespace

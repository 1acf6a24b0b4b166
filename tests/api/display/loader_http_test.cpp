// Loader over HTTP in the host program, against the loopback HTTP peer of
// the network tests: a movie loaded by URL (directly and through a
// redirect) plays as one loaded from a file, with its status and progress;
// error statuses, cut transfers, answers that are no HTTP and data of no
// known type end in ioError.
#include "tests/api/display/loader_host.h"
#include "tests/net/net_peers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loaderTest::readFile;
using loaderTest::writeFile;

TEST(LoaderHttpTest, MoviesOverHttpAndTheirErrors) {
    ASSERT_GT(qelnettest::httpPeer().port(), 0);
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("peer.txt"), "http://127.0.0.1:" + std::to_string(qelnettest::httpPeer().port()) + "\n");
    writeFile(dir.file("child.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderChild.swf"));
    writeFile(dir.file("http.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderHttp.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'http: done' --trace http.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    // A redirected load's URL is where its data came from. A movie's
    // "init" follows its first frame's arrival; "httpStatus" comes as the
    // transfer ends, before "complete" or "ioError"; a stream that failed after it opened is 2036, one that
    // never opened 2035.
    EXPECT_EQ(run.out,
              "installed: ok\n"
              "direct: open\n"
              "direct: progress all/all\n"
              "child: constructed, made 1\n"
              "direct: init\n"
              "direct: httpStatus 200\n"
              "direct: complete\n"
              "direct: url <peer>/child.swf, the content's own true, bytes true true, hello from the child, swf 13, type "
              "application/x-quellbarn-tevix\n"
              "redirected: open\n"
              "redirected: progress all/all\n"
              "child: constructed, made 1\n"
              "redirected: init\n"
              "redirected: httpStatus 200\n"
              "redirected: complete\n"
              "redirected: url <peer>/child.swf, the content's own true, bytes true true, hello from the child, swf 13, type "
              "application/x-quellbarn-tevix\n"
              "missing: open\n"
              "missing: progress 10/10\n"
              "missing: httpStatus 404\n"
              "missing: ioError 2036 Error #2036: Load Never Completed. URL: <peer>/status/404\n"
              "missing: content null, children 0\n"
              "cut: open\n"
              "cut: progress some/1000\n"
              "cut: httpStatus 200\n"
              "cut: ioError 2036 Error #2036: Load Never Completed. URL: <peer>/close-early\n"
              "cut: content null, children 0\n"
              "not http: open\n"
              "not http: httpStatus 0\n"
              "not http: ioError 2036 Error #2036: Load Never Completed. URL: <peer>/garbage\n"
              "not http: content null, children 0\n"
              "unknown: open\n"
              "unknown: progress 100/100\n"
              "unknown: httpStatus 200\n"
              "unknown: complete\n"
              "unknown: ioError 2124 Error #2124: Loaded file is an unknown type. URL: <peer>/bytes/100\n"
              "unknown: content null, children 0\n"
              "http: done\n")
        << run.err;
}

} // namespace

// LoaderContext.checkPolicyFile in the host program against the loopback
// HTTP peer, reached as 127.0.0.1 and as localhost: a movie of the first
// name loads pictures from the second, which loads without a policy file;
// their pixels (Loader.content, LoaderInfo.content, the Bitmap through
// Loader.getChildAt, BitmapData.draw, childAllowsParent, LoaderInfo.bytes)
// are refused with 2122 when no policy file was asked for, with 2123 when
// the policy files refuse, and granted once a policy file asked for grants
// them. Pixels of its own host are always granted.
#include "tests/api/display/loader_host.h"
#include "tests/net/net_peers.h"
#include "tests/support/JpegWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoaderPolicyTest, CheckPolicyFileDecidesWhoReadsAnotherDomainsPixels) {
    ASSERT_GT(qelnettest::httpPeer().port(), 0);
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("peer.txt"), "http://127.0.0.1:" + std::to_string(qelnettest::httpPeer().port()) + "\n");
    loaderTest::writeFile(dir.file("pic.jpg"), qeltest::writeJpeg(8, 8, 3, false, 95, [](int, int, int c) {
                              return c == 0 ? 255 : 0;
                          }));
    loaderTest::writeFile(dir.file("reader.swf"), loaderTest::bridgeMovie("PolicyPixelsChild"));
    loaderTest::writeFile(dir.file("root.swf"), loaderTest::bridgeMovie("PolicyPixels"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'pixels: done' --trace root.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out,
              "closed, no check: content 2122, info.content 2122, getChildAt 2122, draw 2122, childAllowsParent false, "
              "bytes false securityError 2121\n"
              "closed, checked: content 2123, info.content 2123, getChildAt 2123, draw 2123, childAllowsParent false, "
              "bytes false securityError 2121\n"
              "open, checked: content true, info.content true, getChildAt true, draw red, childAllowsParent true, bytes true\n"
              "open, no check: content 2122, info.content 2122, getChildAt 2122, draw 2122, childAllowsParent false, "
              "bytes false securityError 2121\n"
              "own host: content true, info.content true, getChildAt true, draw red, childAllowsParent true, bytes true\n"
              "pixels: done\n")
        << run.err;
}

} // namespace

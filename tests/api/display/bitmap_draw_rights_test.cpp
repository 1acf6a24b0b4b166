// BitmapData.draw checks that the calling code may read every object it
// draws, in the host program against the loopback HTTP peer: a movie loaded
// over HTTP (DrawRightsChild) may draw a picture loaded from its own host
// but not one a policy file let it load from another host name of the peer
// (SecurityError 2122), nor itself once it holds that picture;
// the application content that loaded it may draw it all (DrawRights).
#include "tests/api/display/loader_host.h"
#include "tests/net/net_peers.h"
#include "tests/support/JpegWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BitmapDrawRightsTest, PixelsOfAnotherDomainCannotBeDrawn) {
    ASSERT_GT(qelnettest::httpPeer().port(), 0);
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("peer.txt"), "http://127.0.0.1:" + std::to_string(qelnettest::httpPeer().port()) + "\n");
    loaderTest::writeFile(dir.file("pic.jpg"), qeltest::writeJpeg(8, 8, 3, false, 95, [](int, int, int c) {
                              return c == 0 ? 255 : 0;
                          }));
    // Lets the drawer load the picture by the other name; reading its pixels
    // is another matter.
    loaderTest::writeFile(dir.file("crossdomain.xml"),
                          std::string("<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>"));
    loaderTest::writeFile(dir.file("drawer.swf"), loaderTest::bridgeMovie("DrawRightsChild"));
    loaderTest::writeFile(dir.file("rights.swf"), loaderTest::bridgeMovie("DrawRights"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'rights: done' --trace rights.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "same host loader: drawn, red true\n"
                       "other host loader: 2122 SecurityError\n"
                       "whole drawer: 2122 SecurityError\n"
                       "drawer: done\n"
                       "root draws the drawer: allowed\n"
                       "rights: done\n")
        << run.err;
}

} // namespace

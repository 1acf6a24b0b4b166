// Cross-scripting between movies of two origins in the host program, over
// the loopback HTTP peer reached as 127.0.0.1 and as localhost: content of
// the other origin, its loader info's content and domain, and the
// container operations that hand out its root (getChildAt,
// removeChildAt: SecurityError 2047) are refused until that movie allows
// the first origin, and its uncaught errors reach only the loaders that
// may script it.
#include "tests/api/display/loader_host.h"
#include "tests/net/net_peers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loaderTest::bridgeMovie;
using loaderTest::writeFile;

TEST(LoaderCrossDomainTest, OtherOriginsAreReachedOnlyOnceTheyAllowIt) {
    ASSERT_GT(qelnettest::httpPeer().port(), 0);
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("peer.txt"), "http://127.0.0.1:" + std::to_string(qelnettest::httpPeer().port()) + "\n");
    writeFile(dir.file("policy.xml"), "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>");
    writeFile(dir.file("a.swf"), bridgeMovie("CrossA"));
    writeFile(dir.file("b.swf"), bridgeMovie("CrossB"));
    writeFile(dir.file("root.swf"), bridgeMovie("CrossRoot"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'a: done' --trace root.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out,
              "root: allowDomain 3207\n"
              "a: sandbox remote\n"
              "a: allowDomain() 2001\n"
              "b: sandbox remote\n"
              // Nobody outside b may script it: its own info alone hears.
              "b's info heard b frame script\n"
              "Error: b frame script\n"
              "b: sameDomain false childAllowsParent false parentAllowsChild false\n"
              "b: Loader.content 2193\n"
              "b: LoaderInfo.content 2193\n"
              "b: LoaderInfo.applicationDomain 2119\n"
              "b: getChildAt 2047\n"
              "b-allow: sandbox remote\n"
              "b-allow's info heard b-allow frame script\n"
              "b-allow's loader heard b-allow frame script\n"
              "a's info heard b-allow frame script\n"
              "root's loader heard b-allow frame script\n"
              "root heard b-allow frame script\n"
              "b-allow: sameDomain false childAllowsParent true parentAllowsChild false\n"
              "b-allow: Loader.content no error\n"
              "b-allow: LoaderInfo.content no error\n"
              "b-allow: LoaderInfo.applicationDomain no error\n"
              "b-allow: getChildAt no error\n"
              // b once more, into a Sprite of a's: the content is not the
              // loader's child, and the Sprite's child operations that
              // hand out or remove b's root are refused.
              "b: sandbox remote\n"
              "b's info heard b frame script\n"
              "Error: b frame script\n"
              "b-held: sameDomain false childAllowsParent false parentAllowsChild false\n"
              "b-held: Loader.content 2193\n"
              "b-held: LoaderInfo.content 2193\n"
              "b-held: LoaderInfo.applicationDomain 2119\n"
              "b-held: getChildAt 2006\n"
              "b-held: holder.getChildAt 2047\n"
              "b-held: holder.removeChildAt 2047\n"
              "b-held: holder.swapChildrenAt no error\n"
              "b-held: holder.numChildren 1\n"
              "a: own child no error\n"
              "a: off-list child no error\n"
              "a: done\n")
        << run.err;
}

} // namespace

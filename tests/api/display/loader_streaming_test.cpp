// A movie loaded by URL is fed to its player as its bytes arrive, over the
// loopback HTTP peer sending it in pieces some time apart (the movie
// installs the documents there): its first frame
// is constructed and "init" sent before the rest is in, framesLoaded rises
// with the progress events, and "complete" comes with the end; a transfer
// cut after the first frame ends in ioError 2036 with the content kept, a
// packed movie whose body is damaged in ioError 2124 without content.
#include "tests/api/display/loader_host.h"
#include "tests/net/net_peers.h"
#include "tests/player/movie/movie_TestMovies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

namespace tags = qeltest::tags;
namespace movietags = qeltest::movietags;

using loaderTest::readFile;
using loaderTest::writeFile;

// Frames 2 and 3 each follow a 3000-byte binary block, so that with pieces
// of 3000 bytes every frame arrives in a piece of its own (the cut transfer's
// 4000 bytes hold two frames).
std::vector<uint8_t> childMovie() {
    std::string abc = readFile(std::string(BRIDGE_MOVIES) + "/LoaderStreamingChild.abc");
    qeltest::SwfMovie m(13);
    m.tag(tags::kFileAttributes, qeltest::fileAttributesBody(0x08));
    m.tag(movietags::kDoABC2,
          qeltest::doAbc2Body(1, "LoaderStreamingChild", std::vector<uint8_t>(abc.begin(), abc.end())));
    m.tag(movietags::kSymbolClass, qeltest::symbolClassBody({{0, "LoaderStreamingChild"}}));
    m.showFrame();
    for (uint16_t id = 1; id <= 2; id++) {
        std::vector<uint8_t> block{uint8_t(id), 0, 0, 0, 0, 0};
        block.resize(3000, 0x5A);
        m.tag(87, block);
        m.showFrame();
    }
    return m.build();
}

TEST(LoaderStreamingTest, ChildPlaysWhileItsBytesArrive) {
    ASSERT_GT(qelnettest::httpPeer().port(), 0);
    std::vector<uint8_t> child = childMovie();
    ASSERT_LT(child.size() - 6000, size_t(3000)) << "the first frame must fit the first piece";
    std::vector<uint8_t> damaged{'C', 'W', 'S', 13, 0, 0x10, 0, 0};
    damaged.resize(400, 0xEE);
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), child);
    writeFile(dir.file("damaged.swf"), damaged);
    writeFile(dir.file("peer.txt"), "http://127.0.0.1:" + std::to_string(qelnettest::httpPeer().port()) + "\n");
    writeFile(dir.file("parent.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderStreaming.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'parent: done' --trace parent.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    const std::string total = std::to_string(child.size());
    EXPECT_EQ(run.out, "installed: ok ok ok\n"
                       "streamed: open\n"
                       "child: constructed at frame 1, frames loaded 1 of 3\n"
                       "child: frame 1 plays, frames loaded 1\n"
                       "streamed: init, frames loaded 1 of 3, bytes partly in\n"
                       "streamed: progress, frames loaded 2, bytes all false\n"
                       "streamed: progress, frames loaded 3, bytes all true\n"
                       "streamed: complete, frames loaded 3, bytes " +
                           total + "/" + total +
                           "\n"
                           "streamed: the child played to frame 3\n"
                           "cut: open\n"
                           "child: constructed at frame 1, frames loaded 1 of 3\n"
                           "child: frame 1 plays, frames loaded 1\n"
                           "cut: init, frames loaded 1 of 3, bytes partly in\n"
                           "cut: progress, frames loaded 2, bytes all false\n"
                           "cut: ioError 2036, content true, inited true\n"
                           "damaged: open\n"
                           "damaged: ioError 2124, content false, inited false\n"
                           "parent: done\n")
        << run.err;
}

// Loads that end while their bytes still arrive: a close before the first
// frame, an unloadAndStop after it, and the player shutting down with one
// load stuck before its first frame and one playing on. Each ends quietly,
// and under the sanitizer build the host runs with leak detection on, so a
// child movie or stream left behind at the end fails the run.
TEST(LoaderStreamingTest, LoadsEndingPartWayLeaveNothingBehind) {
    ASSERT_GT(qelnettest::httpPeer().port(), 0);
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), childMovie());
    writeFile(dir.file("peer.txt"), "http://127.0.0.1:" + std::to_string(qelnettest::httpPeer().port()) + "\n");
    writeFile(dir.file("parent.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderStreamingEnd.swf"));
    std::string environment;
#if defined(__SANITIZE_ADDRESS__)
    const char* own = std::getenv("ASAN_OPTIONS");
    environment = "ASAN_OPTIONS='" + std::string(own && *own ? std::string(own) + ":" : "") + "detect_leaks=1'";
#endif
    loaderTest::HostRun run = loaderTest::runHost(
        dir, "--clock real --seconds 50 --end-on-trace 'parent: ending while both arrive' --trace parent.swf",
        environment);
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "installed: ok ok\n"
                       "closed: open\n"
                       "closed: progress, some bytes true\n"
                       "closed: closed\n"
                       "closed: quiet, content null, children 0\n"
                       "unloaded: open\n"
                       "unloaded: progress, some bytes true\n"
                       "child: constructed at frame 1, frames loaded 1 of 3\n"
                       "child: frame 1 plays, frames loaded 1\n"
                       "unloaded: init, frames loaded 1\n"
                       "unloaded: unload\n"
                       "unloaded: unloaded\n"
                       "unloaded: quiet, content null, children 0\n"
                       "stuck: open\n"
                       "stuck: progress, some bytes true\n"
                       "playing: open\n"
                       "playing: progress, some bytes true\n"
                       "child: constructed at frame 1, frames loaded 1 of 3\n"
                       "child: frame 1 plays, frames loaded 1\n"
                       "playing: init, frames loaded 1\n"
                       "parent: ending while both arrive\n")
        << run.err;
}

} // namespace

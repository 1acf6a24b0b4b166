// A movie loaded by a Loader plays its own timeline under the loader, in the
// host program: LoaderTimeline loads child.swf (three frames whose timeline
// places and removes shapes, with a document class of its own and frame
// scripts), and its trace shows the frames arriving in order; the picture
// after the last frame shows what the child's timeline left placed, moved
// with the loader.
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/loader_host.h"
#include "tests/player/movie/movie_TestMovies.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tags = qeltest::tags;
namespace movietags = qeltest::movietags;

using loaderTest::readFile;
using loaderTest::writeFile;

// Frame 1 places a red 40-pixel box named "box" at the child's origin and
// an empty clip of the child's class LoaderTimelineKid, frame 2 a blue box
// named "second" 50 pixels to the right, frame 3 removes the red one.
std::vector<uint8_t> childMovie() {
    std::string abc = readFile(std::string(BRIDGE_MOVIES) + "/LoaderTimelineChild.abc");
    qeltest::SwfMovie m(13);
    m.tag(tags::kFileAttributes, qeltest::fileAttributesBody(0x08));
    m.tag(tags::kDefineShape3, qeltest::squareShape(1, 0xFFFF0000, 800));
    m.tag(tags::kDefineShape3, qeltest::squareShape(2, 0xFF0000FF, 800));
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(3, 1, qeltest::tag(tags::kShowFrame, {})));
    m.tag(movietags::kDoABC2,
          qeltest::doAbc2Body(1, "LoaderTimelineChild", std::vector<uint8_t>(abc.begin(), abc.end())));
    m.tag(movietags::kSymbolClass, qeltest::symbolClassBody({{3, "LoaderTimelineKid"}, {0, "LoaderTimelineChild"}}));
    m.tag(tags::kPlaceObject2, qeltest::placeAt(1, 1, 0, false, "box"));
    m.tag(tags::kPlaceObject2, qeltest::placeAt(3, 3, 0, false, "kid"));
    m.showFrame();
    m.tag(tags::kPlaceObject2, qeltest::placeAt(2, 2, 1000, false, "second"));
    m.showFrame();
    m.tag(movietags::kRemoveObject2, qeltest::removeObject2Body(1));
    m.showFrame();
    return m.build();
}

uint32_t pixelAt(const coreplayer::ImagePixels& p, int x, int y) {
    return p.argb[size_t(y) * size_t(p.width) + size_t(x)] & 0xFFFFFF;
}

TEST(LoaderTimelineTest, LoadedMoviePlaysItsOwnFramesAndDraws) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), childMovie());
    writeFile(dir.file("parent.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderTimeline.swf"));
    loaderTest::HostRun run = loaderTest::runHost(
        dir, "--clock real --seconds 60 --end-on-trace 'child: done' --trace --png out.png parent.swf");
    std::string png = readFile(dir.file("out.png"));
    const std::string& out = run.out;
    const std::string& err = run.err;
    int rc = run.rc;
    EXPECT_EQ(rc, 0) << err;
    // The first frame's script runs before "init"; the later frames come
    // one per frame of the player, each script seeing its own frame.
    EXPECT_EQ(out, "child kid: constructed, in its movie true\n"
                   "child: constructed at frame 1 of 3, box true, kid true\n"
                   "child: frame 1 shows box,kid\n"
                   "parent: init, content at frame 1 of 3, children 2, on stage true\n"
                   "parent: complete\n"
                   "child: frame 2 shows box,second,kid\n"
                   "child: frame 3 shows second,kid\n"
                   "child: stopped at 3, parent is loader true\n"
                   "child: done\n")
        << err;

    coreplayer::ImagePixels pixels;
    coreplayer::PNGDecoder decoder(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(decoder.readHeader() && decoder.decode(pixels)) << err;
    ASSERT_GE(pixels.width, 200);
    ASSERT_GE(pixels.height, 100);
    uint32_t background = pixelAt(pixels, 5, 5);
    struct Spot {
        int x, y;
        uint32_t rgb;
        const char* what;
    } spots[] = {
        {170, 70, 0x0000FF, "the blue box, 50 px right of the loader at (100, 50)"},
        {151, 51, 0x0000FF, "its top left corner"},
        {188, 88, 0x0000FF, "its bottom right corner"},
        {120, 70, background, "where the red box was until frame 3"},
        {145, 70, background, "between the two"},
        {20, 20, background, "outside the loader"},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(pixelAt(pixels, s.x, s.y), s.rgb) << s.what;
    EXPECT_NE(background, 0x0000FFu);
}

// Unloaded content stops: after unload (and after unloadAndStop) the
// child's timeline plays no further frame, while the parent's goes on.
TEST(LoaderTimelineTest, UnloadedMovieStopsPlaying) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), childMovie());
    writeFile(dir.file("parent.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderStops.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'parent: done' --trace parent.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    std::string firstFrame = "child kid: constructed, in its movie true\n"
                             "child: constructed at frame 1 of 3, box true, kid true\n"
                             "child: frame 1 shows box,kid\n";
    EXPECT_EQ(run.out, firstFrame +
                           "parent: init 1\n"
                           "parent: unloaded 1, content null, children 0\n"
                           "parent: waited 1\n" +
                           firstFrame +
                           "parent: init 2\n"
                           "parent: unloaded 2, content null, children 0\n"
                           "parent: waited 2\n"
                           "parent: done\n")
        << run.err;
}

// unloadAndStop ends the timers, intervals and timeouts the unloaded
// movie's code started; the loading movie's own timer goes on.
TEST(LoaderTimelineTest, UnloadAndStopEndsTheMoviesTimers) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderTimersChild.swf"));
    writeFile(dir.file("parent.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderTimers.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'parent: done' --trace parent.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "parent: stopped, child's timer running false, own running true\n"
                       "parent: child's timer ticked again false, interval false, timeout false\n"
                       "parent: own timer goes on true\n"
                       "parent: done\n")
        << run.err;
}

// A loaded movie whose document constructor throws: its error is reported,
// the loading movie gets a plain MovieClip as content and plays on, and the
// host ends normally (the unplaced root used to outlive the display list
// and crash the program at exit).
TEST(LoaderTimelineTest, ChildWhoseConstructorThrowsLeavesThePlayerSound) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("child.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderThrowingChild.swf"));
    writeFile(dir.file("parent.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderThrowing.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'parent: done' --trace parent.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "Error: child refuses\n"
                       "parent: init, content [object MovieClip], children 1\n"
                       "parent: done\n")
        << run.err;
}

} // namespace

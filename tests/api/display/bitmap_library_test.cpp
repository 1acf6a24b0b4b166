// Library subclasses of BitmapData and Bitmap in the host program: classes
// a movie binds by SymbolClass to a bitmap character take its pixels when
// script constructs them (whatever the arguments), a class bound to a shape
// is refused, and pixel snapping moves a Bitmap to whole pixels in a
// drawing (LibraryBitmaps.as).
#include "tests/api/display/loader_host.h"
#include "tests/player/movie/movie_TestMovies.h"
#include "tests/support/BitmapTags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tags = qeltest::tags;
namespace movietags = qeltest::movietags;

std::vector<uint8_t> libraryMovie() {
    std::string abc = loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/LibraryBitmaps.abc");
    qeltest::SwfMovie m(13);
    m.tag(tags::kFileAttributes, qeltest::fileAttributesBody(0x08));
    // 3 x 2: opaque red, green, blue; half-transparent red, clear, white.
    // A character keeps its first class: each class has its own copy.
    for (uint16_t id : {1, 3})
        m.tag(36, qeltest::lossless32WithId(id, 3, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80800000, 0, 0xffffffff}));
    m.tag(tags::kDefineShape3, qeltest::squareShape(2, 0xFFFF0000));
    m.tag(movietags::kDoABC2, qeltest::doAbc2Body(1, "LibraryBitmaps", std::vector<uint8_t>(abc.begin(), abc.end())));
    m.tag(movietags::kSymbolClass, qeltest::symbolClassBody({{1, "LibImage"}, {3, "LibPicture"}, {2, "WrongKind"},
                                                             {0, "LibraryBitmaps"}}));
    m.showFrame();
    return m.build();
}

TEST(BitmapLibraryTest, BoundClassesTakeTheCharactersPixels) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("library.swf"), libraryMovie());
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--seconds 10 --end-on-trace 'library: done' --trace library.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    // Script reads straight colours: the stored 0x80800000 is 0x80ff0000.
    EXPECT_EQ(run.out, "image 3x2 true ffff0000 ff00ff00 ff0000ff 80ff0000 0 ffffffff\n"
                       "is BitmapData true, own class true\n"
                       "arguments unused 3x2 ffff0000\n"
                       "independent ffff0000 ff0000ff\n"
                       "picture 3x2 ffff0000 ff00ff00 ff0000ff 80ff0000 0 ffffffff\n"
                       "given wins 1x1 ff123456\n"
                       "plain 2x2 ff112233\n"
                       "wrong kind: 2136 InvalidSWFError\n"
                       "never: 127 127 0\n"
                       "always: 0 255 0\n"
                       "auto: 0 255 0\n"
                       "library: done\n")
        << run.err;
}

} // namespace

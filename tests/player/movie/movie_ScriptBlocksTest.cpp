// Script blocks and symbol classes of a frame reach the script host at the
// frame's end, after its display-list tags, blocks before symbols, once.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::ScriptPlayer;

TEST(MovieScriptBlocks, HandedOverAtTheFrameEndInOrderAndOnce) {
    SwfMovie m(10);
    m.tag(tags::kFileAttributes, fileAttributesBody(0x08));
    m.tag(tags::kDefineShape3, squareShape(4, 0xFF000000));
    m.tag(movietags::kDoABC2, doAbc2Body(0, "a", {1, 2, 3}));
    m.tag(tags::kPlaceObject2, placeAt(1, 4));
    m.tag(movietags::kSymbolClass, symbolClassBody({{0, "Main"}, {4, "Box"}}));
    m.tag(movietags::kDoABC2, doAbc2Body(1, "b", {4}));
    m.showFrame();
    m.tag(movietags::kDoABC2, doAbc2Body(0, "c", {5, 6}));
    m.showFrame();
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, m.build(), 3);
    EXPECT_EQ(joined(host.log), "place p0 d0 c65534 n=root1\nplace p1 d1 c4\n"
                                "abc a f0 n3\nabc b f1 n1\nsymbol 0 Main\nsymbol 4 Box\nframe 0\nclip 0x1\nclip 0x100\n"
                                "complete\n");
    EXPECT_TRUE(movie.findCharacter(4)->flags & 0x02); // bound to a class
    host.log.clear();
    movie.advanceFrame();
    EXPECT_EQ(joined(host.log), "abc c f0 n2\nframe 1\n");
    // A rewind replays the tags but hands no block over twice.
    host.log.clear();
    movie.gotoFrame(0);
    EXPECT_TRUE(host.linesWith("abc").empty());
    EXPECT_TRUE(host.linesWith("symbol").empty());
    // An older movie's script blocks are not script-VM code.
    SwfMovie old(10);
    old.tag(movietags::kDoABC2, doAbc2Body(0, "x", {1}));
    old.showFrame();
    RecordingMovieHost host2;
    ScriptPlayer avm1(&host2);
    feed(avm1, old.build(), 0);
    EXPECT_TRUE(host2.linesWith("abc").empty());
}

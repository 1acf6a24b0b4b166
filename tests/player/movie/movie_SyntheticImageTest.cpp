// Loaded images become one-frame movies that define and place them.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::MovieError;
using coreplayer::ScriptPlayer;

namespace {

std::vector<uint8_t> png(uint32_t w, uint32_t h) {
    ByteWriter b;
    for (int v : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52}) b.u8(static_cast<uint32_t>(v));
    for (uint32_t v : {w, h}) b.u8(v >> 24).u8((v >> 16) & 255).u8((v >> 8) & 255).u8(v & 255);
    b.bytes(std::vector<uint8_t>(20, 0));
    return b.take();
}

std::vector<uint8_t> jpeg(uint32_t w, uint32_t h) {
    ByteWriter b;
    for (int v : {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8}) b.u8(static_cast<uint32_t>(v));
    b.u8(h >> 8).u8(h & 255).u8(w >> 8).u8(w & 255);
    b.bytes(std::vector<uint8_t>(6, 0)).u8(0xFF).u8(0xD9);
    return b.take();
}

std::vector<uint8_t> gif(uint32_t w, uint32_t h) {
    ByteWriter b;
    b.bytes(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}).u16(w).u16(h).bytes(std::vector<uint8_t>(10, 0));
    return b.take();
}

struct Loaded {
    std::string dictionary;
    std::string log;
    int version;
    bool as3;
    MovieError error;
};

Loaded load(const std::vector<uint8_t>& bytes, int contextVersion, bool loader) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    movie.setImageContext(contextVersion, loader);
    feed(movie, bytes, 5);
    return {dictionaryText(movie), joined(host.linesWith("place")), movie.version(), movie.isAS3(), movie.firstError()};
}

} // namespace

TEST(MovieSyntheticImage, ImagesBecomeMoviesThatPlaceThem) {
    // An older movie's image: a bitmap and a shape filled with it.
    Loaded a = load(png(30, 20), 8, false);
    EXPECT_EQ(a.version, 8);
    EXPECT_FALSE(a.as3);
    EXPECT_NE(a.dictionary.find("1:1:"), std::string::npos) << a.dictionary;
    EXPECT_NE(a.dictionary.find("2:0:"), std::string::npos);
    EXPECT_NE(a.dictionary.find(":0,600,0,400 "), std::string::npos);
    EXPECT_NE(a.log.find("place p1 d1 c2"), std::string::npos) << a.log;
    // Version 5 content gets a version 6 movie.
    EXPECT_EQ(load(jpeg(10, 10), 5, false).version, 6);
    // A Loader's image: a script-VM movie placing the bitmap itself, version 9 at least.
    Loaded b = load(gif(7, 3), 8, true);
    EXPECT_EQ(b.version, 9);
    EXPECT_TRUE(b.as3);
    EXPECT_NE(b.log.find("place p1 d1 c65524"), std::string::npos) << b.log;
    // JPEG sides are limited by the content's version.
    EXPECT_NE(load(jpeg(4000, 4000), 9, false).dictionary.find(":0,57600,0,57600 "), std::string::npos);
    EXPECT_NE(load(jpeg(4000, 4000), 11, false).dictionary.find(":0,80000,0,80000 "), std::string::npos);
}

TEST(MovieSyntheticImage, UnreadableOrUnrecognisedImages) {
    // PNG and GIF are recognised for version 8 content and later only.
    EXPECT_EQ(load(png(30, 20), 7, false).error, MovieError::UnknownContent);
    std::vector<uint8_t> broken = {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78};
    Loaded c = load(broken, 10, false);
    EXPECT_EQ(c.error, MovieError::UnknownContent);
    EXPECT_TRUE(c.log.empty());
}

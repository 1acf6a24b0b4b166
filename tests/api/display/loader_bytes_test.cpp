// What loaded bytes are: movie facts and code blocks from each packing,
// image sizes from their headers, and no content type (never a crash or a
// read past the end) for bytes that are neither or are cut short.
#include "api/display/LoaderNatives.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using coreplayer::inspectLoadedBytes;
using coreplayer::LoadedContent;

namespace {

using Bytes = std::vector<uint8_t>;

// A movie body: a 550 by 400 frame rectangle (15-bit fields), 30 fps, one
// frame, a named code block, a symbol class entry for id 0, the end tag.
Bytes movieBody() {
    Bytes b = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 30, 1, 0};
    auto tag = [&](uint16_t code, const Bytes& body) {
        uint16_t head = uint16_t(code << 6 | 0x3F);
        b.push_back(uint8_t(head));
        b.push_back(uint8_t(head >> 8));
        uint32_t n = uint32_t(body.size());
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(n >> (8 * i)));
        b.insert(b.end(), body.begin(), body.end());
    };
    tag(82, {1, 0, 0, 0, 'a', 0, 0x10, 0x00, 0x2E, 0x00});
    tag(76, {1, 0, 0, 0, 'D', 'o', 'c', 0});
    tag(0, {});
    return b;
}

Bytes movie(char packing, int version) {
    Bytes body = movieBody();
    Bytes out = {uint8_t(packing), 'W', 'S', uint8_t(version)};
    uint32_t total = uint32_t(body.size() + 8);
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(total >> (8 * i)));
    if (packing == 'F') {
        out.insert(out.end(), body.begin(), body.end());
    } else {
        uLongf n = compressBound(uLong(body.size()));
        Bytes packed(n);
        compress(packed.data(), &n, body.data(), uLong(body.size()));
        out.insert(out.end(), packed.begin(), packed.begin() + long(n));
    }
    return out;
}

LoadedContent inspect(const Bytes& b) { return inspectLoadedBytes(b.data(), b.size()); }

TEST(LoadedBytes, MovieFactsAndCodeFromPlainAndPackedMovies) {
    for (char packing : {'F', 'C'}) {
        LoadedContent c = inspect(movie(packing, 13));
        EXPECT_EQ(c.contentType, "application/x-quellbarn-tevix") << packing;
        EXPECT_EQ(c.swfVersion, 13);
        EXPECT_DOUBLE_EQ(c.frameRate, 30);
        EXPECT_DOUBLE_EQ(c.width, 550);
        EXPECT_DOUBLE_EQ(c.height, 400);
        ASSERT_EQ(c.blocks.size(), 1u);
        EXPECT_TRUE(c.blocks[0].lazy);
        EXPECT_EQ(c.blocks[0].bytes, (Bytes{0x10, 0x00, 0x2E, 0x00}));
        EXPECT_EQ(c.documentClass, "Doc");
    }
}

TEST(LoadedBytes, ImageSizesFromTheirHeaders) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* type;
        double width, height;
    } cases[] = {
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 0, 7, 8, 6},
         "image/png", 256, 7},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 5, 0, 9, 1}, "image/gif", 5, 265},
        // An application segment, then the frame header.
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 20, 0, 30, 3}, "image/jpeg", 30, 20},
        {"progressive jpeg", {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 1, 0, 0, 2, 3}, "image/jpeg", 2, 256},
    };
    for (const Case& c : cases) {
        LoadedContent got = inspect(c.bytes);
        EXPECT_EQ(got.contentType, c.type) << c.name;
        EXPECT_EQ(got.swfVersion, 0) << c.name;
        EXPECT_DOUBLE_EQ(got.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(got.height, c.height) << c.name;
    }
}

TEST(LoadedBytes, GarbageAndCutInputHaveNoType) {
    Bytes packed = movie('C', 10);
    Bytes hugeLength = movie('F', 10);
    hugeLength[7] = 0x7F; // declares about two gigabytes
    Bytes noisePacked = {'C', 'W', 'S', 10, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes lzmaShort = {'Z', 'W', 'S', 10, 100, 0, 0, 0, 5, 0};
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"header only", {'F', 'W', 'S', 10, 8, 0, 0, 0, 0}},
        {"length below the header", {'F', 'W', 'S', 10, 3, 0, 0, 0, 0x78}},
        {"huge declared length", hugeLength},
        {"packed noise", noisePacked},
        {"packed, cut in the zlib header", Bytes(packed.begin(), packed.begin() + 9)},
        {"lzma cut in its header", lzmaShort},
        {"png cut", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}},
        {"jpeg without a frame", {0xFF, 0xD8, 0xFF, 0xE0, 0, 2}},
        {"jpeg with a zero length", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xC0}},
        {"jpeg segment past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inspect(c.bytes).contentType, "") << c.name;
    EXPECT_EQ(inspectLoadedBytes(nullptr, 10).contentType, "");
}

TEST(LoadedBytes, TagsPastTheEndAreNotRead) {
    // A code block whose length runs past the body: the movie keeps its
    // header facts but gets no code.
    Bytes b = movie('F', 11);
    b.resize(13 + 8 + 6 + 4);
    LoadedContent c = inspect(b);
    EXPECT_EQ(c.contentType, "application/x-quellbarn-tevix");
    EXPECT_TRUE(c.blocks.empty());
    EXPECT_TRUE(c.documentClass.empty());
}

} // namespace

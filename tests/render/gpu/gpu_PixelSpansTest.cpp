// Pixel span accessors: reading each layout into the working form, writing
// back (the 4444 writer's dither and saturation, palettes that are not
// written), and the copier's nearest-neighbour scaling, which stays exact
// at sizes where steps of 8.8 would drift.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/gpu/GPUPixelSpans.h"

using namespace coreplayer;

namespace {

struct ReadCase {
    const char* what;
    int32_t code;
    std::vector<uint8_t> stored;
    int32_t x;
    uint8_t expect[4];
};

const uint32_t kPalette[256] = {0x11223344u, 0x55667788u, 0x99aabbccu, 0xddeeff00u, 0, 0, 0, 0, 0, 0, 0x01020304u};

} // namespace

TEST(PixelSpansTest, ReadEachLayoutIntoTheWorkingForm)
{
    const ReadCase cases[] = {
        {"32 as stored", 15, {1, 2, 3, 4}, 0, {1, 2, 3, 4}},
        {"8 into every byte", 14, {0, 0x7f}, 1, {0x7f, 0x7f, 0x7f, 0x7f}},
        {"32 opaque", 13, {1, 2, 3, 4}, 0, {1, 2, 3, 255}},
        {"32 swapped", 11, {1, 2, 3, 4}, 0, {3, 2, 1, 4}},
        {"32 swapped, code 12", 12, {1, 2, 3, 4}, 0, {3, 2, 1, 4}},
        {"32 swapped opaque", 10, {1, 2, 3, 4}, 0, {3, 2, 1, 255}},
        {"24", 9, {0, 0, 0, 7, 8, 9}, 1, {7, 8, 9, 255}},
        {"565 white", 8, {0xff, 0xff}, 0, {255, 255, 255, 255}},
        {"565 middle grey", 8, {0x10, 0x84}, 0, {0x80, 0x80, 0x80, 255}},
        {"555 top bit ignored", 7, {0xff, 0xff}, 0, {255, 255, 255, 255}},
        {"1555 alpha bit", 5, {0x00, 0x80}, 0, {0, 0, 0, 129}},
        {"1555 alpha clear, code 6", 6, {0x1f, 0x00}, 0, {0, 0, 255, 0}},
        {"4444 nibbles times 17", 4, {0x34, 0x12}, 0, {0x11, 0x22, 0x33, 0x44}},
        {"palette 8", 3, {0, 2}, 1, {0xaa, 0xbb, 0xcc, 0x99}},
        {"palette 4, even x: high nibble", 2, {0x2a}, 0, {0xaa, 0xbb, 0xcc, 0x99}},
        {"palette 4, odd x: low nibble", 2, {0x2a}, 1, {0x02, 0x03, 0x04, 0x01}},
        {"palette 2, third pixel", 1, {0x04}, 2, {0x66, 0x77, 0x88, 0x55}},
        {"palette 1, bit 7 - x", 0, {0x20}, 2, {0x66, 0x77, 0x88, 0x55}},
    };
    for (const ReadCase& c : cases) {
        std::vector<uint8_t> pixels = c.stored;
        auto a = createSpanAccessor(c.code, pixels.data(), int32_t(pixels.size()), 8, 1, kPalette);
        ASSERT_TRUE(a) << c.what;
        uint8_t out[4] = {};
        a->readSpan(c.x, 0, out, 1);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.expect, c.expect + 4)) << c.what;
    }
    uint8_t byte = 0;
    EXPECT_FALSE(createSpanAccessor(16, &byte, 1, 1, 1));
}

TEST(PixelSpansTest, WritesKeepWhatTheLayoutKeepsAndDither4444)
{
    // Opaque kinds keep the stored fourth byte; palettes write nothing.
    uint8_t stored[4] = {9, 9, 9, 0x5a};
    uint8_t in[4] = {1, 2, 3, 4};
    createSpanAccessor(10, stored, 4, 1, 1)->writeSpan(0, 0, in, 1);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 4), (std::vector<uint8_t>{3, 2, 1, 0x5a}));
    uint8_t index = 7;
    createSpanAccessor(3, &index, 1, 1, 1, kPalette)->writeSpan(0, 0, in, 1);
    EXPECT_EQ(index, 7);
    // 4444: (0, 0, 0, 0) at x = 3 gets 10 added, still nibble 0; 250 at
    // x = 1 saturates to 255 (and the caller's pixel holds the sum).
    uint8_t words[8] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};
    auto a = createSpanAccessor(4, words, 8, 4, 1);
    uint8_t zero[4] = {0, 0, 0, 0}, high[4] = {250, 250, 250, 250};
    a->writeSpan(3, 0, zero, 1);
    a->writeSpan(1, 0, high, 1);
    EXPECT_EQ(words[6] | words[7] << 8, 0x0000);
    EXPECT_EQ(words[2] | words[3] << 8, 0xffff);
    EXPECT_EQ(zero[0], 10);
    EXPECT_EQ(high[0], 255);
    // 565 keeps the top bits of each channel.
    uint8_t w565[2] = {};
    uint8_t grey[4] = {0x80, 0x80, 0x80, 0xff};
    createSpanAccessor(8, w565, 2, 1, 1)->writeSpan(0, 0, grey, 1);
    EXPECT_EQ(w565[0] | w565[1] << 8, 0x8410);
}

TEST(PixelSpansTest, CopierScalesByNearestNeighbour)
{
    struct Case {
        const char* what;
        int32_t from, to;
        std::vector<int32_t> columns; // the source columns of the destination's pixels
    };
    const Case cases[] = {
        {"4 to 2", 4, 2, {0, 2}},
        {"2 to 4", 2, 4, {0, 0, 1, 1}},
        {"equal widths, in runs of 256", 600, 600, {}},
        {"20000 to 16384", 20000, 16384, {}},
    };
    for (const Case& c : cases) {
        // One row of 32-bit pixels, each holding its column.
        std::vector<uint32_t> source(size_t(c.from));
        for (int32_t i = 0; i < c.from; ++i)
            source[size_t(i)] = uint32_t(i);
        std::vector<uint32_t> destination(size_t(c.to), 0xffffffffu);
        auto s = createSpanAccessor(15, reinterpret_cast<uint8_t*>(source.data()), c.from * 4, c.from, 1);
        auto d = createSpanAccessor(15, reinterpret_cast<uint8_t*>(destination.data()), c.to * 4, c.to, 1);
        EXPECT_TRUE(copySpans(*s, *d));
        for (size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(destination[i], uint32_t(c.columns[i])) << c.what << " at " << i;
        // Every destination pixel is the source column it stands for,
        // rounded down, to its far end.
        for (int32_t i = 0; i < c.to; ++i)
            ASSERT_EQ(destination[size_t(i)], uint32_t(int64_t(i) * c.from / c.to)) << c.what << " at " << i;
    }
    // Rows scale the same way: 3 rows into 2 take rows 0 and 1.
    uint32_t tall[3] = {10, 11, 12}, two[2] = {};
    auto s = createSpanAccessor(15, reinterpret_cast<uint8_t*>(tall), 4, 1, 3);
    auto d = createSpanAccessor(15, reinterpret_cast<uint8_t*>(two), 4, 1, 2);
    copySpans(*s, *d);
    EXPECT_EQ(two[0], 10u);
    EXPECT_EQ(two[1], 11u);
}

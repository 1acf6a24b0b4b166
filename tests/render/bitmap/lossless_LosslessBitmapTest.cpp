// Lossless bitmap tags decoded into the pixels bitmap fills sample.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/bitmap/LosslessBitmap.h"

using namespace coreplayer;

namespace {

std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(n);
    return out;
}

// Tag body after the id: format, width, height, [table size - 1], zlib data.
std::vector<uint8_t> body(int format, int w, int h, int tableSize, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> b = {uint8_t(format), uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    if (format <= 3) b.push_back(uint8_t(tableSize - 1));
    std::vector<uint8_t> z = deflateBytes(raw);
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

uint32_t pixel32(const SamplerBitmap& b, int x, int y) {
    uint32_t v;
    std::memcpy(&v, b.pixels + size_t(y) * b.rowBytes + size_t(x) * 4, 4);
    return v;
}

} // namespace

TEST(LosslessBitmap, FormatsDecodeToSamplerPixels) {
    std::string error;
    // Colour-mapped, tag 20: three RGB entries, index 5 lies past the table.
    auto mapped = LosslessBitmap::decode(
        20, body(3, 3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, /*rows*/ 0, 1, 2, 0, 2, 5, 1, 0}).data(), 0, error);
    EXPECT_EQ(mapped, nullptr); // zero length is truncated
    std::vector<uint8_t> m = body(3, 3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 1, 2, 0, 2, 5, 1, 0});
    mapped = LosslessBitmap::decode(20, m.data(), m.size(), error);
    ASSERT_NE(mapped, nullptr) << error;
    const SamplerBitmap& pm = mapped->pixels();
    EXPECT_EQ(pm.format, SamplerBitmap::kPalette);
    EXPECT_EQ(pm.rowBytes, 4);
    EXPECT_FALSE(mapped->hasAlpha());
    EXPECT_EQ(pm.colourTable[pm.pixels[1]], 0xFF28323Cu);
    EXPECT_EQ(pm.colourTable[pm.pixels[4 + 1]], 0u); // past the table: transparent black

    // RGB555 rows are big-endian 16-bit values.
    std::vector<uint8_t> r = body(4, 1, 1, 0, {0x7C, 0x1F, 0, 0});
    auto rgb = LosslessBitmap::decode(20, r.data(), r.size(), error);
    ASSERT_NE(rgb, nullptr) << error;
    uint16_t v;
    std::memcpy(&v, rgb->pixels().pixels, 2);
    EXPECT_EQ(v, 0x7C1F);
    EXPECT_EQ(rgb->pixels().rowBytes, 4);

    // 32-bit: alpha, red, green, blue bytes become a native ARGB word.
    std::vector<uint8_t> a = body(5, 2, 1, 0, {0x80, 0x40, 0x20, 0x10, 0xFF, 1, 2, 3});
    auto argb = LosslessBitmap::decode(36, a.data(), a.size(), error);
    ASSERT_NE(argb, nullptr) << error;
    EXPECT_TRUE(argb->hasAlpha());
    EXPECT_EQ(pixel32(argb->pixels(), 0, 0), 0x80402010u);
    EXPECT_EQ(pixel32(argb->pixels(), 1, 0), 0xFF010203u);

    // 2-bit indices, tag 36 palette with alpha.
    std::vector<uint8_t> q = body(1, 4, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8, 0x1B, 0, 0, 0});
    auto packed = LosslessBitmap::decode(36, q.data(), q.size(), error);
    ASSERT_NE(packed, nullptr) << error;
    const uint8_t* idx = packed->pixels().pixels;
    EXPECT_EQ(std::vector<uint8_t>(idx, idx + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(packed->pixels().colourTable[1], 0x08050607u);
}

TEST(LosslessBitmap, BadInput) {
    std::string error;
    std::vector<uint8_t> unknown = body(7, 1, 1, 0, {0, 0, 0, 0});
    EXPECT_EQ(LosslessBitmap::decode(20, unknown.data(), unknown.size(), error), nullptr);
    EXPECT_NE(error.find("format"), std::string::npos);

    // Rows damaged from the first one: the image keeps its size with every
    // row zero (drawn opaque black: a tag 20 image has no alpha).
    std::vector<uint8_t> corrupt = {5, 2, 0, 2, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    auto blank = LosslessBitmap::decode(20, corrupt.data(), corrupt.size(), error);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->pixels().width, 2);
    EXPECT_EQ(blank->pixels().height, 2);
    EXPECT_EQ(pixel32(blank->pixels(), 1, 1), 0u);
    // A damaged colour table leaves nothing to show.
    std::vector<uint8_t> badTable = {3, 2, 0, 2, 0, 3, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LosslessBitmap::decode(20, badTable.data(), badTable.size(), error), nullptr);

    std::vector<uint8_t> huge = body(5, 65535, 65535, 0, {});
    EXPECT_EQ(LosslessBitmap::decode(20, huge.data(), huge.size(), error), nullptr);
    EXPECT_NE(error.find("large"), std::string::npos);

    // A stream that ends early leaves the missing rows transparent.
    std::vector<uint8_t> shortRows = body(5, 1, 3, 0, {0xFF, 1, 2, 3});
    auto partial = LosslessBitmap::decode(36, shortRows.data(), shortRows.size(), error);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(pixel32(partial->pixels(), 0, 0), 0xFF010203u);
    EXPECT_EQ(pixel32(partial->pixels(), 0, 2), 0u);

    // No pixels for a frame-source image or an empty one: nothing to draw.
    std::vector<uint8_t> frame = {6, 4, 0, 4, 0};
    auto none = LosslessBitmap::decode(20, frame.data(), frame.size(), error);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->canSupplyPixels());
    EXPECT_EQ(none->lockPixels(), nullptr);
}

// Tag 36 pixels are premultiplied words as they stand: a colour channel above
// its alpha would overflow when composited, so it is lowered to the alpha, in
// 32-bit rows and in colour tables alike. Tag 20 images are drawn opaque: their
// colours stay untouched and the reserved byte reads as full alpha.
TEST(LosslessBitmap, ColourAboveAlphaIsLoweredToIt) {
    struct Case {
        int tag;
        uint32_t stored; // alpha, red, green, blue as in the tag
        uint32_t decoded;
    };
    const Case cases[] = {
        {36, 0x80f0c000, 0x80808000}, // red and green over alpha 128
        {36, 0x80808080, 0x80808080}, // equal to alpha: valid, kept
        {36, 0x00ff40ff, 0x00000000}, // alpha 0 with colour: transparent black
        {36, 0x407f1041, 0x40401040}, // blue one above
        {36, 0xfe00fffe, 0xfe00fefe}, // alpha 254
        {36, 0xffffffff, 0xffffffff}, // opaque: nothing to lower
        {36, 0x10203040, 0x10101010},
        {20, 0x00f0c010, 0xfff0c010}, // reserved byte 0: an opaque image, alpha full
        {20, 0x80f0c000, 0xfff0c000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " stored " << std::hex << c.stored);
        std::string error;
        const std::vector<uint8_t> word = {uint8_t(c.stored >> 24), uint8_t(c.stored >> 16), uint8_t(c.stored >> 8),
                                           uint8_t(c.stored)};
        std::vector<uint8_t> rows = word;
        rows.insert(rows.end(), word.begin(), word.end());
        std::vector<uint8_t> a = body(5, 2, 1, 0, rows);
        auto argb = LosslessBitmap::decode(c.tag, a.data(), a.size(), error);
        ASSERT_NE(argb, nullptr) << error;
        EXPECT_EQ(pixel32(argb->pixels(), 0, 0), c.decoded);
        EXPECT_EQ(pixel32(argb->pixels(), 1, 0), c.decoded);
        if (c.tag != 36)
            continue;
        // The same colour as the one entry of a tag 36 colour table (red,
        // green, blue, alpha), then an opaque entry left alone.
        std::vector<uint8_t> m = body(3, 2, 1, 2,
                                      {word[1], word[2], word[3], word[0], 0xf0, 0x80, 0x10, 0xff, /*row*/ 0, 1, 0, 0});
        auto mapped = LosslessBitmap::decode(36, m.data(), m.size(), error);
        ASSERT_NE(mapped, nullptr) << error;
        EXPECT_EQ(mapped->pixels().colourTable[0], c.decoded);
        EXPECT_EQ(mapped->pixels().colourTable[1], 0xfff08010u);
    }
}

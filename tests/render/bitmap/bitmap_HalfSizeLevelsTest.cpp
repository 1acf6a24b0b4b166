// The half-size levels a fill draws a small bitmap from: 2 x 2 truncating
// averages of every channel, palette and 5-bit pixels widened first; no
// level under an odd or 1-pixel side; kept per pixel identity until the
// version moves on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/raster/HalfSizeLevels.h"

using namespace coreplayer;

namespace {

SamplerBitmap argbBitmap(std::vector<uint32_t>& words, int32_t w, int32_t h) {
    SamplerBitmap b;
    b.format = SamplerBitmap::kArgb;
    b.width = w;
    b.height = h;
    b.rowBytes = w * 4;
    b.pixels = reinterpret_cast<const uint8_t*>(words.data());
    return b;
}

uint32_t wordOf(const SamplerBitmap& b, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, b.pixels + y * b.rowBytes + x * 4, 4);
    return v;
}

class Identified : public RFillBitmap {
public:
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    RPixelsIdentity pixelsIdentity() const override { return {key.value(), version}; }
    RPixelsKey key;
    uint64_t version = 1;
};

} // namespace

TEST(HalfSizeLevels, EachLevelTruncatesTheAverageOfItsBlocks) {
    // Premultiplied words whose channel sums do not divide by 4.
    std::vector<uint32_t> top = {0xFFFFFFFF, 0x00000000, 0x80402010, 0x03030303,
                                 0x01010101, 0xFF000000, 0x7F7F7F7F, 0x01020304,
                                 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000,
                                 0xFFFFFFFF, 0xFE000000, 0x00000000, 0x00000001};
    SamplerBitmap b = argbBitmap(top, 4, 4);
    HalfSizeChain chain;
    const SamplerBitmap* one = chain.level(b, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width, 2);
    EXPECT_EQ(one->height, 2);
    // (FF + 00 + 01 + FF) / 4 = 0x7F alpha; colours (FF + 0 + 1 + 0) / 4 = 0x40.
    EXPECT_EQ(wordOf(*one, 0, 0), 0x7F404040u);
    // 80 03 7F 01 -> 0x103 / 4 = 0x40; 40 03 7F 02 -> 0xC4 / 4 = 0x31;
    // 20 03 7F 03 -> 0xA5 / 4 = 0x29; 10 03 7F 04 -> 0x96 / 4 = 0x25.
    EXPECT_EQ(wordOf(*one, 1, 0), 0x40312925u);
    // FF FF FF FE -> 0x3FB / 4 = 0xFE; colours FF FF FF 00 -> 0xBF.
    EXPECT_EQ(wordOf(*one, 0, 1), 0xFEBFBFBFu);
    EXPECT_EQ(wordOf(*one, 1, 1), 0x00000000u); // 1 / 4 truncates to 0
    const SamplerBitmap* two = chain.level(b, 2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->width, 1);
    // (7F + 40 + FE + 00) / 4 = 0x6F; (40 + 31 + BF) / 4 = 0x4C;
    // (40 + 29 + BF) / 4 = 0x4A; (40 + 25 + BF) / 4 = 0x49.
    EXPECT_EQ(wordOf(*two, 0, 0), 0x6F4C4A49u);
    EXPECT_EQ(chain.level(b, 3), nullptr); // a 1 x 1 level has none below
    EXPECT_EQ(chain.byteSize(), 5u * 4);
}

TEST(HalfSizeLevels, OnlyEvenSidesAboveOneHaveALevel) {
    struct Case {
        int32_t w, h;
        int levels; // how many levels exist
    } cases[] = {{1, 8, 0}, {8, 1, 0}, {5, 4, 0}, {4, 6, 1}, {2, 2, 1}, {12, 8, 2}, {16, 16, 4}, {64, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::vector<uint32_t> words(size_t(c.w) * size_t(c.h), 0xFF336699u);
        SamplerBitmap b = argbBitmap(words, c.w, c.h);
        HalfSizeChain chain;
        int got = 0;
        while (const SamplerBitmap* l = chain.level(b, got + 1)) {
            EXPECT_EQ(wordOf(*l, 0, 0), 0xFF336699u); // a flat picture stays flat
            got++;
        }
        EXPECT_EQ(got, c.levels);
    }
}

TEST(HalfSizeLevels, PaletteAndFiveBitPixelsAreWidenedFirst) {
    // Palette: entries premultiplied ARGB; indices 0 1 / 2 3.
    uint32_t table[256] = {0xFF000000u, 0xFFFFFFFFu, 0x80800000u, 0x00000000u};
    std::vector<uint8_t> indices = {0, 1, 2, 3};
    SamplerBitmap p;
    p.format = SamplerBitmap::kPalette;
    p.width = p.height = 2;
    p.rowBytes = 2;
    p.pixels = indices.data();
    p.colourTable = table;
    HalfSizeChain pc;
    const SamplerBitmap* l = pc.level(p, 1);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->format, SamplerBitmap::kArgb);
    // alpha (FF + FF + 80 + 0) / 4 = 0x9F; red (0 + FF + 80) / 4 = 0x5F;
    // green and blue FF / 4 = 0x3F.
    EXPECT_EQ(wordOf(*l, 0, 0), 0x9F5F3F3Fu);
    // RGB555: red 31 (255), green 1 (widened to 15), blue 0, and black.
    std::vector<uint16_t> rgb = {uint16_t(31 << 10 | 1 << 5), 0, uint16_t(31 << 10 | 1 << 5), 0};
    SamplerBitmap f;
    f.format = SamplerBitmap::kRgb555;
    f.width = f.height = 2;
    f.rowBytes = 4;
    f.pixels = reinterpret_cast<const uint8_t*>(rgb.data());
    HalfSizeChain fc;
    l = fc.level(f, 1);
    ASSERT_TRUE(l);
    // red (2 x 255) / 4 = 0x7F, green (2 x 15) / 4 = 7, alpha stays FF.
    EXPECT_EQ(wordOf(*l, 0, 0), 0xFF7F0700u);
}

TEST(HalfSizeLevels, KeptWhileTheIdentityStays) {
    std::vector<uint32_t> words(16, 0xFFFFFFFFu);
    SamplerBitmap b = argbBitmap(words, 4, 4);
    Identified bitmap;
    auto first = halfSizeChainFor(bitmap, b);
    ASSERT_TRUE(first->level(b, 2));
    EXPECT_EQ(halfSizeChainFor(bitmap, b), first); // the same pixels: the same levels
    // The pixels changed: the old levels are not used again.
    words[0] = 0xFF000000u;
    bitmap.version = 2;
    auto second = halfSizeChainFor(bitmap, b);
    EXPECT_NE(second, first);
    EXPECT_EQ(wordOf(*second->level(b, 1), 0, 0), 0xFFBFBFBFu);
    // Pixels without an identity get levels of their own each time.
    Identified loose;
    loose.version = 0;
    EXPECT_NE(halfSizeChainFor(loose, b), halfSizeChainFor(loose, b));
    EXPECT_GE(halfSizeBytesKept(), uint64_t(16 * 4 / 3)); // counted as all its levels
    // A budget of nothing keeps nothing.
    setHalfSizeBudget(0);
    EXPECT_EQ(halfSizeBytesKept(), 0u);
    EXPECT_NE(halfSizeChainFor(bitmap, b), second);
    setHalfSizeBudget(uint64_t(64) << 20);
}

namespace {

bool sameLevels(HalfSizeChain& a, HalfSizeChain& b, const SamplerBitmap& top, int deepest) {
    for (int k = 1; k <= deepest; k++) {
        const SamplerBitmap* la = a.level(top, k);
        const SamplerBitmap* lb = b.level(top, k);
        if (!la || !lb)
            return la == lb;
        if (la->width != lb->width || la->height != lb->height)
            return false;
        for (int32_t y = 0; y < la->height; y++)
            if (std::memcmp(la->pixels + y * la->rowBytes, lb->pixels + y * lb->rowBytes, size_t(la->width) * 4))
                return false;
    }
    return true;
}

} // namespace

// Levels brought up to date over the told rectangles equal levels made whole
// from the written pixels, whatever the rectangles (odd ends, edges, single
// pixels, several writes between draws).
TEST(HalfSizeLevels, ToldWritesRemakeWhatWholeLevelsWouldHold) {
    const int32_t w = 48, h = 40; // levels 24x20, 12x10, 6x5
    std::vector<uint32_t> words(size_t(w) * h);
    uint32_t n = 12345;
    auto next = [&n] { return n = n * 1664525u + 1013904223u; };
    for (auto& p : words) p = next();
    SamplerBitmap top = argbBitmap(words, w, h);
    Identified bitmap;
    auto kept = halfSizeChainFor(bitmap, top);
    ASSERT_TRUE(kept->level(top, 3));
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        const int writes = 1 + int(next() % 3);
        for (int i = 0; i < writes; i++) {
            int32_t x0 = int32_t(next() % w), y0 = int32_t(next() % h);
            int32_t x1 = std::min(w, x0 + 1 + int32_t(next() % (round % 7 == 0 ? w : 5)));
            int32_t y1 = std::min(h, y0 + 1 + int32_t(next() % (round % 5 == 0 ? h : 4)));
            for (int32_t y = y0; y < y1; y++)
                for (int32_t x = x0; x < x1; x++)
                    words[size_t(y) * w + x] = next();
            noteHalfSizeChange(bitmap.key.value(), bitmap.version, bitmap.version + 1, x0, y0, x1, y1);
            bitmap.version++;
        }
        // Every few rounds the draw still holds the levels it drew from: they stay as they were.
        std::shared_ptr<HalfSizeChain> held = round % 4 == 0 ? kept : nullptr;
        std::vector<uint32_t> before;
        if (held)
            before.assign(reinterpret_cast<const uint32_t*>(held->level(top, 1)->pixels),
                          reinterpret_cast<const uint32_t*>(held->level(top, 1)->pixels) + 24 * 20);
        kept.reset();
        kept = halfSizeChainFor(bitmap, top);
        HalfSizeChain whole;
        ASSERT_TRUE(sameLevels(*kept, whole, top, 4));
        if (held) {
            EXPECT_NE(held, kept);
            EXPECT_EQ(0, std::memcmp(before.data(), held->level(top, 1)->pixels, before.size() * 4));
        }
    }
}

TEST(HalfSizeLevels, UntoldOrResizedPixelsAreMadeWhole) {
    std::vector<uint32_t> words(64, 0xFF000000u);
    SamplerBitmap top = argbBitmap(words, 8, 8);
    Identified bitmap;
    auto first = halfSizeChainFor(bitmap, top);
    ASSERT_TRUE(first->level(top, 2));
    // A change went untold (versions 1 -> 2 never said), then one is told.
    words[0] = words[63] = 0xFFFFFFFFu;
    noteHalfSizeChange(bitmap.key.value(), 2, 3, 7, 7, 8, 8);
    bitmap.version = 3;
    first.reset();
    auto second = halfSizeChainFor(bitmap, top);
    EXPECT_EQ(wordOf(*second->level(top, 1), 0, 0), 0xFF3F3F3Fu); // the untold write is seen
    EXPECT_EQ(wordOf(*second->level(top, 1), 3, 3), 0xFF3F3F3Fu);
    // The same key now with other sides: made whole at the new size.
    std::vector<uint32_t> wider(16 * 4, 0xFFFFFFFFu);
    SamplerBitmap other = argbBitmap(wider, 16, 4);
    noteHalfSizeChange(bitmap.key.value(), 3, 4, 0, 0, 1, 1);
    bitmap.version = 4;
    second.reset();
    auto third = halfSizeChainFor(bitmap, other);
    ASSERT_TRUE(third->level(other, 1));
    EXPECT_EQ(third->level(other, 1)->width, 8);
    EXPECT_EQ(wordOf(*third->level(other, 1), 7, 1), 0xFFFFFFFFu);
}

namespace {

// An image with no pixels yet that decodes straight at a factor: each level
// word names its factor, so where a level came from shows.
class ScaledOnly : public RFillBitmap {
public:
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    bool decodeScaled(int factor, std::vector<uint32_t>& words, int32_t& width, int32_t& height) override {
        decodes.push_back(factor);
        if (fail) return false;
        width = 32 / factor, height = 16 / factor;
        words.assign(size_t(width) * size_t(height), 0x01010101u * uint32_t(factor * 4));
        return true;
    }
    std::vector<int> decodes;
    bool fail = false;
};

} // namespace

// Levels decoded straight sit in the chain beside the ones halved from the
// full image: down to 1/8 each decoded at its own factor, deeper ones halved
// from 1/8; the full image then fills only the missing levels above them.
TEST(HalfSizeLevels, LevelsDecodedStraightStayBesideHalvedOnes) {
    ScaledOnly image;
    HalfSizeChain chain;
    EXPECT_EQ(halfSizeDepth(32, 16, 9), 4); // 16x8, 8x4, 4x2, 2x1
    EXPECT_EQ(halfSizeDepth(12, 6, 9), 1);
    const SamplerBitmap* l2 = chain.scaledLevel(image, 32, 16, 2);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->width, 8);
    EXPECT_EQ(wordOf(*l2, 7, 3), 0x10101010u);
    const SamplerBitmap* l4 = chain.scaledLevel(image, 32, 16, 4);
    ASSERT_NE(l4, nullptr);
    EXPECT_EQ(l4->width, 2);
    EXPECT_EQ(wordOf(*l4, 1, 0), 0x20202020u); // halved from the 1/8 level
    EXPECT_EQ(image.decodes, (std::vector<int>{4, 8}));
    EXPECT_EQ(chain.scaledLevel(image, 32, 16, 5), nullptr); // under a side of 1
    EXPECT_EQ(chain.scaledLevel(image, 30, 16, 1), nullptr); // another size
    // The full image decoded: level 1 is halved from it, level 2 stays.
    std::vector<uint32_t> words(32 * 16, 0xFFFFFFFFu);
    SamplerBitmap top = argbBitmap(words, 32, 16);
    EXPECT_EQ(wordOf(*chain.level(top, 1), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(wordOf(*chain.level(top, 2), 0, 0), 0x10101010u);
    EXPECT_EQ(wordOf(*chain.level(top, 3), 0, 0), 0x20202020u);
    // A copy holds the same levels; a told write makes such a chain whole.
    auto copy = chain.copy();
    EXPECT_EQ(wordOf(*copy->level(top, 2), 0, 0), 0x10101010u);
    EXPECT_EQ(copy->byteSize(), chain.byteSize());
    HalfSizeChain sparse;
    ASSERT_NE(sparse.scaledLevel(image, 32, 16, 3), nullptr);
    EXPECT_FALSE(sparse.remake(top, 0, 0, 2, 2));
    // A decode that fails gives no level (the fill then decodes the image).
    ScaledOnly failing;
    failing.fail = true;
    HalfSizeChain none;
    EXPECT_EQ(none.scaledLevel(failing, 32, 16, 1), nullptr);
}

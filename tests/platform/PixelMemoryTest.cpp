// Pixel memory: small buffers from the heap, large ones as mappings of their
// own on a 2 MB boundary; every buffer arrives cleared when asked, holds
// what is written to its last byte, and moves without copying.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "platform/base/PixelMemory.h"

namespace {

TEST(PixelMemory, SizesAlignmentAndClearing) {
    const size_t kLarge = PixelMemory::kLargeBytes;
    const struct {
        size_t bytes;
        bool mapped;
    } cases[] = {
        {1, false}, {15, false}, {4096, false}, {kLarge - 1, false}, {kLarge, true},
        {size_t(1920) * 1080 * 4, true}, {kLarge + 1, true}, {(size_t(33) << 20) + 12, true},
    };
    for (const auto& c : cases) {
        PixelMemory m;
        ASSERT_TRUE(m.allocate(c.bytes)) << c.bytes;
        EXPECT_EQ(m.mapped(), c.mapped) << c.bytes;
        EXPECT_GE(m.size(), c.bytes);
        const uintptr_t at = reinterpret_cast<uintptr_t>(m.data());
        EXPECT_EQ(at % (c.mapped ? (size_t(2) << 20) : 16), 0u) << c.bytes;
        // Cleared throughout (every 4 KB and the last bytes of a large one).
        const size_t step = c.bytes > 65536 ? 4096 : 1;
        for (size_t i = 0; i < c.bytes; i += step) ASSERT_EQ(m.data()[i], 0) << c.bytes << " at " << i;
        EXPECT_EQ(m.data()[c.bytes - 1], 0);
        std::memset(m.data(), 0xA5, c.bytes);
        EXPECT_EQ(m.data()[c.bytes - 1], 0xA5);
    }
}

TEST(PixelMemory, ReplacingMovingAndReleasing) {
    PixelMemory a;
    EXPECT_TRUE(a.empty());
    ASSERT_TRUE(a.allocate(PixelMemory::kLargeBytes));
    a.words()[7] = 0x12345678u;
    PixelMemory b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.words()[7], 0x12345678u);
    PixelMemory c;
    ASSERT_TRUE(c.allocate(64));
    c = std::move(b);
    EXPECT_TRUE(c.mapped());
    EXPECT_EQ(c.words()[7], 0x12345678u);
    // A new size replaces the old buffer; a fresh one is cleared again.
    ASSERT_TRUE(c.allocate(PixelMemory::kLargeBytes + 4096));
    EXPECT_EQ(c.words()[7], 0u);
    ASSERT_TRUE(c.allocate(0));
    EXPECT_TRUE(c.empty());
    c.release();
    EXPECT_TRUE(c.empty());
}

} // namespace

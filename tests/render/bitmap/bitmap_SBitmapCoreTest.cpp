// The pixel store: fetches of every format, the palette block, the
// transparent ring, locking and the GPU copy, deferred releases and the
// shared handle.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "render/bitmap/SBitmapCore.h"

using namespace coreplayer;

namespace {

// Counts how often the store drops its GPU copy.
class CountingBitmap : public SBitmapCore {
public:
    int gpuReleases = 0;

protected:
    void releaseGpuCopy() override { gpuReleases++; }
};

uint32_t fetchAt(SBitmapCore& b, int x, int y) {
    BitmapChannels c;
    uint32_t v = b.fetch(x, y, c);
    EXPECT_EQ(v, uint32_t(c.blue | c.green << 8 | c.red << 16 | uint32_t(c.alpha) << 24));
    return v;
}

} // namespace

TEST(SBitmapCore, FetchesEveryIndexedFormatThroughThePalette) {
    // Palette of 3 entries; indices 3 and beyond read transparent black.
    const uint32_t palette[] = {3, 0xff112233, 0x80402010, 0xffffffff};
    struct Case {
        int32_t format;
        uint8_t byte0;      // first row byte
        uint32_t expect[4]; // pixels 0..3 of row 0 (as far as the byte reaches)
        int count;
    };
    const Case cases[] = {
        {kBitmapIndex1, 0b10100000, {palette[2], palette[1], palette[2], palette[1]}, 4},
        {kBitmapIndex2, 0b00011011, {palette[1], palette[2], palette[3], 0}, 4},
        {kBitmapIndex4, 0x21, {palette[3], palette[2]}, 2},
        {kBitmapIndex8, 5, {0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SBitmapCore b;
        ASSERT_TRUE(b.allocate(c.format, 8, 2, palette, false, false));
        std::memset(b.memory(), 0, size_t(b.rowBytes()) * 2);
        b.memory()[0] = c.byte0;
        EXPECT_TRUE(b.hasAlpha()); // one entry has alpha 0x80
        for (int x = 0; x < c.count; x++)
            EXPECT_EQ(fetchAt(b, x, 0), c.expect[x]) << x;
        // Requests outside clamp onto the edge.
        EXPECT_EQ(fetchAt(b, -5, -5), c.expect[0]);
    }
}

TEST(SBitmapCore, SixteenBitPixelsExpandThroughTheFormatsTable) {
    SBitmapCore b;
    ASSERT_TRUE(b.allocate(kBitmapRGB555, 32, 1, nullptr, false, false));
    for (int v = 0; v < 32; v++) {
        uint16_t word = uint16_t(v << 10 | v << 5 | v);
        std::memcpy(b.memory() + 2 * v, &word, 2);
    }
    for (int v = 0; v < 32; v++) {
        uint32_t expected = v == 0 ? 0 : (v == 12 ? 95 : v == 28 ? 223 : 8 * v + 7);
        EXPECT_EQ(fetchAt(b, v, 0), 0xff000000u | expected << 16 | expected << 8 | expected) << v;
    }
}

TEST(SBitmapCore, TransparentRingAnswersTransparentBlackOnAndBeyondIt) {
    SBitmapCore b;
    ASSERT_TRUE(b.allocate(kBitmapARGB32, 4, 4, nullptr, false, false));
    auto set = [&](int x, int y, uint32_t v) { std::memcpy(b.row(y) + 4 * x, &v, 4); };
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            set(x, y, (x == 0 || y == 0 || x == 3 || y == 3) ? 0x00ffffff : 0xff00ff00);
    b.checkTransparentBorder();
    ASSERT_TRUE(b.transparentBorder());
    EXPECT_EQ(fetchAt(b, 1, 1), 0xff00ff00u);
    const int outside[][2] = {{0, 1}, {3, 2}, {1, 3}, {-4, 1}, {9, 9}};
    for (auto& p : outside)
        EXPECT_EQ(fetchAt(b, p[0], p[1]), 0u);
    // A write lock clears the check; a visible ring pixel then keeps it off.
    b.lockBits(1);
    set(0, 2, 0x01000000);
    b.unlockBits();
    EXPECT_FALSE(b.transparentBorder());
    b.checkTransparentBorder();
    EXPECT_FALSE(b.transparentBorder());
    EXPECT_EQ(fetchAt(b, 0, 2), 0x01000000u);
}

TEST(SBitmapCore, EmptyBitmapFetchesOpaqueBlackAndRefusesLyingSizes) {
    SBitmapCore empty;
    EXPECT_EQ(fetchAt(empty, 0, 0), 0xff000000u);
    struct Case {
        int32_t format, width, height;
    };
    // Byte sizes beyond 32 bits or not positive take no memory.
    const Case refused[] = {{kBitmapARGB32, 0, 10}, {kBitmapARGB32, 10, 0}, {kBitmapARGB32, 65536, 65536},
                            {kBitmapARGB32, 0x7fffffff, 1}, {kBitmapIndex8, -3, 4}};
    for (const Case& c : refused) {
        SBitmapCore b;
        EXPECT_FALSE(b.allocate(c.format, c.width, c.height, nullptr, false, false)) << c.width << "x" << c.height;
        EXPECT_EQ(b.memory(), nullptr);
        EXPECT_EQ(fetchAt(b, 0, 0), (c.width > 0 && c.height > 0) ? 0u : 0xff000000u);
    }
    EXPECT_EQ(SBitmapCore::rowBytesFor(kBitmapIndex1, 9, false), 4);
    EXPECT_EQ(SBitmapCore::rowBytesFor(kBitmapRGB555, 3, false), 8);
    EXPECT_EQ(SBitmapCore::rowBytesFor(kBitmapIndex8, 5, true), 32);
}

TEST(SBitmapCore, OnlyTheOutermostWriteLockDropsTheGpuCopy) {
    CountingBitmap b;
    ASSERT_TRUE(b.allocate(kBitmapARGB32, 2, 2, nullptr, false, false));
    int base = b.gpuReleases;
    b.lockBits(0);
    EXPECT_NE(b.pixels(), nullptr);
    b.lockBits(1); // nested in a read lock: the copy stays
    EXPECT_EQ(b.gpuReleases, base);
    b.unlockBits();
    b.unlockBits();
    EXPECT_EQ(b.pixels(), nullptr);
    b.lockBits(1);
    EXPECT_EQ(b.gpuReleases, base + 1);
    b.unlockBits();
}

TEST(SBitmapCore, PurgedPixelsComeBackThroughTheRebuilder) {
    struct Rebuild : BitmapRebuilder {
        int calls = 0;
        bool rebuild(SBitmapCore& b) override {
            calls++;
            if (!b.allocate(kBitmapARGB32, 3, 1, nullptr, false, false))
                return false;
            uint32_t v = 0xff123456;
            for (int x = 0; x < 3; x++)
                std::memcpy(b.memory() + 4 * x, &v, 4);
            return true;
        }
    } rebuild;
    SBitmapCore b;
    b.setRebuilder(&rebuild);
    b.lockBits(0);
    ASSERT_NE(b.pixels(), nullptr);
    EXPECT_EQ(fetchAt(b, 2, 0), 0xff123456u);
    EXPECT_EQ(b.lockCount(), 1); // the rebuild's allocation keeps the lock
    b.unlockBits();
    EXPECT_EQ(b.pixels(), nullptr);
    b.releasePixels(0);
    EXPECT_EQ(b.memory(), nullptr);
    EXPECT_EQ(fetchAt(b, 1, 0), 0xff123456u); // a fetch rebuilds too
    EXPECT_EQ(rebuild.calls, 2);
}

TEST(SBitmapCore, ReleaseDuringARunningDecodeWaitsForItsEnd) {
    SBitmapCore b;
    ASSERT_TRUE(b.allocate(kBitmapARGB32, 2, 2, nullptr, false, false));
    b.markDecodeQueued();
    b.markDecodeRunning();
    b.releasePixels(1);
    EXPECT_NE(b.memory(), nullptr); // deferred
    std::thread job([&] { b.finishDecode(); });
    job.join();
    EXPECT_EQ(b.memory(), nullptr);
    EXPECT_FALSE(b.decodeQueued());
}

TEST(SBitmapCore, HandleOutlivesItsBitmap) {
    SBitmapCoreHandle* handle;
    {
        SBitmapCore b;
        handle = b.acquireHandle();
        EXPECT_EQ(handle->count(), 2);
        EXPECT_EQ(handle->bitmap(), &b);
    }
    EXPECT_EQ(handle->bitmap(), nullptr);
    SBitmapCoreHandle::release(handle, false); // frees only the handle

    // The last holder letting go of a purge-when-unused bitmap frees its pixels.
    SBitmapCore b;
    ASSERT_TRUE(b.allocate(kBitmapARGB32, 2, 2, nullptr, false, false));
    b.setPurgeWhenUnused(true);
    SBitmapCoreHandle* h = b.acquireHandle();
    SBitmapCoreHandle::release(h, false);
    EXPECT_EQ(b.memory(), nullptr);
}

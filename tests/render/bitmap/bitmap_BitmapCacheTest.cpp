// The purgeable bitmap cache: list order, totals per category, ageing by
// ticks, purging everything or a number of bytes, locked items kept; and a
// bitmap character whose decoded pixels it purges and that decodes the same
// pixels again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "render/bitmap/BitmapCache.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/BitmapCharacter.h"
#include "tests/support/BitmapTags.h"

using namespace coreplayer;

namespace {

class TestItem : public BitmapCacheItem {
public:
    TestItem(BitmapCache& cache, uint64_t bytes, int32_t category = kDecodedImage, bool canPurge = true)
        : BitmapCacheItem(&cache), bytes_(bytes), category_(category), canPurge_(canPurge) {}
    int32_t category() const override { return category_; }
    uint64_t byteSize() const override { return purged ? 0 : bytes_; }
    bool purgeable() override { return canPurge_ && !locked; }
    void purge() override {
        purged = true;
        unregisterItem();
    }
    bool purged = false;
    bool locked = false;

private:
    uint64_t bytes_;
    int32_t category_;
    bool canPurge_;
};

// The sizes of the items in the order a purge meets them (least recently
// used first), purging one at a time.
std::vector<uint64_t> purgeOrder(BitmapCache& cache) {
    std::vector<uint64_t> order;
    while (uint64_t was = cache.totalBytes()) {
        cache.purgeBytes(1);
        if (cache.totalBytes() == was)
            break;
        order.push_back(was - cache.totalBytes());
    }
    return order;
}

} // namespace

TEST(BitmapCache, RegisterTouchAndRemoveKeepOrderAndTotals) {
    BitmapCache cache;
    TestItem a(cache, 100), b(cache, 20, BitmapCacheItem::kHalfSizeLevel), c(cache, 3, BitmapCacheItem::kBitmapDataSurface);
    a.registerItem();
    b.registerItem();
    c.registerItem();
    // Registering twice counts once and moves to the head.
    a.registerItem();
    EXPECT_EQ(cache.totalBytes(), 123u);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kDecodedImage), 100u);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kHalfSizeLevel), 20u);
    EXPECT_EQ(cache.itemCount(BitmapCacheItem::kDecodedImage), 1);
    EXPECT_EQ(cache.itemCount(BitmapCacheItem::kBitmapDataSurface), 1);
    // Touching b makes c the least recently used, then a.
    b.touch();
    EXPECT_EQ(purgeOrder(cache), (std::vector<uint64_t>{3, 100, 20}));
    EXPECT_TRUE(a.purged && b.purged && c.purged);
    EXPECT_EQ(cache.itemCount(BitmapCacheItem::kDecodedImage), 0);

    // Touching an item that is not in the list only restamps it.
    TestItem d(cache, 7);
    cache.setUseStamp(41);
    d.touch();
    EXPECT_FALSE(d.inList());
    EXPECT_EQ(d.stamp(), 41u);
    EXPECT_EQ(cache.totalBytes(), 0u);
    {
        TestItem gone(cache, 5);
        gone.registerItem();
        EXPECT_EQ(cache.totalBytes(), 5u);
    }
    // A destroyed item leaves the list and the totals.
    EXPECT_EQ(cache.totalBytes(), 0u);
}

TEST(BitmapCache, TicksPurgeWhatWasUnusedPastTheMaximumAge) {
    BitmapCache cache;
    TestItem old(cache, 10), kept(cache, 20), counted(cache, 30, BitmapCacheItem::kBitmapDataSurface, false);
    counted.registerItem();
    old.registerItem();
    kept.registerItem();
    for (uint32_t i = 0; i < BitmapCache::kMaxAge; i++) {
        cache.tick();
        kept.touch();
    }
    // 300 frames unused is not yet too old.
    EXPECT_FALSE(old.purged);
    cache.tick();
    kept.touch();
    EXPECT_TRUE(old.purged);
    EXPECT_FALSE(kept.purged);
    // The never-purgeable item stays in the list and the walk goes past it.
    EXPECT_FALSE(counted.purged);
    EXPECT_TRUE(counted.inList());
    EXPECT_EQ(cache.totalBytes(), 50u);

    // A locked item is never purged, not even by a purge of everything.
    kept.locked = true;
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kPurgeAll), 0u);
    EXPECT_FALSE(kept.purged);
    kept.locked = false;
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kPurgeAll), 20u);

    // The stamp wrapping to 0 purges everything purgeable.
    TestItem late(cache, 4);
    cache.setUseStamp(0xFFFFFFFEu);
    late.registerItem();
    cache.tick();
    EXPECT_FALSE(late.purged);
    cache.tick();
    EXPECT_TRUE(late.purged);
}

TEST(BitmapCache, PurgeBytesStopsAtTheItemThatReachesTheRequest) {
    BitmapCache cache;
    TestItem a(cache, 5), b(cache, 500), c(cache, 5);
    a.registerItem();
    b.registerItem();
    c.registerItem();
    // From the tail: a (5), then b (500) reaches 6 and the walk stops.
    EXPECT_EQ(cache.purgeBytes(6), 505u);
    EXPECT_TRUE(a.purged && b.purged);
    EXPECT_FALSE(c.purged);
    cache.setByteLimit(4);
    cache.trimToLimit();
    EXPECT_TRUE(c.purged);
}

namespace {

// A DefineBitsLossless2 body (after the id) of varied premultiplied words.
std::vector<uint8_t> losslessBody(int w, int h, uint32_t seed) {
    std::vector<uint32_t> words;
    for (int i = 0; i < w * h; i++) {
        uint32_t a = (i * 37 + seed) & 0xff, v = (uint32_t(i) * 2654435761u + seed) & 0xffffff;
        uint32_t r = (v >> 16) * a / 255, g = ((v >> 8) & 0xff) * a / 255, b = (v & 0xff) * a / 255;
        words.push_back(a << 24 | r << 16 | g << 8 | b);
    }
    return qeltest::lossless32Body(w, h, words);
}

std::vector<uint32_t> wordsOf(RFillBitmap& b) {
    std::vector<uint32_t> out;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(bitmapWords(b, out, w, h));
    return out;
}

} // namespace

TEST(CachedBitmapCharacter, APurgedImageDecodesTheSamePixelsAgain) {
    BitmapCache cache;
    std::vector<uint8_t> body = losslessBody(37, 23, 7);
    CachedBitmapCharacter bitmap(cache, {36, body.data(), body.size(), nullptr, 0});
    std::vector<uint32_t> first = wordsOf(bitmap);
    ASSERT_EQ(first.size(), size_t(37 * 23));
    EXPECT_EQ(bitmap.decodeCount(), 1);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(37 * 4 * 23));
    EXPECT_TRUE(bitmap.hasAlpha());

    // Locked pixels survive a purge of everything; unlocked ones go.
    ASSERT_NE(bitmap.lockPixels(), nullptr);
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kPurgeAll), 0u);
    EXPECT_TRUE(bitmap.holdsPixels());
    bitmap.unlockPixels();
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kPurgeAll), uint64_t(37 * 4 * 23));
    EXPECT_FALSE(bitmap.holdsPixels());
    EXPECT_EQ(cache.totalBytes(), 0u);
    // Size and transparency are still known.
    EXPECT_EQ(bitmap.pixelWidth(), 37);
    EXPECT_EQ(bitmap.pixelHeight(), 23);
    EXPECT_TRUE(bitmap.hasAlpha());

    EXPECT_EQ(wordsOf(bitmap), first);
    EXPECT_EQ(bitmap.decodeCount(), 2);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(37 * 4 * 23));
}

TEST(CachedBitmapCharacter, DecodedPixelsStayWithinTheCachesLimit) {
    BitmapCache cache;
    // Room for two 16 x 16 images (1 KB each) but not three.
    cache.setByteLimit(2 * 1024 + 100);
    std::vector<std::vector<uint8_t>> bodies;
    std::vector<std::unique_ptr<CachedBitmapCharacter>> images;
    for (uint32_t i = 0; i < 5; i++) {
        bodies.push_back(losslessBody(16, 16, i));
        images.push_back(std::make_unique<CachedBitmapCharacter>(
            cache, CachedBitmapCharacter::Source{36, bodies.back().data(), bodies.back().size(), nullptr, 0}));
    }
    std::vector<std::vector<uint32_t>> first;
    for (auto& image : images) {
        first.push_back(wordsOf(*image));
        EXPECT_LE(cache.totalBytes(), cache.byteLimit());
    }
    // The least recently used went first; the two last are held.
    EXPECT_FALSE(images[0]->holdsPixels());
    EXPECT_TRUE(images[3]->holdsPixels() && images[4]->holdsPixels());
    for (size_t i = 0; i < images.size(); i++)
        EXPECT_EQ(wordsOf(*images[i]), first[i]) << i;

    // With every other image locked a new one still decodes: the images in
    // use go past the limit until they unlock, and the next decode trims
    // the total back to it.
    ASSERT_NE(images[0]->lockPixels(), nullptr);
    ASSERT_NE(images[1]->lockPixels(), nullptr);
    const SamplerBitmap* third = images[2]->lockPixels();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(cache.totalBytes(), uint64_t(3 * 1024));
    images[0]->unlockPixels();
    images[1]->unlockPixels();
    images[2]->unlockPixels();
    EXPECT_EQ(wordsOf(*images[2]), first[2]);
    EXPECT_EQ(wordsOf(*images[3]), first[3]);
    EXPECT_LE(cache.totalBytes(), cache.byteLimit());

    // An image larger than the whole limit is refused for good.
    std::vector<uint8_t> big = losslessBody(64, 64, 9);
    CachedBitmapCharacter tooBig(cache, {36, big.data(), big.size(), nullptr, 0});
    EXPECT_EQ(tooBig.lockPixels(), nullptr);
    EXPECT_TRUE(tooBig.failed());
}

TEST(CachedBitmapCharacter, DamagedDataFailsOnceAndStays) {
    BitmapCache cache;
    std::vector<uint8_t> body = losslessBody(8, 8, 1);
    body[0] = 9; // no such format
    CachedBitmapCharacter bitmap(cache, {36, body.data(), body.size(), nullptr, 0});
    EXPECT_EQ(bitmap.lockPixels(), nullptr);
    EXPECT_TRUE(bitmap.failed());
    EXPECT_FALSE(bitmap.canSupplyPixels());
    EXPECT_EQ(bitmap.lockPixels(), nullptr);
    EXPECT_EQ(bitmap.decodeCount(), 0);
    EXPECT_EQ(cache.totalBytes(), 0u);
}

TEST(CachedBitmapCharacter, LocksFromSeveralThreadsWhileTheCachePurges) {
    BitmapCache cache;
    std::vector<uint8_t> body = losslessBody(32, 32, 3);
    CachedBitmapCharacter bitmap(cache, {36, body.data(), body.size(), nullptr, 0});
    const std::vector<uint32_t> want = wordsOf(bitmap);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 3; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 300; i++) {
                const SamplerBitmap* p = bitmap.lockPixels();
                if (!p || std::memcmp(p->pixels, want.data(), want.size() * 4) != 0)
                    bad++;
                bitmap.unlockPixels();
            }
        });
    for (int i = 0; i < 300; i++)
        cache.purgeOlderThan(BitmapCache::kPurgeAll);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(wordsOf(bitmap), want);
}

TEST(BitmapCache, BitmapDataSurfacesAreCountedByHowTheyCame) {
    BitmapCache& cache = BitmapCache::shared();
    const uint64_t made = cache.totalBytes(BitmapCacheItem::kBitmapDataSurface);
    const uint64_t cloned = cache.totalBytes(BitmapCacheItem::kClonedSurface);
    const uint64_t all = cache.totalBytes();
    auto* a = new BitmapDataImpl(10, 20, true, 0); // one reference, the caller's
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kBitmapDataSurface), made + 800);
    BitmapDataImpl* b = a->clone();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kBitmapDataSurface), made + 800);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kClonedSurface), cloned + 800);
    EXPECT_EQ(cache.totalBytes(), all + 1600);
    // Only counted: a purge of everything leaves them.
    cache.purgeOlderThan(BitmapCache::kPurgeAll);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kClonedSurface), cloned + 800);
    EXPECT_NE(b->row(0), nullptr);
    a->release(nullptr);
    b->release(nullptr);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kBitmapDataSurface), made);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kClonedSurface), cloned);
    EXPECT_EQ(cache.totalBytes(), all);
}

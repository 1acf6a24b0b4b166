#include "text/AgingImageCache.h"

#include <gtest/gtest.h>

#include <functional>

using coreplayer::AgingImageCache;

namespace {

struct Image {
    int id;
};
using Cache = AgingImageCache<int, std::hash<int>, Image>;

std::shared_ptr<Image> image(int id) { return std::make_shared<Image>(Image{id}); }

// Past the budget the least recent entries go one by one, a hit counts as
// a use, and the rest of the cache stays (it is not dropped whole).
TEST(AgingImageCache, FullCacheEvictsTheLeastRecentOnly)
{
    Cache c(300);
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(c.insert(k, image(k), 100, uint64_t(k)));
    ASSERT_NE(c.find(0, 10), nullptr); // 0 is now the most recent
    ASSERT_TRUE(c.insert(3, image(3), 100, 11));
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c.bytes(), 300u);
    EXPECT_EQ(c.find(1, 12), nullptr); // the least recent went
    EXPECT_NE(c.find(0, 12), nullptr);
    EXPECT_NE(c.find(2, 12), nullptr);
    EXPECT_NE(c.find(3, 12), nullptr);
    // An image larger than the budget stays with the caller.
    EXPECT_FALSE(c.insert(9, image(9), 301, 13));
    EXPECT_EQ(c.size(), 3u);
}

// An image still held by a drawer is not evicted; the eviction stops
// there and the cache runs over its budget until the image is let go.
TEST(AgingImageCache, ImagesInUseSurviveEviction)
{
    Cache c(200);
    std::shared_ptr<Image> held = image(0);
    ASSERT_TRUE(c.insert(0, held, 100, 0));
    ASSERT_TRUE(c.insert(1, image(1), 100, 1));
    ASSERT_TRUE(c.insert(2, image(2), 100, 2));
    EXPECT_EQ(c.size(), 3u);
    EXPECT_NE(c.find(0, 3), nullptr);
    held.reset();
    ASSERT_TRUE(c.insert(3, image(3), 100, 4));
    EXPECT_EQ(c.bytes(), 200u);
    EXPECT_EQ(c.find(1, 5), nullptr);
    EXPECT_EQ(c.find(2, 5), nullptr);
}

// A purge takes the entries unused since the cutoff, from the oldest.
TEST(AgingImageCache, PurgeTakesEntriesUnusedSinceTheCutoff)
{
    Cache c(1000);
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(c.insert(k, image(k), 10, uint64_t(k * 10)));
    ASSERT_NE(c.find(0, 100), nullptr);
    c.purgeOlderThan(20);
    EXPECT_EQ(c.size(), 2u);
    EXPECT_NE(c.find(0, 101), nullptr);
    EXPECT_NE(c.find(3, 101), nullptr);
    EXPECT_EQ(c.bytes(), 20u);
}

} // namespace

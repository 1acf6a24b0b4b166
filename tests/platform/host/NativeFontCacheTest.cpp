// The native font cache: four entries, most recently used first, names in
// any letter case, data attached to an entry, fonts released when dropped.
#include "platform/host/NativeFontCache.h"

#include <gtest/gtest.h>

namespace qelhost::test {
namespace {

NativeFontCache::Font font(int id) { return std::make_shared<int>(id); }
int idOf(const NativeFontCache::Font& f) { return f ? *static_cast<int*>(f.get()) : -1; }

TEST(NativeFontCache, LookupsMoveToTheFrontAndAFifthFontDropsTheLeastRecentlyUsed) {
    NativeFontCache cache;
    std::weak_ptr<void> first;
    {
        NativeFontCache::Font f1 = font(1);
        first = f1;
        cache.insert(f1, "Arial", 12, 0);
    }
    cache.insert(font(2), "Arial", 14, 0);
    cache.insert(font(3), "Arial", 12, 1);
    cache.insert(font(4), "Times", 12, 0);
    EXPECT_EQ(cache.size(), 4u);
    // Name in another case, same size and style: a hit; size or style differ: a miss.
    EXPECT_EQ(idOf(cache.lookup("ARIAL", 12, 0)), 1);
    EXPECT_EQ(cache.lookup("Arial", 13, 0), nullptr);
    EXPECT_EQ(cache.lookup("Arial", 12, 2), nullptr);
    EXPECT_EQ(cache.lookup("Courier", 12, 0), nullptr);
    // Font 1 is now the most recent: the fifth insertion drops font 2.
    cache.insert(font(5), "Courier", 10, 0);
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(cache.lookup("Arial", 14, 0), nullptr);
    EXPECT_EQ(idOf(cache.lookup("arial", 12, 0)), 1);
    EXPECT_FALSE(first.expired()); // the cache holds it
    // Four more make font 1 the oldest and drop it; the cache lets it go.
    for (int i = 6; i < 10; ++i) cache.insert(font(i), "F" + std::to_string(i), 9, 0);
    EXPECT_TRUE(first.expired());
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(NativeFontCache, DataBelongsToTheFirstMatchingEntry) {
    NativeFontCache cache;
    NativeFontCache::Font f = font(7);
    cache.insert(f, "Arial", 12, 0);
    cache.insert(f, "Arial", 12, 1);
    int payload = 0;
    EXPECT_EQ(cache.data(f.get(), 12, 0), nullptr);
    cache.setData(&payload, f.get(), 12, 1);
    EXPECT_EQ(cache.data(f.get(), 12, 1), &payload);
    EXPECT_EQ(cache.data(f.get(), 12, 0), nullptr);
    // No entry for this size: nothing is set.
    cache.setData(&payload, f.get(), 20, 0);
    EXPECT_EQ(cache.data(f.get(), 20, 0), nullptr);
}

} // namespace
} // namespace qelhost::test

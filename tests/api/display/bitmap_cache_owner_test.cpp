// BitmapData surfaces are counted in the bitmap cache of the player whose
// script made them, not in the cache of no player.
#include "render/bitmap/BitmapCache.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using coreplayer::BitmapCache;
using coreplayer::BitmapCacheItem;

TEST(BitmapCacheOwner, ScriptSurfacesCountInTheirPlayersCache) {
    BitmapCache& none = BitmapCache::shared();
    const uint64_t madeBefore = none.totalBytes(BitmapCacheItem::kBitmapDataSurface);
    const uint64_t clonedBefore = none.totalBytes(BitmapCacheItem::kClonedSurface);
    const uint64_t everyBefore = BitmapCache::totalBytesOfEvery(BitmapCacheItem::kBitmapDataSurface);
    {
        BridgedStage bridged;
        ASSERT_TRUE(bridged.started());
        BridgedPlayer& player = *bridged.player;
        ASSERT_TRUE(player.loadRootMovieBytes(readMovie("BitmapDataCacheOwner"), "file:///BitmapDataCacheOwner.swf"));
        bridged.frames(2);
        EXPECT_EQ(bridged.take(), "made 10 5\n");
        ASSERT_NE(player.bitmapCache(), nullptr);
        BitmapCache& own = *player.bitmapCache();
        // 10 x 10 and 4 x 5 words made, 10 x 10 cloned.
        EXPECT_EQ(own.totalBytes(BitmapCacheItem::kBitmapDataSurface), uint64_t(400 + 80));
        EXPECT_EQ(own.totalBytes(BitmapCacheItem::kClonedSurface), uint64_t(400));
        EXPECT_EQ(none.totalBytes(BitmapCacheItem::kBitmapDataSurface), madeBefore);
        EXPECT_EQ(none.totalBytes(BitmapCacheItem::kClonedSurface), clonedBefore);
        // Counted once over every cache; a pause purges none of them.
        EXPECT_EQ(BitmapCache::totalBytesOfEvery(BitmapCacheItem::kBitmapDataSurface), everyBefore + 480);
        player.pause();
        EXPECT_EQ(own.totalBytes(BitmapCacheItem::kBitmapDataSurface), uint64_t(480));
    }
    // The player's going takes its cache and its surfaces' counts with it.
    EXPECT_EQ(BitmapCache::totalBytesOfEvery(BitmapCacheItem::kBitmapDataSurface), everyBefore);
}

} // namespace
} // namespace bridgeTest

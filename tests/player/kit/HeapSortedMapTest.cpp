// The touch-point map and the shared block of SWF bytes.
#include "player/kit/HeapSortedMap.h"
#include "player/kit/SharedSwfData.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <gtest/gtest.h>

using namespace coreplayer;

namespace {

TEST(HeapSortedMapTest, KeysStayAscendingAndPutAnswersTheFirstValue) {
    HeapSortedMap<const char*> map;
    EXPECT_EQ(map.find(4), ~0);
    EXPECT_STREQ(map.put(5, "five"), "five");
    EXPECT_STREQ(map.put(3, "three"), "three");
    EXPECT_STREQ(map.put(9, "nine"), "nine");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.keyAt(0), 3);
    EXPECT_EQ(map.keyAt(1), 5);
    EXPECT_EQ(map.keyAt(2), 9);
    // Putting 5 again answers what 5 held, and 5 now holds the new value.
    EXPECT_STREQ(map.put(5, "again"), "five");
    EXPECT_STREQ(map.valueAt(1), "again");
    struct Case {
        int32_t key;
        int32_t index;
    } cases[] = {{3, 0}, {5, 1}, {9, 2}, {4, ~1}, {1, ~0}, {10, ~3}, {6, ~2}};
    for (const Case& c : cases)
        EXPECT_EQ(map.find(c.key), c.index) << c.key;
    EXPECT_TRUE(map.remove(5));
    EXPECT_FALSE(map.remove(5));
    EXPECT_EQ(map.find(9), 1);
}

TEST(HeapSortedMapTest, ManyKeysInAnyOrderStaySorted) {
    HeapSortedMap<int32_t> map;
    uint32_t x = 12345;
    for (int i = 0; i < 500; i++) {
        x = x * 1103515245u + 12345u;
        int32_t k = int32_t((x >> 8) % 300) - 150;
        map.put(k, k * 2);
    }
    for (size_t i = 1; i < map.size(); i++)
        ASSERT_LT(map.keyAt(i - 1), map.keyAt(i));
    for (size_t i = 0; i < map.size(); i++) {
        EXPECT_EQ(map.find(map.keyAt(i)), int32_t(i));
        EXPECT_EQ(map.valueAt(i), map.keyAt(i) * 2);
    }
}

TEST(SharedSwfDataTest, OwnedBytesAreFreedAndReportedOnceTheLastReaderGoes) {
    QzGC::GCHeapConfig config;
    QzGC::GCHeap::init(config);
    {
        QzGC::GC gc(QzGC::GCHeap::getHeap());
        QzGC::GCScopedEnter enter(&gc);
        size_t before = gc.externalBytes(0);
        SharedSwfData* owned = SharedSwfData::create(new uint8_t[1000], 1000, true);
        owned->reportTo(&gc);
        owned->reportTo(&gc); // told once
        EXPECT_EQ(gc.externalBytes(0), before + 1000);
        owned->addRef();
        owned->release();
        EXPECT_EQ(gc.externalBytes(0), before + 1000);
        owned->release();
        EXPECT_EQ(gc.externalBytes(0), before);
        // Borrowed bytes stay with their owner; nothing is reported.
        static const uint8_t borrowed[4] = {1, 2, 3, 4};
        SharedSwfData* view = SharedSwfData::create(borrowed, 4);
        view->reportTo(&gc);
        EXPECT_EQ(view->collector, nullptr);
        view->release();
        EXPECT_EQ(borrowed[3], 4);
        // An unrecorded length reports nothing either way.
        SharedSwfData* unknown = SharedSwfData::create(new uint8_t[8], SharedSwfData::kUnknownLength, true);
        unknown->reportTo(&gc);
        EXPECT_EQ(gc.externalBytes(0), before);
        unknown->release();
        EXPECT_EQ(gc.externalBytes(0), before);
    }
    QzGC::GCHeap::destroy();
}

} // namespace

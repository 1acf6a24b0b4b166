/*
 * Checks two growing containers: a list of untyped pointers and a map from integers to values that
 * keeps its keys in order. Besides contents, the tests fix the exact capacities reached and the
 * answers given for indexes outside the range. Those answers are ordinary return values, such as
 * null, 0 or -1, so callers have to compare the index with count() wherever such a value could
 * also be stored.
 */
#include "player/kit/ArrayList.h"
#include "player/kit/SortedIntMap.h"

#include <gtest/gtest.h>

#include <vector>

using namespace coreplayer;

namespace {

// Makes a distinct pointer out of a number; it is only compared, not dereferenced. Numbers start
// at 1 so that no item equals the null that get returns out of range.
void* item(uintptr_t i) { return reinterpret_cast<void*>(i); }

TEST(ArrayList, CapacitySequence) {
    ArrayList list;
    EXPECT_EQ(list.capacity(), 24);
    std::vector<int32_t> capacities;
    for (uintptr_t i = 1; i <= 300; ++i) {
        int32_t before = list.capacity();
        EXPECT_EQ(list.append(item(i)), static_cast<int32_t>(i - 1));
        if (list.capacity() != before) capacities.push_back(list.capacity());
    }
    // These sizes fit seven quarters of the previous one, raised to the next multiple of 8 above
    // it: 160 gives 280, then 288.
    EXPECT_EQ(capacities, (std::vector<int32_t>{48, 88, 160, 288, 512}));
    for (uintptr_t i = 1; i <= 300; ++i) ASSERT_EQ(list.get(static_cast<int32_t>(i - 1)), item(i));
}

TEST(ArrayList, InsertRemoveAndBounds) {
    ArrayList list;
    list.append(item(1));
    list.append(item(3));
    EXPECT_TRUE(list.insertAt(1, item(2)));
    EXPECT_TRUE(list.insertAt(3, item(4)));  // at count
    EXPECT_FALSE(list.insertAt(5, item(9))); // count + 1
    EXPECT_FALSE(list.insertAt(-1, item(9)));
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.indexOf(item(3)), 2);
    EXPECT_EQ(list.indexOf(item(9)), -1);
    EXPECT_EQ(list.removeAt(list.count()), nullptr);
    EXPECT_EQ(list.removeAt(-1), nullptr);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.removeAt(0), item(1));
    EXPECT_EQ(list.get(0), item(2));
    EXPECT_EQ(list.get(2), item(4));
    EXPECT_EQ(list.get(3), nullptr);
    EXPECT_EQ(list.set(1, item(7)), item(3));
    // Index 3 equals the count by now: unlike insertAt, set does not append there.
    EXPECT_EQ(list.set(3, item(8)), nullptr);
    EXPECT_EQ(list.get(1), item(7));
}

TEST(SortedIntMap, OrderFindAndNeighbours) {
    SortedIntMap map(0);
    EXPECT_EQ(map.capacity(), 0);
    EXPECT_EQ(map.find(10), ~0);
    EXPECT_EQ(map.indexAtOrBefore(10), -1);
    EXPECT_EQ(map.indexAtOrAfter(10), 0);
    EXPECT_EQ(map.put(20, 200), 0u);
    EXPECT_EQ(map.capacity(), 4);
    EXPECT_EQ(map.put(10, 100), 0u); // smaller than every key: moves the rest up
    EXPECT_EQ(map.keyAt(0), 10);
    EXPECT_EQ(map.keyAt(1), 20);
    // put returns the value it replaced and 0 for a new key, so a stored 0 looks the same as no
    // entry.
    EXPECT_EQ(map.put(20, 201), 200u);
    EXPECT_EQ(map.count(), 2);

    EXPECT_EQ(map.indexAtOrBefore(15), 0);
    EXPECT_EQ(map.indexAtOrBefore(20), 1);
    EXPECT_EQ(map.indexAtOrBefore(5), -1);
    EXPECT_EQ(map.indexAtOrAfter(15), 1);
    EXPECT_EQ(map.indexAtOrAfter(25), 2);
    // A failed find returns the complement of the index where the key would go: 15 belongs between
    // 10 and 20, at index 1.
    EXPECT_EQ(map.find(15), ~1);
    EXPECT_TRUE(map.contains(10));
    EXPECT_FALSE(map.contains(11));
    EXPECT_EQ(map.valueAt(1), 201u);
    EXPECT_EQ(map.valueAt(2), 0u);
    EXPECT_EQ(map.keyAt(-1), -1);
}

TEST(SortedIntMap, StaysSortedUnderMixedInsertion) {
    SortedIntMap map;
    EXPECT_EQ(map.capacity(), 1024);
    uint32_t x = 12345;
    std::vector<int32_t> keys;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u; // wraps by design
        // The shift gives 0 to 0x7FFFFFFF, so keys run from -0x40000000 to 0x3FFFFFFF: both signs
        // occur, and the two extreme keys put in later are sure to be new.
        int32_t k = static_cast<int32_t>(x >> 1) - 0x40000000;
        if (!map.contains(k)) keys.push_back(k);
        map.put(k, static_cast<SortedIntMap::Value>(i));
    }
    EXPECT_EQ(map.count(), static_cast<int32_t>(keys.size()));
    EXPECT_EQ(map.capacity(), 4096);
    // Strictly less, so a key stored twice fails as well as one out of order.
    for (int32_t i = 1; i < map.count(); ++i) ASSERT_LT(map.keyAt(i - 1), map.keyAt(i));
    map.put(INT32_MIN, 1);
    map.put(INT32_MAX, 2);
    EXPECT_EQ(map.keyAt(0), INT32_MIN);
    EXPECT_EQ(map.keyAt(map.count() - 1), INT32_MAX);
    map.clear();
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.capacity(), 4096);
}

} // namespace

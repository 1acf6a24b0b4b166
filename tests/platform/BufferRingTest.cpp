// The buffer ring: slots taken in turn after the selected one, growth up to
// eight, selection, release, purging and rebuilding.
#include "platform/base/BufferRing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Buffers are numbered in the order they are made; each call is recorded.
class Ring : public BufferRing {
public:
    std::vector<std::string> calls;
    Handle next = 100;

protected:
    Handle createBuffer(int32_t slot, int32_t a, int32_t b) override {
        calls.push_back("create " + std::to_string(slot) + " " + std::to_string(a) + "x" + std::to_string(b));
        return ++next;
    }
    Handle updateBuffer(int32_t slot, int32_t a, int32_t b) override {
        calls.push_back("update " + std::to_string(slot) + " " + std::to_string(a) + "x" + std::to_string(b));
        return get(slot);
    }
    void destroyBuffer(int32_t slot) override { calls.push_back("destroy " + std::to_string(slot)); }
};

TEST(BufferRing, AcquiresInTurnGrowsWhenFullAndStopsAtEight) {
    Ring ring;
    ASSERT_TRUE(ring.setCount(3));
    BufferRing::Handle a = ring.acquire(4, 3), b = ring.acquire(4, 3), c = ring.acquire(4, 3);
    EXPECT_EQ(ring.calls, (std::vector<std::string>{"create 0 4x3", "create 1 4x3", "create 2 4x3"}));
    EXPECT_TRUE(a && b && c);
    EXPECT_EQ(ring.count(), 3);
    // All three taken: the ring grows by one and uses the new last slot.
    BufferRing::Handle d = ring.acquire(4, 3);
    EXPECT_EQ(ring.count(), 4);
    EXPECT_TRUE(ring.inUse(3));
    EXPECT_EQ(ring.get(3), d);
    for (int i = 4; i < 8; ++i) EXPECT_NE(ring.acquire(4, 3), 0u);
    EXPECT_EQ(ring.count(), 8);
    // Eight taken: nothing free.
    EXPECT_EQ(ring.acquire(4, 3), 0u);
    EXPECT_EQ(ring.count(), 8);

    // A released buffer is found again after the selected slot, and updated.
    ring.release(b);
    ASSERT_TRUE(ring.select(0));
    ring.calls.clear();
    EXPECT_EQ(ring.acquire(8, 6), b);
    EXPECT_EQ(ring.calls, (std::vector<std::string>{"update 1 8x6"}));
}

TEST(BufferRing, SelectionGetAndRelease) {
    Ring ring;
    ring.setCount(12);
    EXPECT_EQ(ring.count(), 8); // at most eight
    ring.setCount(3);
    BufferRing::Handle a = ring.acquire(1, 1), b = ring.acquire(1, 1), c = ring.acquire(1, 1);
    EXPECT_FALSE(ring.select(3));
    EXPECT_FALSE(ring.select(-1));
    EXPECT_EQ(ring.current(), -1);
    // The slot after the last one is the first.
    ASSERT_TRUE(ring.select(2));
    EXPECT_EQ(ring.get(-1), a);
    ASSERT_TRUE(ring.select(0));
    EXPECT_EQ(ring.get(-1), b);
    EXPECT_EQ(ring.get(5), 0u);
    ASSERT_TRUE(ring.selectBuffer(c));
    EXPECT_EQ(ring.current(), 2);
    EXPECT_FALSE(ring.selectBuffer(999));
    EXPECT_EQ(ring.current(), 2);
    // Releasing a handle no slot holds changes nothing.
    ring.release(999);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ring.inUse(i));
    ring.release(a);
    EXPECT_FALSE(ring.inUse(0));
}

TEST(BufferRing, PurgeDestroysTheFreeBuffersAndRebuildRemakesEverySlot) {
    Ring ring;
    ring.setCount(3);
    ring.acquire(2, 2);
    BufferRing::Handle b = ring.acquire(2, 2);
    ring.acquire(2, 2);
    ring.release(b);
    ring.select(1);
    ring.calls.clear();
    ring.purgeUnused();
    EXPECT_EQ(ring.calls, (std::vector<std::string>{"destroy 1"}));
    EXPECT_EQ(ring.get(1), 0u);
    ring.calls.clear();
    ring.rebuildAll(9, 9);
    EXPECT_EQ(ring.calls, (std::vector<std::string>{"update 0 9x9", "create 1 9x9", "update 2 9x9"}));
    EXPECT_EQ(ring.current(), -1);
    EXPECT_FALSE(ring.inUse(1)); // rebuilding leaves the use flags alone
    EXPECT_TRUE(ring.inUse(0));
}

TEST(BufferRing, WithNoSlotsTheFirstAcquisitionTakesSlotZeroAndTheRingGrowsFromThere) {
    Ring ring;
    BufferRing::Handle a = ring.acquire(1, 1);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(ring.count(), 1);
    BufferRing::Handle b = ring.acquire(1, 1);
    EXPECT_NE(b, a);
    EXPECT_EQ(ring.count(), 2);
}

} // namespace

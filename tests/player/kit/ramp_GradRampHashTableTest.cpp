/*
 * Checks the cache that shares one colour ramp among equal gradients. acquireRamp finds or builds
 * an entry and raises its reference count, and releaseRamp lowers the count and drops the entry at
 * zero. A fake builder fills the ramps and records its calls, so a test can tell a cache hit from
 * a new build. Two keys match when the stop count, the stops within that count and the low two
 * mode bits agree.
 */
#include <gtest/gtest.h>

#include "player/kit/GradRampHashTable.h"

using namespace coreplayer;

namespace {

// Globals, because the table takes a plain function as its builder. They outlive each test, so
// SetUp has to reset them, while the table itself is new for every test.
int gBuilds = 0;
int gLastMode = -1;

// Writes a recognisable ramp: the first stop colour everywhere.
void fakeBuilder(const GradientRecord& record, uint32_t* out, int mode)
{
    ++gBuilds;
    gLastMode = mode;
    for (int i = 0; i < GradRampEntry::kRampSize; ++i)
        out[i] = record.stopColours[0] + static_cast<uint32_t>(i);
}

GradientRampKey twoStops(uint32_t c0, uint32_t c1, uint8_t mode = 0)
{
    GradientRampKey k{};
    k.record.stopCount = 2;
    k.record.stopRatios[0] = 0;
    k.record.stopRatios[1] = 255;
    k.record.stopColours[0] = c0;
    k.record.stopColours[1] = c1;
    k.modeByte = mode;
    return k;
}

class RampCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBuilds = 0;
        gLastMode = -1;
    }
    GradRampHashTable table{nullptr, fakeBuilder};
};

} // namespace

TEST_F(RampCache, SharesOneRampPerGradient)
{
    GradientRampKey a = twoStops(0xFFFF0000u, 0xFF0000FFu);
    GradientRampKey b = a;
    b.record.stopRatios[5] = 99;       // beyond the stop count: not compared
    b.record.stopColours[9] = 0x1234u; // likewise
    GradRampEntry* e1 = table.acquireRamp(a);
    GradRampEntry* e2 = table.acquireRamp(b);
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e1->refCount, 2);
    EXPECT_EQ(gBuilds, 1);
    EXPECT_EQ(e1->ramp[0], 0xFFFF0000u);
    EXPECT_EQ(e1->ramp[256], 0xFFFF0100u);
    EXPECT_EQ(table.count(), 1);
}

TEST_F(RampCache, ModeBitsAboveTheLowTwoDoNotSeparate)
{
    // 0x0D is binary 1101, whose low two bits are 01, the same as in the first key.
    GradRampEntry* e1 = table.acquireRamp(twoStops(1, 2, 0x01));
    GradRampEntry* e2 = table.acquireRamp(twoStops(1, 2, 0x0D)); // spread bits differ
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(gLastMode, 1);
    GradRampEntry* e3 = table.acquireRamp(twoStops(1, 2, 0x02));
    EXPECT_NE(e1, e3);
    EXPECT_EQ(gLastMode, 2);
}

TEST_F(RampCache, DifferentStopsGetDifferentRamps)
{
    GradientRampKey a = twoStops(1, 2);
    GradientRampKey b = a;
    b.record.stopRatios[1] = 200;
    GradientRampKey c = a;
    c.record.stopCount = 3;
    // Acquiring a again adds a reference, not an entry, so a, b and c make three.
    EXPECT_NE(table.acquireRamp(a), table.acquireRamp(b));
    EXPECT_NE(table.acquireRamp(a), table.acquireRamp(c));
    EXPECT_EQ(table.count(), 3);
}

TEST_F(RampCache, LastReleaseEmptiesTheCacheAndStaleReleasesAreIgnored)
{
    GradientRampKey a = twoStops(7, 8);
    GradRampEntry* e = table.acquireRamp(a);
    table.acquireRamp(a);
    table.releaseRamp(e);
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(e->refCount, 1);
    table.releaseRamp(e);
    EXPECT_EQ(table.count(), 0);
    table.releaseRamp(e); // already freed: nothing happens
    table.releaseRamp(nullptr);
    EXPECT_EQ(table.count(), 0);

    // A new acquire builds afresh.
    gBuilds = 0;
    // One build shows that the last release discarded the ramp; a kept entry would leave the
    // counter at 0.
    GradRampEntry* again = table.acquireRamp(a);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->refCount, 1);
    EXPECT_EQ(gBuilds, 1);
}

TEST_F(RampCache, HashOfTheStops)
{
    GradientRampKey one{};
    one.record.stopCount = 1;
    one.record.stopColours[0] = 0xFFABCDEFu;
    one.modeByte = 1;
    // One stop: its colour cancels itself.
    EXPECT_EQ(GradRampHashTable::hashDescriptor(one), (1u << 26) + (1u << 30));

    GradientRampKey none{};
    none.record.stopColours[0] = 0xC0000005u;
    // The top two bits of the colour do not reach the hash, so 0xC0000005 leaves 5.
    EXPECT_EQ(GradRampHashTable::hashDescriptor(none), 5u);

    GradientRampKey two = twoStops(0x0000F0F0u, 0x00000F0Fu, 0);
    // The two colours are combined by exclusive or: 0xF0F0 ^ 0x0F0F = 0xFFFF.
    EXPECT_EQ(GradRampHashTable::hashDescriptor(two), 0xFFFFu | (2u << 26));
}

TEST_F(RampCache, OverlongStopCountsStayInsideTheRecord)
{
    GradientRampKey k = twoStops(1, 2);
    k.record.stopCount = 200;
    GradRampEntry* e = table.acquireRamp(k);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(table.acquireRamp(k), e);
}

TEST_F(RampCache, ManyGradientsSurviveGrowth)
{
    GradRampEntry* entries[100];
    for (uint32_t i = 0; i < 100; ++i)
        entries[i] = table.acquireRamp(twoStops(i, i * 3));
    // The same addresses must come back after the table has grown, since callers hold pointers to
    // entries. This second round brings each count to 2, hence the two releases below.
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(table.acquireRamp(twoStops(i, i * 3)), entries[i]);
    for (uint32_t i = 0; i < 100; ++i) {
        table.releaseRamp(entries[i]);
        table.releaseRamp(entries[i]);
    }
    EXPECT_EQ(table.count(), 0);
}

// Emptied blocks that a class keeps for its next block instead of handing
// them back to the heap at once: reused memory reads as zero, a collection
// asked for returns them, and a stale pointer into one traces nothing.
#include "collector_fixture.h"

#include <cstring>
#include <vector>

namespace QzGCTest {
namespace {

class SpareBlockTest : public CollectorFixture {};

// A small lower limit, so the budget starts many collections during a test.
GCConfig churnConfig(int mode) {
    GCConfig c;
    c.initialSize = 16;
    c.mode = mode;
    return c;
}

bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) {
        if (b[i])
            return false;
    }
    return true;
}

TEST_F(SpareBlockTest, ReusedBlocksHandOutZeroedItemsInEveryClass) {
    struct Case {
        size_t size;
        int flags;
    };
    const Case cases[] = {{8, 0}, {16, GC::kContainsPointers}, {40, 0}, {64, GC::kContainsPointers},
                          {200, GC::kContainsPointers}, {1000, 0}, {24, GC::kContainsPointers | GC::kFinalize}};
    for (int mode : {int(GCConfig::kIncremental), int(GCConfig::kNonIncremental)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " size " << c.size << " flags " << c.flags);
            startCollector(churnConfig(mode));
            RootArray roots(gc, 16);
            size_t dirty = 0;
            // Many cycles of garbage, every item scribbled over before it dies,
            // so a block taken again without clearing shows.
            const size_t n = (size_t(8) << 20) / c.size; // 8 MB of garbage
            for (size_t i = 0; i < n; i++) {
                void* p = gc->alloc(c.size, c.flags | GC::kZero);
                if (!allZero(p, c.size))
                    dirty++;
                std::memset(p, 0xA5, c.size);
                if (c.flags & GC::kFinalize)
                    std::memset(p, 0, sizeof(void*)); // no vtable: the sweep runs no destructor
                if (i % (n / 16) == 0 && i / (n / 16) < 16)
                    roots.set(i / (n / 16), p); // a few survivors keep some blocks partly live
            }
            EXPECT_EQ(dirty, 0u);
            EXPECT_GT(gc->policy().collections(), 3u);
            clearStack();
            stopCollector();
        }
    }
}

TEST_F(SpareBlockTest, AnExplicitCollectionReturnsTheKeptBlocks) {
    startCollector(churnConfig(GCConfig::kNonIncremental));
    size_t start = gc->policy().pagesOwned();
    for (int i = 0; i < 50000; i++)
        gc->alloc(48, GC::kContainsPointers | GC::kZero);
    clearStack();
    gc->Collect(false);
    gc->Collect(false);
    // Nothing lives: every block the churn took is back with the heap (a
    // page or two of mark-byte arrays and bookkeeping may stay).
    EXPECT_LE(gc->policy().pagesOwned(), start + 2);
}

TEST_F(SpareBlockTest, MarksOfItemsFollowTheirPagesBetweenClasses) {
    // Pages go back to the heap between rounds and come back to other
    // classes in other orders: the mark byte an allocation sets must be the
    // one of the page's current block, so a new item never reads as free and
    // a rooted one survives.
    startCollector(churnConfig(GCConfig::kNonIncremental));
    RootArray roots(gc, 4);
    const size_t sizes[] = {40, 72, 40, 120, 72};
    size_t wrong = 0;
    for (int round = 0; round < 20; round++) {
        size_t size = sizes[round % 5];
        int flags = (round & 1) ? GC::kContainsPointers : 0;
        std::vector<void*> items;
        for (int i = 0; i < 3000; i++) {
            void* p = gc->alloc(size, flags | GC::kZero);
            if (GC::IsFree(p))
                wrong++;
            if (i % 3 == 0)
                items.push_back(p);
        }
        for (size_t i = 0; i < items.size(); i += 2)
            gc->free(items[i]); // back on the quick list, taken again next
        for (int i = 0; i < 1000; i++) {
            void* p = gc->alloc(size, flags | GC::kZero);
            if (GC::IsFree(p))
                wrong++;
        }
        roots.set(0, gc->alloc(size, flags | GC::kZero));
        std::memset(roots.get<void>(0), 0x5A, sizeof(void*));
        items.clear();
        clearStack();
        gc->Collect(false);
        gc->Collect(false);
        if (GC::IsFree(roots.get<void>(0)) || *static_cast<unsigned char*>(roots.get<void>(0)) != 0x5A)
            wrong++;
    }
    EXPECT_EQ(wrong, 0u);
    stopCollector();
}

} // namespace
} // namespace QzGCTest

/*
 * Checks the small-object pool, from the size-class table through single-size allocators and the
 * pool's own interface to four threads using it at once. FixedAlloc carves one page into items of
 * one size, and FixedPoolMalloc picks a size class or hands out whole pages for larger requests.
 * The FixedPool tests start a new process heap through the fixture and take the pool from it. Most
 * of them free what they took and then compare counters with zero or with a figure read
 * beforehand, so a lost item or page shows up.
 */
#include "heap_fixture.h"

#include "gc/FixedAlloc.h"
#include "gc/FixedMalloc.h"

#include <cstring>
#include <atomic>
#include <thread>
#include <vector>

using namespace QzGC;
using namespace QzGCTest;

namespace {

constexpr size_t kPage = GCHeap::kBlockSize;

TEST(FixedSizeClasses, SelectionRoundsUpToTheSmallestFittingClass) {
    // The cases sit on both sides of class edges. A request of 129 rounds to 136, for which there
    // is no class, so it gets 144, while 1009 just misses 1008 and jumps to 1344.
    struct Case {
        size_t request;
        size_t itemSize;
    } cases[] = {
        {0, 4}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {129, 144}, {184, 184},
        {1009, 1344}, {1017, 1344}, {2015, 2016}, {2016, 2016},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedPoolMalloc::kSizeClasses[FixedPoolMalloc::sizeClassIndex(c.request)], c.itemSize) << c.request;
    // Every request fits its class, and the class below would not hold it rounded to 8.
    for (size_t n = 5; n <= FixedPoolMalloc::kLargestAlloc; n++) {
        int i = FixedPoolMalloc::sizeClassIndex(n);
        // Rounding is to the next multiple of 8, so 5 becomes 8 and 17 becomes 24. The loop starts
        // at 5 because requests up to 4 use the 4-byte class, which is smaller than their rounded
        // size.
        size_t rounded = (n + 7) / 8 * 8;
        ASSERT_GE(FixedPoolMalloc::kSizeClasses[i], rounded) << n;
        // Index 0 has no class below it, so it is tested before kSizeClasses[i - 1] is read.
        ASSERT_TRUE(i == 0 || FixedPoolMalloc::kSizeClasses[i - 1] < rounded) << n;
    }
}

TEST(FixedSizeClasses, TopClassesKeepTheirItemsPerPage) {
    // Items fill the page after the 64-byte header.
    const size_t expected[][2] = {{672, 6}, {800, 5}, {1008, 4}, {1344, 3}, {2016, 2}};
    for (auto& e : expected)
        EXPECT_EQ(FixedAlloc::kItemSpace / e[0], e[1]) << e[0];
}

using FixedPool = HeapFixture;

TEST_F(FixedPool, SmallAndLargeRequests) {
    GCHeap* heap = start(testConfig(64));
    FixedPoolMalloc& pool = heap->fixedMalloc();
    // 2016 is the largest request served from a size class, so one byte more moves to the
    // whole-page path.
    void* small = pool.alloc(2016);
    void* large = pool.alloc(2017);
    EXPECT_NE(reinterpret_cast<uintptr_t>(small) % kPage, 0u) << "items lie inside their page";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % kPage, 0u) << "large blocks are whole pages";
    EXPECT_EQ(pool.size(small), 2016u);
    EXPECT_EQ(pool.size(large), kPage);
    EXPECT_EQ(pool.largeBlockSize(large), kPage);
    void* big = pool.alloc(3 * kPage + 1, FixedPoolMalloc::kZero);
    EXPECT_EQ(pool.size(big), 4 * kPage);
    // One page for the 2017-byte block and four for the block of three pages plus one byte. The
    // page holding the small item is not counted here.
    EXPECT_EQ(pool.largePages(), 5u);
    std::memset(small, 1, 2016);
    pool.free(small);
    pool.free(large);
    pool.free(big);
    // Freeing null is accepted and must leave the counters alone.
    pool.free(nullptr);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    EXPECT_EQ(pool.totalPages(), 0u);
}

TEST_F(FixedPool, LastItemFreedReturnsThePageAndFullPagesBecomeFirstCandidates) {
    GCHeap* heap = start(testConfig(64));
    FixedAlloc fa(1008, heap);
    ASSERT_EQ(fa.itemsPerBlock(), 4u);
    // The baseline is read after the allocator is built, so the differences below count item pages
    // only.
    size_t used0 = heap->getUsedHeapSize();
    std::vector<void*> items;
    for (int i = 0; i < 8; i++)
        items.push_back(fa.alloc(1008));
    EXPECT_EQ(fa.numBlocks(), 2u);
    EXPECT_EQ(heap->getUsedHeapSize(), used0 + 2);
    // Item 1 lies in the first (full) page; freeing it makes that page first.
    void* page0 = FixedAlloc::getBlock(items[0]);
    // The first page was full and had nothing to offer. This free gives it one open slot, and the
    // next allocation must take that slot rather than start a third page.
    fa.free(items[1]);
    void* again = fa.alloc(1008, FixedAlloc::kZero);
    EXPECT_EQ(again, items[1]);
    EXPECT_EQ(FixedAlloc::getBlock(again), page0);
    items[1] = again;
    // The static freeItem gets no allocator, so it has to find the owner from the item's address.
    // Items 4 to 7 are the whole second page, which goes back to the heap with the last of them.
    for (int i = 4; i < 8; i++)
        FixedAlloc::freeItem(items[i]);
    EXPECT_EQ(fa.numBlocks(), 1u);
    EXPECT_EQ(heap->getUsedHeapSize(), used0 + 1);
    for (int i = 0; i < 4; i++)
        fa.free(items[i]);
    EXPECT_EQ(fa.numBlocks(), 0u);
    EXPECT_EQ(heap->getUsedHeapSize(), used0);
}

TEST_F(FixedPool, FourByteItemsLinkThroughTheirPage) {
    GCHeap* heap = start(testConfig(64));
    FixedAlloc fa(4, heap);
    std::vector<void*> items;
    // Three items more than a page holds force a second page, so the free lists of both a full and
    // a nearly empty page are used.
    for (uint32_t i = 0; i < fa.itemsPerBlock() + 3; i++)
        items.push_back(fa.alloc(4));
    for (size_t i = 0; i < items.size(); i++) {
        // The multiplier is odd, so different indexes give different 32-bit patterns and a swapped
        // or overwritten item is noticed.
        uint32_t v = uint32_t(i) * 2654435761u;
        std::memcpy(items[i], &v, 4);
    }
    // Freeing every other item leaves live neighbours on both sides. A free-list link wider than 4
    // bytes would spill into the next item and change its pattern.
    for (size_t i = 0; i < items.size(); i += 2)
        fa.free(items[i]);
    for (size_t i = 1; i < items.size(); i += 2) {
        uint32_t v;
        std::memcpy(&v, items[i], 4);
        EXPECT_EQ(v, uint32_t(i) * 2654435761u);
    }
    // Freed items are handed out again before new pages are touched.
    size_t blocks = fa.numBlocks();
    for (size_t i = 0; i < items.size(); i += 2)
        items[i] = fa.alloc(4);
    EXPECT_EQ(fa.numBlocks(), blocks);
    for (void* p : items)
        fa.free(p);
    EXPECT_EQ(fa.numBlocks(), 0u);
}

TEST_F(FixedPool, ReallocCallocAndMalloc) {
    start(testConfig(64));
    // A request for zero bytes still yields a real item that has to be freed.
    auto* p = static_cast<unsigned char*>(poolMalloc(0));
    ASSERT_NE(p, nullptr);
    poolFree(p);
    p = static_cast<unsigned char*>(poolMalloc(100)); // a 104-byte item
    for (int i = 0; i < 104; i++)
        p[i] = static_cast<unsigned char>(i);
    // Shrinking from 104 bytes to a 16-byte item must keep the first 10 bytes.
    auto* smaller = static_cast<unsigned char*>(poolRealloc(p, 10));
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(smaller[i], i);
    // Writes all 16 bytes of the item although only 10 were requested, so the next step can tell
    // whether the copy goes by item size or by request.
    for (int i = 0; i < 16; i++)
        smaller[i] = static_cast<unsigned char>(100 + i);
    auto* larger = static_cast<unsigned char*>(poolRealloc(smaller, 5000));
    for (int i = 0; i < 16; i++) // the old item's full size is copied
        EXPECT_EQ(larger[i], 100 + i);
    poolFree(larger);
    // 30 * 100 is 3000 bytes, above the largest class, so this checks zeroing on the whole-page
    // path.
    auto* z = static_cast<unsigned char*>(poolCalloc(30, 100));
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(z[i], 0);
    poolFree(z);
    poolFree(poolCalloc(0, 5));
    poolFree(poolRealloc(nullptr, 8));
    poolFree(nullptr);
    EXPECT_EQ(FixedPoolMalloc::getFixedMalloc()->bytesInUse(), 0u);
}

TEST_F(FixedPool, FindAllocationForItemsLargeBlocksAndTheRootHint) {
    GCHeap* heap = start(testConfig(64));
    FixedPoolMalloc& pool = heap->fixedMalloc();
    char* a = static_cast<char*>(pool.alloc(100));
    char* b = static_cast<char*>(pool.alloc(100));
    char* big = static_cast<char*>(pool.alloc(3 * kPage));
    // From here on this local hides the fixture's start() method.
    const void* start = nullptr;
    size_t size = 0;
    // An address inside an item is resolved to the item's start and its class size, 104 for a
    // request of 100.
    ASSERT_TRUE(pool.findAllocation(b + 50, start, size));
    EXPECT_EQ(start, b);
    EXPECT_EQ(size, 104u);
    ASSERT_TRUE(pool.findAllocation(big + 2 * kPage + 17, start, size));
    EXPECT_EQ(start, big);
    EXPECT_EQ(size, 3 * kPage);
    int onStack = 0;
    EXPECT_FALSE(pool.findAllocation(&onStack, start, size));
    void* run = heap->alloc(2); // pages that are not the pool's... still a run in use
    EXPECT_TRUE(pool.findAllocation(static_cast<char*>(run) + 5, start, size));
    heap->free(run);
    EXPECT_FALSE(pool.findAllocation(static_cast<char*>(run) + 5, start, size)) << "free runs are no allocation";
    // With the hint set, the lookup reports the exact 100 bytes given here instead of the 104-byte
    // item.
    pool.setRootHint(a, 100);
    ASSERT_TRUE(pool.findAllocation(a + 99, start, size));
    EXPECT_EQ(size, 100u);
    pool.clearRootHint(b); // names another object: kept
    ASSERT_TRUE(pool.findAllocation(a + 99, start, size));
    EXPECT_EQ(size, 100u);
    pool.clearRootHint(a);
    ASSERT_TRUE(pool.findAllocation(a + 99, start, size));
    EXPECT_EQ(size, 104u);
    pool.free(a);
    pool.free(b);
    pool.free(big);
}

TEST_F(FixedPool, MayFailRequestsReturnNullAtTheLimit) {
    GCHeapConfig c = testConfig(64);
    c.heapLimit = 96;
    GCHeap* heap = start(c);
    FixedPoolMalloc& pool = heap->fixedMalloc();
    EXPECT_EQ(pool.alloc(200 * kPage, FixedPoolMalloc::kCanFail), nullptr);
    // A size just under 4 GiB checks that working out the page count does not wrap to a small
    // number that would succeed.
    EXPECT_EQ(pool.alloc(0xFFFFF000u, FixedPoolMalloc::kCanFail), nullptr);
    std::vector<void*> items;
    for (;;) {
        void* p = pool.alloc(2016, FixedPoolMalloc::kCanFail);
        if (!p)
            break;
        items.push_back(p);
    }
    // At two items to a page, more than 50 items means over 25 pages were obtained before the
    // 96-page limit refused one.
    EXPECT_GT(items.size(), 50u);
    EXPECT_EQ(heap->getStatus(), kMemNormal);
    for (void* p : items)
        pool.free(p);
}

// Records the allocation hooks.
struct HookLog {
    size_t allocs = 0, frees = 0, bytes = 0;
};

TEST_F(FixedPool, AllocationHooksSeeEveryItem) {
    GCHeap* heap = start(testConfig(64));
    HookLog log;
    // The hooks are plain function pointers, so the lambdas capture nothing and reach the log
    // through the context argument.
    heap->setAllocationHooks(
        [](void* ctx, const void*, size_t n) {
            static_cast<HookLog*>(ctx)->allocs++;
            static_cast<HookLog*>(ctx)->bytes += n;
        },
        [](void* ctx, const void*, size_t) { static_cast<HookLog*>(ctx)->frees++; }, &log);
    void* p = fixedPoolAlloc(10);
    void* q = fixedPoolAlloc(5000);
    fixedPoolFree(p);
    fixedPoolFree(q);
    heap->setAllocationHooks(nullptr, nullptr, nullptr);
    fixedPoolFree(fixedPoolAlloc(10));
    EXPECT_EQ(log.allocs, 2u);
    // The hooks get the requested sizes, 10 + 5000, not the rounded ones. The item allocated after
    // the hooks were removed is not counted.
    EXPECT_EQ(log.bytes, 5010u);
    EXPECT_EQ(log.frees, 2u);
}

} // namespace

namespace {

TEST_F(FixedPool, ThreadsAllocatingAndFreeingConcurrentlyKeepItemsApart) {
    GCHeap* heap = start(testConfig(64));
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> corrupt{0};
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            uint32_t seed = 77u + uint32_t(t);
            for (int i = 0; i < 20000; i++) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so about nine steps in sixteen allocate while
                // fewer than 64 items are held.
                if (held.size() < 64 && (seed >> 28) < 9) {
                    size_t n = 1 + (seed >> 8) % (t == 0 ? 5000 : 300); // thread 0 also takes large blocks
                    auto* p = static_cast<unsigned char*>(fixedPoolAlloc(n));
                    std::memset(p, t + 1, n);
                    held.emplace_back(p, n);
                } else if (!held.empty()) {
                    auto [p, n] = held.back();
                    held.pop_back();
                    // Each thread fills its items with its own number. A different value at either
                    // end means that another thread was given overlapping memory.
                    if (p[0] != t + 1 || p[n - 1] != t + 1)
                        corrupt++;
                    fixedPoolFree(p);
                }
            }
            for (auto& [p, n] : held)
                fixedPoolFree(p);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(heap->fixedMalloc().bytesInUse(), 0u);
    EXPECT_EQ(heap->fixedMalloc().totalPages(), 0u) << "pages go back as soon as they are empty";
}

} // namespace

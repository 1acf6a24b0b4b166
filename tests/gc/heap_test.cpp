/*
 * Checks the page heap: runs of pages, growth, decommit, limits, listeners, configuration and leak
 * reports. Tests build a config, start the singleton heap through the fixture and compare its
 * counters before and after the work. The block table lives in the heap and counts as used, so
 * baselines are read after the start, and tests in which the table may grow correct for it.
 * Listeners are locals of a test, while the fixture destroys the heap only after the test body, so
 * they have to be removed before the body ends.
 */
#include "heap_fixture.h"

#include "gc/BasicList.h"

#include <cinttypes>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <thread>

using namespace QzGC;
using namespace QzGCTest;

namespace {

constexpr size_t kPage = GCHeap::kBlockSize;

bool allZero(const void* p, size_t bytes) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; i++) {
        if (c[i])
            return false;
    }
    return true;
}

using HeapPages = HeapFixture;

TEST_F(HeapPages, InitialRegionAndArenaOffsets) {
    GCHeap* heap = start(testConfig(64));
    ASSERT_NE(heap, nullptr);
    EXPECT_GE(heap->getTotalHeapSize(), 64u);
    EXPECT_LE(heap->getTotalHeapSize(), 64u + 2) << "the request plus the block table";
    // Only the block table is in use at first.
    EXPECT_EQ(heap->getUsedHeapSize(), heap->getBlockTablePages());
    EXPECT_EQ(heap->getBlockTablePages(), 1u);

    void* p = heap->alloc(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kPage, 0u);
    EXPECT_TRUE(heap->inArena(p));
    // The two conversions must undo each other for an address inside the arena.
    EXPECT_EQ(heap->addressOf(heap->offsetOf(p)), p);
    EXPECT_EQ(heap->size(p), 3u);
    EXPECT_EQ(heap->size(static_cast<char*>(p) + kPage), 0u) << "not the start of a run";
    heap->free(p);
    // A freed run is no longer known by its start address and reports zero pages.
    EXPECT_EQ(heap->size(p), 0u);
}

TEST_F(HeapPages, AllocFreeCountsAndZeroing) {
    GCHeap* heap = start(testConfig(64));
    size_t used0 = heap->getUsedHeapSize();
    void* a = heap->alloc(5);
    void* b = heap->alloc(7);
    EXPECT_EQ(heap->getUsedHeapSize(), used0 + 12);
    // Dirties the run so that the zeroed allocation below cannot pass on pages that were clean
    // anyway.
    std::memset(a, 0xAB, 5 * kPage);
    heap->free(a);
    EXPECT_EQ(heap->getUsedHeapSize(), used0 + 7);
    // The freed (dirty) pages come back zeroed on request, and not otherwise.
    void* c = heap->alloc(5, GCHeap::kExpand | GCHeap::kZero);
    EXPECT_EQ(c, a) << "first fit reuses the freed run";
    EXPECT_TRUE(allZero(c, 5 * kPage));
    std::memset(c, 0xCD, 5 * kPage);
    heap->free(c);
    void* d = heap->alloc(5);
    // Allocated without kZero, the run still holds the old bytes. This relies on first fit handing
    // out the same run again.
    EXPECT_EQ(static_cast<unsigned char*>(d)[0], 0xCD);
    heap->free(d);
    heap->free(b);
    EXPECT_EQ(heap->getUsedHeapSize(), used0);
}

TEST_F(HeapPages, FreedNeighboursCoalesce) {
    GCHeap* heap = start(testConfig(64));
    void* a = heap->alloc(4);
    void* b = heap->alloc(4);
    void* c = heap->alloc(4);
    ASSERT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 4 * kPage);
    // The middle run is freed last, so that one free has to join a free neighbour on each side. If
    // either merge failed, no 12-page run would start at a.
    heap->free(a);
    heap->free(c);
    heap->free(b);
    // One run of 12 pages (or more) is now available at a.
    void* big = heap->alloc(12);
    EXPECT_EQ(big, a);
    heap->free(big);
}

TEST_F(HeapPages, AlignmentIsInPages) {
    GCHeap* heap = start(testConfig(64));
    // Takes one page first, so the aligned request does not simply get the start of the free
    // space.
    void* pad = heap->alloc(1);
    void* p = heap->alloc(2, GCHeap::kExpand, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (16 * kPage), 0u);
    // Pages skipped to reach the 16-page boundary do not become part of the run.
    EXPECT_EQ(heap->size(p), 2u);
    heap->free(p);
    heap->free(pad);
}

TEST_F(HeapPages, ExpandsBeyondInitialSizeAndMergesContiguousRegions) {
    GCHeap* heap = start(testConfig(64));
    size_t total0 = heap->getTotalHeapSize();
    std::vector<void*> runs;
    // 40 runs of 8 are 320 pages, five times the initial 64, so the heap has to grow.
    for (int i = 0; i < 40; i++)
        runs.push_back(heap->alloc(8));
    EXPECT_GT(heap->getTotalHeapSize(), total0);
    for (void* p : runs)
        EXPECT_NE(p, nullptr);
    for (void* p : runs)
        heap->free(p);
    // All of it coalesces into runs that serve one request spanning the growth.
    void* all = heap->alloc(300);
    EXPECT_NE(all, nullptr);
    heap->free(all);
}

TEST_F(HeapPages, LargeRequestsGetTheirOwnMapping) {
    GCHeap* heap = start(testConfig(64));
    size_t used0 = heap->getUsedHeapSize();
    void* p = heap->alloc(300, GCHeap::kExpand | GCHeap::kZero);
    ASSERT_NE(p, nullptr);
    // A run with its own mapping must still be recognised as heap memory and be counted in the
    // used pages.
    EXPECT_TRUE(heap->inArena(p));
    EXPECT_EQ(heap->getLargeAllocPages(), 300u);
    EXPECT_EQ(heap->getUsedHeapSize(), used0 + 300);
    EXPECT_EQ(heap->size(p), 300u);
    EXPECT_TRUE(allZero(p, 300 * kPage));
    // Writes the very last byte, which would fault if the mapping were shorter than the 300 pages
    // asked for.
    static_cast<char*>(p)[300 * kPage - 1] = 1;
    heap->free(p);
    EXPECT_EQ(heap->getLargeAllocPages(), 0u);
    EXPECT_EQ(heap->getUsedHeapSize(), used0);
}

TEST_F(HeapPages, DecommitKeepsInitialSizeAndRecommitsClean) {
    GCHeapConfig c = testConfig(64);
    GCHeap* heap = start(c);
    std::vector<void*> runs;
    // 64 runs of 8 are 512 pages, far above the 64 that must stay. Filling them with 0x5A makes
    // pages that return without being zeroed visible below.
    for (int i = 0; i < 64; i++)
        runs.push_back(heap->alloc(8));
    for (void* p : runs)
        std::memset(p, 0x5A, 8 * kPage);
    size_t grown = heap->getTotalHeapSize();
    for (void* p : runs)
        heap->free(p);
    heap->decommitFreePages();
    EXPECT_LT(heap->getTotalHeapSize(), grown);
    EXPECT_GE(heap->getTotalHeapSize(), 64u) << "never below the initial size";
    // Everything can still be handed out again, and decommitted pages read as zero.
    runs.clear();
    for (int i = 0; i < 64; i++)
        runs.push_back(heap->alloc(8, GCHeap::kExpand | GCHeap::kZero));
    for (void* p : runs)
        EXPECT_TRUE(allZero(p, 8 * kPage));
    for (void* p : runs)
        heap->free(p);
}

TEST_F(HeapPages, ReturnMemoryOffNeverDecommits) {
    GCHeapConfig c = testConfig(64);
    c.returnMemory = false;
    GCHeap* heap = start(c);
    std::vector<void*> runs;
    for (int i = 0; i < 64; i++)
        runs.push_back(heap->alloc(8));
    size_t grown = heap->getTotalHeapSize();
    for (void* p : runs)
        heap->free(p);
    heap->decommitFreePages();
    // Asks for as much as possible. With returnMemory off, even this must not shrink the heap.
    heap->requestFreeMemory(SIZE_MAX);
    EXPECT_EQ(heap->getTotalHeapSize(), grown);
    EXPECT_EQ(heap->getNumDecommitted(), 0u);
}

TEST_F(HeapPages, WithoutVirtualMemoryOnlyWholeRegionsGoBack) {
    GCHeapConfig c = testConfig(64);
    c.useVirtualMemory = false;
    // Merging is off so that the growth stays a region of its own, which can be given back whole.
    c.mergeContiguousRegions = false;
    GCHeap* heap = start(c);
    void* big = heap->alloc(400); // no large mapping without virtual memory
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(heap->getLargeAllocPages(), 0u);
    size_t grown = heap->getTotalHeapSize();
    heap->free(big);
    heap->decommitFreePages();
    // The total falls while the decommitted count stays at zero, so the pages left with their
    // region and were not decommitted inside it.
    EXPECT_LT(heap->getTotalHeapSize(), grown);
    EXPECT_EQ(heap->getNumDecommitted(), 0u);
    void* again = heap->alloc(400);
    EXPECT_NE(again, nullptr);
    heap->free(again);
}

TEST_F(HeapPages, TooLargeMayFailRequestReturnsNull) {
    GCHeap* heap = start(testConfig(64));
    // 1 << 20 pages of 4096 bytes are 4 GiB. The refusal must also leave the status at normal.
    EXPECT_EQ(heap->alloc(size_t(1) << 20, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->getStatus(), kMemNormal);
}

using HeapLimits = HeapFixture;

TEST_F(HeapLimits, MayFailAllocationsStopAtTheLimits) {
    GCHeapConfig c = testConfig(64);
    c.heapLimit = 128;
    GCHeap* heap = start(c);
    RecordingListener l;
    heap->addStatusListener(&l);
    // 200 pages can never fit under a limit of 128. With kCanFail the answer is null and the heap
    // stays in normal status.
    EXPECT_EQ(heap->alloc(200, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->getStatus(), kMemNormal);
    EXPECT_LE(heap->getTotalHeapSize(), 128u);
    heap->removeStatusListener(&l);
}

TEST_F(HeapLimits, MayFailAllocationCrossingTheSoftLimitReturnsNull) {
    GCHeapConfig c = testConfig(64);
    c.heapSoftLimit = 96;
    GCHeap* heap = start(c);
    size_t total = heap->getTotalHeapSize();
    // At least 64 pages exist already, so growing for 100 more would pass the soft limit of 96.
    // Requests that may fail are turned down instead of crossing it.
    EXPECT_EQ(heap->alloc(100, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    EXPECT_EQ(heap->getStatus(), kMemNormal);
    EXPECT_EQ(heap->getTotalHeapSize(), total) << "the heap did not grow for a refused request";
    void* small = heap->alloc(4, GCHeap::kExpand | GCHeap::kCanFail);
    EXPECT_NE(small, nullptr);
    heap->free(small);
}

TEST_F(HeapLimits, SoftLimitStatusGoesToTwoAndBack) {
    GCHeapConfig c = testConfig(64);
    c.heapSoftLimit = 128;
    GCHeap* heap = start(c);
    RecordingListener l;
    heap->addStatusListener(&l);
    std::vector<void*> runs;
    // Nothing is freed in the loop, so the heap has to grow until its total passes 128 pages.
    while (heap->getTotalHeapSize() <= 128)
        runs.push_back(heap->alloc(16));
    EXPECT_EQ(heap->getStatus(), kMemSoftLimit);
    // The numbers are the status values: 0 is a free request, 1 is normal and 2 is the soft limit.
    // The pair (0, 0) is therefore a plain request to free memory.
    EXPECT_EQ(l.count(1, 2), 1);
    EXPECT_GE(l.count(0, 0), 1) << "listeners are asked to free memory first";
    for (void* p : runs)
        heap->free(p);
    heap->decommitFreePages();
    EXPECT_EQ(heap->getStatus(), kMemNormal);
    EXPECT_EQ(l.count(2, 1), 1);
    heap->removeStatusListener(&l);
}

TEST_F(HeapLimits, RequestFreeMemoryAsksEveryListenerOnce) {
    GCHeap* heap = start(testConfig(64));
    RecordingListener a, b;
    heap->addStatusListener(&a);
    heap->addStatusListener(&b);
    heap->requestFreeMemory(SIZE_MAX);
    // Exactly one call each: a round must neither skip a listener nor ask it twice.
    EXPECT_EQ(a.count(0, 0), 1);
    EXPECT_EQ(b.count(0, 0), 1);
    heap->removeStatusListener(&a);
    heap->requestFreeMemory(SIZE_MAX);
    EXPECT_EQ(a.count(0, 0), 1);
    EXPECT_EQ(b.count(0, 0), 2);
    heap->removeStatusListener(&b);
}

TEST_F(HeapLimits, ListenerThatFreesMemoryLetsTheAllocationSucceedUnderTheHardLimit) {
    GCHeapConfig c = testConfig(64);
    c.heapLimit = 160;
    GCHeap* heap = start(c);
    RecordingListener l;
    l.heap = heap;
    heap->addStatusListener(&l);
    // Fill the heap to its limit, handing the pages to the listener to give back.
    for (;;) {
        // The listener is not armed yet, so it keeps the pages while the heap fills and the loop
        // ends at the first refusal.
        void* p = heap->alloc(16, GCHeap::kExpand | GCHeap::kCanFail);
        if (!p)
            break;
        l.releasable.push_back(p);
    }
    ASSERT_FALSE(l.releasable.empty());
    // Drops the calls recorded while filling, so the count below belongs to the next allocation
    // alone.
    l.calls.clear();
    l.armed = true;
    // Without kCanFail the heap asks its listeners before it gives up. The listener frees the
    // recorded runs from inside the callback, which makes room for these 16 pages.
    void* p = heap->alloc(16);
    EXPECT_NE(p, nullptr);
    EXPECT_GE(l.count(0, 0), 1);
    EXPECT_EQ(heap->getStatus(), kMemNormal);
    // The listener has already freed the other runs and emptied its list, so only this one is left
    // to free.
    heap->free(p);
    heap->removeStatusListener(&l);
}

// A listener that removes itself while being called does not disturb the others.
class SelfRemovingListener : public HeapStatusListener {
public:
    void memoryStatusChange(MemoryStatus, MemoryStatus) override {
        calls++;
        GCHeap::getHeap()->removeStatusListener(this);
    }
    int calls = 0;
};

TEST_F(HeapLimits, ListenersMayRemoveThemselvesDuringARound) {
    GCHeap* heap = start(testConfig(64));
    SelfRemovingListener a;
    RecordingListener b;
    heap->addStatusListener(&a);
    heap->addStatusListener(&b);
    heap->requestFreeMemory(SIZE_MAX);
    heap->requestFreeMemory(SIZE_MAX);
    // The first listener is gone after one round, while the one behind it in the list still gets
    // both.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.count(0, 0), 2);
    heap->removeStatusListener(&b);
}

TEST(HeapBasicList, WalkToleratesRemovalAndCompactsAfterwards) {
    // The list holds pointers to the array's elements and does not own them.
    BasicList<int> list;
    int v[6] = {0, 1, 2, 3, 4, 5};
    for (int& x : v)
        ASSERT_TRUE(list.add(&x));
    // Six entries need two steps of four. The count of entries in use is size(), checked further
    // down.
    EXPECT_EQ(list.capacity(), 8u) << "grows by 4 entries";
    std::vector<int> seen;
    list.forEach([&](int* x) {
        seen.push_back(*x);
        if (*x == 1) {
            list.remove(&v[2]); // ahead of the walk: skipped
            list.remove(&v[0]); // behind it: a hole
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 4, 5}));
    // Six entries less the two removed during the walk.
    EXPECT_EQ(list.size(), 4u);
    seen.clear();
    list.forEach([&](int* x) { seen.push_back(*x); });
    // The survivors keep their order once the holes are closed.
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 5}));
}

TEST(HeapConfig, EnvironmentLimitsAndMalformedValues) {
    struct Case {
        const char* value;
        bool ok;
        uint32_t pages;
    } cases[] = {
        {"4096", true, 4096}, {" 12", true, 12},      {"0", true, 0},     {"4294967295", true, 0xFFFFFFFFu},
        {"abc", false, 0},    {"-5", false, 0},       {"", false, 0},     {"12abc", false, 0},
        {"4294967296", false, 0}, {"99999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // Both variables get the same text, so one table covers both limits, although their
        // fallbacks differ: kNoLimit for the hard limit and 0 for the soft one.
        setenv("QZGC_HEAP_LIMIT", c.value, 1);
        setenv("QZGC_HEAP_SOFT_LIMIT", c.value, 1);
        testing::internal::CaptureStderr();
        // The constructor itself reads the environment and prints the complaints, so it has to run
        // while stderr is captured.
        GCHeapConfig config;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(config.heapLimit, c.ok ? c.pages : GCHeapConfig::kNoLimit) << c.value;
        EXPECT_EQ(config.heapSoftLimit, c.ok ? c.pages : 0u) << c.value;
        if (!c.ok) {
            EXPECT_NE(err.find("QZGC_HEAP_LIMIT: ignoring malformed value"), std::string::npos) << err;
            EXPECT_NE(err.find("QZGC_HEAP_SOFT_LIMIT"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // Cleared so that the defaults below, and configs built by later tests, do not see the last
    // case's value.
    unsetenv("QZGC_HEAP_LIMIT");
    unsetenv("QZGC_HEAP_SOFT_LIMIT");
    GCHeapConfig defaults;
    EXPECT_EQ(defaults.initialSize, 512u);
    EXPECT_EQ(defaults.heapLimit, GCHeapConfig::kNoLimit);
    EXPECT_EQ(defaults.heapSoftLimit, 0u);
    EXPECT_TRUE(defaults.returnMemory);
    EXPECT_DOUBLE_EQ(defaults.loadFactors[0], 2.5);
    EXPECT_DOUBLE_EQ(defaults.loadThresholds[5], 300);
}

TEST_F(HeapPages, DestroyReportsLeakedFixedBytes) {
    GCHeap* heap = start(testConfig(64));
    void* p = heap->fixedMalloc().alloc(100);
    void* q = heap->fixedMalloc().alloc(3000);
    (void)p;
    (void)q;
    // 100 bytes occupy a 104-byte item and 3000 bytes a whole 4096-byte page, so 4200 bytes are
    // reported as leaked.
    size_t expected = 104 + 4096;
    EXPECT_EQ(GCHeap::destroy(), expected);
    // The fixture's TearDown calls destroy() once more, this time with no heap left.
    EXPECT_EQ(GCHeap::getHeap(), nullptr);
}

TEST_F(HeapPages, VerboseDestroyNamesRunsStillInUse) {
    GCHeapConfig c = testConfig(64);
    c.verbose = true;
    // Capture starts before the heap does, because the region and growth messages are printed
    // while it starts.
    testing::internal::CaptureStdout();
    GCHeap* heap = start(c);
    void* p = heap->alloc(2);
    char expect[64];
    std::snprintf(expect, sizeof expect, "Block 0x%" PRIxPTR " not freed\n", reinterpret_cast<uintptr_t>(p));
    GCHeap::destroy();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("reserved new region, "), std::string::npos);
    EXPECT_NE(out.find("heap expanded by "), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find(expect), std::string::npos);
    size_t first = out.find("not freed");
    // The block table is in use at this point too, but it must not be listed as a leak.
    EXPECT_EQ(out.find("not freed", first + 1), std::string::npos) << "only the leaked run is reported";
}

} // namespace

namespace {

// Random allocation, freeing and decommitting: runs never overlap, keep their
// contents, and the counters agree with what is held.
TEST_F(HeapPages, RandomWorkloadKeepsRunsIntactAndCountsExact) {
    for (bool vm : {true, false}) {
        GCHeapConfig c = testConfig(32);
        // The second pass turns off virtual memory and region merging together, so the same
        // sequence of operations runs against both ways of managing regions.
        c.useVirtualMemory = vm;
        c.mergeContiguousRegions = vm;
        GCHeap* heap = start(c);
        size_t used0 = heap->getUsedHeapSize();
        size_t table0 = heap->getBlockTablePages();
        struct Run {
            unsigned char* p;
            size_t pages;
            unsigned char tag;
        };
        std::vector<Run> live;
        // A fixed seed repeats the same sequence on each run, so the step number in a failure
        // message can be reproduced.
        uint32_t seed = 12345;
        auto rnd = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        size_t held = 0;
        for (int step = 0; step < 3000; step++) {
            // Out of ten values, 0 to 4 allocate, 5 to 8 free and 9 decommits. With nothing held,
            // the step allocates whatever the value.
            uint32_t op = rnd(10);
            if (op < 5 || live.empty()) {
                // About one request in eight may reach 300 pages, which brings in large mappings.
                // The others stay within 20.
                size_t pages = rnd(8) == 0 ? 1 + rnd(300) : 1 + rnd(20);
                // The shift gives alignments of 1, 2, 4, 8 or 16 pages.
                size_t align = rnd(6) == 0 ? size_t(1) << rnd(5) : 1;
                auto* p = static_cast<unsigned char*>(heap->alloc(pages, GCHeap::kExpand | GCHeap::kZero, align));
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % (align * kPage), 0u);
                ASSERT_TRUE(allZero(p, pages * kPage)) << "step " << step;
                // Tags run from 1 to 250 and are never zero, so a run that was wrongly cleared
                // cannot pass for an intact one.
                unsigned char tag = static_cast<unsigned char>(1 + rnd(250));
                std::memset(p, tag, pages * kPage);
                live.push_back({p, pages, tag});
                held += pages;
            } else if (op < 9) {
                size_t i = rnd(uint32_t(live.size()));
                Run r = live[i];
                ASSERT_EQ(heap->size(r.p), r.pages);
                // Eight samples per 4096-byte page are enough to notice a page that was replaced
                // or overwritten, without reading each byte.
                for (size_t b = 0; b < r.pages * kPage; b += 512)
                    ASSERT_EQ(r.p[b], r.tag) << "run overwritten at step " << step;
                heap->free(r.p);
                // The last entry takes the freed one's place, as the order of the list does not
                // matter.
                live[i] = live.back();
                live.pop_back();
                held -= r.pages;
            } else {
                heap->decommitFreePages();
            }
            // The block table grows with the heap, and its extra pages count as used. If 30 pages
            // are held and the table went from 1 to 2 pages, the heap must report used0 + 31.
            ASSERT_EQ(heap->getUsedHeapSize(), used0 + held + heap->getBlockTablePages() - table0) << "step " << step;
            ASSERT_GE(heap->getTotalHeapSize(), heap->getUsedHeapSize());
        }
        for (const Run& r : live)
            heap->free(r.p);
        EXPECT_EQ(heap->getUsedHeapSize(), used0 + heap->getBlockTablePages() - table0);
        // Each pass needs a fresh heap with its own config. If an ASSERT leaves the test early,
        // TearDown destroys the heap instead.
        GCHeap::destroy();
    }
}

} // namespace

namespace {

TEST_F(HeapLimits, HardLimitBelowTheInitialSizeShrinksTheFirstRegion) {
    GCHeapConfig c = testConfig(512);
    // The initial size of 512 pages cannot be met under this limit, so the heap starts smaller and
    // says so on stderr.
    c.heapLimit = 100;
    testing::internal::CaptureStderr();
    GCHeap* heap = start(c);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(heap, nullptr);
    EXPECT_NE(err.find("does not fit the hard limit of 100 pages"), std::string::npos) << err;
    EXPECT_LE(heap->getTotalHeapSize(), 100u);
    void* p = heap->alloc(90, GCHeap::kExpand | GCHeap::kCanFail);
    EXPECT_NE(p, nullptr);
    // 90 pages are held, and 20 more would make 110, above the limit of 100.
    EXPECT_EQ(heap->alloc(20, GCHeap::kExpand | GCHeap::kCanFail), nullptr);
    heap->free(p);
}

} // namespace

namespace {

TEST_F(HeapPages, ThreadsShareTheHeap) {
    GCHeap* heap = start(testConfig(64));
    size_t used0 = heap->getUsedHeapSize();
    size_t table0 = heap->getBlockTablePages();
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, size_t>> held;
            uint32_t seed = 99u + uint32_t(t);
            for (int i = 0; i < 3000; i++) {
                seed = seed * 1664525u + 1013904223u;
                // The top three bits give 0 to 7, so about five steps in eight allocate while the
                // thread holds fewer than 16 runs.
                if (held.size() < 16 && (seed >> 29) < 5) {
                    size_t pages = 1 + (seed >> 8) % 12;
                    auto* p = static_cast<unsigned char*>(heap->alloc(pages));
                    // Marks only the first and last byte, which is enough to show overlap at
                    // either end of a run.
                    p[0] = p[pages * kPage - 1] = static_cast<unsigned char>(t + 1);
                    held.emplace_back(p, pages);
                } else if (!held.empty()) {
                    auto [p, pages] = held.back();
                    held.pop_back();
                    if (p[0] != t + 1 || p[pages * kPage - 1] != t + 1)
                        bad++;
                    heap->free(p);
                } else if (t == 0) {
                    // Thread 0 decommits when it holds nothing, while the others go on allocating
                    // and freeing, so the two paths meet.
                    heap->decommitFreePages();
                }
            }
            for (auto& [p, pages] : held)
                heap->free(p);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    // All runs are back, so the only growth allowed is that of the block table.
    EXPECT_EQ(heap->getUsedHeapSize(), used0 + heap->getBlockTablePages() - table0);
}

// A collector answers a free request with a collection, which allocates too.
class AllocatingListener : public HeapStatusListener {
public:
    void memoryStatusChange(MemoryStatus, MemoryStatus newStatus) override {
        if (newStatus != kMemFreeRequest)
            return;
        calls++;
        // Allocating from inside the callback puts the heap under pressure in the middle of a
        // round. If that began a new round, the listener would be called again from within itself.
        void* p = GCHeap::getHeap()->alloc(40);
        GCHeap::getHeap()->free(p);
    }
    int calls = 0;
};

TEST_F(HeapLimits, ListenerAllocatingDuringARoundDoesNotStartAnother) {
    GCHeapConfig c = testConfig(64);
    c.heapSoftLimit = 100;
    GCHeap* heap = start(c);
    AllocatingListener l;
    heap->addStatusListener(&l);
    void* p = heap->alloc(60);
    // The first 60 pages fit into the initial 64, so there was no reason to ask.
    EXPECT_EQ(l.calls, 0);
    // Both runs and the block table need at least 121 pages, which is more than the soft limit of
    // 100.
    void* q = heap->alloc(60); // grows past the soft limit
    EXPECT_GE(l.calls, 1);
    EXPECT_LE(l.calls, 2) << "one round before growing, one after crossing the limit";
    EXPECT_EQ(heap->getStatus(), kMemSoftLimit);
    heap->free(p);
    heap->free(q);
    heap->removeStatusListener(&l);
}

} // namespace

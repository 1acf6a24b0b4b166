// Collector object, size classes, large objects, interior lookup and explicit free.
#include "collector_fixture.h"

#include "gc/GCAlloc.h"
#include "gc/FixedMalloc.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCLargeAlloc.h"

#include <atomic>
#include <thread>

namespace QzGCTest {
namespace {

// The base SetUp has to run first, because the collector is built on the heap that it starts.
class CollectorTest : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        startCollector();
    }
};

// The rows sit on both sides of class boundaries: 8 still fits the 8-byte class, 9 moves up to 16,
// and a request for 0 still gets a real 8-byte object. Classes lie further apart as they grow, so
// 1313 already lands in 1968.
TEST_F(CollectorTest, SizeClassesRoundRequestsUp) {
    struct Case {
        size_t request;
        size_t size;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {129, 144}, {161, 168}, {1313, 1968}, {1968, 1968}};
    for (const Case& c : cases) {
        void* p = gc->alloc(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GC::Size(p), c.size) << "request " << c.request;
        EXPECT_EQ(gc->pageMapKind(p), kGCSmallPage);
        gc->free(p);
    }
    // Every table entry is the smallest class that holds 8 x (i + 1) bytes.
    for (size_t n = 1; n <= kLargestSmallAlloc; n++) {
        int cls = GC::sizeClassIndex(n);
        ASSERT_GE(GC::kSizeClasses[cls], n);
        // Class 0 has no neighbour below it. For the others the request is rounded up to 8 bytes
        // first: n = 161 becomes 168, so the next smaller class must be under 168, which shows
        // that it could not have held the request.
        if (cls > 0) {
            ASSERT_LT(GC::kSizeClasses[cls - 1], ((n + 7) & ~size_t(7)));
        }
    }
}

TEST_F(CollectorTest, LargeObjectsUseWholePages) {
    void* a = gc->alloc(1969, GC::kContainsPointers);
    // One byte more than fits behind the header in a single page, which forces a second page and a
    // usable size of 8192 - kLargeHeaderSize.
    void* b = gc->alloc(4096 - kLargeHeaderSize + 1, GC::kContainsPointers);
    EXPECT_EQ(GC::Size(a), 4096 - kLargeHeaderSize);
    EXPECT_EQ(GCLargeObjectAlloc::pagesOf(GCLargeObjectAlloc::blockOf(a)), 1u);
    EXPECT_EQ(GCLargeObjectAlloc::pagesOf(GCLargeObjectAlloc::blockOf(b)), 2u);
    EXPECT_EQ(gc->pageMapKind(a), kGCLargeFirst);
    EXPECT_EQ(gc->pageMapKind(static_cast<char*>(b) + 4096), kGCLargeContinuation);
    // Zeroed when it may hold pointers.
    const char* pb = static_cast<const char*>(b);
    for (size_t i = 0; i < GC::Size(b); i++)
        ASSERT_EQ(pb[i], 0);
    // Read while both objects are live. Freeing must take off their usable sizes, not the
    // requested ones.
    size_t inUse = gc->getBytesInUse();
    gc->free(a);
    gc->free(b);
    EXPECT_EQ(gc->getBytesInUse(), inUse - (4096 - kLargeHeaderSize) - (8192 - kLargeHeaderSize));
    EXPECT_EQ(gc->pageMapKind(a), kNonGCPage);
}

TEST_F(CollectorTest, FindObjectStartHandlesInteriorAddresses) {
    for (int cls = 0; cls < GC::kNumSizeClasses; cls++) {
        size_t size = GC::kSizeClasses[cls];
        char* p = static_cast<char*>(gc->alloc(size, GC::kContainsPointers));
        EXPECT_EQ(gc->findObjectStart(p), p);
        EXPECT_EQ(gc->findObjectStart(p + size / 2), p);
        EXPECT_EQ(gc->findObjectStart(p + size - 1), p) << size;
        // The page header is not inside any object.
        EXPECT_EQ(gc->findObjectStart(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~kGCPageMask)),
                  nullptr);
    }
    // With its header this needs a fourth page. The first address looked up is 100 bytes into the
    // third page, so the lookup has to get from a continuation page back to the object's start.
    char* big = static_cast<char*>(gc->alloc(3 * 4096, GC::kContainsPointers));
    char* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(big) & ~kGCPageMask);
    EXPECT_EQ(gc->findObjectStart(page + 2 * 4096 + 100), big);
    EXPECT_EQ(gc->findObjectStart(page + 8), nullptr);
    EXPECT_EQ(gc->findObjectStart(big + GC::Size(big) - 1), big);
    int local = 0;
    EXPECT_EQ(gc->findObjectStart(&local), nullptr);
    EXPECT_EQ(gc->findObjectStart(nullptr), nullptr);
}

// The multiply and shift must give the same item number as a division, also for addresses inside
// an item: with 16-byte items, offset 47 must give 2. An offset below 4096 times a multiplier
// below 8192 stays under 2^25, so the product is far from overflowing.
TEST_F(CollectorTest, ItemIndexFormulaMatchesDivisionForEveryOffset) {
    for (int cls = 0; cls < GC::kNumSizeClasses; cls++) {
        GCSizeClassAlloc* a = gc->sizeClassAlloc(GC::kFamilyPointers, cls);
        ASSERT_LT(a->multiplier(), 8192u);
        uint32_t size = a->itemSize();
        uint32_t span = a->itemsPerBlock() * size;
        for (uint32_t off = 0; off < span; off++) {
            uint32_t idx = uint32_t((uint64_t(off) * a->multiplier()) >> a->shift());
            ASSERT_EQ(idx, off / size) << "size " << size << " offset " << off;
        }
    }
}

TEST_F(CollectorTest, SmallObjectsComeBackZeroed) {
    std::vector<char*> ps;
    for (int i = 0; i < 100; i++) {
        char* p = static_cast<char*>(gc->alloc(40, 0));
        std::memset(p, 0xAB, 40);
        ps.push_back(p);
    }
    for (char* p : ps)
        gc->free(p);
    for (int i = 0; i < 100; i++) {
        char* p = static_cast<char*>(gc->alloc(40, 0));
        for (int j = 0; j < 40; j++)
            ASSERT_EQ(p[j], 0);
    }
}

TEST_F(CollectorTest, FreeingAQueuedObjectDuringMarkingOnlyClearsIt) {
    startCollector(manualConfig(GCConfig::kNonIncremental));
    Finalized* a = new (gc) Finalized(2);
    a->words[0] = 0x1234;
    gc->startIncrementalMark(); // non-incremental: nothing is marked yet
    ASSERT_TRUE(gc->marking());
    // Queues the object by hand, so that the delete below meets an entry the marker has still to
    // process. Giving the memory back at that point would leave the queue pointing at a free item.
    gc->markExact(a);
    ASSERT_TRUE(GC::IsQueued(a));
    delete a;
    EXPECT_FALSE(GC::IsFree(a)) << "a queued object stays allocated";
    EXPECT_EQ(a->words[0], 0u) << "but is cleared";
    // With this flag gone, the sweep that reclaims the item does not run the destructor a second
    // time.
    EXPECT_FALSE(GC::IsFinalizable(a));
    gc->finishIncrementalMark(false);
    gc->Collect(false);
    // The page kind is tested first and ends the test if the page has gone back to the heap, so
    // IsFree is not asked about memory that the collector no longer owns.
    EXPECT_TRUE(gc->pageMapKind(a) == kNonGCPage || GC::IsFree(a)) << "a later sweep reclaims it";
    EXPECT_EQ(deathLog()[2], 1) << "the destructor ran once, from the explicit delete";
}

TEST_F(CollectorTest, CanFailAllocationBeyondTheHardLimitReturnsNull) {
    // Pins the limit at the present size, so that 300 pages, more than the 256 the heap starts
    // with, cannot be had by growing.
    heap->config().heapLimit = uint32_t(heap->getTotalHeapSize());
    int64_t before = gc->policy().minorRemaining;
    int sweeps = gc->sweeps();
    void* p = gc->alloc(300 * 4096, GC::kCanFail);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(heap->getStatus(), kMemNormal);
    if (gc->sweeps() == sweeps) {
        EXPECT_LE(gc->policy().minorRemaining, before - int64_t(300 * 4096)) << "the budget is still charged";
    } else {
        SUCCEED() << "the heap's free-memory request made the collector collect (and reset its budget)";
    }
    heap->config().heapLimit = GCHeapConfig::kNoLimit;
}

TEST_F(CollectorTest, ExternalMemoryFeedsTheBudget) {
    int64_t before = gc->policy().minorRemaining;
    gc->reportExternalAlloc(10000, 0);
    gc->reportExternalAlloc(500, 1);
    EXPECT_EQ(gc->externalBytes(0), 10000u);
    EXPECT_EQ(gc->externalBytes(1), 500u);
    EXPECT_EQ(gc->policy().externalBytes, 10500u);
    // Both kinds draw on one budget: 10000 + 500 leaves it 10500 lower, and returning the 10000
    // leaves it 500 lower.
    EXPECT_EQ(gc->policy().minorRemaining, before - 10500);
    gc->reportExternalFree(10000, 0);
    EXPECT_EQ(gc->policy().externalBytes, 500u);
    EXPECT_EQ(gc->policy().minorRemaining, before - 500);
}

TEST_F(CollectorTest, ScratchStackSegmentsAreRootsAndPopBack) {
    GCStackAllocFrame f1, f2, f3;
    void** a = static_cast<void**>(gc->stackAllocPush(24, f1));
    void** b = static_cast<void**>(gc->stackAllocPush(5000, f2)); // a new segment
    Finalized* obj = new (gc) Finalized(7);
    b[100] = obj;
    a[0] = nullptr;
    gc->Collect(false);
    EXPECT_EQ(deathLog()[7], 0) << "a scratch-stack segment is a root";
    void* c = gc->stackAllocPush(8, f3);
    EXPECT_NE(c, nullptr);
    // Frames come off in the reverse of the push order. Once f2 is popped, the slot that held the
    // object is outside the stack in use and must not keep it alive.
    gc->stackAllocPop(f3);
    gc->stackAllocPop(f2);
    gc->stackAllocPop(f1);
    gc->Collect(false);
    EXPECT_EQ(deathLog()[7], 1) << "popped scratch memory is no longer scanned";
}

// An object's collector, while one collector lives and while several do:
// small and large objects, counted ones (whose zero-count table is their
// collector's), before, during and after a second collector's life, and
// with collectors made and destroyed on another thread meanwhile.
TEST_F(CollectorTest, EveryObjectNamesItsOwnCollector) {
    // A small, a large and a counted object of a collector.
    struct Three {
        // Uses two ids, id and id + 1, so a has 1 and 2 while b has 3 and 4. That is how the death
        // log tells the two counted objects apart.
        explicit Three(GC* g, int id)
            : small(new (g) Finalized(id)), large(g->alloc(3 * kGCPageSize, GC::kZero)),
              counted(new (g) Counted(id + 1)) {}
        bool namedBy(GC* g) const {
            return GC::GetGC(small) == g && GC::GetGC(large) == g && GC::GetGC(counted) == g;
        }
        Finalized* small;
        void* large;
        Counted* counted;
    };
    Three a(gc, 1);
    EXPECT_TRUE(a.namedBy(gc));

    GC* second = new GC(heap, manualConfig());
    Three b(second, 3);
    EXPECT_TRUE(b.namedBy(second));
    EXPECT_EQ(second->zct().entryAt(second->zct().count() - 1), b.counted);
    EXPECT_TRUE(a.namedBy(gc));
    // The second collector reaps its own counted object only.
    second->reapZCT(false);
    // Id 4 is b.counted and id 2 is a.counted. No counted reference holds either one, so only the
    // separate tables spare the second.
    EXPECT_EQ(deathLog()[4], 1);
    EXPECT_EQ(deathLog()[2], 0);
    delete second;

    EXPECT_TRUE(a.namedBy(gc));
    auto* a2 = new (gc) Finalized(5);
    EXPECT_EQ(GC::GetGC(a2), gc);

    // Collectors of another thread come and go while this one's objects
    // keep naming it.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread other([&] {
        for (int i = 0; i < 200; i++) {
            GC* g = new GC(heap, manualConfig());
            void* p = g->alloc(64, 0);
            if (GC::GetGC(p) != g)
                wrong++;
            delete g;
        }
        done = true;
    });
    int checks = 0;
    // The second condition makes sure of at least one check even if the other thread finishes
    // before this loop begins.
    while (!done || checks == 0) {
        if (!a.namedBy(gc) || GC::GetGC(a2) != gc)
            wrong++;
        checks++;
    }
    other.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(a.namedBy(gc));
    GC::Free(a.large);
}

TEST_F(CollectorTest, EnterIsRecursiveAndScopedEnterOfTheCurrentCollectorDoesNothing) {
    EXPECT_EQ(GC::GetCurrent(), nullptr);
    {
        GCScopedEnter outer(gc);
        EXPECT_TRUE(outer.entered());
        EXPECT_EQ(GC::GetCurrent(), gc);
        EXPECT_TRUE(gc->heldByCurrentThread());
        GCScopedEnter inner(gc);
        EXPECT_FALSE(inner.entered());
        // Unlike the scoped form, the explicit call does add a level. The matching leave must drop
        // just that one, so outer still holds the collector.
        EXPECT_TRUE(GC::enter(gc, nullptr, false, true));
        GC::leave(gc, false, gc);
        EXPECT_TRUE(gc->heldByCurrentThread());
    }
    EXPECT_FALSE(gc->heldByCurrentThread());
    EXPECT_EQ(GC::GetCurrent(), nullptr);
}

TEST_F(CollectorTest, AbortUnwindResetsAMarkInProgress) {
    RootArray roots(gc, 1);
    roots.set(0, new (gc) Finalized(3));
    {
        GCScopedEnter enter(gc);
        gc->startIncrementalMark();
        ASSERT_TRUE(gc->marking());
        // Called directly, in place of an abort. It must give up the collector as well as the
        // mark, and clear entered() so that the destructor does not leave a second time.
        enter.unwind();
        EXPECT_FALSE(gc->marking());
        EXPECT_FALSE(gc->heldByCurrentThread());
        EXPECT_FALSE(enter.entered());
    }
    EXPECT_FALSE(GC::IsMarked(roots.get<Finalized>(0)));
    gc->Collect(false);
    EXPECT_EQ(deathLog()[3], 0);
}

// A requested collection (what content's System.gc asks for) frees what
// nothing reaches at the request, even when a cycle under way had marked it
// while it was still reachable.
TEST_F(CollectorTest, RequestedCollectionFreesWhatAMarkUnderWayReached) {
    RootArray roots(gc, 1);
    roots.set(0, new (gc) Finalized(4));
    gc->startIncrementalMark();
    // Steps until the rooted object is marked. The marking() test ends the loop if the cycle
    // completes first, and the assertion below then reports it.
    while (!GC::IsMarked(roots.get<Finalized>(0)) && gc->marking())
        gc->incrementalMark();
    ASSERT_TRUE(gc->marking()) << "the cycle is still under way";
    ASSERT_TRUE(GC::IsMarked(roots.get<Finalized>(0)));
    roots.set(0, static_cast<Finalized*>(nullptr));
    // Wipes stale copies of the pointer from dead stack frames, which a conservative stack scan
    // could take for live references.
    clearStack();
    gc->requestCollection();
    { GCScopedEnter enter(gc); }
    EXPECT_FALSE(gc->marking());
    EXPECT_EQ(deathLog()[4], 1) << "dropped before the request, so freed by it";
    // Without a cycle under way, one collection does it.
    roots.set(0, new (gc) Finalized(5));
    roots.set(0, static_cast<Finalized*>(nullptr));
    clearStack();
    int sweeps = gc->sweeps();
    gc->requestCollection();
    { GCScopedEnter enter(gc); }
    EXPECT_EQ(gc->sweeps(), sweeps + 1);
    EXPECT_EQ(deathLog()[5], 1);
}

// A root object in fixed-size memory that registers its own allocation.
struct OwnRoot : public GCRoot {
    // Gives the base no address or length, so the root has to work out its extent from the fixed
    // allocation it sits in.
    explicit OwnRoot(GC* gc) : GCRoot(gc) {}
    void* slots[40] = {};
};

TEST_F(CollectorTest, RootOverItsOwnFixedAllocation) {
    void* mem = fixedPoolAlloc(sizeof(OwnRoot));
    OwnRoot* r = ::new (mem) OwnRoot(gc);
    EXPECT_GE(r->byteCount(), sizeof(OwnRoot));
    r->slots[39] = new (gc) Finalized(1);
    gc->Collect(false);
    EXPECT_EQ(deathLog()[1], 0) << "the whole object is scanned";
    // The object was placed in pool memory, so its destructor is run by hand. The root must be
    // gone before the memory is, or the next collection would scan a freed item.
    r->~OwnRoot();
    fixedPoolFree(mem);
    gc->Collect(false);
    EXPECT_EQ(deathLog()[1], 1);
}

TEST_F(CollectorTest, FreeMemoryRequestRunsAFullCollection) {
    new (gc) Finalized(1);
    int sweeps = gc->sweeps();
    heap->requestFreeMemory(SIZE_MAX);
    EXPECT_EQ(gc->sweeps(), sweeps + 1);
    EXPECT_EQ(deathLog()[1], 1);
}

TEST_F(CollectorTest, CallUnlockedReleasesTheCollectorAroundTheCall) {
    GCScopedEnter enter(gc);
    struct Ctx {
        GC* gc;
        // Starts true so that a callback that never ran would fail the check.
        bool heldInside = true;
    } ctx{gc};
    gc->callUnlocked([](void* p) { auto* c = static_cast<Ctx*>(p); c->heldInside = c->gc->heldByCurrentThread(); },
                     &ctx);
    EXPECT_FALSE(ctx.heldInside);
    EXPECT_TRUE(gc->heldByCurrentThread());
    EXPECT_EQ(GC::GetCurrent(), gc);
}

} // namespace
} // namespace QzGCTest

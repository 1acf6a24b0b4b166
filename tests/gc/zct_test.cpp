// Deferred reference counting: the zero-count table, reaps, pins and sticky counts.
#include "collector_fixture.h"

#include "gc/GCObserver.h"

namespace QzGCTest {
namespace {

// Gives each test a started collector in `gc`. The tests make objects by id, drive reaps by hand
// and read deathLog()[id] as the number of times that object died.
class ZctTest : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        startCollector();
    }
};

// Returns the address hidden and stays out of line, so that the plain pointer isn't left in the
// caller's frame, where a stack scan would take it for a reference and pin the object.
__attribute__((noinline)) GCHiddenPointer<Counted*> makeCounted(GC* gc, int id) {
    return GCHiddenPointer<Counted*>(new (gc) Counted(id));
}

TEST_F(ZctTest, NewObjectNobodyStoresIsReaped) {
    GCHiddenPointer<Counted*> c = makeCounted(gc, 1);
    EXPECT_TRUE(c.value()->inZCT());
    EXPECT_EQ(c.value()->refCount(), 0u);
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 1);
    EXPECT_EQ(gc->zct().count(), 0u);
}

TEST_F(ZctTest, StackReferencePinsUntilItIsGone) {
    GCHiddenPointer<Counted*> c = makeCounted(gc, 1);
    // The plain address, 8 bytes in, shows that a word pointing inside the object pins it too.
    // volatile keeps the word in memory although the test makes no use of its value.
    volatile uintptr_t onStack = reinterpret_cast<uintptr_t>(c.value()) + 8; // interior
    for (int i = 2; i < 10; i++)
        makeCounted(gc, i); // queued after it
    gc->reapZCT(true);
    EXPECT_EQ(deathLog()[1], 0) << "pinned by a stack word";
    EXPECT_TRUE(c.value()->inZCT()) << "still queued, with a fresh index";
    EXPECT_FALSE(c.value()->isPinned());
    // The index kept in the object must lead back to its own entry, because leaving the table
    // empties the slot at that index.
    EXPECT_EQ(gc->zct().entryAt(c.value()->zctIndex()), c.value());
    // Nine objects were queued, ids 1 to 9. The bound is loose because leftover stack words may
    // pin some of the others.
    EXPECT_LT(gc->zct().count(), 9u) << "unpinned objects were reaped";
    onStack = 0;
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 1);
    EXPECT_EQ(gc->zct().count(), 0u);
    (void)onStack;
}

TEST_F(ZctTest, CountedStoreTakesTheObjectOutOfTheTable) {
    RootArray roots(gc, 1);
    Holder* h = new (gc) Holder;
    roots.set(0, h);
    GCHiddenPointer<Counted*> c = makeCounted(gc, 1);
    uint32_t index = c.value()->zctIndex();
    ASSERT_EQ(gc->zct().entryAt(index), c.value());
    h->slot = c.value();
    EXPECT_FALSE(c.value()->inZCT());
    EXPECT_EQ(c.value()->refCount(), 1u);
    EXPECT_EQ(gc->zct().entryAt(index), nullptr) << "its slot reads null";
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 0);
    h->slot = nullptr; // count drops to zero: queued again
    EXPECT_TRUE(c.value()->inZCT());
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 1);
}

TEST_F(ZctTest, DestructorReleasesChildrenInTheSameReap) {
    GCHiddenPointer<Counted*> parent = makeCounted(gc, 1);
    for (int i = 2; i <= 5; i++) {
        Counted* child = new (gc) Counted(i);
        // The new child takes over the parent's chain before it becomes its head, giving 1, 5, 4,
        // 3, 2. Only the parent has a zero count, so each death must queue and free the next
        // within one reap.
        child->child = parent.value()->child.value();
        parent.value()->child = child;
    }
    gc->reapZCT(false);
    for (int i = 1; i <= 5; i++)
        EXPECT_EQ(deathLog()[size_t(i)], 1) << i;
}

TEST_F(ZctTest, CountThatReaches255BecomesSticky) {
    RootArray roots(gc, 1);
    const int kSlots = 260;
    void** box = static_cast<void**>(gc->alloc(kSlots * sizeof(void*), GC::kContainsPointers));
    roots.set(0, box);
    GCHiddenPointer<Counted*> c = makeCounted(gc, 1);
    for (int i = 0; i < 253; i++)
        GC::writeBarrierSlotRC(&box[i], c.value());
    EXPECT_FALSE(c.value()->isSticky());
    EXPECT_EQ(c.value()->refCount(), 253u);
    GC::writeBarrierSlotRC(&box[253], c.value());
    EXPECT_TRUE(c.value()->isSticky()) << "the 254th store";
    // With all 254 slots cleared, a count that still followed the stores would be back at zero and
    // the object reaped. A sticky count can't tell, so the object waits for a mark that doesn't
    // reach it.
    for (int i = 0; i < 254; i++)
        GC::clearSlotRC(&box[i]);
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 0) << "a sticky object is never reaped";
    gc->Collect(false);
    EXPECT_EQ(deathLog()[1], 1) << "only the sweep frees it";
}

// Tallies the callbacks: one reap of two queued objects gives before 1, after 1 and objects 2.
struct ReapObserver : public GCObserver {
    explicit ReapObserver(GC* gc) : GCObserver(gc, true) {}
    void beforeReap() override { before++; }
    void afterReap() override { after++; }
    void beforeReapObject(void*) override { objects++; }
    int before = 0, after = 0, objects = 0;
};

TEST_F(ZctTest, StickingAQueuedObjectTakesItOutOfTheTable) {
    GCHiddenPointer<Counted*> c = makeCounted(gc, 1);
    uint32_t index = c.value()->zctIndex();
    ASSERT_TRUE(c.value()->inZCT());
    c.value()->stick();
    EXPECT_TRUE(c.value()->isSticky());
    EXPECT_FALSE(c.value()->inZCT());
    EXPECT_EQ(gc->zct().entryAt(index), nullptr);
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 0) << "a sticky object is freed only by a sweep";
}

TEST_F(ZctTest, ObserversSeeReaps) {
    ReapObserver o(gc);
    makeCounted(gc, 1);
    makeCounted(gc, 2);
    gc->reapZCT(false);
    EXPECT_EQ(o.before, 1);
    EXPECT_EQ(o.after, 1);
    EXPECT_EQ(o.objects, 2);
}

TEST_F(ZctTest, FullTableBlockTriggersAReap) {
    // Nothing here calls reapZCT, so a reap can only come from the table filling up.
    for (int i = 0; i < 3000; i++)
        makeCounted(gc, i);
    EXPECT_GE(gc->zct().reaps(), 1u) << "filling the first block reaps";
    EXPECT_LT(gc->zct().count(), 3000u);
}

TEST_F(ZctTest, DisabledCountingNeverReaps) {
    startCollector(manualConfig(GCConfig::kIncremental, false));
    for (int i = 0; i < 3000; i++)
        makeCounted(gc, i);
    gc->reapZCT(false);
    EXPECT_EQ(gc->zct().reaps(), 0u);
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(deathLog()[size_t(i)], 0);
    gc->Collect(false);
    for (int i = 0; i < 3000; i++)
        ASSERT_EQ(deathLog()[size_t(i)], 1) << "mark-sweep still frees them";
}

TEST_F(ZctTest, RCPtrCountsFromNonCollectedMemory) {
    RootArray roots(gc, 1);
    // Plain new puts the pointer outside the collected heap, so its count is given back by the
    // delete below.
    auto* holder = new RCPtr<Counted>;
    GCHiddenPointer<Counted*> c = makeCounted(gc, 1);
    *holder = c.value();
    // The root adds nothing to the count, which stays 1. After the delete the object is reaped
    // although the root still names it.
    roots.set(0, c.value());
    EXPECT_EQ(c.value()->refCount(), 1u);
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 0);
    delete holder;
    EXPECT_TRUE(c.value()->inZCT());
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 1);
}

} // namespace
} // namespace QzGCTest

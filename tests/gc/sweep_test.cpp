// Sweeping, finalisation, observers and weak references.
#include "collector_fixture.h"

#include "gc/GCAlloc.h"
#include "gc/GCObserver.h"
#include "gc/GCWeakRef.h"

namespace QzGCTest {
namespace {

class SweepTest : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        startCollector();
    }
};

TEST_F(SweepTest, WeakReferenceIsClearedBySweepThatFreesItsObject) {
    RootArray roots(gc, 2);
    Finalized* dying = new (gc) Finalized(1);
    Finalized* living = new (gc) Finalized(2);
    roots.set(0, living);
    GCWeakRef* wDying = gc->getWeakRef(dying);
    GCWeakRef* wLiving = gc->getWeakRef(living);
    EXPECT_EQ(gc->getWeakRef(dying), wDying) << "one weak reference per object";
    EXPECT_EQ(wDying->get(), dying);
    // Keep the weak references themselves reachable.
    void** wrs = static_cast<void**>(gc->alloc(16, GC::kContainsPointers));
    wrs[0] = wDying;
    wrs[1] = wLiving;
    roots.set(1, wrs);
    dying = nullptr;
    gc->Collect(false);
    EXPECT_EQ(deathLog()[1], 1);
    EXPECT_EQ(wDying->get(), nullptr);
    EXPECT_EQ(wLiving->get(), living);
}

TEST_F(SweepTest, UnreferencedWeakReferenceLivesAsLongAsItsReferent) {
    RootArray roots(gc, 1);
    Finalized* living = new (gc) Finalized(1);
    roots.set(0, living);
    GCHiddenPointer<GCWeakRef*> w(gc->getWeakRef(living));
    gc->Collect(false);
    gc->Collect(false);
    EXPECT_FALSE(GC::IsFree(w.value()));
    EXPECT_EQ(w.value()->get(), living);
    EXPECT_EQ(gc->getWeakRef(living), w.value());
}

struct ReadingObserver : public GCObserver {
    ReadingObserver(GC* gc, GCWeakRef* w) : GCObserver(gc), weak(w) {}
    void beforeSweep() override {
        seen = weak->get();
        beforeSweeps++;
        if (makeDuringSweep)
            duringSweep = gc()->getWeakRef(makeDuringSweep);
    }
    void afterSweep() override { afterSweeps++; }
    GCWeakRef* weak;
    void* seen = nullptr;
    void* makeDuringSweep = nullptr;
    GCWeakRef* duringSweep = nullptr;
    int beforeSweeps = 0;
    int afterSweeps = 0;
};

TEST_F(SweepTest, ObserverReadingAWeakReferenceKeepsTheReferent) {
    RootArray roots(gc, 1);
    Finalized* obj = new (gc) Finalized(1);
    GCWeakRef* w = gc->getWeakRef(obj);
    roots.set(0, w);
    ReadingObserver observer(gc, w);
    obj = nullptr;
    gc->Collect(false);
    EXPECT_EQ(observer.beforeSweeps, 1);
    EXPECT_EQ(observer.afterSweeps, 1);
    EXPECT_NE(observer.seen, nullptr);
    EXPECT_EQ(deathLog()[1], 0) << "read in beforeSweep: kept for this collection";
    observer.weak = gc->emptyWeakRef();
    gc->Collect(false);
    EXPECT_EQ(deathLog()[1], 1);
    EXPECT_EQ(w->get(), nullptr);
}

TEST_F(SweepTest, WeakReferenceToAnUnmarkedObjectDuringTheSweepIsTheEmptyOne) {
    RootArray roots(gc, 1);
    ReadingObserver observer(gc, gc->emptyWeakRef());
    observer.makeDuringSweep = new (gc) Finalized(1);
    gc->Collect(false);
    EXPECT_EQ(observer.duringSweep, gc->emptyWeakRef());
    EXPECT_EQ(observer.duringSweep->get(), nullptr);
    EXPECT_EQ(deathLog()[1], 1);
}

TEST_F(SweepTest, FinalizerRunsOnceAndMemoryIsReusedOnlyAfterTheLazySweep) {
    RootArray roots(gc, 1);
    // Keep a live neighbour so that the block is swept lazily, not returned.
    Finalized* neighbour = new (gc) Finalized(1);
    roots.set(0, neighbour);
    Finalized* victim = new (gc) Finalized(2);
    victim->words[0] = 77;
    GCHiddenPointer<Finalized*> hv(victim);
    victim = nullptr;
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false);
    EXPECT_EQ(deathLog()[2], 1);
    EXPECT_FALSE(GC::IsFree(hv.value())) << "dead, destroyed, not yet reclaimed";
    auto* a = gc->sizeClassAlloc(GC::kFamilyPointersFinalized, GC::sizeClassIndex(sizeof(Finalized)));
    EXPECT_TRUE(a->hasNeedsSweep());
    gc->finishLazySweep();
    EXPECT_TRUE(GC::IsFree(hv.value()));
    gc->Collect(false);
    gc->Collect(false);
    EXPECT_EQ(deathLog()[2], 1) << "exactly once";
    EXPECT_EQ(deathLog()[1], 0);
}

TEST_F(SweepTest, EagerSweepingLeavesNothingToSweepLazily) {
    heap->config().eagerSweeping = true;
    RootArray roots(gc, 64);
    for (int i = 0; i < 2000; i++) {
        Finalized* f = new (gc) Finalized(i);
        if (i % 37 == 0)
            roots.set(size_t(i / 37), f);
    }
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false);
    for (int f = 0; f < GC::kNumFamilies; f++) {
        for (int cls = 0; cls < GC::kNumSizeClasses; cls++)
            ASSERT_FALSE(gc->sizeClassAlloc(GC::Family(f), cls)->hasNeedsSweep());
    }
    heap->config().eagerSweeping = false;
}

TEST_F(SweepTest, DestroyingTheCollectorFinalizesEverything) {
    RootArray* roots = new RootArray(gc, 1);
    roots->set(0, new (gc) Finalized(1));
    new (gc) Finalized(2);
    gc->alloc(3 * 4096, GC::kContainsPointers);
    stopCollector();
    delete roots;
    EXPECT_EQ(deathLog()[1], 1);
    EXPECT_EQ(deathLog()[2], 1);
}

// The collector's end finalizes each object exactly once whatever the last
// collection left: blocks still to be swept lazily (their dead objects
// already finalized), a cycle under way (some objects marked, some queued),
// explicitly freed objects, large objects.
TEST_F(SweepTest, TheCollectorsEndFinalizesOnceWhateverTheLastCollectionLeft) {
    heap->config().eagerSweeping = false;
    constexpr int kCount = 2000;
    RootArray* roots = new RootArray(gc, kCount + 1);
    for (int id = 1; id <= kCount; id++)
        roots->set(size_t(id), new (gc) Finalized(id));
    // Every third dies in a collection that leaves its blocks to the lazy sweep.
    for (int id = 3; id <= kCount; id += 3)
        roots->set(size_t(id), static_cast<void*>(nullptr));
    clearStack();
    gc->Collect(false);
    for (int id = 1; id <= kCount; id++)
        ASSERT_EQ(deathLog()[size_t(id)], id % 3 == 0 ? 1 : 0) << "object " << id;
    // Every fifth of the rest is freed by hand, and a cycle starts.
    for (int id = 5; id <= kCount; id += 5) {
        if (id % 3 != 0) {
            delete roots->get<Finalized>(size_t(id));
            roots->set(size_t(id), static_cast<void*>(nullptr));
        }
    }
    void* large = gc->alloc(3 * 4096, GC::kContainsPointers);
    roots->set(0, large);
    gc->startIncrementalMark();
    gc->incrementalMark();
    stopCollector();
    delete roots;
    for (int id = 1; id <= kCount; id++)
        ASSERT_EQ(deathLog()[size_t(id)], 1) << "object " << id;
}

// Blocks whose items all live, all die or are mixed, in finalised and plain
// families of several sizes: every dead object is finalised once, none that
// lives, across collections that must find the marks of the last one cleared,
// and the collector's end finalises the rest.
TEST_F(SweepTest, MixedBlocksFinalizeEachDeadObjectOnceAcrossCollections) {
    constexpr int kCount = 3000;
    constexpr int kAllLive = 400; // the first ones fill whole blocks
    // From the second collection on, the multiples of 6 beyond the first
    // ones lose their roots too: they die only if the marks were cleared.
    int round = 0;
    auto lives = [&](int id) { return id <= kAllLive || (id % 3 == 0 && (round == 0 || id % 6 != 0)); };
    RootArray roots(gc, size_t(kCount) * 2 + 2);
    for (int id = 1; id <= kCount; id++) {
        Finalized* f = new (gc) Finalized(id);
        f->words[0] = uintptr_t(id);
        size_t size = 8 + size_t(id % 5) * 24;
        auto* plain = static_cast<uintptr_t*>(gc->alloc(size, 0));
        plain[0] = uintptr_t(id) * 7;
        roots.set(size_t(id) * 2, f);
        roots.set(size_t(id) * 2 + 1, plain);
    }
    for (; round < 3; round++) {
        for (int id = 1; id <= kCount; id++) {
            if (!lives(id)) {
                roots.set(size_t(id) * 2, static_cast<void*>(nullptr));
                roots.set(size_t(id) * 2 + 1, static_cast<void*>(nullptr));
            }
        }
        gc->Collect(false);
        for (int id = 1; id <= kCount; id++) {
            ASSERT_EQ(deathLog()[size_t(id)], lives(id) ? 0 : 1) << "object " << id << " after collection " << round;
            if (lives(id)) {
                ASSERT_EQ(roots.get<Finalized>(size_t(id) * 2)->words[0], uintptr_t(id));
                ASSERT_EQ(roots.get<uintptr_t>(size_t(id) * 2 + 1)[0], uintptr_t(id) * 7);
            }
        }
    }
    stopCollector();
    for (int id = 1; id <= kCount; id++)
        ASSERT_EQ(deathLog()[size_t(id)], 1) << "object " << id;
}

// Of Finalized's size, so it shares its blocks: when it dies it makes a
// Finalized of its own, kept in `spawned`, during the sweep of those blocks.
struct Spawner : public Finalized {
    explicit Spawner(int i) : Finalized(i) {}
    ~Spawner() override {
        Finalized* child = new (collector) Finalized(id + kChildIds);
        child->words[0] = uintptr_t(id) * 3;
        spawned->set(size_t(id), child);
    }
    static constexpr int kChildIds = 10000;
    static GC* collector;
    static RootArray* spawned;
};
GC* Spawner::collector = nullptr;
RootArray* Spawner::spawned = nullptr;

// Blocks whose dying items allocate in them while they are swept, whose items
// were freed by hand (their marks hold the free value) or are all free, with
// weak references to the living and the dead: the objects made during the
// sweep live on, every dead one is finalised once, the weak references to the
// dead read null and the others their object.
TEST_F(SweepTest, FinalizersAllocatingInTheirBlocksFreedItemsAndWeakReferences) {
    static_assert(sizeof(Spawner) == sizeof(Finalized));
    constexpr int kCount = 600;
    RootArray roots(gc, kCount + 1);
    RootArray children(gc, kCount + 1);
    RootArray weak(gc, kCount + 1);
    Spawner::collector = gc;
    Spawner::spawned = &children;
    auto spawns = [](int id) { return id % 4 == 1; };
    auto freedByHand = [](int id) { return id % 4 == 2; };
    for (int id = 1; id <= kCount; id++) {
        Finalized* f = spawns(id) ? new (gc) Spawner(id) : new (gc) Finalized(id);
        f->words[0] = uintptr_t(id);
        roots.set(size_t(id), f);
        weak.set(size_t(id), gc->getWeakRef(f));
    }
    // A block's worth freed by hand at the end: a block whose items are all free.
    std::vector<void*> loose;
    for (int k = 0; k < 200; k++)
        loose.push_back(new (gc) Finalized(20000 + k));
    for (void* p : loose)
        delete static_cast<Finalized*>(p);
    for (int id = 1; id <= kCount; id++) {
        if (freedByHand(id)) {
            gc->clearWeakRef(roots.get<Finalized>(size_t(id)));
            delete roots.get<Finalized>(size_t(id));
            weak.set(size_t(id), static_cast<void*>(nullptr));
        }
        if (spawns(id) || freedByHand(id))
            roots.set(size_t(id), static_cast<void*>(nullptr));
    }
    clearStack();
    for (int round = 0; round < 3; round++) {
        gc->Collect(false);
        for (int id = 1; id <= kCount; id++) {
            const bool dead = spawns(id) || freedByHand(id);
            ASSERT_EQ(deathLog()[size_t(id)], dead ? 1 : 0) << "object " << id << " in round " << round;
            if (!dead) {
                ASSERT_EQ(roots.get<Finalized>(size_t(id))->words[0], uintptr_t(id));
                ASSERT_EQ(weak.get<GCWeakRef>(size_t(id))->get(), roots.get<Finalized>(size_t(id)));
            } else if (spawns(id)) {
                ASSERT_EQ(weak.get<GCWeakRef>(size_t(id))->get(), nullptr) << id;
                Finalized* child = children.get<Finalized>(size_t(id));
                ASSERT_NE(child, nullptr) << id;
                ASSERT_EQ(deathLog()[size_t(id + Spawner::kChildIds)], 0) << "child of " << id;
                ASSERT_EQ(child->words[0], uintptr_t(id) * 3);
            }
        }
    }
    for (int k = 0; k < 200; k++)
        ASSERT_EQ(deathLog()[size_t(20000 + k)], 1);
    // The children go at the next collection, once each.
    for (int id = 1; id <= kCount; id++)
        children.set(size_t(id), static_cast<void*>(nullptr));
    clearStack();
    gc->Collect(false);
    for (int id = 1; id <= kCount; id++)
        if (spawns(id)) {
            ASSERT_EQ(deathLog()[size_t(id + Spawner::kChildIds)], 1) << "child of " << id;
        }
}

TEST_F(SweepTest, PointerMapGrowsShrinksAndReusesDeletedSlots) {
    GCPointerMap map;
    std::vector<uintptr_t> keys;
    for (uintptr_t i = 1; i <= 1000; i++)
        keys.push_back(i * 16 + 0x10000);
    for (uintptr_t k : keys)
        ASSERT_TRUE(map.put(reinterpret_cast<void*>(k), reinterpret_cast<void*>(k + 1)));
    EXPECT_EQ(map.count(), 1000u);
    EXPECT_GE(map.capacity() * 3, map.count() * 4);
    for (uintptr_t k : keys)
        ASSERT_EQ(map.get(reinterpret_cast<void*>(k)), reinterpret_cast<void*>(k + 1));
    size_t big = map.capacity();
    for (size_t i = 0; i < 990; i++)
        map.remove(reinterpret_cast<void*>(keys[i]));
    EXPECT_LT(map.capacity(), big);
    for (size_t i = 990; i < 1000; i++)
        ASSERT_EQ(map.get(reinterpret_cast<void*>(keys[i])), reinterpret_cast<void*>(keys[i] + 1));
    EXPECT_EQ(map.get(reinterpret_cast<void*>(keys[0])), nullptr);
    map.clear();
    EXPECT_EQ(map.count(), 0u);
    EXPECT_EQ(map.capacity(), GCPointerMap::kMinCapacity);
}

} // namespace
} // namespace QzGCTest

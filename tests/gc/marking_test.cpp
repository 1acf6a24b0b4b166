// Incremental marking, write barriers, conservative and exact tracing, roots.
#include "collector_fixture.h"

#include <map>
#include <random>
#include <set>

namespace QzGCTest {
namespace {

class MarkingTest : public CollectorFixture {};

// The mutator rewires a graph of exact nodes between mark increments; a
// shadow copy of the graph says what is reachable.
struct Shadow {
    std::map<int, std::pair<int, int>> edges; // id -> (left, right), -1 for none
    std::vector<int> roots;
    std::set<int> reachable() const {
        std::set<int> seen;
        std::vector<int> work;
        for (int r : roots) {
            if (r >= 0)
                work.push_back(r);
        }
        while (!work.empty()) {
            int id = work.back();
            work.pop_back();
            if (id < 0 || !seen.insert(id).second)
                continue;
            auto it = edges.find(id);
            if (it != edges.end()) {
                work.push_back(it->second.first);
                work.push_back(it->second.second);
            }
        }
        return seen;
    }
};

TEST_F(MarkingTest, IncrementalMarkAgainstARewiringMutator) {
    GCConfig config = manualConfig();
    config.incrementalValidation = true; // 1 ms increments: many per cycle
    startCollector(config);
    const int kRoots = 64;
    RootArray roots(gc, kRoots);
    Shadow shadow;
    shadow.roots.assign(kRoots, -1);
    std::vector<ExactNode*> nodes;
    std::mt19937 rng(12345);
    auto node = [&](int id) { return id < 0 ? nullptr : nodes[size_t(id)]; };
    auto make = [&]() {
        int id = int(nodes.size());
        nodes.push_back(new (gc) ExactNode(id));
        shadow.edges[id] = {-1, -1};
        return id;
    };
    // A big initial graph so that marking takes many increments: a binary
    // tree under the roots, plus some garbage.
    for (int i = 0; i < 150000; i++) {
        int id = make();
        if (i < kRoots) {
            shadow.roots[size_t(i)] = id;
            roots.set(size_t(i), nodes[size_t(id)]);
        } else if (i % 10 == 0) {
            shadow.edges.erase(id); // garbage from the start
        } else {
            int parent = (i - kRoots) / 2;
            while (parent % 10 == 0 && parent >= kRoots)
                parent = (parent - kRoots) / 2;
            auto& e = shadow.edges[parent];
            if (e.first < 0) {
                e.first = id;
                nodes[size_t(parent)]->left = nodes[size_t(id)];
            } else {
                e.second = id;
                nodes[size_t(parent)]->right = nodes[size_t(id)];
            }
        }
    }
    std::set<int> deadAtStart;
    {
        std::set<int> live = shadow.reachable();
        for (int i = 0; i < int(nodes.size()); i++) {
            if (!live.count(i))
                deadAtStart.insert(i);
        }
    }
    gc->startIncrementalMark();
    int increments = 0;
    while (gc->marking() && increments < 100000) {
        // Rewire: random stores between reachable nodes, new nodes, dropped roots.
        std::set<int> live = shadow.reachable();
        std::vector<int> liveIds(live.begin(), live.end());
        for (int step = 0; step < 20 && !liveIds.empty(); step++) {
            int a = liveIds[rng() % liveIds.size()];
            int b = rng() % 4 == 0 ? make() : liveIds[rng() % liveIds.size()];
            if (rng() % 8 == 0)
                b = -1;
            switch (rng() % 3) {
            case 0:
                shadow.edges[a].first = b;
                node(a)->left = node(b);
                break;
            case 1:
                shadow.edges[a].second = b;
                node(a)->right = node(b);
                break;
            default: {
                size_t r = rng() % kRoots;
                shadow.roots[r] = b;
                roots.set(r, node(b));
                break;
            }
            }
            if (b >= 0 && std::find(liveIds.begin(), liveIds.end(), b) == liveIds.end())
                liveIds.push_back(b);
        }
        if (gc->markIncrementsInCollection() > 30 || increments > 200)
            gc->finishIncrementalMark(false);
        else
            gc->incrementalMark();
        increments++;
        // No reachable object has been finalized.
        for (int id : shadow.reachable())
            ASSERT_EQ(deathLog()[size_t(id)], 0) << "reachable node " << id << " was freed";
    }
    ASSERT_FALSE(gc->marking());
    EXPECT_GT(gc->markIncrements(), 1) << "the cycle ran in several increments";
    for (int id : deadAtStart)
        EXPECT_EQ(deathLog()[size_t(id)], 1) << "garbage from before the cycle survived: " << id;
    // One more full collection removes the floating garbage of the cycle.
    gc->Collect(false);
    std::set<int> live = shadow.reachable();
    for (int i = 0; i < int(nodes.size()); i++)
        ASSERT_EQ(deathLog()[size_t(i)], live.count(i) ? 0 : 1) << "node " << i;
}

TEST_F(MarkingTest, BarrierRegreysABlackContainerOnly) {
    startCollector(manualConfig(GCConfig::kNonIncremental));
    RootArray roots(gc, 1);
    ExactNode* a = new (gc) ExactNode(1);
    roots.set(0, a);
    gc->startIncrementalMark();
    gc->markExact(a);
    gc->incrementalMark(); // non-incremental collectors still drain on request
    // Drain what markExact queued.
    for (int i = 0; i < 100 && GC::IsQueued(a); i++)
        gc->incrementalMark();
    ASSERT_TRUE(GC::IsMarked(a));
    ExactNode* b = new (gc) ExactNode(2);
    ExactNode* c = new (gc) ExactNode(3);
    c->left = b; // white container: nothing happens
    EXPECT_FALSE(GC::IsMarked(c));
    EXPECT_FALSE(GC::IsQueued(c));
    a->left = b; // black container: grey again
    EXPECT_FALSE(GC::IsMarked(a));
    EXPECT_TRUE(GC::IsQueued(a));
    a->right = c; // grey container: stays grey
    EXPECT_TRUE(GC::IsQueued(a));
    gc->finishIncrementalMark(false);
    EXPECT_EQ(deathLog()[2], 0) << "the stored object survives";
    EXPECT_EQ(deathLog()[3], 0);
}

TEST_F(MarkingTest, ClearingACountedSlotNeverRegreys) {
    startCollector(manualConfig(GCConfig::kNonIncremental));
    RootArray roots(gc, 1);
    Holder* h = new (gc) Holder;
    roots.set(0, h);
    h->slot = new (gc) Counted(1);
    gc->startIncrementalMark();
    gc->markConservative(reinterpret_cast<uintptr_t>(h), false);
    ASSERT_TRUE(GC::IsMarked(h));
    GC::clearSlotRC(h->slot.address());
    EXPECT_TRUE(GC::IsMarked(h));
    EXPECT_FALSE(GC::IsQueued(h));
    gc->finishIncrementalMark(false);
}

TEST_F(MarkingTest, InteriorPointersCountOnTheStackButNotInTheHeap) {
    startCollector();
    RootArray roots(gc, 1);
    Finalized* holder = new (gc) Finalized(1);
    roots.set(0, holder);
    Finalized* target = new (gc) Finalized(2);
    holder->ref = reinterpret_cast<char*>(target) + 16; // interior heap word
    target = nullptr;
    gc->Collect(false);
    EXPECT_EQ(deathLog()[2], 1) << "a heap word into the middle of an object does not keep it";

    GCHiddenPointer<Finalized*> hidden(new (gc) Finalized(3));
    volatile uintptr_t interior = reinterpret_cast<uintptr_t>(hidden.value()) + 24;
    gc->Collect(true);
    EXPECT_EQ(deathLog()[3], 0) << "a stack word into the middle of an object keeps it";
    EXPECT_EQ(gc->findObjectStart(reinterpret_cast<void*>(interior)), hidden.value());
}

TEST_F(MarkingTest, LargeObjectsAreScannedInPieces) {
    startCollector();
    RootArray roots(gc, 1);
    const size_t bytes = 10 * 4096;
    void** big = static_cast<void**>(gc->alloc(bytes, GC::kContainsPointers));
    roots.set(0, big);
    size_t words = GC::Size(big) / sizeof(void*);
    EXPECT_EQ(GC::Size(big), 11 * 4096 - kLargeHeaderSize) << "the page run after the header";
    big[0] = new (gc) Finalized(1);
    big[words / 2] = new (gc) Finalized(2);
    big[words - 1] = new (gc) Finalized(3); // in the last, partial piece
    gc->Collect(false);
    for (int id = 1; id <= 3; id++)
        EXPECT_EQ(deathLog()[size_t(id)], 0) << id;
    big[words - 1] = nullptr;
    gc->Collect(false);
    EXPECT_EQ(deathLog()[3], 1);
}

// A large exact object traced in chunks of 100 pointers per call.
struct ChunkedTable : public GCFinalizedObject {
    static constexpr size_t kCount = 1000;
    static void* operator new(size_t size, GC* gc) {
        return gc->alloc(size, GC::kContainsPointers | GC::kFinalize | GC::kExact);
    }
    bool gcTrace(GC* gc, size_t cursor) override {
        calls++;
        size_t begin = cursor * 100;
        for (size_t i = begin; i < begin + 100 && i < kCount; i++)
            gc->markExact(items[i]);
        return begin + 100 < kCount;
    }
    int calls = 0;
    void* items[kCount] = {};
};

TEST_F(MarkingTest, ExactTracersContinueWithCursors) {
    startCollector();
    RootArray roots(gc, 1);
    ChunkedTable* t = new (gc) ChunkedTable;
    roots.set(0, t);
    for (size_t i = 0; i < ChunkedTable::kCount; i++)
        t->items[i] = new (gc) Finalized(int(i));
    gc->Collect(false);
    EXPECT_EQ(t->calls, 10);
    for (size_t i = 0; i < ChunkedTable::kCount; i++)
        ASSERT_EQ(deathLog()[i], 0) << i;
    t->items[999] = nullptr;
    gc->Collect(false);
    EXPECT_EQ(deathLog()[999], 1);
}

TEST_F(MarkingTest, RootDestroyedWhileHalfScannedLeavesNoDanglingItem) {
    GCConfig config = manualConfig();
    config.incrementalValidation = true;
    startCollector(config);
    const size_t words = size_t(32) << 20 >> 3; // a 32 MB root
    auto* storage = new std::vector<uintptr_t>(words, 0);
    Finalized* tail = new (gc) Finalized(1);
    (*storage)[words - 1] = reinterpret_cast<uintptr_t>(tail);
    tail = nullptr;
    auto* root = new GCRoot(gc, storage->data(), words * sizeof(uintptr_t));
    gc->startIncrementalMark(); // roots pushed, one 1 ms increment
    EXPECT_TRUE(gc->marking());
    delete root;
    delete storage; // the rest of the scan must not read it
    for (int i = 0; i < 1000 && gc->marking(); i++)
        gc->incrementalMark();
    gc->finishIncrementalMark(false);
    gc->Collect(false);
    EXPECT_EQ(deathLog()[1], 1);
}

// An exact object that marks all of its (many) children in one call.
struct Wide : public GCFinalizedObject {
    static void* operator new(size_t size, GC* gc, size_t n) {
        return gc->allocExtra(size, n * sizeof(void*), GC::kContainsPointers | GC::kFinalize | GC::kExact);
    }
    static void operator delete(void* p) { GC::Free(p); }
    static void operator delete(void* p, GC*, size_t) { GC::Free(p); }
    explicit Wide(size_t count) : n(count) {}
    bool gcTrace(GC* gc, size_t) override {
        for (size_t i = 0; i < n; i++)
            gc->markExact(items()[i]);
        return false;
    }
    void** items() { return reinterpret_cast<void**>(this + 1); }
    size_t n;
};

// With no mark stack segment to be had, an object a tracer names is scanned
// at once while the recursion budget lasts: a wide object's children are all
// marked without the overflow recovery. Chains deeper than the budget still
// overflow, and the recovery marks the rest.
TEST_F(MarkingTest, MarkStackOverflowStillMarksEverythingReachable) {
    struct Case {
        size_t n;     // children of the wide object: far more than one stack segment holds
        size_t chain; // nodes hanging from each child, through `left`
        bool recovers;
    } cases[] = {{20000, 1, false}, {2000, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        deathLog().reset(0);
        startCollector();
        const size_t total = c.n * c.chain;
        {
            RootArray roots(gc, 1);
            Wide* w = new (gc, c.n) Wide(c.n);
            roots.set(0, w);
            for (size_t i = 0; i < c.n; i++) {
                ExactNode* node = new (gc) ExactNode(int(i * c.chain));
                w->items()[i] = node;
                for (size_t j = 1; j < c.chain; j++) {
                    ExactNode* next = new (gc) ExactNode(int(i * c.chain + j));
                    node->left = next;
                    node = next;
                }
            }
            const int recoveriesBefore = gc->overflowRecoveries();
            // Take every page the heap can give, so that no mark stack segment can be had.
            uint32_t oldLimit = heap->config().heapLimit;
            heap->config().heapLimit = uint32_t(heap->getTotalHeapSize());
            std::vector<void*> hog;
            while (void* p = heap->alloc(1, GCHeap::kCanFail | GCHeap::kNoOOMHandling))
                hog.push_back(p);
            gc->Collect(false);
            for (void* p : hog)
                heap->free(p);
            heap->config().heapLimit = oldLimit;
            EXPECT_EQ(gc->overflowRecoveries() > recoveriesBefore, c.recovers);
            for (size_t i = 0; i < total; i++)
                ASSERT_EQ(deathLog()[i], 0) << i;
            w->n = 0;
            gc->Collect(false);
            for (size_t i = 0; i < total; i++)
                ASSERT_EQ(deathLog()[i], 1) << i;
        }
        stopCollector();
    }
}

} // namespace
} // namespace QzGCTest

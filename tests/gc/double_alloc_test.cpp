// Boxed numbers (GC::allocDouble): the inline bump run of the 8-byte
// pointer-free class, its budget and statistics, the hooks and sweeping.
#include "collector_fixture.h"

#include "gc/GCObserver.h"

#include <bit>
#include <cmath>
#include <limits>
#include <set>

namespace QzGCTest {
namespace {

class DoubleAllocTest : public CollectorFixture {};

double valueAt(const void* p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

uint64_t bitsAt(const void* p) {
    uint64_t u;
    std::memcpy(&u, p, sizeof u);
    return u;
}

TEST_F(DoubleAllocTest, NumbersHoldTheirBitsAndShareTheClassWithPlainAllocations) {
    startCollector();
    const double values[] = {0.5, -0.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
                             -1e300, 268435456.0};
    std::set<const void*> seen;
    std::vector<std::pair<void*, double>> numbers;
    // Several blocks' worth, with plain 8-byte allocations in between: both
    // come from the same class and must never overlap.
    for (int i = 0; i < 3000; i++) {
        double v = values[i % 7];
        void* p = gc->allocDouble(v);
        ASSERT_TRUE(seen.insert(p).second) << "item handed out twice";
        EXPECT_EQ(GC::Size(p), 8u);
        EXPECT_FALSE(GC::ContainsPointers(p));
        EXPECT_FALSE(GC::IsFree(p));
        EXPECT_EQ(gc->findObjectStart(static_cast<char*>(p) + 7), p);
        numbers.emplace_back(p, v);
        if (i % 3 == 0) {
            void* q = gc->alloc(i % 2 ? 1 : 8, 0);
            ASSERT_TRUE(seen.insert(q).second) << "item handed out twice";
            EXPECT_EQ(bitsAt(q), 0u) << "plain allocations come back zeroed";
        }
    }
    for (auto& [p, v] : numbers)
        EXPECT_EQ(bitsAt(p), std::bit_cast<uint64_t>(v));
}

// Charging a run's items ahead must not move the point where collection work
// starts: with the defaults the first mark starts after 629145 bytes.
TEST_F(DoubleAllocTest, BudgetRunsOutAtTheSameAllocationAsWithPerObjectCharging) {
    struct Case {
        const char* name;
        size_t otherSize; // 0: numbers only; else alternate with objects of this size
    };
    for (Case c : {Case{"numbers", 0}, Case{"numbers and 64-byte objects", 64}, Case{"numbers and 8-byte", 8}}) {
        SCOPED_TRACE(c.name);
        startCollector(GCConfig());
        size_t allocated = 8; // the collector's own empty weak reference
        size_t last = 8;
        for (int i = 0; !gc->marking(); i++) {
            if (c.otherSize && i % 2) {
                gc->alloc(c.otherSize, 0);
                last = c.otherSize;
            } else {
                gc->allocDouble(1.5);
                last = 8;
            }
            allocated += last;
            ASSERT_LT(allocated, size_t(2) << 20);
        }
        EXPECT_GT(allocated, 629145u);
        EXPECT_LE(allocated, 629145u + last);
    }
}

TEST_F(DoubleAllocTest, BytesInUseCountOnlyNumbersHandedOut) {
    startCollector();
    size_t before = gc->getBytesInUse();
    size_t count = 0;
    // Within a run, at its end, across it and over several blocks.
    for (int n : {1, 504, 1, 1, 2000, 37}) {
        for (int i = 0; i < n; i++)
            gc->allocDouble(double(i) + 0.25);
        count += size_t(n);
        EXPECT_EQ(gc->getBytesInUse() - before, count * 8);
    }
}

size_t g_hookAllocs = 0;
size_t g_sampleChecks = 0;

struct CountingHooks : GCHooks {
    void sampleCheck() override { g_sampleChecks++; }
};

TEST_F(DoubleAllocTest, HooksSeeEveryNumberFromTheMomentTheyAreSet) {
    startCollector();
    GCScopedEnter enter(gc);
    gc->allocDouble(1.0); // opens a run
    g_hookAllocs = 0;
    heap->setAllocationHooks([](void*, const void*, size_t size) { g_hookAllocs += size == 8; },
                             [](void*, const void*, size_t) {}, nullptr);
    for (int i = 0; i < 1000; i++)
        gc->allocDouble(i + 0.5);
    EXPECT_EQ(g_hookAllocs, 1000u);
    heap->setAllocationHooks(nullptr, nullptr, nullptr);

    gc->allocDouble(1.0);
    CountingHooks hooks;
    g_sampleChecks = 0;
    gc->setHooks(&hooks);
    for (int i = 0; i < 1000; i++)
        gc->allocDouble(i + 0.5);
    EXPECT_EQ(g_sampleChecks, 1000u);
    gc->setHooks(nullptr);
}

// Numbers kept by a root survive collections in every mode, keep their
// values while the dead ones around them are reused, and blocks holding only
// dead numbers go back to the heap.
TEST_F(DoubleAllocTest, DeadNumbersAreReclaimedAndLiveOnesKeepTheirValues) {
    struct Case {
        const char* name;
        GCConfig config;
        int perRound;
    };
    GCConfig incremental; // small lower limit: many cycles during the rounds
    incremental.initialSize = 16;
    GCConfig stopTheWorld = incremental;
    stopTheWorld.mode = GCConfig::kNonIncremental;
    GCConfig greedy = incremental;
    greedy.mode = GCConfig::kGreedy;
    GCConfig disabled = incremental;
    disabled.mode = GCConfig::kDisabled;
    for (const Case& c : {Case{"incremental", incremental, 100000}, Case{"stop the world", stopTheWorld, 100000},
                          Case{"greedy", greedy, 300}, Case{"disabled", disabled, 20000}}) {
        SCOPED_TRACE(c.name);
        startCollector(c.config);
        constexpr size_t kKept = 64;
        RootArray roots(gc, kKept);
        size_t stride = size_t(c.perRound) / kKept;
        for (size_t i = 0; i < kKept * stride; i++) {
            void* p = gc->allocDouble(double(i) + 0.125);
            if (i % stride == 0)
                roots.set(i / stride, p);
        }
        clearStack();
        gc->Collect(false);
        size_t pagesAfterFirst = gc->policy().pagesOwned();
        // Reuse: another round of garbage must not grow the heap much or
        // touch a kept number.
        for (int round = 0; round < 3; round++) {
            for (int i = 0; i < c.perRound; i++)
                gc->allocDouble(-1.0);
            clearStack();
            gc->Collect(false);
        }
        for (size_t k = 0; k < kKept; k++) {
            void* p = roots.get<void>(k);
            ASSERT_FALSE(GC::IsFree(p));
            EXPECT_EQ(valueAt(p), double(k * stride) + 0.125);
        }
        if (c.config.mode != GCConfig::kDisabled) {
            // 64 blocks can hold a survivor; the rest of ~200 blocks went back.
            EXPECT_LE(gc->policy().pagesOwned(), pagesAfterFirst + 8);
            EXPECT_LT(gc->getBytesInUse(), size_t(c.perRound) * 8 / 2);
        }
        stopCollector();
    }
}

// An observer that boxes numbers while the sweep runs: they must survive it.
struct BoxingObserver : public GCObserver {
    BoxingObserver(GC* gc, RootArray& r) : GCObserver(gc), roots(r) {}
    void beforeSweep() override {
        if (done)
            return;
        done = true;
        for (size_t i = 0; i < roots.words.size(); i++)
            roots.set(i, gc()->allocDouble(double(i) * 3.0 + 0.5));
    }
    RootArray& roots;
    bool done = false;
};

TEST_F(DoubleAllocTest, NumbersBoxedDuringTheSweepSurviveIt) {
    startCollector();
    RootArray roots(gc, 1200); // more than a block's worth
    for (int i = 0; i < 5000; i++)
        gc->allocDouble(7.0); // garbage in the blocks the sweep will visit
    BoxingObserver observer(gc, roots);
    clearStack();
    gc->Collect(false);
    ASSERT_TRUE(observer.done);
    gc->finishLazySweep();
    for (int i = 0; i < 3000; i++)
        gc->allocDouble(-2.0); // would overwrite anything wrongly freed
    for (size_t i = 0; i < roots.words.size(); i++) {
        void* p = roots.get<void>(i);
        ASSERT_FALSE(GC::IsFree(p));
        EXPECT_EQ(valueAt(p), double(i) * 3.0 + 0.5);
    }
}

TEST_F(DoubleAllocTest, FreedNumbersAreReusedAndRunsEndWithTheCollector) {
    startCollector();
    void* a = gc->allocDouble(1.0);
    void* b = gc->allocDouble(2.0);
    gc->free(a);
    EXPECT_TRUE(GC::IsFree(a));
    EXPECT_EQ(valueAt(b), 2.0);
    bool reused = false;
    for (int i = 0; i < 2000 && !reused; i++) {
        void* p = gc->alloc(8, 0);
        EXPECT_EQ(bitsAt(p), 0u);
        reused = p == a;
    }
    EXPECT_TRUE(reused) << "the freed item comes back once the run is used up";
    // Destroying a collector with a run half used returns every page.
    size_t pages = heap->getUsedHeapSize();
    stopCollector();
    EXPECT_LT(heap->getUsedHeapSize(), pages);
}

} // namespace
} // namespace QzGCTest

// Collection policy, collector modes and the statistics lines.
#include "collector_fixture.h"

#include <limits>
#include <regex>
#include <sstream>
#include <thread>

namespace QzGCTest {
namespace {

class PolicyTest : public CollectorFixture {};

TEST_F(PolicyTest, FirstCycleStartsAfterSixtyPercentOfTheLowerLimit) {
    GCConfig c; // defaults: 256 pages, L = 2.5
    startCollector(c);
    EXPECT_EQ(gc->policy().minorBudget, 629145);
    size_t allocated = 8; // the collector's own empty weak reference
    RootArray roots(gc, 1);
    while (!gc->marking()) {
        gc->alloc(64, 0);
        allocated += 64;
        ASSERT_LT(allocated, size_t(2) << 20);
    }
    EXPECT_GT(allocated, 629145u);
    EXPECT_LE(allocated, 629145u + 64);
}

TEST_F(PolicyTest, AMarkFinishesWhileEverythingAllocatedIsFreedAgain) {
    // A program that recycles all it allocates (counted objects freed at
    // each reap, items freed explicitly) must still move a running mark on:
    // otherwise the barriers stay slow and nothing is ever swept.
    GCConfig c;
    startCollector(c);
    RootArray roots(gc, 1);
    while (!gc->marking())
        gc->alloc(64, 0);
    int sweeps = gc->sweeps();
    size_t allocated = 0;
    while (gc->marking() && allocated < (size_t(64) << 20)) {
        void* item = gc->alloc(64, GC::kContainsPointers);
        GC::Free(item);
        allocated += 64;
    }
    EXPECT_FALSE(gc->marking()) << "still marking after " << allocated << " bytes";
    EXPECT_EQ(gc->sweeps(), sweeps + 1);
}

TEST_F(PolicyTest, DisabledModeNeverCollectsOrReaps) {
    startCollector([] {
        GCConfig c;
        c.mode = GCConfig::kDisabled;
        c.initialSize = 16;
        return c;
    }());
    for (int i = 0; i < 4000; i++)
        new (gc) Counted(i);
    gc->Collect(false);
    gc->reapZCT(false);
    EXPECT_EQ(gc->sweeps(), 0);
    EXPECT_EQ(gc->zct().reaps(), 0u);
    EXPECT_FALSE(gc->drcEnabled());
}

TEST_F(PolicyTest, GreedyModeCollectsOnEveryAllocation) {
    GCConfig c;
    c.mode = GCConfig::kGreedy;
    startCollector(c);
    int sweeps = gc->sweeps();
    for (int i = 0; i < 5; i++)
        gc->alloc(32, 0);
    EXPECT_EQ(gc->sweeps(), sweeps + 5);
}

TEST_F(PolicyTest, NonIncrementalModeRunsOneFullCollectionPerBudget) {
    GCConfig c;
    c.mode = GCConfig::kNonIncremental;
    c.initialSize = 16; // 64 KB per cycle
    startCollector(c);
    for (int i = 0; i < 4096; i++)
        gc->alloc(64, 0); // 256 KB in all
    EXPECT_GE(gc->sweeps(), 2);
    EXPECT_EQ(gc->markIncrements(), 0) << "no increments";
}

TEST_F(PolicyTest, BusyCycleRaisesTheLoadFactorUpToTheCeiling) {
    // A cycle counts as busy when its collector time exceeds this share of
    // its wall time. A loaded machine can stretch the wall time between the
    // phases of a cycle at will, so the smallest share makes any measured
    // collector time busy and the outcome independent of timing.
    GCHeap::destroy();
    GCHeapConfig hc = collectorHeapConfig();
    hc.gcWorkFraction = std::numeric_limits<double>::min();
    startHeap(hc);
    GCConfig c;
    c.mode = GCConfig::kNonIncremental; // the external report may itself collect
    startCollector(c);
    gc->reportExternalAlloc(12u << 20); // 12 MB live: second band, factor 2.0
    gc->Collect(false);
    EXPECT_DOUBLE_EQ(gc->policy().L, 1.15 * 2.0);
    gc->reportExternalAlloc(300u << 20);
    gc->Collect(false);
    EXPECT_DOUBLE_EQ(gc->policy().L, 1.15 * 1.125) << "above 300 MB the last band applies";
    double H = gc->policy().liveEstimate;
    EXPECT_GE(H, double(312u << 20));
    EXPECT_DOUBLE_EQ(gc->policy().majorBudget, H * (gc->policy().L - 1.0));
}

TEST_F(PolicyTest, QuietCycleMovesTheLoadFactorHalfwayBack) {
    startCollector();
    gc->reportExternalAlloc(12u << 20);
    gc->startIncrementalMark();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gc->finishIncrementalMark(false);
    EXPECT_DOUBLE_EQ(gc->policy().L, (2.5 + 2.0) / 2);
}

TEST_F(PolicyTest, CollectIfImminentComparesTheUsedShare) {
    GCConfig c;
    c.initialSize = 256;
    startCollector(c);
    int sweeps = gc->sweeps();
    gc->collectIfImminent(0.9); // nothing used yet
    EXPECT_EQ(gc->sweeps(), sweeps);
    for (int i = 0; i < 3000; i++)
        gc->alloc(128, 0); // about a third of the cycle
    gc->collectIfImminent(0.1); // clamped to 0.25
    EXPECT_EQ(gc->sweeps(), sweeps + 1);
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

TEST_F(PolicyTest, StatisticsLinesAreEachFollowedByADump) {
    GCConfig c = manualConfig();
    c.incrementalValidation = true;
    startCollector(c);
    RootArray roots(gc, 1000);
    for (size_t i = 0; i < 1000; i++)
        roots.set(i, new (gc) ExactNode(int(i)));
    for (int i = 0; i < 100; i++)
        new (gc) Counted(1000 + i);
    heap->config().gcstats = true;
    heap->config().verbose = true;
    testing::internal::CaptureStdout();
    gc->reapZCT(false);
    gc->startIncrementalMark();
    gc->finishIncrementalMark(false);
    std::string out = testing::internal::GetCapturedStdout();
    heap->config().gcstats = false;
    heap->config().verbose = false;
    std::vector<std::string> ls = lines(out);
    const std::regex reap(R"(\[mem\] DRC reaped 100 objects \(\d+ kb\) freeing \d+ pages \(\d+ kb\) in \d+\.\d\d millis \(\d+\.\d{4} s\))");
    const std::regex mark(R"(\[mem\] mark\(1\) \d+ objects \(\d+ kb \d+ mb/s\) in \d+\.\d\d millis \(\d+\.\d{4} s\))");
    const std::regex sweep(R"(\[mem\] sweep\(1\) reclaimed \d+ whole pages \(\d+ kb\) in \d+\.\d\d millis \(\d+\.\d{4} s\))");
    const std::regex dump(R"(\[mem\] GC 0x[0-9a-f]+)");
    const std::regex alloc(R"(\[mem\] gc\[\d+\] (rc|gc|opaque) allocator:   \d+% efficiency \d+ bytes \(\d+ kb\) in use out of \d+ bytes \(\d+ kb\))");
    int seen[4] = {};
    bool allocLine = false, overhead = false, increments = false, sweeps = false;
    for (size_t i = 0; i < ls.size(); i++) {
        const std::regex* kinds[4] = {&reap, &mark, &sweep, nullptr};
        for (int k = 0; k < 3; k++) {
            if (std::regex_match(ls[i], *kinds[k])) {
                seen[k]++;
                ASSERT_LT(i + 1, ls.size());
                EXPECT_TRUE(std::regex_match(ls[i + 1], dump)) << "after: " << ls[i] << "\nnext: " << ls[i + 1];
            }
        }
        if (ls[i] == "[mem] sweep-start")
            seen[3]++;
        allocLine |= std::regex_match(ls[i], alloc);
        overhead |= std::regex_match(ls[i], std::regex(R"(Overhead \d+ bytes \(\d+ kb\))"));
        increments |= std::regex_match(ls[i], std::regex(R"(\[mem\] \tmark increments \d+)"));
        sweeps |= ls[i] == "[mem] \tsweeps 1 ";
    }
    EXPECT_EQ(seen[0], 1) << out;
    EXPECT_GE(seen[1], 1) << out;
    EXPECT_EQ(seen[2], 1) << out;
    EXPECT_EQ(seen[3], 1);
    EXPECT_TRUE(allocLine);
    EXPECT_TRUE(overhead);
    EXPECT_TRUE(increments);
    EXPECT_TRUE(sweeps);
}

} // namespace
} // namespace QzGCTest

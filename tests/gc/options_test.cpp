/*
 * Checks how option strings become heap configuration, how byte counts are printed, and how a
 * running heap reports itself. The option tables give each row a fresh configuration, run the
 * parser with stderr captured, and compare the fields afterwards, so a refused value must leave
 * them at their starting values. The line format is tested alone on literal sizes. The last two
 * tests start a real heap through the fixture, bring it into a known state and read back the text
 * it prints, down to one map character per page.
 */
#include "heap_fixture.h"

#include "gc/FixedMalloc.h"

#include <cfloat>
#include <cinttypes>
#include <cstring>
#include <string>

using namespace QzGC;
using namespace QzGCTest;

namespace {

// The return value says whether the name was recognised and `error` whether its value was bad, so
// "-memlimit=lots" gives true for both, while an unknown name gives false for both. Names must
// match whole: "-memstatsx" is not "-memstats" with a tail. A limit may follow "=", a space, or
// come as the separate value argument.
TEST(MemoryOptions, SwitchesAndLimits) {
    struct Case {
        const char* option;
        const char* value;
        bool known;
        bool error;
        uint32_t heapLimit;
        bool gcstats, verbose, eager;
    } cases[] = {
        {"-memstats", nullptr, true, false, GCHeapConfig::kNoLimit, true, false, false},
        {"-memstats-verbose", nullptr, true, false, GCHeapConfig::kNoLimit, true, true, false},
        {"-eagersweep", nullptr, true, false, GCHeapConfig::kNoLimit, false, false, true},
        {"-memlimit=4096", nullptr, true, false, 4096, false, false, false},
        {"-memlimit 4096", nullptr, true, false, 4096, false, false, false},
        {"-memlimit", "4096", true, false, 4096, false, false, false},
        {"-memlimit", nullptr, true, true, GCHeapConfig::kNoLimit, false, false, false},
        {"-memlimit=", nullptr, true, true, GCHeapConfig::kNoLimit, false, false, false},
        {"-memlimit=lots", nullptr, true, true, GCHeapConfig::kNoLimit, false, false, false},
        {"-memlimit=-3", nullptr, true, true, GCHeapConfig::kNoLimit, false, false, false},
        {"-memlimit=99999999999", nullptr, true, true, GCHeapConfig::kNoLimit, false, false, false},
        {"-memstatsx", nullptr, false, false, GCHeapConfig::kNoLimit, false, false, false},
        {"-verbose", nullptr, false, false, GCHeapConfig::kNoLimit, false, false, false},
        {"", nullptr, false, false, GCHeapConfig::kNoLimit, false, false, false},
    };
    for (const Case& c : cases) {
        GCHeapConfig config;
        // Set by hand so that rows expecting kNoLimit hold whatever the default limit is, and a
        // rejected number that leaked into the field would show.
        config.heapLimit = GCHeapConfig::kNoLimit;
        bool error = false;
        testing::internal::CaptureStderr();
        bool known = GCHeap::parseOption(config, c.option, c.value, error);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(known, c.known) << c.option;
        EXPECT_EQ(error, c.error) << c.option;
        // A message on stderr goes with an error and nothing else; an unknown option leaves stderr
        // empty.
        EXPECT_EQ(err.empty(), !c.error) << c.option << ": " << err;
        EXPECT_EQ(config.heapLimit, c.heapLimit) << c.option;
        EXPECT_EQ(config.gcstats, c.gcstats) << c.option;
        // The statistics switches turn on two fields together, so one expected value serves for
        // both.
        EXPECT_EQ(config.autoGCStats, c.gcstats) << c.option;
        EXPECT_EQ(config.verbose, c.verbose) << c.option;
        EXPECT_EQ(config.eagerSweeping, c.eager) << c.option;
    }
    GCHeapConfig config;
    bool error = false;
    // A null name counts as unknown, not as an error.
    EXPECT_FALSE(GCHeap::parseOption(config, nullptr, nullptr, error));
    EXPECT_FALSE(error);
}

// A list alternates factors and upper bounds: "4,1,3,2,2" reads as (4, 1), (3, 2) and a last
// factor 2 without a bound. The last band is open-ended, so its bound becomes DBL_MAX even when
// one is written, as with the 25 in "3,10,2,25".
TEST(MemoryOptions, LoadBands) {
    const double M = DBL_MAX;
    struct Case {
        const char* option;
        const char* value;
        bool error;
        int bands;          // entries expected to change (from the first)
        double factors[3];
        double bounds[3];
    } cases[] = {
        {"-load", "3,10,2", false, 2, {3, 2}, {10, M}},
        {"-load", "3,10,2,25", false, 2, {3, 2}, {10, M}},
        {"-load=3,10,2", nullptr, false, 2, {3, 2}, {10, M}},
        {"-load 1.5", nullptr, false, 1, {1.5}, {M}},
        {"-loadfactors=4,1,3,2,2", nullptr, false, 3, {4, 3, 2}, {1, 2, M}},
        {"-load", "1,10", true, 0, {}, {}},        // a factor must exceed 1
        {"-load", "3,-1,2", true, 0, {}, {}},      // a bound is at least 0
        {"-load", "3,10,", true, 0, {}, {}},
        {"-load", "3;10", true, 0, {}, {}},
        {"-load", "", true, 0, {}, {}},
        {"-load", nullptr, true, 0, {}, {}},
        {"-load", "2,1,2,2,2,3,2,4,2,5,2,6,2,7,2", true, 0, {}, {}}, // 8 entries
    };
    for (const Case& c : cases) {
        GCHeapConfig defaults, config;
        bool error = false;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(GCHeap::parseOption(config, c.option, c.value, error)) << c.option;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, c.error) << c.option << " " << (c.value ? c.value : "");
        for (int i = 0; i < GCHeapConfig::kNumLoadFactors; i++) {
            // Bands past those the row lists must keep their defaults. For "3,10,2" that means
            // band 0 is (3, 10), band 1 is (2, DBL_MAX) and the rest are untouched. Failing rows
            // have `bands` 0, so "3,10," must not leave its valid first pair behind. The row
            // arrays hold three entries, so `bands` may not exceed 3.
            double f = i < c.bands ? c.factors[i] : defaults.loadFactors[i];
            double b = i < c.bands ? c.bounds[i] : defaults.loadThresholds[i];
            EXPECT_EQ(config.loadFactors[i], f) << c.option << " band " << i;
            EXPECT_EQ(config.loadThresholds[i], b) << c.option << " band " << i;
        }
    }
    // Seven entries are accepted.
    GCHeapConfig config;
    bool error = false;
    // Thirteen numbers: six factor and bound pairs, then a lone factor that lands in index 6. The
    // last written bound, 6, belongs to index 5.
    EXPECT_TRUE(GCHeap::parseOption(config, "-load", "2,1,2,2,2,3,2,4,2,5,2,6,1.5", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(config.loadFactors[6], 1.5);
    EXPECT_EQ(config.loadThresholds[5], 6);
}

// The ceiling accepts 1 but nothing tested below it; the work fraction accepts 1 but not 0, 1.5 or
// NaN. Trailing characters, as in "1.5x", spoil the number. Both fields are compared in every row,
// which also shows that setting one leaves the other at its default, 1.15 or 0.25.
TEST(MemoryOptions, CeilingAndWorkFraction) {
    struct Case {
        const char* option;
        const char* value;
        bool error;
        double ceiling, work;
    } cases[] = {
        {"-loadCeiling", "1.5", false, 1.5, 0.25},
        {"-loadCeiling=1", nullptr, false, 1.0, 0.25},
        {"-loadCeiling", "0.5", true, 1.15, 0.25},
        {"-loadCeiling", "1.5x", true, 1.15, 0.25},
        {"-loadCeiling", nullptr, true, 1.15, 0.25},
        {"-gcwork", "0.5", false, 1.15, 0.5},
        {"-gcwork=1", nullptr, false, 1.15, 1.0},
        {"-gcwork", "1.5", true, 1.15, 0.25},
        {"-gcwork", "0", true, 1.15, 0.25},
        {"-gcwork", "nan", true, 1.15, 0.25},
    };
    for (const Case& c : cases) {
        GCHeapConfig config;
        bool error = false;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(GCHeap::parseOption(config, c.option, c.value, error)) << c.option;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, c.error) << c.option << " " << (c.value ? c.value : "");
        EXPECT_EQ(config.loadCeiling, c.ceiling) << c.option;
        EXPECT_EQ(config.gcWorkFraction, c.work) << c.option;
    }
}

TEST(MemoryOptions, ParseOptionsSplitsWordsAndReportsUnknownOnes) {
    GCHeapConfig config;
    std::string unknown;
    testing::internal::CaptureStderr();
    // The callback appends without a separator, so finding exactly "-foo" afterwards shows that
    // the operands "100", "3,10,2" and "bad" were consumed by their options and not reported as
    // unknown words. Parsing also has to go on past "-foo", because the work fraction and load
    // bands come after it.
    bool ok = GCHeap::parseOptions(config, "  -memstats -memlimit 100 -foo -gcwork=0.5 -load 3,10,2 -loadCeiling bad",
                                   [](const char* w, void* ctx) { *static_cast<std::string*>(ctx) += w; }, &unknown);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("-loadCeiling"), std::string::npos);
    EXPECT_EQ(unknown, "-foo");
    EXPECT_TRUE(config.gcstats);
    EXPECT_EQ(config.heapLimit, 100u);
    EXPECT_EQ(config.gcWorkFraction, 0.5);
    EXPECT_EQ(config.loadFactors[1], 2);
    EXPECT_EQ(config.loadCeiling, 1.15);
}

// Each line is the name, a page count, the size, and the share of `of`. Pages are 4096 bytes, so
// 5.5 MB is 1408 pages. Exactly 1 MB still prints as 1024K, while the 3 MB row switches to M with
// one decimal. A zero total yields 0% instead of a division by zero.
TEST(MemoryStatistics, LineFormats) {
    struct Case {
        const char* name;
        size_t bytes, of;
        const char* line;
    } cases[] = {
        {"[mem] private", 8192, 16384, "[mem] private 2 (8K) 50%\n"},
        {"[mem]\t qzgc", 1 << 20, 1 << 20, "[mem]\t qzgc 256 (1024K) 100%\n"},
        {"[mem]\t\t free", 3 << 20, 4 << 20, "[mem]\t\t free 768 (3.0M) 75%\n"},
        {"[mem] \tmanaged overhead ", 0, 0, "[mem] \tmanaged overhead  0 (0K) 0%\n"},
        {"x", (5 << 20) + (1 << 19), 11 << 20, "x 1408 (5.5M) 50%\n"},
    };
    for (const Case& c : cases) {
        char buf[128];
        GCHeap::formatStatsLine(buf, sizeof buf, c.name, c.bytes, c.of);
        EXPECT_STREQ(buf, c.line);
    }
}

using MemoryStatisticsDump = HeapFixture;

class FakeCollector : public HeapCollectorStats {
public:
    size_t statsPagesOwned() const override { return 10; }
    size_t statsBytesInUse() const override { return 4096 * 5; }
    void dumpStats() override { dumps++; }
    int dumps = 0;
};

TEST_F(MemoryStatisticsDump, GrossStatsAndHeapMap) {
    GCHeapConfig c = testConfig(64);
    c.verbose = true;
    GCHeap* heap = start(c);
    FakeCollector gc;
    heap->addGC(&gc);
    void* p = heap->alloc(3);
    // This puts one page under "unmanaged"; the three pages from `alloc` are not counted there. A
    // 100-byte item leaves at most 3996 of 4096 bytes spare, which prints truncated as 0 pages, 3K
    // and 97%.
    void* item = fixedPoolAlloc(100);
    testing::internal::CaptureStdout();
    heap->dumpMemoryInfo();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gc.dumps, 1);
    char gcLine[64];
    std::snprintf(gcLine, sizeof gcLine, "[mem] GC 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(&gc));
    const char* expected[] = {
        gcLine,
        "[mem] ------- gross stats -----\n",
        "[mem] private ",
        "[mem]\t qzgc ",
        "[mem]\t\t unmanaged 1 (4K) ",
        "[mem]\t\t managed 10 (40K) ",
        "[mem]\t\t free ",
        "[mem]\t other ",
        "[mem] \tunmanaged overhead  0 (3K) 97%\n",
        "[mem] \tmanaged overhead  5 (20K) 50%\n",
        "[mem] number of collectors 1\n",
        "[mem] -------- gross stats end -----\n",
        "Heap representation format: \n",
        "region base address - commitTop/reserveTop\n",
        "[0 == free, 1 == committed, - = uncommitted]*\n",
    };
    size_t pos = 0;
    for (const char* e : expected) {
        size_t at = out.find(e, pos);
        ASSERT_NE(at, std::string::npos) << "missing \"" << e << "\" in\n" << out.substr(0, 2000);
        // Searching on from the end of the last match enforces the order of the lines, not just
        // their presence. Entries that stop after the name leave out figures that vary.
        pos = at + std::strlen(e);
    }
    // The map: table page, 3 pages in use and the fixed-size page, then free and reserved space.
    size_t line = out.find("\n", out.find(" -  0x", pos)) + 1;
    std::string map = out.substr(line, out.find('\n', line) - line);
    EXPECT_EQ(map.size(), 512u) << "the first region reserves 2 MB";
    EXPECT_EQ(map.substr(0, 7), "11111" "00");
    // Committed pages come first in the region, so the first dash stands at the index equal to the
    // number of committed pages.
    EXPECT_EQ(map.find_first_not_of("10"), heap->getTotalHeapSize());
    EXPECT_EQ(map.substr(map.size() - 1), "-");
    fixedPoolFree(item);
    heap->free(p);
    // The collector lives on this stack frame, so it must be unregistered before the test body
    // returns and the heap is torn down.
    heap->removeGC(&gc);
}

TEST_F(MemoryStatisticsDump, DecommittedPagesShowAsUncommitted) {
    GCHeap* heap = start(testConfig(32));
    std::vector<void*> runs;
    for (int i = 0; i < 20; i++)
        runs.push_back(heap->alloc(8));
    for (void* p : runs)
        heap->free(p);
    // Freed pages stay committed until this call; the assertion below makes sure some were really
    // given back, or the dash count would prove nothing about them.
    heap->decommitFreePages();
    ASSERT_GT(heap->getNumDecommitted(), 0u);
    testing::internal::CaptureStdout();
    heap->dumpHeapRep();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    size_t line = out.find("\n", out.find(" -  0x")) + 1;
    std::string map = out.substr(line, out.find('\n', line) - line);
    size_t dashes = 0;
    for (char ch : map)
        dashes += ch == '-';
    // The heap total leaves out decommitted pages, so both are subtracted to find pages that are
    // merely reserved. With a map of 512, 40 committed and 120 decommitted, 352 remain and 472
    // dashes are expected. Only the first region's map is read, so the sums rely on the heap
    // fitting in one region.
    size_t reservedOnly = map.size() - (heap->getTotalHeapSize() + heap->getNumDecommitted());
    EXPECT_EQ(dashes, heap->getNumDecommitted() + reservedOnly);
}

} // namespace

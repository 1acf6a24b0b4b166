// The object-free rules of Array: the density rule, slice bounds, the
// numeric ordering and the quicksort.
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ArraySort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace skarvel;

// Checks four pure rules of Array by feeding plain numbers to static or free functions, with no
// core or heap started. The first three tests walk tables of inputs and expected results. The sort
// tests compare arrayQuickSort with std::sort, bound its comparison count, and check that a sort
// of keyed items and a sort of bare positions leave equal elements in the same order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rows above 32 and below 2^31 fit (used + 1) * 4 >= count: 33 passes with 8 used (36) and fails
// with 7 (32), 40 passes with 9 and fails with 8. A count of 32 passes even when empty, and
// 0x80000000 fails however full it is.
TEST(ArrayRules, DensityRule) {
    struct Row {
        uint64_t count, used;
        bool dense;
    } rows[] = {
        {32, 0, true},      {33, 8, true},     {33, 7, false},       {1001, 2, false}, {1001, 1, false},
        {40, 9, true},      {40, 8, false},    {1000, 249, true},    {1000, 248, false},
        {0x80000000ull, 0x7FFFFFFFull, false}, {0x7FFFFFFFull, 0x7FFFFFFFull, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ArrayObject::denseRuleHolds(r.count, r.used), r.dense) << r.count << " / " << r.used;
}

// The length is added to a negative index before the fraction is dropped: -1.5 in 3 gives 1.5 and
// so 1, where truncating first would give 2. NaN reads as 0 and the infinities clamp to the ends.
TEST(ArrayRules, SliceBounds) {
    struct Row {
        double x;
        uint32_t len, expected;
    } rows[] = {
        {0, 3, 0},       {-2, 3, 1},   {-10, 3, 0},      {5, 3, 3},          {kNaN, 3, 0}, {1.9, 3, 1},
        {-1.5, 3, 1},    {kInf, 3, 3}, {-kInf, 3, 0},    {4294967295.0, 3, 3}, {2, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ArrayClass::clampIndex(r.x, r.len), r.expected) << r.x << " in " << r.len;
}

// Equal infinities are expected to give 1, not 0, whichever is passed first, so the sort must
// finish even with a comparator that is not a strict order.
TEST(ArrayRules, NumericOrderPutsNaNLast) {
    struct Row {
        double a, b;
        int32_t expected;
    } rows[] = {
        {1, 2, -1},     {2, 1, 1},       {3, 3, 0},       {-0.0, 0.0, 0},   {kNaN, 1, 1},
        {1, kNaN, -1},  {kNaN, kNaN, 0}, {kInf, kInf, 1}, {-kInf, -kInf, 1}, {kInf, -kInf, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(arrayNumericCompare(r.a, r.b), r.expected) << r.a << " vs " << r.b;
}

// Sorts `values` through a permutation, as the natives do.
std::vector<int> sortedBy(const std::vector<int>& values, size_t* comparisons = nullptr) {
    std::vector<uint32_t> perm(values.size());
    std::iota(perm.begin(), perm.end(), 0u);
    size_t count = 0;
    // Both bounds of arrayQuickSort are inclusive, so an empty vector has no valid upper bound:
    // size() - 1 would wrap to 0xFFFFFFFF.
    if (values.size() > 1)
        arrayQuickSort(perm.data(), 0, uint32_t(values.size() - 1), [&](uint32_t a, uint32_t b) {
            count++;
            return values[a] < values[b] ? -1 : (values[a] > values[b] ? 1 : 0);
        });
    if (comparisons)
        *comparisons = count;
    std::vector<int> out;
    for (uint32_t p : perm)
        out.push_back(values[p]);
    return out;
}

TEST(ArrayRules, QuickSortSmallRanges) {
    std::vector<std::vector<int>> cases = {
        {1}, {2, 1}, {1, 2}, {3, 2, 1}, {2, 3, 1}, {1, 3, 2}, {3, 1, 2}, {2, 1, 3}, {1, 1, 1}, {4, 3, 2, 1}, {1, 4, 2, 4, 1},
    };
    for (const auto& c : cases) {
        std::vector<int> expected = c;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedBy(c), expected);
    }
}

TEST(ArrayRules, QuickSortLargeAndAdversarialInputs) {
    // The fixed seed gives the same inputs, and so the same comparison counts, on every run.
    std::mt19937 rng(7);
    std::vector<std::vector<int>> cases;
    std::vector<int> random(5000), ascending(5000), descending(5000), equal(5000, 4), few(5000);
    for (int i = 0; i < 5000; i++) {
        random[i] = int(rng() % 100000);
        ascending[i] = i;
        descending[i] = 5000 - i;
        few[i] = int(rng() % 3);
    }
    int shape = 0;
    for (const auto& c : {random, ascending, descending, equal, few}) {
        std::vector<int> expected = c;
        std::sort(expected.begin(), expected.end());
        size_t comparisons = 0;
        EXPECT_EQ(sortedBy(c, &comparisons), expected);
        // Far from quadratic on each shape (5000^2 would be 25 million).
        EXPECT_LT(comparisons, 400000u) << "shape " << shape;
        shape++;
    }
}

// Sorting keys carried with their positions must leave the positions in the
// same order as sorting the positions themselves: the sort is not stable,
// and which of two equal elements comes first is visible to script.
TEST(ArrayRules, QuickSortOfKeyedItemsMatchesThePermutationSort) {
    struct Item {
        double key;
        uint32_t index;
    };
    std::mt19937 rng(11);
    const double inf = std::numeric_limits<double>::infinity();
    // Eight keys spread over up to 3000 items make ties common, about 375 items per key at the
    // largest size. The zeros tie with each other despite their signs, which puts the order of
    // equal elements to the test.
    const double pool[] = {0.0, -0.0, 1.0, 2.5, -3.0, inf, -inf, kNaN};
    for (uint32_t n : {2u, 3u, 4u, 17u, 100u, 3000u}) {
        std::vector<double> keys(n);
        for (double& k : keys)
            k = pool[rng() % 8];
        std::vector<uint32_t> perm(n);
        std::iota(perm.begin(), perm.end(), 0u);
        arrayQuickSort(perm.data(), 0, n - 1,
                       [&](uint32_t a, uint32_t b) { return arrayNumericCompare(keys[a], keys[b]); });
        std::vector<Item> items(n);
        for (uint32_t i = 0; i < n; i++)
            items[i] = {keys[i], i};
        arrayQuickSort(items.data(), 0, n - 1,
                       [](const Item& a, const Item& b) { return arrayNumericCompare(a.key, b.key); });
        for (uint32_t i = 0; i < n; i++)
            ASSERT_EQ(items[i].index, perm[i]) << "n " << n << " at " << i;
    }
}

} // namespace

// The pieces of Array's sort that need no objects: the numeric ordering and
// the explicit-stack quicksort.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

namespace skarvel {

// a - b as -1 / 0 / 1; NaN sorts after every number and two infinities of
// the same sign compare as 1.
inline int32_t arrayNumericCompare(double a, double b) {
    double d = a - b;
    if (d < 0)
        return -1;
    if (d > 0)
        return 1;
    if (d == 0)
        return 0;
    if (!std::isnan(b))
        return 1;
    return std::isnan(a) ? 0 : -1;
}

// Sorts items[lo..hi] (not stable) by cmp(items[x], items[y]), negative /
// zero / positive: ranges of up to three by compare-and-swap, larger ones
// partitioned around the middle element. The larger part of each partition
// is deferred on a stack of 33 ranges and the smaller one sorted next, so
// the stack cannot overflow. The items are positions into the values, or
// the values' keys carried with their positions: the same comparisons in
// the same order give the same (unstable) result either way.
template <class T, class Compare>
void arrayQuickSort(T* items, uint32_t lo, uint32_t hi, Compare cmp) {
    struct Range {
        uint32_t lo, hi;
    };
    Range stack[33];
    int32_t sp = 0;
    auto at = [&](uint32_t i, uint32_t j) { return cmp(items[i], items[j]); };
    auto swap = [&](uint32_t i, uint32_t j) { std::swap(items[i], items[j]); };
    for (;;) {
        uint32_t size = hi - lo + 1;
        if (size <= 3) {
            if (size >= 2 && at(lo, lo + 1) > 0)
                swap(lo, lo + 1);
            if (size == 3 && at(lo + 1, lo + 2) > 0) {
                swap(lo + 1, lo + 2);
                if (at(lo, lo + 1) > 0)
                    swap(lo, lo + 1);
            }
        } else {
            swap(lo + ((hi - lo + 1) >> 1), lo);
            // Both scans stop at elements equal to the pivot, so runs of equal
            // values split evenly instead of being peeled off one short run
            // at a time (which made arrays of few distinct values quadratic).
            // The pivot stays at lo until the partition ends.
            const T pivot = items[lo];
            uint32_t i = lo + 1, j = hi;
            for (;;) {
                while (i <= hi && cmp(items[i], pivot) < 0)
                    i++;
                while (j > lo && cmp(items[j], pivot) > 0)
                    j--;
                if (j <= i)
                    break;
                swap(i, j);
                i++;
                j--;
            }
            swap(lo, j);
            // Parts [lo, j-1] (not above the pivot) and [j+1, hi] (not below).
            uint32_t leftSize = j - lo, rightSize = hi - j;
            Range left{lo, j - 1}, right{j + 1, hi};
            bool leftLarger = leftSize >= rightSize;
            Range larger = leftLarger ? left : right, smaller = leftLarger ? right : left;
            uint32_t largerSize = leftLarger ? leftSize : rightSize;
            uint32_t smallerSize = leftLarger ? rightSize : leftSize;
            if (largerSize >= 2)
                stack[sp++] = larger;
            if (smallerSize >= 2) {
                lo = smaller.lo;
                hi = smaller.hi;
                continue;
            }
        }
        if (sp == 0)
            return;
        --sp;
        lo = stack[sp].lo;
        hi = stack[sp].hi;
    }
}

} // namespace skarvel

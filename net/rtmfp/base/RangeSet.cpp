/*
 * Stores numbers as a sorted vector of separate inclusive ranges, and cover counts as a list cut
 * at the edge of each added range. add and remove keep the order themselves, and the bulk
 * operations are built on them: a complement is the full line minus a set, and an intersection
 * subtracts a complement. Counts are gathered range by range, then read against a set in one
 * forward pass.
 */
#include "net/rtmfp/base/RangeSet.h"

#include <algorithm>

namespace coreplayer::rtmfp {

namespace {
constexpr uint64_t kMax = ~uint64_t(0);
// Saturates because v + 1 at kMax would wrap to 0, and a range ending there would then fail the
// touch test.
uint64_t up(uint64_t v) { return v == kMax ? v : v + 1; }
uint64_t down(uint64_t v) { return v == 0 ? v : v - 1; }
} // namespace

bool Range::touches(uint64_t l, uint64_t h) const { return l <= up(high) && down(low) <= h; }

// Walks from the top, so the first range that touches is the highest one and only lower neighbours
// can still need merging. With {1,3} {7,9}, adding 4..6 widens {7,9} to {4,9}, which then absorbs
// {1,3} and leaves {1,9}.
void RangeSet::add(uint64_t low, uint64_t high) {
    if (high < low)
        return;
    for (size_t i = ranges_.size(); i-- > 0;) {
        Range& r = ranges_[i];
        if (r.touches(low, high)) {
            r.low = std::min(r.low, low);
            r.high = std::max(r.high, high);
            // Indexes afresh on each pass, since erase shifts the elements under r.
            while (i > 0 && ranges_[i - 1].touches(ranges_[i].low, ranges_[i].high)) {
                ranges_[i].low = std::min(ranges_[i].low, ranges_[i - 1].low);
                ranges_.erase(ranges_.begin() + long(i - 1));
                --i;
            }
            return;
        }
        if (r.high < low) {
            ranges_.insert(ranges_.begin() + long(i + 1), Range{low, high});
            return;
        }
    }
    ranges_.insert(ranges_.begin(), Range{low, high});
}

void RangeSet::remove(uint64_t low, uint64_t high) {
    if (high < low)
        return;
    for (size_t i = 0; i < ranges_.size();) {
        Range& r = ranges_[i];
        if (r.high < low) {
            ++i;
            continue;
        }
        if (r.low > high)
            return;
        bool left = r.low < low, right = r.high > high;
        // {1,9} minus 4..6 leaves {1,3} and {7,9}. Neither high + 1 nor low - 1 can wrap, as r
        // extends past both.
        if (left && right) {
            Range tail{high + 1, r.high};
            r.high = low - 1;
            ranges_.insert(ranges_.begin() + long(i + 1), tail);
            return;
        }
        if (left) {
            r.high = low - 1;
            ++i;
        } else if (right) {
            r.low = high + 1;
            return;
        } else {
            // i stays put because erase moves the next range into this index.
            ranges_.erase(ranges_.begin() + long(i));
        }
    }
}

bool RangeSet::contains(uint64_t n) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                               [](uint64_t v, const Range& r) { return v < r.low; });
    return it != ranges_.begin() && std::prev(it)->high >= n;
}

void RangeSet::addAll(const RangeSet* other) {
    if (!other || other == this)
        return;
    for (const Range& r : other->ranges_)
        add(r.low, r.high);
}

void RangeSet::subtract(const RangeSet* other) {
    if (!other)
        return;
    if (other == this) {
        clear();
        return;
    }
    for (const Range& r : other->ranges_)
        remove(r.low, r.high);
}

// A null other counts as empty, so the whole line is added; intersectWith(nullptr) therefore
// empties its set.
void RangeSet::addComplementOf(const RangeSet* other) {
    RangeSet all;
    all.add(0, kMax);
    all.subtract(other);
    for (const Range& r : all.ranges_)
        add(r.low, r.high);
}

void RangeSet::intersectWith(const RangeSet* other) {
    RangeSet complement;
    complement.addComplementOf(other);
    subtract(&complement);
}

uint64_t RangeSet::valueCount() const {
    uint64_t n = 0;
    for (const Range& r : ranges_)
        n += r.high - r.low + 1;
    // The full line holds 2^64 numbers and the sum wraps to 0, so kMax is returned to keep it
    // distinct from an empty set.
    return ranges_.size() == 1 && ranges_[0].low == 0 && ranges_[0].high == kMax ? kMax : n;
}

int RangeSet::forEachRange(int (*fn)(uint64_t, uint64_t, void*), void* user) const {
    for (const Range& r : ranges_) {
        int v = fn(r.low, r.high, user);
        if (v != 1)
            return v;
    }
    return 0;
}

// Nodes stay sorted and disjoint, but neighbours with equal counts are not joined. Adding 8..12 to
// {5,9} with count 1 splits off {5,7} with 1, raises {8,9} to 2 and appends {10,12} with 1.
void CountedRangeList::addCounted(uint64_t low, uint64_t high) {
    if (high < low)
        return;
    size_t i = 0;
    while (i < nodes_.size() && nodes_[i].high < low)
        ++i;
    while (i < nodes_.size()) {
        CountedRange& n = nodes_[i];
        if (high < n.low) {
            nodes_.insert(nodes_.begin() + long(i), CountedRange{low, high, 1});
            return;
        }
        if (low < n.low) {
            nodes_.insert(nodes_.begin() + long(i), CountedRange{low, n.low - 1, 1});
            ++i;
        } else if (n.low < low) {
            CountedRange head{n.low, low - 1, n.count};
            nodes_[i].low = low;
            nodes_.insert(nodes_.begin() + long(i), head);
            ++i;
        }
        CountedRange& node = nodes_[i];
        if (high < node.high) {
            CountedRange tail{high + 1, node.high, node.count};
            node.high = high;
            ++node.count;
            nodes_.insert(nodes_.begin() + long(i + 1), tail);
            return;
        }
        ++node.count;
        // Past this test node.high is below kMax, so the next low cannot wrap.
        if (node.high == kMax || node.high >= high)
            return;
        low = node.high + 1;
        ++i;
    }
    nodes_.push_back(CountedRange{low, high, 1});
}

void CountedRangeList::addCountedAll(const RangeSet& set) {
    for (const Range& r : set.ranges())
        addCounted(r.low, r.high);
}

// Appends to out without clearing it. A node {5,9} with count 2 read over 3..12 gives 3..4 with 0,
// 5..9 with 2 and 10..12 with 0.
void CountedRangeList::countsOver(const RangeSet& set, std::vector<CountedRange>& out) const {
    size_t i = 0;
    for (const Range& s : set.ranges()) {
        uint64_t at = s.low;
        while (i < nodes_.size() && nodes_[i].high < at)
            ++i;
        size_t j = i;
        bool covered = false;
        for (; j < nodes_.size() && nodes_[j].low <= s.high; ++j) {
            const CountedRange& n = nodes_[j];
            uint64_t from = std::max(at, n.low);
            if (from > at)
                out.push_back(CountedRange{at, from - 1, 0});
            uint64_t to = std::min(s.high, n.high);
            out.push_back(CountedRange{from, to, n.count});
            if (to == kMax)
                return;
            at = to + 1;
            if (to == s.high) {
                covered = true;
                break;
            }
        }
        if (!covered)
            out.push_back(CountedRange{at, s.high, 0});
        // Node j may reach into the set's next range, so the search resumes at it, not after it.
        i = j;
    }
}

} // namespace coreplayer::rtmfp

#pragma once
// Sets of unsigned 64-bit numbers kept as sorted inclusive ranges that
// neither overlap nor touch (sequence numbers of flows, replicated object
// indices), and lists that count how often each number was covered.
#include "net/rtmfp/base/RefObject.h"

#include <cstdint>
#include <vector>

namespace coreplayer::rtmfp {

struct Range {
    uint64_t low = 0;
    uint64_t high = 0;
    // Overlapping or adjacent (saturating at both ends of the number line).
    bool touches(uint64_t l, uint64_t h) const;
};

class RangeSet : public RefObject {
public:
    void add(uint64_t low, uint64_t high);
    void remove(uint64_t low, uint64_t high);
    bool contains(uint64_t n) const;
    void clear() { ranges_.clear(); }
    void addAll(const RangeSet* other);
    void subtract(const RangeSet* other);
    void addComplementOf(const RangeSet* other);
    void intersectWith(const RangeSet* other);
    uint64_t lowest() const { return ranges_.empty() ? 0 : ranges_.front().low; }
    uint64_t highest() const { return ranges_.empty() ? 0 : ranges_.back().high; }
    bool isEmpty() const { return ranges_.empty(); }
    int32_t rangeCount() const { return int32_t(ranges_.size()); }
    const std::vector<Range>& ranges() const { return ranges_; }
    // Modulo 2^64.
    uint64_t valueCount() const;
    // Ascending while fn returns 1; the first other result, or 0 at the end.
    int forEachRange(int (*fn)(uint64_t low, uint64_t high, void* user), void* user) const;

private:
    std::vector<Range> ranges_;
};

struct CountedRange {
    uint64_t low = 0;
    uint64_t high = 0;
    int32_t count = 0;
};

class CountedRangeList : public RefObject {
public:
    void addCounted(uint64_t low, uint64_t high);
    void addCountedAll(const RangeSet& set);
    void clear() { nodes_.clear(); }
    // Pieces covering every range of the set exactly, with this list's
    // count for them (0 where it holds nothing).
    void countsOver(const RangeSet& set, std::vector<CountedRange>& out) const;
    const std::vector<CountedRange>& nodes() const { return nodes_; }

private:
    std::vector<CountedRange> nodes_;
};

} // namespace coreplayer::rtmfp

#pragma once
// The children of a node in the order script sees them, as a sequence that
// answers "the child at index i" and "the index of this child" and takes an
// insertion or removal anywhere in logarithmic time: a script removing,
// re-ordering or swapping children one call at a time stays linear overall
// however long the list. A tree keyed by position (each entry counts the
// entries below it; random priorities keep it balanced).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class SObject;

class ChildOrder {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t size() const { return root_ < 0 ? 0 : entries_[size_t(root_)].size; }
    bool empty() const { return root_ < 0; }
    // The child at index i (i below size()).
    SObject* at(size_t i) const;
    SObject* back() const { return at(size() - 1); }
    // The index of o, or npos when o is not in the sequence.
    size_t indexOf(const SObject* o) const;
    void insert(size_t i, SObject* o);
    void pushBack(SObject* o) { insert(size(), o); }
    void erase(size_t i);
    // The sequence becomes these children, in this order (linear time).
    void assign(const std::vector<SObject*>& children);
    void clear();
    // The first index whose child's depth is not below d; meaningful when
    // the depths never decrease along the sequence.
    size_t lowerBoundDepth(int32_t d) const;
    std::vector<SObject*> toVector() const;

private:
    struct Entry {
        SObject* object;
        int32_t left, right, up;
        uint32_t size, priority;
    };
    uint32_t sizeOf(int32_t x) const { return x < 0 ? 0 : entries_[size_t(x)].size; }
    void pull(int32_t x);
    void rotateUp(int32_t x);
    int32_t newEntry(SObject* o);
    int32_t entryAt(size_t i) const;
    uint32_t nextPriority();

    std::vector<Entry> entries_;
    std::vector<int32_t> free_;
    int32_t root_ = -1;
    uint32_t seed_ = 0x9e3779b9u;
};

} // namespace coreplayer

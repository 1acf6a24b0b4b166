// The collector's stacks of grey work: segments of one heap page each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GCHeap;

// Word 0 of a segment is the saved top of the segment below, word 1 the segment
// below; items fill the rest. Items are one to four words and never straddle a
// segment; the top word of an item tells its kind (see GC::markItem).
class GCMarkStack {
public:
    static constexpr size_t kSegmentWords = 4096 / sizeof(uintptr_t);
    static constexpr size_t kItemsPerSegment = kSegmentWords - 2;

    explicit GCMarkStack(GCHeap* heap);
    ~GCMarkStack();
    GCMarkStack(const GCMarkStack&) = delete;
    GCMarkStack& operator=(const GCMarkStack&) = delete;

    // The word written over neutralised items: a pointer to an object that is
    // always marked, so it marks harmlessly.
    void setDeadItem(uintptr_t item) { deadItem_ = item; }
    uintptr_t deadItem() const { return deadItem_; }

    bool isEmpty() const { return top_ == base_ && hiddenSegments_ == 0; }
    size_t count() const { return size_t(top_ - base_) + hiddenCount_; }
    size_t segmentsBelow() const { return hiddenSegments_; }

    // Push one item of `n` words (bottom word first); false when no segment can be had.
    bool push(const uintptr_t* words, size_t n) {
        if (size_t(limit_ - top_) < n && !pushSegment())
            return false;
        for (size_t i = 0; i < n; i++)
            top_[i] = words[i];
        top_ += n;
        return true;
    }
    bool push1(uintptr_t w) { return push(&w, 1); }
    // Address of the first word of the item pushed last.
    uintptr_t* lastItem(size_t n) const { return top_ - n; }

    // The top word, or 0 when empty. Moves down a segment when the current one is empty.
    uintptr_t peek() {
        while (top_ == base_) {
            if (!popSegment())
                return 0;
        }
        return top_[-1];
    }
    // Pop the `n` words of the top item into `out` (bottom word first); call after peek().
    void pop(uintptr_t* out, size_t n) {
        top_ -= n;
        for (size_t i = 0; i < n; i++)
            out[i] = top_[i];
    }

    void clear();
    // Moves every segment of `other` below this stack's current segment.
    void transferAllFrom(GCMarkStack& other);
    // Moves one full segment from below `other`'s current one; false when it has none.
    bool transferOneSegmentFrom(GCMarkStack& other);
    // Whether this stack can take segments from another (it always can; kept for symmetry).
    bool valid() const { return segment_ != nullptr; }

private:
    bool pushSegment(bool mayFail = true);
    bool popSegment();
    uintptr_t* allocSegment(bool mayFail);
    void freeSegment(uintptr_t* seg);
    void setCurrent(uintptr_t* seg, uintptr_t* top);

    GCHeap* heap_;
    uintptr_t* segment_ = nullptr; // current segment
    uintptr_t* base_ = nullptr;
    uintptr_t* top_ = nullptr;
    uintptr_t* limit_ = nullptr;
    size_t hiddenCount_ = 0;    // words in the segments below
    size_t hiddenSegments_ = 0;
    uintptr_t* spare_ = nullptr;
    uintptr_t deadItem_ = 0;
};

} // namespace QzGC

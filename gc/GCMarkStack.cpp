/*
 * Keeps a stack of words in a chain of segments. The first two words of a segment describe the one
 * beneath it: word 0 is that segment's saved top, word 1 its address, and zero there marks the
 * bottom. Members hold the bounds of the current segment, while the hidden counters cover those
 * beneath. Transfers relink whole segments between stacks, so no entries are copied.
 */
#include "gc/GCMarkStack.h"

#include "gc/GCHeap.h"

namespace QzGC {

GCMarkStack::GCMarkStack(GCHeap* heap) : heap_(heap) {
    // The first segment may not fail: a collector without one cannot mark.
    pushSegment(false);
}

GCMarkStack::~GCMarkStack() {
    clear();
    if (segment_)
        freeSegment(segment_);
    if (spare_)
        freeSegment(spare_);
}

uintptr_t* GCMarkStack::allocSegment(bool mayFail) {
    int flags = GCHeap::kExpand | GCHeap::kNoOOMHandling | (mayFail ? GCHeap::kCanFail : 0);
    return static_cast<uintptr_t*>(heap_->alloc(1, flags));
}

void GCMarkStack::freeSegment(uintptr_t* seg) { heap_->free(seg); }

void GCMarkStack::setCurrent(uintptr_t* seg, uintptr_t* top) {
    segment_ = seg;
    base_ = seg + 2;
    top_ = top;
    limit_ = seg + kSegmentWords;
}

bool GCMarkStack::pushSegment(bool mayFail) {
    uintptr_t* seg = spare_;
    if (seg)
        spare_ = nullptr;
    else
        seg = allocSegment(mayFail);
    if (!seg)
        return false;
    if (segment_) {
        seg[0] = reinterpret_cast<uintptr_t>(top_);
        seg[1] = reinterpret_cast<uintptr_t>(segment_);
        hiddenCount_ += size_t(top_ - base_);
        hiddenSegments_++;
    } else {
        seg[0] = seg[1] = 0;
    }
    setCurrent(seg, seg + 2);
    return true;
}

bool GCMarkStack::popSegment() {
    if (!segment_ || segment_[1] == 0)
        return false;
    // Both links must be read before this segment can be freed.
    uintptr_t* below = reinterpret_cast<uintptr_t*>(segment_[1]);
    uintptr_t* belowTop = reinterpret_cast<uintptr_t*>(segment_[0]);
    // Keeping one spare lets pushes and pops around a segment boundary reuse it without a heap
    // call each time.
    if (spare_)
        freeSegment(segment_);
    else
        spare_ = segment_;
    setCurrent(below, belowTop);
    hiddenSegments_--;
    hiddenCount_ -= size_t(belowTop - (below + 2));
    return true;
}

void GCMarkStack::clear() {
    while (popSegment()) {
    }
    if (segment_)
        top_ = base_;
    hiddenCount_ = 0;
    hiddenSegments_ = 0;
}

void GCMarkStack::transferAllFrom(GCMarkStack& other) {
    if (other.isEmpty() || !other.segment_)
        return;
    if (!segment_ && !pushSegment(false))
        return;
    uintptr_t* bottom = other.segment_;
    while (bottom[1] != 0)
        bottom = reinterpret_cast<uintptr_t*>(bottom[1]);
    // The chain goes in beneath the current segment: A over B, taking X over Y, becomes A, X, Y,
    // B. The source keeps no segment afterwards.
    bottom[0] = segment_[0];
    bottom[1] = segment_[1];
    segment_[0] = reinterpret_cast<uintptr_t>(other.top_);
    segment_[1] = reinterpret_cast<uintptr_t>(other.segment_);
    hiddenCount_ += other.count();
    hiddenSegments_ += other.hiddenSegments_ + 1;
    other.segment_ = other.base_ = other.top_ = other.limit_ = nullptr;
    other.hiddenCount_ = 0;
    other.hiddenSegments_ = 0;
}

bool GCMarkStack::transferOneSegmentFrom(GCMarkStack& other) {
    if (other.hiddenSegments_ == 0 || !segment_)
        return false;
    // Takes the segment just below the source's current one: X, Y, Z and A, B become X, Z and A,
    // Y, B.
    uintptr_t* s = reinterpret_cast<uintptr_t*>(other.segment_[1]);
    uintptr_t* sTop = reinterpret_cast<uintptr_t*>(other.segment_[0]);
    size_t words = size_t(sTop - (s + 2));
    other.segment_[0] = s[0];
    other.segment_[1] = s[1];
    other.hiddenSegments_--;
    other.hiddenCount_ -= words;
    s[0] = segment_[0];
    s[1] = segment_[1];
    segment_[0] = reinterpret_cast<uintptr_t>(sTop);
    segment_[1] = reinterpret_cast<uintptr_t>(s);
    hiddenSegments_++;
    hiddenCount_ += words;
    return true;
}

} // namespace QzGC

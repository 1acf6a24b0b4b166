/*
 * Edges are reused from the free list before the newest block is drawn on, and blocks stay
 * allocated until the allocator is destroyed.
 */
#include "render/raster/REdgeAllocator.h"

namespace coreplayer {

// Rounds up to whole blocks: a limit of 1025 edges allows 2 blocks, so 2048 edges.
REdgeAllocator::REdgeAllocator(size_t maxEdges)
    : maxBlocks_((maxEdges + kEdgesPerBlock - 1) / kEdgesPerBlock) {}

REdge* REdgeAllocator::alloc() {
    REdge* e = nullptr;
    if (freeList_) {
        e = freeList_;
        freeList_ = e->next;
    } else {
        // Also true before the first block exists, as the count starts out full.
        if (usedInLastBlock_ == kEdgesPerBlock) {
            if (blocks_.size() >= maxBlocks_) return nullptr;
            blocks_.emplace_back(new REdge[kEdgesPerBlock]);
            usedInLastBlock_ = 0;
        }
        e = &blocks_.back()[usedInLastBlock_++];
    }
    *e = REdge{};
    ++live_;
    return e;
}

void REdgeAllocator::free(REdge* e) {
    if (!e) return;
    e->next = freeList_;
    freeList_ = e;
    --live_;
}

void REdgeAllocator::freeList(REdge* head) {
    while (head) {
        // Read first, because free() overwrites the link.
        REdge* next = head->next;
        free(head);
        head = next;
    }
}

} // namespace coreplayer

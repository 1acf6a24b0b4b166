#pragma once
// Fixed-size allocator of edges. Edges come in blocks and go back to a free
// list; a limit on the number of blocks bounds what one drawing can take, so
// a hostile shape fails an allocation instead of exhausting memory.
#include <cstddef>
#include <memory>
#include <vector>

#include "render/raster/REdge.h"

namespace coreplayer {

class REdgeAllocator {
public:
    static constexpr size_t kEdgesPerBlock = 1024;

    explicit REdgeAllocator(size_t maxEdges = size_t(1) << 20);
    REdgeAllocator(const REdgeAllocator&) = delete;
    REdgeAllocator& operator=(const REdgeAllocator&) = delete;

    // A zeroed edge, or null when the limit is reached.
    REdge* alloc();
    void free(REdge* e);
    // Returns every edge of a list (linked through next).
    void freeList(REdge* head);

    size_t liveCount() const { return live_; }

private:
    size_t maxBlocks_;
    std::vector<std::unique_ptr<REdge[]>> blocks_;
    size_t usedInLastBlock_ = kEdgesPerBlock;
    REdge* freeList_ = nullptr;
    size_t live_ = 0;
};

} // namespace coreplayer

/*
 * Both allocators hand out memory by moving a position through the current block, and step to the
 * next slot of a block table when that block is full. Slots fill from 0 without gaps, so the loops
 * that free blocks stop at the first null one. An index of -1 with a null current block means
 * nothing is handed out yet, and the next request takes slot 0.
 */
#include "render/raster/RasterAllocators.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace coreplayer {

// Rounding the item size up to 16 keeps each item aligned inside its block: 40 bytes become 48.
// Starting index_ at perBlock_ sends the first alloc() to nextBlock(), so only the table exists
// until then.
RBlockAllocator::RBlockAllocator(int32_t perBlock, size_t itemSize)
    : index_(perBlock), perBlock_(perBlock), itemSize_((itemSize + 15) & ~size_t(15)) {
    blocks_ = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(capacity_), sizeof(uint8_t*)));
    if (!blocks_) throw std::bad_alloc();
}

RBlockAllocator::~RBlockAllocator() {
    for (int32_t i = 0; i < capacity_ && blocks_[i]; ++i) std::free(blocks_[i]);
    std::free(blocks_);
}

void* RBlockAllocator::nextBlock() {
    int32_t next = blockIndex_ + 1;
    if (next >= capacity_) {
        int64_t grown = int64_t(capacity_) * 2;
        // Refusing here changes no state, so the current block stays full and later calls end in
        // the same null.
        if (grown >= capacityLimit_) return nullptr;
        auto* table = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(grown), sizeof(uint8_t*)));
        if (!table) return nullptr;
        std::memcpy(table, blocks_, sizeof(uint8_t*) * static_cast<size_t>(capacity_));
        std::free(blocks_);
        blocks_ = table;
        capacity_ = static_cast<int32_t>(grown);
    }
    // After rewind() the slot still holds its block, which is handed out again with its old
    // contents.
    uint8_t* block = blocks_[next];
    if (!block) {
        block = static_cast<uint8_t*>(std::aligned_alloc(16, static_cast<size_t>(perBlock_) * itemSize_));
        if (!block) throw std::bad_alloc();
        blocks_[next] = block;
    }
    blockIndex_ = next;
    current_ = block;
    index_ = 1;
    return block;
}

void RBlockAllocator::reset() {
    for (int32_t i = 1; i < capacity_ && blocks_[i]; ++i) {
        std::free(blocks_[i]);
        blocks_[i] = nullptr;
    }
    if (blocks_[0]) {
        index_ = 0;
        blockIndex_ = 0;
        current_ = blocks_[0];
    } else {
        index_ = perBlock_;
        blockIndex_ = -1;
        current_ = nullptr;
    }
}

TempAlloc::TempAlloc() = default;

TempAlloc::~TempAlloc() {
    for (uint8_t* b : blocks_) std::free(b);
}

void* TempAlloc::alloc(int32_t size) {
    if (size < 0) return nullptr;
    // A request of 20 bytes takes 32, which keeps used_ a multiple of 16.
    size = (size + 15) & ~15;
    if (current_ && used_ + size < blockSizes_[blockIndex_]) {
        void* p = current_ + used_;
        used_ += size;
        return p;
    }
    // Move on to the next block that can hold the request; a kept block that
    // is too small for it is replaced.
    int32_t next = blockIndex_ + 1;
    if (next >= kMaxBlocks) return nullptr;
    int32_t want = size > kBlockSize ? size : kBlockSize;
    if (blocks_[next] && blockSizes_[next] < want) {
        std::free(blocks_[next]);
        blocks_[next] = nullptr;
    }
    if (!blocks_[next]) {
        blocks_[next] = static_cast<uint8_t*>(std::aligned_alloc(16, static_cast<size_t>(want)));
        if (!blocks_[next]) throw std::bad_alloc();
        blockSizes_[next] = want;
    }
    // The position moves only once the block exists, so a failed allocation leaves the arena where
    // it was.
    blockIndex_ = next;
    current_ = blocks_[next];
    used_ = size;
    return current_;
}

void TempAlloc::reset() {
    for (int32_t i = 1; i < kMaxBlocks && blocks_[i]; ++i) {
        std::free(blocks_[i]);
        blocks_[i] = nullptr;
        blockSizes_[i] = 0;
    }
    // Block 0 keeps its recorded size, even when a large first request made it bigger than
    // kBlockSize.
    if (blocks_[0]) {
        used_ = 0;
        blockIndex_ = 0;
        current_ = blocks_[0];
    } else {
        used_ = kBlockSize;
        blockIndex_ = -1;
        current_ = nullptr;
    }
}

} // namespace coreplayer

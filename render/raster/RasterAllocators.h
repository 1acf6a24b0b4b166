#pragma once
// Block allocators of the scanline loop: runs, active edges and a byte arena
// for per-paint records. Items come in order from fixed-size blocks, are
// never freed one by one, and the whole allocator is rewound or reset. Each
// painting thread has its own three, so none is shared between threads;
// blocks are kept between paints, so a steady frame allocates nothing.
#include <cstddef>
#include <cstdint>

namespace coreplayer {

// Items of one fixed size in blocks of perBlock items.
class RBlockAllocator {
public:
    RBlockAllocator(int32_t perBlock, size_t itemSize);
    ~RBlockAllocator();
    RBlockAllocator(const RBlockAllocator&) = delete;
    RBlockAllocator& operator=(const RBlockAllocator&) = delete;

    // One item, or null when the block table cannot grow.
    void* alloc() {
        if (index_ < perBlock_) return current_ + static_cast<size_t>(index_++) * itemSize_;
        return nextBlock();
    }
    // Hands the same blocks out again from the first one (after every pixel row).
    void rewind() {
        index_ = perBlock_;
        blockIndex_ = -1;
        current_ = nullptr;
    }
    // Back to one block (end of a paint).
    void reset();

    size_t itemSize() const { return itemSize_; }
    int32_t perBlock() const { return perBlock_; }
    int32_t blockIndex() const { return blockIndex_; }
    int32_t capacity() const { return capacity_; }
    // Largest table the allocator may grow to (tests lower it).
    void setCapacityLimit(int32_t limit) { capacityLimit_ = limit; }

private:
    void* nextBlock();

    int32_t index_;
    int32_t perBlock_;
    uint8_t* current_ = nullptr;
    uint8_t** blocks_ = nullptr;
    int32_t blockIndex_ = -1;
    int32_t capacity_ = 1024;
    int32_t capacityLimit_ = int32_t(1) << 30;
    size_t itemSize_;
};

// Byte arena of 64 KB blocks; requests larger than a block get their own.
class TempAlloc {
public:
    static constexpr int32_t kBlockSize = 65536;
    static constexpr int32_t kMaxBlocks = 1024;

    TempAlloc();
    ~TempAlloc();
    TempAlloc(const TempAlloc&) = delete;
    TempAlloc& operator=(const TempAlloc&) = delete;

    // size bytes aligned to 16, or null once every block of the table is used.
    void* alloc(int32_t size);
    void reset();
    int32_t blockIndex() const { return blockIndex_; }

private:
    int32_t used_ = kBlockSize;
    uint8_t* current_ = nullptr;
    uint8_t* blocks_[kMaxBlocks] = {};
    int32_t blockSizes_[kMaxBlocks] = {};
    int32_t blockIndex_ = -1;
};

} // namespace coreplayer

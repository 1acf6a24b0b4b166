// Page layout of collected memory: small-object blocks and large objects.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GC;

constexpr size_t kGCPageSize = 4096;
constexpr uintptr_t kGCPageMask = kGCPageSize - 1;
// Requests above this size become large objects.
constexpr size_t kLargestSmallAlloc = 1968;

// Mark byte bits, one byte per object.
enum : uint8_t {
    kMarked = 0x01,
    kQueued = 0x02,   // on a mark stack (grey)
    kFinalizable = 0x04,
    kHasWeakRef = 0x08,
    kExactlyTraced = 0x10,
    kFreeItem = kMarked | kQueued, // both bits set: a free item
};

// The prefix common to small blocks and large objects. An object's mark byte is
// bits[(address & 0xFFF) >> bitsShift] of the page header its start lies in; a
// large object always has bitsShift 12, so index 0 names its own mark byte.
struct GCBlockHeader {
    uint8_t bitsShift;
    uint8_t containsPointers;
    uint8_t rcObject;
    uint8_t largeFlags;      // large objects: kScannedInPieces
    uint32_t size;           // item size, or a large object's usable size
    GC* gc;
    void* alloc;             // GCSizeClassAlloc* or GCLargeObjectAlloc*
    void* next;              // next block of the allocator / next large object
    uint8_t* bits;
};

// One heap page of small items; items fill the end of the page.
struct GCBlock : GCBlockHeader {
    GCBlock* prev;
    void* firstFree;         // free items, linked through their first word
    GCBlock* prevFree;       // has-free-items or needs-sweeping list
    GCBlock* nextFree;
    char* firstItem;
    int16_t numFree;
    bool needsSweep;
    uint8_t sweepParity;
    uint32_t pad;

    GCBlock* nextBlock() const { return static_cast<GCBlock*>(next); }
};

// The header at the start of a large object's first page.
struct GCLargeBlock : GCBlockHeader {
    uint8_t mark;
    uint8_t pad[7];
    GCLargeBlock* prev;  // the collector's large objects are doubly linked
    uint64_t reserved;   // keeps the object 16-byte aligned

    GCLargeBlock* nextLarge() const { return static_cast<GCLargeBlock*>(next); }
    void* object() { return reinterpret_cast<char*>(this) + sizeof(GCLargeBlock); }
};

enum : uint8_t { kScannedInPieces = 0x01 };

// The run: free items of the 8-byte pointer-free class (boxed numbers), linked
// through their first word and popped by an inline fast path. They are already
// charged to the allocation budget and the bytes in use and marked allocated,
// so the fast path counts nothing.
struct GCAllocRun {
    void* head = nullptr;
};

constexpr size_t kBlockHeaderSize = sizeof(GCBlock);
constexpr size_t kLargeHeaderSize = sizeof(GCLargeBlock);
static_assert(kBlockHeaderSize % 8 == 0, "items stay word aligned");
static_assert(kLargeHeaderSize % 16 == 0, "large objects stay 16-byte aligned");

// Page-map kinds (two bits per page).
enum : uint8_t { kNonGCPage = 0, kGCSmallPage = 1, kGCLargeContinuation = 2, kGCLargeFirst = 3 };

inline GCBlockHeader* blockHeaderOf(const void* object) {
    return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(object) & ~kGCPageMask);
}
inline uint8_t& markByteOf(const void* object) {
    GCBlockHeader* h = blockHeaderOf(object);
    return h->bits[(reinterpret_cast<uintptr_t>(object) & kGCPageMask) >> h->bitsShift];
}

} // namespace QzGC

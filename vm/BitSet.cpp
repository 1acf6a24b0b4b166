/*
 * Provides the growth and release of a bit set that moves from its inline words to a zeroed heap
 * block once a bit lies beyond them.
 */
#include "vm/BitSet.h"

#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace skarvel {

BitSet::~BitSet() {
    QzGC::systemFreeIfNotNull(heap_);
    heap_ = nullptr;
    count_ = kInlineWords;
    std::memset(inline_, 0, sizeof(inline_));
}

void BitSet::set(uint32_t bit) {
    uint32_t index = bit / 32;
    if (index >= count_) {
        uint64_t n = count_;
        while (n <= index)
            n *= 2;
        if (n >= (uint64_t(1) << 30))
            QzGC::GCHeap::getHeap()->abortObjectTooLarge();
        auto* grown = static_cast<uint32_t*>(QzGC::systemAlloc(size_t(n) * sizeof(uint32_t), QzGC::kSystemAllocZero));
        // The copy precedes the free because words() may be the old heap block. Bit 200 is in word
        // 6, so four words grow to eight.
        std::memcpy(grown, words(), size_t(count_) * sizeof(uint32_t));
        QzGC::systemFreeIfNotNull(heap_);
        heap_ = grown;
        count_ = uint32_t(n);
    }
    words()[index] |= 1u << (bit % 32);
}

} // namespace skarvel

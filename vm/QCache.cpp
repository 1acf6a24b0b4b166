/*
 * Keeps cached items in a singly linked list threaded through the items themselves. The collector
 * reaches the first item from the cache and each further one from its predecessor, so unlinking an
 * item ends the cache's hold on it. Link changes go through setLink and setHead for the write
 * barrier.
 */
#include "vm/QCache.h"

#include "gc/GC.h"
#include "gc/PerformanceCounter.h"

#include <new>

namespace skarvel {

using QzGC::GC;

bool QCachedItem::gcTrace(GC* gc, size_t) {
    gc->markExact(next);
    return false;
}

QCache* QCache::create(GC* gc, uint32_t max) {
    void* mem = gc->alloc(sizeof(QCache), GC::kContainsPointers | GC::kExact | GC::kZero);
    return ::new (mem) QCache(gc, max);
}

QCache::QCache(GC* gc, uint32_t max) : gc_(gc), seed_(uint32_t(QzGC::performanceCounter())) { resize(max); }

QCache::~QCache() { flush(); }

bool QCache::gcTrace(GC* gc, size_t) {
    gc->markExact(head_);
    return false;
}

void QCache::setLink(QCachedItem* owner, QCachedItem* value) { gc_->writeBarrier(owner, &owner->next, value); }
void QCache::setHead(QCachedItem* value) { gc_->writeBarrier(this, &head_, value); }

void QCache::resize(uint32_t max) {
    flush();
    // A limit of 0 becomes the largest count, so add needs no special case for unlimited.
    max_ = max ? max : 0xFFFFFFFFu;
}

void QCache::flush() {
    QCachedItem* item = head_;
    while (item) {
        // Read before the link is cleared, or the rest of the list would be lost. Clearing it
        // stops an item still held elsewhere from keeping its old successors alive.
        QCachedItem* next = item->next;
        setLink(item, nullptr);
        item = next;
    }
    setHead(nullptr);
    count_ = 0;
}

// The Galois shift register and scramble of Math.random's generator.
uint32_t QCache::nextRandom() {
    // A zero state would shift to zero forever; the low bit forces a nonzero seed.
    if (seed_ == 0)
        seed_ = uint32_t(QzGC::performanceCounter()) | 1;
    uint32_t t = seed_ >> 1;
    if (seed_ & 1)
        t ^= 0x48000000u;
    seed_ = t;
    uint32_t n = 71u * t;
    // In unsigned arithmetic: the difference wraps as the generator means
    // it to, where a signed one would overflow.
    uint32_t uc = ((n << 13) ^ n) - uint32_t(int32_t(n) >> 21);
    uc = uc + ((uc * (uc * uc * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    const int32_t c = int32_t(uc);
    return (uint32_t(c ^ int32_t(uint32_t(c) << 13)) - uint32_t(c >> 21)) & 0x7FFFFFFFu;
}

QCachedItem* QCache::add(QCachedItem* item) {
    QCachedItem* evicted = nullptr;
    // Evicting before the insert means the new item is never the victim.
    if (count_ >= max_ && count_ > 0) {
        uint32_t k = nextRandom() % count_;
        if (k == 0) {
            evicted = head_;
            setHead(evicted->next);
        } else {
            // Stops at the victim's predecessor: for k = 3 it takes two steps, to index 2, and
            // unlinks index 3.
            QCachedItem* prev = head_;
            for (uint32_t i = 1; i < k; i++)
                prev = prev->next;
            evicted = prev->next;
            setLink(prev, evicted->next);
        }
        setLink(evicted, nullptr);
        count_--;
    }
    // The item must not be in a list already, since its link is overwritten.
    setLink(item, head_);
    setHead(item);
    count_++;
    return evicted;
}

} // namespace skarvel

/*
 * Cuts equal-sized items from single heap pages. Each page starts with a header naming its owner,
 * so masking an item's address finds both page and allocator. A page is on the list of all blocks
 * for its whole life, and on a second list while it has room; allocation serves from the head of
 * that second list. A page leaves it when full, returns to its head on the next free, and goes
 * back to the heap once its last item is freed. With locking on, the spin lock guards both lists.
 */
#include "gc/FixedAlloc.h"

#include "gc/GCHeap.h"

#include <cstdlib>
#include <cstring>

namespace QzGC {

namespace {

// Free items are linked by in-page offsets so that even 4-byte items hold a link.
inline uint32_t linkOf(void* item) {
    // Copied bytewise because an item's address need not suit a uint32_t.
    uint32_t v;
    std::memcpy(&v, item, sizeof v);
    return v;
}
inline void setLink(void* item, uint32_t offset) {
    std::memcpy(item, &offset, sizeof offset);
}

// Holds the lock for a scope only when asked. Code inside may drop the lock for a while but must
// hold it again at the end, because the destructor unlocks regardless.
class OptionalLock {
public:
    OptionalLock(SpinLock& lock, bool use) : lock_(lock), use_(use) {
        if (use_)
            lock_.lock();
    }
    ~OptionalLock() {
        if (use_)
            lock_.unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    SpinLock& lock_;
    bool use_;
};

} // namespace

// Size 0 is raised to 1 so the division is defined. Bytes left at the page end stay unused:
// 40-byte items give 4032 / 40 = 100 per page with 32 bytes over.
FixedAlloc::FixedAlloc(uint32_t itemSize, GCHeap* heap, bool locked)
    : heap_(heap),
      itemsPerBlock_(uint32_t(kItemSpace / (itemSize ? itemSize : 1))),
      itemSize_(itemSize ? itemSize : 1),
      locked_(locked) {}

FixedAlloc::~FixedAlloc() {
    destroy();
}

FixedAlloc::FixedBlock* FixedAlloc::createBlock(bool canFail) {
    numBlocks_++;
    int flags = GCHeap::kExpand | (canFail ? GCHeap::kCanFail : 0);
    void* page;
    if (locked_) {
        // Heap calls are made without our lock; the heap may call listeners.
        lock_.unlock();
        // Retaking the lock in a destructor covers an exception leaving the heap call too; the
        // OptionalLock in alloc() then unlocks a lock that is really held.
        struct Relock {
            SpinLock& l;
            ~Relock() { l.lock(); }
        } relock{lock_};
        page = heap_->alloc(1, flags);
    } else {
        page = heap_->alloc(1, flags);
    }
    if (!page) {
        numBlocks_--;
        return nullptr;
    }
    auto* b = static_cast<FixedBlock*>(page);
    std::memset(static_cast<void*>(b), 0, kHeaderSize);
    b->firstFree = nullptr;
    b->nextItem = static_cast<char*>(page) + kHeaderSize;
    b->size = uint16_t(itemSize_);
    b->alloc = this;
    b->prev = lastBlock_;
    b->next = nullptr;
    if (lastBlock_)
        lastBlock_->next = b;
    else
        firstBlock_ = b;
    lastBlock_ = b;
    // Another thread may have added a block while the lock was dropped, so firstFree_ can be
    // non-null here.
    b->nextFree = firstFree_;
    b->prevFree = nullptr;
    if (firstFree_)
        firstFree_->prevFree = b;
    firstFree_ = b;
    return b;
}

void* FixedAlloc::alloc(size_t size, int flags) {
    void* item;
    {
        OptionalLock g(lock_, locked_);
        if (!firstFree_ && !createBlock((flags & kCanFail) != 0)) {
            if (flags & kCanFail)
                return nullptr;
            heap_->abortInconsistentHeap("Failed to abort");
        }
        FixedBlock* b = firstFree_;
        b->numAlloc++;
        // A block on this list is not full, so it has a freed item or a never-used one.
        if (b->firstFree) {
            item = b->firstFree;
            uint32_t next = linkOf(item);
            b->firstFree = next ? reinterpret_cast<char*>(b) + next : nullptr;
        } else {
            item = b->nextItem;
            char* n = static_cast<char*>(item) + itemSize_;
            // Null once no whole item fits. With 2016-byte items the first is at 64 and the next
            // at 2080, which ends exactly at 4096; after that one nextItem becomes null.
            b->nextItem = n + itemSize_ <= reinterpret_cast<char*>(b) + kBlockSize ? n : nullptr;
        }
        if (b->numAlloc == itemsPerBlock_) {
            // Full: leave the list of blocks with room.
            firstFree_ = b->nextFree;
            if (firstFree_)
                firstFree_->prevFree = nullptr;
            b->nextFree = b->prevFree = nullptr;
        }
    }
    // Clears the whole item, including an old link, and needs no lock since the item is already
    // the caller's.
    if (flags & kZero)
        std::memset(item, 0, itemSize_);
    heap_->allocHook(item, size);
    return item;
}

void FixedAlloc::freeInBlock(FixedBlock* b, void* item) {
    // The hook runs before the link overwrites the first four bytes of the item.
    heap_->freeHook(item, b->size);
    // Offset 0 can end the chain because the header lies there; the first item is at 64.
    uint32_t next = b->firstFree ? uint32_t(static_cast<char*>(b->firstFree) - reinterpret_cast<char*>(b)) : 0;
    setLink(item, next);
    b->firstFree = item;
    if (b->numAlloc == itemsPerBlock_) {
        // Was full: first candidate for the next allocation.
        b->prevFree = nullptr;
        b->nextFree = firstFree_;
        if (firstFree_)
            firstFree_->prevFree = b;
        firstFree_ = b;
    }
    // Must stay last: freeBlock() may give the page away, so b is dead afterwards.
    if (--b->numAlloc == 0)
        freeBlock(b);
}

void FixedAlloc::freeBlock(FixedBlock* b) {
    // Unlink from both lists, checking the links: corruption ends the process.
    if ((b->prev ? b->prev->next != b : firstBlock_ != b) || (b->next ? b->next->prev != b : lastBlock_ != b))
        std::abort();
    if (b->prev)
        b->prev->next = b->next;
    else
        firstBlock_ = b->next;
    if (b->next)
        b->next->prev = b->prev;
    else
        lastBlock_ = b->prev;
    // The head of the list has no prevFree, so membership needs both tests.
    if (b->prevFree || firstFree_ == b) {
        if (b->prevFree ? b->prevFree->nextFree != b : firstFree_ != b)
            std::abort();
        if (b->nextFree && b->nextFree->prevFree != b)
            std::abort();
        if (b->prevFree)
            b->prevFree->nextFree = b->nextFree;
        else
            firstFree_ = b->nextFree;
        if (b->nextFree)
            b->nextFree->prevFree = b->prevFree;
    }
    numBlocks_--;
    if (locked_) {
        // The block is off both lists by now, so no other thread can find it there while the lock
        // is dropped.
        lock_.unlock();
        heap_->free(b);
        lock_.lock();
    } else {
        heap_->free(b);
    }
}

void FixedAlloc::free(void* item) {
    if (!item)
        return;
    OptionalLock g(lock_, locked_);
    freeInBlock(getBlock(item), item);
}

// Finds the owner through the page header. A locked owner goes through free() to take its lock;
// otherwise the item is returned directly.
void FixedAlloc::freeItem(void* item) {
    if (!item)
        return;
    FixedBlock* b = getBlock(item);
    if (b->alloc->locked_)
        b->alloc->free(item);
    else
        b->alloc->freeInBlock(b, item);
}

// Items still in use vanish with their pages, without a call to the free hook. A second call finds
// no blocks and does nothing.
void FixedAlloc::destroy() {
    OptionalLock g(lock_, locked_);
    while (FixedBlock* b = firstBlock_) {
        firstBlock_ = b->next;
        numBlocks_--;
        heap_->free(b);
    }
    lastBlock_ = firstFree_ = nullptr;
    numBlocks_ = 0;
}

size_t FixedAlloc::itemsInUse() const {
    OptionalLock g(lock_, locked_);
    size_t n = 0;
    for (FixedBlock* b = firstBlock_; b; b = b->next)
        n += b->numAlloc;
    return n;
}

bool FixedAlloc::containsPage(const void* page) const {
    OptionalLock g(lock_, locked_);
    for (FixedBlock* b = firstBlock_; b; b = b->next) {
        if (b == page)
            return true;
    }
    return false;
}

// Reads only the fixed layout, so a freed or never-used slot is reported too. With 40-byte items,
// offset 150 gives index 2 and start 144; offset 4070 gives index 100, past the last item, and so
// null.
void* FixedAlloc::findItemStart(const void* p) const {
    FixedBlock* b = getBlock(p);
    const char* first = reinterpret_cast<const char*>(b) + kHeaderSize;
    const char* c = static_cast<const char*>(p);
    if (c < first)
        return nullptr;
    size_t index = size_t(c - first) / itemSize_;
    if (index >= itemsPerBlock_)
        return nullptr;
    return const_cast<char*>(first + index * itemSize_);
}

} // namespace QzGC

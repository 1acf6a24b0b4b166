/*
 * Hands out and takes back runs of whole pages inside one window of addresses. A table with one
 * entry per page describes the runs, and the free ones hang on lists indexed by size. An
 * allocation searches those lists, then recommits or grows, asks the status listeners for memory
 * when it comes near a limit or fails, and in the end returns null or aborts. Big requests can get
 * a mapping of their own that has no table entries. The heap lock guards this state and is dropped
 * around listener calls; creating and destroying the heap happens under the global lock.
 */
#include "gc/GCHeap.h"

#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeapInternal.h"
#include "gc/PerformanceCounter.h"
#include "gc/VMPI.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace QzGC {

namespace {

constexpr size_t kPage = GCHeap::kBlockSize;
// Also the smallest step arenaReserve takes when it passes over a foreign mapping.
constexpr size_t kArenaAlign = size_t(2) << 20;
constexpr size_t kMinExpansion = 32;   // pages
constexpr size_t kReserveStep = 512;   // pages reserved at a time
constexpr size_t kMinDecommit = 32;    // pages
constexpr size_t kMaxPages = size_t(GCHeap::kArenaSize / kPage);

// Each thread sees its own copy, so it answers whether the calling thread holds the heap lock.
// abortWith relies on it to release the lock from any depth.
thread_local bool tHeapLockHeld = false;
SpinLock gGlobalLock;

// Lists 0 to 14 hold a single size each, 1 to 15 pages. From 16 pages on a list spans eight sizes:
// 16 to 23 pages give 15, 24 gives 16, 127 gives 28, and everything from 128 up shares 29. Zero
// pages would wrap around, so callers pass at least one.
size_t freeListIndex(size_t pages) {
    if (pages <= 16)
        return pages - 1;
    if (pages < 128)
        return 15 + (pages - 16) / 8;
    return 29;
}

// Pages to skip from `base` to the next multiple of `alignment`, which is also in pages. With
// alignment 4, page 10 gives (4 - 2) % 4 = 2, and page 8 gives 4 % 4 = 0; the outer remainder is
// what turns a full step into none.
size_t alignmentPadding(const char* base, size_t alignment) {
    if (alignment <= 1)
        return 0;
    size_t page = reinterpret_cast<uintptr_t>(base) / kPage;
    return (alignment - page % alignment) % alignment;
}

} // namespace

std::atomic<GCHeap*> GCHeap::instance_{nullptr};

// ---- Lifecycle ------------------------------------------------------------------

void GCHeap::initGlobalLock() {
    // The lock is constant-initialised; nothing to do at run time.
}

// Lives outside the heap object, so it can be taken before a heap exists and after it is gone.
SpinLock& GCHeap::globalLock() {
    return gGlobalLock;
}

GCHeap::GCHeap(const GCHeapConfig& config) : config_(config), fixedMalloc_(this) {}

GCHeap::~GCHeap() = default;

void GCHeap::init(const GCHeapConfig& config) {
    if (!tryInit(config))
        std::abort();
}

bool GCHeap::tryInit(const GCHeapConfig& config) {
    SpinLockGuard g(gGlobalLock);
    // A second call succeeds without looking at its config: the heap that is already there keeps
    // its own.
    if (instance_.load())
        return true;
    auto* heap = new (std::nothrow) GCHeap(config);
    if (!heap || !heap->setUp()) {
        std::fprintf(stderr, "error: out of memory: cannot reserve the initial heap of %u pages\n",
                     heap ? heap->config_.initialSize : config.initialSize);
        // What setUp took stays reserved: the process is about to end.
        return false;
    }
    // Published only once setUp has finished, with release order, so that a thread that gets the
    // pointer through an acquiring load also sees the finished heap.
    instance_.store(heap, std::memory_order_release);
    return true;
}

bool GCHeap::setUp() {
    systemPageSize_ = vmPageSize();
    // The heap's regions all lie in one 4 GB window of addresses (a 32-bit
    // offset names any heap address), but only what the heap uses is
    // reserved: the initial region first, then 2 MB at a time. The window is
    // placed well below where the system puts new mappings, so that those
    // fill the space above it before they reach it.
    char* probe = static_cast<char*>(vmReserve(nullptr, kArenaAlign));
    if (!probe)
        return false;
    vmRelease(probe, kArenaAlign);
    // The probe only shows where the system currently places mappings; it is released again before
    // use. The window starts two window sizes below that place, or at the place itself when the
    // address is too low to subtract from.
    uintptr_t top = reinterpret_cast<uintptr_t>(probe) & ~uintptr_t(kArenaAlign - 1);
    uintptr_t below = 2 * uintptr_t(kArenaSize);
    uintptr_t base = top > below + kArenaAlign ? top - below : top;
    // Base and top start out equal: nothing is reserved yet, and arenaReserve moves the top up as
    // it goes.
    arenaBase_ = arenaTop_ = reinterpret_cast<char*>(base);
    vmLeakCheckRoots(arenaBase_, kArenaSize, true);

    frameKeyCreated_ = createThreadLocalKey(frameKey_);
    if (!frameKeyCreated_)
        return false;
    freelists_ = new (std::nothrow) HeapBlock[kNumFreeLists];
    if (!freelists_)
        return false;
    for (size_t i = 0; i < kNumFreeLists; i++) {
        freelists_[i].clear();
        // Each list is a ring around its sentinel, so linking and unlinking need no test for an
        // empty list.
        freelists_[i].prev = freelists_[i].next = &freelists_[i];
    }
    status_ = kMemNormal;
    HeapLockGuard g(this);
    size_t initial = config_.initialSize ? config_.initialSize : 1;
    // The first region and its block table must fit under the hard limit.
    if (initial + 2 > config_.heapLimit) {
        // Two pages are set aside for the table. With a limit of 1000 and an initial size of 1000,
        // fit becomes 998. The config is lowered too, because decommit uses initialSize as the
        // floor it does not shrink below.
        size_t fit = config_.heapLimit > 2 ? config_.heapLimit - 2 : 1;
        std::fprintf(stderr, "initial heap size of %zu pages does not fit the hard limit of %u pages; using %zu\n",
                     initial, config_.heapLimit, fit);
        initial = fit;
        config_.initialSize = uint32_t(fit);
    }
    return expandHeap(initial);
}

// Takes the global lock itself, so the caller must not hold it; GCEnterFrame's destructor leaves
// its locked scope before it calls here. Returns the bytes still in use in the fixed-size
// allocator, or 0 without a heap.
size_t GCHeap::destroy() {
    SpinLockGuard g(gGlobalLock);
    GCHeap* heap = instance_.load();
    if (!heap)
        return 0;
    // Read before tearDown, which destroys the allocator that keeps the count.
    size_t leaked = heap->fixedMalloc_.bytesInUse();
    heap->tearDown(heap->config_.verbose && heap->getStatus() != kMemAbort);
    instance_.store(nullptr, std::memory_order_release);
    delete heap;
    return leaked;
}

// The order matters: the report reads the block table, and the table lies in the heap's own pages,
// so it has to be walked before the regions are released.
void GCHeap::tearDown(bool report) {
    fixedMalloc_.destroy();
    if (report) {
        for (size_t i = 0; i < numBlocks_;) {
            HeapBlock* b = &blocks_[i];
            if (!b->size) { // cannot happen in a consistent table
                i++;
                continue;
            }
            // The table's own run is allocated but is no leak, hence the comparison with blocks_.
            if (!b->inFreeList() && reinterpret_cast<char*>(blocks_) != b->baseAddr)
                platformLog("Block 0x%" PRIxPTR " not freed\n", reinterpret_cast<uintptr_t>(b->baseAddr));
            i += b->size;
        }
    }
    if (arenaBase_) {
        // Releases up to reserveTop, not commitTop, so that the reserved but uncommitted tail goes
        // back as well. The region records come from malloc and stay readable until they are freed
        // further down.
        for (HeapRegion* r = regions_; r; r = r->next)
            vmRelease(r->baseAddr, size_t(r->reserveTop - r->baseAddr));
        vmLeakCheckRoots(arenaBase_, kArenaSize, false);
    }
    arenaBase_ = arenaTop_ = nullptr;
    std::free(arenaHoles_);
    arenaHoles_ = nullptr;
    delete[] freelists_;
    freelists_ = nullptr;
    blocks_ = nullptr;
    for (HeapRegion* lists[] = {regions_, spareRegions_}; HeapRegion* r : lists) {
        while (r) {
            HeapRegion* n = r->next;
            std::free(r);
            r = n;
        }
    }
    regions_ = spareRegions_ = nullptr;
    if (frameKeyCreated_) {
        setThreadLocal(frameKey_, nullptr);
        deleteThreadLocalKey(frameKey_);
        frameKeyCreated_ = false;
    }
}

// An aborted heap still admits a thread whose current frame is marked suspended, since a new frame
// may then become active above it. guardedEntry calls this under the global lock, so the answer
// still holds when it links its frame.
bool GCHeap::isEntryBlocked() {
    GCHeap* heap = getHeap();
    if (!heap)
        return true;
    if (heap->getStatus() != kMemAbort)
        return false;
    GCEnterFrame* frame = currentEnterFrame();
    return !(frame && frame->suspended);
}

GCEnterFrame* GCHeap::currentEnterFrame() {
    GCHeap* heap = getHeap();
    if (!heap || !heap->frameKeyCreated_)
        return nullptr;
    return static_cast<GCEnterFrame*>(getThreadLocal(heap->frameKey_));
}

void GCHeap::lockHeap() {
    // The flag is set after the lock is taken and cleared before it is released, so it is true
    // only while this thread really owns the lock.
    lock_.lock();
    tHeapLockHeld = true;
}

void GCHeap::unlockHeap() {
    tHeapLockHeld = false;
    lock_.unlock();
}

bool GCHeap::heldByThisThread() const {
    return tHeapLockHeld;
}

// ---- Address arena --------------------------------------------------------------

// Reserves `bytes` inside the window: at `at` when given, else in the first
// released range that fits (at or above `minAddress`), else above everything
// reserved so far. A range some other mapping of the process has taken is
// passed over.
char* GCHeap::arenaReserve(char* at, size_t bytes, size_t alignBytes, char* minAddress) {
    char* arenaEnd = arenaBase_ + kArenaSize;
    if (alignBytes < kPage)
        alignBytes = kPage;
    auto alignUp = [&](char* p) {
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        return reinterpret_cast<char*>((v + alignBytes - 1) & ~uintptr_t(alignBytes - 1));
    };
    auto reserveAt = [&](char* start) {
        if (!vmReserve(start, bytes))
            return false;
        if (config_.hugePages)
            vmAdviseHugePages(start, bytes);
        return true;
    };
    for (size_t i = 0; i < numArenaHoles_; i++) {
        ArenaHole& h = arenaHoles_[i];
        // With a fixed `at`, a hole is used only if it contains the whole range. Otherwise the
        // start is the first aligned address in the hole that is not below minAddress.
        char* start = at ? at : alignUp(h.base < minAddress ? minAddress : h.base);
        // The last test catches a range whose end wraps past the top of the address space.
        if (start < h.base || start + bytes > h.base + h.bytes || start + bytes < start)
            continue;
        if (!growArenaHoles()) // room for the split below
            return nullptr;
        // Looked up again because growArenaHoles may have moved the array, which leaves `h`
        // dangling.
        ArenaHole& hole = arenaHoles_[i];
        if (!reserveAt(start)) {
            if (at)
                return nullptr;
            continue;
        }
        char* holeEnd = hole.base + hole.bytes;
        // What is left of the hole before and after the new range decides its fate: both parts
        // make two holes, one part shrinks the hole, none removes it. Taking pages 4 to 7 out of a
        // hole of pages 0 to 9 leaves 0 to 3 and 8 to 9.
        size_t leadBytes = size_t(start - hole.base);
        size_t tailBytes = size_t(holeEnd - (start + bytes));
        if (leadBytes && tailBytes) {
            hole.bytes = leadBytes;
            addArenaHole(start + bytes, tailBytes);
        } else if (leadBytes) {
            hole.bytes = leadBytes;
        } else if (tailBytes) {
            hole.base = start + bytes;
            hole.bytes = tailBytes;
        } else {
            // Order does not matter in the array, so the last hole fills the gap.
            arenaHoles_[i] = arenaHoles_[--numArenaHoles_];
        }
        return start;
    }
    // No hole fitted, so the range comes from the untouched space above arenaTop_.
    char* start = at ? at : alignUp(arenaTop_ < minAddress ? minAddress : arenaTop_);
    // Another mapping in the way: step over it (a few tries), keeping what
    // was passed over as a range to try again later.
    for (int tries = 0; tries < 64; tries++) {
        // An `at` below the top that lies in no hole is already in use, so it is refused.
        if (start < arenaTop_ || bytes > size_t(arenaEnd - start))
            return nullptr;
        if (reserveAt(start)) {
            // Space skipped for alignment, for minAddress or around a foreign mapping becomes a
            // hole. If it cannot be recorded the reservation is undone, and arenaTop_ has not
            // moved yet.
            if (start > arenaTop_ && !addArenaHole(arenaTop_, size_t(start - arenaTop_))) {
                vmRelease(start, bytes);
                return nullptr;
            }
            arenaTop_ = start + bytes;
            return start;
        }
        if (at)
            return nullptr;
        start = alignUp(start + (bytes > kArenaAlign ? bytes : kArenaAlign));
    }
    return nullptr;
}

// Makes sure one more hole can be added. On failure the old array stays valid, because its pointer
// is replaced only after realloc succeeds.
bool GCHeap::growArenaHoles() {
    if (numArenaHoles_ < arenaHolesCap_)
        return true;
    size_t cap = arenaHolesCap_ ? arenaHolesCap_ * 2 : 16;
    auto* grown = static_cast<ArenaHole*>(std::realloc(arenaHoles_, cap * sizeof(ArenaHole)));
    if (!grown)
        return false;
    arenaHoles_ = grown;
    arenaHolesCap_ = cap;
    return true;
}

bool GCHeap::addArenaHole(char* base, size_t bytes) {
    if (!growArenaHoles())
        return false;
    arenaHoles_[numArenaHoles_++] = ArenaHole{base, bytes};
    return true;
}

// Example: with holes at pages 0 to 9 and 20 to 29, releasing 10 to 19 first absorbs the lower
// hole and then the upper one, which leaves a single range of 0 to 29. If arenaTop_ was at page
// 30, it drops to 0 and no hole is recorded.
void GCHeap::arenaRelease(char* address, size_t bytes) {
    vmRelease(address, bytes);
    // Merge with neighbouring holes; give space at the top back to the bump pointer.
    for (size_t i = 0; i < numArenaHoles_;) {
        ArenaHole& h = arenaHoles_[i];
        if (h.base + h.bytes == address) {
            address = h.base;
            bytes += h.bytes;
        } else if (address + bytes == h.base) {
            bytes += h.bytes;
        } else {
            i++;
            continue;
        }
        // The last hole moves into this slot, so the index stays put and that hole is examined
        // next.
        arenaHoles_[i] = arenaHoles_[--numArenaHoles_];
    }
    if (address + bytes == arenaTop_)
        arenaTop_ = address;
    else if (!addArenaHole(address, bytes))
        platformLog("warning: heap address space of %zu bytes lost\n", bytes);
}

// ---- Regions ----------------------------------------------------------------------

GCHeap::HeapRegion* GCHeap::regionFor(const void* address) {
    // Matches only the committed part of a region; an address in its reserved tail belongs to no
    // region here.
    const char* a = static_cast<const char*>(address);
    for (HeapRegion* r = regions_; r; r = r->next) {
        if (a >= r->baseAddr && a < r->commitTop)
            return r;
    }
    return nullptr;
}

// Finds the region whose entries stand at the end of the block table, the only one expandHeap can
// extend, since entries for new pages are appended there. Large mappings carry blockId -1 and are
// skipped.
GCHeap::HeapRegion* GCHeap::lastTableRegion() {
    HeapRegion* last = nullptr;
    for (HeapRegion* r = regions_; r; r = r->next) {
        if (r->blockId >= 0 && (!last || r->blockId > last->blockId))
            last = r;
    }
    return last;
}

GCHeap::HeapRegion* GCHeap::newRegion(char* base, char* reserveTop, char* commitTop, intptr_t blockId) {
    // Records of freed regions are reused before malloc is asked, which helps most when memory is
    // short. Returns null only when both sources are empty.
    HeapRegion* r = spareRegions_;
    if (r)
        spareRegions_ = r->next;
    else if (!(r = static_cast<HeapRegion*>(std::malloc(sizeof(HeapRegion)))))
        return nullptr;
    *r = HeapRegion{regions_, base, reserveTop, commitTop, blockId};
    regions_ = r;
    return r;
}

void GCHeap::freeRegion(HeapRegion* r) {
    for (HeapRegion** p = &regions_; *p; p = &(*p)->next) {
        if (*p == r) {
            *p = r->next;
            break;
        }
    }
    r->next = spareRegions_;
    spareRegions_ = r;
}

// ---- Block table ------------------------------------------------------------------

GCHeap::HeapBlock* GCHeap::blockFor(const void* address) {
    // The entry found is that of the page, which need not be the start of a run. Callers that need
    // a run's start compare baseAddr with the address, as freeLocked and size do. Null for large
    // mappings, which have no entries.
    HeapRegion* r = regionFor(address);
    if (!r || r->blockId < 0)
        return nullptr;
    size_t index = size_t(r->blockId) + size_t(static_cast<const char*>(address) - r->baseAddr) / kPage;
    return index < numBlocks_ ? &blocks_[index] : nullptr;
}

GCHeap::HeapBlock* GCHeap::nextBlock(HeapBlock* b) {
    // A run's size doubles as the distance to the entry of the run after it.
    size_t index = size_t(b - blocks_) + b->size;
    if (index >= numBlocks_)
        return nullptr;
    HeapBlock* n = &blocks_[index];
    // A sizePrevious of 0 marks the first run of a region. Stopping there keeps runs of different
    // regions from being merged, as their addresses need not touch although their entries do.
    return n->sizePrevious ? n : nullptr;
}

GCHeap::HeapBlock* GCHeap::prevBlock(HeapBlock* b) {
    return b->sizePrevious ? b - b->sizePrevious : nullptr;
}

// Lists of a single size are filled at the tail and searched from the head, so the run that has
// waited longest is reused first. In the sorted lists the first run that fits is also the smallest
// in that list.
void GCHeap::addToFreeList(HeapBlock* b) {
    HeapBlock* sentinel = &freelists_[freeListIndex(b->size)];
    HeapBlock* pos = sentinel;
    if (freeListIndex(b->size) >= 15) {
        // Sorted lists: smallest first.
        pos = sentinel->next;
        while (pos != sentinel && pos->size < b->size)
            pos = pos->next;
    }
    b->next = pos;
    b->prev = pos->prev;
    pos->prev->next = b;
    pos->prev = b;
}

void GCHeap::removeFromList(HeapBlock* b) {
    b->prev->next = b->next;
    b->next->prev = b->prev;
    // Null links mean the run is on no list; relocateLinks skips entries whose next is null.
    b->prev = b->next = nullptr;
}

// Cuts a run in two and returns the upper part, with both parts off the lists. `b` must be
// unlinked and larger than `pages`. Splitting 10 pages at 3 leaves 3 in `b` and 7 in the new run,
// whose sizePrevious is 3, while the run after it now records 7.
GCHeap::HeapBlock* GCHeap::split(HeapBlock* b, size_t pages) {
    HeapBlock* n = b + pages;
    n->baseAddr = b->baseAddr + pages * kPage;
    n->size = uint32_t(b->size - pages);
    n->sizePrevious = uint32_t(pages);
    n->prev = n->next = nullptr;
    n->committed = b->committed;
    n->dirty = b->dirty;
    b->size = uint32_t(pages);
    if (HeapBlock* after = nextBlock(n))
        after->sizePrevious = n->size;
    return n;
}

// Puts a run on the free lists, merging it with free neighbours of the same
// commit state.
void GCHeap::insertFreeRun(HeapBlock* b) {
    // One look to each side is enough, because free neighbours of equal commit state were already
    // merged when they were listed. Runs of different commit state stay apart, since `committed`
    // describes a whole run.
    HeapBlock* p = prevBlock(b);
    if (p && p->inFreeList() && p->committed == b->committed) {
        removeFromList(p);
        p->size += b->size;
        p->dirty = p->dirty || b->dirty;
        b->clear();
        // After this the caller's entry is cleared and the run lives on under its predecessor, so
        // callers must not use their pointer once the run is inserted.
        b = p;
    }
    HeapBlock* n = nextBlock(b);
    if (n && n->inFreeList() && n->committed == b->committed) {
        removeFromList(n);
        b->size += n->size;
        b->dirty = b->dirty || n->dirty;
        n->clear();
    }
    // The run that follows needs its back distance corrected, or prevBlock would land inside the
    // merged run.
    if (HeapBlock* after = nextBlock(b))
        after->sizePrevious = b->size;
    addToFreeList(b);
}

void GCHeap::freeBlock(HeapBlock* b) {
    numAlloc_ -= b->size;
    // The owner may have written to the pages, so they no longer count as zero.
    b->dirty = true;
    insertFreeRun(b);
}

// Links that pointed into [from, to) now point `deltaBytes` further (modulo 2^64).
void GCHeap::relocateLinks(HeapBlock* from, HeapBlock* to, uintptr_t deltaBytes) {
    // Only links into the moved part of the table change. Links to the list sentinels stay as they
    // are, because the sentinels live in an array of their own.
    uintptr_t lo = reinterpret_cast<uintptr_t>(from), hi = reinterpret_cast<uintptr_t>(to);
    auto fix = [&](HeapBlock*& p) {
        uintptr_t v = reinterpret_cast<uintptr_t>(p);
        if (v >= lo && v < hi)
            p = reinterpret_cast<HeapBlock*>(v + deltaBytes);
    };
    for (size_t i = 0; i < numBlocks_; i++) {
        if (blocks_[i].next) {
            fix(blocks_[i].next);
            fix(blocks_[i].prev);
        }
    }
    for (size_t i = 0; i < kNumFreeLists; i++) {
        fix(freelists_[i].next);
        fix(freelists_[i].prev);
    }
}

// Drops the entries of a released region and closes the gap. With first 10 and count 5, entry 15
// moves to 10 and a region with blockId 15 gets 10. The sizePrevious values are distances within a
// region, so they survive the move unchanged.
void GCHeap::removeBlocks(size_t first, size_t count) {
    HeapBlock* from = blocks_ + first + count;
    HeapBlock* end = blocks_ + numBlocks_;
    std::memmove(blocks_ + first, from, size_t(end - from) * sizeof(HeapBlock));
    // Lowered before the links are fixed, so that relocateLinks walks just the entries that
    // remain.
    numBlocks_ -= count;
    relocateLinks(from, end, uintptr_t(0) - count * sizeof(HeapBlock));
    for (HeapRegion* r = regions_; r; r = r->next) {
        if (r->blockId > intptr_t(first))
            r->blockId -= intptr_t(count);
    }
}

// ---- Taking runs ----------------------------------------------------------------

// The free runs around an uncommitted `candidate` (before it first, then after)
// that together cover the request; false when they do not.
bool GCHeap::coverage(HeapBlock* candidate, size_t pages, size_t alignment, HeapBlock*& left, HeapBlock*& right) {
    left = right = candidate;
    size_t total = candidate->size;
    // The padding depends on where the leftmost run starts, so it is worked out anew after every
    // step to the left. Steps to the right leave it alone.
    auto covered = [&] { return total >= pages + alignmentPadding(left->baseAddr, alignment); };
    while (!covered()) {
        // Neighbours may be committed or not: mergeAndRecommit commits only what is missing.
        HeapBlock* p = prevBlock(left);
        if (!p || !p->inFreeList())
            break;
        left = p;
        total += p->size;
    }
    while (!covered()) {
        HeapBlock* n = nextBlock(right);
        if (!n || !n->inFreeList())
            break;
        right = n;
        total += n->size;
    }
    return covered();
}

// Cuts an unlinked run down to the request, returning the alignment padding
// and the remainder to the free lists.
GCHeap::HeapBlock* GCHeap::carve(HeapBlock* b, size_t pages, size_t alignment) {
    // The padding comes off first, so that the second cut counts pages from the aligned start. The
    // lead cannot merge forward into `b`, which is on no list.
    size_t pad = alignmentPadding(b->baseAddr, alignment);
    if (pad) {
        HeapBlock* lead = b;
        b = split(lead, pad);
        insertFreeRun(lead);
    }
    if (b->size > pages)
        insertFreeRun(split(b, pages));
    return b;
}

// Turns a candidate and its free neighbours into one committed run, or puts them back and returns
// null. Example: the leftmost run starts at page 10, alignment is 4 and 6 pages are wanted. The
// padding is 2, so `need` is 8, pages 10 to 17 get committed, and carve hands 10 and 11 back.
GCHeap::HeapBlock* GCHeap::mergeAndRecommit(HeapBlock* candidate, size_t pages, size_t alignment) {
    HeapBlock *left, *right;
    if (!coverage(candidate, pages, alignment, left, right))
        return nullptr;
    size_t need = pages + alignmentPadding(left->baseAddr, alignment);
    char* start = left->baseAddr;
    char* stop = start + need * kPage;
    // Unlink the runs, cutting the last one at the end of the request.
    HeapBlock* rest = nullptr;
    for (HeapBlock* b = left;; b = b + b->size) {
        removeFromList(b);
        if (b == right) {
            // Pages of the last run that lie before the end of the request; the others stay free
            // and keep their commit state.
            size_t keep = size_t(stop - b->baseAddr) / kPage;
            if (keep < b->size)
                rest = split(b, keep);
            break;
        }
    }
    size_t uncommitted = 0;
    bool dirty = false;
    bool ok = true;
    for (HeapBlock* b = left; b && b->baseAddr < stop; b = nextBlock(b)) {
        if (b->committed) {
            dirty = dirty || b->dirty;
            continue;
        }
        uncommitted += b->size;
        // With recommitWhole the loop only counts, and one call over the whole range follows it.
        if (!config_.recommitWhole && !vmCommit(b->baseAddr, b->size * kPage, !config_.hugePages))
            ok = false;
        if (!ok)
            break;
    }
    if (ok && config_.recommitWhole && uncommitted && !vmCommit(start, need * kPage, !config_.hugePages))
        ok = false;
    if (!ok) {
        // Put everything back as it was; pages committed piecewise stay counted as uncommitted.
        for (HeapBlock* b = left; b && b->baseAddr < stop;) {
            HeapBlock* n = nextBlock(b);
            addToFreeList(b);
            b = n;
        }
        // Comes after the runs are listed again, so that the cut-off part finds its other half
        // there and merges with it.
        if (rest)
            insertFreeRun(rest);
        return nullptr;
    }
    if (config_.verbose && uncommitted)
        platformLog("recommitted %d pages\n", int(uncommitted));
    numDecommitted_ -= uncommitted;
    // The absorbed runs lose their entries while left->size still has its old value, which is
    // where this walk starts. The size is read before the entry is cleared.
    for (HeapBlock* b = left + left->size; b < left + need;) {
        HeapBlock* n = b + b->size;
        b->clear();
        b = n;
    }
    left->size = uint32_t(need);
    left->committed = true;
    left->dirty = dirty || vmNewPagesDirty();
    if (HeapBlock* after = nextBlock(left))
        after->sizePrevious = left->size;
    if (rest)
        insertFreeRun(rest);
    return carve(left, pages, alignment);
}

// Takes a committed run if a list offers one, even when an uncommitted one was met earlier, since
// that saves a system call. On success `zero` turns false if the pages are known to be clean;
// otherwise it keeps its value, so the caller still clears them when asked to.
GCHeap::HeapBlock* GCHeap::allocBlock(size_t pages, bool& zero, size_t alignment) {
    HeapBlock* candidate = nullptr;
    HeapBlock* found = nullptr;
    for (size_t i = freeListIndex(pages); i < kNumFreeLists && !found; i++) {
        HeapBlock* sentinel = &freelists_[i];
        for (HeapBlock* b = sentinel->next; b != sentinel; b = b->next) {
            if (b->committed) {
                // The size is checked even in the request's own list, because a list can span
                // several sizes and alignment needs extra pages. A request for 4 pages aligned to
                // 8 that meets a run at page 13 needs 3 + 4 = 7.
                if (b->size >= pages + alignmentPadding(b->baseAddr, alignment)) {
                    found = b;
                    break;
                }
            } else if (config_.useVirtualMemory && !candidate) {
                HeapBlock *l, *r;
                if (coverage(b, pages, alignment, l, r))
                    candidate = b;
            }
        }
    }
    if (found)
        removeFromList(found);
    HeapBlock* b = found ? carve(found, pages, alignment)
                         : candidate ? mergeAndRecommit(candidate, pages, alignment) : nullptr;
    if (b && !b->dirty)
        zero = false;
    return b;
}

// ---- Growing ------------------------------------------------------------------------

bool GCHeap::expandHeap(size_t askPages) {
    // Rounds up to a multiple of 32 pages: 33 becomes 64.
    size_t ask = (askPages + kMinExpansion - 1) / kMinExpansion * kMinExpansion;
    if (ask > kMaxPages)
        return false;
    // A table that must grow moves to the start of the new space; it needs an
    // entry for every old and new page, its own included, plus two spare.
    auto tablePagesFor = [&](size_t pages) {
        size_t tp = 0;
        if (numBlocks_ + pages <= blocksCapacity_)
            return tp;
        // Repeats until the answer holds, because the table also needs entries for its own pages.
        // If a page held 100 entries, 300 entries would first ask for 302 and so 4 pages; with
        // those 4 counted the need is 306, still 4 pages, and the loop ends.
        for (;;) {
            size_t need = ((numBlocks_ + pages + tp + 2) * sizeof(HeapBlock) + kPage - 1) / kPage;
            if (need == tp)
                return tp;
            tp = need;
        }
    };
    size_t tablePages = tablePagesFor(ask);
    // The teardown after an abort may grow past the limit (see tryAlloc).
    const bool limited = getStatus() != kMemAbort;
    if (limited && getTotalHeapSize() + ask + tablePages > config_.heapLimit && ask > askPages) {
        // Rounding up must not be what crosses the limit.
        ask = askPages;
        tablePages = tablePagesFor(ask);
    }
    size_t total = ask + tablePages;
    // The first region is sized to fit by setUp.
    if (limited && getTotalHeapSize() + total > config_.heapLimit && blocks_)
        return false;

    size_t bytes = total * kPage;
    HeapRegion* last = lastTableRegion();
    // A new region goes above the last one that has entries, so table order stays address order.
    char* minAddress = last ? last->reserveTop : nullptr;
    char* start = nullptr;
    HeapRegion* extend = nullptr;
    const char* how = nullptr;
    char* newReserveTop = nullptr;
    if (config_.useVirtualMemory) {
        // Cheapest way to grow: commit more of the tail that is already reserved.
        if (last && size_t(last->reserveTop - last->commitTop) >= bytes) {
            start = last->commitTop;
            extend = last;
        } else {
            // Reserving more than is needed now lets later growth only commit. Growing by 64 pages
            // reserves 512, and the other 448 wait behind commitTop.
            size_t reserve = total < kReserveStep ? kReserveStep * kPage : bytes;
            if (last && config_.mergeContiguousRegions &&
                arenaReserve(last->reserveTop, reserve, kPage, nullptr)) {
                // Starts at commitTop, not at the new reservation, so the remaining old tail is
                // used up first.
                start = last->commitTop;
                extend = last;
                newReserveTop = last->reserveTop + reserve;
                how = "contiguous";
            } else {
                start = arenaReserve(nullptr, reserve, kPage, minAddress);
                if (!start)
                    return false;
                newReserveTop = start + reserve;
                how = "non-contiguous";
            }
            if (config_.verbose)
                platformLog("reserved new region, %p - %p %s\n", static_cast<void*>(extend ? extend->reserveTop : start),
                            static_cast<void*>(newReserveTop), how);
        }
        if (!vmCommit(start, bytes, !config_.hugePages)) {
            // Gives back only what this call reserved. When the region's existing tail was used,
            // newReserveTop is null and there is nothing to undo.
            if (!extend || newReserveTop)
                arenaRelease(extend ? extend->reserveTop : start, size_t(newReserveTop - (extend ? extend->reserveTop : start)));
            return false;
        }
    } else {
        start = arenaReserve(nullptr, bytes, kPage, minAddress);
        if (!start)
            return false;
        newReserveTop = start + bytes;
        if (!vmCommit(start, bytes, !config_.hugePages)) {
            arenaRelease(start, bytes);
            return false;
        }
    }

    // Move the table when it grows; entries for the new pages go at its end.
    HeapBlock* oldTable = blocks_;
    size_t oldEntries = numBlocks_;
    if (tablePages) {
        // The table takes the first pages of the new space. Its entries are copied before blocks_
        // switches over, and the links between them are then shifted by the distance between the
        // two tables.
        auto* table = reinterpret_cast<HeapBlock*>(start);
        if (oldEntries)
            std::memcpy(static_cast<void*>(table), oldTable, oldEntries * sizeof(HeapBlock));
        blocks_ = table;
        relocateLinks(oldTable, oldTable + oldEntries,
                      reinterpret_cast<uintptr_t>(table) - reinterpret_cast<uintptr_t>(oldTable));
        blocksCapacity_ = tablePages * kPage / sizeof(HeapBlock);
        tablePages_ = tablePages;
    }
    size_t first = numBlocks_;
    for (size_t i = 0; i < total; i++)
        blocks_[first + i].clear();
    HeapBlock* run = &blocks_[first];
    run->baseAddr = start;
    run->size = uint32_t(total);
    run->committed = true;
    run->dirty = !config_.useVirtualMemory || vmNewPagesDirty();
    run->sizePrevious = 0;
    if (extend) {
        // The new run follows the region's last run.
        size_t i = first;
        // Entries inside a run have no baseAddr, so this walks back to the entry that starts the
        // region's last run. If that run starts at entry 100 and covers 32 pages, `first` is 132,
        // the walk stops at i = 101, and sizePrevious becomes 32.
        while (i > size_t(extend->blockId) && !blocks_[i - 1].baseAddr)
            i--;
        run->sizePrevious = i > size_t(extend->blockId) ? blocks_[i - 1].size : 0;
        extend->commitTop += bytes;
        if (newReserveTop)
            extend->reserveTop = newReserveTop;
    }
    numBlocks_ += total;
    if (tablePages) {
        // The table's pages become an allocated run that is on no list, so they are not handed
        // out; only the remainder is free.
        HeapBlock* rest = split(run, tablePages);
        numAlloc_ += tablePages;
        run = rest;
    }
    insertFreeRun(run);
    if (!extend && !newRegion(start, newReserveTop, start + bytes, intptr_t(first))) {
        // Keep the pages usable even without a record: this cannot happen as the
        // run just added has room for one.
        return false;
    }
    // The old table's pages are an ordinary allocated run by now and return to the free lists.
    // They may be freed only after the copy, and blockFor looks them up through the new table.
    if (tablePages && oldTable) {
        if (HeapBlock* old = blockFor(oldTable))
            freeBlock(old);
    }
    size_t totalBytes = getTotalHeapSize() * kPage;
    if (totalBytes > maxTotalHeapSize_)
        maxTotalHeapSize_ = totalBytes;
    if (config_.verbose) {
        platformLog("heap expanded by %d pages\n", int(total));
        dumpHeapRepLocked();
    }
    return true;
}

// Gives one request a region of its own, with blockId -1 and no table entries. Freeing it returns
// its addresses at once, without leaving a free run behind.
void* GCHeap::allocLargeMapping(size_t pages, size_t alignment) {
    size_t bytes = pages * kPage;
    char* p = arenaReserve(nullptr, bytes, (alignment ? alignment : 1) * kPage, nullptr);
    if (!p)
        return nullptr;
    if (!vmCommit(p, bytes, !config_.hugePages) || !newRegion(p, p + bytes, p + bytes, -1)) {
        arenaRelease(p, bytes);
        return nullptr;
    }
    largeAllocPages_ += pages;
    size_t totalBytes = getTotalHeapSize() * kPage;
    if (totalBytes > maxTotalHeapSize_)
        maxTotalHeapSize_ = totalBytes;
    return p;
}

// Counts pages, not bytes: table pages plus large mappings, less what was decommitted. Reserved
// tails are left out because they have no entries. The three loads are separate, so without the
// heap lock the sum can mix moments.
size_t GCHeap::getTotalHeapSize() const {
    return numBlocks_.load(std::memory_order_relaxed) + largeAllocPages_.load(std::memory_order_relaxed) -
           numDecommitted_.load(std::memory_order_relaxed);
}

// ---- Allocation and freeing ---------------------------------------------------------

void* GCHeap::tryAlloc(size_t pages, int flags, size_t alignment, bool& zero) {
    bool z = zero;
    if (HeapBlock* b = allocBlock(pages, z, alignment)) {
        zero = z;
        return b->baseAddr;
    }
    size_t after = getTotalHeapSize() + pages;
    // After the abort only the teardown allocates (the final sweep, the
    // destructors on the way to the enter frame): it may pass the limit, since
    // failing there again could only end the process.
    if (!(flags & kExpand) || (exceedsHardLimit(after) && getStatus() != kMemAbort))
        return nullptr;
    // A may-fail request is refused before it grows the heap past a limit.
    if ((flags & kCanFail) && (exceedsSoftLimit(after) || getStatus() == kMemSoftLimit))
        return nullptr;
    if (pages >= kLargeAllocPages && config_.useVirtualMemory) {
        zero = false; // fresh mappings read as zero
        return allocLargeMapping(pages, alignment);
    }
    // The extra pages cover the worst padding: 8 pages aligned to 4 ask for 11, so an aligned run
    // fits wherever the new space starts.
    if (!expandHeap(pages + alignment - 1))
        return nullptr;
    z = zero;
    HeapBlock* b = allocBlock(pages, z, alignment);
    zero = z;
    return b ? b->baseAddr : nullptr;
}

void* GCHeap::alloc(size_t pages, int flags, size_t alignment) {
    if (pages == 0)
        pages = 1;
    if (alignment == 0)
        alignment = 1;
    if (pages >= kMaxPages || alignment >= kMaxPages) {
        if (flags & kCanFail)
            return nullptr;
        abortObjectTooLarge();
    }
    HeapLockGuard guard(this);
    bool savedCallbacks = callbacksAllowed_;
    // With kNoOOMHandling no listener is called and nothing is decommitted during this request, as
    // both depend on this flag. It can only be narrowed here, never switched on again.
    callbacksAllowed_ = savedCallbacks && !(flags & kNoOOMHandling);
    // Declared after the guard, so it is destroyed first and writes the flag while the lock is
    // still held. After an abort it leaves the flag alone, because abortWith has set it for the
    // teardown.
    struct Restore {
        GCHeap* heap;
        bool value;
        ~Restore() {
            if (heap && heap->getStatus() != kMemAbort)
                heap->callbacksAllowed_ = value;
        }
    } restore{this, savedCallbacks}; // for the returns below that hold the lock

    bool zero = (flags & kZero) != 0;
    void* p = nullptr;
    if (HeapBlock* b = allocBlock(pages, zero, alignment))
        p = b->baseAddr;
    if (!p && (flags & kExpand)) {
        // If growing would pass a limit, the listeners get a chance to free memory before the
        // growth is tried.
        size_t after = getTotalHeapSize() + pages;
        if (exceedsHardLimit(after) || exceedsSoftLimit(after))
            requestFreeMemoryPages(pages);
        p = tryAlloc(pages, flags, alignment, zero);
    }
    if (!p) {
        // The second and last attempt, after the listeners were asked whatever the limits say.
        requestFreeMemoryPages(pages);
        p = tryAlloc(pages, flags, alignment, zero);
    }
    if (!p) {
        if (flags & kCanFail)
            return nullptr;
        abortOutOfMemory();
    }
    // Counted before the check below, since freeLocked takes the same pages off again.
    numAlloc_ += pages;
    if (flags & kCanFail) {
        // A may-fail request never pushes the heap over a limit.
        size_t total = getTotalHeapSize();
        // Needed even when no growth took place: the first search may have recommitted pages,
        // which raises the total without any limit check.
        if (getStatus() == kMemSoftLimit || exceedsSoftLimit(total) || exceedsHardLimit(total)) {
            freeLocked(p);
            return nullptr;
        }
    }
    if (callbacksAllowed_)
        checkForLimits();
    // Put back by hand before unlocking, since other threads read the flag under this lock.
    // Clearing restore.heap then keeps the destructor from writing it once more without the lock.
    callbacksAllowed_ = savedCallbacks;
    restore.heap = nullptr;
    unlockHeap();
    // Done outside the lock, as the run already belongs to the caller and clearing a long one
    // would hold up other threads.
    if (zero)
        std::memset(p, 0, pages * kPage);
    return p;
}

void GCHeap::free(void* address) {
    if (!address)
        return;
    HeapLockGuard guard(this);
    freeLocked(address);
}

void GCHeap::freeLocked(void* address) {
    HeapRegion* r = regionFor(address);
    // A large mapping is recognised by its missing blockId, and only its first address frees it.
    if (r && r->blockId < 0 && r->baseAddr == address) {
        size_t pages = size_t(r->commitTop - r->baseAddr) / kPage;
        arenaRelease(r->baseAddr, pages * kPage);
        freeRegion(r);
        numAlloc_ -= pages;
        largeAllocPages_ -= pages;
        return;
    }
    HeapBlock* b = r ? blockFor(address) : nullptr;
    // Catches an address inside a run, a run that is already free and a decommitted one. This ends
    // the process whatever flags the allocation had, as the table can no longer be trusted to
    // match its users.
    if (!b || b->baseAddr != address || b->inFreeList() || !b->committed) {
        unlockHeap();
        platformLog("Inconsistent heap state: freeing %p, which is not an allocated page run\n", address);
        std::abort();
    }
    freeBlock(b);
}

// Length in pages of the allocation that starts at `address`; 0 for anything else, such as an
// address inside a run or a free run.
size_t GCHeap::size(const void* address) {
    HeapLockGuard guard(this);
    HeapRegion* r = regionFor(address);
    if (!r)
        return 0;
    if (r->blockId < 0)
        return r->baseAddr == address ? size_t(r->commitTop - r->baseAddr) / kPage : 0;
    HeapBlock* b = blockFor(address);
    return b && b->baseAddr == address && !b->inFreeList() ? b->size : 0;
}

// ---- Limits, status and listeners ----------------------------------------------------

void GCHeap::checkForLimits() {
    if (!callbacksAllowed_ || getStatus() == kMemAbort || statusNotifying_)
        return;
    size_t total = getTotalHeapSize();
    size_t excess;
    if (exceedsSoftLimit(total))
        excess = total - config_.heapSoftLimit;
    else if (exceedsHardLimit(total))
        excess = total - config_.heapLimit + config_.heapLimit / 10;
    else
        return;
    requestFreeMemoryPages(excess);
    // Read again, because the listeners may have freed pages, and the heap was unlocked while they
    // ran.
    total = getTotalHeapSize();
    if (exceedsHardLimit(total))
        abortOutOfMemory();
    if (config_.heapSoftLimit && getStatus() == kMemNormal && exceedsSoftLimit(total))
        setStatus(kMemSoftLimit);
}

void GCHeap::checkForStatusReturnToNormal() {
    // Leaves only the soft-limit state; an aborted heap stays aborted.
    if (getStatus() == kMemSoftLimit && !exceedsSoftLimit(getTotalHeapSize()))
        setStatus(kMemNormal);
}

// An abort thrown by a listener leaves the lock released; the abort resets the
// round flags and the callers' guards see that the lock is no longer held.
template <typename F>
void GCHeap::callListenersUnlocked(F&& call) {
    // The lock is dropped for each call, since a listener may allocate or free pages and would
    // otherwise wait for a lock its own thread holds. Heap state read before the round may be
    // stale after it.
    listeners_.forEach([&](HeapStatusListener* l) {
        unlockHeap();
        call(l);
        lockHeap();
    });
}

void GCHeap::setStatus(MemoryStatus newStatus) {
    if (!callbacksAllowed_)
        return;
    if (statusNotifying_ && getStatus() == newStatus)
        return;
    MemoryStatus old = getStatus();
    status_ = newStatus;
    // While this is set, checkForLimits and requestFreeMemoryPages return at once, so a listener
    // that allocates does not start another round.
    statusNotifying_ = true;
    callListenersUnlocked([&](HeapStatusListener* l) { l->memoryStatusChange(old, newStatus); });
    statusNotifying_ = false;
    // The listeners may have freed enough to end the soft-limit state right away, which starts a
    // second round for the change back to normal.
    checkForStatusReturnToNormal();
}

void GCHeap::requestFreeMemoryPages(size_t pages) {
    // Works in the normal state only: past the soft limit or after an abort, listeners are not
    // asked again.
    if (getStatus() != kMemNormal || !callbacksAllowed_ || statusNotifying_)
        return;
    statusNotifying_ = true;
    size_t start = getTotalHeapSize();
    bool done = false;
    listeners_.forEach([&](HeapStatusListener* l) {
        if (done)
            return;
        unlockHeap();
        l->memoryStatusChange(kMemFreeRequest, kMemFreeRequest);
        lockHeap();
        // Pages a listener frees still count in the total until they are decommitted, so progress
        // can be measured only after this.
        decommit();
        size_t now = getTotalHeapSize();
        // The first comparison keeps the unsigned difference from wrapping when the heap has grown
        // meanwhile. A request of SIZE_MAX can never be met, so every listener is asked.
        if (now < start && start - now > pages)
            done = true;
    });
    statusNotifying_ = false;
}

void GCHeap::requestFreeMemory(size_t bytes) {
    // SIZE_MAX means as much as possible and is passed on unchanged, since rounding it up would
    // overflow.
    size_t pages = bytes == SIZE_MAX ? SIZE_MAX : (bytes + kPage - 1) / kPage;
    HeapLockGuard guard(this);
    requestFreeMemoryPages(pages);
}

void GCHeap::freeMemory(intptr_t pages) {
    if (!config_.returnMemory)
        return;
    HeapLockGuard guard(this);
    // A negative count asks for everything the listeners can give.
    requestFreeMemoryPages(pages < 0 ? SIZE_MAX : size_t(pages));
}

void GCHeap::decommitFreePages() {
    HeapLockGuard guard(this);
    decommit();
}

void GCHeap::softLimitResponse() {
    HeapLockGuard guard(this);
    decommit();
    // Called here as well because decommit can return early, before its own check.
    checkForStatusReturnToNormal();
}

// Failing to grow a list is out of memory.
template <typename T>
void GCHeap::addToList(BasicList<T>& list, T* item) {
    bool ok;
    {
        HeapLockGuard guard(this);
        // Added inside the inner scope so that the guard has released the lock before a failure
        // aborts.
        ok = list.add(item);
    }
    if (!ok)
        abortOutOfMemory();
}

template <typename T>
void GCHeap::removeFromList(BasicList<T>& list, T* item) {
    HeapLockGuard guard(this);
    list.remove(item);
}

void GCHeap::addStatusListener(HeapStatusListener* listener) { addToList(listeners_, listener); }
void GCHeap::removeStatusListener(HeapStatusListener* listener) { removeFromList(listeners_, listener); }
void GCHeap::addGC(HeapCollectorStats* gc) { addToList(collectors_, gc); }
void GCHeap::removeGC(HeapCollectorStats* gc) { removeFromList(collectors_, gc); }

void GCHeap::setAllocationHooks(HookFn onAlloc, HookFn onFree, void* ctx) {
    // Switched off while the functions and their context are replaced, and on again only if both
    // functions were given; passing null for either disables the hooks.
    allocationHooks_.store(false);
    allocHookFn_ = onAlloc;
    freeHookFn_ = onFree;
    hookCtx_ = ctx;
    allocationHooks_.store(onAlloc && onFree);
    // Runs skip the hooks: the calling thread's collector stops using its run
    // now; a run elsewhere ends when it is used up.
    if (GC* gc = GC::GetCurrent())
        gc->flushRuns();
}

// ---- Decommitting --------------------------------------------------------------------

GCHeap::HeapBlock* GCHeap::findDecommitCandidate(size_t target) {
    for (size_t i = kNumFreeLists; i-- > 0;) {
        HeapBlock* sentinel = &freelists_[i];
        for (HeapBlock* b = sentinel->prev; b != sentinel; b = b->prev) {
            if (!b->committed)
                continue;
            if (config_.useVirtualMemory)
                return b;
            // Without virtual memory only whole regions can go back.
            HeapRegion* r = regionFor(b->baseAddr);
            if (r && r->baseAddr == b->baseAddr && b->baseAddr + b->size * kPage == r->commitTop && b->size <= target)
                return b;
        }
    }
    return nullptr;
}

void GCHeap::decommit() {
    if (!config_.returnMemory || !callbacksAllowed_)
        return;
    size_t total = getTotalHeapSize();
    size_t used = getUsedHeapSize();
    size_t freePages = total - used;
    size_t target;
    // Aims to keep free pages at a quarter of the total. With 1000 pages of which 600 are used,
    // 400 are free and the target is 400 - 250 = 150.
    if (freePages > total / 4)
        target = freePages - total / 4;
    else if (exceedsHardLimit(total) && used < config_.heapLimit)
        target = total - config_.heapLimit + 1;
    else if (exceedsSoftLimit(total) && used < config_.heapSoftLimit)
        target = total - config_.heapSoftLimit + 1;
    else
        return;
    // Small targets are raised to 32 pages so that a call is worth its cost. The clamps after this
    // can lower the target again: with a total of 270 and an initial size of 256, 32 becomes 14.
    if (freePages > kMinDecommit && target < kMinDecommit)
        target = kMinDecommit;
    if (total <= config_.initialSize)
        return;
    if (total - target < config_.initialSize)
        target = total - config_.initialSize;
    if (target > freePages)
        target = freePages;

    while (target > 0) {
        HeapBlock* b = findDecommitCandidate(target);
        if (!b)
            break;
        removeFromList(b);
        if (b->size > target) {
            // Only the upper part goes: a run of 100 pages with a target of 30 is cut at 70, and
            // the lower 70 stay committed and free.
            HeapBlock* upper = split(b, b->size - target);
            insertFreeRun(b);
            b = upper;
        }
        HeapRegion* r = regionFor(b->baseAddr);
        size_t pages = b->size;
        total = getTotalHeapSize();
        freePages = total - getUsedHeapSize();
        // With virtual memory the run must reach reserveTop, so a region with an uncommitted tail
        // does not count as whole.
        bool wholeRegion = r && r->baseAddr == b->baseAddr &&
                           b->baseAddr + pages * kPage == (config_.useVirtualMemory ? r->reserveTop : r->commitTop);
        // Releasing the addresses as well is reserved for trimVirtualMemory with more than half
        // the heap free. Otherwise the pages are decommitted and their addresses kept for reuse.
        if (wholeRegion && (!config_.useVirtualMemory || (config_.trimVirtualMemory && freePages > total / 2))) {
            size_t first = size_t(b - blocks_);
            b->clear();
            arenaRelease(r->baseAddr, size_t(r->reserveTop - r->baseAddr));
            // The total shrinks here through numBlocks_, not numDecommitted_, because the entries
            // vanish. The index was taken beforehand, since the entries behind it move down into
            // its place.
            removeBlocks(first, pages);
            freeRegion(r);
        } else if (vmDecommit(b->baseAddr, pages * kPage)) {
            if (config_.verbose)
                platformLog("decommitted %d page block from %p\n", int(pages), static_cast<void*>(b->baseAddr));
            b->committed = false;
            b->dirty = false;
            numDecommitted_ += pages;
            insertFreeRun(b);
        } else {
            // The system refused; keep the pages and stop trying for now.
            insertFreeRun(b);
            break;
        }
        // Uses the saved count, because insertFreeRun may have merged the run and cleared the
        // entry `b` points to.
        target -= pages;
    }
    if (config_.verbose)
        dumpHeapRepLocked();
    checkForStatusReturnToNormal();
}

// ---- Aborts -----------------------------------------------------------------------------

void GCHeap::notifyAbort() {
    HeapLockGuard guard(this);
    // Runs at most once per abort. GCEnterFrame's destructor calls it and afterwards requires
    // abortNotified_ before it destroys the heap, so the listeners hear of the abort while the
    // heap still exists.
    if (getStatus() != kMemAbort || abortNotified_)
        return;
    abortNotified_ = true;
    MemoryStatus old = statusBeforeAbort_;
    statusNotifying_ = true;
    callListenersUnlocked([&](HeapStatusListener* l) { l->memoryStatusChange(old, kMemAbort); });
    statusNotifying_ = false;
}

void GCHeap::abortOutOfMemory() { abortWith("error: out of memory\n"); }

void GCHeap::abortStackExhausted() { abortWith("error: the script stack ran out while a stack overflow was handled\n"); }

// Does not return: it exits, aborts the process or throws to the thread's active frame.
void GCHeap::abortWith(const char* line) {
    // An abort during an abort keeps the first status, which notifyAbort later reports as the old
    // one.
    if (getStatus() != kMemAbort)
        statusBeforeAbort_ = getStatus();
    status_ = kMemAbort;
    // The flags are reset here because the throw may leave a listener round or a kNoOOMHandling
    // request halfway, and neither would get to restore them.
    callbacksAllowed_ = true;
    statusNotifying_ = false;
    platformLog("%s", line);
    if (tHeapLockHeld)
        unlockHeap();
    if (config_.outOfMemoryExitCode != 0) {
        // _exit does not flush the standard streams, so buffered output would be lost without
        // this.
        std::fflush(stdout);
        std::fflush(stderr);
        if (auto hook = config_.beforeOutOfMemoryExit) {
            config_.beforeOutOfMemoryExit = nullptr; // once, also when it runs out itself
            hook();
        }
        _exit(config_.outOfMemoryExitCode);
    }
    GCEnterFrame* frame = currentEnterFrame();
    // Without an active frame nobody could catch the exception, and throwing while another one is
    // in flight risks std::terminate during unwinding, so the process is aborted here instead.
    if (!frame || !frame->isActive() || std::uncaught_exceptions() > 0) {
        std::fflush(stdout);
        std::abort();
    }
    // Runs before the throw, while the stack objects on the list are still alive.
    frame->runUnwindList();
    // The frame's address tells GCEnterFrame::run whether the abort is meant for it; a nested,
    // inert frame passes it on.
    throw GCAbortException{frame};
}

void GCHeap::abortObjectTooLarge() {
    platformLog("Implementation limit exceeded: attempting to allocate too-large object\n");
    abortOutOfMemory();
}

void GCHeap::abortInconsistentHeap(const char* reason) {
    platformLog("Inconsistent heap state: %s\n", reason);
    abortOutOfMemory();
}

} // namespace QzGC

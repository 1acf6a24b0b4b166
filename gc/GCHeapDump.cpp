// Memory statistics and the heap map.
#include "gc/GCHeap.h"
#include "gc/GCHeapInternal.h"

#include "gc/VMPI.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QzGC {

namespace {

bool gDumpRunning = false; // guarded by the heap's statistics lock

} // namespace

// The percentage is truncated, and is 0 when the reference amount is 0, which avoids a division by
// zero. The comparison with 1 MB is strict: exactly 1048576 bytes prints as 1024K, while 3145728
// of 12582912 bytes prints as 3.0M and 25%.
int GCHeap::formatStatsLine(char* out, size_t outSize, const char* name, size_t bytes, size_t ofBytes) {
    // Widened before multiplying because bytes * 100 overflows a 32-bit size_t from about 43 MB
    // on.
    unsigned pct = ofBytes ? unsigned(uint64_t(bytes) * 100 / ofBytes) : 0;
    unsigned pages = unsigned(bytes / kBlockSize);
    if (bytes > (size_t(1) << 20))
        return std::snprintf(out, outSize, "%s %u (%.1fM) %u%%\n", name, pages, double(bytes) / double(1 << 20), pct);
    return std::snprintf(out, outSize, "%s %u (%uK) %u%%\n", name, pages, unsigned(bytes / 1024), pct);
}

void GCHeap::statsLine(const char* name, size_t bytes, size_t ofBytes) {
    char line[512];
    formatStatsLine(line, sizeof line, name, bytes, ofBytes);
    platformLog("%s", line);
}

bool GCHeap::isDumpRunning() {
    SpinLockGuard g(statsLock_);
    return gDumpRunning;
}

// The statistics lock is held just long enough to test and set the flag, and is dropped before the
// heap lock is taken, so this function never holds both. A dump requested while another runs
// returns at once instead of waiting. The flag must be cleared on the way out, or later dumps
// would print nothing.
void GCHeap::dumpMemoryInfo() {
    {
        SpinLockGuard g(statsLock_);
        if (gDumpRunning)
            return;
        gDumpRunning = true;
    }
    {
        HeapLockGuard guard(this);
        size_t managedPages = 0, managedBytes = 0;
        collectors_.forEach([&](HeapCollectorStats* gc) {
            platformLog("[mem] GC 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(gc));
            gc->dumpStats();
            managedPages += gc->statsPagesOwned();
            managedBytes += gc->statsBytesInUse();
        });
        size_t privateBytes = countPrivateResidentPages() * systemPageSize_;
        size_t total = getTotalHeapSize() * kBlockSize;
        size_t unmanaged = fixedMalloc_.totalPages() * kBlockSize;
        size_t unmanagedInUse = fixedMalloc_.bytesInUse();
        size_t managed = managedPages * kBlockSize;
        size_t freeBytes = getFreeHeapSize() * kBlockSize;
        platformLog("[mem] ------- gross stats -----\n");
        statsLine("[mem] private", privateBytes, privateBytes);
        statsLine("[mem]\t qzgc", total, privateBytes);
        statsLine("[mem]\t\t unmanaged", unmanaged, privateBytes);
        statsLine("[mem]\t\t managed", managed, privateBytes);
        statsLine("[mem]\t\t free", freeBytes, privateBytes);
        // The heap total counts pages that need not be resident, so it can exceed the private
        // figure. The amounts are unsigned, and a plain subtraction would then wrap to a huge
        // number.
        statsLine("[mem]\t other", privateBytes > total ? privateBytes - total : 0, privateBytes);
        // The two overhead lines are percentages of their own category, not of private memory as
        // in the lines above.
        statsLine("[mem] \tunmanaged overhead ", unmanaged > unmanagedInUse ? unmanaged - unmanagedInUse : 0, unmanaged);
        statsLine("[mem] \tmanaged overhead ", managed > managedBytes ? managed - managedBytes : 0, managed);
        platformLog("[mem] number of collectors %u\n", collectors_.size());
        platformLog("[mem] -------- gross stats end -----\n");
        if (config_.verbose)
            dumpHeapRepLocked();
    }
    SpinLockGuard g(statsLock_);
    gDumpRunning = false;
}

void GCHeap::dumpHeapRep() {
    HeapLockGuard guard(this);
    dumpHeapRepLocked();
}

// The caller must hold the heap lock: the region list is walked twice, and the second walk fills
// an array sized by the first.
void GCHeap::dumpHeapRepLocked() {
    platformLog("Heap representation format: \n");
    platformLog("region base address - commitTop/reserveTop\n");
    platformLog("[0 == free, 1 == committed, - = uncommitted]*\n");
    size_t n = 0;
    for (HeapRegion* r = regions_; r; r = r->next)
        n++;
    // Asks for at least one entry, since malloc(0) may return null and would look like a failure
    // here. The array lets regions print in address order without relinking the list.
    auto** sorted = static_cast<HeapRegion**>(std::malloc((n ? n : 1) * sizeof(HeapRegion*)));
    if (!sorted)
        return;
    n = 0;
    for (HeapRegion* r = regions_; r; r = r->next)
        sorted[n++] = r;
    std::sort(sorted, sorted + n, [](HeapRegion* a, HeapRegion* b) { return a->baseAddr < b->baseAddr; });
    for (size_t i = 0; i < n; i++) {
        HeapRegion* r = sorted[i];
        platformLog("0x%" PRIxPTR " -  0x%" PRIxPTR "/0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(r->baseAddr),
                    reinterpret_cast<uintptr_t>(r->commitTop), reinterpret_cast<uintptr_t>(r->reserveTop));
        size_t pages = size_t(r->reserveTop - r->baseAddr) / kBlockSize;
        char* line = static_cast<char*>(std::malloc(pages + 1));
        if (!line)
            continue;
        size_t committedPages = size_t(r->commitTop - r->baseAddr) / kBlockSize;
        // A large mapping has no entries in the block table, so its committed pages are all shown
        // as in use.
        if (r->blockId < 0) {
            std::memset(line, '1', committedPages);
        } else {
            // Steps from run to run. In a region of 8 pages with 5 committed, a used run of 3 and
            // a free committed run of 2 give "11100---".
            for (size_t p = 0; p < committedPages;) {
                HeapBlock* b = &blocks_[size_t(r->blockId) + p];
                // A size of 0 counts as one page so that the loop always advances, and the clamp
                // below keeps memset within the committed part of the line.
                size_t len = b->size ? b->size : 1;
                if (len > committedPages - p)
                    len = committedPages - p;
                // A run on a free list may be decommitted although it lies below commitTop, hence
                // the third case.
                char c = !b->inFreeList() ? '1' : b->committed ? '0' : '-';
                std::memset(line + p, c, len);
                p += len;
            }
        }
        std::memset(line + committedPages, '-', pages - committedPages);
        // The terminator ends the last piece: 2500 pages print as 1000, 1000 and 500 characters.
        line[pages] = '\0';
        // The logging sink formats into 1024 bytes: print in pieces.
        for (size_t off = 0; off < pages; off += 1000)
            platformLog("%.1000s", line + off);
        platformLog("\n");
        std::free(line);
    }
    std::free(sorted);
}

} // namespace QzGC

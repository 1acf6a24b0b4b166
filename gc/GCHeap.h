// The process-wide page heap: 4096-byte pages from regions reserved as needed
// inside one 4 GB window of addresses.
#pragma once

#include "gc/BasicList.h"
#include "gc/FixedMalloc.h"
#include "gc/GCHeapConfig.h"
#include "gc/SpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace QzGC {

class GCEnterFrame;

// 0 is used only for the "please free memory" call to listeners.
enum MemoryStatus : int {
    kMemFreeRequest = 0,
    kMemNormal = 1,
    kMemSoftLimit = 2,
    kMemAbort = 3,
};

// Told about every memory status change, and asked to free memory with
// memoryStatusChange(kMemFreeRequest, kMemFreeRequest). Always called with the
// heap lock released; may allocate and free.
class HeapStatusListener {
public:
    virtual ~HeapStatusListener() = default;
    virtual void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) = 0;
};

// What the heap's statistics dump needs of one collector. Called with the heap
// lock held: these must not allocate or free heap pages.
class HeapCollectorStats {
public:
    virtual ~HeapCollectorStats() = default;
    virtual size_t statsPagesOwned() const = 0;  // heap pages held by the collector
    virtual size_t statsBytesInUse() const = 0;  // bytes of live objects
    virtual void dumpStats() = 0;                // the collector's own "[mem]" lines
};

class GCHeap {
public:
    static constexpr size_t kBlockSize = 4096;
    static constexpr size_t kNumFreeLists = 30;
    // Every region of the heap lies inside one window of addresses of this
    // size (reserved piece by piece), so that a 32-bit offset names any heap
    // address (object ids of the diagnostic streams).
    static constexpr uint64_t kArenaSize = uint64_t(1) << 32;
    // Requests of this many pages or more get a mapping of their own.
    static constexpr size_t kLargeAllocPages = 256;

    // Flags of alloc().
    enum {
        kExpand = 1,         // grow the heap when no free run fits
        kZero = 2,           // zero the pages
        kCanFail = 8,        // return null instead of aborting
        kNoOOMHandling = 16, // no listener callbacks during this allocation
    };

    // ---- Lifecycle (all static; there is at most one heap) ----------------------
    static void initGlobalLock();
    static SpinLock& globalLock();   // guards creation, destruction and frames
    static void init(const GCHeapConfig& config = GCHeapConfig());
    // The same, answering false (after a message) where init would abort
    // because the initial heap cannot be reserved.
    static bool tryInit(const GCHeapConfig& config = GCHeapConfig());
    // Tears the heap down; returns the bytes still held by the fixed-size allocator.
    static size_t destroy();
    static size_t destroyInstance() { return destroy(); }
    static GCHeap* getHeap() { return instance_.load(std::memory_order_acquire); }
    // True when no heap exists, or it has aborted and the caller may not go on.
    static bool isEntryBlocked();
    // The calling thread's current enter frame (null when none or no heap).
    static GCEnterFrame* currentEnterFrame();

    // ---- Pages ------------------------------------------------------------------
    void* alloc(size_t pages, int flags = kExpand, size_t alignment = 1);
    void free(void* address);
    // Pages of the run starting at `address` (0 when it is not one).
    size_t size(const void* address);

    // ---- Address arena ---------------------------------------------------------
    char* arenaBase() const { return arenaBase_; }
    bool inArena(const void* p) const {
        return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(arenaBase_) < kArenaSize;
    }
    uint32_t offsetOf(const void* p) const {
        return uint32_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(arenaBase_));
    }
    void* addressOf(uint32_t offset) const { return arenaBase_ + offset; }

    // ---- Sizes (pages) -----------------------------------------------------------
    size_t getUsedHeapSize() const { return numAlloc_.load(std::memory_order_relaxed); }
    size_t getTotalHeapSize() const;
    size_t getFreeHeapSize() const { return getTotalHeapSize() - getUsedHeapSize(); }
    size_t getMaxTotalHeapSize() const { return maxTotalHeapSize_; } // bytes
    size_t getNumDecommitted() const { return numDecommitted_.load(std::memory_order_relaxed); }
    size_t getLargeAllocPages() const { return largeAllocPages_.load(std::memory_order_relaxed); }
    // Pages holding the block table (counted as in use).
    size_t getBlockTablePages() const { return tablePages_; }
    size_t heapBlocksInUse() const { return getUsedHeapSize(); }
    uint32_t systemPageSize() const { return systemPageSize_; }

    // ---- Status and listeners ----------------------------------------------------
    MemoryStatus getStatus() const { return status_.load(std::memory_order_acquire); }
    void addStatusListener(HeapStatusListener* listener);
    void removeStatusListener(HeapStatusListener* listener);
    void addGC(HeapCollectorStats* gc);
    void removeGC(HeapCollectorStats* gc);
    // Asks the listeners to free memory (SIZE_MAX: as much as possible).
    void requestFreeMemory(size_t bytes);
    // Same in pages; -1 for as much as possible.
    void freeMemory(intptr_t pages);
    // The step taken while in status 2: give back what can be given back.
    void softLimitResponse();
    // Gives free pages back to the system (collectors call it after a sweep).
    void decommitFreePages();

    // ---- Aborts -------------------------------------------------------------------
    [[noreturn]] void abortOutOfMemory();
    [[noreturn]] void abortObjectTooLarge();
    [[noreturn]] void abortInconsistentHeap(const char* reason);
    // The same abort when a script core's stack ran out where it cannot
    // be reported (an overflow while its error is built, or one that
    // reaches native code that way again and again).
    [[noreturn]] void abortStackExhausted();

    // ---- Options and statistics ---------------------------------------------------
    // Parses one option word into `config`. True when the word is a memory option
    // (also when its value is malformed: then `error` is set, the settings stay
    // and a message goes to stderr); false for other words.
    static bool parseOption(GCHeapConfig& config, const char* option, const char* value, bool& error);
    bool parseOption(const char* option, const char* value, bool& error) {
        return parseOption(config_, option, value, error);
    }
    // Parses a whitespace-separated list of option words; calls `unknown` (if set)
    // with every word that is not a memory option. False when any value was bad.
    static bool parseOptions(GCHeapConfig& config, const char* text,
                             void (*unknown)(const char* word, void* ctx) = nullptr, void* ctx = nullptr);
    // The "[mem]" statistics dump; does nothing while another dump runs.
    void dumpMemoryInfo();
    bool isDumpRunning();
    void dumpHeapRep();
    // "%s %u (%uK) %u%%\n" (or "(%.1fM)" above 1 MB) for `bytes` as a share of `ofBytes`.
    static void statsLine(const char* name, size_t bytes, size_t ofBytes);
    static int formatStatsLine(char* out, size_t outSize, const char* name, size_t bytes, size_t ofBytes);

    // ---- Configuration and parts ---------------------------------------------------
    GCHeapConfig& config() { return config_; }
    const GCHeapConfig& config() const { return config_; }
    FixedPoolMalloc& fixedMalloc() { return fixedMalloc_; }

    // Raised by the platform globals while they hold heap-dependent state.
    void raiseDestroyDeferral() { destroyDeferral_.fetch_add(1); }
    void lowerDestroyDeferral() { destroyDeferral_.fetch_sub(1); }
    int enterCount() const { return enterCount_; }

    // ---- Allocation hooks (memory sampler) ---------------------------------------
    using HookFn = void (*)(void* ctx, const void* address, size_t size);
    void setAllocationHooks(HookFn onAlloc, HookFn onFree, void* ctx);
    bool allocationHooks() const { return allocationHooks_.load(std::memory_order_relaxed); }
    void allocHook(const void* address, size_t size) {
        if (allocationHooks())
            allocHookFn_(hookCtx_, address, size);
    }
    void freeHook(const void* address, size_t size) {
        if (allocationHooks())
            freeHookFn_(hookCtx_, address, size);
    }
    void freeFillHook(const void*, size_t) {}

    GCHeap(const GCHeap&) = delete;
    GCHeap& operator=(const GCHeap&) = delete;

private:
    friend class GCEnterFrame;
    struct HeapBlock;
    struct HeapRegion;
    class HeapLockGuard;

    explicit GCHeap(const GCHeapConfig& config);
    ~GCHeap();
    bool setUp();
    void tearDown(bool report);

    // All below run under the heap lock unless noted.
    void lockHeap();
    void unlockHeap();
    bool heldByThisThread() const;
    void* tryAlloc(size_t pages, int flags, size_t alignment, bool& zero);
    void freeLocked(void* address);
    HeapBlock* allocBlock(size_t pages, bool& zero, size_t alignment);
    bool coverage(HeapBlock* candidate, size_t pages, size_t alignment, HeapBlock*& left, HeapBlock*& right);
    HeapBlock* carve(HeapBlock* b, size_t pages, size_t alignment);
    HeapBlock* mergeAndRecommit(HeapBlock* candidate, size_t pages, size_t alignment);
    void freeBlock(HeapBlock* b);
    void insertFreeRun(HeapBlock* b);
    bool expandHeap(size_t pages);
    void* allocLargeMapping(size_t pages, size_t alignment);
    void addToFreeList(HeapBlock* b);
    static void removeFromList(HeapBlock* b);
    HeapBlock* split(HeapBlock* b, size_t pages);
    HeapBlock* nextBlock(HeapBlock* b);
    HeapBlock* prevBlock(HeapBlock* b);
    HeapBlock* blockFor(const void* address);
    HeapRegion* regionFor(const void* address);
    HeapRegion* lastTableRegion();
    HeapRegion* newRegion(char* base, char* reserveTop, char* commitTop, intptr_t blockId);
    void freeRegion(HeapRegion* r);
    void removeBlocks(size_t first, size_t count);
    void relocateLinks(HeapBlock* from, HeapBlock* to, uintptr_t deltaBytes);
    HeapBlock* findDecommitCandidate(size_t target);
    void decommit();
    void checkForLimits();
    void checkForStatusReturnToNormal();
    void setStatus(MemoryStatus status);
    void requestFreeMemoryPages(size_t pages);
    template <typename F>
    void callListenersUnlocked(F&& call);
    template <typename T>
    void addToList(BasicList<T>& list, T* item);
    template <typename T>
    void removeFromList(BasicList<T>& list, T* item);
    bool exceedsHardLimit(size_t total) const { return total > config_.heapLimit; }
    bool exceedsSoftLimit(size_t total) const {
        return config_.heapSoftLimit != 0 && total > config_.heapSoftLimit;
    }
    void notifyAbort();
    [[noreturn]] void abortWith(const char* line);
    void dumpHeapRepLocked();
    char* arenaReserve(char* at, size_t bytes, size_t alignBytes, char* minAddress);
    bool addArenaHole(char* base, size_t bytes);
    bool growArenaHoles();
    void arenaRelease(char* address, size_t bytes);

    static std::atomic<GCHeap*> instance_;

    GCHeapConfig config_;
    uint32_t systemPageSize_ = 4096;
    char* arenaBase_ = nullptr;
    char* arenaTop_ = nullptr;      // start of never-reserved arena space
    struct ArenaHole { char* base; size_t bytes; };
    ArenaHole* arenaHoles_ = nullptr; // released ranges below arenaTop_
    size_t numArenaHoles_ = 0;
    size_t arenaHolesCap_ = 0;

    HeapRegion* regions_ = nullptr;
    HeapRegion* spareRegions_ = nullptr;

    HeapBlock* blocks_ = nullptr;   // the block table
    std::atomic<size_t> numBlocks_{0};
    size_t blocksCapacity_ = 0;     // entries the table's pages can hold
    size_t tablePages_ = 0;
    HeapBlock* freelists_ = nullptr; // kNumFreeLists sentinels

    std::atomic<size_t> numAlloc_{0};
    std::atomic<size_t> numDecommitted_{0};
    std::atomic<size_t> largeAllocPages_{0};
    size_t maxTotalHeapSize_ = 0;

    std::atomic<MemoryStatus> status_{kMemNormal};
    MemoryStatus statusBeforeAbort_ = kMemNormal;
    bool statusNotifying_ = false;
    bool callbacksAllowed_ = true;
    bool abortNotified_ = false;

    int enterCount_ = 0;
    std::atomic<int> destroyDeferral_{0};
    pthread_key_t frameKey_{};
    bool frameKeyCreated_ = false;

    std::atomic<bool> allocationHooks_{false};
    HookFn allocHookFn_ = nullptr;
    HookFn freeHookFn_ = nullptr;
    void* hookCtx_ = nullptr;

    BasicList<HeapStatusListener> listeners_;
    BasicList<HeapCollectorStats> collectors_;

    SpinLock lock_;
    SpinLock statsLock_;
    FixedPoolMalloc fixedMalloc_;
};

} // namespace QzGC

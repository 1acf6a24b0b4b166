// One garbage collector: size-class allocators over heap pages, a page map of
// its pages, incremental conservative/exact marking, lazy sweeping, weak
// references and deferred reference counting.
#pragma once

#include "gc/AbortUnwindObject.h"
#include "gc/GCBlock.h"
#include "gc/GCHeap.h"
#include "gc/GCMarkStack.h"
#include "gc/GCPointerMap.h"
#include "gc/GCPolicyManager.h"
#include "gc/SpinLock.h"
#include "gc/ZCT.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QzGC {

class GCRoot;
class GCObserver;
class GCWeakRef;
class GCSizeClassAlloc;
class GCLargeObjectAlloc;

// What the VM and the diagnostics hang on a collector: sampler checks and fake
// frames, and telemetry spans. Every operation is optional.
class GCHooks {
public:
    virtual ~GCHooks() = default;
    virtual void sampleCheck() {}
    virtual void fakeFrameBegin(const char* /*name*/) {}
    virtual void fakeFrameEnd() {}
    virtual void spanBegin(const char* /*name*/) {}
    virtual void spanEnd(const char* /*name*/) {}
};

// Saved position of the scratch stack (GC::stackAllocPush / stackAllocPop).
struct GCStackAllocFrame {
    void* segment = nullptr;
    size_t top = 0;
};

class GC : public HeapStatusListener, public HeapCollectorStats {
public:
    enum AllocFlags {
        kZero = 0x01,
        kContainsPointers = 0x02,
        kFinalize = 0x04,
        kRCObject = 0x08,
        kExact = 0x10,
        kCanFail = 0x20,
    };
    static constexpr int kNumSizeClasses = 40;
    static constexpr int kNumFamilies = 5;
    // Allocator families, in sweep order within a size class.
    enum Family { kFamilyRC, kFamilyPointers, kFamilyPointersFinalized, kFamilyOpaque, kFamilyOpaqueFinalized };
    static constexpr uint16_t kSizeClasses[kNumSizeClasses] = {
        8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104,  112,  120,  128,  144,  160,  168,  176,
        184, 192, 200, 216, 224, 240, 256, 280, 296, 328, 352, 392, 432, 488, 560, 656, 784, 984, 1312, 1968,
    };
    // The size class of a request of 0 to kLargestSmallAlloc bytes (inline:
    // every small allocation asks).
    static constexpr size_t kSizeClassSteps = (kLargestSmallAlloc + 7) / 8;
    static const std::array<uint8_t, kSizeClassSteps> kSizeClassIndexTable;
    static int sizeClassIndex(size_t size) { return size == 0 ? 0 : kSizeClassIndexTable[(size - 1) >> 3]; }
    static constexpr size_t kMarkPieceSize = kLargestSmallAlloc; // bytes scanned per mark item
    static constexpr int kMaxRecursion = 20;
    static constexpr uint32_t kPageMapPages = uint32_t(GCHeap::kArenaSize >> 26);

    GC(GCHeap* heap, const GCConfig& config = GCConfig());
    ~GC() override;
    GC(const GC&) = delete;
    GC& operator=(const GC&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* p);

    virtual void onMemoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus);
    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override {
        onMemoryStatusChange(oldStatus, newStatus);
    }

    // ---- Allocation -----------------------------------------------------------
    // Zeroed memory, or null (only with kCanFail).
    void* alloc(size_t size, int flags = 0);
    void* allocExtra(size_t size, size_t extra, int flags = 0);
    // A boxed number: an 8-byte pointer-free object holding `value`. The fast
    // path pops the run of its size class, whose items were charged to the
    // budget and the bytes in use when the run was filled.
    void* allocDouble(double value) {
        void* p = doubleRun_.head;
        if (p) [[likely]] {
            doubleRun_.head = *static_cast<void**>(p);
            __builtin_memcpy(p, &value, sizeof value);
            return p;
        }
        return allocDoubleSlow(value);
    }
    void free(void* ptr);
    static void Free(void* ptr) {
        if (ptr)
            GetGC(ptr)->free(ptr);
    }
    // Start of the object containing `ptr`, or null.
    void* findObjectStart(const void* ptr) const;
    // Usable size of an object (its size class or large size).
    static size_t Size(const void* object) { return blockHeaderOf(object)->size; }
    // An object's collector. While the process has a single collector it is
    // known without the object's page header: every page keeps its header on
    // the same cache set, so that reading it for each object touched cost
    // data-cache lines the objects themselves needed.
    static GC* GetGC(const void* object) {
        if (GC* only = only_.load(std::memory_order_relaxed))
            return only;
        return blockHeaderOf(object)->gc;
    }
    static bool IsMarked(const void* object) { return (markByteOf(object) & kMarked) != 0; }
    static bool IsQueued(const void* object) { return (markByteOf(object) & kQueued) != 0; }
    static bool IsFree(const void* object) { return (markByteOf(object) & kFreeItem) == kFreeItem; }
    static bool IsFinalizable(const void* object) { return (markByteOf(object) & kFinalizable) != 0; }
    static bool IsRCObject(const void* object) { return blockHeaderOf(object)->rcObject != 0; }
    static bool ContainsPointers(const void* object) { return blockHeaderOf(object)->containsPointers != 0; }
    // Whether `ptr` lies in a page of this collector (page-map kind 1 to 3).
    bool isPointerToGCPage(const void* ptr) const { return pageMapKind(ptr) != kNonGCPage; }

    size_t getBytesInUse() const;
    void reportExternalAlloc(size_t bytes, int kind = 0);
    void reportExternalFree(size_t bytes, int kind = 0);
    size_t externalBytes(int kind) const { return external_[kind & 1]; }

    // ---- Marking -----------------------------------------------------------------
    void markExact(const void* object);
    void markAtom(uintptr_t atom);
    void markConservative(uintptr_t word, bool interior) { markConservativeDepth(word, interior, 0); }
    // Conservative scan of a range, for exact tracers with untyped parts.
    void markConservativeRange(const void* start, size_t size);

    // ---- Write barriers (all of them store the value) ---------------------------
    void writeBarrier(const void* container, const void* slot, const void* value) {
        *static_cast<const void**>(const_cast<void*>(slot)) = value;
        if (marking_ && uintptr_t(value) > 7)
            writeBarrierHit(container);
    }
    void writeBarrierRC(const void* container, const void* slot, const void* value);
    static void writeBarrierSlot(const void* slot, const void* value) {
        *static_cast<const void**>(const_cast<void*>(slot)) = value;
        if (uintptr_t(value) > 7 && anyMarking_.load(std::memory_order_relaxed) != 0)
            slotBarrierSlow(slot);
    }
    static void writeBarrierSlotRC(const void* slot, const void* value);
    void writeBarrierForAddress(const void* address);
    static void clearSlotRC(const void* slot);
    void movePointersWithinBlock(void* container, size_t dstOffset, size_t srcOffset, size_t count,
                                 bool zeroVacated);
    void reversePointersWithinBlock(void* container, size_t offset, size_t count);

    // ---- Collection ------------------------------------------------------------------
    void Collect(bool scanStack = true, int reportType = GCPolicyManager::kEndFinalizeAndSweep);
    void CollectionWork();
    // The allocation budget went negative: collection work, unless charges
    // made ahead for the run cover it.
    void budgetExhausted();
    // Returns the items of the runs to their blocks.
    void flushRuns();
    void collectIfImminent(double threshold);
    void startIncrementalMark();
    void incrementalMark();
    void finishIncrementalMark(bool scanStack, int reportType = GCPolicyManager::kEndFinalizeAndSweep);
    void finishLazySweep();
    void reapZCT(bool scanStack = true) { zct_.reap(scanStack); }
    void requestCollection() { policy_.collectionRequested = true; }

    bool marking() const { return marking_; }
    bool sweeping() const { return sweeping_; }
    bool destroying() const { return destroying_; }
    bool presweeping() const { return presweep_; }
    // Whether any collector runs its pre-sweep notifications (weak-reference reads check it inline).
    static bool anyPresweeping() { return anyPresweep_.load(std::memory_order_relaxed) != 0; }
    bool collecting() const { return markerActive_ > 0; }
    bool disabled() const { return disabled_; }
    bool greedy() const { return greedy_; }
    bool incremental() const { return incremental_; }
    bool drcEnabled() const { return drc_; }
    bool incrementalValidation() const { return incrementalValidation_; }
    uint8_t sweepParity() const { return sweepParity_; }
    int sweeps() const { return sweeps_; }
    int markIncrementsInCollection() const { return markIncrements_ - markIncrementsAtStart_; }
    int markIncrements() const { return markIncrements_; }
    bool markStackOverflow() const { return markStackOverflow_; }
    int overflowRecoveries() const { return overflowRecoveries_; }

    // ---- Weak references ------------------------------------------------------------
    GCWeakRef* getWeakRef(const void* object);
    void clearWeakRef(const void* object, bool allowShrink = true);
    GCWeakRef* emptyWeakRef() const { return emptyWeakRef_; }

    // ---- Entry (one thread at a time holds a collector) ---------------------------------
    static bool enter(GC* gc, AbortUnwindObject* unwindObject, bool runPendingWork, bool tryOnly);
    static void leave(GC* gc, bool runPendingWork, GC* previousGC);
    static GC* GetCurrent();
    bool heldByCurrentThread() const;
    void callUnlocked(void (*fn)(void*), void* data);
    // What entering a collector does first: a requested collection, else a reap.
    void doPendingWork();
    // The abort clean-up: drops any mark, sweep or reap that was under way.
    void resetAfterAbort();

    // ---- Scratch stack --------------------------------------------------------------------
    void* stackAllocPush(size_t size, GCStackAllocFrame& frame);
    void stackAllocPop(const GCStackAllocFrame& frame);

    // ---- Parts ----------------------------------------------------------------------------
    GCHeap* heap() const { return heap_; }
    GCPolicyManager& policy() { return policy_; }
    const GCPolicyManager& policy() const { return policy_; }
    ZeroCountTable& zct() { return zct_; }
    GCPointerMap& weakRefMap() { return weakRefs_; }
    GCSizeClassAlloc* sizeClassAlloc(Family f, int cls) const { return allocs_[f][cls]; }
    GCLargeObjectAlloc* largeAlloc() const { return largeAlloc_; }
    void setHooks(GCHooks* hooks) {
        flushRuns();
        hooks_ = hooks ? hooks : &noHooks_;
    }
    GCHooks* hooks() const { return hooks_; }
    bool hasHooks() const { return hooks_ != &noHooks_; }
    void* core() const { return core_; }
    void setCore(void* core) { core_ = core; }
    uint64_t creationTicks() const { return creationTicks_; }
    double secondsSinceCreation() const;
    // Writes a "[mem]" line and, unless a dump is running, the heap's statistics dump.
    void gclog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // HeapCollectorStats
    size_t statsPagesOwned() const override { return policy_.pagesOwned(); }
    size_t statsBytesInUse() const override { return getBytesInUse(); }
    void dumpStats() override;

    // ---- Used by the allocators, roots and the reference-count table -------------------------
    void* allocBlock(size_t pages, uint8_t firstKind, bool zero, bool canFail);
    void freeBlock(void* block, size_t pages);
    uint8_t* allocBits(int sizeClass, size_t bytes);
    void freeBits(uint8_t* bits, int sizeClass);
    // Quick-list budget, in bytes.
    bool obtainQuickListBudget(size_t bytes);
    void returnQuickListBudget(size_t bytes) { quickListBudget_ += int64_t(bytes); }
    void addBlockToFree(GCBlock* b);
    void addLargeToFree(GCLargeBlock* b);
    void addRoot(GCRoot* root, bool stackMemory);
    void removeRoot(GCRoot* root);
    void neutralizeRootItem(GCRoot* root);
    void addObserver(GCObserver* o);
    void removeObserver(GCObserver* o);
    GCObserver* observers() const { return observers_; }
    uint8_t pageMapKind(const void* ptr) const {
        uintptr_t a = reinterpret_cast<uintptr_t>(ptr);
        if (a < memStart_ || a >= memEnd_)
            return kNonGCPage;
        uintptr_t off = a - arenaBase_;
        const uint8_t* page = pageMap_[off >> 26];
        if (!page)
            return kNonGCPage;
        return (page[(off >> 14) & 0xFFF] >> (((off >> 12) & 3) * 2)) & 3;
    }
    // Scans [start, end) word by word with interior pointers allowed, setting the
    // pin bit of every counted object found (the reap's stack scan).
    void pinRange(const void* start, const void* end);
    // Calls fn(arg, low, high) with the registers spilled and [low, high) the
    // part of the thread's stack in use.
    static void withStackRange(void (*fn)(void* arg, void* low, void* high), void* arg);
    void pinStackMemoryRoots();

private:
    friend class GCRoot;
    friend class GCWeakRef;

    // The collector of the process while it has exactly one, else null. A
    // second collector clears it before it makes any object, and it names
    // the remaining one again only once the other is gone.
    static inline std::atomic<GC*> only_{nullptr};
    // Enters the collector into the process's list first and leaves it last
    // (the first member), so that no object of it exists outside that span.
    struct Registration {
        explicit Registration(GC* gc);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        GC* gc;
    };
    friend class ZeroCountTable;
    friend class GCSizeClassAlloc;
    friend class GCLargeObjectAlloc;

    void* allocLarge(size_t size, int flags);
    void* allocDoubleSlow(double value);
    void setPageMap(void* start, size_t pages, uint8_t firstKind);
    void clearPageMap(void* start, size_t pages);
    uint8_t* pageMapEntryFor(uintptr_t a, bool create);

    // Marking internals
    void writeBarrierHit(const void* container);
    static void slotBarrierSlow(const void* slot);
    void markConservativeDepth(uintptr_t word, bool interior, int depth);
    void scanObject(void* object, int depth);
    bool pushLargeSentinel(void* object);
    void markItem(uintptr_t top);
    void scanRange(const char* start, size_t size, int kind, uintptr_t origin, bool interior, int depth);
    void scanWords(const char* start, size_t size, bool interior, int depth);
    void pushObject(void* object);
    void markRoots(bool drainAfterEach, bool dynamicPass);
    void drainMarkStack();
    void recoverFromOverflow();
    void moveBarrierStackToMarkStack();
    void scanStack();
    static void scanStackCallback(void* arg, void* low, void* high);
    void clearRootItems();
    void clearAllMarks();
    void sweep(int reportType);
    void finalSweep();
    // The observers, before a sweep (in the presweep state) and after it.
    void notifyBeforeSweep();
    void notifyAfterSweep();
    void freeCollectedBlocks(size_t& pagesReturned);
    void setMarking(bool on);
    void setPresweep(bool on);
    void forEachAllocator(void (*fn)(GCSizeClassAlloc*, void*), void* arg);
    void coalesceAllQuickLists();

    struct StackSegment;

    Registration registration_{this};
    GCAllocRun doubleRun_;
    GCSizeClassAlloc* doubleAlloc_ = nullptr;
    GCHeap* heap_;
    GCConfig config_;
    bool disabled_;
    bool greedy_;
    bool incremental_;
    bool drc_;
    bool incrementalValidation_;
    // Collections the budget starts keep emptied blocks for the next cycle;
    // one asked for (an explicit call, a memory request) returns them all.
    bool budgetCollection_ = false;
    bool explicitCollection_ = false;
    GCPolicyManager policy_;
    uint64_t creationTicks_;
    size_t external_[2] = {0, 0};

    // Entry lock: a spin lock with an owner thread and an entry count.
    SpinLock lock_;
    std::atomic<uintptr_t> owner_{0};
    int entryCount_ = 0;
    AbortUnwindObject* enterObject_ = nullptr;
    void* stackEnter_ = nullptr;

    GCWeakRef* emptyWeakRef_ = nullptr;
    GCPointerMap weakRefs_;

    bool marking_ = false;
    bool sweeping_ = false;
    bool destroying_ = false;
    bool markStackOverflow_ = false;
    bool presweep_ = false;
    int markerActive_ = 0;
    int exactScanDepth_ = 0; // objects scanned at once by markExact on a full mark stack
    GCMarkStack markStack_;
    GCMarkStack barrierStack_;

    uintptr_t arenaBase_;
    uintptr_t memStart_ = ~uintptr_t(0);
    uintptr_t memEnd_ = 0;
    uint8_t* pageMap_[kPageMapPages] = {};

    GCSizeClassAlloc* allocs_[kNumFamilies][kNumSizeClasses] = {};
    GCLargeObjectAlloc* largeAlloc_ = nullptr;

    uint8_t* bitsFreeLists_[kNumSizeClasses] = {};
    char* bitsNext_ = nullptr;
    char* bitsTop_ = nullptr;
    void* bitsPages_ = nullptr; // chain of mark-byte pages, through their first word

    int64_t quickListBudget_ = 0x1E0000;
    int quickListRoundRobin_ = 0;
    uint8_t sweepParity_ = 0;
    GCBlock* blocksToFree_ = nullptr;
    GCLargeBlock* largeToFree_ = nullptr;

    GCRoot* roots_ = nullptr;
    GCRoot* stackRoots_ = nullptr;
    SpinLock rootLock_;
    GCObserver* observers_ = nullptr;
    ZeroCountTable zct_;

    StackSegment* stackSegment_ = nullptr;

    GCHooks noHooks_;
    GCHooks* hooks_ = &noHooks_;
    void* core_ = nullptr;

    // Statistics
    int sweeps_ = 0;
    int markIncrements_ = 0;
    int markIncrementsAtStart_ = 0;
    size_t sweepStartPages_ = 0;
    size_t pagesReturnedInSweep_ = 0;
    void* lowestStackSeen_ = nullptr;
    int overflowRecoveries_ = 0;

    static std::atomic<int> anyMarking_;
    static std::atomic<int> anyPresweep_;
};

// Enters a collector for the lifetime of the scope (takes its lock and makes it
// the thread's current collector); registered for out-of-memory unwinding.
class GCScopedEnter : public AbortUnwindObject {
public:
    enum Mode { kNormal = 0, kTryOnly = 1 };
    explicit GCScopedEnter(GC* gc, int mode = kNormal);
    ~GCScopedEnter() override;
    void unwind() override;
    bool entered() const { return entered_ != nullptr; }

private:
    GC* entered_ = nullptr;
    GC* previous_ = nullptr;
};

} // namespace QzGC

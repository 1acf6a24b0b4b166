// Sweeping, weak references and the collection driver.
#include "gc/GC.h"

#include "gc/GCAlloc.h"
#include "gc/GCLargeAlloc.h"
#include "gc/GCObject.h"
#include "gc/GCObserver.h"
#include "gc/GCWeakRef.h"
#include "gc/PerformanceCounter.h"

#include <new>

namespace QzGC {

// ---- Weak references ------------------------------------------------------------------

GCWeakRef* GC::getWeakRef(const void* object) {
    if (!object)
        return emptyWeakRef_;
    if (GCWeakRef* wr = static_cast<GCWeakRef*>(const_cast<void*>(weakRefs_.get(object))))
        return wr;
    // During a sweep an unmarked object is about to be freed, so a new weak reference would be
    // left with a dead referent. The caller gets emptyWeakRef_ instead, as for null or when the
    // table can't take the entry.
    if (sweeping_ && !IsMarked(object))
        return emptyWeakRef_;
    void* mem = alloc(sizeof(GCWeakRef), 0);
    GCWeakRef* wr = ::new (mem) GCWeakRef(object);
    if (!weakRefs_.put(object, wr)) {
        free(mem);
        return emptyWeakRef_;
    }
    markByteOf(object) |= kHasWeakRef;
    return wr;
}

// The sweeps pass allowShrink as false because they are walking weakRefs_ at the time. The weak
// reference object itself stays and reads null for whoever still holds it.
void GC::clearWeakRef(const void* object, bool allowShrink) {
    if (GCWeakRef* wr = static_cast<GCWeakRef*>(const_cast<void*>(weakRefs_.remove(object, allowShrink))))
        wr->referent_ = nullptr;
    markByteOf(object) &= uint8_t(~kHasWeakRef);
}

void* GCWeakRef::getDuringPresweep() {
    if (referent_) {
        // The referent is marked, not just returned, because the caller may keep it. The drain
        // that follows the observers in sweep then marks what the referent points to.
        GC* gc = GC::GetGC(this);
        if (gc->presweeping() && !GC::IsMarked(referent_))
            gc->markExact(referent_);
    }
    return referent_;
}

// ---- Sweeping ----------------------------------------------------------------------------

void GC::forEachAllocator(void (*fn)(GCSizeClassAlloc*, void*), void* arg) {
    static const Family order[kNumFamilies] = {kFamilyRC, kFamilyPointers, kFamilyPointersFinalized, kFamilyOpaque,
                                               kFamilyOpaqueFinalized};
    for (int cls = 0; cls < kNumSizeClasses; cls++) {
        for (Family f : order)
            fn(allocs_[f][cls], arg);
    }
}

void GC::notifyBeforeSweep() {
    setPresweep(true);
    for (GCObserver* o = observers_; o;) {
        GCObserver* next = o->next_;
        o->beforeSweep();
        o = next;
    }
    setPresweep(false);
}

void GC::notifyAfterSweep() {
    for (GCObserver* o = observers_; o;) {
        GCObserver* next = o->next_;
        o->afterSweep();
        o = next;
    }
}

void GC::sweep(int reportType) {
    if (heap_->config().gcstats)
        gclog("[mem] sweep-start\n");
    hooks_->spanBegin(".gc.Sweep");
    coalesceAllQuickLists();
    sweeping_ = true;
    hooks_->fakeFrameBegin("[sweep]");
    sweeps_++;
    sweepStartPages_ = heap_->getUsedHeapSize();

    notifyBeforeSweep();
    // Observers may have marked objects through weak references. What those objects point to must
    // be marked before anything is judged dead below.
    drainMarkStack();
    while (markStackOverflow_) {
        // The flag is cleared before recovery because recovery and the drain can overflow the mark
        // stack again; the loop ends after a round without overflow.
        markStackOverflow_ = false;
        recoverFromOverflow();
        drainMarkStack();
    }
    hooks_->sampleCheck();

    // Weak references: a live referent keeps its weak reference alive too.
    weakRefs_.forEach([this](const void* key, const void* value) {
        // A weak reference is a collected object too, and its table entry alone doesn't mark it.
        // Without this mark the allocators below would free it while the entry still pointed to
        // it.
        if (IsMarked(key))
            markByteOf(value) |= kMarked;
        else
            clearWeakRef(key, false);
    });
    weakRefs_.maybeShrink();

    forEachAllocator(
        [](GCSizeClassAlloc* a, void* gc) {
            a->sweep();
            a->sweptThisSweep = true;
            static_cast<GC*>(gc)->hooks_->sampleCheck();
        },
        this);
    largeAlloc_->sweep();

    sweepParity_ ^= 1;
    forEachAllocator([](GCSizeClassAlloc* a, void*) { a->sweptThisSweep = false; }, nullptr);
    largeAlloc_->swept = false;

    size_t pagesReturned = 0;
    freeCollectedBlocks(pagesReturned);
    if (heap_->config().eagerSweeping)
        finishLazySweep();
    heap_->decommitFreePages();

    sweeping_ = false;
    setMarking(false);
    hooks_->fakeFrameEnd();
    hooks_->spanEnd(".gc.Sweep");
    notifyAfterSweep();
    policy_.signal(reportType == GCPolicyManager::kEndFinalizeAndSweepNoShrink
                       ? GCPolicyManager::kEndFinalizeAndSweepNoShrink
                       : GCPolicyManager::kEndFinalizeAndSweep);
    pagesReturnedInSweep_ = pagesReturned;
    if (heap_->config().gcstats) {
        // Pages returned by the sweep also lower the heap's pages in use; count
        // each page once.
        size_t now = heap_->getUsedHeapSize();
        // With 500 pages at the start, 460 now and 25 returned by the sweep, drop is 40 and the
        // log says 40 pages, 160 kb. A heap that grew meanwhile gives a drop of 0 instead of
        // wrapping around.
        size_t drop = sweepStartPages_ > now ? sweepStartPages_ - now : 0;
        size_t pages = drop > pagesReturned ? drop : pagesReturned;
        double millis = double(performanceCounter() - policy_.lastFinalScanStart()) * 1000.0 /
                        double(performanceFrequency());
        gclog("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n", sweeps_, int(pages),
              int(pages * 4), millis, secondsSinceCreation());
    }
}

void GC::finishLazySweep() {
    hooks_->spanBegin(".gc.Sweep");
    coalesceAllQuickLists();
    for (auto& family : allocs_) {
        for (GCSizeClassAlloc* a : family)
            a->finishLazySweep();
    }
    hooks_->spanEnd(".gc.Sweep");
}

void GC::clearAllMarks() {
    coalesceAllQuickLists();
    for (auto& family : allocs_) {
        for (GCSizeClassAlloc* a : family) {
            // Blocks still waiting from the last sweep need their marks to tell live objects from
            // dead ones, so they are finished before the marks go.
            a->finishLazySweep();
            a->clearMarks();
        }
    }
    largeAlloc_->clearMarks();
    markStackOverflow_ = false;
}

void GC::finalSweep() {
    clearRootItems();
    // Leftover mark work is thrown away; the drain in sweep would otherwise mark objects that are
    // meant to die here.
    markStack_.clear();
    barrierStack_.clear();
    clearAllMarks();
    setMarking(true);
    if (heap_->allocationHooks()) {
        // Whoever hooks allocation hears of every object's end, as in any sweep.
        sweep(GCPolicyManager::kEndFinalizeAndSweep);
        finishLazySweep();
        return;
    }
    // Every object dies and the blocks go back to the heap whole right after:
    // the finalizers run (their effects may be seen: files flushed,
    // connections closed), the free lists and block lists are not rebuilt.
    hooks_->spanBegin(".gc.Sweep");
    sweeping_ = true;
    notifyBeforeSweep();
    // No mark is checked: all entries go before the finalizers run, so a finalizer that reads a
    // weak reference gets null.
    weakRefs_.forEach([this](const void* key, const void*) { clearWeakRef(key, false); });
    forEachAllocator([](GCSizeClassAlloc* a, void*) { a->finalizeAll(); }, nullptr);
    largeAlloc_->sweep();
    size_t pagesReturned = 0;
    freeCollectedBlocks(pagesReturned);
    sweeping_ = false;
    setMarking(false);
    notifyAfterSweep();
    hooks_->spanEnd(".gc.Sweep");
}

// ---- The driver -----------------------------------------------------------------------------

void GC::Collect(bool scanStack, int reportType) {
    // A finalizer or observer that asks for a collection in the middle of a sweep ends up here, as
    // does a call made during marking work or reaping.
    if (disabled_ || markerActive_ > 0 || sweeping_ || zct_.reaping())
        return;
    hooks_->spanBegin(".gc.Collect");
    zct_.reap(scanStack);
    explicitCollection_ = !budgetCollection_;
    if (!marking_)
        startIncrementalMark();
    finishIncrementalMark(scanStack, reportType);
    finishLazySweep();
    // Just the non-incremental path of CollectionWork sets budgetCollection_, so its collections
    // keep their spare blocks, while one from collectIfImminent counts as explicit and releases
    // them.
    if (explicitCollection_)
        forEachAllocator([](GCSizeClassAlloc* a, void*) { a->releaseSpareBlocks(); }, nullptr);
    explicitCollection_ = false;
    policy_.collectionRequested = false;
    hooks_->spanEnd(".gc.Collect");
}

void GC::CollectionWork() {
    if (disabled_)
        return;
    // The policy reads the budget: it must not include charges made ahead.
    flushRuns();
    if (!incremental_) {
        budgetCollection_ = true;
        Collect(true, GCPolicyManager::kEndFinalizeAndSweep);
        budgetCollection_ = false;
        return;
    }
    if (sweeping_ || zct_.reaping() || markerActive_ > 0)
        return;
    hooks_->spanBegin(".gc.CollectionWork");
    // In incremental mode one call does one step: begin marking, mark some more, or finish and
    // sweep once the policy sees the end of the cycle.
    if (!marking_)
        startIncrementalMark();
    else if (policy_.queryEndOfCollectionCycle())
        finishIncrementalMark(true, GCPolicyManager::kEndFinalizeAndSweep);
    else
        incrementalMark();
    hooks_->spanEnd(".gc.CollectionWork");
}

void GC::collectIfImminent(double threshold) {
    // The threshold is held between 0.25 and 1.0: with 0.1 a collection still waits until more
    // than a quarter of the cycle is used, and 3.0 acts as 1.0.
    if (threshold < 0.25)
        threshold = 0.25;
    if (threshold > 1.0)
        threshold = 1.0;
    flushRuns();
    if (policy_.usedShareOfCycle() > threshold)
        Collect(true, GCPolicyManager::kEndFinalizeAndSweepNoShrink);
}

} // namespace QzGC

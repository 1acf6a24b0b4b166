// Marking: the mark stack items, conservative and exact tracing, roots, the
// stack scan, the write barriers and the incremental driver of a cycle.
#include "gc/GC.h"

#include "gc/FakeStack.h"
#include "gc/GCAlloc.h"
#include "gc/GCLargeAlloc.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "gc/PerformanceCounter.h"
#include "gc/VMPI.h"

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define QZGC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZGC_ASAN 1
#endif
#endif
#if QZGC_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace QzGC {

namespace {

// Tags of multi-word mark stack items (kind x 4 + 2).
enum : uintptr_t {
    kTagExactContinuation = 6,
    kTagStackRange = 10,
    kTagLargeRange = 14,
    kTagRootRange = 18,
    kTagRootSentinel = 22,
    kTagLargeSentinel = 26,
};

// Collectors that are marking; the slot barrier looks its container up in them.
SpinLock s_markingLock;
constexpr int kMaxMarkingCollectors = 64;
GC* s_marking[kMaxMarkingCollectors];

thread_local void* t_stackBase = nullptr;

void* stackBase() {
    if (!t_stackBase)
        t_stackBase = currentThreadStackBase();
    return t_stackBase;
}

} // namespace

void GC::setMarking(bool on) {
    if (on == marking_)
        return;
    marking_ = on;
    SpinLockGuard g(s_markingLock);
    if (on) {
        for (GC*& slot : s_marking) {
            if (!slot) {
                slot = this;
                break;
            }
        }
        anyMarking_.fetch_add(1, std::memory_order_relaxed);
    } else {
        for (GC*& slot : s_marking) {
            if (slot == this)
                slot = nullptr;
        }
        anyMarking_.fetch_sub(1, std::memory_order_relaxed);
    }
}

// ---- Barriers -----------------------------------------------------------------------

void GC::writeBarrierHit(const void* container) {
    if (!marking_ || sweeping_)
        return; // during the sweep a black container simply stays black
    uint8_t& m = markByteOf(container);
    if ((m & kFreeItem) != kMarked)
        return; // grey, white or free: nothing to do
    m = uint8_t((m & ~kMarked) | kQueued);
    uintptr_t w = reinterpret_cast<uintptr_t>(container);
    if (!barrierStack_.push1(w) && !markStack_.push1(w)) {
        m &= uint8_t(~kQueued);
        markStackOverflow_ = true;
    }
}

void GC::slotBarrierSlow(const void* slot) {
    GC* gc = GetCurrent();
    if (!gc || !gc->marking_ || gc->pageMapKind(slot) == kNonGCPage) {
        gc = nullptr;
        SpinLockGuard g(s_markingLock);
        for (GC* c : s_marking) {
            if (c && c->pageMapKind(slot) != kNonGCPage) {
                gc = c;
                break;
            }
        }
    }
    if (!gc)
        return;
    if (void* container = gc->findObjectStart(slot))
        gc->writeBarrierHit(container);
}

void GC::writeBarrierRC(const void* container, const void* slot, const void* value) {
    const void* old = *static_cast<const void* const*>(slot);
    incrementRefOf(value);
    writeBarrier(container, slot, value);
    decrementRefOf(old);
}

void GC::writeBarrierSlotRC(const void* slot, const void* value) {
    const void* old = *static_cast<const void* const*>(slot);
    incrementRefOf(value);
    writeBarrierSlot(slot, value);
    decrementRefOf(old);
}

void GC::clearSlotRC(const void* slot) {
    const void** s = static_cast<const void**>(const_cast<void*>(slot));
    const void* old = *s;
    *s = nullptr;
    decrementRefOf(old);
}

void GC::writeBarrierForAddress(const void* address) {
    if (!marking_)
        return;
    if (void* container = findObjectStart(address))
        writeBarrierHit(container);
}

void GC::movePointersWithinBlock(void* container, size_t dstOffset, size_t srcOffset, size_t count,
                                 bool zeroVacated) {
    if (dstOffset == srcOffset || count == 0)
        return;
    char* base = static_cast<char*>(container);
    size_t bytes = count * sizeof(void*);
    std::memmove(base + dstOffset, base + srcOffset, bytes);
    if (zeroVacated) {
        if (dstOffset > srcOffset) {
            size_t n = std::min(bytes, dstOffset - srcOffset);
            std::memset(base + srcOffset, 0, n);
        } else {
            size_t gap = srcOffset - dstOffset;
            size_t n = std::min(bytes, gap);
            std::memset(base + srcOffset + bytes - n, 0, n);
        }
    }
    // Objects this large are scanned in pieces; a moved pointer could land in
    // a piece that was already scanned.
    if (Size(container) > kLargestSmallAlloc)
        writeBarrierForAddress(container);
}

void GC::reversePointersWithinBlock(void* container, size_t offset, size_t count) {
    if (count < 2)
        return;
    void** p = reinterpret_cast<void**>(static_cast<char*>(container) + offset);
    std::reverse(p, p + count);
    if (Size(container) > kLargestSmallAlloc)
        writeBarrierForAddress(container);
}

// ---- Tracing ---------------------------------------------------------------------------

void GC::markExact(const void* object) {
    if (!object || pageMapKind(object) == kNonGCPage)
        return;
    uint8_t& m = markByteOf(object);
    if (m & kFreeItem)
        return;
    if (!blockHeaderOf(object)->containsPointers) {
        m |= kMarked;
        policy_.signalMarkWork(Size(object));
        return;
    }
    m |= kQueued;
    if (markStack_.push1(reinterpret_cast<uintptr_t>(object)))
        return;
    // The mark stack cannot grow (the heap is at its bound). Scan the object
    // now, as the conservative marker does, while the recursion budget
    // lasts: left white, every object a tracer names past the stack's room
    // would wait for the overflow recovery, which then marks only a stack's
    // worth of them per pass over the whole heap (a root naming a million
    // objects never finished). Past the budget the object is left white.
    if (exactScanDepth_ < kMaxRecursion) {
        exactScanDepth_++;
        scanObject(const_cast<void*>(object), exactScanDepth_);
        exactScanDepth_--;
        return;
    }
    m &= uint8_t(~kQueued);
    markStackOverflow_ = true;
}

void GC::markAtom(uintptr_t atom) {
    switch (atom & 7) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        markExact(reinterpret_cast<const void*>(atom & ~uintptr_t(7)));
        break;
    default:
        break;
    }
}

void GC::pushObject(void* object) {
    uint8_t& m = markByteOf(object);
    m |= kQueued;
    if (!markStack_.push1(reinterpret_cast<uintptr_t>(object))) {
        m &= uint8_t(~kQueued);
        markStackOverflow_ = true;
    }
}

void GC::markConservativeDepth(uintptr_t word, bool interior, int depth) {
    uint8_t kind = pageMapKind(reinterpret_cast<void*>(word));
    if (kind == kNonGCPage)
        return;
    void* object;
    bool large;
    if (kind == kGCSmallPage) {
        GCBlock* b = reinterpret_cast<GCBlock*>(word & ~kGCPageMask);
        uintptr_t a = interior ? word : (word & ~uintptr_t(7));
        if (a < reinterpret_cast<uintptr_t>(b->firstItem))
            return;
        GCSizeClassAlloc* al = static_cast<GCSizeClassAlloc*>(b->alloc);
        char* item = al->itemAt(b, al->itemIndex(b, a));
        if (!interior && reinterpret_cast<uintptr_t>(item) != a)
            return;
        object = item;
        large = false;
    } else {
        uintptr_t page = word & ~kGCPageMask;
        if (kind == kGCLargeContinuation) {
            if (!interior)
                return;
            while (pageMapKind(reinterpret_cast<void*>(page)) == kGCLargeContinuation)
                page -= kGCPageSize;
            if (pageMapKind(reinterpret_cast<void*>(page)) != kGCLargeFirst)
                return;
        }
        object = reinterpret_cast<GCLargeBlock*>(page)->object();
        if (!interior && (word & ~uintptr_t(7)) != reinterpret_cast<uintptr_t>(object))
            return;
        large = true;
    }
    uint8_t& m = markByteOf(object);
    if (m & kFreeItem)
        return; // grey, black or free
    GCBlockHeader* h = blockHeaderOf(object);
    if (!h->containsPointers) {
        m |= kMarked;
        policy_.signalMarkWork(h->size);
        return;
    }
    if (!large && depth < kMaxRecursion)
        scanObject(object, depth + 1);
    else
        pushObject(object);
}

void GC::markConservativeRange(const void* start, size_t size) {
    uintptr_t s = (reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t(7);
    uintptr_t e = (reinterpret_cast<uintptr_t>(start) + size) & ~uintptr_t(7);
    if (e > s)
        scanRange(reinterpret_cast<const char*>(s), e - s, int(kTagStackRange), 0, false, 0);
}

// Reads arbitrary words (stack frames with poisoned red zones among them).
__attribute__((no_sanitize_address)) void GC::scanWords(const char* start, size_t size, bool interior, int depth) {
    const uintptr_t* p = reinterpret_cast<const uintptr_t*>(start);
    const uintptr_t* end = p + size / sizeof(uintptr_t);
    uintptr_t lo = memStart_;
    uintptr_t hi = memEnd_;
    for (; p < end; p++) {
        uintptr_t w = *p;
        if (w >= lo && w < hi)
            markConservativeDepth(w, interior, depth);
    }
}

void GC::scanRange(const char* start, size_t size, int kind, uintptr_t origin, bool interior, int depth) {
    if (size > kMarkPieceSize) {
        // The rest goes on the stack first, so a root's pending item always
        // sits right above its sentinel.
        uintptr_t item[4] = {origin | 1, (size - kMarkPieceSize) | 3,
                             reinterpret_cast<uintptr_t>(start + kMarkPieceSize) | 3, uintptr_t(kind)};
        bool pushed = markStack_.push(item, 4);
        if (!pushed)
            markStackOverflow_ = true;
        if (kind == int(kTagRootRange))
            reinterpret_cast<GCRoot*>(origin)->markStackItem_ = pushed ? markStack_.lastItem(4) : nullptr;
        size = kMarkPieceSize;
    } else if (kind == int(kTagRootRange)) {
        reinterpret_cast<GCRoot*>(origin)->markStackItem_ = nullptr;
    }
    scanWords(start, size, interior, depth);
}

// Marks a large object as being scanned in pieces, which defers its explicit
// free until its sentinel is popped. An object rescanned while an older scan
// is pending (re-greyed by a barrier that fell back to the mark stack, or
// visited by the overflow recovery) keeps that older sentinel: it lies below
// everything pushed now, so it is popped last. A second sentinel would be
// popped first and end the deferral while the older pieces still wait.
bool GC::pushLargeSentinel(void* object) {
    GCLargeBlock* lb = GCLargeObjectAlloc::blockOf(object);
    if (lb->largeFlags & kScannedInPieces)
        return true;
    uintptr_t sentinel[2] = {reinterpret_cast<uintptr_t>(object) | 1, kTagLargeSentinel};
    if (!markStack_.push(sentinel, 2))
        return false;
    lb->largeFlags |= kScannedInPieces;
    return true;
}

void GC::scanObject(void* object, int depth) {
    uint8_t& m = markByteOf(object);
    m = uint8_t((m & ~kQueued) | kMarked);
    GCBlockHeader* h = blockHeaderOf(object);
    size_t size = h->size;
    policy_.signalMarkWork(size);
    if (!h->containsPointers)
        return;
    bool large = h->bitsShift == 12;
    // An exact object whose constructor has not yet installed its virtual
    // table is scanned conservatively instead.
    if ((m & kExactlyTraced) && *static_cast<void**>(object) != nullptr) {
        GCTraceableBase* t = static_cast<GCTraceableBase*>(object);
        if (!t->gcTrace(this, 0))
            return;
        if (!large) {
            for (size_t cursor = 1; t->gcTrace(this, cursor); cursor++) {
            }
            return;
        }
        uintptr_t cont[3] = {1 * 4 + 1, reinterpret_cast<uintptr_t>(object) | 3, kTagExactContinuation};
        if (!pushLargeSentinel(object) || !markStack_.push(cont, 3))
            markStackOverflow_ = true;
        return;
    }
    if (large) {
        if (size > kMarkPieceSize && !pushLargeSentinel(object)) {
            // Without a sentinel the rest may not wait on the stack (a free
            // would not be deferred); the overflow recovery rescans it.
            markStackOverflow_ = true;
            return;
        }
        scanRange(static_cast<const char*>(object), size, int(kTagLargeRange), reinterpret_cast<uintptr_t>(object),
                  false, depth);
        return;
    }
    scanWords(static_cast<const char*>(object), size, false, depth);
}

void GC::markItem(uintptr_t top) {
    if ((top & 3) == 0) {
        uintptr_t w;
        markStack_.pop(&w, 1);
        void* object = reinterpret_cast<void*>(w);
        if ((markByteOf(object) & kFreeItem) == kFreeItem)
            return;
        scanObject(object, 0);
        return;
    }
    uintptr_t w[4];
    switch (top) {
    case kTagExactContinuation: {
        markStack_.pop(w, 3);
        size_t cursor = w[0] >> 2;
        void* object = reinterpret_cast<void*>(w[1] & ~uintptr_t(3));
        uintptr_t next[3] = {(cursor + 1) * 4 + 1, w[1], kTagExactContinuation};
        uintptr_t* slot = nullptr;
        if (markStack_.push(next, 3))
            slot = markStack_.lastItem(3);
        else
            markStackOverflow_ = true;
        bool more = static_cast<GCTraceableBase*>(object)->gcTrace(this, cursor);
        if (!more && slot) {
            for (int i = 0; i < 3; i++)
                slot[i] = markStack_.deadItem();
        }
        break;
    }
    case kTagStackRange:
    case kTagLargeRange:
    case kTagRootRange: {
        markStack_.pop(w, 4);
        uintptr_t origin = w[0] & ~uintptr_t(3);
        size_t size = w[1] & ~uintptr_t(3);
        const char* start = reinterpret_cast<const char*>(w[2] & ~uintptr_t(3));
        scanRange(start, size, int(top), origin, top == kTagStackRange, 0);
        break;
    }
    case kTagRootSentinel: {
        markStack_.pop(w, 2);
        GCRoot* root = reinterpret_cast<GCRoot*>(w[0] & ~uintptr_t(3));
        root->markStackItem_ = nullptr;
        root->markStackSentinel_ = nullptr;
        break;
    }
    case kTagLargeSentinel: {
        markStack_.pop(w, 2);
        GCLargeObjectAlloc::blockOf(reinterpret_cast<void*>(w[0] & ~uintptr_t(3)))->largeFlags &=
            uint8_t(~kScannedInPieces);
        break;
    }
    default:
        markStack_.pop(w, 1); // not an item: drop the word
        break;
    }
}

void GC::drainMarkStack() {
    markerActive_++;
    for (uintptr_t top; (top = markStack_.peek()) != 0;)
        markItem(top);
    markerActive_--;
}

void GC::markRoots(bool drainAfterEach, bool dynamicPass) {
    SpinLockGuard g(rootLock_);
    markerActive_++;
    if (!dynamicPass)
        markExact(emptyWeakRef_);
    for (GCRoot* list : {roots_, stackRoots_}) {
        for (GCRoot* r = list; r; r = r->next_) {
            if (r->isDynamic() != dynamicPass)
                continue;
            if (r->isExact()) {
                for (size_t cursor = 0; r->traceRefs(this, cursor); cursor++) {
                }
            } else if (r->object_) {
                uintptr_t s = (reinterpret_cast<uintptr_t>(r->object_) + 7) & ~uintptr_t(7);
                uintptr_t e = (reinterpret_cast<uintptr_t>(r->object_) + r->byteCount()) & ~uintptr_t(7);
                if (e > s) {
                    size_t size = e - s;
                    if (size > kMarkPieceSize) {
                        neutralizeRootItem(r);
                        uintptr_t sentinel[2] = {reinterpret_cast<uintptr_t>(r) | 1, kTagRootSentinel};
                        if (markStack_.push(sentinel, 2))
                            r->markStackSentinel_ = markStack_.lastItem(2);
                        else
                            markStackOverflow_ = true;
                    }
                    scanRange(reinterpret_cast<const char*>(s), size, int(kTagRootRange),
                              reinterpret_cast<uintptr_t>(r), false, 0);
                }
            }
            if (drainAfterEach)
                drainMarkStack();
        }
    }
    markerActive_--;
}

void GC::recoverFromOverflow() {
    overflowRecoveries_++;
    markerActive_++;
    markRoots(true, false);
    markRoots(true, true);
    struct Ctx {
        GC* gc;
    } ctx{this};
    auto rescan = [](void* arg, void* object) {
        GC* gc = static_cast<Ctx*>(arg)->gc;
        gc->scanObject(object, 0);
        gc->drainMarkStack();
    };
    for (auto& family : allocs_) {
        for (GCSizeClassAlloc* a : family) {
            if (a->containsPointers())
                a->forEachMarked(rescan, &ctx);
        }
    }
    largeAlloc_->forEachMarked(rescan, &ctx);
    markerActive_--;
}

void GC::moveBarrierStackToMarkStack() { markStack_.transferAllFrom(barrierStack_); }

// ---- The stack ----------------------------------------------------------------------------

namespace {
// The frame address, not a local's: under the sanitizer's use-after-return
// detection locals live in fake frames far from the thread's stack.
__attribute__((noinline, no_sanitize_address)) void callWithLow(void (*fn)(void*, void*, void*), void* arg,
                                                                void* high) {
    void* low = __builtin_frame_address(0);
    low = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(low) & ~uintptr_t(7));
    fn(arg, low, high);
    asm volatile("" : : : "memory");
}
} // namespace

// Uninstrumented, so that the register spill below lies in this real frame.
__attribute__((noinline, no_sanitize_address)) void GC::withStackRange(void (*fn)(void* arg, void* low, void* high), void* arg) {
    // Callee-saved registers may hold the only copy of a pointer; spill them
    // into this frame explicitly (a jmp_buf mangles some of them).
    volatile uintptr_t regs[16] = {};
#if defined(__x86_64__)
    asm volatile("movq %%rbx, 0(%0)\n\t"
                 "movq %%rbp, 8(%0)\n\t"
                 "movq %%r12, 16(%0)\n\t"
                 "movq %%r13, 24(%0)\n\t"
                 "movq %%r14, 32(%0)\n\t"
                 "movq %%r15, 40(%0)\n\t"
                 :
                 : "r"(regs)
                 : "memory");
#elif defined(__aarch64__)
    asm volatile("stp x19, x20, [%0, #0]\n\t"
                 "stp x21, x22, [%0, #16]\n\t"
                 "stp x23, x24, [%0, #32]\n\t"
                 "stp x25, x26, [%0, #48]\n\t"
                 "stp x27, x28, [%0, #64]\n\t"
                 "stp x29, x30, [%0, #80]\n\t"
                 :
                 : "r"(regs)
                 : "memory");
#else
    __builtin_unwind_init();
#endif
    callWithLow(fn, arg, stackBase());
    asm volatile("" : : "r"(regs) : "memory");
}

__attribute__((no_sanitize_address)) void forEachFakeFrame(const void* low, const void* high,
                                                          void (*fn)(void* arg, void* low, void* high), void* arg) {
#if QZGC_ASAN
    // With use-after-return detection the sanitizer moves instrumented
    // frames' locals to fake frames of its own; a live fake frame's address
    // stays in its function's real frame (or a register spilled below it),
    // so every word of the real stack is asked whether it points into one.
    void* fake = __asan_get_current_fake_stack();
    if (!fake)
        return;
    constexpr int kSeen = 512;
    void* seen[kSeen];
    int seenCount = 0;
    const uintptr_t* p = static_cast<const uintptr_t*>(low);
    const uintptr_t* e = static_cast<const uintptr_t*>(high);
    for (; p < e; p++) {
        void* beg = nullptr;
        void* end = nullptr;
        if (!__asan_addr_is_in_fake_stack(fake, reinterpret_cast<void*>(*p), &beg, &end) || !beg)
            continue;
        // Frames are usually named by several words; scanning one twice is
        // harmless, only slower, so a full list just stops remembering.
        bool again = false;
        for (int i = 0; i < seenCount && !again; i++)
            again = seen[i] == beg;
        if (again)
            continue;
        if (seenCount < kSeen)
            seen[seenCount++] = beg;
        fn(arg, beg, end);
    }
#else
    (void)low;
    (void)high;
    (void)fn;
    (void)arg;
#endif
}

void GC::scanStackCallback(void* arg, void* low, void* high) {
    GC* gc = static_cast<GC*>(arg);
    if (!gc->lowestStackSeen_ || low < gc->lowestStackSeen_)
        gc->lowestStackSeen_ = low;
    auto scanPart = [](void* a, void* partLow, void* partHigh) {
        GC* g = static_cast<GC*>(a);
        uintptr_t s = reinterpret_cast<uintptr_t>(partLow);
        uintptr_t e = reinterpret_cast<uintptr_t>(partHigh) & ~uintptr_t(7);
        if (e > s) {
            uintptr_t item[4] = {1, (e - s) | 3, s | 3, kTagStackRange};
            if (!g->markStack_.push(item, 4))
                g->markStackOverflow_ = true;
        }
        g->drainMarkStack();
    };
    forEachFakeFrame(low, high, scanPart, gc);
    scanPart(gc, low, high);
}

void GC::scanStack() { withStackRange(scanStackCallback, this); }

// ---- Pins for the zero-count table ----------------------------------------------------------

__attribute__((no_sanitize_address)) void GC::pinRange(const void* start, const void* end) {
    const uintptr_t* p = reinterpret_cast<const uintptr_t*>((reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t(7));
    const uintptr_t* e = static_cast<const uintptr_t*>(end);
    for (; p < e; p++) {
        uintptr_t w = *p;
        if (w < memStart_ || w >= memEnd_)
            continue;
        uint8_t kind = pageMapKind(reinterpret_cast<void*>(w));
        if (kind == kNonGCPage)
            continue;
        if (kind == kGCSmallPage && !blockHeaderOf(reinterpret_cast<void*>(w))->rcObject)
            continue;
        void* object = findObjectStart(reinterpret_cast<void*>(w));
        if (!object || !blockHeaderOf(object)->rcObject || (markByteOf(object) & kFreeItem) == kFreeItem)
            continue;
        // Raw access: the object may be dead and finalized, waiting for its
        // block to be swept (its word is then 0).
        uint32_t* word = RCObject::compositeAt(object);
        if (*word != 0)
            *word |= RCObject::kPinned;
    }
}

void GC::pinStackMemoryRoots() {
    SpinLockGuard g(rootLock_);
    for (GCRoot* r = stackRoots_; r; r = r->next_) {
        if (r->object_)
            pinRange(r->object_, static_cast<const char*>(r->object_) + r->byteCount());
    }
}

// ---- The cycle ------------------------------------------------------------------------------

void GC::startIncrementalMark() {
    if (marking_ || disabled_)
        return;
    policy_.signal(GCPolicyManager::kStartStartIncrementalMark);
    markIncrementsAtStart_ = markIncrements_;
    finishLazySweep();
    setMarking(true);
    if (incremental_) {
        hooks_->spanBegin(".gc.Mark");
        markRoots(false, false);
        hooks_->spanEnd(".gc.Mark");
    }
    policy_.signal(GCPolicyManager::kEndStartIncrementalMark);
    if (incremental_)
        incrementalMark();
}

void GC::incrementalMark() {
    if (!marking_ || sweeping_ || markerActive_ > 0)
        return;
    double sliceMillis = policy_.incrementMillis();
    hooks_->spanBegin(".gc.Mark");
    hooks_->fakeFrameBegin("[mark]");
    auto refill = [this]() {
        if (markStack_.isEmpty() && barrierStack_.segmentsBelow() > 8)
            markStack_.transferOneSegmentFrom(barrierStack_);
    };
    refill();
    if (markStack_.isEmpty()) {
        policy_.signal(GCPolicyManager::kStartIncrementalMark);
        policy_.signal(GCPolicyManager::kEndIncrementalMark);
        hooks_->fakeFrameEnd();
        hooks_->spanEnd(".gc.Mark");
        return;
    }
    markerActive_++;
    policy_.signal(GCPolicyManager::kStartIncrementalMark);
    markIncrements_++;
    uint64_t freq = performanceFrequency();
    uint64_t start = performanceCounter();
    uint64_t deadline = start + uint64_t(sliceMillis * double(freq) / 1000.0);
    uint64_t objects0 = policy_.objectsMarkedInCycle();
    uint64_t bytes0 = policy_.bytesMarkedInCycle();
    for (;;) {
        refill();
        if (markStack_.isEmpty())
            break;
        for (int i = 0; i < 100; i++) {
            uintptr_t top = markStack_.peek();
            if (!top)
                break;
            markItem(top);
        }
        hooks_->sampleCheck();
        if (performanceCounter() >= deadline)
            break;
    }
    markerActive_--;
    policy_.signal(GCPolicyManager::kEndIncrementalMark);
    hooks_->fakeFrameEnd();
    hooks_->spanEnd(".gc.Mark");
    if (heap_->config().gcstats) {
        double millis = double(performanceCounter() - start) * 1000.0 / double(freq);
        uint64_t kb = (policy_.bytesMarkedInCycle() - bytes0) / 1024;
        gclog("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n", markIncrementsInCollection(),
              int(policy_.objectsMarkedInCycle() - objects0), int(kb), millis > 0 ? int(double(kb) / millis) : 0,
              millis, secondsSinceCreation());
    }
}

void GC::finishIncrementalMark(bool scanStackNow, int reportType) {
    if (zct_.reaping() || sweeping_)
        return;
    if (!marking_)
        startIncrementalMark();
    if (!marking_)
        return;
    markerActive_++;
    hooks_->spanBegin(".gc.Mark");
    drainMarkStack();
    while (markStackOverflow_) {
        markStackOverflow_ = false;
        recoverFromOverflow();
        moveBarrierStackToMarkStack();
        drainMarkStack();
    }
    policy_.signal(GCPolicyManager::kStartFinalRootAndStackScan);
    moveBarrierStackToMarkStack();
    markRoots(false, false);
    bool overflowed;
    do {
        markRoots(false, true);
        if (scanStackNow)
            scanStack();
        drainMarkStack();
        moveBarrierStackToMarkStack();
        drainMarkStack();
        overflowed = markStackOverflow_;
        if (overflowed) {
            markStackOverflow_ = false;
            recoverFromOverflow();
        }
    } while (overflowed);
    clearRootItems();
    markStack_.clear();
    barrierStack_.clear();
    zct_.releaseSpareBlocks();
    hooks_->spanEnd(".gc.Mark");
    policy_.signal(GCPolicyManager::kEndFinalRootAndStackScan);
    markerActive_--;
    policy_.signal(GCPolicyManager::kStartFinalizeAndSweep);
    sweep(reportType);
}

} // namespace QzGC

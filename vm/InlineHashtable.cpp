/*
 * Keeps atom keys and values as alternating words in one power-of-two block, probed from a slot
 * derived from the key. Key word 0 ends a probe, while undefined marks a removed entry that probes
 * walk over and the size still counts until a rehash. add goes through put, then grow and rehash
 * into a new block, which setStorage swaps in along with the flags packed into the pointer's low
 * bits. Enumeration adds two cache words behind the entries, where nextIndex leaves the position
 * that keyAt, valueAt and removeAt look up. Pointers into the block go stale on growth and on the
 * first enumeration.
 */
#include "vm/InlineHashtable.h"

#include "gc/GCAlloc.h"
#include "gc/GCHeap.h"

#include <bit>
#include <cstring>
#include <new>

namespace skarvel {

namespace {
constexpr uint32_t kTraceChunk = 1000; // atoms (500 entries) per marking step
}

void (*InlineHashtable::outOfMemoryHandler)(Toplevel* toplevel) = nullptr;

// True asks for another call with the next cursor. With 2048 traced words, cursors 0 and 1 mark
// 1000 each and return true; cursor 2 marks the last 48 and returns false. traced_ stops before
// the iteration cache, whose plain numbers must not be marked as atoms.
bool AtomStorage::gcTrace(QzGC::GC* gc, size_t cursor) {
    uint64_t start = uint64_t(cursor) * kTraceChunk;
    if (start >= traced_)
        return false;
    uint64_t end = start + kTraceChunk < traced_ ? start + kTraceChunk : traced_;
    Atom* a = atoms();
    for (uint64_t i = start; i < end; i++) {
        Atom w = a[i];
        // A non-enumerable string key reads as a namespace, an integer one as
        // a double: mark the key as it was stored.
        if (dontEnumKeys_ && (i & 1) == 0)
            w &= ~Atom(1);
        gc->markAtom(w);
    }
    return end < traced_;
}

// Call it while the old block is still installed, since the owner is copied from there. The
// capacity handed to the block leaves out the cache words. Zeroed memory is required: a zero key
// is an empty slot and a zero cache holds no position.
AtomStorage* InlineHashtable::newStorage(QzGC::GC* gc, uint32_t capacity, bool withCache) const {
    size_t words = size_t(capacity) + (withCache ? 2 : 0);
    void* mem = gc->alloc(sizeof(AtomStorage) + words * sizeof(Atom),
                          QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    const void* owner = storage() ? storage()->owner() : nullptr;
    return ::new (mem) AtomStorage(owner, capacity, dontEnumSupport());
}

void InlineHashtable::setStorage(AtomStorage* s, uint32_t capacity, uint32_t size) {
    // The deleted mark is dropped here, but the other two flags carry over, so callers set those
    // in atomsAndFlags_ beforehand.
    uintptr_t v = reinterpret_cast<uintptr_t>(s) | (atomsAndFlags_ & (kDontEnumSupport | kHasIterIndex));
    if (const void* owner = s ? s->owner() : nullptr)
        QzGC::GC::GetGC(s)->writeBarrier(owner, &atomsAndFlags_, reinterpret_cast<const void*>(v));
    else
        atomsAndFlags_ = v;
    // Stored plus one so that zero can mean no block: 16 atoms give 4 + 1 = 5, and capacity()
    // returns 1 << 4.
    uint32_t log = capacity ? uint32_t(std::countr_zero(capacity)) + 1 : 0;
    sizeAndCapacity_ = (size & kSizeMask) | (log << kLogCapShift);
}

// Probing wraps with a bit mask, so the count must be a power of two: 0 and 1 become 2, 5 becomes
// 8.
uint32_t InlineHashtable::entriesFor(uint32_t capacity) { return capacity < 2 ? 2 : std::bit_ceil(capacity); }

void InlineHashtable::initialize(QzGC::GC* gc, uint32_t capacity, const void* owner, bool dontEnumSupport) {
    if (storage())
        destroy();
    // Counted in entries: the largest accepted value gives 2^30 atoms, the most the five bits of
    // the log field can express.
    if (capacity > kMaxInitCapacity / 2)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    uint32_t atomCount = entriesFor(capacity) * 2;
    // Set after destroy, which clears the flags, and before setStorage, which keeps them.
    atomsAndFlags_ = dontEnumSupport ? uintptr_t(kDontEnumSupport) : 0;
    void* mem = gc->alloc(AtomStorage::bytesFor(atomCount),
                          QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    setStorage(::new (mem) AtomStorage(owner, atomCount, dontEnumSupport), atomCount, 0);
}

// Unlike initialize, this checks no size. A leftover nonzero key word in `mem` would be taken for
// an entry.
void InlineHashtable::initializeIn(void* mem, uint32_t capacity, const void* owner, bool dontEnumSupport) {
    if (storage())
        destroy();
    uint32_t atomCount = entriesFor(capacity) * 2;
    atomsAndFlags_ = dontEnumSupport ? uintptr_t(kDontEnumSupport) : 0;
    setStorage(::new (mem) AtomStorage(owner, atomCount, dontEnumSupport, true), atomCount, 0);
}

void InlineHashtable::traceStorage(QzGC::GC* gc) const {
    AtomStorage* s = storage();
    if (!s)
        return;
    if (!s->embedded()) {
        gc->markExact(s);
        return;
    }
    // Embedded blocks are small: one chunk of the block's tracer.
    for (size_t cursor = 0; s->gcTrace(gc, cursor); cursor++) {
    }
}

namespace {
// A block replaced by another one: a block of its own is freed; an embedded
// one stays in its owner, emptied (its entries moved on).
void releaseReplacedStorage(AtomStorage* old, uint32_t atoms) {
    // Neither path releases the atoms: they were copied as raw words, so their counts passed to
    // the new block.
    if (old->embedded())
        std::memset(static_cast<void*>(old->atoms()), 0, size_t(atoms) * sizeof(Atom));
    else
        QzGC::GC::Free(old);
}
} // namespace

// Leaves the table uninitialized, without don't-enumerate support; adds_ alone runs on.
[[gnu::hot]] void InlineHashtable::destroy() {
    AtomStorage* s = storage();
    if (!s)
        return;
    Atom* a = s->atoms();
    uint32_t cap = capacity();
    Atom mask = keyMask();
    for (uint32_t i = 0; i < cap; i += 2) {
        // Empty and deleted entries hold no counted atom (a table of a dead
        // object literal is mostly empty).
        Atom k = a[i];
        if (k == 0 || k == undefinedAtom)
            continue;
        // The don't-enumerate bit alters the atom's kind, so it is cleared before the release
        // reads the word.
        a[i] = k & mask;
        releaseAtomSlot(a + i);
        releaseAtomSlot(a + i + 1);
    }
    atomsAndFlags_ = 0;
    sizeAndCapacity_ = 0;
    if (!s->embedded())
        QzGC::freeItemStart(s);
}

size_t InlineHashtable::storageBytes() const {
    AtomStorage* s = storage();
    if (!s)
        return 0;
    if (!s->embedded())
        return QzGC::GC::Size(s);
    // What a block of its own would take.
    size_t bytes = AtomStorage::bytesFor(capacity());
    return bytes <= QzGC::kLargestSmallAlloc ? QzGC::GC::kSizeClasses[QzGC::GC::sizeClassIndex(bytes)] : bytes;
}

// True means a new key went in; a replaced value, a refused key and a full table all give false.
// Growing is left to the caller, as add does.
[[gnu::hot]] bool InlineHashtable::put(Atom key, Atom value) {
    // The word is read once: the stores below cannot change it, and the
    // compiler would otherwise reload it for every flag test.
    const uintptr_t word = atomsAndFlags_;
    const uint32_t cap = capacity();
    if (cap == 0 || key == 0 || key == undefinedAtom)
        return false;
    const bool dontEnum = (word & kDontEnumSupport) != 0;
    if (dontEnum && atomKind(key) != kStringType && atomKind(key) != kIntptrType)
        return false;
    const Atom mask = dontEnum ? ~Atom(1) : ~Atom(0);
    AtomStorage* s = reinterpret_cast<AtomStorage*>(word & ~uintptr_t(kFlagsMask));
    Atom* a = s->atoms();
    const Atom k = key & mask;
    // A removed slot is not reused: the key may still sit further along the probe path.
    int32_t i = probeSlot(a, cap, mask, k);
    if (i < 0)
        return false;
    QzGC::GC* gc = QzGC::GC::GetGC(s);
    // Only a marking collector reads the container.
    const void* container = gc->marking() ? s->container() : s;
    bool isNew = false;
    // On a match the stored key word stays as it is, and with it the don't-enumerate bit.
    if ((a[i] & mask) != k) {
        atomWriteBarrierInit(gc, container, a + i, key);
        sizeAndCapacity_++;
        if (adds_ != kAddsUnknown)
            adds_++;
        isNew = true;
    }
    atomWriteBarrier(gc, container, a + i + 1, value);
    return isNew;
}

// Growing right after the insertion keeps empty slots for misses to stop at. With 16 atoms the
// fifth key gives 30 against 32 and stays; the sixth gives 35 and grows the table.
[[gnu::hot]] void InlineHashtable::add(Atom key, Atom value, Toplevel* toplevel) {
    if (put(key, value) && wantsGrowth())
        grow(toplevel);
}

Atom InlineHashtable::get(Atom key) const {
    // Unaccepted keys are stopped first: under the mask a namespace atom could equal a string's.
    // find may also return an empty slot, hence the comparison below.
    int32_t i = acceptsKey(key) ? find(key) : -1;
    if (i < 0)
        return undefinedAtom;
    const Atom* a = atoms();
    return (a[i] & keyMask()) == (key & keyMask()) ? a[i + 1] : undefinedAtom;
}

Atom InlineHashtable::remove(Atom key) {
    int32_t i = acceptsKey(key) ? find(key) : -1;
    if (i < 0)
        return undefinedAtom;
    Atom* a = atoms();
    if ((a[i] & keyMask()) != (key & keyMask()))
        return undefinedAtom;
    Atom old = a[i + 1];
    removeSlot(i);
    return old;
}

// Marks the slot instead of zeroing it, which would cut off keys placed beyond it on the same
// probe path. Nothing moves, so a cached enumeration position still holds.
void InlineHashtable::removeSlot(int32_t slot) {
    Atom* a = atoms();
    a[slot] &= keyMask();
    releaseAtomSlot(a + slot);
    releaseAtomSlot(a + slot + 1);
    a[slot] = undefinedAtom;
    a[slot + 1] = undefinedAtom;
    atomsAndFlags_ |= kHasDeletedItems;
}

bool InlineHashtable::propertyIsEnumerable(Atom key) const {
    int32_t i = acceptsKey(key) ? find(key) : -1;
    if (i < 0)
        return false;
    Atom w = atoms()[i];
    return (w & keyMask()) == (key & keyMask()) && !(dontEnumSupport() && (w & 1));
}

void InlineHashtable::setPropertyIsEnumerable(Atom key, bool enumerable) {
    if (!dontEnumSupport())
        return;
    int32_t i = acceptsKey(key) ? find(key) : -1;
    if (i < 0)
        return;
    Atom* a = atoms();
    // For an absent key this is an empty slot, which must stay zero: with the bit set it would no
    // longer end a probe.
    if ((a[i] & ~Atom(1)) != (key & ~Atom(1)))
        return;
    // Same pointer either way: no barrier or count change.
    a[i] = enumerable ? (a[i] & ~Atom(1)) : (a[i] | 1);
}

void InlineHashtable::grow(Toplevel* toplevel) {
    uint32_t cap = capacity();
    if (cap == 0)
        return;
    // Removed entries count towards the size, so dropping them may be room enough. The rehash
    // clears the flag, so a table still crowded doubles next time unless more is removed.
    uint32_t newCap = hasDeletedItems() ? cap : cap * 2;
    if (newCap > kMaxCapacity) {
        if (toplevel && outOfMemoryHandler)
            outOfMemoryHandler(toplevel);
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    }
    rehash(newCap);
}

void InlineHashtable::rehash(uint32_t newCap) {
    AtomStorage* old = storage();
    QzGC::GC* gc = QzGC::GC::GetGC(old);
    uint32_t cap = capacity();
    // The cache flag survives the move, so the new block needs the words too, or nextIndex would
    // write past its end.
    bool withCache = (atomsAndFlags_ & kHasIterIndex) != 0;
    AtomStorage* s = newStorage(gc, newCap, withCache);
    const Atom* from = old->atoms();
    Atom* to = s->atoms();
    Atom mask = keyMask();
    uint32_t last = newCap - 2;
    uint32_t count = 0;
    for (uint32_t i = 0; i < cap; i += 2) {
        Atom k = from[i];
        if (k == 0 || k == undefinedAtom)
            continue;
        // Must follow probeSlot's path, or lookups would miss. With 16 atoms `last` is 14: a key
        // whose k >> 3 is 13 starts at 26 & 14 = 10, then tries 10 again, 12 and 0. The old keys
        // are distinct, so only emptiness is tested.
        uint32_t slot = uint32_t((((k & mask) >> 3) * 2) & last);
        for (uint32_t n = 0; to[slot] != 0; n++)
            slot = (slot + 16 + 2 * n) & last;
        to[slot] = k;
        to[slot + 1] = from[i + 1];
        count++;
    }
    // Entries moved, so a cached enumeration position no longer holds; the
    // cache words of the new block start cleared.
    // The copy bypassed the barrier: a block allocated marked gets rescanned.
    gc->writeBarrierForAddress(s);
    atomsAndFlags_ &= ~uintptr_t(kHasDeletedItems);
    setStorage(s, newCap, count);
    releaseReplacedStorage(old, cap);
}

// Entries are copied slot for slot, removed marks included. An embedded block moves to one of its
// own here, even without growth.
void InlineHashtable::ensureIterCache() {
    if (atomsAndFlags_ & kHasIterIndex)
        return;
    AtomStorage* old = storage();
    QzGC::GC* gc = QzGC::GC::GetGC(old);
    uint32_t cap = capacity();
    AtomStorage* s = newStorage(gc, cap, true);
    std::memcpy(s->atoms(), old->atoms(), size_t(cap) * sizeof(Atom));
    gc->writeBarrierForAddress(s);
    atomsAndFlags_ |= kHasIterIndex;
    setStorage(s, cap, size());
    releaseReplacedStorage(old, cap);
}

bool InlineHashtable::enumerable(Atom key, bool intPhase) const {
    if (key == 0 || key == undefinedAtom)
        return false;
    // Only tested with don't-enumerate support; in other tables this bit belongs to the key's
    // kind.
    if (dontEnumSupport() && (key & 1))
        return false;
    return (atomKind(key) == kIntptrType) == intPhase;
}

// Bit 31 of the position tells the phases apart. With "a", 5, "b", 9 in slots 0, 2, 4, 6, the
// order is 2 and 6 with the bit set, then 0 and 4, then 9 for the end. Slots are even, so capacity
// + 1 cannot be one.
uint32_t InlineHashtable::scanAfter(uint32_t pos, bool first) const {
    uint32_t cap = capacity();
    const Atom* a = atoms();
    uint32_t slot = 0;
    bool intPhase = true;
    if (!first) {
        intPhase = (pos & kIntPhaseBit) != 0;
        slot = (pos & ~kIntPhaseBit) + 2;
    }
    if (intPhase) {
        for (; slot < cap; slot += 2)
            if (enumerable(a[slot], true))
                return slot | kIntPhaseBit;
        slot = 0;
    }
    for (; slot < cap; slot += 2)
        if (enumerable(a[slot], false))
            return slot;
    return cap + 1;
}

// Counts from the start and skips removed entries, so after a removal the same `n` can name a
// later entry.
uint32_t InlineHashtable::indexOf(int32_t n) const {
    uint32_t cap = capacity();
    if (n < 1 || cap == 0)
        return cap + 1;
    uint32_t pos = scanAfter(0, true);
    for (int32_t i = 1; i < n && pos != cap + 1; i++)
        pos = scanAfter(pos, false);
    return pos;
}

int32_t InlineHashtable::nextIndex(int32_t index) {
    uint32_t cap = capacity();
    if (cap == 0 || index < 0 || uint32_t(index) > cap)
        return 0;
    ensureIterCache();
    // Fetched after ensureIterCache, which may have replaced the block.
    Atom* cache = atoms() + cap;
    uint32_t pos;
    if (index == 0) {
        pos = scanAfter(0, true);
    } else {
        // Continuing from the cached position avoids a recount per step. A rehash leaves the cache
        // zeroed, and the index is then counted in the new slot order.
        uint32_t from = cache[0] == Atom(index) ? uint32_t(cache[1]) : indexOf(index);
        pos = from == cap + 1 ? from : scanAfter(from, false);
    }
    if (pos == cap + 1) {
        cache[0] = cache[1] = 0;
        return 0;
    }
    // nextIndex(0) stores {1, position} and returns 1, so keyAt(1) and nextIndex(1) both find
    // their entry without counting.
    cache[0] = Atom(index) + 1;
    cache[1] = pos;
    return index + 1;
}

int32_t InlineHashtable::slotOf(int32_t index) const {
    uint32_t cap = capacity();
    if (index < 1 || cap == 0)
        return -1;
    uint32_t pos;
    const Atom* cache = atoms() + cap;
    // The flag is tested first because a block without it ends where the cache would begin.
    if ((atomsAndFlags_ & kHasIterIndex) && cache[0] == Atom(index))
        pos = uint32_t(cache[1]);
    else
        pos = indexOf(index);
    return pos == cap + 1 ? -1 : int32_t(pos & ~kIntPhaseBit);
}

Atom InlineHashtable::keyAt(int32_t index) {
    int32_t s = slotOf(index);
    return s < 0 ? nullStringAtom : atoms()[s] & keyMask();
}

Atom InlineHashtable::valueAt(int32_t index) {
    int32_t s = slotOf(index);
    return s < 0 ? undefinedAtom : atoms()[s + 1];
}

void InlineHashtable::removeAt(int32_t index) {
    int32_t s = slotOf(index);
    if (s < 0)
        return;
    Atom* a = atoms();
    // The cached position may name an entry removed since.
    if (a[s] != 0 && a[s] != undefinedAtom)
        removeSlot(s);
}

} // namespace skarvel

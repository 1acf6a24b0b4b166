// The atom-to-atom open-addressing table behind dynamic properties,
// dictionaries and the VM's atom maps. Two words, so it can live inside
// another object: the storage pointer with three flags, and the size with
// the capacity's log2. Keys are compared as words (names are interned).
#pragma once

#include "vm/Atom.h"

#include <cstdint>

namespace skarvel {

class Toplevel;

// The collected block of a table: {key, value} entries, then, once the table
// has been enumerated, the iteration cache {enumeration index, slot}. It
// remembers the object holding its table, for the barrier on replacement.
// An embedded block is built inside its owner's item instead: the owner
// traces it as its own part, stores into it name the owner to the barrier,
// and it goes with the owner (a table that outgrows it moves to a block of
// its own).
class AtomStorage : public QzGC::GCTraceableObject {
public:
    AtomStorage(const void* owner, uint32_t traced, bool dontEnumKeys, bool embedded = false)
        : owner_(owner), traced_(traced), dontEnumKeys_(dontEnumKeys), embedded_(embedded) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    Atom* atoms() { return reinterpret_cast<Atom*>(this + 1); }
    const void* owner() const { return owner_; }
    bool embedded() const { return embedded_; }
    // The collected item that holds the entries.
    const void* container() const { return embedded_ ? owner_ : this; }
    // Bytes of a block of `atoms` entry words without the iteration cache.
    static size_t bytesFor(uint32_t atoms) { return sizeof(AtomStorage) + size_t(atoms) * sizeof(Atom); }

private:
    const void* owner_;
    uint32_t traced_; // atom words of entries
    bool dontEnumKeys_;
    bool embedded_;
};

class InlineHashtable {
public:
    enum Flags : uintptr_t { kDontEnumSupport = 1, kHasDeletedItems = 2, kHasIterIndex = 4, kFlagsMask = 7 };
    static constexpr uint32_t kSizeMask = (1u << 27) - 1;
    static constexpr uint32_t kLogCapShift = 27;
    static constexpr uint32_t kMaxCapacity = 1u << 27;    // atoms, beyond growth fails
    static constexpr uint32_t kMaxInitCapacity = 1u << 30; // atoms, beyond initialize aborts
    static constexpr uint32_t kIntPhaseBit = 0x80000000u;

    // Called when a table with a toplevel cannot grow further; the toplevel
    // installs one that throws Error 1000. Without it (or without a toplevel)
    // the VM aborts as for an oversized allocation.
    static void (*outOfMemoryHandler)(Toplevel* toplevel);

    // `owner` is the collected object holding this table (null when the table
    // lives outside the collected heap); `capacity` is in entries.
    void initialize(QzGC::GC* gc, uint32_t capacity, const void* owner, bool dontEnumSupport = false);
    // The same with the block built at `mem` inside the owner's item (zeroed,
    // embeddedBytes(capacity) long); the owner traces it (traceStorage).
    void initializeIn(void* mem, uint32_t capacity, const void* owner, bool dontEnumSupport);
    static size_t embeddedBytes(uint32_t capacity) { return AtomStorage::bytesFor(entriesFor(capacity) * 2); }
    // Marks the block: an embedded one through its entries.
    void traceStorage(QzGC::GC* gc) const;
    void destroy();
    bool isInitialized() const { return storage() != nullptr; }

    // Even slot index of the key, or of the empty slot where it would go; -1
    // when neither exists (only for a table filled past its growth point).
    int32_t find(Atom key) const;
    // Keys 0 and undefined are the empty and deleted marks and are never
    // stored; a table with don't-enumerate support takes string and integer
    // keys only (the bit would turn any other key into a different kind).
    bool put(Atom key, Atom value);
    // Does nothing on a table that was never initialized.
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr);
    // Reads a non-enumerable key as well: hiding a property from enumeration
    // must not hide it from reads.
    Atom get(Atom key) const;
    // contains and get in one probe: false when the key is absent.
    bool getIfPresent(Atom key, Atom* value) const;
    // getIfPresent of a key every table accepts: a string's atom, or an
    // int's (what ScriptObject::tableKey makes of a name).
    bool getIfPresentName(Atom key, Atom* value) const;
    Atom remove(Atom key);
    bool contains(Atom key) const;
    bool propertyIsEnumerable(Atom key) const;
    void setPropertyIsEnumerable(Atom key, bool enumerable);
    void grow(Toplevel* toplevel = nullptr);
    // True when the size, counted after an insertion, asks for growth.
    bool wantsGrowth() const { return uint64_t(size()) * 5 + 5 >= uint64_t(capacity()) * 2; }

    // Enumeration: indexes from 1, 0 asks for the first; integer keys first,
    // then the other keys, each group in slot order.
    int32_t nextIndex(int32_t index);
    Atom keyAt(int32_t index);
    Atom valueAt(int32_t index);
    void removeAt(int32_t index);

    // Keys added since the table was made, up to kAddsUnknown, where it
    // stays: while the count is below that and unchanged, a key that was
    // absent is still absent (a key becomes present only through put).
    static constexpr uint32_t kAddsUnknown = UINT32_MAX;
    uint32_t adds() const { return adds_; }

    uint32_t size() const { return sizeAndCapacity_ & kSizeMask; }
    // Capacity in atoms (two per entry).
    uint32_t capacity() const {
        uint32_t l = sizeAndCapacity_ >> kLogCapShift;
        return l ? 1u << (l - 1) : 0;
    }
    bool hasDeletedItems() const { return (atomsAndFlags_ & kHasDeletedItems) != 0; }
    bool dontEnumSupport() const { return (atomsAndFlags_ & kDontEnumSupport) != 0; }
    AtomStorage* storage() const { return reinterpret_cast<AtomStorage*>(atomsAndFlags_ & ~uintptr_t(kFlagsMask)); }
    Atom* atoms() const { return storage() ? storage()->atoms() : nullptr; }
    // Bytes of the storage block.
    size_t storageBytes() const;

private:
    static uint32_t entriesFor(uint32_t capacity);
    Atom keyMask() const { return dontEnumSupport() ? ~Atom(1) : ~Atom(0); }
    bool acceptsKey(Atom key) const {
        if (key == 0 || key == undefinedAtom)
            return false;
        return !dontEnumSupport() || atomKind(key) == kStringType || atomKind(key) == kIntptrType;
    }
    // The slot of `k` (a key under `mask`) or of the empty slot where it
    // would go among the `cap` atoms at `a`; -1 when neither exists.
    [[gnu::always_inline]] static int32_t probeSlot(const Atom* a, uint32_t cap, Atom mask, Atom k) {
        uint32_t last = cap - 2;
        uint32_t slot = uint32_t(((k >> 3) * 2) & last);
        // The offsets k(k+15)/2 (in entries) repeat with period 2 x entries
        // and reach every entry within it.
        for (uint32_t n = 0; n < cap; n++) {
            Atom w = a[slot];
            if ((w & mask) == k || w == 0)
                return int32_t(slot);
            slot = (slot + 16 + 2 * n) & last;
        }
        return -1;
    }
    void setStorage(AtomStorage* s, uint32_t capacity, uint32_t size);
    void rehash(uint32_t newCapacity);
    AtomStorage* newStorage(QzGC::GC* gc, uint32_t capacity, bool withCache) const;
    // Slot of the n-th enumerated entry (bit 31 set in the integer phase), or
    // capacity + 1 when there are fewer entries.
    uint32_t indexOf(int32_t n) const;
    // The enumerated entry after the cursor `pos` (as indexOf gives), or
    // capacity + 1.
    uint32_t scanAfter(uint32_t pos, bool first) const;
    bool enumerable(Atom key, bool intPhase) const;
    // The slot of entry `index`, or -1.
    int32_t slotOf(int32_t index) const;
    void ensureIterCache();
    void removeSlot(int32_t slot);

    uintptr_t atomsAndFlags_ = 0;
    uint32_t sizeAndCapacity_ = 0;
    uint32_t adds_ = 0;
};
static_assert(sizeof(InlineHashtable) == 16);

// Inline: every dynamic property test and `in` probes here.
inline int32_t InlineHashtable::find(Atom key) const {
    uint32_t cap = capacity();
    if (cap == 0)
        return -1;
    Atom mask = keyMask();
    return probeSlot(atoms(), cap, mask, key & mask);
}

// Every dynamic property read comes here: probe's loop with the key test
// folded in, so that a miss stops at the empty slot without a second test.
inline bool InlineHashtable::getIfPresent(Atom key, Atom* value) const {
    return acceptsKey(key) && getIfPresentName(key, value);
}

inline bool InlineHashtable::getIfPresentName(Atom key, Atom* value) const {
    const uint32_t cap = capacity();
    if (cap == 0)
        return false;
    const Atom* a = atoms();
    const Atom mask = keyMask();
    const Atom k = key & mask;
    const uint32_t last = cap - 2;
    uint32_t slot = uint32_t(((k >> 3) * 2) & last);
    for (uint32_t n = 0; n < cap; n++) {
        Atom w = a[slot];
        if ((w & mask) == k) {
            *value = a[slot + 1];
            return true;
        }
        if (w == 0)
            return false;
        slot = (slot + 16 + 2 * n) & last;
    }
    return false;
}

// getIfPresent without the value: every `in` probes here.
inline bool InlineHashtable::contains(Atom key) const {
    Atom unused;
    return getIfPresent(key, &unused);
}

} // namespace skarvel

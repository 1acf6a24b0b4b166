// The name-to-binding table of one type, and, once the type is laid out, the
// type and storage of every slot and the method behind every method index.
// Rebuilt from the trait list in the ABC bytes whenever the collector has
// freed it: its Traits holds it weakly, the core's bindings cache strongly.
#pragma once

#include "vm/Binding.h"
#include "vm/QCache.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class TraitsBindings : public QCachedItem {
public:
    struct SlotInfo {
        Traits* type;          // null: any
        uint32_t offsetAndSST; // byte offset << 2 | storage type; 15 or less: undefined slot
        uint32_t offset() const { return (offsetAndSST & ~7u) >> 2; }
        SlotStorageType sst() const { return SlotStorageType(offsetAndSST & 7); }
        bool isDefined() const { return offsetAndSST > 15; }
    };
    struct MethodEntry {
        MethodInfo* method;
    };

    // Builds the bindings of `traits`; `full` adds the slot layout and the
    // method table. Rule violations throw through `toplevel` when it is given.
    // The result replaces the traits' weak reference and enters the core's
    // bindings cache.
    static TraitsBindings* build(Traits* traits, Toplevel* toplevel, bool full);

    ~TraitsBindings() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // The first non-zero binding along this table and its bases'.
    Binding findBinding(String* name, Namespace* ns) const;
    // What findBinding(name, nss[k]) answers for each k < n (n at most
    // kMaxEachCount) into out[k], probing each level's table once for the
    // name instead of once for each namespace.
    static constexpr uint32_t kMaxEachCount = 64;
    void findBindings(String* name, Namespace* const* nss, uint32_t n, Binding* out) const;
    // Whether this type or a base binds the name in any namespace.
    bool hasName(const String* name) const;
    // The first entry with that name in any namespace, along the chain.
    Binding findBindingByName(String* name) const;
    // A plain qualified multiname: the binding and the type that introduced
    // the member (protected members are followed down to their first
    // declarer). Anything else gives 0 and no declarer.
    Binding findBindingAndDeclarer(const Multiname& mn, Traits*& declarer) const;

    // Slot and method entries (full bindings only).
    Traits* getSlotTraits(uint32_t i) const { return slots()[i].type; }
    uint32_t getSlotOffset(uint32_t i) const { return slots()[i].offset(); }
    SlotStorageType getSlotSST(uint32_t i) const { return slots()[i].sst(); }
    const SlotInfo& getSlot(uint32_t i) const { return slots()[i]; }
    MethodInfo* getMethod(uint32_t i) const { return methods()[i].method; }
    // The address of slot i inside `obj` and its storage type.
    SlotStorageType calcSlotAddrAndSST(uint32_t i, void* obj, void*& addr) const {
        const SlotInfo& s = slots()[i];
        addr = static_cast<char*>(obj) + s.offset();
        return s.sst();
    }

    Traits* owner() const { return owner_; }
    TraitsBindings* base() const { return base_; }
    QualifiedNameTable* table() const { return bindings_; }
    uint32_t slotCount() const { return slotCount_; }
    uint32_t methodCount() const { return methodCount_; }
    // Bytes of the slot area of the owner and all its bases (8-aligned).
    uint32_t slotAreaSize() const { return slotAreaSize_; }
    bool isFull() const { return fullyBound_ != 0; }

    // The storage form of a slot of type `t` (null: any).
    static SlotStorageType slotStorageType(const Traits* t);

    // ---- Checks used when a type is resolved ----------------------------------------
    // The method replacing a base or interface method must have a matching
    // signature; may mark `over` as needing its receiver converted.
    static bool checkOverride(AvmCore* core, Traits* newTraits, MethodInfo* virt, MethodInfo* over);
    // Every binding of every interface not implemented by the base must be
    // implemented with an allowed kind and a matching signature.
    static bool checkLegalInterfaces(AvmCore* core, Traits* traits, TraitsBindings* tb);

private:
    friend class TraitsBindingsBuilder;
    TraitsBindings(Traits* owner, TraitsBindings* base, QualifiedNameTable* table, uint32_t slotCount,
                   uint32_t methodCount, bool full);
    static void* operator new(size_t size, QzGC::GC* gc, size_t extra);
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*, size_t) { QzGC::GC::Free(p); }

    SlotInfo* slots() const { return reinterpret_cast<SlotInfo*>(const_cast<TraitsBindings*>(this) + 1); }
    MethodEntry* methods() const { return reinterpret_cast<MethodEntry*>(slots() + slotCount_); }
    void setSlot(uint32_t i, Traits* type, uint32_t offset, SlotStorageType sst);
    void setMethod(uint32_t i, MethodInfo* m);

    Traits* const owner_;
    TraitsBindings* const base_;
    QualifiedNameTable* const bindings_;
    const uint32_t slotCount_;
    const uint32_t methodCount_;
    uint32_t slotAreaSize_ = 0;
    uint8_t fullyBound_;
};

} // namespace skarvel

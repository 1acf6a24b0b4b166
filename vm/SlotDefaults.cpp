#include "vm/SlotDefaults.h"

#include "gc/GC.h"
#include "vm/Binding.h"
#include "vm/BuiltinTraits.h"
#include "vm/Multiname.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <cmath>
#include <new>

namespace skarvel {

namespace {

// Whether `value` is what a fresh slot of `slotType` already holds.
bool isFreshSlotValue(const Traits* slotType, Atom value) {
    switch (slotType ? slotType->getBuiltinType() : uint8_t(BUILTIN_any)) {
    case BUILTIN_any:
        // A fresh slot holds the zero word, which is not undefined.
        return value == Atom(0);
    case BUILTIN_boolean:
        return value == falseAtom;
    case BUILTIN_int:
    case BUILTIN_uint:
        return value == zeroIntAtom;
    case BUILTIN_number:
        return value == zeroIntAtom || (isDouble(value) && atomDouble(value) == 0 && !std::signbit(atomDouble(value)));
    default:
        return isNullOrUndefined(value);
    }
}

} // namespace

SlotDefaults* SlotDefaults::build(Toplevel* toplevel, Traits* t) {
    const uint8_t* p = t->traitsPos();
    TraitsBindings* tb = t->getTraitsBindings();
    if (!p || !tb)
        return nullptr;
    PoolObject* pool = t->getPool();
    uint32_t count = PoolObject::readU30(p);
    QzGC::GC* gc = QzGC::GC::GetGC(t);
    // Room for every trait; the record is reachable from this frame while
    // the values (which may allocate) are read into it.
    void* mem = gc->alloc(sizeof(SlotDefaults) + size_t(count) * sizeof(Entry),
                          QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    SlotDefaults* d = ::new (mem) SlotDefaults(count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t nameIndex = PoolObject::readU30(p);
        uint8_t kind = *p++;
        uint32_t tag = kind & 0x0F;
        uint32_t valueIndex = 0, valueKind = 0;
        bool isSlot = tag == 0 || tag == 6;
        if (isSlot) {
            PoolObject::skipU30(p, 2); // slot id, type name
            valueIndex = PoolObject::readU30(p);
            if (valueIndex)
                valueKind = *p++;
        } else {
            PoolObject::skipU30(p, 2); // slot or dispatch id, class/function/method index
        }
        if (kind & 0x40) {
            uint32_t metadataCount = PoolObject::readU30(p);
            PoolObject::skipU30(p, int(metadataCount));
        }
        if (!isSlot)
            continue;
        Multiname qn;
        pool->parseMultiname(qn, nameIndex);
        Binding b = tb->findBinding(qn.getName(), qn.getNamespace());
        if (!isSlotBinding(b))
            continue;
        uint32_t slot = bindingToSlotId(b);
        Traits* slotType = tb->getSlotTraits(slot);
        Atom value = pool->getLegalDefaultValue(toplevel, valueIndex, valueKind, slotType);
        if (isFreshSlotValue(slotType, value))
            continue;
        Entry& e = d->entries()[d->count_];
        e.slot = slot;
        bool plainWord = value == undefinedAtom || isInteger(value) || isBoolean(value);
        e.place = !slotType && tb->getSlotSST(slot) == SST_atom && plainWord ? tb->getSlotOffset(slot) : 0;
        atomWriteBarrier(gc, d, &e.value, value);
        d->count_++;
    }
    return d;
}

bool SlotDefaults::gcTrace(QzGC::GC* gc, size_t) {
    for (uint32_t i = 0; i < count_; i++)
        gc->markAtom(entries()[i].value);
    return false;
}

[[gnu::hot]] void SlotDefaults::apply(ScriptObject* obj) const {
    char* base = reinterpret_cast<char*>(obj);
    for (uint32_t i = 0; i < count_; i++) {
        const Entry& e = entries()[i];
        // A slot the body already set (before its super call) is stored the
        // full way, which counts the value it replaces.
        Atom* word = reinterpret_cast<Atom*>(base + e.place);
        if (e.place && *word == 0)
            *word = e.value;
        else
            obj->coerceAndSetSlotAtom(e.slot, e.value);
    }
}

} // namespace skarvel

#include "vm/AtomTables.h"

#include "gc/GCWeakRef.h"

#include <new>

namespace skarvel {

template <typename T>
T* HeapAtomTable::make(QzGC::GC* gc, uint32_t capacity) {
    T* t = new (gc) T();
    t->ht_.initialize(gc, capacity, t);
    return t;
}

HeapAtomTable* HeapAtomTable::create(QzGC::GC* gc, uint32_t capacity) { return make<HeapAtomTable>(gc, capacity); }
WeakKeyAtomTable* WeakKeyAtomTable::create(QzGC::GC* gc, uint32_t capacity) {
    return make<WeakKeyAtomTable>(gc, capacity);
}
WeakValueAtomTable* WeakValueAtomTable::create(QzGC::GC* gc, uint32_t capacity) {
    return make<WeakValueAtomTable>(gc, capacity);
}

bool HeapAtomTable::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(ht_.storage());
    return false;
}

Atom HeapAtomTable::weakAtom(Atom a) const {
    uint32_t tag = atomKind(a);
    if (isNull(a) || a == undefinedAtom || (tag > kSpecialType && tag != kDoubleType))
        return a;
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    void* p = atomPtr(a);
    // Only a pointer into this collector's heap can have a weak reference.
    if (!gc->isPointerToGCPage(p))
        return a;
    return pointerToAtom(gc->getWeakRef(p), kDoubleType);
}

bool HeapAtomTable::isDeadWeakAtom(Atom a) {
    return isDouble(a) && a > 7 && static_cast<QzGC::GCWeakRef*>(atomPtr(a))->get() == nullptr;
}

void HeapAtomTable::pruneDead(bool keys) {
    Atom* a = ht_.atoms();
    uint32_t cap = ht_.capacity();
    for (uint32_t i = 0; i < cap; i += 2) {
        if (a[i] == 0 || a[i] == undefinedAtom)
            continue;
        if (isDeadWeakAtom(keys ? a[i] : a[i + 1]))
            ht_.remove(a[i]);
    }
}

int32_t WeakKeyAtomTable::next(int32_t index) {
    int32_t n = ht_.nextIndex(index);
    while (n != 0 && isDeadWeakAtom(ht_.keyAt(n))) {
        ht_.removeAt(n);
        n = ht_.nextIndex(n);
    }
    return n;
}

void WeakKeyAtomTable::add(Atom key, Atom value, Toplevel* toplevel) {
    if (ht_.put(weakAtom(key), value) && ht_.wantsGrowth()) {
        pruneDead(true);
        ht_.grow(toplevel);
    }
}

Atom WeakValueAtomTable::weakValue(Atom a) const {
    return (isObject(a) || (isDouble(a) && a > 7)) ? weakAtom(a) : a;
}

Atom WeakValueAtomTable::unwrap(Atom stored) {
    if (!isDouble(stored) || stored <= 7)
        return stored;
    void* p = static_cast<QzGC::GCWeakRef*>(atomPtr(stored))->get();
    if (!p)
        return undefinedAtom;
    return pointerToAtom(p, QzGC::GC::IsRCObject(p) ? kObjectType : kDoubleType);
}

void WeakValueAtomTable::add(Atom key, Atom value, Toplevel* toplevel) {
    if (ht_.put(key, weakValue(value)) && ht_.wantsGrowth()) {
        pruneDead(false);
        ht_.grow(toplevel);
    }
}

Atom WeakValueAtomTable::get(Atom key) {
    Atom stored = ht_.get(key);
    Atom v = unwrap(stored);
    if (v == undefinedAtom && stored != undefinedAtom)
        ht_.remove(key);
    return v;
}

Atom WeakValueAtomTable::remove(Atom key) { return unwrap(ht_.remove(key)); }

} // namespace skarvel

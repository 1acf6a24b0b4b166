/*
 * Splits dictionary access by key type: an object key goes straight to the atom table, and any
 * other key takes the ScriptObject name path. Enumeration walks the table by index, with
 * nextNameIndex stepping and then nextName and nextValue reading the entry it landed on.
 */
#include "vm/builtins/DictionaryObject.h"

#include "gc/GCWeakRef.h"
#include "vm/AtomTables.h"
#include "vm/Toplevel.h"

namespace skarvel {

DictionaryObject::DictionaryObject(VTable* vt, ScriptObject* d) : ScriptObject(vt, d) {}

DictionaryObject::~DictionaryObject() = default;

void DictionaryObject::init(bool weakKeys) {
    QzGC::GC* g = gc();
    HeapAtomTable* t = weakKeys ? WeakKeyAtomTable::create(g, 2) : HeapAtomTable::create(g, 2);
    // The slot belongs to a managed object, so the new table is stored through the write barrier.
    g->writeBarrier(this, tableSlot(), t);
}

HeapAtomTable* DictionaryObject::getTable() {
    // Called for its effect of filling an empty slot; the table itself is then read from the slot.
    ScriptObject::getTable();
    return *tableSlot();
}

bool DictionaryObject::weakKeys() { return getTable()->weakKeys(); }

Atom DictionaryObject::getAtomProperty(Atom name) {
    if (isObject(name))
        return getTable()->get(name);
    return ScriptObject::getAtomProperty(name);
}

void DictionaryObject::setAtomProperty(Atom name, Atom value) {
    if (isObject(name)) {
        getTable()->add(name, value, toplevel());
        return;
    }
    ScriptObject::setAtomProperty(name, value);
}

bool DictionaryObject::deleteAtomProperty(Atom name) {
    if (isObject(name)) {
        getTable()->remove(name);
        // True even when the key was not in the table.
        return true;
    }
    return ScriptObject::deleteAtomProperty(name);
}

bool DictionaryObject::hasAtomProperty(Atom name) {
    if (isObject(name))
        return getTable()->contains(name);
    return ScriptObject::hasAtomProperty(name);
}

int32_t DictionaryObject::nextNameIndex(int32_t index) { return getTable()->next(index); }

Atom DictionaryObject::nextName(int32_t index) {
    HeapAtomTable* t = getTable();
    Atom k = t->keyAt(index);
    if (k <= undefinedAtom)
        return nullObjectAtom;
    // Weak keys are weak references tagged as doubles; only object keys are
    // stored that way (the name path stores names as they are).
    if (t->weakKeys() && isDouble(k)) {
        // A key whose object has been collected reads as undefined, not null, so the entry can
        // still be told from an empty one.
        void* p = static_cast<QzGC::GCWeakRef*>(atomPtr(k))->get();
        return p ? pointerToAtom(p, kObjectType) : undefinedAtom;
    }
    return k;
}

Atom DictionaryObject::nextValue(int32_t index) {
    HeapAtomTable* t = getTable();
    if (t->keyAt(index) <= undefinedAtom)
        return nullObjectAtom;
    return t->valueAt(index);
}

} // namespace skarvel

// Collected wrappers of InlineHashtable: a strong table, and tables holding
// their keys or their values through the collector's weak references (a
// weak entry is a GCWeakRef pointer tagged as a double atom).
#pragma once

#include "gc/GCObject.h"
#include "vm/InlineHashtable.h"

#include <cstdint>

namespace skarvel {

// Not finalized: when it becomes unreachable its storage goes with it; an
// explicit delete releases the entries' counts first.
class HeapAtomTable : public QzGC::GCTraceableObject {
public:
    static HeapAtomTable* create(QzGC::GC* gc, uint32_t capacity = 2);
    ~HeapAtomTable() override { ht_.destroy(); }
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    virtual int32_t next(int32_t index) { return ht_.nextIndex(index); }
    virtual void add(Atom key, Atom value, Toplevel* toplevel = nullptr) { ht_.add(key, value, toplevel); }
    virtual Atom get(Atom key) { return ht_.get(key); }
    virtual Atom remove(Atom key) { return ht_.remove(key); }
    virtual bool contains(Atom key) { return ht_.contains(key); }
    virtual bool weakKeys() const { return false; }
    virtual bool weakValues() const { return false; }
    virtual uint64_t bytesUsed() const { return QzGC::GC::Size(this) + ht_.storageBytes(); }

    // The stored words of entry `index` as `next` numbered it.
    Atom keyAt(int32_t index) { return ht_.keyAt(index); }
    Atom valueAt(int32_t index) { return ht_.valueAt(index); }
    void removeAt(int32_t index) { ht_.removeAt(index); }
    InlineHashtable& table() { return ht_; }

protected:
    HeapAtomTable() = default;
    template <typename T>
    static T* make(QzGC::GC* gc, uint32_t capacity);
    // The weak form of a pointer atom (null, undefined and non-pointer atoms
    // stay as they are).
    Atom weakAtom(Atom a) const;
    // True for a weak entry whose object has been collected.
    static bool isDeadWeakAtom(Atom a);
    // Removes every entry whose key (or value) is a dead weak entry.
    void pruneDead(bool keys);

    InlineHashtable ht_;
};

// Keys of pointer kinds are held weakly; enumeration yields the weak entries
// (GCWeakRef pointers tagged 7), which the dictionary code unwraps.
class WeakKeyAtomTable : public HeapAtomTable {
public:
    static WeakKeyAtomTable* create(QzGC::GC* gc, uint32_t capacity = 2);
    int32_t next(int32_t index) override;
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override { return ht_.get(weakAtom(key)); }
    Atom remove(Atom key) override { return ht_.remove(weakAtom(key)); }
    bool contains(Atom key) override { return ht_.contains(weakAtom(key)); }
    bool weakKeys() const override { return true; }

protected:
    WeakKeyAtomTable() = default;
    friend class HeapAtomTable;
};

// Object and double values are held weakly and read back as what they were
// (the kind comes from the collector: objects are counted, doubles are
// not); strings and namespaces are held strongly. A value whose object was
// collected reads as undefined and its entry goes.
class WeakValueAtomTable : public HeapAtomTable {
public:
    static WeakValueAtomTable* create(QzGC::GC* gc, uint32_t capacity = 2);
    void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
    Atom get(Atom key) override;
    Atom remove(Atom key) override;
    bool weakValues() const override { return true; }

protected:
    WeakValueAtomTable() = default;
    friend class HeapAtomTable;

private:
    static Atom unwrap(Atom stored);
    Atom weakValue(Atom a) const;
};

} // namespace skarvel

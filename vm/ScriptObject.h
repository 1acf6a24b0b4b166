// The base of every object that script code can see: its vtable (and through
// it the traits and the toplevel), its prototype delegate, the declared slots
// laid out by the traits, and for dynamic types a table of dynamic properties.
// The virtual operations are the generic property protocol; subclasses
// (arrays, vectors, XML, proxies, dictionaries, class and function objects)
// override them. Their order is fixed: the native tables and the player's
// classes are built against it.
#pragma once

#include "gc/GCMember.h"
#include "vm/Atom.h"
#include "vm/ScriptableBase.h"
#include "vm/VTable.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

class ScriptObject : public ScriptableBase {
public:
    // Index keys up to this one are int atoms in the table; larger ones are
    // keyed by their interned strings.
    static constexpr uint32_t kMaxIntKey = 0x0FFFFFFF;

    ScriptObject(VTable* vtable, ScriptObject* delegate);
    // An instance of `vtable` (dynamic, with an inline table) whose table is
    // made at once for `capacity` entries, for the keys that follow; a
    // small table is built inside the object's own item.
    static ScriptObject* createWithTable(VTable* vtable, ScriptObject* delegate, int32_t capacity);

    // ---- Virtual operations, in table order --------------------------------
    ~ScriptObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    virtual Atom toAtom() const { return pointerToAtom(this, kObjectType); }
    virtual uint64_t bytesUsed() const;
    virtual Atom getDescendants(const Multiname* name);
    virtual Atom callProperty(const Multiname* name, int32_t argc, Atom* argv);
    virtual Atom getAtomProperty(Atom name);
    virtual void setAtomProperty(Atom name, Atom value);
    virtual bool deleteAtomProperty(Atom name);
    virtual bool hasAtomProperty(Atom name);
    virtual bool getAtomPropertyIsEnumerable(Atom name);
    virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);
    virtual Atom getMultinameProperty(const Multiname* name);
    virtual void setMultinameProperty(const Multiname* name, Atom value);
    virtual bool deleteMultinameProperty(const Multiname* name);
    virtual bool hasMultinameProperty(const Multiname* name);
    virtual Atom getUintProperty(uint32_t index);
    virtual void setUintProperty(uint32_t index, Atom value);
    virtual bool delUintProperty(uint32_t index);
    virtual bool hasUintProperty(uint32_t index);
    virtual Atom defaultValue();
    virtual String* toString();
    virtual Atom call(int32_t argc, Atom* argv);
    virtual Atom construct(int32_t argc, Atom* argv);
    virtual Atom nextName(int32_t index);
    virtual Atom nextValue(int32_t index);
    virtual int32_t nextNameIndex(int32_t index);
    virtual Atom applyTypeArgs(int32_t argc, Atom* argv);
    virtual MethodClosure* asMethodClosure() { return nullptr; }
    virtual String* objectDescription();
    virtual CodeContext* functionCodeContext() const { return nullptr; }
    virtual ArrayObject* asArray() { return nullptr; }
    virtual uint32_t getLengthProperty();
    virtual void setLengthProperty(uint32_t length);
    virtual ClassClosure* asClassClosure() { return nullptr; }
    virtual void describe(PrintWriter& out);
    virtual MethodEnv* callMethodEnv() { return nullptr; }
    // The own dynamic table only; an empty key or a stored word of 0 is absent.
    virtual bool getOwnAtomProperty(Atom name, Atom* out);

    // ---- Non-virtual operations ---------------------------------------------
    // The dynamic table: the inline one, or for separate-table traits the
    // table object reached through a pointer; made with capacity 2 on first use.
    InlineHashtable* getTable() { return getTable(2); }
    // The same, made with `capacity` entries when it does not exist yet.
    InlineHashtable* getTable(uint32_t capacity);
    // The table when one exists already (reads never create one); null otherwise.
    InlineHashtable* findTable() const;

    Atom getSlotAtom(uint32_t slot);
    ScriptObject* getSlotObject(uint32_t slot);
    void coerceAndSetSlotAtom(uint32_t slot, Atom value);

    [[noreturn]] void throwCantInstantiateError();

    // Calls the object's call operation; invokeCall0 with a null receiver.
    Atom invokeCall(int32_t argc, Atom* argv) { return call(argc, argv); }
    Atom invokeCall0();

    // ---- Accessors ---------------------------------------------------------
    ScriptObject* getDelegate() const { return delegate.value(); }
    void setDelegate(ScriptObject* d) { delegate = d; }
    Traits* traits() const { return vtable->traits(); }
    Toplevel* toplevel() const { return vtable->toplevel(); }
    AvmCore* core() const;
    QzGC::GC* gc() const { return QzGC::GC::GetGC(this); }
    bool isDynamic() const;
    // True while the collector finalizes this object in a sweep: its
    // referents may be gone already, so destructors must not touch them.
    bool dyingInSweep() const;
    // Address of a declared slot (a byte offset from the object's start).
    void* slotAddress(uint32_t slot) const;

    // The property name as the dynamic table keys it: an index-like string
    // below 2^28 becomes its integer atom.
    static Atom tableKey(Atom name);
    // A public name: not an attribute, no run-time part, a name, and the
    // unnamed public namespace or a set that contains a public namespace.
    static bool isPublicName(const Multiname* name);

    QzGC::GCMember<VTable> vtable;
    QzGC::GCMember<ScriptObject> delegate;

    // Searches `o` and its delegates that have a dynamic table for `key`
    // (a table key, see tableKey).
    static bool chainLookup(ScriptObject* o, Atom key, Atom* out);
    // getAtomProperty of an instance of Object itself, which overrides
    // nothing: its own table, then its delegates, without the virtual steps.
    Atom getPlainProperty(Atom name);

protected:
    // Throws ReferenceError 1069 for a sealed read miss.
    [[noreturn]] void throwPropertyNotFound(Atom name);
    // The value of the public method `name` called on this object, or false
    // (no binding, or a result that is an object).
    bool callPublicNoArgs(String* name, Atom* result);

    // The word holding the separate table's pointer, or the inline table.
    void* tableAddress() const;
};

} // namespace skarvel

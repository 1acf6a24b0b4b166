// Instances of the typed vector classes: a dense element list of one
// storage kind (int, uint, double or atom), a fixed flag and the class the
// instance belongs to. Numeric elements are stored unboxed and converted on
// the way in, boxed on the way out.
#pragma once

#include "vm/List.h"
#include "vm/ScriptObject.h"
#include "vm/VmNatives.h"

namespace skarvel {

class FunctionObject;
class TypedVectorClass;

// The part every family shares: name classification, the property protocol
// in terms of the element operations, the fixed flag and the class.
class VectorBaseObject : public ScriptObject {
public:
    VectorBaseObject(VTable* ivtable, ScriptObject* delegate, TypedVectorClass* cls);
    ~VectorBaseObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- ScriptObject overrides -------------------------------------------
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override { return index < getLength(); }
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    uint32_t getLengthProperty() override { return getLength(); }
    void setLengthProperty(uint32_t length) override { set_length(length); }

    // ---- Added virtual operations, in table order --------------------------
    virtual uint32_t getLength() const = 0;
    virtual void setLength(uint32_t n) = 0;

    // ---- Element operations of the family ------------------------------------
    // Element i (i < length) as an atom.
    virtual Atom atomAt(uint32_t i) = 0;
    // Converts v by the family's store rule and stores it at i (i <= length;
    // i == length appends).
    virtual void storeAt(uint32_t i, Atom v) = 0;
    // Appends n defaults and fills them from `source`'s indexed reads with
    // the store conversion.
    virtual void fillFrom(ScriptObject* source, uint32_t n) = 0;

    // ---- Natives shared by the families --------------------------------------
    uint32_t get_length() const { return getLength(); }
    void set_length(uint32_t n);
    bool get_fixed() const { return fixed_; }
    void set_fixed(bool f) { fixed_ = f; }

    TypedVectorClass* vectorClass() const { return class_.value(); }
    bool isFixed() const { return fixed_; }
    // RangeError 1126 on a fixed vector.
    void checkFixed();
    // RangeError 1125 with index and length.
    [[noreturn]] void throwIndexRange(double index);

protected:
    enum class NameKind { kIndex, kNumeric, kOrdinary };
    NameKind classify(Atom name, uint32_t& index, bool& negative) const;
    bool numericNamesAreRangeErrors() const;

    QzGC::GCMember<TypedVectorClass> class_;
    bool fixed_ = false;
};

// Element rules of the four families.
struct IntVectorFamily {
    using Elem = int32_t;
    using List = IntList;
};
struct UIntVectorFamily {
    using Elem = uint32_t;
    using List = UIntList;
};
struct DoubleVectorFamily {
    using Elem = double;
    using List = DoubleList;
};
struct ObjectVectorFamily {
    using Elem = Atom;
    using List = AtomList;
};

// One family's storage and natives.
template <class Family>
class TypedVectorObject : public VectorBaseObject {
public:
    using Elem = typename Family::Elem;

    TypedVectorObject(VTable* ivtable, ScriptObject* delegate, TypedVectorClass* cls);
    ~TypedVectorObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    uint64_t bytesUsed() const override;

    uint32_t getLength() const override { return list_.length(); }
    void setLength(uint32_t n) override;
    Atom atomAt(uint32_t i) override { return box(list_.get(i)); }
    void storeAt(uint32_t i, Atom v) override;

    // The family's store conversion (object family: coercion to the element type).
    Elem convert(Atom v);
    Atom box(Elem e);
    static Elem defaultElem();

    // ---- Natives ------------------------------------------------------------
    uint32_t push(Atom* rest, int32_t restCount);
    uint32_t unshift(Atom* rest, int32_t restCount);
    Atom pop();
    Atom shift();
    void _reverse() { list_.reverse(); }
    TypedVectorObject* newThisType();
    void _spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom args, int32_t offset);
    TypedVectorObject* _map(FunctionObject* callback, Atom thisObject);
    TypedVectorObject* _filter(FunctionObject* callback, Atom thisObject);

    void fillFrom(ScriptObject* source, uint32_t n) override;

    // Bulk access for other native code.
    typename Family::List& list() { return list_; }

private:
    // Opens `count` default slots at `at` and fills them from rest[0..count).
    void insertConverted(uint32_t at, const Atom* values, uint32_t count);
    Atom emptyResult();

    // In a union so that a sweep can drop an atom list without releasing
    // its referents, which the same sweep may have finalized already.
    union {
        typename Family::List list_;
    };
};

class IntVectorObject : public TypedVectorObject<IntVectorFamily> {
public:
    using TypedVectorObject::TypedVectorObject;
};
class UIntVectorObject : public TypedVectorObject<UIntVectorFamily> {
public:
    using TypedVectorObject::TypedVectorObject;
};
class DoubleVectorObject : public TypedVectorObject<DoubleVectorFamily> {
public:
    using TypedVectorObject::TypedVectorObject;
};
class ObjectVectorObject : public TypedVectorObject<ObjectVectorFamily> {
public:
    using TypedVectorObject::TypedVectorObject;
};

extern template class TypedVectorObject<IntVectorFamily>;
extern template class TypedVectorObject<UIntVectorFamily>;
extern template class TypedVectorObject<DoubleVectorFamily>;
extern template class TypedVectorObject<ObjectVectorFamily>;

} // namespace skarvel

// The class objects of Vector: the generic `Vector`, which only applies to a
// type argument, and the specialised classes (int, uint, Number, and the
// object class with its instantiations Vector.<C>), which construct, convert
// and carry the statics the block's methods forward to.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class ArrayObject;
class FunctionObject;
class VectorBaseObject;

class VectorClass : public ClassClosure {
public:
    explicit VectorClass(VTable* cvtable);

    // Vector has no instances of its own.
    Atom construct(int32_t argc, Atom* argv) override;
    // Vector.<T>: the specialised class for T.
    Atom applyTypeArgs(int32_t argc, Atom* argv) override;

    // The class for element class `type` (null for *).
    ClassClosure* getTypedVectorClass(ClassClosure* type);
    // A new vector of element class `type` (null for *) and `length`.
    VectorBaseObject* newVector(ClassClosure* type, uint32_t length = 0);

    // Hides the functions the class scripts put on a prototype from for-in.
    void _dontEnumPrototype(Atom proto);

private:
    ClassClosure* instantiate(ClassClosure* type);
};

// What the four specialised classes share.
class TypedVectorClass : public ClassClosure {
public:
    TypedVectorClass(VTable* cvtable, int32_t classId, Traits* elementType);
    ~TypedVectorClass() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // new C(length = 0, fixed = false).
    Atom construct(int32_t argc, Atom* argv) override;
    // C(x): x when it is a C already, else a new C from x's indexed elements.
    Atom call(int32_t argc, Atom* argv) override;

    // An empty instance, unconstructed.
    VectorBaseObject* newEmpty();
    VectorBaseObject* newVector(uint32_t length, bool fixed = false);

    // Traits of the element type; null for *.
    Traits* elementType() const { return elementType_.value(); }
    void setElementType(Traits* t);

    // ---- Statics (the Array iterations and sort over the vector) -----------
    bool _every(Atom o, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom o, FunctionObject* callback, Atom thisObject);
    bool _some(Atom o, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom o, ArrayObject* args);

protected:
    QzGC::GCMember<Traits> elementType_;
};

class IntVectorClass : public TypedVectorClass {
public:
    explicit IntVectorClass(VTable* cvtable);
};
class UIntVectorClass : public TypedVectorClass {
public:
    explicit UIntVectorClass(VTable* cvtable);
};
class DoubleVectorClass : public TypedVectorClass {
public:
    explicit DoubleVectorClass(VTable* cvtable);
};
class ObjectVectorClass : public TypedVectorClass {
public:
    explicit ObjectVectorClass(VTable* cvtable);
};

} // namespace skarvel

/*
 * Chooses, creates and caches the class object for each Vector element type, and lets those
 * classes construct and convert vectors. getTypedVectorClass maps int, uint, Number and * to
 * built-in classes and sends other types to instantiate, which builds a class on the model of
 * Vector.<*>. Each specialised class sets createInstanceProc in its constructor; newEmpty goes
 * through it, and newVector, construct and call build on newEmpty. The element type held by the
 * class is what object vectors coerce their values to.
 */
#include "vm/builtins/VectorClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/Domain.h"
#include "vm/NativeTableLoader.h"
#include "vm/NativeTables.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/VectorObject.h"

namespace skarvel {

// ---- VectorClass ------------------------------------------------------------------

VectorClass::VectorClass(VTable* cvtable) : ClassClosure(cvtable) {}

Atom VectorClass::construct(int32_t, Atom*) { toplevel()->throwTypeError(1007); }

// The type arguments start at argv[0]; there is no receiver slot as in construct and call. Null or
// undefined stands for *.
Atom VectorClass::applyTypeArgs(int32_t argc, Atom* argv) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    if (argc != 1)
        tl->throwTypeError(1128, c->formatTypeName(ivtable()->traits()), c->intToString(1), c->intToString(argc));
    Atom t = argv[0];
    if (isNullOrUndefined(t))
        return getTypedVectorClass(nullptr)->toAtom();
    ScriptObject* so = AvmCore::atomToScriptObject(t);
    ClassClosure* cls = so ? so->asClassClosure() : nullptr;
    if (!cls || !cls->ivtable() || !cls->ivtable()->traits())
        tl->throwVerifyError(1107);
    return getTypedVectorClass(cls)->toAtom();
}

ClassClosure* VectorClass::getTypedVectorClass(ClassClosure* type) {
    Toplevel* tl = toplevel();
    if (!type)
        return tl->getBuiltinClass(kObjectVectorClassId);
    BuiltinTraits* bt = core()->traits;
    // The comparison is made on instance traits, the traits of the values the vector will hold,
    // not on those of the class object.
    Traits* param = type->ivtable()->traits();
    if (param == bt->int_itraits)
        return tl->getBuiltinClass(kIntVectorClassId);
    if (param == bt->uint_itraits)
        return tl->getBuiltinClass(kUIntVectorClassId);
    if (param == bt->number_itraits)
        return tl->getBuiltinClass(kDoubleVectorClassId);
    return instantiate(type);
}

// Vector.<C> for a class C: made once and kept, weakly, in the domain that
// defines C.
ClassClosure* VectorClass::instantiate(ClassClosure* type) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    Traits* param = type->ivtable()->traits();
    PoolObject* pool = param->getPool();
    Domain* domain = pool ? pool->domain() : nullptr;
    // Without a domain there is nowhere to cache, so each call then makes a distinct class.
    if (domain) {
        if (ClassClosure* cached = domain->getParameterizedType(type))
            return cached;
    }
    auto* templ = static_cast<TypedVectorClass*>(tl->getBuiltinClass(kObjectVectorClassId));
    StringOutputStream text(c->gc);
    PrintWriter out(&text);
    out.write("Vector.<");
    param->format(out);
    out.write(">");
    String* name = c->internStringUTF8(text.c_str(), int32_t(text.length()));
    VTable* cvt = templ->vtable->newParameterizedVTable(param, name);
    // The ObjectVectorClass constructor leaves the element type null, which means * and stores
    // values uncoerced, so setElementType has to follow before the class is used.
    auto* cls = static_cast<TypedVectorClass*>(createNativeClass<ObjectVectorClass>(cvt));
    cls->setElementType(param);
    // Instances take their delegate from this pointer, so sharing the template's prototype gives
    // every instantiation the methods defined for Vector.<*>.
    cls->setPrototypePtr(templ->prototypePtr());
    cls->setDelegate(tl->classClass->prototypePtr());
    if (domain)
        domain->addParameterizedType(type, cls);
    return cls;
}

VectorBaseObject* VectorClass::newVector(ClassClosure* type, uint32_t length) {
    auto* cls = static_cast<TypedVectorClass*>(getTypedVectorClass(type));
    return cls->newVector(length);
}

// ---- TypedVectorClass -------------------------------------------------------------

namespace {

// Used as createInstanceProc. The object is built in place in storage from allocScriptObject, and
// it is given its class so that it can later find the element type and make further vectors of its
// own kind. `cls` must be a TypedVectorClass, as the cast is unchecked.
template <class Obj>
ScriptObject* createVector(ClassClosure* cls) {
    VTable* ivt = cls->ivtable();
    return ::new (ClassClosure::allocScriptObject(ivt, sizeof(Obj)))
        Obj(ivt, cls->prototypePtr(), static_cast<TypedVectorClass*>(cls));
}

} // namespace

TypedVectorClass::TypedVectorClass(VTable* cvtable, int32_t classId, Traits* elementType) : ClassClosure(cvtable) {
    elementType_ = elementType;
    // Instantiations Vector.<C> share the id of Vector.<*> but are not it.
    if (classId >= 0) {
        if (ClassManifest* m = toplevel()->builtinClasses())
            m->registerClass(uint32_t(classId), this);
    }
}

TypedVectorClass::~TypedVectorClass() {
    // During a sweep the referenced traits may be going as well, so the slot is overwritten
    // directly instead of going through clear().
    if (dyingInSweep())
        *elementType_.address() = nullptr;
    else
        elementType_.clear();
}

bool TypedVectorClass::gcTrace(QzGC::GC* gc, size_t cursor) {
    ClassClosure::gcTrace(gc, cursor);
    if (Traits* t = elementType_.value())
        gc->markExact(t);
    return false;
}

void TypedVectorClass::setElementType(Traits* t) { elementType_ = t; }

VectorBaseObject* TypedVectorClass::newEmpty() { return static_cast<VectorBaseObject*>(createInstanceProc(this)); }

VectorBaseObject* TypedVectorClass::newVector(uint32_t length, bool fixed) {
    VectorBaseObject* v = newEmpty();
    // The length has to be set before the fixed flag, because set_length throws a RangeError on a
    // fixed vector.
    if (length > 0)
        v->set_length(length);
    v->set_fixed(fixed);
    return v;
}

Atom TypedVectorClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    if (argc > 2)
        toplevel()->throwErrorOfClass(kArgumentErrorClassId, 1063, c->formatTypeName(ivtable()->traits()),
                                      c->intToString(2), c->intToString(argc));
    // The conversion is to unsigned, so a length of -1 becomes 4294967295, which set_length
    // refuses with a RangeError.
    uint32_t length = argc > 0 ? c->atomToUint32(argv[1]) : 0;
    bool fixed = argc >= 2 && AvmCore::atomToBoolean(argv[2]);
    return newVector(length, fixed)->toAtom();
}

Atom TypedVectorClass::call(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    if (argc != 1)
        toplevel()->throwArgumentError(1112, c->intToString(argc));
    Atom x = argv[1];
    // A value that already has this type comes back as the same object, not as a copy.
    if (isType(x))
        return x;
    ScriptObject* so = isObject(x) ? AvmCore::atomToScriptObject(x) : nullptr;
    if (!so)
        toplevel()->throwTypeError(1034, c->atomToErrorString(x), c->formatTypeName(ivtable()->traits()));
    VectorBaseObject* v = newEmpty();
    // The source needs only a length and indexed elements, so an Array or a vector of another type
    // will do; fillFrom converts each element.
    v->fillFrom(so, so->getLengthProperty());
    return v->toAtom();
}

namespace {
ArrayClass* arrayClass(Toplevel* tl) { return static_cast<ArrayClass*>(tl->getBuiltinClass(kArrayClassId)); }
} // namespace

// This and the next three methods use the class only to reach the toplevel; the vector to work on
// travels in `o`.
bool TypedVectorClass::_every(Atom o, FunctionObject* callback, Atom thisObject) {
    return arrayClass(toplevel())->_every(o, callback, thisObject);
}

void TypedVectorClass::_forEach(Atom o, FunctionObject* callback, Atom thisObject) {
    arrayClass(toplevel())->_forEach(o, callback, thisObject);
}

bool TypedVectorClass::_some(Atom o, FunctionObject* callback, Atom thisObject) {
    return arrayClass(toplevel())->_some(o, callback, thisObject);
}

Atom TypedVectorClass::_sort(Atom o, ArrayObject* args) { return arrayClass(toplevel())->_sort(o, args); }

// ---- The four families --------------------------------------------------------------

IntVectorClass::IntVectorClass(VTable* cvtable)
    : TypedVectorClass(cvtable, kIntVectorClassId, AvmCore::getCore(cvtable)->traits->int_itraits) {
    createInstanceProc = createVector<IntVectorObject>;
}

UIntVectorClass::UIntVectorClass(VTable* cvtable)
    : TypedVectorClass(cvtable, kUIntVectorClassId, AvmCore::getCore(cvtable)->traits->uint_itraits) {
    createInstanceProc = createVector<UIntVectorObject>;
}

DoubleVectorClass::DoubleVectorClass(VTable* cvtable)
    : TypedVectorClass(cvtable, kDoubleVectorClassId, AvmCore::getCore(cvtable)->traits->number_itraits) {
    createInstanceProc = createVector<DoubleVectorObject>;
}

// Vector.<*> and its instantiations share this constructor. Only the vtable whose instance traits
// are vectorobj_itraits gets the class id; the rest pass -1 and are not registered in the
// manifest.
ObjectVectorClass::ObjectVectorClass(VTable* cvtable)
    : TypedVectorClass(cvtable,
                       cvtable->ivtable()->traits() == AvmCore::getCore(cvtable)->traits->vectorobj_itraits
                           ? int32_t(kObjectVectorClassId)
                           : -1,
                       nullptr) {
    createInstanceProc = createVector<ObjectVectorObject>;
}

void VectorClass::_dontEnumPrototype(Atom proto) {
    ScriptObject* p = AvmCore::atomToScriptObject(proto);
    if (!p || !isObject(proto))
        return;
    // Enumeration indexes are 1-based: 0 starts the walk, and a returned 0 ends it.
    for (int32_t i = p->nextNameIndex(0); i > 0; i = p->nextNameIndex(i))
        p->setAtomPropertyIsEnumerable(p->nextName(i), false);
}

} // namespace skarvel

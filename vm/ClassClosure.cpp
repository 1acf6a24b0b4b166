/*
 * Builds class objects and creates instances through a procedure pointer kept in two places. The
 * member createInstanceProc holds the real procedure, while the constructor leaves
 * createInstanceLazy in the instance table; its first run settles the prototype, puts the real
 * procedure in the table and calls it. construct goes through the table, newInstance straight
 * through the member. Once the object exists, the initializer found in the instance table runs on
 * it. Setting a null prototype puts the lazy procedure back, so that the next construction settles
 * the prototype again.
 */
#include "vm/ClassClosure.h"

#include "vm/AvmCore.h"
#include "vm/MethodEntry.h"
#include "vm/MethodEnv.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScopeChain.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

#include <algorithm>

namespace skarvel {

// With a C++ size of 48 and a traits total of 72, 72 bytes are taken; the larger size wins so that
// neither the C++ fields nor the slots overrun the block.
[[gnu::hot]] void* ClassClosure::allocScriptObject(VTable* vt, size_t cppSize) {
    size_t size = std::max<size_t>(cppSize, vt->traits()->getTotalSize());
    return QzGC::GC::GetGC(vt)->alloc(size, QzGC::GC::kZero | QzGC::GC::kContainsPointers | QzGC::GC::kFinalize |
                                                QzGC::GC::kRCObject | QzGC::GC::kExact);
}

ClassClosure::ClassClosure(VTable* cvtable) : ScriptObject(cvtable, nullptr) {
    VTable* ivt = cvtable->ivtable();
    CreateInstanceProc p = ivt->createInstanceProc();
    Traits* itraits = ivt->traits();
    // A restricted base may only be extended from its own block.
    Traits* base = itraits->getBase();
    if (base && base->isRestrictedInheritance() && base->getPool() != itraits->getPool())
        p = cantInstantiateCreateInstance;
    // A table without a procedure gets impossibleCreateInstance. One that already holds the lazy
    // procedure gets the plain one, since createInstanceLazy would otherwise call itself without
    // end.
    if (!p || p == createInstanceLazy)
        p = p ? createScriptObjectProc : VTable::impossibleCreateInstance;
    createInstanceProc = p;
    ivt->setCreateInstanceProc(createInstanceLazy);
}

ClassClosure::~ClassClosure() {
    if (dyingInSweep())
        *prototype.address() = nullptr;
    else
        prototype.clear();
    createInstanceProc = nullptr;
}

bool ClassClosure::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    // Reads the member directly, because prototypePtr() could allocate a deferred prototype in the
    // middle of marking.
    if (ScriptObject* p = prototype.value())
        gc->markExact(p);
    return false;
}

ClassClosure* ClassClosure::createClassClosure(VTable* cvtable) {
    VTable* ivt = cvtable->ivtable();
    CreateInstanceProc p = createScriptObjectProc;
    // A derived class takes over the procedure of its base class object, so that its instances get
    // the same C++ type as those of the base. An abstract base, or one without a procedure, leaves
    // the plain script object.
    if (ivt->base()) {
        // The base class object is the innermost scope of the class initializer.
        MethodEnv* init = cvtable->init();
        ScopeChain* scope = init ? init->scope() : nullptr;
        if (scope && scope->getSize() > 0) {
            Atom baseAtom = scope->getScope(scope->getSize() - 1);
            if (!isObject(baseAtom))
                cvtable->toplevel()->throwVerifyError(1107);
            ClassClosure* baseClass = AvmCore::atomToScriptObject(baseAtom)->asClassClosure();
            if (baseClass && !ivt->base()->traits()->isAbstractBase() && baseClass->createInstanceProc)
                p = baseClass->createInstanceProc;
        }
    }
    // Must precede the constructor, which reads the procedure from the instance table, keeps it in
    // the new object and puts the lazy one in its place.
    ivt->setCreateInstanceProc(p);
    void* mem = allocScriptObject(cvtable, sizeof(ClassClosure));
    ClassClosure* cc = ::new (mem) ClassClosure(cvtable);
    cc->createDefaultPrototype();
    return cc;
}

// ---- Instance-creation procedures ------------------------------------------------

[[gnu::hot]] ScriptObject* ClassClosure::createScriptObjectProc(ClassClosure* cls) {
    return createInstanceOf<ScriptObject>(cls);
}

ScriptObject* ClassClosure::createInstanceLazy(ClassClosure* cls) {
    if (!cls->prototypePtr()) {
        if (ClassClosure* oc = cls->toplevel()->objectClass.value())
            cls->setPrototypePtr(oc->prototypePtr());
    }
    CreateInstanceProc p = cls->createInstanceProc;
    // Installed after the prototype step, because setPrototypePtr(nullptr) puts the lazy procedure
    // into the table and would undo this store.
    cls->ivtable()->setCreateInstanceProc(p);
    return p(cls);
}

ScriptObject* ClassClosure::cantInstantiateCreateInstance(ClassClosure* cls) {
    cls->toplevel()->throwArgumentError(2012, cls->core()->formatTypeName(cls->ivtable()->traits()));
}

// ---- Prototype ---------------------------------------------------------------------

void ClassClosure::createDefaultPrototype() {
    ClassClosure* oc = toplevel()->objectClass.value();
    // While objectClass is not yet set the prototype stays null, and createInstanceLazy looks for
    // the Object prototype later.
    setPrototypePtr(oc ? oc->newInstance() : nullptr);
}

Atom ClassClosure::get_prototype() const {
    ScriptObject* p = prototypePtr();
    return p ? p->toAtom() : undefinedAtom;
}

void ClassClosure::setPrototypePtr(ScriptObject* p) {
    prototypeDeferred_ = false;
    prototype = p;
    if (!p)
        ivtable()->setCreateInstanceProc(createInstanceLazy);
}

ScriptObject* ClassClosure::makeDeferredPrototype() {
    // Cleared before the lookup, so a missing Object class yields null and later reads do not try
    // again.
    prototypeDeferred_ = false;
    ClassClosure* oc = toplevel()->objectClass.value();
    if (!oc)
        return nullptr;
    VTable* ivt = oc->ivtable();
    ScriptObject* proto = ::new (allocScriptObject(ivt, sizeof(ScriptObject))) ScriptObject(ivt, oc->prototypePtr());
    Atom name = core()->kconstructor->toAtom();
    proto->setAtomProperty(name, toAtom());
    proto->setAtomPropertyIsEnumerable(name, false);
    setPrototypePtr(proto);
    return proto;
}

void ClassClosure::initPrototypeConstructor() {
    ScriptObject* p = prototypePtr();
    if (!p)
        return;
    Atom name = core()->kconstructor->toAtom();
    p->setAtomProperty(name, toAtom());
    p->setAtomPropertyIsEnumerable(name, false);
}

// ---- Construction and coercion ---------------------------------------------------

[[gnu::hot]] VTable* ClassClosure::ivtable() const { return vtable->ivtable(); }

ScriptObject* ClassClosure::newInstance() { return createInstanceProc(this); }

[[gnu::hot]] Atom ClassClosure::constructWithCreator(CreateInstanceProc creator, int32_t argc, Atom* argv) {
    ScriptObject* obj = creator(this);
    Atom a = obj->toAtom();
    // argv[0] is the receiver slot, so argv needs argc + 1 entries and the first is overwritten.
    // The initializer's result is dropped; the caller gets the new object.
    argv[0] = a;
    if (MethodEnv* init = ivtable()->init())
        enterInitializer(init, argc, argv);
    return a;
}

[[gnu::hot]] Atom ClassClosure::construct(int32_t argc, Atom* argv) {
    return constructWithCreator(ivtable()->createInstanceProc(), argc, argv);
}

ScriptObject* ClassClosure::newObject() {
    Atom argv[1] = {nullObjectAtom};
    Atom a = construct(0, argv);
    if (!isObject(a))
        toplevel()->throwArgumentError(2012, core()->formatTypeName(ivtable()->traits()));
    return AvmCore::atomToScriptObject(a);
}

Atom ClassClosure::call(int32_t argc, Atom* argv) {
    // Calling a class converts one value: C(v) arrives with argc 1, the receiver in argv[0] and v
    // in argv[1].
    if (argc != 1)
        toplevel()->throwArgumentError(1112, core()->intToString(argc));
    return coerce(argv[1]);
}

Atom ClassClosure::coerce(Atom value) { return toplevel()->coerce(value, ivtable()->traits()); }

bool ClassClosure::isType(Atom value) { return core()->isType(value, ivtable()->traits()); }

Atom ClassClosure::asType(Atom value) { return isType(value) ? value : nullObjectAtom; }

// ---- Descriptions ------------------------------------------------------------------

uint64_t ClassClosure::bytesUsed() const { return ScriptObject::bytesUsed() + vtable->bytesUsed(); }

String* ClassClosure::objectDescription() {
    AvmCore* c = core();
    Traits* t = ivtable() ? ivtable()->traits() : traits();
    String* s = c->concatStrings(c->newConstantStringLatin1("[class "), t->name());
    return c->concatStrings(s, c->cachedChars[']']);
}

void ClassClosure::describe(PrintWriter& out) {
    if (String* n = traits()->name())
        out.writeString(n);
    else
        out.write("CC{}@").writeHex(reinterpret_cast<uintptr_t>(this));
}

} // namespace skarvel

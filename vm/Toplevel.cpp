/*
 * Carries out property access, type conversion, E4X naming, error throwing and class aliases for
 * one VM environment. An atom's tag selects its VTable, prototype or Traits, getBinding resolves
 * the name there, and the binding kind chooses a slot, an accessor call, a method closure or the
 * dynamic lookup along the delegates. Membership tests on instances of Object itself take a
 * shorter path that reads inline tables directly and remembers names that were missing. The
 * classes of primitives and of errors come from the manifest, so setBuiltinClasses must precede
 * any operation that needs them.
 */
#include "vm/Toplevel.h"
#include "vm/BuiltinClassIds.h"

#include "gc/GCHeap.h"
#include "gc/GCWeakRef.h"
#include "vm/AbcEnv.h"
#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/Binding.h"
#include "vm/BuiltinLibrary.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/InlineHashtable.h"
#include "vm/MethodClosure.h"
#include "vm/MethodEnv.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/NativeTableLoader.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace skarvel {

namespace {
// Built-in class ids of the VM block used here.
enum : int32_t {
    // getBuiltinClass hands these numbers straight to the manifest, so each must equal the id the
    // built-in library uses for that class; a wrong number could fetch another class without
    // failing here.
    kClassNamespace = 3,
    kClassBoolean = 4,
    kClassNumber = 5,
    kClassString = 8,
    kClassMethodClosure = 15,
    kClassError = 17,
    kClassRangeError = 20,
    kClassReferenceError = 21,
    kClassTypeError = 24,
    kClassURIError = 25,
    kClassVerifyError = 26,
    kClassArgumentError = 28,
    kClassIOError = 29,
    kClassMemoryError = 30,
    kClassIllegalOperationError = 31,
    kClassEOFError = 32,
};

// Collected objects as table keys and values: tagged as doubles, so that the
// tables trace them without counting.
Atom collectedAtom(const void* p) { return pointerToAtom(p, kDoubleType); }
template <class T>
T* collectedOf(Atom a) {
    // An atom with any other tag gives null, which lookupAlias reads as no registrations for the
    // alias. T is not checked: the caller must name the type that was stored under the key.
    return isDouble(a) ? static_cast<T*>(atomPtr(a)) : nullptr;
}

ScriptObject* objectOf(Atom a) { return AvmCore::atomToScriptObject(a); }
} // namespace

// The manifest and the main entry point are not known yet; until their setters run,
// getBuiltinClass and global answer null.
Toplevel::Toplevel(AbcEnv* env) {
    abcEnv_ = env;
    QzGC::GC* g = gc();
    aliasTable_ = HeapAtomTable::create(g, 2);
    aliasContexts_ = HeapAtomTable::create(g, 2);
    sharedWrappers_ = HeapAtomTable::create(g, 2);
}

Toplevel::~Toplevel() {
    aliasTable_ = nullptr;
    aliasContexts_ = nullptr;
    sharedWrappers_ = nullptr;
    for (QzGC::GCMember<ClassClosure>* m : {&objectClass, &classClass, &functionClass, &booleanClass, &namespaceClass,
                                            &numberClass, &intClass, &uintClass, &stringClass})
        m->clear();
    builtinClasses_ = nullptr;
    mainEntryPoint_ = nullptr;
}

// Marks the objects this toplevel refers to, skipping members that are still null. A new collected
// member has to be added to one of these lists as well, or the collector would not reach its
// object from here.
bool Toplevel::gcTrace(QzGC::GC* g, size_t) {
    for (const void* p : {static_cast<const void*>(abcEnv_.value()), static_cast<const void*>(builtinClasses_.value()),
                          static_cast<const void*>(mainEntryPoint_.value()), static_cast<const void*>(aliasTable_.value()),
                          static_cast<const void*>(aliasContexts_.value()),
                          static_cast<const void*>(sharedWrappers_.value())})
        if (p)
            g->markExact(p);
    for (QzGC::GCMember<ClassClosure>* m : {&objectClass, &classClass, &functionClass, &booleanClass, &namespaceClass,
                                            &numberClass, &intClass, &uintClass, &stringClass})
        if (ClassClosure* c = m->value())
            g->markExact(c);
    return false;
}

// ---- Virtual hooks of the VM's own toplevel ----------------------------------------

uint32_t Toplevel::codePageForCharSet(String*) { return 0; }
// The default forms leave the stream untouched: a read consumes nothing and returns the empty
// string, and a write puts nothing out.
String* Toplevel::readMultiByte(uint32_t, uint32_t, DataInput*) { return core()->kEmptyString; }
void Toplevel::writeMultiByte(uint32_t, String*, DataOutput*) {}
String* Toplevel::decodeSystemString(const char*) { return nullptr; }

void Toplevel::onByteArrayCreated(ScriptObject*) {}

DomainEnv* Toplevel::aliasRegistrationKey() { return domainEnv(); }

// ---- Environment -----------------------------------------------------------------------

DomainEnv* Toplevel::domainEnv() const { return abcEnv_ ? abcEnv_->domainEnv() : nullptr; }
AvmCore* Toplevel::core() const { return AvmCore::getCore(this); }
void Toplevel::setBuiltinClasses(ClassManifest* manifest) { builtinClasses_ = manifest; }
void Toplevel::setMainEntryPoint(ScriptEnv* env) { mainEntryPoint_ = env; }

// newArrayProc makes the array when it is set. Otherwise Array is constructed without arguments
// and index i receives values[i], so values must hold at least count atoms; a count of 0 never
// reads it.
ScriptObject* Toplevel::newArray(int32_t count, const Atom* values) {
    ClassClosure* arrayClass = getBuiltinClass(kArrayClassId);
    if (newArrayProc)
        return newArrayProc(this, count, values);
    // No native maker (a library without the Array natives): construct and fill.
    Atom argv[1] = {arrayClass->toAtom()};
    ScriptObject* a = AvmCore::atomToScriptObject(arrayClass->construct(0, argv));
    for (int32_t i = 0; i < count; i++)
        a->setUintProperty(uint32_t(i), values[i]);
    return a;
}

ClassClosure* Toplevel::getBuiltinClass(int32_t classId) const {
    ClassManifest* m = builtinClasses_.value();
    return m ? m->getClassById(uint32_t(classId)) : nullptr;
}

ScriptObject* Toplevel::global() const {
    ScriptEnv* e = mainEntryPoint_.value();
    return e ? e->global() : nullptr;
}

void Toplevel::publicName(String* name, Multiname& out) { out = Multiname(core()->findPublicNamespace(), name); }

// ---- Types of atoms --------------------------------------------------------------------

ScriptObject* Toplevel::toPrototype(Atom a) {
    if (isNull(a))
        throwTypeError(1009);
    // A primitive's kind picks the class whose prototype starts the lookup. Int and double atoms
    // both count as Number, so 3 and 3.5 share one prototype. An object answers with its delegate,
    // not with itself.
    int32_t id;
    switch (atomKind(a)) {
    case kObjectType:
        return objectOf(a)->getDelegate();
    case kStringType:
        id = kClassString;
        break;
    case kNamespaceType:
        id = kClassNamespace;
        break;
    case kBooleanType:
        id = kClassBoolean;
        break;
    case kIntptrType:
    case kDoubleType:
        id = kClassNumber;
        break;
    default:
        throwTypeError(1010);
    }
    ClassClosure* cc = getBuiltinClass(id);
    return cc ? cc->prototypePtr() : nullptr;
}

Traits* Toplevel::toTraits(Atom a) {
    if (isNull(a))
        throwTypeError(1009);
    // Traits of primitives come from the core's own table and not from a class closure, so this
    // still answers where toVTable would give null for want of the class.
    BuiltinTraits* bt = core()->traits;
    switch (atomKind(a)) {
    case kObjectType:
        return objectOf(a)->traits();
    case kStringType:
        return bt->string_itraits;
    case kNamespaceType:
        return bt->namespace_itraits;
    case kBooleanType:
        return bt->boolean_itraits;
    case kIntptrType:
    case kDoubleType:
        return bt->number_itraits;
    default:
        throwTypeError(1010);
    }
}

Traits* Toplevel::toClassITraits(Atom a) {
    if (!isObject(a))
        throwTypeError(a == undefinedAtom ? 1010 : 1009);
    // Instance traits are what makes an object usable as a class here; without them the call ends
    // in 1041. Values that are no object have failed above, undefined with 1010 and the others
    // with 1009.
    Traits* it = objectOf(a)->traits()->getItraits();
    if (!it)
        throwTypeError(1041);
    return it;
}

[[gnu::hot]] VTable* Toplevel::toVTable(Atom a) {
    if (isNull(a))
        throwTypeError(1009);
    int32_t id;
    switch (atomKind(a)) {
    case kObjectType:
        return objectOf(a)->vtable.value();
    case kStringType:
        id = kClassString;
        break;
    case kNamespaceType:
        id = kClassNamespace;
        break;
    case kBooleanType:
        id = kClassBoolean;
        break;
    case kIntptrType:
    case kDoubleType:
        id = kClassNumber;
        break;
    default:
        throwTypeError(1010);
    }
    // A primitive borrows the instance vtable of its class, so that getBinding sees the members
    // declared for instances. The result is null when the manifest cannot supply the class, and
    // getProperty needs a real vtable.
    ClassClosure* cc = getBuiltinClass(id);
    return cc ? cc->ivtable() : nullptr;
}

// ---- Bindings ----------------------------------------------------------------------------

uint32_t Toplevel::getBinding(Traits* traits, const Multiname* mn) {
    // Names qualified at run time, attributes and names without a string never match a declared
    // member here. They return BIND_NONE, which sends the caller on to its dynamic path.
    if (!traits || mn->isRtns() || mn->isRtname() || mn->isAttr() || !mn->getName())
        return BIND_NONE;
    TraitsBindings* tb = traits->getTraitsBindings();
    if (!mn->isNsset()) {
        Namespace* ns = mn->getNamespace();
        return ns ? tb->findBinding(mn->getName(), ns) : BIND_NONE;
    }
    // Scope searches mostly ask types that lack the name: one probe per
    // level instead of one per namespace of the set.
    uint32_t n = mn->namespaceCount();
    if (n > 1 && !tb->hasName(mn->getName()))
        return BIND_NONE;
    Binding found = BIND_NONE;
    Binding each[TraitsBindings::kMaxEachCount];
    // A set of up to kMaxEachCount namespaces is resolved in one call that fills each[i] for
    // namespace i. A larger set is probed one namespace at a time, and the array, which is not
    // initialised, must then stay unread.
    bool together = n > 0 && n <= TraitsBindings::kMaxEachCount;
    if (together)
        tb->findBindings(mn->getName(), mn->getNsset()->list(), n, each);
    for (uint32_t i = 0; i < n; i++) {
        Namespace* ns = mn->getNamespace(i);
        if (!ns)
            continue;
        Binding b = together ? each[i] : tb->findBinding(mn->getName(), ns);
        if (b == BIND_NONE)
            continue;
        // Several namespaces of the set may reach the same binding, which is no conflict. Results
        // X, none, X give X, while X, none, Y throw 1008.
        if (found != BIND_NONE && found != b)
            throwTypeError(1008, core()->multinameToString(mn));
        found = b;
    }
    return found;
}

uint32_t Toplevel::getBindingAndDeclarer(Traits* traits, const Multiname* mn, Traits** declarer) {
    *declarer = nullptr;
    if (!traits)
        return BIND_NONE;
    Traits* d = nullptr;
    // The search writes to the local d, so the caller's declarer is still null when an ambiguous
    // name throws.
    Binding b = traits->getTraitsBindings()->findBindingAndDeclarer(*mn, d);
    if (b == BIND_AMBIGUOUS)
        throwTypeError(1008, core()->multinameToString(mn));
    *declarer = d;
    return b;
}

// ---- Property access -------------------------------------------------------------------

Atom Toplevel::getProperty(Atom obj, const Multiname* mn, VTable* vtable) {
    Binding b = getBinding(vtable->traits(), mn);
    switch (bindingKind(b)) {
    case BKIND_NONE: {
        if (isObject(obj))
            return objectOf(obj)->getMultinameProperty(mn);
        // A primitive has no properties of its own, so a name its type does not declare is sought
        // along the prototype chain, and only if it is public. A miss throws 1069 instead of
        // giving undefined.
        if (ScriptObject::isPublicName(mn)) {
            Atom v;
            if (ScriptObject::chainLookup(toPrototype(obj), ScriptObject::tableKey(mn->getName()->toAtom()), &v))
                return v;
        }
        throwReferenceError(1069, mn, toTraits(obj));
    }
    case BKIND_METHOD: {
        AvmCore* c = core();
        // In E4X a public name on XML or XMLList addresses content even where a method bears the
        // same name: reading x.length looks for elements called length. setPropertyWithBinding
        // makes the same exception, so reads and writes agree.
        if ((c->isXML(obj) || c->isXMLList(obj)) && ScriptObject::isPublicName(mn))
            return objectOf(obj)->getMultinameProperty(mn);
        auto* mcc = static_cast<MethodClosureClass*>(getBuiltinClass(kClassMethodClosure));
        // Reading a method without calling it wraps it in a closure together with obj, so that the
        // method keeps its receiver when it is called later.
        return mcc->create(vtable->methodAt(bindingToMethodId(b)), obj)->toAtom();
    }
    case BKIND_VAR:
    case BKIND_CONST:
        return objectOf(obj)->getSlotAtom(bindingToSlotId(b));
    case BKIND_GET:
    case BKIND_GETSET: {
        Atom argv[1] = {obj};
        // The count given to coerceEnter leaves out the receiver in argv[0]: a getter has one atom
        // and count 0, while the setter call in setPropertyWithBinding has two atoms and count 1.
        return vtable->methodAt(bindingToGetterId(b))->coerceEnter(0, argv);
    }
    case BKIND_SET:
    default:
        throwReferenceError(1077, mn, vtable->traits());
    }
}

void Toplevel::setProperty(Atom obj, const Multiname* mn, Atom value, VTable* vtable) {
    setPropertyWithBinding(obj, mn, value, vtable, getBinding(vtable->traits(), mn));
}

// b must have been resolved against the traits of this same vtable. It is decoded into a slot or
// method id without another check, and ids from a different type would select an unrelated member.
void Toplevel::setPropertyWithBinding(Atom obj, const Multiname* mn, Atom value, VTable* vtable, uint32_t b) {
    switch (bindingKind(b)) {
    case BKIND_NONE:
        if (!isObject(obj))
            throwReferenceError(1056, mn, toTraits(obj));
        objectOf(obj)->setMultinameProperty(mn, value);
        return;
    case BKIND_METHOD: {
        AvmCore* c = core();
        if ((c->isXML(obj) || c->isXMLList(obj)) && ScriptObject::isPublicName(mn)) {
            objectOf(obj)->setMultinameProperty(mn, value);
            return;
        }
        throwReferenceError(1037, mn, vtable->traits());
    }
    // Constants are refused for every caller, so code that gives a constant its first value cannot
    // come through here.
    case BKIND_CONST:
    case BKIND_GET:
        throwReferenceError(1074, mn, vtable->traits());
    case BKIND_VAR:
        objectOf(obj)->coerceAndSetSlotAtom(bindingToSlotId(b), value);
        return;
    case BKIND_SET:
    case BKIND_GETSET:
    default: {
        Atom argv[2] = {obj, value};
        vtable->methodAt(bindingToSetterId(b))->coerceEnter(1, argv);
        return;
    }
    }
}

Atom Toplevel::getPublicProperty(Atom obj, String* name) {
    Multiname mn;
    publicName(name, mn);
    return getProperty(obj, &mn, toVTable(obj));
}

void Toplevel::setPublicProperty(Atom obj, String* name, Atom value) {
    Multiname mn;
    publicName(name, mn);
    setProperty(obj, &mn, value, toVTable(obj));
}

bool Toplevel::hasProperty(Atom obj, const Multiname* mn, VTable* vtable) {
    // A declared member counts whatever its kind, so a property with only a setter is reported as
    // present although getProperty throws 1077 for it.
    if (getBinding(vtable->traits(), mn) != BIND_NONE)
        return true;
    if (!ScriptObject::isPublicName(mn))
        return false;
    // The search begins at the object itself, but for a primitive at its prototype, since only an
    // object can carry dynamic properties.
    for (ScriptObject* o = isObject(obj) ? objectOf(obj) : toPrototype(obj); o; o = o->getDelegate())
        if (o->hasMultinameProperty(mn))
            return true;
    return false;
}

bool Toplevel::objectDeclaresSlow(Traits* objectTraits, const String* name) {
    if (objectTraits->getTraitsBindings()->hasName(name))
        return true;
    // The slot depends on the name alone, so this may be asked only about the traits of Object's
    // instances; a miss on another type would be remembered as if it were Object's. The newest
    // miss goes first: {A, B} becomes {C, A} after a miss for C. Names are kept by address, which
    // is why `in` interns them before asking.
    uintptr_t* seen = objectMisses_[objectMissSlot(name)];
    seen[1] = seen[0];
    seen[0] = reinterpret_cast<uintptr_t>(name);
    return false;
}

namespace {

// ScriptObject::tableKey of a string's atom; a string known to be no int
// keeps its atom without the calls.
inline Atom tableKeyOf(const String* s) {
    const Atom atom = pointerToAtom(s, kStringType);
    return (s->flags() & String::kNotInt) ? atom : ScriptObject::tableKey(atom);
}

// Works only for an object whose vtable is `plain`, because the offset is taken from the traits of
// `plain` and the bytes found there are read as a table without a check.
inline const InlineHashtable* inlineTableOf(const ScriptObject* o, const VTable* plain) {
    return reinterpret_cast<const InlineHashtable*>(reinterpret_cast<const char*>(o) +
                                                    plain->traits()->getHashtableOffset());
}

} // namespace

[[gnu::always_inline]] inline bool Toplevel::chainEndHas(const ScriptObject* o, const InlineHashtable* t, const String* name,
                                        Atom key) {
    // Each slot remembers two misses. An entry answers only while name, object and adds value all
    // match, so as soon as the table reports another adds value the entry is ignored and the table
    // is searched again.
    PrototypeMiss* m = prototypeMisses_[objectMissSlot(name)];
    const uint32_t adds = t->adds();
    for (int way = 0; way < 2; way++)
        if (m[way].name == name && m[way].object == o && m[way].adds == adds)
            return false;
    Atom unused;
    if (t->getIfPresentName(key, &unused))
        return true;
    // Only misses on Object's prototype are kept, and only with a known adds value, since an
    // unknown one could not reveal a later change. From {A at 5, B at 5}, a new miss for A at 6
    // gives {A at 6, B at 5}, and a miss for C then gives {C at 6, A at 6}.
    if (adds != InlineHashtable::kAddsUnknown && objectClass && o == objectClass->prototypePtr()) {
        // The new miss goes first; a stale entry for the name goes.
        m[1] = m[0].name == name ? m[1] : m[0];
        m[0] = {name, o, adds};
    }
    return false;
}

[[gnu::always_inline]] inline bool Toplevel::chainHas(ScriptObject* o, String* name) {
    const Atom atom = pointerToAtom(name, kStringType);
    const Atom key = tableKeyOf(name);
    const VTable* plain = plainTableVTable();
    for (; o; o = o->getDelegate()) {
        // Objects with the plain vtable have their table read in place by key. Other objects,
        // which may lie anywhere on the chain, are asked through hasAtomProperty and get the
        // string atom, not the table key.
        if (o->vtable.value() == plain) {
            const InlineHashtable* t = inlineTableOf(o, plain);
            Atom unused;
            if (!t->isInitialized())
                continue;
            // Every search that fails comes to the last object of the chain, so this is the one
            // place where remembered misses are consulted.
            if (!o->getDelegate())
                return chainEndHas(o, t, name, key);
            if (t->getIfPresentName(key, &unused))
                return true;
        } else if (o->hasAtomProperty(atom)) {
            return true;
        }
    }
    return false;
}

[[gnu::hot]] bool Toplevel::chainHasProperty(ScriptObject* o, String* name) { return chainHas(o, name); }

[[gnu::hot]] bool Toplevel::in(Atom name, Atom obj) {
    // The usual case first: a string on an instance of Object itself, which
    // its type declares in no namespace.
    if (isString(name) && isObject(obj)) {
        ScriptObject* o = objectOf(obj);
        if (VTable* plain = plainTableVTable(); plain && o->vtable.value() == plain) {
            String* s = core()->internString(static_cast<String*>(atomPtr(name)));
            // A name that Object's type does declare in some namespace drops out to the general
            // part, which checks whether that declaration is public.
            if (!objectDeclares(plain->traits(), s))
                return chainHas(o, s);
        }
    }
    // The other cases, out of line: their multiname on the stack made the
    // usual case save and restore all registers.
    return [this](Atom name, Atom obj) __attribute__((noinline)) -> bool {
        // A non-negative int is asked for by index, without making a string of it. A negative one
        // such as -1 goes on below and is looked up by its interned string. A primitive whose
        // class is unavailable has no prototype and gives false.
        if (isInteger(name) && atomInt(name) >= 0) {
            ScriptObject* o = isObject(obj) ? objectOf(obj) : toPrototype(obj);
            return o && o->hasUintProperty(uint32_t(atomInt(name)));
        }
        AvmCore* c = core();
        ScriptObject* o = isObject(obj) ? objectOf(obj) : toPrototype(obj);
        if (isObject(name) && isObject(obj) && o->traits()->hasHashtablePointer()) {
            // A dictionary keys by the object itself; its delegates by name.
            if (o->hasAtomProperty(name))
                return true;
            Atom s = c->internAtom(name)->toAtom();
            for (o = o->getDelegate(); o; o = o->getDelegate())
                if (o->hasAtomProperty(s))
                    return true;
            return false;
        }
        String* s = isString(name) ? c->internString(static_cast<String*>(atomPtr(name))) : c->internAtom(name);
        // Maps of dynamic properties mostly ask names their type does not
        // declare in any namespace: that needs no public namespace of the
        // caller's version.
        Traits* t = isObject(obj) ? o->traits() : toTraits(obj);
        bool plain = t && objectClass && t == objectClass->ivtable()->traits();
        if (t && (plain ? objectDeclares(t, s) : t->getTraitsBindings()->hasName(s))) {
            Multiname mn;
            publicName(s, mn);
            // hasName matches a declaration in whatever namespace, so it only earns this exact
            // test. A name declared just in a private namespace fails it and is then sought among
            // the dynamic properties.
            if (getBinding(t, &mn) != BIND_NONE)
                return true;
        }
        return chainHasProperty(o, s);
    }(name, obj);
}

VTable* Toplevel::findPlainTableVTable() const {
    VTable* vt = objectClass ? objectClass->ivtable() : nullptr;
    if (!vt)
        return nullptr;
    // Null makes the short paths stand aside. inlineTableOf reads raw memory at the hashtable
    // offset, so instances of Object must be dynamic, have an offset other than 0 and embed the
    // table rather than point to it.
    const Traits* t = vt->traits();
    return t->isDynamic() && t->getHashtableOffset() != 0 && !t->hasHashtablePointer() ? vt : nullptr;
}


[[gnu::hot]] Atom Toplevel::plainObjectGet(ScriptObject* o, String* name) {
    const Atom atom = pointerToAtom(name, kStringType);
    const VTable* plain = plainTableVTable();
    if (!plain || o->vtable.value() != plain)
        return o->getAtomProperty(atom);
    // ScriptObject::chainLookup, then undefined: Object is dynamic.
    const Atom key = tableKeyOf(name);
    Atom v;
    for (ScriptObject* p = o; p; p = p->getDelegate()) {
        if (p->vtable.value() == plain) {
            const InlineHashtable* t = inlineTableOf(p, plain);
            // An entry whose value is 0 counts as absent, and the search moves on to the delegate.
            // The value is handed back directly, without the multiname and binding steps that
            // getProperty takes.
            if (t->isInitialized() && t->getIfPresentName(key, &v) && v != 0)
                return v;
        } else if (p->traits()->getHashtableOffset() != 0 && p->getOwnAtomProperty(key, &v)) {
            return v;
        }
    }
    return undefinedAtom;
}

Atom Toplevel::instanceOf(Atom value, Atom type) {
    // The type is checked before the value, so even a null value throws 1040 when the right side
    // is not a class.
    ClassClosure* cc = isObject(type) ? objectOf(type)->asClassClosure() : nullptr;
    if (!cc)
        throwTypeError(1040);
    if (isNull(value))
        return falseAtom;
    ScriptObject* proto = cc->prototypePtr();
    // The walk starts above the value itself. Object's prototype is therefore not an instance of
    // Object: it has no delegate to compare.
    for (ScriptObject* o = toPrototype(value); o; o = o->getDelegate())
        if (o == proto)
            return trueAtom;
    return falseAtom;
}

// argv holds argc + 1 atoms, the receiver first. The method case and the prototype fallback
// overwrite argv[0] with obj, while the slot and getter cases call the value they find with the
// receiver the caller put there.
Atom Toplevel::callPropertyWithBinding(Atom obj, const Multiname* mn, int32_t argc, Atom* argv, VTable* vtable,
                                       uint32_t b) {
    Atom f;
    switch (bindingKind(b)) {
    case BKIND_METHOD:
        argv[0] = obj;
        return vtable->methodAt(bindingToMethodId(b))->coerceEnter(argc, argv);
    case BKIND_VAR:
    case BKIND_CONST:
        f = objectOf(obj)->getSlotAtom(bindingToSlotId(b));
        break;
    case BKIND_GET:
    case BKIND_GETSET: {
        // The getter gets an array of its own, so that argv stays intact for the call of the
        // function it returns.
        Atom g[1] = {obj};
        f = vtable->methodAt(bindingToGetterId(b))->coerceEnter(0, g);
        break;
    }
    case BKIND_SET:
        throwReferenceError(1077, mn, vtable->traits());
    default:
        if (isObject(obj))
            return objectOf(obj)->callProperty(mn, argc, argv);
        // For a primitive the function is taken from its prototype, but it has to run on the
        // primitive, hence the new receiver below.
        f = toPrototype(obj)->getMultinameProperty(mn);
        argv[0] = obj;
        break;
    }
    if (!isObject(f))
        throwTypeError(1006, core()->kvalue);
    return objectOf(f)->call(argc, argv);
}

Atom Toplevel::coerce(Atom a, Traits* type) {
    // A null type means untyped: every value passes unchanged, undefined included.
    if (!type)
        return a;
    AvmCore* c = core();
    switch (type->getBuiltinType()) {
    case BUILTIN_boolean:
        return AvmCore::booleanAtom(a);
    case BUILTIN_int:
        return isInteger(a) ? a : c->intToAtom(c->atomToInt32(a));
    case BUILTIN_uint:
        // A negative int atom must not pass as it is: -1 becomes 4294967295 through the conversion
        // modulo 2^32.
        return isInteger(a) && atomInt(a) >= 0 ? a : c->uintToAtom(c->atomToUint32(a));
    case BUILTIN_number:
        return c->numberAtom(a);
    case BUILTIN_object:
        return a == undefinedAtom ? nullObjectAtom : a;
    case BUILTIN_string:
        // Null and undefined become the null string here; letting them reach atomToString would
        // turn them into text.
        if (isNullOrUndefined(a))
            return nullStringAtom;
        return isString(a) ? a : c->atomToString(a)->toAtom();
    case BUILTIN_void:
        if (isNullOrUndefined(a))
            return undefinedAtom;
        break;
    default:
        if (isNullOrUndefined(a))
            return nullObjectAtom;
        break;
    }
    // toTraits reports Number for an int atom, so int's own traits are put in by hand. Nothing is
    // converted from here on: the value passes if its type is the target or a subtype of it, and
    // otherwise 1034 is thrown.
    Traits* vt = isInteger(a) ? c->traits->int_itraits : toTraits(a);
    if (vt && (vt == type || vt->subtypeof(type)))
        return a;
    throwTypeError(1034, c->atomToErrorString(a), c->formatTypeName(type));
}

// ---- E4X names ---------------------------------------------------------------------------

void Toplevel::toXMLName(Atom value, Multiname& out) {
    if (isNullOrUndefined(value))
        throwTypeError(1010);
    AvmCore* c = core();
    String* s = isNamespace(value) ? static_cast<Namespace*>(atomPtr(value))->getURI() : c->atomToString(value);
    bool attr = false;
    // "@id" becomes the attribute name id, "*" a null name that matches anything, and "@*" both at
    // once: the asterisk left after the cut is caught by the test below. That test compares
    // addresses, so both branches have to intern.
    if (s && s->length() > 0 && String::codeUnitAt(s, 0) == '@') {
        attr = true;
        s = c->internSubstring(s, 1, s->length());
    } else {
        s = c->internString(s);
    }
    if (s == c->kAsterisk)
        s = nullptr;
    out = Multiname(c->findPublicNamespace(), s, attr);
}

Atom Toplevel::toAttributeName(Atom value) {
    // Null, undefined, booleans and numbers are refused instead of being turned into names, so the
    // number 5 throws 1010 while the string "5" goes on.
    if (isNullOrUndefined(value) || isBoolean(value) || isNumber(value))
        throwTypeError(1010, core()->atomToString(value));
    AvmCore* c = core();
    if (c->isQName(value))
        return value;
    // A string, a namespace's URI or another object's string, in no namespace.
    Atom name = isNamespace(value) ? static_cast<Namespace*>(atomPtr(value))->getURI()->toAtom()
                                   : c->atomToString(value)->toAtom();
    ClassClosure* qname = getBuiltinClass(kQNameClassId);
    // The class itself fills the receiver's place and is not counted; the two counted arguments
    // are the URI and the local name.
    Atom argv[3] = {qname->toAtom(), c->kEmptyString->toAtom(), name};
    return qname->construct(2, argv);
}

Namespace* Toplevel::getDefaultXMLNamespace() {
    Namespace* ns = core()->dxns();
    if (!ns)
        throwTypeError(1082);
    return ns;
}

void Toplevel::getDefaultNamespaceMultiname(const Multiname* in, Multiname& out) {
    AvmCore* c = core();
    out = *in;
    // A QName keeps exactly the namespaces it came with. Only an unqualified name is widened by
    // the default namespace, and only then can a missing default throw 1082.
    if (!in->isQName() && in->namespaceCount() > 0) {
        Namespace* dxns = getDefaultXMLNamespace();
        uint32_t n = in->namespaceCount();
        bool present = false;
        std::vector<Namespace*> list;
        for (uint32_t i = 0; i < n; i++) {
            Namespace* ns = in->getNamespace(i);
            list.push_back(ns);
            // Namespaces are compared by prefix and by URI with kind, not by address. With members
            // {P, Q} and default Q the set stays as copied; with default R a new set {P, Q, R} is
            // made, leaving the one shared with `in` unchanged.
            if (ns && ns->getPrefix() == dxns->getPrefix() && ns->getUriAndKind() == dxns->getUriAndKind())
                present = true;
        }
        if (!present) {
            list.push_back(dxns);
            // The set's public bit comes from its members.
            out.setNsset(NamespaceSet::create(gc(), list.data(), uint32_t(list.size())));
        }
    }
    // A name already marked as an attribute keeps its text. Otherwise "*" is cleared to the null
    // name, and "@id" is split into the attribute mark and the interned rest.
    if (!in->isAttr()) {
        String* name = in->getName();
        if (name == c->kAsterisk) {
            out.setName(nullptr);
        } else if (name && name->length() > 0 && String::codeUnitAt(name, 0) == '@') {
            String* rest = c->internSubstring(name, 1, name->length());
            out.setName(rest == c->kAsterisk ? nullptr : rest);
            out.setAttr(true);
        }
    }
}

// ---- Errors --------------------------------------------------------------------------------

void Toplevel::throwErrorOfClass(int32_t classId, int32_t id, String* a1, String* a2, String* a3) {
    ClassClosure* cls = getBuiltinClass(classId);
    if (!cls) {
        // The built-in library is broken: nothing can be thrown.
        std::fprintf(stderr, "qel: error class %d unavailable (error %d)\n", classId, id);
        std::abort();
    }
    // This call has to leave by throwing, because callers have nothing to go on with: toPrototype,
    // for one, would pick a class by an id that was never set.
    core()->throwErrorV(cls, id, a1, a2, a3);
}

void Toplevel::throwError(int32_t id, String* a1, String* a2) { throwErrorOfClass(kClassError, id, a1, a2); }

void Toplevel::throwTypeError(int32_t id, String* a1, String* a2, String* a3) {
    throwErrorOfClass(kClassTypeError, id, a1, a2, a3);
}

void Toplevel::throwTypeErrorWithName(int32_t id, const char* name) {
    Multiname mn;
    publicName(core()->internStringLatin1(name), mn);
    throwTypeError(id, core()->multinameToString(&mn));
}

void Toplevel::throwNullArgumentError(const char* name) {
    throwTypeError(2007, core()->newStringLatin1(name));
}

void Toplevel::throwNullArgumentError(String* name) { throwTypeError(2007, name); }

void Toplevel::throwArgumentError(int32_t id, String* a1, String* a2) {
    throwErrorOfClass(kClassArgumentError, id, a1, a2);
}

void Toplevel::throwArgumentError(int32_t id, const char* a1) {
    throwArgumentError(id, core()->newStringLatin1(a1));
}

void Toplevel::throwRangeError(int32_t id, String* a1, String* a2, String* a3) {
    throwErrorOfClass(kClassRangeError, id, a1, a2, a3);
}

void Toplevel::throwReferenceError(int32_t id, const Multiname* name, const Traits* type) {
    AvmCore* c = core();
    // Without a type the second message argument stays null and only the name is reported.
    throwErrorOfClass(kClassReferenceError, id, c->multinameToString(name),
                      type ? c->formatTypeName(const_cast<Traits*>(type)) : nullptr);
}

void Toplevel::throwReferenceError(int32_t id, String* name, const Traits* type) {
    Multiname mn;
    publicName(name, mn);
    throwReferenceError(id, &mn, type);
}

void Toplevel::throwVerifyError(int32_t id, String* a1, String* a2, String* a3) {
    throwErrorOfClass(kClassVerifyError, id, a1, a2, a3);
}

void Toplevel::throwIOError(int32_t id) { throwErrorOfClass(kClassIOError, id); }
void Toplevel::throwMemoryError(int32_t id) { throwErrorOfClass(kClassMemoryError, id); }
void Toplevel::throwIllegalOperationError(int32_t id) { throwErrorOfClass(kClassIllegalOperationError, id); }
void Toplevel::throwEOFError(int32_t id) { throwErrorOfClass(kClassEOFError, id); }
void Toplevel::throwURIError(int32_t id, String* a1) { throwErrorOfClass(kClassURIError, id, a1); }

// ---- Class aliases -----------------------------------------------------------------------

Atom Toplevel::lookupAlias(String* alias, bool currentOnly) {
    // aliasContexts_ maps an interned alias to a second table, which maps weak references to
    // DomainEnvs to classes. One alias can thus name different classes in different domains, and a
    // key does not keep its domain alive.
    auto* regs = collectedOf<WeakValueAtomTable>(aliasContexts_->get(alias->toAtom()));
    if (!regs)
        return undefinedAtom;
    AvmCore* c = core();
    CodeContext* cc = c->codeContext();
    // The search starts in the domain of the running code, or at aliasRegistrationKey when there
    // is no code context, and goes outward through the parents, so the nearest registration wins.
    DomainEnv* start = cc ? cc->domainEnv() : aliasRegistrationKey();
    for (DomainEnv* d = start; d; d = d->parent()) {
        Atom v = regs->get(collectedAtom(gc()->getWeakRef(d)));
        if (isObject(v))
            return v;
        if (currentOnly)
            return undefinedAtom;
    }
    // The last resort is the entry that registerClassAlias files under the toplevel itself. It
    // lets code find an alias that was registered in a domain outside its own parent chain.
    return currentOnly ? undefinedAtom : regs->get(collectedAtom(this));
}

void Toplevel::registerClassAlias(String* aliasName, ClassClosure* cls) {
    if (!cls)
        throwNullArgumentError("classObject");
    if (!aliasName)
        throwNullArgumentError("aliasName");
    if (aliasName->length() == 0)
        throwArgumentError(2085, "aliasName");
    // All arguments have been checked before a table changes, so a rejected call leaves earlier
    // registrations as they were.
    String* alias = core()->internString(aliasName);
    Atom old = lookupAlias(alias, true);
    // The class that held this alias loses its reverse entry, or getAliasFromTraits would go on
    // reporting an alias that now names another class. Registering the same class again merely
    // removes the entry and adds it back below.
    if (isObject(old)) {
        if (ClassClosure* oc = objectOf(old)->asClassClosure())
            aliasTable_->remove(collectedAtom(oc->ivtable()->traits()));
    }
    auto* regs = collectedOf<WeakValueAtomTable>(aliasContexts_->get(alias->toAtom()));
    if (!regs) {
        regs = WeakValueAtomTable::create(gc(), 2);
        aliasContexts_->add(alias->toAtom(), collectedAtom(regs), this);
    }
    regs->add(collectedAtom(gc()->getWeakRef(aliasRegistrationKey())), cls->toAtom(), this);
    // The reverse direction is keyed by the traits of the class's instances, so an alias can be
    // found from an object's traits without reaching its class.
    aliasTable_->add(collectedAtom(cls->ivtable()->traits()), alias->toAtom(), this);
    regs->add(collectedAtom(this), cls->toAtom(), this);
}

ClassClosure* Toplevel::getClassByAlias(String* aliasName) {
    if (!aliasName)
        throwNullArgumentError("aliasName");
    if (aliasName->length() == 0)
        throwArgumentError(2085, "aliasName");
    String* alias = core()->internString(aliasName);
    Atom v = lookupAlias(alias, false);
    ClassClosure* cc = isObject(v) ? objectOf(v)->asClassClosure() : nullptr;
    // An alias that is unknown, or whose entry is no class, throws 1014 here, while
    // getClassForAlias falls back to Object for the same input.
    if (!cc)
        throwReferenceError(1014, alias);
    return cc;
}

String* Toplevel::getAliasFromTraits(Traits* traits) {
    Atom v = aliasTable_->get(collectedAtom(traits));
    // The empty string means that no alias is registered; it cannot be a real one, because
    // registerClassAlias refuses empty names.
    return isString(v) ? static_cast<String*>(atomPtr(v)) : core()->kEmptyString;
}

ClassClosure* Toplevel::getClassForAlias(String* alias) {
    // Null skips the lookup, and an empty alias is looked up like any other instead of being
    // refused as in getClassByAlias.
    Atom v = alias ? lookupAlias(core()->internString(alias), false) : undefinedAtom;
    ClassClosure* cc = isObject(v) ? objectOf(v)->asClassClosure() : nullptr;
    return cc ? cc : objectClass.value();
}

// ---- Other ---------------------------------------------------------------------------------

uint32_t Toplevel::readU30(const uint8_t*& p) const {
    // Each byte carries seven bits, lowest group first, and its top bit says that another follows:
    // AC 02 in hex gives 44 + 2 * 128 = 300. At most five bytes are read, p ends just past the
    // last one, and a result above 30 bits throws 1107.
    uint32_t result = 0;
    for (int i = 0; i < 5; i++) {
        uint8_t b = *p++;
        result |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            break;
    }
    if (result > 0x3FFFFFFF)
        const_cast<Toplevel*>(this)->throwVerifyError(1107);
    return result;
}

void Toplevel::internSharedObject(const void* nativeObject, ScriptObject* wrapper) {
    // The address is tagged as an integer, not as an object. The first wrapper stored for a native
    // object stays; later calls with another wrapper change nothing, so getSharedObject keeps
    // returning the same one.
    Atom key = pointerToAtom(nativeObject, kIntptrType);
    if (!sharedWrappers_->contains(key))
        sharedWrappers_->add(key, wrapper->toAtom(), this);
}

ScriptObject* Toplevel::getSharedObject(const void* nativeObject) const {
    return objectOf(sharedWrappers_->get(pointerToAtom(nativeObject, kIntptrType)));
}

// The plain forms come from the built-in library (AMF3 lives there); a
// host's toplevel overrides these to add its own encodings.
Atom Toplevel::readObject(uint32_t encoding, DataInput* input) {
    return BuiltinLibrary::get().readObject(this, encoding, input);
}

void Toplevel::writeObject(uint32_t encoding, DataOutput* output, Atom value) {
    BuiltinLibrary::get().writeObject(this, encoding, output, value);
}

} // namespace skarvel

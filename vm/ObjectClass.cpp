/*
 * Creates plain objects for script and answers property and prototype queries for values passed as
 * atoms, primitives included. Type bindings and the start of a prototype chain come from the
 * toplevel, while dynamic properties come from the script object if the atom holds one. The
 * constructor makes the prototype that initPrototype later hands to the global object as its
 * delegate.
 */
#include "vm/ObjectClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/MethodEnv.h"
#include "vm/Multiname.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

namespace skarvel {

ObjectClass::ObjectClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->objectClass = this;
    // The prototype is an Object itself, with no delegate.
    createInstanceProc = createScriptObjectProc;
    setPrototypePtr(newInstance());
}

ObjectClass::~ObjectClass() = default;

void ObjectClass::initPrototype() {
    Toplevel* tl = toplevel();
    // Either link is left out when the object it needs is absent.
    if (ClassClosure* cc = tl->classClass.value())
        setDelegate(cc->prototypePtr());
    if (ScriptObject* g = tl->global())
        g->setDelegate(prototypePtr());
}

Atom ObjectClass::construct(int32_t argc, Atom* argv) {
    // Primitives are not wrapped: an argument of 5 comes back as the atom for 5.
    if (argc > 0 && !isNullOrUndefined(argv[1]))
        return argv[1];
    return newInstance()->toAtom();
}

Atom ObjectClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

// Interning lets callers compare names by pointer, as _propertyIsEnumerable does with kuri and
// kprefix.
String* ObjectClass::nameOrNull(String* name) { return core()->internString(name ? name : core()->knull); }

bool ObjectClass::_hasOwnProperty(Atom value, String* name) {
    if (isNullOrUndefined(value))
        return false;
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    String* n = nameOrNull(name);
    Multiname mn(c->findPublicNamespace(), n);
    // A nonzero binding means the type itself declares the name, which can answer for primitives
    // too; the second test applies to objects alone.
    if (tl->getBinding(tl->toTraits(value), &mn) != 0)
        return true;
    ScriptObject* o = AvmCore::atomToScriptObject(value);
    return o && o->hasAtomProperty(n->toAtom());
}

bool ObjectClass::_propertyIsEnumerable(Atom value, String* name) {
    AvmCore* c = core();
    String* n = nameOrNull(name);
    // A namespace is not a script object, so its two enumerable names are answered before the
    // object lookup.
    if (isNamespace(value))
        return n == c->kuri || n == c->kprefix;
    ScriptObject* o = AvmCore::atomToScriptObject(value);
    return o && o->getAtomPropertyIsEnumerable(n->toAtom());
}

void ObjectClass::_setPropertyIsEnumerable(Atom value, String* name, bool enumerable) {
    String* n = nameOrNull(name);
    if (ScriptObject* o = AvmCore::atomToScriptObject(value)) {
        o->setAtomPropertyIsEnumerable(n->toAtom(), enumerable);
        return;
    }
    toplevel()->throwReferenceError(1056, n, ivtable()->traits());
}

bool ObjectClass::_isPrototypeOf(Atom prototype, Atom value) {
    if (isNullOrUndefined(value))
        return false;
    // The chain ends at the object without a delegate. The comparison is against object atoms, so
    // a primitive passed as the prototype matches nothing.
    for (ScriptObject* o = toplevel()->toPrototype(value); o; o = o->getDelegate())
        if (o->toAtom() == prototype)
            return true;
    return false;
}

// Objects describe themselves. Undefined and null get fixed core strings, and other values the
// name of their type, so true reads "[object Boolean]".
String* ObjectClass::_toString(Atom value) {
    if (ScriptObject* o = AvmCore::atomToScriptObject(value))
        return o->objectDescription();
    AvmCore* c = core();
    String* typeName;
    if (isUndefined(value))
        typeName = c->kvoid;
    else if (isNull(value))
        typeName = c->knull;
    else
        typeName = toplevel()->toTraits(value)->name();
    String* s = c->concatStrings(c->newConstantStringLatin1("[object "), typeName);
    return c->concatStrings(s, c->cachedChars[']']);
}

} // namespace skarvel

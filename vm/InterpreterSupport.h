// Run-time support of the instruction handlers that native code shares:
// completing late-bound names, constructing through a property, applying
// type arguments, the per-pool find-definition cache and calls of atoms.
#pragma once

#include "vm/Atom.h"
#include "vm/Traits.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class Multiname;

// interpretMethod for a caller that already holds the method's signature.
Atom interpretMethodWith(MethodEnv* env, MethodSignature* ms, int32_t argc, Atom* argv);

// Pops the run-time name (and namespace) parts of `name` from the operand
// stack whose top is `sp`, completing `name` in place; returns the new top.
Atom* initMultinameLate(MethodEnv* env, Multiname& name, Atom* sp);

// The work of constructprop: argv[0] is the receiver.
Atom constructProperty(Toplevel* toplevel, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable);

// The work of applytype: `factory` applied to argc type arguments.
Atom applyType(MethodEnv* env, Atom factory, int32_t argc, Atom* argv);

// The global object of the script defining multiname `index` of the method's
// pool, cached per index in the method's AbcEnv.
ScriptObject* finddefCached(MethodEnv* env, uint32_t index);

// Calls a function value; TypeError 1006 ("value") for anything but an object.
Atom callAtom(Toplevel* toplevel, Atom function, int32_t argc, Atom* argv);

// A new Array holding `count` values in order.
Atom newArrayOf(Toplevel* toplevel, int32_t count, const Atom* values);

// Whether a value of this atom kind already is of `type` (null: any), so that
// coercion can leave it unchanged.
inline bool atomKindSatisfies(Atom a, const Traits* type) {
    if (!type)
        return true;
    uint8_t bt = type->getBuiltinType();
    if (isNull(a))
        return bt == BUILTIN_null;
    switch (atomKind(a)) {
    case kObjectType:
        return bt == BUILTIN_object;
    case kStringType:
        return bt == BUILTIN_object || bt == BUILTIN_string;
    case kNamespaceType:
        return bt == BUILTIN_object || bt == BUILTIN_namespace;
    case kSpecialType:
        return bt == BUILTIN_void;
    case kBooleanType:
        return bt == BUILTIN_object || bt == BUILTIN_boolean;
    case kIntptrType:
        // Every integer atom is an int, and a uint when not negative.
        return bt == BUILTIN_number || bt == BUILTIN_object || bt == BUILTIN_int ||
               (bt == BUILTIN_uint && atomInt(a) >= 0);
    case kDoubleType:
        return bt == BUILTIN_number || bt == BUILTIN_object;
    default:
        return false;
    }
}

} // namespace skarvel

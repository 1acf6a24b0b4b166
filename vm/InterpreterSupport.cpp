#include "vm/InterpreterSupport.h"

#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinLibrary.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MethodEnv.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <cstring>

namespace skarvel {

// A namespace named at run time (a Namespace or QName value) is never one the
// built-in blocks keep to themselves, whoever runs: content cannot make one
// from a URI, nor have built-in code look a name up in it for it.
Atom* initMultinameLate(MethodEnv* env, Multiname& name, Atom* sp) {
    AvmCore* core = env->core();
    if (name.isRtname()) {
        Atom index = *sp--;
        ScriptObject* qname = core->isQName(index);
        if (qname && core->e4x) {
            // A QName supplies the whole name; only the attribute flag stays.
            uint32_t flags = Multiname::kQualified | (name.isAttr() ? uint32_t(Multiname::kAttribute) : 0u);
            bool hadRtns = name.isRtns();
            name.setFlags(flags);
            name.setName(core->e4x->qnameLocalName(qname));
            Atom uri = core->e4x->qnameUri(qname);
            name.setNamespace(isNull(uri) ? nullptr : core->contentNamespace(core->newNamespace(uri)));
            if (hadRtns)
                sp--; // the run-time namespace operand is dropped
            return sp;
        }
        name.setName(core->internAtom(index));
        name.setFlags(name.getFlags() & ~uint32_t(Multiname::kRuntimeName));
    }
    if (name.isRtns()) {
        name.setNamespace(env->internRtns(*sp--));
        name.setFlags(name.getFlags() & ~uint32_t(Multiname::kRuntimeNamespace | Multiname::kNamespaceSet));
    }
    return sp;
}

namespace {

Atom constructValue(Toplevel* toplevel, Atom ctor, int32_t argc, Atom* argv) {
    ScriptObject* obj = AvmCore::atomToScriptObject(ctor);
    if (!obj)
        toplevel->throwTypeError(1007);
    argv[0] = ctor;
    return obj->construct(argc, argv);
}

} // namespace

Atom constructProperty(Toplevel* toplevel, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable) {
    AvmCore* core = toplevel->core();
    uint32_t binding = toplevel->getBinding(vtable->traits(), name);
    Atom receiver = argv[0];
    switch (binding & 7) {
    case 1: // method
        toplevel->throwTypeError(1064, core->multinameToString(name));
    case 2:
    case 3: { // slot
        ScriptObject* holder = AvmCore::atomToScriptObject(receiver);
        Atom value = holder ? holder->getSlotAtom(binding >> 3) : undefinedAtom;
        BuiltinTraits* bt = core->traits;
        if (isObject(value) && bt &&
            (core->isType(value, bt->class_itraits) || core->isType(value, bt->function_itraits)))
            return constructValue(toplevel, value, argc, argv);
        const CompatibilityFlags* flags = core->currentCompatibilityFlags();
        if (!flags || !flags->has(CompatibilityFlags::kSlotValueConstruct))
            toplevel->throwTypeError(1115, core->multinameToString(name));
        return constructValue(toplevel, value, argc, argv);
    }
    case 5:
    case 7: { // getter
        MethodEnv* getter = vtable->methodAt(binding >> 3);
        Atom value = getter->coerceEnter(receiver);
        return constructValue(toplevel, value, argc, argv);
    }
    case 6:
        toplevel->throwReferenceError(1077, name, vtable->traits());
    default: {
        Atom value;
        if (ScriptObject* obj = AvmCore::atomToScriptObject(receiver))
            value = obj->getMultinameProperty(name);
        else
            value = toplevel->toPrototype(receiver)->getMultinameProperty(name);
        return constructValue(toplevel, value, argc, argv);
    }
    }
}

Atom applyType(MethodEnv* env, Atom factory, int32_t argc, Atom* argv) {
    ScriptObject* obj = AvmCore::atomToScriptObject(factory);
    if (!obj)
        env->toplevel()->throwTypeError(1127);
    return obj->applyTypeArgs(argc, argv);
}

ScriptObject* finddefCached(MethodEnv* env, uint32_t index) {
    FinddefTable* table = env->abcEnv()->finddefTable();
    if (ScriptObject* cached = table->get(index))
        return cached;
    ScriptObject* global = env->finddef(env->method()->pool()->precomputedMultiname(index));
    table->set(index, global);
    return global;
}

Atom callAtom(Toplevel* toplevel, Atom function, int32_t argc, Atom* argv) {
    ScriptObject* obj = AvmCore::atomToScriptObject(function);
    if (!obj)
        toplevel->throwTypeError(1006, toplevel->core()->kvalue);
    return obj->call(argc, argv);
}

Atom newArrayOf(Toplevel* toplevel, int32_t count, const Atom* values) {
    return toplevel->newArray(count, values)->toAtom();
}

// The general case of the add instruction.
Atom AvmCore::add(Atom a, Atom b) {
    if (isInteger(a) && isInteger(b)) {
        int64_t sum = int64_t(atomInt(a)) + int64_t(atomInt(b));
        return atomIsIntRange(sum) ? makeIntAtom(int32_t(sum)) : allocDouble(double(sum));
    }
    if (isNumber(a) && isNumber(b))
        return doubleToAtom(atomToNumber(a) + atomToNumber(b));
    // Two XML values (XML or XMLList) join into a new list of both.
    if ((isXML(a) || isXMLList(a)) && (isXML(b) || isXMLList(b)))
        return BuiltinLibrary::get().joinXml(atomToScriptObject(a)->toplevel(), a, b);
    if (!isString(a) && !isString(b) && !isBuiltinObjectType(a, BUILTIN_date) &&
        !isBuiltinObjectType(b, BUILTIN_date)) {
        Atom pa = primitive(a);
        Atom pb = primitive(b);
        if (!isString(pa) && !isString(pb))
            return doubleToAtom(atomToNumber(pa) + atomToNumber(pb));
        return pointerToAtom(concatStrings(atomToString(pa), atomToString(pb)), kStringType);
    }
    // String forms: an object (a Date too) converts with toString first.
    return pointerToAtom(concatStrings(atomToString(a), atomToString(b)), kStringType);
}

} // namespace skarvel

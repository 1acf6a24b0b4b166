// The typed body: runs the register code of vm/TypedCode.h. The frame is one
// block of 8-byte registers on the machine stack, which the collector scans
// conservatively, so unboxed numbers in it only ever keep garbage alive.
// Handlers jump straight to the next instruction's handler.
#include "vm/TypedCode.h"

#include "vm/AtomConversions.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/Exception.h"
#include "vm/ExecutionManager.h"
#include "vm/FunctionObject.h"
#include "vm/InterpreterOps.h"
#include "vm/MethodEntry.h"
#include "vm/MethodFrame.h"
#include "vm/NamespaceSet.h"
#include "vm/StringKeyLookup.h"

#include <alloca.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace skarvel {

namespace {

// A number atom's value in form `rep`, or the atom itself; anything else
// reads as 0 (a value no read of its register sees).
inline TypedSlot fromAtom(Atom a, Rep rep) {
    TypedSlot s{};
    switch (rep) {
    case Rep::kAtom:
        s.a = a;
        break;
    case Rep::kInt:
    case Rep::kUint:
        s.i = isInteger(a) ? atomInt(a) : isDouble(a) ? doubleToInt32(atomDouble(a)) : 0;
        break;
    case Rep::kDouble:
        s.d = isInteger(a) ? double(atomInt(a)) : isDouble(a) ? atomDouble(a) : 0.0;
        break;
    }
    return s;
}

inline Atom toAtom(AvmCore* core, TypedSlot s, Rep rep) {
    switch (rep) {
    case Rep::kAtom:
        return s.a;
    case Rep::kInt:
        return core->intToAtom(s.i);
    case Rep::kUint:
        return core->uintToAtom(s.u);
    default:
        return core->doubleToAtom(s.d);
    }
}

// A value from one form to another.
[[gnu::noinline]] TypedSlot converted(AvmCore* core, TypedSlot v, Rep from, Rep to) {
    return to == Rep::kAtom ? TypedSlot{toAtom(core, v, from)} : fromAtom(toAtom(core, v, from), to);
}

inline bool truthOf(double d) { return d != 0 && !std::isnan(d); }

// Whether two strings have one text. An interned string is the only live
// string of its text that is interned (names are compared as words on that
// ground), so two interned strings have one text only when they are one.
[[gnu::always_inline]] inline bool sameText(const String* a, const String* b) {
    if (a == b)
        return true;
    return !(a->isInterned() && b->isInterned()) && String::equals(a, b);
}

// An untyped equality branch. Most of those that are not on two ints test an
// object against null (a walk down a chain): an object equals neither null
// nor undefined, strictly or loosely, but for an XMLList (by its length).
[[gnu::always_inline]] inline bool untypedBranchTaken(AvmCore* core, uint32_t op, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b))
        return intBranchTaken(op, a, b);
    if (isString(a) && isString(b) && (op == OP_ifne || op == OP_ifeq || op == OP_ifstrictne || op == OP_ifstricteq))
        return sameText(static_cast<const String*>(atomPtr(a)), static_cast<const String*>(atomPtr(b))) ==
               (op == OP_ifeq || op == OP_ifstricteq);
    if (op == OP_ifne || op == OP_ifeq || op == OP_ifstrictne || op == OP_ifstricteq) {
        Atom object = isNullOrUndefined(b) ? a : isNullOrUndefined(a) ? b : 0;
        if (isObject(object)) {
            Traits* t = asObj(object)->traits();
            if (op == OP_ifstrictne || op == OP_ifstricteq || (t && t->getBuiltinType() != BUILTIN_xmlList))
                return op == OP_ifne || op == OP_ifstrictne;
        }
    }
    return branchTakenSlow(core, op, a, b);
}

// The global scope a body sees: the outer chain's first, or the body's own
// first scope when the chain is empty.
inline Atom globalOf(const ScopeChain* outer, const TypedSlot* scopes, bool ownFirst) {
    if (!outer->isEmpty())
        return outer->getScope(0);
    return ownFirst ? scopes[0].a : nullObjectAtom;
}

// The generic unary operations, on atoms.
[[gnu::noinline]] Atom unaryOp(MethodEnv* env, uint32_t op, Atom a) {
    AvmCore* core = env->core();
    switch (op) {
    case OP_typeof:
        return strAtom(core->typeOf(a));
    case OP_convert_s:
        return isString(a) ? a : strAtom(core->atomToString(a));
    case OP_coerce_s:
        return isNullOrUndefined(a) ? nullStringAtom : isString(a) ? a : strAtom(core->atomToString(a));
    case OP_convert_o:
        env->nullcheck(a);
        return a;
    case OP_negate:
        if (isInteger(a) && atomInt(a) != 0 && atomInt(a) != kIntAtomMin)
            return makeIntAtom(-atomInt(a));
        return core->allocDouble(-core->atomToNumber(a));
    case OP_increment:
    case OP_decrement:
    case OP_inclocal:
    case OP_declocal: {
        int32_t delta = op == OP_increment || op == OP_inclocal ? 1 : -1;
        if (isInteger(a) && ((delta > 0 && atomInt(a) < kIntAtomMax) || (delta < 0 && atomInt(a) > kIntAtomMin)))
            return makeIntAtom(atomInt(a) + delta);
        return core->incrementNumber(a, delta);
    }
    case OP_inclocal_i:
        return core->incrementInt(a, 1);
    default: // declocal_i
        return core->incrementInt(a, -1);
    }
}

// The generic binary operations, on atoms.
[[gnu::noinline, gnu::hot]] Atom binaryOpOf(MethodEnv* env, uint32_t op, Atom a, Atom b) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    switch (op) {
    case OP_modulo:
        return moduloAtoms(core, a, b);
    case OP_in:
        return booleanToAtom(toplevel->in(a, b));
    case OP_instanceof:
        return toplevel->instanceOf(a, b);
    case OP_istypelate:
    case OP_astypelate: {
        bool is = core->isType(a, toplevel->toClassITraits(b));
        return op == OP_istypelate ? booleanToAtom(is) : (is ? a : nullObjectAtom);
    }
    default:
        return binaryOp(core, op, a, b);
    }
}

template <bool kCatches>
TypedSlot runTypedBody(MethodEnv* env, const TypedCode* tc, int32_t argc, Atom* argv, const TypedSlot* args);

// A body with handlers runs in the form that catches; the others let an
// error pass through them in the one unwinding.
inline TypedSlot runTyped(MethodEnv* env, const TypedCode* tc, int32_t argc, Atom* argv, const TypedSlot* args) {
    return tc->catches ? runTypedBody<true>(env, tc, argc, argv, args) : runTypedBody<false>(env, tc, argc, argv, args);
}

// What a body without handlers names in its catch clause: nothing throws it.
struct NeverThrown {};
struct NoExceptionFrame {};

// A typed callee that takes a caller's registers as they are: the site's
// arguments have the declared types, in the forms of the callee's
// parameter locals, and the callee is entered by its plain invoker.
inline bool takesDirectly(const TypedCode* callee, MethodInfo* m, const TypedCall& c) {
    if (!c.direct || callee->paramRepKey != c.repKey)
        return false;
    AtomMethodProc invoker = m->invoker();
    return invoker == &ExecutionManager::invokeInterp || invoker == &ExecutionManager::invokeInterpCoerce;
}

// Remembers the receiver type of a call site whose method took the
// registers.
[[gnu::noinline]] void rememberCallee(const TypedCode* tc, const TypedCall& c, VTable* vt, MethodEnv* m,
                                      const TypedCode* callee) {
    QzGC::GC* gc = QzGC::GC::GetGC(tc);
    auto& site = const_cast<TypedCall&>(c);
    gc->writeBarrier(tc, &site.cachedEnv, m);
    gc->writeBarrier(tc, &site.cachedCallee, callee);
    gc->writeBarrier(tc, &site.cachedVTable, vt);
    site.nativeCall = false;
    site.nativeRefused = false;
}

// Remembers a bound site's receiver type whose method is a native taking
// the registers, with the arguments' conversions.
[[gnu::noinline]] void rememberNative(const TypedCode* tc, const TypedCall& c, VTable* vt, MethodEnv* m,
                                      uint8_t forms) {
    rememberCallee(tc, c, vt, m, nullptr);
    auto& site = const_cast<TypedCall&>(c);
    site.nativeArgForms = forms;
    site.nativeCall = true;
}

// Remembers the receiver type of a getproperty site whose entry gives a
// slot that loadSlotAt reads as a word: an atom, or an object's or a
// string's pointer, with its tag.
[[gnu::noinline]] void rememberPropSite(const TypedCode* tc, const TypedPropSite& ps, const PropertyCache::Entry* e) {
    auto& site = const_cast<TypedPropSite&>(ps);
    site.place = e->slotOffset;
    site.tag = e->sst == SST_scriptobject ? uint32_t(kObjectType) : e->sst == SST_string ? uint32_t(kStringType) : 0u;
    QzGC::GC::GetGC(tc)->writeBarrier(tc, &site.vtable, e->vtable);
}

// callproperty and callpropvoid of a compile-time name, on atoms. A site of
// the body `tc` remembers the last receiver type whose name is a method,
// with that method's environment: a type's bindings and methods do not
// change once made, so the next receiver of that type calls it at once.
[[gnu::noinline, gnu::hot]] Atom callProperty(MethodEnv* env, const TypedCall& c, Atom* args,
                                              const TypedCode* tc = nullptr) {
    Toplevel* toplevel = env->toplevel();
    Atom receiver = args[0];
    VTable* vt = vtableOf(toplevel, receiver);
    if (tc && vt == c.cachedVTable) [[likely]]
        return enterMethod(c.cachedEnv, int32_t(c.argc), args);
    MethodInfo* info = env->method();
    const Multiname* mn = info->pool()->precomputedMultinames()->get(c.id);
    PropertyCache* cache = nullptr;
    Binding b = cachedBindingOf(cache, info, toplevel, c.offset, vt, mn)->binding;
    if (!isMethodBinding(b))
        return toplevel->callPropertyWithBinding(receiver, mn, int32_t(c.argc), args, vt, b);
    MethodEnv* m = vt->methodAt(bindingToMethodId(b));
    if (tc)
        rememberCallee(tc, c, vt, m, nullptr);
    return enterMethod(m, int32_t(c.argc), args);
}

// A site whose entry serves instances of Object itself with a public name
// that is no index: the entry's sst says so and its slot offset is the
// place of the object's inline table, which the site then reads and writes
// directly. The entry is refilled (and the mark dropped) for any other type.
constexpr uint32_t kPlainTableSite = 0xFF;

void markPlainTableSite(Toplevel* toplevel, const PropertyCache::Entry* e, VTable* vt, const Multiname* mn) {
    ClassClosure* oc = toplevel->objectClass;
    if (e->binding != BIND_NONE || !oc || vt != oc->ivtable() || !ScriptObject::isPublicName(mn))
        return;
    Traits* t = vt->traits();
    if (t->getHashtableOffset() == 0 || t->hasHashtablePointer())
        return;
    Atom name = pointerToAtom(mn->getName(), kStringType);
    if (ScriptObject::tableKey(name) != name)
        return;
    auto* m = const_cast<PropertyCache::Entry*>(e);
    m->slotOffset = t->getHashtableOffset();
    m->sst = kPlainTableSite;
}

// A site whose entry serves instances of Array itself reading the public
// `length`: the getter returns the array's length, read here directly.
constexpr uint32_t kArrayLengthSite = 0xFE;

void markArrayLengthSite(Toplevel* toplevel, const PropertyCache::Entry* e, VTable* vt, const Multiname* mn) {
    if (bindingKind(e->binding) != BKIND_GET && bindingKind(e->binding) != BKIND_GETSET)
        return;
    if (mn->getName() != toplevel->core()->klength || !ScriptObject::isPublicName(mn))
        return;
    ClassClosure* ac = toplevel->getBuiltinClass(kArrayClassId);
    if (!ac || vt != ac->ivtable())
        return;
    const_cast<PropertyCache::Entry*>(e)->sst = kArrayLengthSite;
}

[[gnu::always_inline]] inline Atom plainTableKey(MethodEnv* env, uint32_t nameIndex) {
    return pointerToAtom(env->method()->pool()->precomputedMultinames()->get(nameIndex)->getName(), kStringType);
}

[[gnu::always_inline]] inline InlineHashtable* plainTableOf(Atom obj, const PropertyCache::Entry* e) {
    return reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(atomPtr(obj)) + e->slotOffset);
}

// ScriptObject::getPlainProperty with the own table found through the entry.
[[gnu::noinline]] Atom getPlainTableProperty(MethodEnv* env, Atom obj, uint32_t nameIndex,
                                             const PropertyCache::Entry* e) {
    Atom key = plainTableKey(env, nameIndex);
    const InlineHashtable* t = plainTableOf(obj, e);
    Atom v;
    if (getStringIfPresent(*t, key, &v) && v != 0)
        return v;
    ScriptObject* d = asObj(obj)->getDelegate();
    return d && ScriptObject::chainLookup(d, key, &v) ? v : undefinedAtom;
}

// ScriptObject::setAtomProperty of such a site.
[[gnu::noinline]] void setPlainTableProperty(MethodEnv* env, Atom obj, Atom value, uint32_t nameIndex,
                                             const PropertyCache::Entry* e) {
    Atom key = plainTableKey(env, nameIndex);
    InlineHashtable* t = plainTableOf(obj, e);
    if (t->isInitialized())
        t->add(key, value, env->toplevel());
    else
        asObj(obj)->setAtomProperty(key, value);
}

// getproperty of a compile-time name.
[[gnu::noinline]] Atom getPropertyOf(MethodEnv* env, Atom obj, uint32_t nameIndex, uint32_t offset) {
    Toplevel* toplevel = env->toplevel();
    MethodInfo* info = env->method();
    const Multiname* mn = info->pool()->precomputedMultinames()->get(nameIndex);
    PropertyCache* cache = nullptr;
    VTable* vt = vtableOf(toplevel, obj);
    const PropertyCache::Entry* e = cachedBindingOf(cache, info, toplevel, offset, vt, mn);
    if (isObject(obj)) {
        markPlainTableSite(toplevel, e, vt, mn);
        markArrayLengthSite(toplevel, e, vt, mn);
    }
    return staticProperty(env->core(), toplevel, obj, mn, e);
}

// getPropertyOf through the site's entry for an object's type, other than a slot.
[[gnu::noinline]] Atom getPropertyWith(MethodEnv* env, Atom obj, uint32_t nameIndex, const PropertyCache::Entry* e) {
    const Multiname* mn = env->method()->pool()->precomputedMultinames()->get(nameIndex);
    return getUnslotted(env->toplevel(), obj, mn, e->vtable, e->binding);
}

// The interned name of a run-time string naming a dynamic property of an
// instance of Object itself (its table inline) through a public name of the
// site (`plainSite`: isPlainLateName of the site's name, recorded by the
// translator), when Object's type declares no member of that name in any
// namespace: the property is then the dynamic table's, as the full lookup
// finds it after it found no binding. Null for anything else.
[[gnu::always_inline]] inline String* plainObjectName(MethodEnv* env, ScriptObject* o, Atom name, bool plainSite) {
    if (!plainSite || !isString(name))
        return nullptr;
    Toplevel* toplevel = env->toplevel();
    VTable* plain = toplevel->plainTableVTable();
    if (!plain || o->vtable.value() != plain)
        return nullptr;
    String* s = env->core()->internString(static_cast<String*>(atomPtr(name)));
    return toplevel->objectDeclares(plain->traits(), s) ? nullptr : s;
}

// The inline table of an instance of Object itself.
[[gnu::always_inline]] inline InlineHashtable* ownPlainTable(Toplevel* toplevel, ScriptObject* o) {
    return reinterpret_cast<InlineHashtable*>(reinterpret_cast<char*>(o) +
                                              toplevel->plainTableVTable()->traits()->getHashtableOffset());
}

// getproperty and setproperty of a name from the stack, as the interpreter
// does them. The full lookups are out of line: their multiname on the
// stack made every access save and restore all registers.
[[gnu::noinline]] Atom getLatePropertyByName(MethodEnv* env, Atom obj, Atom name, uint32_t nameIndex) {
    Toplevel* toplevel = env->toplevel();
    Multiname mn(*env->method()->pool()->precomputedMultinames()->get(nameIndex));
    Atom operand = name;
    initMultinameLate(env, mn, &operand);
    return toplevel->getProperty(obj, &mn, toplevel->toVTable(obj));
}

[[gnu::noinline]] void setLatePropertyByName(MethodEnv* env, Atom obj, Atom name, Atom value, uint32_t nameIndex) {
    Toplevel* toplevel = env->toplevel();
    Multiname mn(*env->method()->pool()->precomputedMultinames()->get(nameIndex));
    Atom operand = name;
    initMultinameLate(env, mn, &operand);
    toplevel->setProperty(obj, &mn, value, toplevel->toVTable(obj));
}

[[gnu::noinline, gnu::hot]] Atom getLateProperty(MethodEnv* env, Atom obj, Atom name, uint32_t nameIndex,
                                                 bool plainSite) {
    if (isObject(obj)) {
        ScriptObject* o = asObj(obj);
        int64_t i = uintIndexOf(name);
        if (i >= 0)
            return o->getUintProperty(uint32_t(i));
        if (isObject(name) && o->traits()->hasHashtablePointer())
            return o->getAtomProperty(name);
        if (String* s = plainObjectName(env, o, name, plainSite)) {
            // The object's own table first (a name known to be no index is
            // its own key), then the chain as Toplevel::plainObjectGet reads it.
            Toplevel* toplevel = env->toplevel();
            const InlineHashtable* t = ownPlainTable(toplevel, o);
            Atom v;
            if ((s->flags() & String::kNotInt) && t->isInitialized() && t->getIfPresentName(s->toAtom(), &v) && v != 0)
                return v;
            return toplevel->plainObjectGet(o, s);
        }
    }
    return getLatePropertyByName(env, obj, name, nameIndex);
}

[[gnu::noinline, gnu::hot]] void setLateProperty(MethodEnv* env, Atom obj, Atom name, Atom value, uint32_t nameIndex,
                                                 bool plainSite) {
    if (isObject(obj)) {
        ScriptObject* o = asObj(obj);
        int64_t i = uintIndexOf(name);
        if (i >= 0) {
            o->setUintProperty(uint32_t(i), value);
            return;
        }
        if (isObject(name) && o->traits()->hasHashtablePointer()) {
            o->setAtomProperty(name, value);
            return;
        }
        if (String* s = plainObjectName(env, o, name, plainSite)) {
            // ScriptObject::setAtomProperty on the object's own table, once
            // it has one: Object is dynamic and a name known to be no index
            // is its own key.
            Toplevel* toplevel = env->toplevel();
            InlineHashtable* t = ownPlainTable(toplevel, o);
            if (t->isInitialized() && (s->flags() & String::kNotInt))
                t->add(s->toAtom(), value, toplevel);
            else
                o->setAtomProperty(s->toAtom(), value);
            return;
        }
    }
    setLatePropertyByName(env, obj, name, value, nameIndex);
}

// setproperty (and initproperty, `init`) of a compile-time name: a var
// slot through the property cache, anything else (a const, a setter) as
// the interpreter does it.
[[gnu::noinline]] void setPropertyOf(MethodEnv* env, Atom obj, Atom value, uint32_t nameIndex, uint32_t offset,
                                     bool init = false) {
    Toplevel* toplevel = env->toplevel();
    MethodInfo* info = env->method();
    const Multiname* mn = info->pool()->precomputedMultinames()->get(nameIndex);
    PropertyCache* cache = nullptr;
    VTable* vt = vtableOf(toplevel, obj);
    const PropertyCache::Entry* e = cachedBindingOf(cache, info, toplevel, offset, vt, mn);
    if (isObject(obj) && !init)
        markPlainTableSite(toplevel, e, vt, mn);
    if (isVarBinding(e->binding) && isObject(obj))
        storeSlot(asObj(obj), e, value);
    else if (init)
        env->initProperty(obj, mn, value, vt);
    else
        toplevel->setPropertyWithBinding(obj, mn, value, vt, e->binding);
}

// setPropertyOf through the site's entry for an object's type, other than a var.
[[gnu::noinline]] void setPropertyWith(MethodEnv* env, Atom obj, Atom value, uint32_t nameIndex,
                                       const PropertyCache::Entry* e, bool init) {
    const Multiname* mn = env->method()->pool()->precomputedMultinames()->get(nameIndex);
    if (init)
        env->initProperty(obj, mn, value, e->vtable);
    else
        env->toplevel()->setPropertyWithBinding(obj, mn, value, e->vtable, e->binding);
}

// constructprop of a compile-time name, on atoms: a class in a slot of an
// object receiver (`new C` of a class the global holds) through the site's
// cache entry, anything else as the interpreter does it.
[[gnu::noinline, gnu::hot]] Atom constructPropertyOf(MethodEnv* env, const TypedCall& c, Atom* argv) {
    Toplevel* toplevel = env->toplevel();
    MethodInfo* info = env->method();
    const Multiname* mn = info->pool()->precomputedMultinames()->get(c.id);
    const Atom receiver = argv[0];
    if (isObject(receiver)) {
        PropertyCache* cache = nullptr;
        ScriptObject* holder = asObj(receiver);
        const PropertyCache::Entry* e = cachedBindingOf(cache, info, toplevel, c.offset, holder->vtable.value(), mn);
        if (isSlotBinding(e->binding)) {
            Atom value = loadSlot(env->core(), holder, e);
            if (isObject(value) && asObj(value)->asClassClosure()) {
                argv[0] = value;
                return asObj(value)->construct(int32_t(c.argc), argv);
            }
        }
    }
    return constructProperty(toplevel, mn, int32_t(c.argc), argv, toplevel->toVTable(receiver));
}

// A native method whose parameters take the registers' forms as their
// words (a Number from a double, an int or a uint, an int or uint from
// either, a `*` from an atom) is called with them, its result word unboxed
// into the destination's form: Math's functions on doubles box neither
// argument nor result. nativeForms says whether the site's arguments fit,
// with each one's conversion (kNativeAsIs, kNativeIntToDouble,
// kNativeUintToDouble); anything else, or a native behind a debugger's or
// sampler's entry, goes through the invoker on atoms.
constexpr uint8_t kNativeAsIs = 0, kNativeIntToDouble = 1, kNativeUintToDouble = 2;

[[gnu::noinline]] bool nativeForms(MethodEnv* m, const TypedCall& c, Atom receiver, const TypedArgFact* facts,
                                   uint8_t& forms) {
    MethodInfo* mi = m->method();
    if (!mi->isNative() || !mi->isResolved() || mi->invoker() != &ExecutionManager::invokeNative)
        return false;
    MethodSignature* ms = mi->getMethodSignature();
    if (!exactInstanceWord(ms->paramTraits(0), receiver))
        return false;
    const int32_t argc = int32_t(c.argc);
    // Room for every parameter's word: the native reads no further.
    if (!ms->argcOk(argc) || ms->param_count() > 4 || argc > ms->param_count())
        return false;
    forms = 0;
    for (int32_t i = 1; i <= argc; i++) {
        Traits* t = ms->paramTraits(i);
        const uint8_t bt = t ? t->getBuiltinType() : uint8_t(BUILTIN_any);
        const Rep rep = facts[i].rep;
        uint8_t form;
        if (bt == BUILTIN_number && rep == Rep::kDouble)
            form = kNativeAsIs;
        else if (bt == BUILTIN_number && rep == Rep::kInt)
            form = kNativeIntToDouble;
        else if (bt == BUILTIN_number && rep == Rep::kUint)
            form = kNativeUintToDouble;
        else if ((bt == BUILTIN_int || bt == BUILTIN_uint) && (rep == Rep::kInt || rep == Rep::kUint))
            form = kNativeAsIs;
        else if (bt == BUILTIN_any && rep == Rep::kAtom)
            form = kNativeAsIs;
        else
            return false;
        forms |= uint8_t(form << (2 * (i - 1)));
    }
    return true;
}

// Whether the site's method for the receiver type vt is a native taking
// the registers (its conversions then in c.nativeArgForms), remembered for
// the last receiver type either way.
[[gnu::always_inline]] inline bool nativeSite(const TypedCode* tc, const TypedCall& c, VTable* vt, MethodEnv* m,
                                              Atom receiver, const TypedArgFact* facts) {
    if (vt != c.cachedVTable || !(c.nativeCall || c.nativeRefused)) [[unlikely]] {
        uint8_t forms;
        if (nativeForms(m, c, receiver, facts, forms)) {
            rememberNative(tc, c, vt, m, forms);
        } else if (MethodInfo* mi = m->method();
                   !mi->isNative() || (mi->invoker() == &ExecutionManager::invokeNative && mi->isResolved())) {
            // A native not prepared yet (its first call installs the
            // invoker) is asked again.
            rememberCallee(tc, c, vt, m, nullptr);
            const_cast<TypedCall&>(c).nativeRefused = true;
        }
    }
    return c.nativeCall;
}

// The call of a native that nativeForms accepted for this site, on a
// receiver of exactly its class type (whose word is its pointer).
[[gnu::always_inline]] inline TypedSlot callNativeOnRegisters(AvmCore* core, MethodEnv* m, const TypedCall& c,
                                                              uint8_t forms, ScriptObject* receiver,
                                                              const TypedSlot* args, Rep& resultRep) {
    Atom words[5];
    words[0] = reinterpret_cast<Atom>(receiver);
    for (uint32_t i = 1; i <= c.argc; i++, forms >>= 2) {
        const uint8_t form = forms & 3;
        words[i] = form == kNativeAsIs           ? Atom(args[i].bits)
                   : form == kNativeIntToDouble ? Atom(std::bit_cast<uint64_t>(double(args[i].i)))
                                                : Atom(std::bit_cast<uint64_t>(double(args[i].u)));
    }
    MethodInfo* mi = m->method();
    const Atom word = mi->impl()(m, int32_t(c.argc), words);
    Traits* rt = mi->getMethodSignature()->returnTraits();
    TypedSlot result;
    switch (rt ? rt->getBuiltinType() : uint8_t(BUILTIN_any)) {
    case BUILTIN_number:
        result.bits = uint64_t(word);
        resultRep = Rep::kDouble;
        break;
    case BUILTIN_int:
        result.i = int32_t(uint32_t(word));
        resultRep = Rep::kInt;
        break;
    case BUILTIN_uint:
        result.u = uint32_t(word);
        resultRep = Rep::kUint;
        break;
    default:
        result.a = ExecutionManager::boxValue(core, rt, word);
        resultRep = Rep::kAtom;
        break;
    }
    return result;
}

// A bound call: the receiver's method by dispatch id, straight into its
// typed body when it takes the caller's registers; otherwise on atoms.
[[gnu::noinline, gnu::hot]] void callBound(MethodEnv* env, const TypedCode* tc, const TypedCall& c, TypedSlot* R) {
    AvmCore* core = env->core();
    const TypedArgFact* facts = tc->facts() + c.facts;
    TypedSlot* args = R + c.base;
    Atom receiver = toAtom(core, args[0], facts[0].rep);
    TypedSlot result{};
    Rep resultRep = Rep::kAtom;
    if (isObject(receiver)) {
        MethodEnv* m = asObj(receiver)->vtable.value()->methodAt(c.id);
        MethodInfo* mi = m->method();
        const TypedCode* callee = mi->typedCode();
        if (callee && takesDirectly(callee, mi, c) && !core->debuggerHooks) {
            args[0].a = receiver;
            result = runTyped(m, callee, int32_t(c.argc), nullptr, args);
            resultRep = callee->returnRep;
        } else if (!core->debuggerHooks && nativeSite(tc, c, asObj(receiver)->vtable.value(), m, receiver, facts)) {
            result = callNativeOnRegisters(core, m, c, c.nativeArgForms, asObj(receiver), args, resultRep);
        } else {
            for (uint32_t i = 0; i <= c.argc; i++)
                args[i].a = toAtom(core, args[i], facts[i].rep);
            result.a = enterMethod(m, int32_t(c.argc), reinterpret_cast<Atom*>(args));
        }
    } else {
        for (uint32_t i = 0; i <= c.argc; i++)
            args[i].a = toAtom(core, args[i], facts[i].rep);
        Atom* argv = reinterpret_cast<Atom*>(args);
        const uint8_t op = c.opcode;
        if (op == OP_getproperty) {
            result.a = getPropertyOf(env, argv[0], c.name, c.offset);
        } else if (op == OP_setproperty) {
            setPropertyOf(env, argv[0], argv[1], c.name, c.offset);
        } else {
            TypedCall byName = c;
            byName.id = c.name;
            result.a = callProperty(env, byName, argv);
        }
    }
    if (c.noResult)
        return;
    if (resultRep != c.dstRep)
        result = converted(core, result, resultRep, c.dstRep);
    R[c.dst] = result;
}

// A read of a bound slot.
[[gnu::noinline]] TypedSlot getBoundSlot(MethodEnv* env, const TypedSlotSite& s, Atom obj) {
    AvmCore* core = env->core();
    if (!isObject(obj))
        return fromAtom(getPropertyOf(env, obj, s.nameIndex, s.offset), s.rep);
    return fromAtom(loadSlotAt(core, asObj(obj), s.place, s.sst, s.slot), s.rep);
}

// A write of a bound slot.
[[gnu::noinline, gnu::hot]] void setBoundSlot(MethodEnv* env, const TypedSlotSite& s, Atom obj, TypedSlot value) {
    Atom v = toAtom(env->core(), value, s.rep);
    if (!isObject(obj)) {
        setPropertyOf(env, obj, v, s.nameIndex, s.offset);
        return;
    }
    storeSlotAt(asObj(obj), s.place, s.sst, s.slot, v, s.exact);
}

// Whether `obj` is the global of the script the domains give for the name.
bool definedByScript(MethodEnv* env, const Multiname* mn, Atom obj) {
    if (mn->isAnyName() || mn->isAnyNamespace())
        return false;
    DomainMgr mgr(env->core());
    ScriptEnv* se = mgr.findScriptEnvByMultiname(env->method()->pool(), env->domainEnv(), *mn);
    return se && se != ambiguousValue<ScriptEnv>() && se->global() && se->global()->toAtom() == obj;
}

// Whether a search's result stays where it was found while the outer chain,
// the first scope's type and the domains' definitions stay: found through
// a type's traits, or as the script that defines the name. A dynamic
// property, or a `with` scope on the way, can change.
bool searchResultStays(MethodEnv* env, const ScopeChain* outer, const Multiname* mn, Atom obj) {
    const ScopeTypeChain* stc = outer->scopeTraits();
    for (int32_t j = 0; j < outer->getSize(); j++)
        if (stc->getScopeIsWithAt(j))
            return false;
    Toplevel* toplevel = env->toplevel();
    if (toplevel->getBinding(toplevel->toTraits(obj), mn) != BIND_NONE)
        return true;
    return definedByScript(env, mn, obj);
}

void rememberName(const TypedCode* tc, TypedNameCache& remembered, const ScopeChain* outer, VTable* scope0,
                  Atom obj, uint32_t epoch, bool own = false) {
    QzGC::GC* gc = QzGC::GC::GetGC(tc);
    if (!remembered.from(outer)) {
        gc->writeBarrier(tc, &remembered.outerRef, gc->getWeakRef(gc->findObjectStart(outer)));
        remembered.hiddenOuter = ~uintptr_t(outer);
    }
    gc->writeBarrier(tc, &remembered.scope0, scope0);
    remembered.hiddenObject = own || !obj ? 0 : ~obj;
    remembered.epoch = epoch;
    remembered.own = own ? 1 : 0;
}

// Whether a search that ended at the body's first scope entry found the
// name on the type the search reads there (the chain's record of it, else
// the entry's own): then it ends there again while the entries above it,
// the outer chain and that type stay.
bool foundInFirstEntry(MethodEnv* env, const ScopeChain* outer, const Multiname* mn, const Atom* scopeBase) {
    if (!outer || outer->getSize() == 0 || outer->getScope(0) == scopeBase[0] || !isObject(scopeBase[0]))
        return false;
    Toplevel* toplevel = env->toplevel();
    const ScopeTypeChain* stc = outer->scopeTraits();
    Traits* t = stc->fullsize() > stc->size() ? stc->getScopeTraitsAt(stc->size()) : nullptr;
    if (!t)
        t = toplevel->toTraits(scopeBase[0]);
    return toplevel->getBinding(t, mn) != BIND_NONE;
}

// findpropstrict, findproperty and getlex (mode 2) of a compile-time name;
// `site` is the site's remembered result, or kNoNameCache.
[[gnu::noinline]] Atom findName(MethodEnv* env, const TypedCode* tc, const TypedSlot* scopes, int32_t depth,
                                uint32_t nameIndex, uint32_t offset, int mode, uint32_t site) {
    Toplevel* toplevel = env->toplevel();
    MethodInfo* info = env->method();
    AvmCore* core = env->core();
    const Multiname* mn = info->pool()->precomputedMultinames()->get(nameIndex);
    PropertyCache* cache = nullptr;
    const ScopeChain* outer = env->scope();
    const Atom* scopeBase = reinterpret_cast<const Atom*>(scopes);
    VTable* scope0 = depth > 0 ? vtableOf(toplevel, scopeBase[0]) : nullptr;
    auto& remembered = const_cast<TypedNameCache&>(tc->names()[site == kNoNameCache ? 0 : site]);
    bool known = site != kNoNameCache && (remembered.hiddenObject || remembered.own) && remembered.from(outer) &&
                 remembered.scope0 == scope0 && remembered.epoch == core->definitionEpoch;
    // Below two own scope entries the first scope searched is fixed by the
    // outer chain (or is the first entry, whose type is compared), so a
    // remembered result, found past it, says it has no binding of the name.
    Atom first = known && depth < 2 ? 0 : firstScopeSearched(outer, scopeBase, depth, nullptr);
    if (first) {
        const PropertyCache::Entry* e = cachedBindingOf(cache, info, toplevel, offset, asObj(first)->vtable.value(), mn);
        if (e->binding != BIND_NONE) {
            // Without own entries the first scope searched is the outer
            // chain's last, fixed by the chain: the result stays with it.
            if (depth == 0 && site != kNoNameCache && !known)
                rememberName(tc, remembered, outer, nullptr, first, core->definitionEpoch);
            return mode == 2 ? staticProperty(core, toplevel, first, mn, e) : first;
        }
    }
    // From two entries on, the entries between the first searched and the
    // first entry (an activation, a catch scope) change from call to call:
    // the remembered result holds while none of them binds the name.
    if (known && depth >= 2) {
        known = first != 0;
        for (int32_t i = depth - 2; known && i > 0; i--)
            known = toplevel->getBinding(toplevel->toTraits(scopeBase[i]), mn) == BIND_NONE;
    }
    Atom obj = 0;
    if (known) {
        obj = remembered.own ? scopeBase[0] : remembered.object();
    } else {
        obj = env->findProperty(outer, scopeBase, depth, mn, mode != 0, nullptr);
        // The body's own scope entries change from call to call (the
        // receiver): a result is remembered only when found past them. The
        // search reads their bindings alone, which their types fix.
        bool remember = site != kNoNameCache && isObject(obj);
        for (int32_t i = 0; remember && i < depth; i++)
            remember = scopeBase[i] != obj;
        // From one own entry below an empty outer chain (a script's function,
        // its receiver the global) the search goes straight to the domains:
        // a script they give for the name is the result whatever the entry.
        if (!remember && site != kNoNameCache && depth == 1 && outer && outer->getSize() == 0 &&
            isObject(obj) && definedByScript(env, mn, obj))
            rememberName(tc, remembered, outer, scope0, obj, core->definitionEpoch);
        else if (remember && searchResultStays(env, outer, mn, obj))
            rememberName(tc, remembered, outer, scope0, obj, core->definitionEpoch);
        else if (site != kNoNameCache && depth > 0 && obj == scopeBase[0] &&
                 foundInFirstEntry(env, outer, mn, scopeBase))
            rememberName(tc, remembered, outer, scope0, obj, core->definitionEpoch, true);
    }
    if (mode != 2)
        return obj;
    if (site != kNoNameCache && (obj == remembered.object() || (remembered.own && obj == scopeBase[0]))) {
        // The remembered object's property through the site's own entry.
        PropertyCache::Entry& e = remembered.property;
        VTable* vt = vtableOf(toplevel, obj);
        if (e.site == 0 || e.vtable != vt) {
            QzGC::GC::GetGC(tc)->writeBarrier(tc, &e.vtable, vt);
            e.site = 1;
            PropertyCache::describe(&e, vt, toplevel->getBinding(vt->traits(), mn));
            const bool word = isSlotBinding(e.binding) &&
                              (e.sst == SST_atom || e.sst == SST_scriptobject || e.sst == SST_string);
            remembered.wordPlace = word ? e.slotOffset : 0;
            remembered.wordTag = e.sst == SST_scriptobject ? uint32_t(kObjectType)
                                 : e.sst == SST_string     ? uint32_t(kStringType)
                                                           : 0u;
        }
        return staticProperty(core, toplevel, obj, mn, &e);
    }
    // The site's cache entry already serves the first scope's type.
    if (first)
        return toplevel->getProperty(obj, mn, toplevel->toVTable(obj));
    return staticProperty(core, toplevel, obj, mn, cachedBindingOf(cache, info, toplevel, offset, vtableOf(toplevel, obj), mn));
}

// The remembered result of a search from fewer than two own scope entries,
// while what it depends on stays (findName's test, inline); null otherwise.
[[gnu::always_inline]] inline const TypedNameCache* rememberedName(MethodEnv* env, const TypedCode* tc,
                                                                 const TypedSlot* scopes, int32_t depth,
                                                                 uint32_t site) {
    if (site == kNoNameCache || depth >= 2)
        return nullptr;
    const TypedNameCache* r = tc->names() + site;
    if (!(r->hiddenObject || r->own) || !r->from(env->scope()) || r->epoch != env->core()->definitionEpoch)
        return nullptr;
    VTable* scope0 = nullptr;
    if (depth > 0) {
        if (!isObject(scopes[0].a))
            return nullptr;
        scope0 = asObj(scopes[0].a)->vtable.value();
    }
    return r->scope0 == scope0 ? r : nullptr;
}

// The site's cache entry for an object receiver's type, when filled.
[[gnu::always_inline]] inline const PropertyCache::Entry* siteEntry(MethodEnv* env, uint32_t offset, Atom obj) {
    if (!isObject(obj))
        return nullptr;
    PropertyCache* pc = env->method()->propertyCache();
    return pc ? pc->find(offset, asObj(obj)->vtable.value()) : nullptr;
}

[[gnu::noinline]] Atom coerceTo(MethodEnv* env, uint32_t op, uint32_t typeIndex, Atom v) {
    Toplevel* toplevel = env->toplevel();
    Traits* t = env->method()->pool()->resolveTypeName(typeIndex, toplevel);
    if (op == kT_coerce)
        return atomKindSatisfies(v, t) || (isObject(v) && asObj(v)->traits() == t) ? v : toplevel->coerce(v, t);
    bool is = env->core()->isType(v, t);
    return op == kT_istype ? booleanToAtom(is) : (is ? v : nullObjectAtom);
}

[[gnu::noinline]] Atom returnAtom(MethodEnv* env, Atom result) {
    MethodSignature* ms = env->method()->getMethodSignature();
    return ms->returnFitsByKind(result) ? result : coerceResult(env->toplevel(), ms, result);
}

[[gnu::noinline]] void checkInterrupt(MethodEnv* env) {
    AvmCore* core = env->core();
    if (samplePending(core))
        core->sampleCheck();
    if (core->interruptRequest.load(std::memory_order_relaxed))
        core->checkInterruptIn(env->method(), env->toplevel());
}

inline bool interruptPending(AvmCore* core) {
    return samplePending(core) || core->interruptRequest.load(std::memory_order_relaxed);
}

// Registers of an entry from atoms with optional parameters or another count.
[[gnu::noinline]] void enterFromAtoms(MethodEnv* env, const TypedCode* tc, TypedSlot* R, int32_t argc, Atom* argv) {
    MethodSignature* ms = env->method()->getMethodSignature();
    Atom* regs = reinterpret_cast<Atom*>(R);
    enterRegisters(env, ms, regs, argc, argv);
    const Rep* reps = tc->localReps();
    for (int32_t i = 1; i < tc->localCount; i++)
        if (reps[i] != Rep::kAtom)
            R[i] = fromAtom(regs[i], reps[i]);
}

// Copies n registers; most counts are small.
[[gnu::always_inline]] inline void copyRegisters(TypedSlot* to, const TypedSlot* from, uint32_t n) {
    switch (n) {
    case 0:
        return;
    case 1:
        to[0] = from[0];
        return;
    case 2:
        to[0] = from[0];
        to[1] = from[1];
        return;
    case 3:
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        return;
    default:
        for (uint32_t i = 0; i < n; i++)
            to[i] = from[i];
    }
}

// The register copies stay loops: a library call costs more than the few
// words they move.
template <bool kCatches>
[[gnu::optimize("no-tree-loop-distribute-patterns"), gnu::hot]] TypedSlot runTypedBody(MethodEnv* env, const TypedCode* tc,
                                                                             int32_t argc, Atom* argv,
                                                                             const TypedSlot* args) {
#define QEL_TYPED_LABEL(name) &&L_##name,
    static const void* const kHandlers[] = {QEL_TYPED_OPS(QEL_TYPED_LABEL)};
#undef QEL_TYPED_LABEL
    if (!env) {
        TypedSlot t{};
        t.bits = reinterpret_cast<uintptr_t>(kHandlers);
        return t;
    }
    AvmCore* const core = env->core();
    Toplevel* const toplevel = env->toplevel();
    core->stackCheck(toplevel);
    // Calls see the time-out too (recursion without loops).
    if (core->interruptRequest.load(std::memory_order_relaxed)) [[unlikely]]
        core->checkInterruptIn(env->method(), toplevel);
    TypedSlot* const R = static_cast<TypedSlot*>(alloca(tc->registers * sizeof(TypedSlot)));
    const TypedSlot* image = tc->image();
    const int32_t localCount = tc->localCount;
    // The locals after the parameters and the constants, from the image.
    if (args) {
        copyRegisters(R, args, uint32_t(argc) + 1);
        copyRegisters(R + argc + 1, image + argc + 1, tc->initCount - uint32_t(argc) - 1);
    } else if (argc == tc->paramCount && !env->method()->hasOptional()) {
        const Rep* reps = tc->localReps();
        R[0].a = argv[0];
        for (int32_t i = 1; i <= argc; i++)
            R[i] = fromAtom(argv[i], reps[i]);
        copyRegisters(R + argc + 1, image + argc + 1, tc->initCount - uint32_t(argc) - 1);
    } else {
        enterFromAtoms(env, tc, R, argc, argv);
        copyRegisters(R + localCount, image + localCount, tc->initCount - uint32_t(localCount));
    }

    if (samplePending(core))
        core->sampleCheck();
    MethodFrame methodFrame;
    methodFrame.enter(core, env);
    // Only a body with handlers catches: the others keep no frame for it,
    // so that their recursion takes no more stack.
    std::conditional_t<kCatches, ExceptionFrame, NoExceptionFrame> ef;
    if constexpr (kCatches)
        ef.beginTry(core);

    const TypedInstr* const code = tc->code();
    const TypedInstr* ip = code;
    TypedSlot result;

#define NEXT() goto*(++ip)->h
#define JUMP(index)                                                                                             \
    do {                                                                                                        \
        ip = code + (index);                                                                                    \
        goto* ip->h;                                                                                            \
    } while (0)
// A switch lands on its table's entry: a plain jump there is
// taken at once, without the dispatch of the jump itself.
#define SWITCH_TO()                                                                                             \
    do {                                                                                                        \
        if (ip->h == &&L_jump)                                                                                  \
            ip = code + ip->t;                                                                                  \
        goto* ip->h;                                                                                            \
    } while (0)
#define A R[ip->a]
#define B R[ip->b]
#define C R[ip->c]
    for (;;) {
    try {
    goto* ip->h;

L_mov:
    A = B;
    NEXT();
L_swap: {
    TypedSlot t = A;
    A = B;
    B = t;
    NEXT();
}
L_i2d:
    A.d = double(B.i);
    NEXT();
L_u2d:
    A.d = double(B.u);
    NEXT();
L_d2i:
    A.i = doubleToInt32(B.d);
    NEXT();
L_d2u:
    A.u = doubleToUint32(B.d);
    NEXT();
L_box_i:
    A.a = core->intToAtom(B.i);
    NEXT();
L_box_u:
    A.a = core->uintToAtom(B.u);
    NEXT();
L_box_d:
    A.a = core->doubleToAtom(B.d);
    NEXT();
L_a2i:
    A.i = core->atomToInt32(B.a);
    NEXT();
L_a2u:
    A.u = core->atomToUint32(B.a);
    NEXT();
L_a2d:
    A.d = core->atomToNumber(B.a);
    NEXT();
L_unbox_i:
    A = fromAtom(B.a, Rep::kInt);
    NEXT();
L_unbox_d:
    A = fromAtom(B.a, Rep::kDouble);
    NEXT();
L_a2b:
    A.a = isBoolean(B.a) ? B.a : booleanToAtom(isTrue(B.a));
    NEXT();
L_i2b:
    A.a = booleanToAtom(B.i != 0);
    NEXT();
L_d2b:
    A.a = booleanToAtom(truthOf(B.d));
    NEXT();

#define DOUBLE_OP(name, expr)                                                                                   \
    L_##name##_dd : A.d = B.d expr C.d;                                                                         \
    NEXT();                                                                                                     \
    L_##name##_id : A.d = double(B.i) expr C.d;                                                                 \
    NEXT();                                                                                                     \
    L_##name##_di : A.d = B.d expr double(C.i);                                                                 \
    NEXT();                                                                                                     \
    L_##name##_ii : A.d = double(B.i) expr double(C.i);                                                         \
    NEXT();
    DOUBLE_OP(add, +)
    DOUBLE_OP(sub, -)
    DOUBLE_OP(mul, *)
    DOUBLE_OP(div, /)
#undef DOUBLE_OP
L_mod_dd: {
    // Whole numbers in the int atom range are int atoms in the interpreter,
    // whose remainder of two int atoms is an int: a zero of a negative
    // dividend is +0 there, not fmod's -0. (A may be B's register.)
    const double x = B.d, y = C.d;
    double r = std::fmod(x, y);
    if (r == 0 && std::signbit(r) && isIntAtomValue(x) && isIntAtomValue(y)) [[unlikely]]
        r = 0.0;
    A.d = r;
    NEXT();
}
L_mod_ii: {
    // As the interpreter's remainder of the same values: two operands that
    // are int atoms there give the int remainder, so a zero is +0 also for a
    // negative dividend; values outside the int atom range are double atoms
    // there and take fmod, whose zero of a negative dividend is -0. By 0 it
    // is NaN; by -1 it is a zero (INT_MIN % -1 overflows in C).
    const int32_t x = B.i, y = C.i;
    if (y == 0) [[unlikely]]
        A.d = std::numeric_limits<double>::quiet_NaN();
    else {
        const int32_t r = y == -1 ? 0 : x % y;
        A.d = r == 0 && x < 0 && !(atomIsIntRange(x) && atomIsIntRange(y)) ? -0.0 : double(r);
    }
    NEXT();
}
L_addi:
    A.i = int32_t(B.u + C.u);
    NEXT();
L_subi:
    A.i = int32_t(B.u - C.u);
    NEXT();
L_muli:
    A.i = int32_t(B.u * C.u);
    NEXT();
L_muli_exact: {
    // ToInt32 of the double product: the wrapped product while it is exact.
    int64_t p = int64_t(B.i) * int64_t(C.i);
    A.i = (p <= (int64_t(1) << 53) && p >= -(int64_t(1) << 53)) ? int32_t(uint32_t(uint64_t(p)))
                                                                   : doubleToInt32(double(B.i) * double(C.i));
    NEXT();
}
L_bitand:
    A.i = B.i & C.i;
    NEXT();
L_bitor:
    A.i = B.i | C.i;
    NEXT();
L_bitxor:
    A.i = B.i ^ C.i;
    NEXT();
L_shl:
    A.i = int32_t(B.u << (C.u & 31));
    NEXT();
L_shr:
    A.i = B.i >> (C.u & 31);
    NEXT();
L_ushr:
    A.u = B.u >> (C.u & 31);
    NEXT();
L_bitnot:
    A.i = ~B.i;
    NEXT();
L_neg_i:
    A.d = -double(B.i);
    NEXT();
L_neg_d:
    A.d = -B.d;
    NEXT();
L_negi:
    A.i = int32_t(0u - B.u);
    NEXT();
L_inc_i:
    A.d = double(B.i) + 1;
    NEXT();
L_inc_d:
    A.d = B.d + 1;
    NEXT();
L_dec_i:
    A.d = double(B.i) - 1;
    NEXT();
L_dec_d:
    A.d = B.d - 1;
    NEXT();
L_inci:
    A.i = int32_t(B.u + 1);
    NEXT();
L_deci:
    A.i = int32_t(B.u - 1);
    NEXT();
L_not_a:
    A.a = booleanToAtom(!isTrue(B.a));
    NEXT();
L_not_i:
    A.a = booleanToAtom(B.i == 0);
    NEXT();
L_not_d:
    A.a = booleanToAtom(!truthOf(B.d));
    NEXT();
L_cmp_ii:
    A.a = booleanToAtom(compareNumbers(ip->x, B.i, C.i));
    NEXT();
L_cmp_dd:
    A.a = booleanToAtom(compareNumbers(ip->x, B.d, C.d));
    NEXT();
L_binary:
    // Untyped sums and differences of two int atoms (other compilers' code
    // adds untyped values all the time) stay in the loop.
    if (isInteger(B.a) && isInteger(C.a) && (ip->x == OP_add || ip->x == OP_subtract)) {
        Atom r;
        if (intBinaryOp(ip->x, B.a, C.a, r)) {
            A.a = r;
            NEXT();
        }
    }
    A.a = binaryOpOf(env, ip->x, B.a, C.a);
    NEXT();
L_modulo:
    A.a = binaryOpOf(env, ip->x, B.a, C.a);
    NEXT();
L_in:
    A.a = booleanToAtom(toplevel->in(B.a, C.a));
    NEXT();
L_in_branch: {
    // in, then the branch on its result that follows it: t the branch's
    // target, s whether it is taken when the name is there.
    const bool has = toplevel->in(B.a, C.a);
    A.a = booleanToAtom(has);
    if (has == (ip->s != 0))
        JUMP(ip->t);
    ip++;
    NEXT();
}
L_unary:
    A.a = unaryOp(env, ip->x, B.a);
    NEXT();

L_jump:
    JUMP(ip->t);
L_lookupswitch_i:
    // The case's jump, or the default's after the last case's.
    ip += 1 + (uint32_t(A.i) <= ip->t ? uint32_t(A.i) : ip->t + 1);
    SWITCH_TO();
L_lookupswitch_a: {
    // The int conversion of the interpreter's rule (wrapping, not saturating).
    uint32_t index = uint32_t(isInteger(A.a) ? atomInt(A.a) : core->atomToInt32(A.a));
    ip += 1 + (index <= ip->t ? index : ip->t + 1);
    SWITCH_TO();
}
L_switch_eq_i:
    // The jump of the first test equal to the int, or on past the table.
    ip += 1 + (uint32_t(A.i) - ip->s <= ip->t ? uint32_t(A.i) - ip->s : ip->t + 1);
    SWITCH_TO();
L_switch_eq_a: {
    // Strict equality with an int constant: only a number can be equal,
    // a double by its value (so -0 is 0, NaN nothing).
    int64_t k = int64_t(int32_t(ip->s)) - 1; // below every case
    if (isInteger(A.a)) {
        k = atomInt(A.a);
    } else if (isDouble(A.a)) {
        double d = atomDouble(A.a);
        if (d >= -2147483648.0 && d <= 2147483647.0 && d == double(int32_t(d)))
            k = int32_t(d);
    }
    uint64_t index = uint64_t(k - int64_t(int32_t(ip->s)));
    ip += 1 + (index <= ip->t ? index : ip->t + 1);
    SWITCH_TO();
}
L_switch_str_a: {
    // The jump of the first text equal to a string, or on past the jumps.
    const uint32_t count = ip->t;
    const TypedInstr* text = ip + 1;
    if (isString(A.a)) {
        const String* v = static_cast<const String*>(atomPtr(A.a));
        for (uint32_t n = 0; n < count; n++)
            if (sameText(v, static_cast<const String*>(atomPtr(R[text[n].a].a)))) {
                ip = text + count + n;
                SWITCH_TO();
            }
    }
    ip = text + 2 * count;
    goto* ip->h;
}
L_switch_text:
    // Data of switch_str_a, never run.
    NEXT();
L_jump_back:
    if (interruptPending(core)) [[unlikely]]
        checkInterrupt(env);
    JUMP(ip->t);
L_interrupt:
    if (interruptPending(core)) [[unlikely]]
        checkInterrupt(env);
    NEXT();

#define BRANCH(name, cond)                                                                                      \
    L_##name : if (cond) JUMP(ip->t);                                                                           \
    NEXT();
    BRANCH(iflt_ii, A.i < B.i)
    BRANCH(ifle_ii, A.i <= B.i)
    BRANCH(ifgt_ii, A.i > B.i)
    BRANCH(ifge_ii, A.i >= B.i)
    BRANCH(ifeq_ii, A.i == B.i)
    BRANCH(ifne_ii, A.i != B.i)
    BRANCH(iflt_dd, A.d < B.d)
    BRANCH(ifle_dd, A.d <= B.d)
    BRANCH(ifgt_dd, A.d > B.d)
    BRANCH(ifge_dd, A.d >= B.d)
    BRANCH(ifnlt_dd, !(A.d < B.d))
    BRANCH(ifnle_dd, !(A.d <= B.d))
    BRANCH(ifngt_dd, !(A.d > B.d))
    BRANCH(ifnge_dd, !(A.d >= B.d))
    BRANCH(ifeq_dd, A.d == B.d)
    BRANCH(ifne_dd, A.d != B.d)
    BRANCH(ifcmp, untypedBranchTaken(core, ip->x, A.a, B.a))
L_ifcmp_null: {
    // An equality branch of a value against null or undefined (b): an object
    // equals neither, strictly or loosely, but for an XMLList (by its length).
    const Atom v = A.a;
    if (isObject(v)) [[likely]] {
        const uint32_t op = ip->x;
        const bool strict = op == OP_ifstrictne || op == OP_ifstricteq;
        const Traits* t = strict ? nullptr : asObj(v)->traits();
        if (strict || (t && t->getBuiltinType() != BUILTIN_xmlList)) {
            if (op == OP_ifne || op == OP_ifstrictne)
                JUMP(ip->t);
            NEXT();
        }
    }
    if (untypedBranchTaken(core, ip->x, v, B.a))
        JUMP(ip->t);
    NEXT();
}
    BRANCH(iftrue_a, isTrue(A.a))
    BRANCH(iffalse_a, !isTrue(A.a))
    BRANCH(iftrue_i, A.i != 0)
    BRANCH(iffalse_i, A.i == 0)
    BRANCH(iftrue_d, truthOf(A.d))
    BRANCH(iffalse_d, !truthOf(A.d))
#undef BRANCH

    // A comparison and the branch on its result: s bit 0 whether the branch
    // is taken on true, bit 1 whether a loop's interrupt check stands
    // between them.
#define CMPBR(name, cond)                                                                                       \
    L_##name : {                                                                                                \
        const bool r = cond;                                                                                    \
        A.a = booleanToAtom(r);                                                                                 \
        const uint32_t s = ip->s;                                                                               \
        if ((s & 2) && interruptPending(core)) [[unlikely]]                                                     \
            checkInterrupt(env);                                                                                \
        if (r == bool(s & 1))                                                                                   \
            JUMP(ip->t);                                                                                        \
        ip += 1 + (s >> 1);                                                                                     \
        NEXT();                                                                                                 \
    }
    CMPBR(cmpbr_lt_ii, B.i < C.i)
    CMPBR(cmpbr_le_ii, B.i <= C.i)
    CMPBR(cmpbr_gt_ii, B.i > C.i)
    CMPBR(cmpbr_ge_ii, B.i >= C.i)
    CMPBR(cmpbr_eq_ii, B.i == C.i)
    CMPBR(cmpbr_lt_dd, B.d < C.d)
    CMPBR(cmpbr_le_dd, B.d <= C.d)
    CMPBR(cmpbr_gt_dd, B.d > C.d)
    CMPBR(cmpbr_ge_dd, B.d >= C.d)
    CMPBR(cmpbr_eq_dd, B.d == C.d)
#undef CMPBR

    // A loop's jump back with its int test: t when the condition holds,
    // s otherwise.
#define LOOP(name, cond)                                                                                        \
    L_##name : if (interruptPending(core)) [[unlikely]] checkInterrupt(env);                                    \
    JUMP((cond) ? ip->t : ip->s);
    LOOP(loop_lt_ii, A.i < B.i)
    LOOP(loop_le_ii, A.i <= B.i)
    LOOP(loop_gt_ii, A.i > B.i)
    LOOP(loop_ge_ii, A.i >= B.i)
    LOOP(loop_ne_ii, A.i != B.i)
#undef LOOP

    // The same after an int counter's step.
#define STEP_LOOP(name, step, cond)                                                                             \
    L_##name : A.i = int32_t(A.u step 1u);                                                                      \
    if (interruptPending(core)) [[unlikely]]                                                                    \
        checkInterrupt(env);                                                                                    \
    JUMP((cond) ? ip->t : ip->s);
    STEP_LOOP(inc_loop_lt, +, A.i < B.i)
    STEP_LOOP(inc_loop_le, +, A.i <= B.i)
    STEP_LOOP(inc_loop_ne, +, A.i != B.i)
    STEP_LOOP(dec_loop_gt, -, A.i > B.i)
    STEP_LOOP(dec_loop_ge, -, A.i >= B.i)
#undef STEP_LOOP
L_bitand_d:
    // ToInt32 of the double and the bitand after it.
    A.i = doubleToInt32(B.d) & C.i;
    ip++;
    NEXT();

L_madd: {
    // mul_ii, add or subtract with an int, then ToInt32 (and a bitand):
    // a is the result, b * c the product, x the int; t holds the two
    // temporaries, s the bitand's operand, the form and the bitand flag.
    const int32_t p1 = B.i, p2 = C.i, xv = R[ip->x].i;
    const uint32_t form = (ip->s >> 16) & 3;
    const double product = double(p1) * double(p2);
    const double sum = form == 0 ? double(xv) + product
                       : form == 1 ? product + double(xv)
                       : form == 2 ? double(xv) - product
                                   : product - double(xv);
    R[ip->t >> 16].d = product;
    R[ip->t & 0xFFFF].d = sum;
    constexpr int64_t kExact = int64_t(1) << 53;
    const int64_t p = int64_t(p1) * int64_t(p2);
    const int64_t s = form == 0 ? xv + p : form == 1 ? p + xv : form == 2 ? xv - p : p - xv;
    int32_t r = p >= -kExact && p <= kExact && s >= -kExact && s <= kExact ? int32_t(uint32_t(uint64_t(s)))
                                                                          : doubleToInt32(sum);
    if (ip->s & (1u << 20)) {
        A.i = r & R[ip->s & 0xFFFF].i;
        ip += 3;
    } else {
        A.i = r;
        ip += 2;
    }
    NEXT();
}

    // Two double operations: b op c into t (stored too), then with x.
#define PAIR(name, l, op1, r, op2)                                                                              \
    L_pair_##name##_l : {                                                                                       \
        const double t = (l)op1(r);                                                                             \
        R[ip->t].d = t;                                                                                         \
        A.d = t op2 R[ip->x].d;                                                                                 \
        ip++;                                                                                                   \
        NEXT();                                                                                                 \
    }                                                                                                           \
    L_pair_##name##_r : {                                                                                       \
        const double t = (l)op1(r);                                                                             \
        R[ip->t].d = t;                                                                                         \
        A.d = R[ip->x].d op2 t;                                                                                 \
        ip++;                                                                                                   \
        NEXT();                                                                                                 \
    }
    PAIR(dd_add_add, B.d, +, C.d, +)
    PAIR(dd_add_sub, B.d, +, C.d, -)
    PAIR(dd_add_mul, B.d, +, C.d, *)
    PAIR(dd_add_div, B.d, +, C.d, /)
    PAIR(dd_sub_add, B.d, -, C.d, +)
    PAIR(dd_sub_sub, B.d, -, C.d, -)
    PAIR(dd_sub_mul, B.d, -, C.d, *)
    PAIR(dd_sub_div, B.d, -, C.d, /)
    PAIR(dd_mul_add, B.d, *, C.d, +)
    PAIR(dd_mul_sub, B.d, *, C.d, -)
    PAIR(dd_mul_mul, B.d, *, C.d, *)
    PAIR(dd_mul_div, B.d, *, C.d, /)
    PAIR(dd_div_add, B.d, /, C.d, +)
    PAIR(dd_div_sub, B.d, /, C.d, -)
    PAIR(dd_div_mul, B.d, /, C.d, *)
    PAIR(dd_div_div, B.d, /, C.d, /)
    PAIR(id_add_add, double(B.i), +, C.d, +)
    PAIR(id_add_sub, double(B.i), +, C.d, -)
    PAIR(id_add_mul, double(B.i), +, C.d, *)
    PAIR(id_add_div, double(B.i), +, C.d, /)
    PAIR(id_sub_add, double(B.i), -, C.d, +)
    PAIR(id_sub_sub, double(B.i), -, C.d, -)
    PAIR(id_sub_mul, double(B.i), -, C.d, *)
    PAIR(id_sub_div, double(B.i), -, C.d, /)
    PAIR(id_mul_add, double(B.i), *, C.d, +)
    PAIR(id_mul_sub, double(B.i), *, C.d, -)
    PAIR(id_mul_mul, double(B.i), *, C.d, *)
    PAIR(id_mul_div, double(B.i), *, C.d, /)
    PAIR(id_div_add, double(B.i), /, C.d, +)
    PAIR(id_div_sub, double(B.i), /, C.d, -)
    PAIR(id_div_mul, double(B.i), /, C.d, *)
    PAIR(id_div_div, double(B.i), /, C.d, /)
    PAIR(di_add_add, B.d, +, double(C.i), +)
    PAIR(di_add_sub, B.d, +, double(C.i), -)
    PAIR(di_add_mul, B.d, +, double(C.i), *)
    PAIR(di_add_div, B.d, +, double(C.i), /)
    PAIR(di_sub_add, B.d, -, double(C.i), +)
    PAIR(di_sub_sub, B.d, -, double(C.i), -)
    PAIR(di_sub_mul, B.d, -, double(C.i), *)
    PAIR(di_sub_div, B.d, -, double(C.i), /)
    PAIR(di_mul_add, B.d, *, double(C.i), +)
    PAIR(di_mul_sub, B.d, *, double(C.i), -)
    PAIR(di_mul_mul, B.d, *, double(C.i), *)
    PAIR(di_mul_div, B.d, *, double(C.i), /)
    PAIR(di_div_add, B.d, /, double(C.i), +)
    PAIR(di_div_sub, B.d, /, double(C.i), -)
    PAIR(di_div_mul, B.d, /, double(C.i), *)
    PAIR(di_div_div, B.d, /, double(C.i), /)
    PAIR(ii_add_add, double(B.i), +, double(C.i), +)
    PAIR(ii_add_sub, double(B.i), +, double(C.i), -)
    PAIR(ii_add_mul, double(B.i), +, double(C.i), *)
    PAIR(ii_add_div, double(B.i), +, double(C.i), /)
    PAIR(ii_sub_add, double(B.i), -, double(C.i), +)
    PAIR(ii_sub_sub, double(B.i), -, double(C.i), -)
    PAIR(ii_sub_mul, double(B.i), -, double(C.i), *)
    PAIR(ii_sub_div, double(B.i), -, double(C.i), /)
    PAIR(ii_mul_add, double(B.i), *, double(C.i), +)
    PAIR(ii_mul_sub, double(B.i), *, double(C.i), -)
    PAIR(ii_mul_mul, double(B.i), *, double(C.i), *)
    PAIR(ii_mul_div, double(B.i), *, double(C.i), /)
    PAIR(ii_div_add, double(B.i), /, double(C.i), +)
    PAIR(ii_div_sub, double(B.i), /, double(C.i), -)
    PAIR(ii_div_mul, double(B.i), /, double(C.i), *)
    PAIR(ii_div_div, double(B.i), /, double(C.i), /)
#undef PAIR


L_ret_raw:
    result = A;
    goto done;
L_ret_atom:
    result.a = tc->returnsAny ? A.a : returnAtom(env, A.a);
    goto done;
L_throw_a:
    core->throwAtom(A.a);

L_pushscope:
    env->nullcheck(B.a);
    A = B;
    NEXT();
L_getglobalscope:
    A.a = globalOf(env->scope(), &B, ip->x != 0);
    NEXT();
L_getouterscope:
    A.a = env->scope()->getScope(int32_t(ip->t));
    NEXT();
L_findprop:
    if (const TypedNameCache* r = rememberedName(env, tc, &B, ip->c, ip->x >> 1))
        A.a = r->own ? B.a : r->object();
    else
        A.a = findName(env, tc, &B, ip->c, ip->t, ip->s, ip->x & 1, ip->x >> 1);
    NEXT();
L_getlex: {
    // A remembered object's slot that holds an atom (a class, a function, an
    // object) is read as its word, tagged.
    if (const uint32_t site = ip->x >> 1; site != kNoNameCache && ip->c < 2) [[likely]] {
        const TypedNameCache* r = tc->names() + site;
        const ScopeChain* outer = env->scope();
        if (r->wordPlace && r->from(outer) && r->epoch == core->definitionEpoch &&
            (r->hiddenObject || r->own)) {
            VTable* scope0 = nullptr;
            bool fits = true;
            if (ip->c > 0) {
                fits = isObject(B.a);
                scope0 = fits ? asObj(B.a)->vtable.value() : nullptr;
            }
            if (fits && r->scope0 == scope0) {
                // Only objects are remembered; an own result is the first
                // scope entry, an object as just seen.
                ScriptObject* found = asObj(r->own ? B.a : ~r->hiddenObject);
                if (found->vtable.value() == r->property.vtable) [[likely]] {
                    A.a = *reinterpret_cast<const Atom*>(reinterpret_cast<const char*>(found) + r->wordPlace) |
                          r->wordTag;
                    NEXT();
                }
            }
        }
    }
    // A remembered object's slot is read in place.
    const TypedNameCache* r = rememberedName(env, tc, &B, ip->c, ip->x >> 1);
    Atom found = r ? (r->own ? B.a : r->object()) : 0;
    if (r && r->property.site && isSlotBinding(r->property.binding) &&
        asObj(found)->vtable.value() == r->property.vtable)
        A.a = loadSlot(core, asObj(found), &r->property);
    else
        A.a = findName(env, tc, &B, ip->c, ip->t, ip->s, 2, ip->x >> 1);
    NEXT();
}
L_getprop: {
    // c: the site's entry of slot reads in place.
    const TypedPropSite& ps = tc->props()[ip->c];
    if (isObject(B.a) && asObj(B.a)->vtable.value() == ps.vtable) [[likely]] {
        A.a = *reinterpret_cast<const Atom*>(static_cast<const char*>(atomPtr(B.a)) + ps.place) | ps.tag;
        NEXT();
    }
    const PropertyCache::Entry* e = siteEntry(env, ip->s, B.a);
    if (!e) {
        A.a = getPropertyOf(env, B.a, ip->t, ip->s);
    } else if (isSlotBinding(e->binding)) {
        if ((e->sst == SST_atom || e->sst == SST_scriptobject || e->sst == SST_string) && ip->c != 0)
            rememberPropSite(tc, ps, e);
        A.a = loadSlot(core, asObj(B.a), e);
    }
    else if (e->sst == kPlainTableSite)
        A.a = getPlainTableProperty(env, B.a, ip->t, e);
    else if (e->sst == kArrayLengthSite)
        A.a = core->uintToAtom(asObj(B.a)->getLengthProperty());
    else
        A.a = getPropertyWith(env, B.a, ip->t, e);
    NEXT();
}
L_setprop: {
    const PropertyCache::Entry* e = siteEntry(env, ip->s, A.a);
    if (!e)
        setPropertyOf(env, A.a, B.a, ip->t, ip->s);
    else if (isVarBinding(e->binding))
        storeSlot(asObj(A.a), e, B.a);
    else if (e->sst == kPlainTableSite)
        setPlainTableProperty(env, A.a, B.a, ip->t, e);
    else
        setPropertyWith(env, A.a, B.a, ip->t, e, false);
    NEXT();
}
L_getprop_rt:
    A.a = getLateProperty(env, B.a, C.a, ip->t, ip->x != 0);
    NEXT();
L_getprop_rt_i:
    if (isObject(B.a) && C.i >= 0)
        A.a = asObj(B.a)->getUintProperty(uint32_t(C.i));
    else
        A.a = getLateProperty(env, B.a, toAtom(core, C, Rep::kInt), ip->t, ip->x != 0);
    NEXT();
L_getprop_rt_i_int: {
    // The same, then the a2i after it that converts the result in place.
    const Atom v = isObject(B.a) && C.i >= 0 ? asObj(B.a)->getUintProperty(uint32_t(C.i))
                                              : getLateProperty(env, B.a, toAtom(core, C, Rep::kInt), ip->t, ip->x != 0);
    if (isInteger(v)) [[likely]] {
        A.i = atomInt(v);
        ip++;
        NEXT();
    }
    // Any other value as the conversion's own instruction converts it (a
    // throw from its valueOf is the conversion's).
    A.a = v;
    ip++;
    A.i = core->atomToInt32(v);
    NEXT();
}
L_setprop_rt:
    setLateProperty(env, A.a, B.a, C.a, ip->t, ip->x != 0);
    NEXT();
L_setprop_rt_i:
    if (isObject(A.a) && B.i >= 0)
        asObj(A.a)->setUintProperty(uint32_t(B.i), C.a);
    else
        setLateProperty(env, A.a, toAtom(core, B, Rep::kInt), C.a, ip->t, ip->x != 0);
    NEXT();
L_initprop: {
    const PropertyCache::Entry* e = siteEntry(env, ip->s, A.a);
    if (!e)
        setPropertyOf(env, A.a, B.a, ip->t, ip->s, true);
    else if (isVarBinding(e->binding))
        storeSlot(asObj(A.a), e, B.a);
    else
        setPropertyWith(env, A.a, B.a, ip->t, e, true);
    NEXT();
}
L_getslot:
    env->nullcheck(B.a);
    A.a = asObj(B.a)->getSlotAtom(ip->t);
    NEXT();
L_setslot:
    env->nullcheck(A.a);
    asObj(A.a)->coerceAndSetSlotAtom(ip->t, B.a);
    NEXT();
    // setslot into an int or double slot of the verified type, from a value
    // in that form: A the object, B the value, t the slot's place, s its
    // index for the plain path (a null or undefined object throws there).
#define SET_SLOT_AT(name, field, type, box)                                                                     \
    L_##name:                                                                                                   \
    if (isObject(A.a)) [[likely]] {                                                                             \
        *reinterpret_cast<type*>(static_cast<char*>(atomPtr(A.a)) + ip->t) = B.field;                           \
        NEXT();                                                                                                 \
    }                                                                                                           \
    env->nullcheck(A.a);                                                                                        \
    asObj(A.a)->coerceAndSetSlotAtom(ip->s, core->box(B.field));                                                \
    NEXT();
    SET_SLOT_AT(setslot_int_at, i, int32_t, intToAtom)
    SET_SLOT_AT(setslot_double_at, d, double, doubleToAtom)
#undef SET_SLOT_AT
L_getslot_b: {
    const TypedSlotSite& s = tc->slots()[ip->t];
    Atom obj = R[s.obj].a;
    if (isObject(obj)) [[likely]] {
        const char* p = reinterpret_cast<const char*>(atomPtr(obj)) + s.place;
        if (s.sst == SST_int32 && s.rep == Rep::kInt) {
            A.i = *reinterpret_cast<const int32_t*>(p);
            NEXT();
        }
        if (s.sst == SST_double && s.rep == Rep::kDouble) {
            A.d = *reinterpret_cast<const double*>(p);
            NEXT();
        }
        if (s.sst == SST_atom && s.rep == Rep::kAtom) {
            A.a = *reinterpret_cast<const Atom*>(p);
            NEXT();
        }
        // A class or object slot (a definition of a script, read by name
        // through the chain's global) is its pointer, tagged.
        if (s.sst == SST_scriptobject && s.rep == Rep::kAtom) {
            A.a = pointerToAtom(*reinterpret_cast<void* const*>(p), kObjectType);
            NEXT();
        }
    }
    A = getBoundSlot(env, s, obj);
    NEXT();
}
L_setslot_b: {
    const TypedSlotSite& s = tc->slots()[ip->t];
    Atom obj = R[s.obj].a;
    if (isObject(obj)) [[likely]] {
        char* p = reinterpret_cast<char*>(atomPtr(obj)) + s.place;
        if (s.sst == SST_int32 && s.rep == Rep::kInt) {
            *reinterpret_cast<int32_t*>(p) = R[s.value].i;
            NEXT();
        }
        if (s.sst == SST_double && s.rep == Rep::kDouble) {
            *reinterpret_cast<double*>(p) = R[s.value].d;
            NEXT();
        }
    }
    setBoundSlot(env, s, obj, R[s.value]);
    NEXT();
}
    // Bound slots of an object receiver, read or written in their storage
    // form: b (or a) is the receiver, t the slot's place, s the site.
#define GET_SLOT(name, field, type)                                                                             \
    L_##name : {                                                                                                \
        Atom obj = B.a;                                                                                         \
        if (isObject(obj)) [[likely]] {                                                                         \
            A.field = *reinterpret_cast<const type*>(static_cast<const char*>(atomPtr(obj)) + ip->t);           \
            NEXT();                                                                                             \
        }                                                                                                       \
        A = getBoundSlot(env, tc->slots()[ip->s], obj);                                                         \
        NEXT();                                                                                                 \
    }
    GET_SLOT(getslot_int, i, int32_t)
    GET_SLOT(getslot_double, d, double)
    GET_SLOT(getslot_atom, a, Atom)
#undef GET_SLOT
#define SET_SLOT(name, field, type)                                                                             \
    L_##name : {                                                                                                \
        Atom obj = A.a;                                                                                         \
        if (isObject(obj)) [[likely]] {                                                                         \
            *reinterpret_cast<type*>(static_cast<char*>(atomPtr(obj)) + ip->t) = B.field;                       \
            NEXT();                                                                                             \
        }                                                                                                       \
        setBoundSlot(env, tc->slots()[ip->s], obj, B);                                                          \
        NEXT();                                                                                                 \
    }
    SET_SLOT(setslot_int, i, int32_t)
    SET_SLOT(setslot_double, d, double)
#undef SET_SLOT
L_hasnext2: {
    // B the object register, C the int index register, both stepped in place.
    int32_t index = C.i;
    Atom obj = B.a;
    bool more = env->hasNext2(obj, index);
    B.a = obj;
    C.i = index;
    A.a = booleanToAtom(more);
    NEXT();
}
L_nextname:
    A.a = env->nextName(B.a, ip->x ? C.i : indexOf(C.a, core));
    NEXT();
L_nextvalue:
    A.a = env->nextValue(B.a, ip->x ? C.i : indexOf(C.a, core));
    NEXT();
L_string_length: {
    Atom str = B.a;
    if (isString(str) && !isNull(str)) [[likely]]
        A.i = static_cast<String*>(atomPtr(str))->length();
    else
        A = fromAtom(getPropertyOf(env, str, ip->t, ip->s), Rep::kInt);
    NEXT();
}
L_getglobalslot:
    A.a = asObj(globalOf(env->scope(), &B, true))->getSlotAtom(ip->t);
    NEXT();
L_setglobalslot:
    asObj(globalOf(env->scope(), &A, true))->coerceAndSetSlotAtom(ip->t, B.a);
    NEXT();
L_call_b: {
    // The frequent case inline: a typed callee that takes the registers.
    const TypedCall& c = tc->calls()[ip->t];
    Atom receiver = R[c.base].a;
    // A direct site's receiver is an atom.
    if (c.direct && isObject(receiver)) [[likely]] {
        VTable* vt = asObj(receiver)->vtable.value();
        MethodEnv* m = c.cachedEnv;
        const TypedCode* callee = c.cachedCallee;
        if (vt != c.cachedVTable) [[unlikely]] {
            m = vt->methodAt(c.id);
            MethodInfo* mi = m->method();
            callee = mi->typedCode();
            uint8_t forms;
            if (callee && takesDirectly(callee, mi, c))
                rememberCallee(tc, c, vt, m, callee);
            else if (!callee && nativeForms(m, c, receiver, tc->facts() + c.facts, forms))
                rememberNative(tc, c, vt, m, forms);
            else
                callee = nullptr;
        }
        // A native remembered for this receiver type takes the registers.
        if (!callee && c.nativeCall && vt == c.cachedVTable && !core->debuggerHooks) [[likely]] {
            Rep resultRep;
            TypedSlot r = callNativeOnRegisters(core, m, c, c.nativeArgForms, asObj(receiver), R + c.base, resultRep);
            if (!c.noResult) {
                if (resultRep != c.dstRep) [[unlikely]]
                    r = converted(core, r, resultRep, c.dstRep);
                R[c.dst] = r;
            }
            NEXT();
        }
        // A debugger that needs the hooks gets the callee through its entry.
        if (callee && !core->debuggerHooks) [[likely]] {
            TypedSlot r = runTyped(m, callee, int32_t(c.argc), nullptr, R + c.base);
            if (!c.noResult) {
                if (callee->returnRep != c.dstRep) [[unlikely]]
                    r = converted(core, r, callee->returnRep, c.dstRep);
                R[c.dst] = r;
            }
            NEXT();
        }
    }
    callBound(env, tc, c, R);
    NEXT();
}
L_mov_call_b:
    // The move, then the call at the next instruction.
    A = B;
    ip++;
    goto L_call_b;
L_callprop: {
    const TypedCall& c = tc->calls()[ip->t];
    Atom r = callProperty(env, c, reinterpret_cast<Atom*>(R + c.base), tc);
    if (!c.noResult)
        R[c.dst].a = r;
    NEXT();
}
L_constructprop: {
    const TypedCall& c = tc->calls()[ip->t];
    R[c.dst].a = constructPropertyOf(env, c, reinterpret_cast<Atom*>(R + c.base));
    NEXT();
}
L_constructsuper: {
    Atom* argv = reinterpret_cast<Atom*>(&A);
    env->nullcheck(argv[0]);
    VTable* base = env->vtable()->base();
    // Object's initializer has no slots to set and an empty body: with no
    // debugger or sampler to see its frame, a call without arguments is
    // left out.
    if (ip->t == 0 && base->traits() == core->traits->object_itraits && !core->debuggerHooks &&
        !core->samplingEnabled) [[likely]]
        NEXT();
    base->init()->coerceEnter(int32_t(ip->t), argv);
    NEXT();
}
L_call: {
    // C the callee; B the callee's place, then the receiver and the arguments.
    Atom callee = C.a;
    Atom* argv = reinterpret_cast<Atom*>(&B);
    // A function closure, the usual callee of a call of a value, goes to its
    // environment without the virtual steps.
    if (isObject(callee)) {
        ScriptObject* f = asObj(callee);
        ClassClosure* fc = toplevel->functionClass;
        if (fc && f->vtable.value() == fc->vtable.value()->ivtable()) {
            auto* fo = static_cast<FunctionObject*>(f);
            if (fo->hasDefaultCallInvoker() && fo->closureEnv()) {
                A.a = fo->callClosure(int32_t(ip->t), argv + 1);
                NEXT();
            }
        }
    }
    A.a = callAtom(toplevel, callee, int32_t(ip->t), argv + 1);
    NEXT();
}
L_construct: {
    Atom* argv = reinterpret_cast<Atom*>(&B);
    ScriptObject* ctor = AvmCore::atomToScriptObject(argv[0]);
    if (!ctor)
        toplevel->throwTypeError(1007);
    A.a = ctor->construct(int32_t(ip->t), argv);
    NEXT();
}
L_newobject: {
    Atom* argv = reinterpret_cast<Atom*>(&B);
    A.a = objAtom(env->newObject(argv + 2 * ip->t - 1, int32_t(ip->t)));
    NEXT();
}
L_newarray:
    A.a = newArrayOf(toplevel, int32_t(ip->t), reinterpret_cast<Atom*>(&B));
    NEXT();
L_newcatch:
    A.a = objAtom(env->newCatch(env->method()->abcExceptions()->exceptions[ip->t].scopeTraits));
    NEXT();
L_newactivation:
    A.a = objAtom(env->newActivation());
    NEXT();
L_newfunction:
    A.a = objAtom(env->newFunction(env->method()->pool()->getMethodInfo(ip->t), reinterpret_cast<const Atom*>(&B)));
    NEXT();
L_applytype: {
    Atom* argv = reinterpret_cast<Atom*>(&B);
    A.a = applyType(env, argv[0], int32_t(ip->t), argv + 1);
    NEXT();
}
L_coerce:
    A.a = coerceTo(env, kT_coerce, ip->t, B.a);
    NEXT();
L_istype:
    A.a = coerceTo(env, kT_istype, ip->t, B.a);
    NEXT();
L_astype:
    A.a = coerceTo(env, kT_astype, ip->t, B.a);
    NEXT();
L_coerce_t: {
    // An instance of exactly the type passes as it would through coerce.
    Traits* t = tc->facts()[ip->t].traits;
    Atom v = B.a;
    A.a = atomKindSatisfies(v, t) || (isObject(v) && asObj(v)->traits() == t) ? v : toplevel->coerce(v, t);
    NEXT();
}
L_astype_t:
    A.a = core->isType(B.a, tc->facts()[ip->t].traits) ? B.a : nullObjectAtom;
    NEXT();
    } catch (const std::conditional_t<kCatches, ScriptUnwind, NeverThrown>&) {
        // The handler table is searched at the original offset of the
        // instruction that threw; the handler starts with no scopes and the
        // exception alone on the stack.
        if constexpr (!kCatches) {
            throw;
        } else {
        Exception* e = core->exceptionAddr();
        ef.beginCatch();
        const uint32_t at = tc->offsets()[ip - code];
        int32_t index = -1;
        core->findExceptionHandlerOrRethrow(env->method(), at == TypedCode::kNoOffset ? -1 : intptr_t(at), e,
                                            &index);
        for (uint32_t i = tc->scopeBase; i < tc->registers; i++)
            R[i].a = nullObjectAtom;
        R[tc->stackBase].a = e->atom;
        ip = code + tc->catchTargets()[index];
        ef.beginTry(core);
        }
    }
    }
done:
    if constexpr (kCatches)
        ef.endTry();
    if (samplePending(core))
        core->sampleCheck();
    methodFrame.exit(core);
    return result;
#undef NEXT
#undef JUMP
#undef SWITCH_TO
#undef A
#undef B
#undef C
}

} // namespace

const void* const* typedHandlers(bool catches) {
    TypedSlot t = catches ? runTypedBody<true>(nullptr, nullptr, 0, nullptr, nullptr)
                          : runTypedBody<false>(nullptr, nullptr, 0, nullptr, nullptr);
    return reinterpret_cast<const void* const*>(t.bits);
}

[[gnu::hot]] Atom runTypedFromAtoms(MethodEnv* env, const TypedCode* tc, int32_t argc, Atom* argv) {
    TypedSlot r = runTyped(env, tc, argc, argv, nullptr);
    return toAtom(env->core(), r, tc->returnRep);
}

} // namespace skarvel

// The operations the interpreters share: conversions and arithmetic on
// atoms, comparisons, slot reads and writes, the property cache, name
// searches, entry registers and return coercion. Internal to the
// interpreters' own sources.
#pragma once

#include "vm/AvmCore.h"
#include "vm/FusedCode.h"
#include "vm/InterpreterSupport.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/PropertyCache.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <cmath>
#include <cstring>

namespace skarvel {

#ifndef QEL_VM_DIAGNOSTICS
#define QEL_VM_DIAGNOSTICS 1
#endif
// Without the hooks the debugger, the trace and the sampler checks fold away.
constexpr bool kHooks = QEL_VM_DIAGNOSTICS != 0;

namespace {

constexpr size_t kMaxMachineStackFrame = 4000;

#define QEL_INLINE __attribute__((always_inline))


inline ScriptObject* asObj(Atom a) { return static_cast<ScriptObject*>(atomPtr(a)); }
inline Atom objAtom(const void* p) { return pointerToAtom(p, kObjectType); }
inline Atom strAtom(const String* s) { return s ? pointerToAtom(s, kStringType) : nullStringAtom; }

// The integer of an index operand: int atoms, or a double truncated toward
// zero with saturation.
inline int32_t indexOf(Atom a, AvmCore* core) {
    if (isInteger(a))
        return atomInt(a);
    double d = core->atomToNumber(a);
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(d);
}

// A non-negative integral number usable as an array index, or -1.
inline int64_t uintIndexOf(Atom a) {
    if (isInteger(a))
        return atomInt(a) >= 0 ? atomInt(a) : -1;
    if (isDouble(a)) {
        double d = atomDouble(a);
        if (d >= 0 && d < 4294967295.0 && d == std::floor(d))
            return int64_t(d);
    }
    return -1;
}

// The double of an int or double atom.
inline double numberOf(Atom a) { return isInteger(a) ? double(atomInt(a)) : atomDouble(a); }
inline bool bothNumbers(Atom a, Atom b) { return isNumber(a) && isNumber(b); }

// compare(a, b) as used by the relational instructions: true, false or
// undefined (NaN).
inline Atom lessThan(AvmCore* core, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b))
        return booleanToAtom(intptr_t(a) < intptr_t(b));
    if (bothNumbers(a, b)) {
        double x = numberOf(a), y = numberOf(b);
        if (std::isnan(x) || std::isnan(y))
            return undefinedAtom;
        return booleanToAtom(x < y);
    }
    return core->compare(a, b);
}

// Whether a relational or equality branch (`op`) is taken for two int atoms,
// which order as their values and are never NaN.
QEL_INLINE inline bool intBranchTaken(uint32_t op, Atom a, Atom b) {
    intptr_t x = intptr_t(a), y = intptr_t(b);
    switch (op) {
    case OP_iflt:
    case OP_ifnge:
        return x < y;
    case OP_ifnlt:
    case OP_ifge:
        return x >= y;
    case OP_ifle:
    case OP_ifngt:
        return x <= y;
    case OP_ifnle:
    case OP_ifgt:
        return x > y;
    case OP_ifeq:
    case OP_ifstricteq:
        return x == y;
    default:
        return x != y;
    }
}

// The same for any two values.
[[gnu::noinline]] inline bool branchTakenSlow(AvmCore* core, uint32_t op, Atom a, Atom b) {
    switch (op) {
    case OP_iflt:
        return lessThan(core, a, b) == trueAtom;
    case OP_ifnlt:
        return lessThan(core, a, b) != trueAtom;
    case OP_ifge:
        return lessThan(core, a, b) == falseAtom;
    case OP_ifnge:
        return lessThan(core, a, b) != falseAtom;
    case OP_ifle:
        return lessThan(core, b, a) == falseAtom; // right < left
    case OP_ifnle:
        return lessThan(core, b, a) != falseAtom;
    case OP_ifgt:
        return lessThan(core, b, a) == trueAtom;
    case OP_ifngt:
        return lessThan(core, b, a) != trueAtom;
    default: {
        bool eq;
        const bool loose = op == OP_ifeq || op == OP_ifne;
        if (a == b && !isDouble(a))
            eq = true;
        else if (isString(a) && isString(b))
            eq = String::equals(static_cast<String*>(atomPtr(a)), static_cast<String*>(atomPtr(b)));
        else if (loose && (isNullOrUndefined(a) || isNullOrUndefined(b)) &&
                 (isNullOrUndefined(a) ? !isObject(b) || !core->isXMLList(b) : !isObject(a) || !core->isXMLList(a)))
            // null and undefined equal each other and nothing else but an
            // XMLList (by its length).
            eq = isNullOrUndefined(a) && isNullOrUndefined(b);
        else if (loose)
            eq = core->equals(a, b) == trueAtom;
        else
            eq = core->strictEquals(a, b) == trueAtom;
        return eq == (op == OP_ifeq || op == OP_ifstricteq);
    }
    }
}

QEL_INLINE inline bool branchTaken(AvmCore* core, uint32_t op, Atom a, Atom b) {
    return isInteger(a) && isInteger(b) ? intBranchTaken(op, a, b) : branchTakenSlow(core, op, a, b);
}

// A value-producing comparison of two numbers of one kind; any other
// instruction is an equality test.
template <typename T>
[[gnu::always_inline]] inline bool compareNumbers(uint32_t op, T x, T y) {
    switch (op) {
    case OP_lessthan:
        return x < y;
    case OP_lessequals:
        return x <= y;
    case OP_greaterthan:
        return x > y;
    case OP_greaterequals:
        return x >= y;
    default: // equals, strictequals
        return x == y;
    }
}

// The int-int results of the fused binary instructions; false when the
// values are not both ints or the result is not an int.
QEL_INLINE inline bool intBinaryOp(uint32_t op, Atom a, Atom b, Atom& r) {
    if (!(isInteger(a) && isInteger(b)))
        return false;
    int32_t x = atomInt(a), y = atomInt(b);
    switch (op) {
    case OP_add:
        r = makeIntAtom(x + y); // 29-bit values: no 32-bit overflow
        return atomIsIntRange(x + y);
    case OP_subtract:
        r = makeIntAtom(x - y);
        return atomIsIntRange(x - y);
    case OP_multiply: {
        int64_t p = int64_t(x) * int64_t(y);
        r = makeIntAtom(int32_t(p));
        return atomIsIntRange(p) && !(p == 0 && (x < 0 || y < 0));
    }
    case OP_bitand:
        r = a & b;
        return true;
    case OP_bitor:
        r = a | b;
        return true;
    case OP_bitxor:
        r = (a ^ b) | kIntptrType;
        return true;
    default: // the comparisons
        r = booleanToAtom(compareNumbers(op, x, y));
        return true;
    }
}

QEL_INLINE inline Atom addAtoms(AvmCore* core, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b)) {
        int32_t s = atomInt(a) + atomInt(b); // 29-bit values: no 32-bit overflow
        return atomIsIntRange(s) ? makeIntAtom(s) : core->allocDouble(double(s));
    }
    if (bothNumbers(a, b))
        return core->doubleToAtom(numberOf(a) + numberOf(b));
    return core->add(a, b);
}

QEL_INLINE inline Atom subtractAtoms(AvmCore* core, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b)) {
        int32_t s = atomInt(a) - atomInt(b);
        return atomIsIntRange(s) ? makeIntAtom(s) : core->allocDouble(double(s));
    }
    if (bothNumbers(a, b))
        return core->doubleToAtom(numberOf(a) - numberOf(b));
    double x = core->atomToNumber(a);
    return core->doubleToAtom(x - core->atomToNumber(b));
}

QEL_INLINE inline Atom multiplyAtoms(AvmCore* core, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b)) {
        int64_t p = int64_t(atomInt(a)) * int64_t(atomInt(b));
        if (atomIsIntRange(p) && !(p == 0 && (atomInt(a) < 0 || atomInt(b) < 0)))
            return makeIntAtom(int32_t(p));
    }
    if (bothNumbers(a, b))
        return core->doubleToAtom(numberOf(a) * numberOf(b));
    double x = core->atomToNumber(a);
    return core->doubleToAtom(x * core->atomToNumber(b));
}

QEL_INLINE inline Atom divideAtoms(AvmCore* core, Atom a, Atom b) {
    if (bothNumbers(a, b))
        return core->doubleToAtom(numberOf(a) / numberOf(b));
    double x = core->atomToNumber(a);
    return core->doubleToAtom(x / core->atomToNumber(b));
}

// bitand, bitor and bitxor.
QEL_INLINE inline Atom bitwiseAtoms(AvmCore* core, uint32_t op, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b)) {
        if (op == OP_bitand)
            return a & b;
        if (op == OP_bitor)
            return a | b;
        return (a ^ b) | kIntptrType;
    }
    int32_t x = core->atomToInt32(a);
    int32_t y = core->atomToInt32(b);
    return core->intToAtom(op == OP_bitand ? (x & y) : op == OP_bitor ? (x | y) : (x ^ y));
}

// The value-producing comparisons.
QEL_INLINE inline Atom compareAtoms(AvmCore* core, uint32_t op, Atom a, Atom b) {
    switch (op) {
    case OP_lessthan:
        return booleanToAtom(lessThan(core, a, b) == trueAtom);
    case OP_greaterequals:
        return booleanToAtom(lessThan(core, a, b) == falseAtom);
    case OP_greaterthan:
        return booleanToAtom(lessThan(core, b, a) == trueAtom);
    case OP_lessequals:
        return booleanToAtom(lessThan(core, b, a) == falseAtom);
    case OP_equals:
        return (a == b && !isDouble(a)) ? trueAtom : core->equals(a, b);
    default:
        return (a == b && !isDouble(a)) ? trueAtom : core->strictEquals(a, b);
    }
}

// The shift instructions.
QEL_INLINE inline Atom shiftAtoms(AvmCore* core, uint32_t op, Atom a, Atom b) {
    int32_t x = core->atomToInt32(a);
    uint32_t count = uint32_t(core->atomToInt32(b)) & 31;
    if (op == OP_lshift)
        return core->intToAtom(int32_t(uint32_t(x) << count));
    if (op == OP_rshift)
        return core->intToAtom(x >> count);
    return core->uintToAtom(uint32_t(x) >> count);
}

// The modulo instruction. Two int atoms give the integer remainder (the
// dividend's sign) as an int atom, so a zero remainder is the int 0 also for
// a negative dividend; anything else goes through fmod, where it is -0.
QEL_INLINE inline Atom moduloAtoms(AvmCore* core, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b) && atomInt(b) != 0)
        return makeIntAtom(atomInt(a) % atomInt(b)); // 29-bit values: no overflow
    double x = core->atomToNumber(a);
    return core->doubleToAtom(std::fmod(x, core->atomToNumber(b)));
}

// The number conversions: convert_i, convert_u, convert_d and their coerce forms.
QEL_INLINE inline Atom convertAtom(AvmCore* core, uint32_t op, Atom a) {
    switch (op) {
    case OP_convert_i:
    case OP_coerce_i:
        return isInteger(a) ? a : core->intToAtom(core->atomToInt32(a));
    case OP_convert_u:
    case OP_coerce_u:
        return isInteger(a) && atomInt(a) >= 0 ? a : core->uintToAtom(core->atomToUint32(a));
    default:
        return isNumber(a) ? a : core->numberAtom(a);
    }
}

// The binary instruction `op` of a fused sequence, for any two values.
[[gnu::noinline, gnu::hot]] inline Atom binaryOp(AvmCore* core, uint32_t op, Atom a, Atom b) {
    switch (op) {
    case OP_add:
        return addAtoms(core, a, b);
    case OP_subtract:
        return subtractAtoms(core, a, b);
    case OP_multiply:
        return multiplyAtoms(core, a, b);
    case OP_divide:
        return divideAtoms(core, a, b);
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
        return bitwiseAtoms(core, op, a, b);
    case OP_lshift:
    case OP_rshift:
    case OP_urshift:
        return shiftAtoms(core, op, a, b);
    default:
        return compareAtoms(core, op, a, b);
    }
}

// Binary operation `op` on two values, two ints inline. Always inlined, so
// a constant `op` leaves only its own case.
QEL_INLINE inline Atom operationOn(AvmCore* core, uint32_t op, Atom a, Atom b) {
    Atom r;
    return intBinaryOp(op, a, b, r) ? r : binaryOp(core, op, a, b);
}

// A fused operation on a local and a constant or another local.
QEL_INLINE inline Atom fusedArith(AvmCore* core, const FusedOperands& f, const Atom* regs) {
    return operationOn(core, f.opcode, regs[f.a], f.form ? f.k : regs[f.b]);
}

// The virtual table the property instructions use for `a`; throws for
// null and undefined.
inline VTable* vtableOf(Toplevel* toplevel, Atom a) {
    return isObject(a) ? asObj(a)->vtable.value() : toplevel->toVTable(a);
}

// A read of slot `slot`, at byte `place` in `obj` in storage form `sst`, as
// ScriptObject::getSlotAtom does it.
QEL_INLINE inline Atom loadSlotAt(AvmCore* core, ScriptObject* obj, uint32_t place, uint32_t sst, uint32_t slot) {
    const char* p = reinterpret_cast<const char*>(obj) + place;
    switch (sst) {
    case SST_atom:
        return *reinterpret_cast<const Atom*>(p);
    case SST_int32:
        return intToAtom(core->gc, *reinterpret_cast<const int32_t*>(p));
    case SST_double:
        return doubleToAtom(core->gc, *reinterpret_cast<const double*>(p));
    case SST_scriptobject:
        return pointerToAtom(*reinterpret_cast<void* const*>(p), kObjectType);
    case SST_string:
        return pointerToAtom(*reinterpret_cast<void* const*>(p), kStringType);
    default:
        return obj->getSlotAtom(slot);
    }
}

QEL_INLINE inline Atom loadSlot(AvmCore* core, ScriptObject* obj, const PropertyCache::Entry* e) {
    return loadSlotAt(core, obj, e->slotOffset, e->sst, bindingToSlotId(e->binding));
}

// A slot write: numbers already of the slot's kind are stored directly, and
// so are references when `exact` (the value is known to have the slot's
// type); anything else converts through the object.
QEL_INLINE inline void storeSlotAt(ScriptObject* obj, uint32_t place, uint32_t sst, uint32_t slot, Atom value,
                        bool exact = false) {
    char* p = reinterpret_cast<char*>(obj) + place;
    if (sst == SST_int32 && isInteger(value)) {
        *reinterpret_cast<int32_t*>(p) = atomInt(value);
        return;
    }
    if (sst == SST_double && isNumber(value)) {
        *reinterpret_cast<double*>(p) = isInteger(value) ? double(atomInt(value)) : atomDouble(value);
        return;
    }
    if (exact) {
        if (sst == SST_atom) {
            atomWriteBarrier(obj->gc(), obj, reinterpret_cast<Atom*>(p), value);
            return;
        }
        if ((sst == SST_scriptobject && atomKind(value) == kObjectType) ||
            (sst == SST_string && atomKind(value) == kStringType)) {
            obj->gc()->writeBarrierRC(obj, p, atomPtr(value));
            return;
        }
    }
    obj->coerceAndSetSlotAtom(slot, value);
}

inline void storeSlot(ScriptObject* obj, const PropertyCache::Entry* e, Atom value) {
    storeSlotAt(obj, e->slotOffset, e->sst, bindingToSlotId(e->binding), value);
}

// getproperty through a remembered binding other than a slot. Out of line:
// the dispatch loop keeps its registers for the frequent handlers.
[[gnu::noinline]] inline Atom getUnslotted(Toplevel* toplevel, Atom obj, const Multiname* mn, VTable* vt, Binding b) {
    if (b == BIND_NONE && isObject(obj)) {
        ScriptObject* o = asObj(obj);
        // Instances of Object itself are most dynamic reads.
        ClassClosure* oc = toplevel->objectClass;
        if (oc && o->vtable.value() == oc->ivtable() && ScriptObject::isPublicName(mn))
            return o->getPlainProperty(mn->getName()->toAtom());
        return o->getMultinameProperty(mn);
    }
    if (hasGetterBinding(b)) {
        Atom argv[1] = {obj};
        return vt->methodAt(bindingToGetterId(b))->coerceEnter(0, argv);
    }
    return toplevel->getProperty(obj, mn, vt);
}

// The byte length of a body's code, from its record: max_stack, local_count,
// init and max scope depth, then the code length.
inline uint32_t codeLengthOf(MethodInfo* info) {
    const uint8_t* body = info->abcBodyPos();
    if (!body)
        return 0;
    PoolObject::skipU30(body, 4);
    return PoolObject::readU30(body);
}

inline bool isTrue(Atom a) {
    if (isBoolean(a))
        return a == trueAtom;
    if (isInteger(a))
        return atomInt(a) != 0;
    return AvmCore::atomToBoolean(a);
}

inline bool samplePending(AvmCore* core) {
    return kHooks && core->samplePending.load(std::memory_order_relaxed);
}

// An instruction's u30 operand; one-byte operands inline. The decoder works
// on a copy so that pc can stay in a register.
QEL_INLINE inline uint32_t readOperand(const uint8_t*& pc) {
    uint32_t b = *pc;
    if (b < 0x80) {
        pc++;
        return b;
    }
    const uint8_t* q = pc;
    b = PoolObject::readU30(q);
    pc = q;
    return b;
}

// A taken branch; backward ones are where the sampler and interrupts look in.
QEL_INLINE inline void takeBranch(const uint8_t*& pc, int32_t offset, AvmCore* core, MethodInfo* info,
                                  Toplevel* toplevel) {
    pc += offset;
    if (offset < 0) {
        if (samplePending(core))
            core->sampleCheck();
        if (core->interruptRequest.load(std::memory_order_relaxed))
            core->checkInterruptIn(info, toplevel);
    }
}

// The binding of a compile-time name in the receiver's type, remembered per
// instruction.
QEL_INLINE inline const PropertyCache::Entry* cachedBindingOf(PropertyCache*& cache, MethodInfo* info,
                                                              Toplevel* toplevel, uint32_t offset, VTable* vt,
                                                              const Multiname* mn) {
    if (!cache && !(cache = info->propertyCache()))
        cache = info->makePropertyCache(info->getMethodSignature()->abc_code_start(), codeLengthOf(info));
    if (const PropertyCache::Entry* e = cache->find(offset, vt))
        return e;
    return cache->fill(offset, vt, toplevel->getBinding(vt->traits(), mn));
}

// The scope object a name search starts at, when the search stops there as
// soon as the name is a trait of the object's type (no `with` scope, not
// the global object, which also has dynamic properties); 0 otherwise.
QEL_INLINE inline Atom firstScopeSearched(const ScopeChain* outer, const Atom* scopeBase, int32_t scopeDepth,
                                          const Atom* withBase) {
    if (withBase)
        return 0;
    Atom a = 0;
    if (scopeDepth >= 2) {
        a = scopeBase[scopeDepth - 1];
    } else if (scopeDepth == 0) {
        int32_t n = outer->getSize();
        if (n < 2 || outer->scopeTraits()->getScopeIsWithAt(n - 1))
            return 0;
        a = outer->getScope(n - 1);
    }
    return isObject(a) ? a : 0;
}

// getproperty of a compile-time name through its cache entry.
QEL_INLINE inline Atom staticProperty(AvmCore* core, Toplevel* toplevel, Atom obj, const Multiname* mn,
                                      const PropertyCache::Entry* e) {
    return isSlotBinding(e->binding) ? loadSlot(core, asObj(obj), e)
                                     : getUnslotted(toplevel, obj, mn, e->vtable, e->binding);
}

// The registers of an entry with optional parameters, a rest array or an
// arguments object, or a count other than the declared one. Every register
// holds an atom before the rest or arguments array is allocated.
[[gnu::noinline]] inline void enterRegisters(MethodEnv* env, MethodSignature* ms, Atom* regs, int32_t argc, Atom* argv) {
    MethodInfo* info = env->method();
    const int32_t localCount = ms->local_count();
    const int32_t paramCount = ms->param_count();
    const int32_t given = argc < paramCount ? argc : paramCount;
    for (int32_t i = 0; i <= given; i++)
        regs[i] = argv[i];
    for (int32_t i = given + 1; i < localCount; i++)
        regs[i] = undefinedAtom;
    if (info->hasOptional() && argc < paramCount) {
        const int32_t firstOptional = paramCount - ms->optional_count();
        for (int32_t i = argc + 1; i <= paramCount; i++)
            if (i > firstOptional)
                regs[i] = ms->getDefaultValue(i - firstOptional - 1);
    }
    if (paramCount + 1 < localCount) {
        if (info->needRest())
            regs[paramCount + 1] = objAtom(env->createRest(argv, argc));
        else if (info->needArguments())
            regs[paramCount + 1] = objAtom(env->createArguments(argv, argc));
    }
}

// A returned value that its kind alone did not let through.
[[gnu::noinline]] inline Atom coerceResult(Toplevel* toplevel, MethodSignature* ms, Atom result) {
    Traits* rt = ms->returnTraits();
    if (!rt || atomKindSatisfies(result, rt) ||
        (isObject(result) && static_cast<ScriptObject*>(atomPtr(result))->vtable->traits() == rt))
        return result;
    return toplevel->coerce(result, rt);
}

} // namespace

} // namespace skarvel

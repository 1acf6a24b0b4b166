// The typed form of a verified method body: a register code in which the
// values the verifier proved to be int, uint or Number are kept unboxed.
//
// Registers are the body's locals, then the constants, then one per
// operand-stack position, then the scope entries. A local keeps one form for
// the whole body: unboxed when every read of it sees the same number type,
// an atom otherwise. A stack position's form follows the verifier's type of
// the value there. Operands are register numbers, so a getlocal or a push
// of a constant emits nothing: the instruction that uses the value reads the
// local or the constant directly.
//
// Only bodies without `arguments`, rest, `with` and default-namespace
// changes are translated, and only when every reachable instruction has a
// typed form; anything else runs in the interpreter. A body with handlers
// keeps each instruction's original offset, so that a throw searches the
// handler table as the interpreter's does, and the instruction index of
// each handler's target.
// The typed body runs only unhooked (no debugger, no instruction trace).
#pragma once

#include "gc/GCWeakRef.h"
#include "vm/Atom.h"
#include "vm/CodeWriter.h"
#include "vm/PropertyCache.h"

#include <cstdint>
#include <vector>

namespace QzGC {
class GC;
}

namespace skarvel {

// How a register holds its value.
enum class Rep : uint8_t { kAtom, kInt, kUint, kDouble };

union TypedSlot {
    Atom a;
    int32_t i;
    uint32_t u;
    double d;
    uint64_t bits;
};
static_assert(sizeof(TypedSlot) == 8);

// Two double operations, the second reading the first's result on its
// left (l) or right (r); the first in any of its operand forms.
#define QEL_TYPED_PAIR_OPS(X)                                                                                       \
    X(pair_dd_add_add_l) X(pair_dd_add_add_r) X(pair_dd_add_sub_l) X(pair_dd_add_sub_r) X(pair_dd_add_mul_l)        \
    X(pair_dd_add_mul_r) X(pair_dd_add_div_l) X(pair_dd_add_div_r) X(pair_dd_sub_add_l) X(pair_dd_sub_add_r)        \
    X(pair_dd_sub_sub_l) X(pair_dd_sub_sub_r) X(pair_dd_sub_mul_l) X(pair_dd_sub_mul_r) X(pair_dd_sub_div_l)        \
    X(pair_dd_sub_div_r) X(pair_dd_mul_add_l) X(pair_dd_mul_add_r) X(pair_dd_mul_sub_l) X(pair_dd_mul_sub_r)        \
    X(pair_dd_mul_mul_l) X(pair_dd_mul_mul_r) X(pair_dd_mul_div_l) X(pair_dd_mul_div_r) X(pair_dd_div_add_l)        \
    X(pair_dd_div_add_r) X(pair_dd_div_sub_l) X(pair_dd_div_sub_r) X(pair_dd_div_mul_l) X(pair_dd_div_mul_r)        \
    X(pair_dd_div_div_l) X(pair_dd_div_div_r) X(pair_id_add_add_l) X(pair_id_add_add_r) X(pair_id_add_sub_l)        \
    X(pair_id_add_sub_r) X(pair_id_add_mul_l) X(pair_id_add_mul_r) X(pair_id_add_div_l) X(pair_id_add_div_r)        \
    X(pair_id_sub_add_l) X(pair_id_sub_add_r) X(pair_id_sub_sub_l) X(pair_id_sub_sub_r) X(pair_id_sub_mul_l)        \
    X(pair_id_sub_mul_r) X(pair_id_sub_div_l) X(pair_id_sub_div_r) X(pair_id_mul_add_l) X(pair_id_mul_add_r)        \
    X(pair_id_mul_sub_l) X(pair_id_mul_sub_r) X(pair_id_mul_mul_l) X(pair_id_mul_mul_r) X(pair_id_mul_div_l)        \
    X(pair_id_mul_div_r) X(pair_id_div_add_l) X(pair_id_div_add_r) X(pair_id_div_sub_l) X(pair_id_div_sub_r)        \
    X(pair_id_div_mul_l) X(pair_id_div_mul_r) X(pair_id_div_div_l) X(pair_id_div_div_r) X(pair_di_add_add_l)        \
    X(pair_di_add_add_r) X(pair_di_add_sub_l) X(pair_di_add_sub_r) X(pair_di_add_mul_l) X(pair_di_add_mul_r)        \
    X(pair_di_add_div_l) X(pair_di_add_div_r) X(pair_di_sub_add_l) X(pair_di_sub_add_r) X(pair_di_sub_sub_l)        \
    X(pair_di_sub_sub_r) X(pair_di_sub_mul_l) X(pair_di_sub_mul_r) X(pair_di_sub_div_l) X(pair_di_sub_div_r)        \
    X(pair_di_mul_add_l) X(pair_di_mul_add_r) X(pair_di_mul_sub_l) X(pair_di_mul_sub_r) X(pair_di_mul_mul_l)        \
    X(pair_di_mul_mul_r) X(pair_di_mul_div_l) X(pair_di_mul_div_r) X(pair_di_div_add_l) X(pair_di_div_add_r)        \
    X(pair_di_div_sub_l) X(pair_di_div_sub_r) X(pair_di_div_mul_l) X(pair_di_div_mul_r) X(pair_di_div_div_l)        \
    X(pair_di_div_div_r) X(pair_ii_add_add_l) X(pair_ii_add_add_r) X(pair_ii_add_sub_l) X(pair_ii_add_sub_r)        \
    X(pair_ii_add_mul_l) X(pair_ii_add_mul_r) X(pair_ii_add_div_l) X(pair_ii_add_div_r) X(pair_ii_sub_add_l)        \
    X(pair_ii_sub_add_r) X(pair_ii_sub_sub_l) X(pair_ii_sub_sub_r) X(pair_ii_sub_mul_l) X(pair_ii_sub_mul_r)        \
    X(pair_ii_sub_div_l) X(pair_ii_sub_div_r) X(pair_ii_mul_add_l) X(pair_ii_mul_add_r) X(pair_ii_mul_sub_l)        \
    X(pair_ii_mul_sub_r) X(pair_ii_mul_mul_l) X(pair_ii_mul_mul_r) X(pair_ii_mul_div_l) X(pair_ii_mul_div_r)        \
    X(pair_ii_div_add_l) X(pair_ii_div_add_r) X(pair_ii_div_sub_l) X(pair_ii_div_sub_r) X(pair_ii_div_mul_l)        \
    X(pair_ii_div_mul_r) X(pair_ii_div_div_l) X(pair_ii_div_div_r)

#define QEL_TYPED_OPS(X)                                                                                        \
    X(mov) X(swap)                                                                                              \
    X(i2d) X(u2d) X(d2i) X(d2u) X(box_i) X(box_u) X(box_d) X(a2i) X(a2u) X(a2d) X(unbox_i) X(unbox_d)          \
    X(a2b) X(i2b) X(d2b)                                                                                        \
    X(add_dd) X(add_id) X(add_di) X(add_ii) X(sub_dd) X(sub_id) X(sub_di) X(sub_ii)                            \
    X(mul_dd) X(mul_id) X(mul_di) X(mul_ii) X(div_dd) X(div_id) X(div_di) X(div_ii) X(mod_dd) X(mod_ii)                  \
    X(addi) X(subi) X(muli) X(muli_exact)                                                                       \
    X(bitand) X(bitor) X(bitxor) X(shl) X(shr) X(ushr) X(bitnot)                                               \
    X(neg_i) X(neg_d) X(negi) X(inc_i) X(inc_d) X(dec_i) X(dec_d) X(inci) X(deci)                              \
    X(not_a) X(not_i) X(not_d) X(cmp_ii) X(cmp_dd) X(binary) X(modulo) X(in) X(in_branch) X(unary)                                \
    X(jump) X(jump_back) X(interrupt) X(lookupswitch_i) X(lookupswitch_a) X(switch_eq_i) X(switch_eq_a) X(switch_str_a) X(switch_text)                                                                           \
    X(iflt_ii) X(ifle_ii) X(ifgt_ii) X(ifge_ii) X(ifeq_ii) X(ifne_ii)                                          \
    X(iflt_dd) X(ifle_dd) X(ifgt_dd) X(ifge_dd) X(ifnlt_dd) X(ifnle_dd) X(ifngt_dd) X(ifnge_dd)                \
    X(ifeq_dd) X(ifne_dd) X(ifcmp) X(ifcmp_null) X(iftrue_a) X(iffalse_a) X(iftrue_i) X(iffalse_i) X(iftrue_d) X(iffalse_d)  \
    X(cmpbr_lt_ii) X(cmpbr_le_ii) X(cmpbr_gt_ii) X(cmpbr_ge_ii) X(cmpbr_eq_ii)                                 \
    X(cmpbr_lt_dd) X(cmpbr_le_dd) X(cmpbr_gt_dd) X(cmpbr_ge_dd) X(cmpbr_eq_dd)                                 \
    X(loop_lt_ii) X(loop_le_ii) X(loop_gt_ii) X(loop_ge_ii) X(loop_ne_ii)                                      \
    X(inc_loop_lt) X(inc_loop_le) X(inc_loop_ne) X(dec_loop_gt) X(dec_loop_ge) X(bitand_d) X(madd)                    \
    X(ret_raw) X(ret_atom) X(throw_a)                                                                           \
    X(pushscope) X(getglobalscope) X(getouterscope)                                                             \
    X(findprop) X(getlex) X(getprop) X(setprop) X(initprop) X(getprop_rt) X(getprop_rt_i) X(getprop_rt_i_int) X(setprop_rt) X(setprop_rt_i) X(getslot) X(setslot) X(getslot_b) X(setslot_b) X(getslot_int) X(getslot_double) X(getslot_atom) X(setslot_int) X(setslot_double) X(setslot_int_at) X(setslot_double_at)    \
    X(getglobalslot) X(setglobalslot) X(string_length) X(hasnext2) X(nextname) X(nextvalue)                                                                           \
    X(newcatch) X(call_b) X(mov_call_b) X(callprop) X(constructprop) X(constructsuper) X(call) X(construct) X(newobject) X(newarray) X(applytype) X(newactivation) X(newfunction) \
    X(coerce) X(istype) X(astype) X(coerce_t) X(astype_t)                                                                               \
    QEL_TYPED_PAIR_OPS(X)

enum TypedOp : uint16_t {
#define QEL_TYPED_ENUM(name) kT_##name,
    QEL_TYPED_OPS(QEL_TYPED_ENUM)
#undef QEL_TYPED_ENUM
        kTypedOpCount
};

// One instruction. `h` is the handler's address; a, b, c are registers (or
// small operands), x a small operand (an opcode, a form), t a branch target
// (an instruction index) or a side-table index, s a second target or the
// original instruction's offset (the property cache's site).
struct TypedInstr {
    const void* h;
    uint16_t a, b, c, x;
    uint32_t t, s;
};
static_assert(sizeof(TypedInstr) == 24);

class TypedCode;

// A call whose arguments lie in registers base .. base + argc (the receiver
// first), each in the form its fact gives.
struct TypedCall {
    uint32_t base;
    uint32_t argc;
    uint32_t id;     // bound calls: the dispatch id; others: the name's index
    uint32_t name;   // the name's index
    uint32_t offset; // the original instruction's offset
    uint32_t dst;
    uint32_t facts;  // index of the first argument fact (receiver excluded)
    uint32_t repKey; // the arguments' forms, two bits each (see TypedCode::repKey)
    Rep dstRep;
    bool noResult;
    uint8_t opcode;
    // The arguments' verified types are the callee's declared ones (an
    // override declares the same), so a typed callee whose parameter forms
    // match takes the registers unconverted.
    bool direct;
    // The last receiver type whose method took the registers, with that
    // method's environment and typed form (the block is scanned, so they
    // stay alive while remembered here).
    VTable* cachedVTable;
    MethodEnv* cachedEnv;
    const TypedCode* cachedCallee;
    // With no typed callee: the remembered method is a native that takes
    // the registers as its words (see nativeForms in TypedInterpreter),
    // argument i converted by bits 2(i-1)..2i-1 of nativeArgForms.
    bool nativeCall;
    bool nativeRefused; // the remembered method is not such a native
    uint8_t nativeArgForms;
};

// What a caller knows of one argument: its verified type and its form.
struct TypedArgFact {
    Traits* traits;
    Rep rep;
};

// Where a name search of a typed body last ended, with what that result
// depends on: the outer scope chain, the type of the body's own first
// scope, and the domains' definitions.
//
// The chain is held weakly and the object out of sight of the collector's
// scan of this block: a closure's chain holds the activation of the call
// that made the closure, with everything that call's locals reached, and
// this block lives as long as the method's code. The object was found on
// that chain or is a script's global, so it lives while the chain does;
// once the chain is collected the entry no longer matches any chain. The
// weak reference names the item holding the chain (a function's chain
// lives inside its environment), the chain's own address is kept hidden
// beside it: while the item lives, the chain at that address is the same.
struct TypedNameCache {
    QzGC::GCWeakRef* outerRef;
    uintptr_t hiddenOuter; // ~chain
    VTable* scope0;
    Atom hiddenObject; // ~object, 0 for none
    uint32_t epoch;
    // The result is the body's first scope entry (the receiver, mostly),
    // whose type gives it the name: `object` stays empty.
    uint32_t own;
    // getlex: the name's binding on the object's type, for reading it.
    PropertyCache::Entry property;
    // When that binding is a slot whose word is an atom once tagged (an
    // atom, object or string slot): its place (0 otherwise: no slot sits
    // at an object's start) and the tag, described with `property`.
    uint32_t wordPlace;
    uint32_t wordTag;

    Atom object() const { return hiddenObject ? ~hiddenObject : 0; }
    // Whether the search ended here from `outer` (a live chain).
    // (The reference is set before the address, and never to null: an entry
    // whose address matches has one.)
    bool from(const ScopeChain* outer) const { return ~hiddenOuter == uintptr_t(outer) && outerRef->peek(); }
};
constexpr uint32_t kNoNameCache = 0x7FFF;

// A slot site the verifier bound: the slot's place and storage form.
struct TypedSlotSite {
    uint32_t obj, value; // registers
    uint32_t place, sst, slot;
    uint32_t offset;     // the original instruction's offset
    uint32_t nameIndex;
    Rep rep;             // the value's form
    bool exact;          // a stored value already has the slot's type
};

// A getproperty site of a compile-time name whose receiver's type last gave
// a slot of atoms, objects or strings: that type's instance vtable, the
// slot's place and the tag that makes its word an atom (0 for atoms), read
// in place while the receiver has that vtable. Entry 0 is never filled:
// sites past the entries' reach share it. The vtable is held by the
// block's scan, so no other vtable takes its address while remembered.
struct TypedPropSite {
    VTable* vtable;
    uint32_t place;
    uint32_t tag;
};
constexpr uint32_t kMaxPropSites = 0xFFFF;

// One collected block, scanned conservatively: it holds the pool's strings
// and doubles as constants and the call sites' remembered callees. The
// traits and names it points to belong to the method's pool.
class alignas(8) TypedCode {
public:
    const TypedInstr* code() const { return reinterpret_cast<const TypedInstr*>(this + 1); }
    const TypedSlot* image() const { return at<TypedSlot>(imageAt); }
    const TypedCall* calls() const { return at<TypedCall>(callsAt); }
    const TypedArgFact* facts() const { return at<TypedArgFact>(factsAt); }
    const TypedSlotSite* slots() const { return at<TypedSlotSite>(slotsAt); }
    const TypedNameCache* names() const { return at<TypedNameCache>(namesAt); }
    const TypedPropSite* props() const { return at<TypedPropSite>(propsAt); }
    // The receiver and each declared parameter: its type and the form of
    // its local.
    const TypedArgFact* params() const { return at<TypedArgFact>(paramsAt); }
    const Rep* localReps() const { return at<Rep>(repsAt); }
    // Bodies with handlers: each instruction's original offset (kNoOffset
    // where no handler of the body may see a throw), and the instruction
    // index of each handler's target, in table order.
    const uint32_t* offsets() const { return at<uint32_t>(offsetsAt); }
    const uint32_t* catchTargets() const { return at<uint32_t>(catchesAt); }
    static constexpr uint32_t kNoOffset = UINT32_MAX;

    uint32_t count = 0;     // instructions
    uint32_t registers = 0; // frame registers; the image holds every one
    int32_t localCount = 0;
    int32_t paramCount = 0;
    uint32_t stackBase = 0; // first stack register
    uint32_t scopeBase = 0; // first scope register
    uint32_t initCount = 0; // the locals and then the constants the image sets
    Rep returnRep = Rep::kAtom;
    // The body has handlers: it runs in the catching form of the handlers.
    bool catches = false;
    // The declared return type is the any type: every atom returns as it is.
    bool returnsAny = false;
    // The forms of parameters 1..n, two bits each.
    uint32_t paramRepKey = 0;
    // Byte offsets of the parts from the block's start.
    uint32_t imageAt = 0, callsAt = 0, factsAt = 0, slotsAt = 0, namesAt = 0, propsAt = 0, paramsAt = 0, repsAt = 0, offsetsAt = 0,
             catchesAt = 0;

private:
    template <typename T>
    const T* at(uint32_t offset) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + offset);
    }
};

// Records the verifier's types at every instruction of one body, then makes
// its typed form.
class TypedCodeWriter final : public CodeWriter {
public:
    TypedCodeWriter(MethodInfo* method, CodeWriter* next);

    void writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* verifier) override;
    void writeInstructionStart(FrameState* state, const uint8_t* pc) override;
    void writeOpcodeVerified(FrameState* state, const uint8_t* pc, int32_t opcode) override;
    void writeMethodCall(FrameState* state, const uint8_t* pc, int32_t opcode, MethodInfo* method, uint32_t dispId,
                         uint32_t argc, Traits* type) override;
    void writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) override;

    // After a successful verification, once the bound sites are attached:
    // puts the typed form on the method when the body has one.
    void attach();

    // The verifier's view of one instruction.
    struct Types {
        bool seen = false;
        int32_t scopeDepth = 0;
        int32_t depth = 0;     // stack depth before
        int32_t postDepth = 0; // and after
        uint32_t pre = 0;      // index of locals then stack types before
        uint32_t post = 0;     // index of the stack types after
        MethodInfo* callee = nullptr; // an early-bound call's method
        Traits* operandType = nullptr; // coerce and astype: the resolved type
        // findproperty, findpropstrict, getlex: the scope entry (index + 1)
        // where the search ends on every run, 0 when that is not known; an
        // entry of the method's outer chain or a local scope; its type.
        uint32_t searchEnd = 0;
        bool searchEndOuter = false;
        Traits* searchEndType = nullptr;
    };

private:
    // Fills the search end of a name search at the current instruction.
    void findSearchEnd(const FrameState* state, const uint8_t* pc, Types& t) const;

    MethodInfo* method_;
    bool enabled_;
    const uint8_t* codeStart_ = nullptr;
    std::vector<Types> types_; // by code offset
    std::vector<Traits*> pool_;
};

// Whether a site's name of a getproperty or setproperty with a run-time
// name is public and otherwise complete: no run-time namespace, no
// attribute, a public namespace or a set holding one. Such a site reaches
// the dynamic table of a plain object by the name alone.
bool isPlainLateName(const Multiname* site);

// The listing of a typed body, for the execution-policy trace. Handlers
// that share code print under the first of their names.
void printTypedCode(PrintWriter& out, MethodInfo* method, const TypedCode* tc);

// The typed body's handler table, for the translator: the catching form's
// for bodies with handlers.
const void* const* typedHandlers(bool catches);

// Runs the typed form of `env`'s method: from atoms (as the interpreter is
// entered), or from a typed caller's registers, each already in the form
// of the callee's parameter local.
Atom runTypedFromAtoms(MethodEnv* env, const TypedCode* tc, int32_t argc, Atom* argv);

} // namespace skarvel

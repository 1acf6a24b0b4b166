#include "vm/TypedCode.h"

#include "gc/GC.h"
#include "vm/AtomConversions.h"
#include "vm/AvmCore.h"
#include "vm/BoundSites.h"
#include "vm/BuiltinTraits.h"
#include "vm/Exception.h"
#include "vm/FrameState.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/NamespaceSet.h"
#include "vm/OpcodePrinter.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/Verifier.h"

#include <cstring>
#include <new>

namespace skarvel {

namespace {

// Frames larger than this stay with the interpreter, which moves them to
// the collector's scratch stack.
constexpr size_t kMaxTypedFrameBytes = 4000;
constexpr uint32_t kNone = UINT32_MAX;
// Bound on the types recorded for one body (code bytes times frame size).
constexpr uint64_t kMaxRecordedTypes = uint64_t(1) << 20;
// Parameters beyond these are not passed in registers unconverted.
constexpr uint32_t kMaxKeyedParams = 16;

Rep repOf(Traits* t) {
    if (!t)
        return Rep::kAtom;
    switch (t->getBuiltinType()) {
    case BUILTIN_int:
        return Rep::kInt;
    case BUILTIN_uint:
        return Rep::kUint;
    case BUILTIN_number:
        return Rep::kDouble;
    default:
        return Rep::kAtom;
    }
}

bool numeric(Rep r) { return r != Rep::kAtom; }

// A lookupswitch's targets: the cases in order, then the default.
std::vector<uint32_t> switchTargets(const uint8_t* code, const DecodedInstruction& in) {
    const uint8_t* p = code + in.offset + 1;
    int32_t defaultOffset = readS24(p);
    p += 3;
    uint32_t caseCount = PoolObject::readU30(p);
    std::vector<uint32_t> targets;
    for (uint32_t i = 0; i <= caseCount; i++, p += 3)
        targets.push_back(uint32_t(int64_t(in.offset) + readS24(p)));
    targets.push_back(uint32_t(int64_t(in.offset) + defaultOffset));
    return targets;
}

// What the run-time search asks of a scope entry of type `t`: 1 when the
// type binds the name, 0 when it does not, -1 when the answer is an error
// (two namespaces of the set bind it differently) or not known here.
int bindsName(Traits* t, const Multiname* mn, Binding* binding = nullptr) {
    if (!t || !t->isResolved())
        return -1;
    TraitsBindings* tb = t->getTraitsBindings();
    if (!tb)
        return -1;
    Binding found = BIND_NONE;
    if (binding)
        *binding = BIND_NONE;
    if (!mn->isNsset()) {
        Namespace* ns = mn->getNamespace();
        found = ns ? tb->findBinding(mn->getName(), ns) : BIND_NONE;
        if (binding)
            *binding = found;
        return found != BIND_NONE ? 1 : 0;
    }
    for (uint32_t i = 0; i < mn->namespaceCount(); i++) {
        Namespace* ns = mn->getNamespace(i);
        Binding b = ns ? tb->findBinding(mn->getName(), ns) : BIND_NONE;
        if (b == BIND_NONE)
            continue;
        if (found != BIND_NONE && found != b)
            return -1;
        found = b;
    }
    if (binding)
        *binding = found;
    return found != BIND_NONE ? 1 : 0;
}

// The same question for an entry whose value has declared type `t` and is
// asked by its own type: answered only when every such value has exactly
// that type (an activation, a catch scope, an instance of a final class).
int exactBindsName(Traits* t, const Multiname* mn) {
    if (!t || t->isInterface() || !(t->isActivationTraits() || t->isCatchTraits() || t->isFinal()))
        return -1;
    return bindsName(t, mn);
}

// The slot access of property instruction `in` bound to `site`, on the
// object in register `obj`, for a value of form `rep`.
TypedSlotSite slotSite(uint32_t obj, const BoundSite& site, const DecodedInstruction& in, Rep rep) {
    TypedSlotSite s{};
    s.obj = obj;
    s.place = site.place;
    s.sst = site.sst;
    s.slot = site.id;
    s.offset = in.offset;
    s.nameIndex = in.imm30;
    s.rep = rep;
    return s;
}

// A value on the translator's operand stack: the register that holds it
// (a local, a constant or its own stack register) and its form.
struct Operand {
    uint32_t reg;
    Rep rep;
};

// The binary operations with a form for each pair of double and int
// operands (double result).
struct DoubleOps {
    TypedOp dd, id, di, ii;
};

class Translator {
public:
    Translator(MethodInfo* m, MethodSignature* ms, const uint8_t* code, uint32_t length,
               const std::vector<TypedCodeWriter::Types>& types, const std::vector<Traits*>& tpool)
        : m_(m), ms_(ms), pool_(m->pool()), code_(code), length_(length), types_(types), tpool_(tpool),
          bound_(m->boundSites()) {}

    const TypedCode* run(QzGC::GC* gc);

private:
    // ---- the verifier's types ----
    const TypedCodeWriter::Types& at(uint32_t offset) const { return types_[offset]; }
    Traits* localType(const TypedCodeWriter::Types& t, uint32_t i) const { return tpool_[t.pre + i]; }
    Traits* stackType(const TypedCodeWriter::Types& t, int32_t k) const { return tpool_[t.pre + L_ + uint32_t(k)]; }
    Traits* postType(const TypedCodeWriter::Types& t, int32_t k) const { return tpool_[t.post + uint32_t(k)]; }
    // The form of the value an instruction leaves at stack position k.
    Rep resultRep(int32_t k) const { return repOf(postType(*cur_, k)); }

    // ---- emitting ----
    uint32_t emit(TypedOp op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t x = 0, uint32_t t = 0,
                  uint32_t s = 0) {
        if (a > 0xFFFF || b > 0xFFFF || c > 0xFFFF || x > 0xFFFF)
            failed_ = true;
        TypedInstr in{};
        in.a = uint16_t(a);
        in.b = uint16_t(b);
        in.c = uint16_t(c);
        in.x = uint16_t(x);
        in.t = t;
        in.s = s;
        out_.push_back(in);
        ops_.push_back(op);
        offsets_.push_back(offset_);
        lastWriter_ = kNone;
        return uint32_t(out_.size() - 1);
    }
    // An instruction whose result is the new top of the stack.
    void emitResult(TypedOp op, Rep rep, uint32_t b = 0, uint32_t c = 0, uint32_t x = 0, uint32_t t = 0,
                    uint32_t s = 0) {
        uint32_t dst = slotReg(vs_.size());
        lastWriter_ = emit(op, dst, b, c, x, t, s);
        vs_.push_back({dst, rep});
        lastWriter_ = uint32_t(out_.size() - 1);
    }
    void branchTo(uint32_t index, uint32_t target) { fixups_.push_back({index, target}); }

    uint32_t slotReg(size_t depth) const { return stackBase_ + uint32_t(depth); }
    uint32_t constant(TypedSlot v, Rep rep) {
        for (size_t i = 0; i < consts_.size(); i++)
            if (consts_[i].bits == v.bits && constReps_[i] == rep)
                return constBase_ + uint32_t(i);
        consts_.push_back(v);
        constReps_.push_back(rep);
        return constBase_ + uint32_t(consts_.size() - 1);
    }
    Operand intConstant(int32_t v) {
        TypedSlot s{};
        s.i = v;
        return {constant(s, Rep::kInt), Rep::kInt};
    }
    Operand uintConstant(uint32_t v) {
        TypedSlot s{};
        s.u = v;
        return {constant(s, Rep::kUint), Rep::kUint};
    }
    Operand doubleConstant(double v) {
        TypedSlot s{};
        s.d = v;
        return {constant(s, Rep::kDouble), Rep::kDouble};
    }
    Operand atomConstant(Atom a) {
        TypedSlot s{};
        s.a = a;
        return {constant(s, Rep::kAtom), Rep::kAtom};
    }
    bool isConstant(uint32_t reg) const { return reg >= constBase_ && reg - constBase_ < consts_.size(); }
    const TypedSlot& constantValue(uint32_t reg) const { return consts_[reg - constBase_]; }

    // The conversion of a value from one form to another into `dst`. `full`
    // conversions of atoms are the language's (valueOf runs); the others
    // read a number atom and give 0 for anything else, for values the
    // verifier proved to be numbers or that no read will see.
    void convertInto(uint32_t dst, Rep to, Operand v, bool full);
    // The value in form `to`: a constant converted here, or a conversion
    // into the stack register of position `depth`.
    Operand as(Operand v, Rep to, size_t depth, bool full);
    // Moves stack entry k into its own register, in form `want`.
    void materialize(size_t k, Rep want);
    void materialize(size_t k) { materialize(k, vs_[k].rep); }
    // Before register `reg` is written: entries reading it get their own.
    void beforeWrite(uint32_t reg) {
        for (size_t k = 0; k < vs_.size(); k++)
            if (vs_[k].reg == reg)
                materialize(k);
    }
    // Every entry in its own register, in the form the target expects.
    void flush(uint32_t targetOffset);
    void resetTo(const TypedCodeWriter::Types& t);
    Operand pop() {
        Operand v = vs_.back();
        vs_.pop_back();
        return v;
    }
    // A popped operand that reads the register of an entry still on the
    // stack (a dup) gets its own, position p's, before the entries below
    // are converted in place.
    Operand own(Operand v, size_t p) {
        if (v.reg >= stackBase_ && v.reg < slotReg(p)) {
            emit(kT_mov, slotReg(p), v.reg);
            v.reg = slotReg(p);
        }
        return v;
    }
    // Two popped operands at positions k and k + 1: the right one leaves
    // the left one's register, which the left one's conversion writes.
    void separate(Operand& a, Operand& b, size_t k) {
        if (b.reg == slotReg(k) && a.reg == slotReg(k)) {
            emit(kT_mov, slotReg(k + 1), b.reg);
            b.reg = slotReg(k + 1);
        }
    }
    // Whether v reads as an atom where it is: an atom, or a constant whose
    // atom form is a constant too. Such an operand needs no instruction.
    bool atomInPlace(Operand v) const {
        if (v.rep == Rep::kAtom)
            return true;
        if (!isConstant(v.reg))
            return false;
        const TypedSlot& c = consts_[v.reg - constBase_];
        return (v.rep == Rep::kInt && atomIsIntRange(c.i)) || (v.rep == Rep::kUint && c.u <= uint32_t(kIntAtomMax));
    }
    // Entries k (an object) and k + 1 (a value) as atoms, read where they are.
    // The value goes first: a conversion of the object writes its register,
    // which a copy of the object above it may read.
    void atomPairInPlace(size_t k, Operand& obj, Operand& value) {
        value = as(vs_[k + 1], Rep::kAtom, k + 1, false);
        obj = as(vs_[k], Rep::kAtom, k, false);
    }
    // Whether the last instruction is a call by name, which writes its
    // result to its record's destination.
    bool lastIsNamedCall() const {
        TypedOp op = ops_[lastWriter_];
        return op == kT_call_b || op == kT_callprop || op == kT_constructprop;
    }
    uint32_t lastWriterDst() const {
        return lastIsNamedCall() ? calls_[out_[lastWriter_].t].dst : out_[lastWriter_].a;
    }
    // Whether the top entry is the result of the last instruction and no
    // other entry reads its register.
    bool topIsFresh() const {
        if (lastWriter_ != out_.size() - 1 || vs_.empty() || lastWriterDst() != vs_.back().reg)
            return false;
        for (size_t k = 0; k + 1 < vs_.size(); k++)
            if (vs_[k].reg == vs_.back().reg)
                return false;
        return true;
    }

    // ---- instructions ----
    bool translate(const DecodedInstruction& in);
    void setLocal(uint32_t n);
    void doubleBinary(const DoubleOps& ops, uint8_t opcode);
    void intBinary(TypedOp op, Rep resultForm);
    void genericBinary(uint8_t opcode);
    void genericUnary(uint8_t opcode);
    void toInt(uint8_t opcode);
    void compareBranch(uint8_t opcode, uint32_t target);
    // A run of strict equality tests of one local against int constants or
    // against string constants (a `switch`): one table jump for ints, one
    // instruction that compares the texts for strings. The offset after the
    // run, or 0.
    uint32_t switchChain(const std::vector<DecodedInstruction>& insns, size_t i);
    void boxAll(size_t from);
    void ret();
    bool property(const DecodedInstruction& in);
    void getProperty(const DecodedInstruction& in, const BoundSite* slot);
    void knownSearch(const DecodedInstruction& in);
    bool call(const DecodedInstruction& in);
    bool lateProperty(const DecodedInstruction& in);
    // A name whose local part alone comes from the stack.
    bool lateName(uint32_t index) const {
        if (index == 0 || index >= pool_->constantMnCount())
            return false;
        const Multiname* mn = pool_->precomputedMultinames()->get(index);
        return mn->isRtname() && !mn->isRtns();
    }
    bool staticName(uint32_t index) const {
        if (index == 0 || index >= pool_->constantMnCount())
            return false;
        const Multiname* mn = pool_->precomputedMultinames()->get(index);
        return !mn->isRtname() && !mn->isRtns();
    }

    MethodInfo* m_;
    MethodSignature* ms_;
    PoolObject* pool_;
    const uint8_t* code_;
    uint32_t length_;
    const std::vector<TypedCodeWriter::Types>& types_;
    const std::vector<Traits*>& tpool_;
    BoundSites* bound_;
    const TypedCodeWriter::Types* cur_ = nullptr;
    uint32_t offset_ = 0;

    uint32_t L_ = 0, stackBase_ = 0, scopeBase_ = 0, constBase_ = 0;
    std::vector<TypedInstr> out_;
    std::vector<TypedOp> ops_;
    std::vector<uint32_t> offsets_; // each instruction's original offset
    std::vector<TypedSlot> consts_;
    std::vector<Rep> constReps_;
    std::vector<TypedCall> calls_;
    std::vector<TypedArgFact> facts_;
    std::vector<TypedSlotSite> slots_;
    std::vector<Rep> localRep_;
    std::vector<Operand> vs_;
    std::vector<uint32_t> indexAt_;
    std::vector<std::pair<uint32_t, uint32_t>> fixups_;
    std::vector<uint8_t> target_;
    // The body's first instructions up to the first branch target or
    // instruction that may write a local otherwise than by setlocal: there
    // an atom local above the parameters still holds its entry value
    // (undefined, from the image) until its first setlocal.
    bool entryRun_ = false;
    std::vector<uint8_t> entryWritten_;
    std::vector<uint8_t> catchTarget_; // handler targets
    // Targets whose top value is a number conversion's operand: it arrives
    // as a double (see run).
    std::vector<uint8_t> numberMerge_;
    uint32_t lastWriter_ = kNone;
    bool failed_ = false;
    bool thisStable_ = true; // no store into local 0
    uint32_t nameCaches_ = 0;
    uint32_t propSites_ = 0; // getproperty sites' entries, entry 0 shared
};

void Translator::convertInto(uint32_t dst, Rep to, Operand v, bool full) {
    if (v.rep == to || (numeric(v.rep) && numeric(to) && v.rep != Rep::kDouble && to != Rep::kDouble)) {
        // int and uint share their bits
        if (dst != v.reg)
            emit(kT_mov, dst, v.reg);
        return;
    }
    TypedOp op = kT_mov;
    switch (v.rep) {
    case Rep::kInt:
        op = to == Rep::kDouble ? kT_i2d : kT_box_i;
        break;
    case Rep::kUint:
        op = to == Rep::kDouble ? kT_u2d : kT_box_u;
        break;
    case Rep::kDouble:
        op = to == Rep::kInt ? kT_d2i : to == Rep::kUint ? kT_d2u : kT_box_d;
        break;
    case Rep::kAtom:
        op = to == Rep::kDouble ? (full ? kT_a2d : kT_unbox_d)
             : to == Rep::kInt  ? (full ? kT_a2i : kT_unbox_i)
                                : (full ? kT_a2u : kT_unbox_i);
        break;
    }
    emit(op, dst, v.reg);
}

Operand Translator::as(Operand v, Rep to, size_t depth, bool full) {
    if (v.rep == to)
        return v;
    if (isConstant(v.reg)) {
        const TypedSlot& c = constantValue(v.reg);
        if (v.rep == Rep::kInt && to == Rep::kDouble)
            return doubleConstant(double(c.i));
        if (v.rep == Rep::kUint && to == Rep::kDouble)
            return doubleConstant(double(c.u));
        if (v.rep == Rep::kInt && to == Rep::kUint)
            return uintConstant(c.u);
        if (v.rep == Rep::kUint && to == Rep::kInt)
            return intConstant(c.i);
        if (v.rep == Rep::kInt && to == Rep::kAtom && atomIsIntRange(c.i))
            return atomConstant(makeIntAtom(c.i));
        if (v.rep == Rep::kUint && to == Rep::kAtom && c.u <= uint32_t(kIntAtomMax))
            return atomConstant(makeIntAtom(int32_t(c.u)));
    }
    uint32_t dst = slotReg(depth);
    convertInto(dst, to, v, full);
    return {dst, to};
}

void Translator::materialize(size_t k, Rep want) {
    Operand v = vs_[k];
    if (v.reg == slotReg(k) && v.rep == want)
        return;
    // Entries above that read this register (a dup) move to their own
    // first, in their own form: the register is about to change.
    for (size_t j = 0; j < vs_.size(); j++) {
        if (j == k || vs_[j].reg != slotReg(k))
            continue;
        if (j < k) {
            failed_ = true;
            return;
        }
        materialize(j);
    }
    convertInto(slotReg(k), want, v, false);
    vs_[k] = {slotReg(k), want};
}

void Translator::flush(uint32_t targetOffset) {
    const TypedCodeWriter::Types& t = at(targetOffset);
    if (!t.seen || t.depth != int32_t(vs_.size())) {
        failed_ = true;
        return;
    }
    for (size_t k = 0; k < vs_.size(); k++) {
        if (k + 1 == vs_.size() && numberMerge_[targetOffset]) {
            Rep to = Rep(numberMerge_[targetOffset] - 1);
            if (to == Rep::kInt)
                toInt(OP_convert_i);
            else
                vs_[k] = as(vs_[k], to, k, true);
            materialize(k, to);
            continue;
        }
        materialize(k, repOf(stackType(t, int32_t(k))));
    }
    lastWriter_ = kNone;
}

void Translator::resetTo(const TypedCodeWriter::Types& t) {
    vs_.clear();
    for (int32_t k = 0; k < t.depth; k++)
        vs_.push_back({slotReg(size_t(k)), repOf(stackType(t, k))});
    if (t.depth > 0 && numberMerge_[offset_])
        vs_.back().rep = Rep(numberMerge_[offset_] - 1);
    lastWriter_ = kNone;
}

// The instructions that keep the entry run going: they write no local.
bool keepsEntryRun(uint8_t op) {
    switch (op) {
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3:
    case OP_getlocal:
    case OP_pushscope:
    case OP_pushundefined:
    case OP_pushnull:
    case OP_pushbyte:
    case OP_pushshort:
    case OP_pushtrue:
    case OP_pushfalse:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3:
    case OP_setlocal:
    case OP_debug:
    case OP_debugline:
    case OP_debugfile:
    case OP_nop:
        return true;
    default:
        return false;
    }
}

void Translator::setLocal(uint32_t n) {
    Rep rep = localRep_[n];
    Operand v = vs_.back();
    // A declaration's store of undefined at entry stores what the local holds.
    if (entryRun_ && n < entryWritten_.size()) {
        if (!entryWritten_[n] && n > uint32_t(ms_->param_count()) && rep == Rep::kAtom && v.rep == Rep::kAtom &&
            isConstant(v.reg) && consts_[v.reg - constBase_].a == undefinedAtom) {
            vs_.pop_back();
            return;
        }
        entryWritten_[n] = 1;
    }
    // The previous instruction writes the local directly.
    if (topIsFresh() && v.rep == rep) {
        bool readBelow = false;
        for (size_t k = 0; k + 1 < vs_.size(); k++)
            readBelow |= vs_[k].reg == n;
        if (!readBelow) {
            if (lastIsNamedCall())
                calls_[out_[lastWriter_].t].dst = n;
            else
                out_[lastWriter_].a = uint16_t(n);
            vs_.pop_back();
            lastWriter_ = kNone;
            return;
        }
    }
    vs_.pop_back();
    beforeWrite(n);
    convertInto(n, rep, v, false);
}

void Translator::doubleBinary(const DoubleOps& ops, uint8_t opcode) {
    size_t k = vs_.size() - 2;
    Rep result = resultRep(int32_t(k));
    Operand b = vs_[k + 1], a = vs_[k];
    separate(a, b, k);
    if (result != Rep::kDouble || !numeric(a.rep) || !numeric(b.rep)) {
        genericBinary(opcode);
        return;
    }
    vs_.resize(k);
    if (a.rep == Rep::kUint)
        a = as(a, Rep::kDouble, k, false);
    if (b.rep == Rep::kUint)
        b = as(b, Rep::kDouble, k + 1, false);
    TypedOp op = a.rep == Rep::kDouble ? (b.rep == Rep::kDouble ? ops.dd : ops.di)
                                       : (b.rep == Rep::kDouble ? ops.id : ops.ii);
    emitResult(op, Rep::kDouble, a.reg, b.reg);
}

void Translator::intBinary(TypedOp op, Rep resultForm) {
    size_t k = vs_.size() - 2;
    Operand b = vs_[k + 1], a = vs_[k];
    separate(a, b, k);
    vs_.resize(k);
    // Left before right: each conversion may run a valueOf.
    a = as(a, Rep::kInt, k, true);
    b = as(b, Rep::kInt, k + 1, true);
    emitResult(op, resultForm, a.reg, b.reg);
    Rep want = resultRep(int32_t(k));
    if (want != resultForm) {
        Operand r = pop();
        Operand c = as(r, want, k, false);
        vs_.push_back(c);
    }
}

void Translator::boxAll(size_t from) {
    for (size_t k = from; k < vs_.size(); k++)
        materialize(k, Rep::kAtom);
}

void Translator::genericBinary(uint8_t opcode) {
    size_t k = vs_.size() - 2;
    // Operands that are atoms where they lie are read there (the result is
    // written after both are read); others are boxed into their slots.
    Operand a = vs_[k], b = vs_[k + 1];
    if (atomInPlace(a) && atomInPlace(b)) {
        b = as(b, Rep::kAtom, k + 1, false);
        a = as(a, Rep::kAtom, k, false);
    } else {
        boxAll(k);
        a = vs_[k];
        b = vs_[k + 1];
    }
    vs_.resize(k);
    emitResult(opcode == OP_modulo ? kT_modulo : opcode == OP_in ? kT_in : kT_binary, Rep::kAtom, a.reg, b.reg, opcode);
    Rep want = resultRep(int32_t(k));
    if (want != Rep::kAtom) {
        Operand r = pop();
        vs_.push_back(as(r, want, k, false));
    }
}

void Translator::genericUnary(uint8_t opcode) {
    size_t k = vs_.size() - 1;
    boxAll(k);
    vs_.resize(k);
    emitResult(kT_unary, Rep::kAtom, slotReg(k), 0, opcode);
    Rep want = resultRep(int32_t(k));
    if (want != Rep::kAtom) {
        Operand r = pop();
        vs_.push_back(as(r, want, k, false));
    }
}

// convert_i and coerce_i.
void Translator::toInt(uint8_t) {
    size_t k = vs_.size() - 1;
    Operand v = vs_.back();
    if (v.rep == Rep::kInt)
        return;
    if (v.rep == Rep::kUint) {
        vs_.back().rep = Rep::kInt;
        return;
    }
    // ToInt32 of a double sum, difference or product of two ints is the
    // wrapping int operation (a product only while it is exact).
    if (topIsFresh()) {
        TypedOp& last = ops_[lastWriter_];
        TypedOp wrapped = last == kT_add_ii ? kT_addi : last == kT_sub_ii ? kT_subi : last == kT_mul_ii ? kT_muli_exact
                                                                                                        : kT_mov;
        if (wrapped != kT_mov) {
            last = wrapped;
            vs_.back().rep = Rep::kInt;
            lastWriter_ = uint32_t(out_.size() - 1);
            return;
        }
    }
    vs_.pop_back();
    vs_.push_back(as(v, Rep::kInt, k, true));
}

uint32_t Translator::switchChain(const std::vector<DecodedInstruction>& insns, size_t i) {
    // Each test is `push k; getlocal r; ifstricteq` (or the two reads the
    // other way round) of the same local, every k an int or every k a
    // string; no test but the first may be a branch target. The tests have
    // no effects, so the first equal one is the one the jump finds.
    constexpr size_t kMinTests = 4;
    constexpr int64_t kMaxSpan = 256;
    struct Test {
        int32_t k;
        String* text;
        uint32_t target;
    };
    std::vector<Test> tests;
    uint32_t reg = 0;
    size_t j = i;
    auto constantOf = [&](const DecodedInstruction& in, int32_t& k, String*& text) {
        text = nullptr;
        switch (in.op) {
        case OP_pushbyte:
            k = int8_t(in.imm8);
            return true;
        case OP_pushshort:
            k = int16_t(uint16_t(in.imm30));
            return true;
        case OP_pushint:
            if (in.imm30 == 0 || in.imm30 >= pool_->cpool_int.length())
                return false;
            k = pool_->cpool_int.get(in.imm30);
            return true;
        case OP_pushstring:
            text = pool_->getString(in.imm30);
            return text != nullptr;
        default:
            return false;
        }
    };
    while (j + 2 < insns.size()) {
        const DecodedInstruction &x = insns[j], &y = insns[j + 1], &z = insns[j + 2];
        if (z.op != OP_ifstricteq || (j > i && (target_[x.offset] || catchTarget_[x.offset])) ||
            target_[y.offset] || catchTarget_[y.offset] || target_[z.offset] || catchTarget_[z.offset])
            break;
        int32_t k = 0;
        String* text = nullptr;
        uint32_t r = 0;
        if (!((constantOf(x, k, text) && localOf(y, r)) || (localOf(x, r) && constantOf(y, k, text))))
            break;
        if (tests.empty())
            reg = r;
        else if (r != reg || (text != nullptr) != (tests[0].text != nullptr))
            break;
        tests.push_back({k, text, uint32_t(int32_t(z.offset + z.length) + z.imm24)});
        j += 3;
    }
    if (tests.size() < kMinTests || reg >= L_)
        return 0;
    const bool strings = tests[0].text != nullptr;
    if (strings ? localRep_[reg] != Rep::kAtom : localRep_[reg] != Rep::kAtom && localRep_[reg] != Rep::kInt)
        return 0;
    int64_t lo = tests[0].k, hi = tests[0].k;
    for (const Test& t : tests) {
        lo = std::min<int64_t>(lo, t.k);
        hi = std::max<int64_t>(hi, t.k);
    }
    const int64_t span = hi - lo + 1;
    if (!strings && (span > kMaxSpan || span > int64_t(tests.size()) * 4))
        return 0;
    bool back = false;
    size_t before = out_.size();
    for (size_t n = 0; n < tests.size(); n++) {
        flush(tests[n].target);
        if (n == 0)
            before = out_.size();
        else if (out_.size() != before)
            failed_ = true;
        back |= tests[n].target < insns[i].offset;
    }
    if (back)
        emit(kT_interrupt);
    if (strings) {
        // The texts, then one jump per test; a value equal to none goes on
        // after the jumps, as after the run.
        const uint32_t count = uint32_t(tests.size());
        emit(kT_switch_str_a, reg, 0, 0, 0, count);
        for (const Test& t : tests)
            emit(kT_switch_text, atomConstant(pointerToAtom(t.text, kStringType)).reg);
        const uint32_t after = uint32_t(out_.size() + count);
        for (const Test& t : tests)
            branchTo(emit(kT_jump, 0, 0, 0, 0, after), t.target);
        return insns[j - 1].offset + insns[j - 1].length;
    }
    std::vector<int64_t> table(size_t(span), -1);
    for (const Test& t : tests)
        if (table[size_t(t.k - lo)] < 0)
            table[size_t(t.k - lo)] = t.target;
    emit(localRep_[reg] == Rep::kInt ? kT_switch_eq_i : kT_switch_eq_a, reg, 0, 0, 0, uint32_t(span - 1),
         uint32_t(int32_t(lo)));
    // A value no test equals goes on after the table, as after the run.
    const uint32_t after = uint32_t(out_.size() + size_t(span));
    for (int64_t t : table) {
        uint32_t index = emit(kT_jump, 0, 0, 0, 0, after);
        if (t >= 0)
            branchTo(index, uint32_t(t));
    }
    return insns[j - 1].offset + insns[j - 1].length;
}

void Translator::compareBranch(uint8_t opcode, uint32_t target) {
    size_t k = vs_.size() - 2;
    Operand b = vs_[k + 1], a = vs_[k];
    separate(a, b, k);
    bool ints = a.rep == Rep::kInt && b.rep == Rep::kInt;
    bool numbers = numeric(a.rep) && numeric(b.rep);
    if (!numbers && atomInPlace(a) && atomInPlace(b)) {
        b = as(b, Rep::kAtom, k + 1, false);
        a = as(a, Rep::kAtom, k, false);
    } else if (!numbers) {
        boxAll(k);
        a = vs_[k];
        b = vs_[k + 1];
    }
    vs_.resize(k);
    if (numbers && !ints) {
        a = as(a, Rep::kDouble, k, false);
        b = as(b, Rep::kDouble, k + 1, false);
    }
    b = own(b, k + 1);
    a = own(a, k);
    flush(target);
    if (target < offset_)
        emit(kT_interrupt);
    TypedOp op = kT_ifcmp;
    if (ints) {
        switch (opcode) {
        case OP_iflt:
        case OP_ifnge:
            op = kT_iflt_ii;
            break;
        case OP_ifle:
        case OP_ifngt:
            op = kT_ifle_ii;
            break;
        case OP_ifgt:
        case OP_ifnle:
            op = kT_ifgt_ii;
            break;
        case OP_ifge:
        case OP_ifnlt:
            op = kT_ifge_ii;
            break;
        case OP_ifeq:
        case OP_ifstricteq:
            op = kT_ifeq_ii;
            break;
        default:
            op = kT_ifne_ii;
            break;
        }
    } else if (numbers) {
        switch (opcode) {
        case OP_iflt:
            op = kT_iflt_dd;
            break;
        case OP_ifle:
            op = kT_ifle_dd;
            break;
        case OP_ifgt:
            op = kT_ifgt_dd;
            break;
        case OP_ifge:
            op = kT_ifge_dd;
            break;
        case OP_ifnlt:
            op = kT_ifnlt_dd;
            break;
        case OP_ifnle:
            op = kT_ifnle_dd;
            break;
        case OP_ifngt:
            op = kT_ifngt_dd;
            break;
        case OP_ifnge:
            op = kT_ifnge_dd;
            break;
        case OP_ifeq:
        case OP_ifstricteq:
            op = kT_ifeq_dd;
            break;
        default:
            op = kT_ifne_dd;
            break;
        }
    }
    // An equality test against null or undefined (a walk down a chain):
    // the constant second.
    const bool equality =
        opcode == OP_ifeq || opcode == OP_ifne || opcode == OP_ifstricteq || opcode == OP_ifstrictne;
    auto nullish = [this](Operand v) {
        return v.rep == Rep::kAtom && isConstant(v.reg) && isNullOrUndefined(constantValue(v.reg).a);
    };
    if (op == kT_ifcmp && equality && a.rep == Rep::kAtom && b.rep == Rep::kAtom) {
        if (nullish(a) && !nullish(b))
            std::swap(a, b);
        if (nullish(b))
            op = kT_ifcmp_null;
    }
    branchTo(emit(op, a.reg, b.reg, 0, opcode, target), target);
}

void Translator::ret() {
    Operand v = pop();
    Traits* rt = ms_->returnTraits();
    Rep want = repOf(rt);
    if (want == Rep::kAtom) {
        v = as(v, Rep::kAtom, vs_.size(), false);
        emit(kT_ret_atom, v.reg);
        return;
    }
    // A number type: the declared type's conversion.
    v = as(v, want, vs_.size(), true);
    emit(kT_ret_raw, v.reg);
}

bool Translator::property(const DecodedInstruction& in) {
    const uint8_t op = in.op;
    const uint32_t index = in.imm30;
    if (lateName(index))
        return lateProperty(in);
    if (!staticName(index))
        return false;
    BoundSite* site = bound_ ? bound_->find(in.offset) : nullptr;
    if (site && site->site != in.offset)
        site = nullptr;
    if (op == OP_getproperty) {
        // A String's public length (String is final and has no other),
        // kept as an int whatever type the verifier gives it.
        const Multiname* mn = pool_->precomputedMultinames()->get(index);
        AvmCore* core = m_->core();
        if (core->traits && stackType(*cur_, int32_t(vs_.size() - 1)) == core->traits->string_itraits &&
            mn->getName() == core->klength && ScriptObject::isPublicName(mn)) {
            Operand str = as(pop(), Rep::kAtom, vs_.size(), false);
            emitResult(kT_string_length, Rep::kInt, str.reg, 0, 0, index, in.offset);
            return true;
        }
    }
    if (site && site->kind == BoundSite::kCall)
        return call(in);
    size_t depth = vs_.size();
    switch (op) {
    case OP_getproperty:
        getProperty(in, site && site->kind == BoundSite::kGetSlot ? site : nullptr);
        return true;
    case OP_setproperty:
    case OP_initproperty: {
        size_t k = depth - 2;
        // The verifier binds an initproperty only to a slot it may write
        // (a var, or a const of the type whose initializer this is).
        if (site && site->kind == BoundSite::kSetSlot && vs_[k].rep == Rep::kAtom) {
            Operand value = vs_[k + 1];
            Operand obj = as(vs_[k], Rep::kAtom, k, false);
            TypedSlotSite s = slotSite(obj.reg, *site, in, value.rep);
            s.value = value.reg;
            s.exact = (site->flags & BoundSite::kExact) != 0;
            slots_.push_back(s);
            vs_.resize(k);
            TypedOp t = s.sst == SST_int32 && s.rep == Rep::kInt       ? kT_setslot_int
                        : s.sst == SST_double && s.rep == Rep::kDouble ? kT_setslot_double
                                                                       : kT_setslot_b;
            if (t == kT_setslot_b)
                emit(t, 0, 0, 0, 0, uint32_t(slots_.size() - 1));
            else
                emit(t, obj.reg, value.reg, 0, 0, s.place, uint32_t(slots_.size() - 1));
            return true;
        }
        Operand obj, value;
        atomPairInPlace(k, obj, value);
        vs_.resize(k);
        emit(op == OP_setproperty ? kT_setprop : kT_initprop, obj.reg, value.reg, 0, 0, index, in.offset);
        return true;
    }
    default:
        return false;
    }
}

// getproperty of compile-time name `in.imm30` of the top value (also the
// read of getlex), through `slot` when the read is bound to a slot.
void Translator::getProperty(const DecodedInstruction& in, const BoundSite* slot) {
    const uint32_t index = in.imm30;
    size_t k = vs_.size() - 1;
    Rep want = resultRep(int32_t(k));
    if (slot) {
        // The receiver is read where it is.
        Operand obj = as(pop(), Rep::kAtom, k, false);
        TypedSlotSite s = slotSite(obj.reg, *slot, in, want);
        slots_.push_back(s);
        // The slot read inline for its storage form, when that is the value's.
        TypedOp t = s.sst == SST_int32 && want == Rep::kInt        ? kT_getslot_int
                    : s.sst == SST_double && want == Rep::kDouble  ? kT_getslot_double
                    : s.sst == SST_atom && want == Rep::kAtom      ? kT_getslot_atom
                                                                   : kT_getslot_b;
        if (t == kT_getslot_b)
            emitResult(t, want, slotReg(k), 0, 0, uint32_t(slots_.size() - 1));
        else
            emitResult(t, want, obj.reg, 0, 0, s.place, uint32_t(slots_.size() - 1));
        return;
    }
    // The receiver is read where it is (a local, mostly): no copy first.
    Operand obj = as(pop(), Rep::kAtom, k, false);
    if (propSites_ == 0)
        propSites_ = 1;
    uint32_t site = propSites_ < kMaxPropSites ? propSites_++ : 0;
    emitResult(kT_getprop, Rep::kAtom, obj.reg, site, 0, index, in.offset);
    if (want != Rep::kAtom)
        vs_.push_back(as(pop(), want, k, false));
}

// findproperty, findpropstrict and getlex whose search ends at a known scope
// entry (see findSearchEnd): the entry, and for getlex its property, read
// from its slot when the entry's type has one of that name.
void Translator::knownSearch(const DecodedInstruction& in) {
    uint32_t i = cur_->searchEnd - 1;
    if (cur_->searchEndOuter)
        emitResult(kT_getouterscope, Rep::kAtom, 0, 0, 0, i);
    else
        vs_.push_back({scopeBase_ + i, Rep::kAtom});
    if (in.op != OP_getlex)
        return;
    const Multiname* mn = pool_->precomputedMultinames()->get(in.imm30);
    Binding b = BIND_NONE;
    BoundSite slot{};
    bool slotted = bindsName(cur_->searchEndType, mn, &b) > 0 && isSlotBinding(b) &&
                   slotPlace(cur_->searchEndType, bindingToSlotId(b), slot);
    getProperty(in, slotted ? &slot : nullptr);
}

// getproperty and setproperty of a name from the stack (obj[name]): the
// interpreter's index and hashtable paths, then the completed name. An int
// name stays unboxed for the index path.
bool Translator::lateProperty(const DecodedInstruction& in) {
    const bool get = in.op == OP_getproperty;
    if (!get && in.op != OP_setproperty)
        return false;
    size_t k = vs_.size() - (get ? 2 : 3);
    if (vs_.size() < (get ? 2u : 3u))
        return false;
    Operand name = vs_[k + 1];
    if (name.rep != Rep::kInt)
        name = as(name, Rep::kAtom, k + 1, false);
    Operand obj = as(vs_[k], Rep::kAtom, k, false);
    uint32_t form = name.rep == Rep::kInt ? 1 : 0;
    // x: the site's name is public and complete but for the run-time name
    // (the form the dynamic-table shortcut takes), known once here.
    const uint32_t plain = isPlainLateName(pool_->precomputedMultinames()->get(in.imm30)) ? 1 : 0;
    if (get) {
        Rep want = resultRep(int32_t(k));
        vs_.resize(k);
        emitResult(form ? kT_getprop_rt_i : kT_getprop_rt, Rep::kAtom, obj.reg, name.reg, plain, in.imm30, in.offset);
        if (want != Rep::kAtom)
            vs_.push_back(as(pop(), want, k, false));
        return true;
    }
    Operand value = as(vs_[k + 2], Rep::kAtom, k + 2, false);
    vs_.resize(k);
    emit(form ? kT_setprop_rt_i : kT_setprop_rt, obj.reg, name.reg, value.reg, plain, in.imm30, in.offset);
    return true;
}

bool Translator::call(const DecodedInstruction& in) {
    const uint8_t op = in.op;
    BoundSite* site = bound_ ? bound_->find(in.offset) : nullptr;
    if (site && (site->site != in.offset || site->kind != BoundSite::kCall))
        site = nullptr;
    uint32_t argc = op == OP_getproperty ? 0 : op == OP_setproperty ? 1 : in.imm30b;
    if (vs_.size() < argc + 1)
        return false;
    size_t base = vs_.size() - argc - 1;
    TypedCall c{};
    c.base = slotReg(base);
    c.argc = argc;
    c.offset = in.offset;
    c.name = in.imm30;
    c.opcode = op;
    c.dst = c.base;
    c.facts = uint32_t(facts_.size());
    c.noResult = op == OP_callpropvoid || op == OP_setproperty;
    c.dstRep = c.noResult ? Rep::kAtom : resultRep(int32_t(base));
    if (site) {
        c.id = site->id;
        for (size_t k = base; k < vs_.size(); k++)
            materialize(k);
        for (size_t k = base; k < vs_.size(); k++)
            facts_.push_back({stackType(*cur_, int32_t(k)), vs_[k].rep});
        MethodInfo* callee = cur_->callee;
        MethodSignature* cms = callee ? callee->getMethodSignature() : nullptr;
        c.direct = cms && cms->param_count() == int32_t(argc) && argc <= kMaxKeyedParams &&
                   vs_[base].rep == Rep::kAtom;
        for (uint32_t i = 1; c.direct && i <= argc; i++)
            c.direct = stackType(*cur_, int32_t(base + i)) == cms->paramTraits(int32_t(i));
        c.repKey = 0;
        for (uint32_t i = 1; c.direct && i <= argc; i++)
            c.repKey |= uint32_t(vs_[base + i].rep) << (2 * (i - 1));
    } else {
        c.id = in.imm30;
        boxAll(base);
        c.dstRep = Rep::kAtom;
    }
    calls_.push_back(c);
    vs_.resize(base);
    TypedOp top = site ? kT_call_b : op == OP_constructprop ? kT_constructprop : kT_callprop;
    uint32_t i = emit(top, 0, 0, 0, 0, uint32_t(calls_.size() - 1));
    if (!c.noResult) {
        vs_.push_back({c.dst, c.dstRep});
        lastWriter_ = i;
        Rep want = resultRep(int32_t(base));
        if (want != c.dstRep)
            vs_.push_back(as(pop(), want, base, false));
    }
    return true;
}

bool Translator::translate(const DecodedInstruction& in) {
    const uint8_t op = in.op;
    const size_t depth = vs_.size();
    uint32_t r = 0;
    if (localOf(in, r)) {
        vs_.push_back({r, localRep_[r]});
        return true;
    }
    switch (op) {
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3:
        setLocal(op - OP_setlocal0);
        return true;
    case OP_setlocal:
        setLocal(in.imm30);
        return true;
    case OP_hasnext2: {
        // Both registers are read and written in place: the object one holds
        // atoms, the index one an int (the verifier's type for it, unless the
        // body reads it otherwise too: such bodies stay interpreted).
        uint32_t objReg = in.imm30, indexReg = in.imm30b;
        if (objReg >= L_ || indexReg >= L_ || objReg == indexReg || localRep_[objReg] != Rep::kAtom ||
            localRep_[indexReg] != Rep::kInt)
            return false;
        beforeWrite(objReg);
        beforeWrite(indexReg);
        Rep want = resultRep(int32_t(vs_.size()));
        emitResult(kT_hasnext2, Rep::kAtom, objReg, indexReg);
        if (want != Rep::kAtom) {
            size_t k = vs_.size() - 1;
            vs_.push_back(as(pop(), want, k, false));
        }
        return true;
    }
    case OP_nextname:
    case OP_nextvalue: {
        if (vs_.size() < 2)
            return false;
        size_t k = vs_.size() - 2;
        Operand index = vs_[k + 1];
        if (index.rep != Rep::kInt)
            index = as(index, Rep::kAtom, k + 1, false);
        Operand obj = as(vs_[k], Rep::kAtom, k, false);
        Rep want = resultRep(int32_t(k));
        vs_.resize(k);
        emitResult(op == OP_nextname ? kT_nextname : kT_nextvalue, Rep::kAtom, obj.reg, index.reg,
                   index.rep == Rep::kInt ? 1 : 0);
        if (want != Rep::kAtom)
            vs_.push_back(as(pop(), want, k, false));
        return true;
    }
    case OP_kill:
        beforeWrite(in.imm30);
        if (localRep_[in.imm30] == Rep::kAtom)
            emit(kT_mov, in.imm30, atomConstant(undefinedAtom).reg);
        return true;
    case OP_inclocal_i:
    case OP_declocal_i:
    case OP_inclocal:
    case OP_declocal: {
        uint32_t n = in.imm30;
        bool inc = op == OP_inclocal_i || op == OP_inclocal;
        bool isInt = op == OP_inclocal_i || op == OP_declocal_i;
        beforeWrite(n);
        Rep rep = localRep_[n];
        if (rep == Rep::kInt && isInt)
            emit(inc ? kT_inci : kT_deci, n, n);
        else if (rep == Rep::kDouble && !isInt)
            emit(inc ? kT_inc_d : kT_dec_d, n, n);
        else if (rep == Rep::kAtom)
            emit(kT_unary, n, n, 0, op);
        // Otherwise the new value has a type no read of the local sees.
        return true;
    }
    case OP_pushbyte:
        vs_.push_back(intConstant(int8_t(in.imm8)));
        return true;
    case OP_pushshort:
        vs_.push_back(intConstant(int16_t(uint16_t(in.imm30))));
        return true;
    case OP_pushint:
        if (in.imm30 == 0 || in.imm30 >= pool_->cpool_int.length())
            return false;
        vs_.push_back(intConstant(pool_->cpool_int.get(in.imm30)));
        return true;
    case OP_pushuint:
        if (in.imm30 == 0 || in.imm30 >= pool_->cpool_uint.length())
            return false;
        vs_.push_back(uintConstant(pool_->cpool_uint.get(in.imm30)));
        return true;
    case OP_pushdouble:
        if (in.imm30 == 0 || in.imm30 >= pool_->cpool_double.length())
            return false;
        vs_.push_back(doubleConstant(*pool_->cpool_double.get(in.imm30)));
        return true;
    case OP_pushnan:
        vs_.push_back(doubleConstant(std::numeric_limits<double>::quiet_NaN()));
        return true;
    case OP_pushtrue:
        vs_.push_back(atomConstant(trueAtom));
        return true;
    case OP_pushfalse:
        vs_.push_back(atomConstant(falseAtom));
        return true;
    case OP_pushnull:
        vs_.push_back(atomConstant(nullObjectAtom));
        return true;
    case OP_pushundefined:
        vs_.push_back(atomConstant(undefinedAtom));
        return true;
    case OP_pushstring: {
        String* s = pool_->getString(in.imm30);
        if (!s)
            return false;
        vs_.push_back(atomConstant(pointerToAtom(s, kStringType)));
        return true;
    }
    case OP_pop:
        vs_.pop_back();
        return true;
    case OP_dup:
        vs_.push_back(vs_.back());
        return true;
    case OP_swap:
        materialize(depth - 2);
        materialize(depth - 1);
        emit(kT_swap, slotReg(depth - 2), slotReg(depth - 1));
        std::swap(vs_[depth - 2].rep, vs_[depth - 1].rep);
        return true;
    case OP_nop:
    case OP_label:
    case OP_debug:
    case OP_debugline:
    case OP_debugfile:
    case OP_bkptline:
    case OP_timestamp:
        return true;

    // ---- arithmetic ----
    case OP_add:
        doubleBinary({kT_add_dd, kT_add_id, kT_add_di, kT_add_ii}, op);
        return true;
    case OP_subtract:
        doubleBinary({kT_sub_dd, kT_sub_id, kT_sub_di, kT_sub_ii}, op);
        return true;
    case OP_multiply:
        doubleBinary({kT_mul_dd, kT_mul_id, kT_mul_di, kT_mul_ii}, op);
        return true;
    case OP_divide:
        doubleBinary({kT_div_dd, kT_div_id, kT_div_di, kT_div_ii}, op);
        return true;
    case OP_modulo: {
        size_t k = depth - 2;
        if (resultRep(int32_t(k)) == Rep::kDouble && numeric(vs_[k].rep) && numeric(vs_[k + 1].rep)) {
            Operand b = vs_[k + 1], a = vs_[k];
            separate(a, b, k);
            vs_.resize(k);
            if (a.rep == Rep::kInt && b.rep == Rep::kInt) {
                emitResult(kT_mod_ii, Rep::kDouble, a.reg, b.reg);
                return true;
            }
            a = as(a, Rep::kDouble, k, false);
            b = as(b, Rep::kDouble, k + 1, false);
            emitResult(kT_mod_dd, Rep::kDouble, a.reg, b.reg);
        } else {
            genericBinary(op);
        }
        return true;
    }
    case OP_add_i:
        intBinary(kT_addi, Rep::kInt);
        return true;
    case OP_subtract_i:
        intBinary(kT_subi, Rep::kInt);
        return true;
    case OP_multiply_i:
        intBinary(kT_muli, Rep::kInt);
        return true;
    case OP_bitand:
        intBinary(kT_bitand, Rep::kInt);
        return true;
    case OP_bitor:
        intBinary(kT_bitor, Rep::kInt);
        return true;
    case OP_bitxor:
        intBinary(kT_bitxor, Rep::kInt);
        return true;
    case OP_lshift:
        intBinary(kT_shl, Rep::kInt);
        return true;
    case OP_rshift:
        intBinary(kT_shr, Rep::kInt);
        return true;
    case OP_urshift:
        intBinary(kT_ushr, Rep::kUint);
        return true;
    case OP_bitnot:
    case OP_negate_i:
    case OP_increment_i:
    case OP_decrement_i: {
        size_t k = depth - 1;
        Operand v = as(pop(), Rep::kInt, k, true);
        // int results: increment and decrement take their wrapping forms
        TypedOp t = op == OP_bitnot ? kT_bitnot : op == OP_negate_i ? kT_negi : op == OP_increment_i ? kT_inci : kT_deci;
        emitResult(t, Rep::kInt, v.reg);
        return true;
    }
    case OP_negate:
    case OP_increment:
    case OP_decrement: {
        size_t k = depth - 1;
        Operand v = vs_.back();
        if (!numeric(v.rep) || resultRep(int32_t(k)) != Rep::kDouble) {
            genericUnary(op);
            return true;
        }
        vs_.pop_back();
        if (v.rep == Rep::kUint)
            v = as(v, Rep::kDouble, k, false);
        bool d = v.rep == Rep::kDouble;
        TypedOp t = op == OP_negate ? (d ? kT_neg_d : kT_neg_i)
                    : op == OP_increment ? (d ? kT_inc_d : kT_inc_i)
                                         : (d ? kT_dec_d : kT_dec_i);
        emitResult(t, Rep::kDouble, v.reg);
        return true;
    }
    case OP_not: {
        Operand v = pop();
        emitResult(v.rep == Rep::kAtom ? kT_not_a : v.rep == Rep::kDouble ? kT_not_d : kT_not_i, Rep::kAtom, v.reg);
        if (v.rep == Rep::kUint)
            ops_[lastWriter_] = kT_not_i;
        return true;
    }
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals:
    case OP_equals:
    case OP_strictequals: {
        size_t k = depth - 2;
        Operand b = vs_[k + 1], a = vs_[k];
        separate(a, b, k);
        if (a.rep == Rep::kInt && b.rep == Rep::kInt) {
            vs_.resize(k);
            emitResult(kT_cmp_ii, Rep::kAtom, a.reg, b.reg, op);
        } else if (numeric(a.rep) && numeric(b.rep)) {
            vs_.resize(k);
            a = as(a, Rep::kDouble, k, false);
            b = as(b, Rep::kDouble, k + 1, false);
            emitResult(kT_cmp_dd, Rep::kAtom, a.reg, b.reg, op);
        } else {
            genericBinary(op);
        }
        return true;
    }
    case OP_typeof:
    case OP_convert_s:
    case OP_coerce_s:
    case OP_convert_o:
        genericUnary(op);
        return true;
    case OP_in:
    case OP_instanceof:
    case OP_istypelate:
    case OP_astypelate:
        genericBinary(op);
        return true;

    // ---- conversions ----
    case OP_convert_i:
    case OP_coerce_i:
        toInt(op);
        return true;
    case OP_convert_u:
    case OP_coerce_u:
    case OP_convert_d:
    case OP_coerce_d: {
        Rep to = op == OP_convert_d || op == OP_coerce_d ? Rep::kDouble : Rep::kUint;
        size_t k = depth - 1;
        vs_.push_back(as(pop(), to, k, true));
        return true;
    }
    case OP_convert_b:
    case OP_coerce_b: {
        // A Boolean the verifier proved is true or false already.
        if (vs_.back().rep == Rep::kAtom && m_->core()->traits &&
            stackType(*cur_, int32_t(vs_.size() - 1)) == m_->core()->traits->boolean_itraits)
            return true;
        Operand v = pop();
        emitResult(v.rep == Rep::kAtom ? kT_a2b : v.rep == Rep::kDouble ? kT_d2b : kT_i2b, Rep::kAtom, v.reg);
        return true;
    }
    case OP_coerce_a:
        // Any form holds a value of any type: boxed only where an atom is read.
        return true;
    case OP_coerce:
    case OP_astype:
    case OP_istype: {
        size_t k = depth - 1;
        Operand v = as(pop(), Rep::kAtom, k, false);
        // The type the verifier resolved, kept beside the code: no search
        // of the name on each run.
        if (Traits* type = op == OP_istype ? nullptr : cur_->operandType) {
            facts_.push_back({type, Rep::kAtom});
            emitResult(op == OP_coerce ? kT_coerce_t : kT_astype_t, Rep::kAtom, v.reg, 0, 0,
                       uint32_t(facts_.size() - 1));
        } else {
            emitResult(op == OP_coerce ? kT_coerce : op == OP_astype ? kT_astype : kT_istype, Rep::kAtom, v.reg, 0, 0,
                       in.imm30);
        }
        Rep want = resultRep(int32_t(k));
        if (want != Rep::kAtom)
            vs_.push_back(as(pop(), want, k, false));
        return true;
    }

    // ---- branches ----
    case OP_jump: {
        uint32_t target = uint32_t(int32_t(in.offset + in.length) + in.imm24);
        flush(target);
        branchTo(emit(target < in.offset ? kT_jump_back : kT_jump, 0, 0, 0, 0, target), target);
        return true;
    }
    case OP_iftrue:
    case OP_iffalse: {
        uint32_t target = uint32_t(int32_t(in.offset + in.length) + in.imm24);
        Operand v = own(pop(), depth - 1);
        if (v.rep == Rep::kUint)
            v.rep = Rep::kInt;
        flush(target);
        if (target < in.offset)
            emit(kT_interrupt);
        bool t = op == OP_iftrue;
        TypedOp bop = v.rep == Rep::kAtom ? (t ? kT_iftrue_a : kT_iffalse_a)
                      : v.rep == Rep::kInt ? (t ? kT_iftrue_i : kT_iffalse_i)
                                           : (t ? kT_iftrue_d : kT_iffalse_d);
        branchTo(emit(bop, v.reg, 0, 0, 0, target), target);
        return true;
    }
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_ifstricteq:
    case OP_ifstrictne:
        compareBranch(op, uint32_t(int32_t(in.offset + in.length) + in.imm24));
        return true;
    case OP_lookupswitch: {
        // The index as the interpreter reads it: an int as it is, any other
        // value through its int conversion. Then one jump per case and the
        // default's last; every target takes the stack in one form.
        Operand v = own(pop(), depth - 1);
        if (v.rep != Rep::kInt)
            v = as(v, Rep::kAtom, depth - 1, false);
        std::vector<uint32_t> targets = switchTargets(code_, in);
        bool back = false;
        size_t before = out_.size();
        for (size_t i = 0; i < targets.size(); i++) {
            flush(targets[i]);
            if (i == 0)
                before = out_.size();
            else if (out_.size() != before)
                failed_ = true;
            back |= targets[i] < in.offset;
        }
        if (back)
            emit(kT_interrupt);
        emit(v.rep == Rep::kInt ? kT_lookupswitch_i : kT_lookupswitch_a, v.reg, 0, 0, 0,
             uint32_t(targets.size() - 2));
        for (uint32_t t : targets)
            branchTo(emit(kT_jump, 0, 0, 0, 0, t), t);
        return true;
    }
    // The return value's conversion to the declared type runs after the
    // body has left its handlers' ranges.
    case OP_returnvalue:
    case OP_returnvoid: {
        const uint32_t at = offset_;
        offset_ = TypedCode::kNoOffset;
        if (op == OP_returnvoid)
            vs_.push_back(atomConstant(undefinedAtom));
        ret();
        offset_ = at;
        return true;
    }
    case OP_newcatch:
        // The verifier checked the handler index.
        emitResult(kT_newcatch, Rep::kAtom, 0, 0, 0, in.imm30);
        return true;
    case OP_throw: {
        Operand v = as(pop(), Rep::kAtom, depth - 1, false);
        emit(kT_throw_a, v.reg);
        return true;
    }

    // ---- scopes ----
    case OP_pushscope: {
        Operand v = as(pop(), Rep::kAtom, depth - 1, false);
        uint32_t reg = scopeBase_ + uint32_t(cur_->scopeDepth);
        beforeWrite(reg);
        // The receiver is never null or undefined once the body runs.
        emit(v.reg == 0 && thisStable_ ? kT_mov : kT_pushscope, reg, v.reg);
        return true;
    }
    case OP_popscope:
        return true;
    case OP_getscopeobject:
        if (int32_t(in.imm8) >= cur_->scopeDepth)
            return false;
        vs_.push_back({scopeBase_ + uint32_t(in.imm8), Rep::kAtom});
        return true;
    case OP_getglobalscope: {
        // Without an outer chain (a script's own functions) the global scope
        // is the body's first scope entry, read where it lies.
        const ScopeTypeChain* outer = m_->declaringScope();
        if (cur_->scopeDepth > 0 && outer && outer->size() == 0) {
            vs_.push_back({scopeBase_, Rep::kAtom});
            return true;
        }
        emitResult(kT_getglobalscope, Rep::kAtom, scopeBase_, 0, cur_->scopeDepth > 0 ? 1 : 0);
        return true;
    }
    case OP_getouterscope:
        emitResult(kT_getouterscope, Rep::kAtom, 0, 0, 0, in.imm30);
        return true;

    // ---- names and properties ----
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_getlex:
        if (!staticName(in.imm30))
            return false;
        if (cur_->searchEnd) {
            knownSearch(in);
            return true;
        }
    {
        // Searches remember where they end.
        uint32_t cache = kNoNameCache;
        if (nameCaches_ < kNoNameCache)
            cache = nameCaches_++;
        emitResult(op == OP_getlex ? kT_getlex : kT_findprop, Rep::kAtom, scopeBase_, uint32_t(cur_->scopeDepth),
                   (op == OP_findpropstrict ? 1 : 0) | (cache << 1), in.imm30, in.offset);
    }
        if (op == OP_getlex && resultRep(int32_t(depth)) != Rep::kAtom)
            vs_.push_back(as(pop(), resultRep(int32_t(depth)), depth, false));
        return true;
    case OP_getproperty:
    case OP_setproperty:
    case OP_initproperty:
        return property(in);
    case OP_getslot:
    case OP_setslot: {
        if (in.imm30 == 0)
            return false;
        if (op == OP_getslot) {
            size_t k = depth - 1;
            Operand o = as(pop(), Rep::kAtom, k, false);
            emitResult(kT_getslot, Rep::kAtom, o.reg, 0, 0, in.imm30 - 1);
            Rep want = resultRep(int32_t(k));
            if (want != Rep::kAtom)
                vs_.push_back(as(pop(), want, k, false));
        } else {
            // An int or double slot of the object's verified type takes a
            // value of that form as it is: the slot's place is known.
            BoundSite known{};
            Operand v = vs_[depth - 1];
            if (slotPlace(stackType(*cur_, int32_t(depth - 2)), in.imm30 - 1, known) &&
                ((known.sst == SST_int32 && v.rep == Rep::kInt) || (known.sst == SST_double && v.rep == Rep::kDouble))) {
                Operand obj = as(vs_[depth - 2], Rep::kAtom, depth - 2, false);
                vs_.resize(depth - 2);
                emit(known.sst == SST_int32 ? kT_setslot_int_at : kT_setslot_double_at, obj.reg, v.reg, 0, 0,
                     known.place, in.imm30 - 1);
                return true;
            }
            Operand obj, value;
            atomPairInPlace(depth - 2, obj, value);
            vs_.resize(depth - 2);
            emit(kT_setslot, obj.reg, value.reg, 0, 0, in.imm30 - 1);
        }
        return true;
    }
    case OP_getglobalslot:
        if (in.imm30 == 0 || cur_->scopeDepth == 0)
            return false;
        emitResult(kT_getglobalslot, Rep::kAtom, scopeBase_, 0, 0, in.imm30 - 1);
        if (resultRep(int32_t(depth)) != Rep::kAtom)
            vs_.push_back(as(pop(), resultRep(int32_t(depth)), depth, false));
        return true;
    case OP_setglobalslot:
        if (in.imm30 == 0 || cur_->scopeDepth == 0)
            return false;
        boxAll(depth - 1);
        vs_.resize(depth - 1);
        emit(kT_setglobalslot, scopeBase_, slotReg(depth - 1), 0, 0, in.imm30 - 1);
        return true;
    case OP_callproperty:
    case OP_callpropvoid:
    case OP_constructprop:
        if (!staticName(in.imm30))
            return false;
        return call(in);
    case OP_constructsuper:
    case OP_call:
    case OP_construct: {
        uint32_t argc = in.imm30;
        size_t extra = op == OP_call ? 2 : 1;
        if (depth < argc + extra)
            return false;
        size_t base = depth - argc - extra;
        if (op == OP_call) {
            // The callee is read where it is (a local, mostly); the receiver
            // and the arguments follow its own register, which stays unused.
            boxAll(base + 1);
            Operand callee = as(vs_[base], Rep::kAtom, base, false);
            vs_.resize(base);
            emitResult(kT_call, Rep::kAtom, slotReg(base), callee.reg, 0, argc);
            if (resultRep(int32_t(base)) != Rep::kAtom)
                vs_.push_back(as(pop(), resultRep(int32_t(base)), base, false));
            return true;
        }
        boxAll(base);
        vs_.resize(base);
        TypedOp t = op == OP_construct ? kT_construct : kT_constructsuper;
        if (op == OP_constructsuper)
            emit(t, slotReg(base), 0, 0, 0, argc);
        else
            emitResult(t, Rep::kAtom, slotReg(base), 0, 0, argc);
        if (op != OP_constructsuper && resultRep(int32_t(base)) != Rep::kAtom)
            vs_.push_back(as(pop(), resultRep(int32_t(base)), base, false));
        return true;
    }
    case OP_newactivation:
        emitResult(kT_newactivation, Rep::kAtom);
        return true;
    case OP_newfunction:
        // The closure keeps the scope entries the body has pushed so far.
        emitResult(kT_newfunction, Rep::kAtom, scopeBase_, 0, 0, in.imm30);
        return true;
    case OP_applytype: {
        // The factory and its type arguments, boxed; the result is an atom.
        uint32_t argc = in.imm30;
        if (depth < argc + 1)
            return false;
        size_t base = depth - argc - 1;
        boxAll(base);
        vs_.resize(base);
        emitResult(kT_applytype, Rep::kAtom, slotReg(base), 0, 0, argc);
        return true;
    }
    case OP_newobject:
    case OP_newarray: {
        uint32_t count = op == OP_newobject ? 2 * in.imm30 : in.imm30;
        if (depth < count)
            return false;
        size_t base = depth - count;
        boxAll(base);
        vs_.resize(base);
        emitResult(op == OP_newobject ? kT_newobject : kT_newarray, Rep::kAtom, slotReg(base), 0, 0, in.imm30);
        return true;
    }
    default:
        return false;
    }
}

const TypedCode* Translator::run(QzGC::GC* gc) {
    L_ = uint32_t(ms_->local_count());
    stackBase_ = L_;
    scopeBase_ = stackBase_ + uint32_t(ms_->max_stack());
    constBase_ = scopeBase_ + uint32_t(ms_->max_scope());

    std::vector<DecodedInstruction> insns;
    target_.assign(length_ + 1, 0);
    bool bad = false;
    uint32_t decoded = 0;
    forEachInstruction(code_, length_, [&](const DecodedInstruction& in) {
        decoded = in.offset + in.length;
        if (in.offset >= types_.size() || !types_[in.offset].seen)
            return;
        insns.push_back(in);
        int32_t next = int32_t(in.offset + in.length);
        switch (in.op) {
        case OP_jump:
        case OP_iftrue:
        case OP_iffalse:
        case OP_ifeq:
        case OP_ifne:
        case OP_iflt:
        case OP_ifle:
        case OP_ifgt:
        case OP_ifge:
        case OP_ifnlt:
        case OP_ifnle:
        case OP_ifngt:
        case OP_ifnge:
        case OP_ifstricteq:
        case OP_ifstrictne: {
            int64_t t = int64_t(next) + in.imm24;
            if (t < 0 || t >= int64_t(length_))
                bad = true;
            else
                target_[size_t(t)] = 1;
            break;
        }
        case OP_lookupswitch: {
            // Every target within the body (the verifier checked them).
            if (in.offset + in.length > length_)
                bad = true;
            else
                for (uint32_t t : switchTargets(code_, in)) {
                    if (t >= length_)
                        bad = true;
                    else
                        target_[t] = 1;
                }
            break;
        }
        case OP_pushwith:
        case OP_newclass:
        case OP_dxns:
        case OP_dxnslate:
            bad = true;
            break;
        default:
            break;
        }
    });
    if (bad || decoded != length_ || insns.empty())
        return nullptr;

    // Handler targets are joins entered with the scopes cleared and the
    // exception alone on the stack, as an atom.
    const ExceptionHandlerTable* handlers = m_->abcExceptions();
    catchTarget_.assign(length_ + 1, 0);
    if (handlers) {
        for (int32_t i = 0; i < handlers->exception_count; i++) {
            const ExceptionHandler& h = handlers->exceptions[i];
            if (h.target < 0 || uint32_t(h.target) >= length_ || uint32_t(h.target) >= types_.size())
                return nullptr;
            const TypedCodeWriter::Types& t = types_[size_t(h.target)];
            if (!t.seen || t.depth != 1 || t.scopeDepth != 0 || repOf(tpool_[t.pre + L_]) != Rep::kAtom)
                return nullptr;
            target_[size_t(h.target)] = 1;
            catchTarget_[size_t(h.target)] = 1;
        }
    }

    // A join whose top value goes straight into convert_i, convert_u or
    // convert_d, entered by fall-through and forward jumps only (a value of
    // the `?:` operator, typically): the value is converted on each way in,
    // and arrives as an int, uint or double. The conversion runs where it
    // would, just before the join.
    numberMerge_.assign(length_ + 1, 0);
    for (const DecodedInstruction& in : insns) {
        uint8_t op = in.op;
        if (target_[in.offset] && at(in.offset).depth > 0 &&
            repOf(stackType(at(in.offset), at(in.offset).depth - 1)) == Rep::kAtom &&
            (op == OP_convert_i || op == OP_coerce_i || op == OP_convert_u || op == OP_coerce_u ||
             op == OP_convert_d || op == OP_coerce_d)) {
            Rep to = op == OP_convert_i || op == OP_coerce_i   ? Rep::kInt
                     : op == OP_convert_u || op == OP_coerce_u ? Rep::kUint
                                                               : Rep::kDouble;
            numberMerge_[in.offset] = uint8_t(uint8_t(to) + 1);
        }
    }
    for (const DecodedInstruction& in : insns) {
        if (in.op == OP_lookupswitch) {
            for (uint32_t t : switchTargets(code_, in))
                numberMerge_[t] = 0;
            continue;
        }
        if (!(in.op >= OP_ifnlt && in.op <= OP_ifstrictne) && in.op != OP_jump)
            continue;
        uint32_t t = uint32_t(int32_t(in.offset + in.length) + in.imm24);
        if (t <= length_ && (in.op != OP_jump || t <= in.offset))
            numberMerge_[t] = 0;
    }

    // A conversion moved before its join would throw at the jump's offset,
    // which a handler's range may not hold: bodies with handlers keep
    // their conversions where they are.
    if (handlers)
        numberMerge_.assign(length_ + 1, 0);

    for (const DecodedInstruction& in : insns)
        if (in.op == OP_setlocal0 || ((in.op == OP_setlocal || in.op == OP_kill) && in.imm30 == 0))
            thisStable_ = false;

    // A local's form: the number type every read of it sees.
    localRep_.assign(L_, Rep::kAtom);
    std::vector<uint8_t> readKinds(L_, 0); // bit per form seen; 0x80: another type
    for (const DecodedInstruction& in : insns) {
        uint32_t n = 0;
        bool reads = localOf(in, n);
        if (!reads && (in.op == OP_inclocal || in.op == OP_declocal || in.op == OP_inclocal_i ||
                       in.op == OP_declocal_i)) {
            n = in.imm30;
            reads = true;
        }
        if (in.op == OP_hasnext2 && in.imm30 < L_) {
            // Reads its object register as well as its index register.
            Rep r = repOf(localType(at(in.offset), in.imm30));
            readKinds[in.imm30] |= r == Rep::kAtom ? 0x80 : uint8_t(1u << uint8_t(r));
            n = in.imm30b;
            reads = true;
        }
        if (!reads || n >= L_)
            continue;
        Rep r = repOf(localType(at(in.offset), n));
        readKinds[n] |= r == Rep::kAtom ? 0x80 : uint8_t(1u << uint8_t(r));
    }
    for (uint32_t n = 1; n < L_; n++) {
        uint8_t k = readKinds[n];
        if (k == (1u << uint8_t(Rep::kInt)))
            localRep_[n] = Rep::kInt;
        else if (k == (1u << uint8_t(Rep::kUint)))
            localRep_[n] = Rep::kUint;
        else if (k == (1u << uint8_t(Rep::kDouble)))
            localRep_[n] = Rep::kDouble;
    }

    // The constants follow the locals, so that an entry copies both from
    // the image at once: a first pass counts them.
    bool live = false;
    auto emitAll = [&] {
        out_.clear();
        ops_.clear();
        offsets_.clear();
        consts_.clear();
        constReps_.clear();
        calls_.clear();
        facts_.clear();
        slots_.clear();
        fixups_.clear();
        vs_.clear();
        nameCaches_ = 0;
        propSites_ = 0;
        lastWriter_ = kNone;
        failed_ = false;
        live = false;
        indexAt_.assign(length_ + 1, kNone);
        entryRun_ = true;
        entryWritten_.assign(L_, 0);
        uint32_t skipTo = 0;
        for (const DecodedInstruction& in : insns) {
            if (in.offset < skipTo)
                continue;
            cur_ = &at(in.offset);
            offset_ = in.offset;
            if (target_[in.offset] || catchTarget_[in.offset] || !keepsEntryRun(in.op))
                entryRun_ = false;
            if (target_[in.offset] || !live) {
                // A handler's target is entered only by a throw.
                if (live && catchTarget_[in.offset]) {
                    failed_ = true;
                    break;
                }
                if (live)
                    flush(in.offset);
                resetTo(*cur_);
            }
            if (int32_t(vs_.size()) != cur_->depth) {
                failed_ = true;
                break;
            }
            indexAt_[in.offset] = uint32_t(out_.size());
            live = true;
            if (uint32_t end = switchChain(insns, size_t(&in - insns.data()))) {
                if (failed_)
                    break;
                entryRun_ = false;
                skipTo = end;
                continue;
            }
            if (!translate(in) || failed_) {
                failed_ = true;
                break;
            }
            switch (in.op) {
            case OP_jump:
            case OP_lookupswitch:
            case OP_returnvalue:
            case OP_returnvoid:
            case OP_throw:
                live = false;
                break;
            default:
                break;
            }
        }
    };
    emitAll();
    const uint32_t constCount = uint32_t(consts_.size());
    constBase_ = L_;
    stackBase_ = L_ + constCount;
    scopeBase_ = stackBase_ + uint32_t(ms_->max_stack());
    if (!failed_) {
        emitAll();
        if (consts_.size() != constCount)
            failed_ = true;
    }
    // A body must not run off its end.
    if (failed_ || live)
        return nullptr;
    for (auto& [index, target] : fixups_) {
        if (indexAt_[target] == kNone || !target_[target])
            return nullptr;
        out_[index].t = indexAt_[target];
    }

    // The instructions that code jumps to, as laid out so far.
    std::vector<bool> jumpedTo(out_.size() + 1, false);
    for (uint32_t offset = 0; offset < length_; offset++)
        if ((target_[offset] || catchTarget_[offset]) && indexAt_[offset] != kNone)
            jumpedTo[indexAt_[offset]] = true;

    // A branch taken with a Boolean constant just moved into the register
    // that the branch it lands on tests (the false that other compilers
    // push before a short-circuit test): it goes on where that test goes
    // on when it is not taken. The move stays, so the register holds what
    // it held before; the skipped instruction between is the test's
    // interrupt check, which the path out of the test needs no more than
    // any other forward path.
    auto boolBranch = [&](size_t j) { return ops_[j] == kT_iftrue_a || ops_[j] == kT_iffalse_a; };
    for (size_t i = 0; i + 1 < out_.size(); i++) {
        const TypedOp b = ops_[i + 1];
        if (ops_[i] != kT_mov || jumpedTo[i + 1] || !(b == kT_jump || (b >= kT_iflt_ii && b <= kT_iffalse_d)))
            continue;
        const uint16_t reg = out_[i].a;
        const uint32_t from = out_[i].b;
        if (!isConstant(from) || constReps_[from - constBase_] != Rep::kAtom ||
            (constantValue(from).a != trueAtom && constantValue(from).a != falseAtom))
            continue;
        const TypedInstr& br = out_[i + 1];
        size_t j = br.t;
        const bool check = ops_[j] == kT_interrupt;
        const size_t test = check ? j + 1 : j;
        if (test + 1 >= out_.size() || !boolBranch(test) || out_[test].a != reg)
            continue;
        const bool taken = (ops_[test] == kT_iftrue_a) == (constantValue(from).a == trueAtom);
        if (taken)
            continue;
        out_[i + 1].t = uint32_t(test + 1);
    }

    // A comparison of two ints or two doubles and the branch on its result
    // (with the interrupt check of a loop's test between): one instruction,
    // which still stores the result, makes the check, and goes on after the
    // branch when it is not taken (the instructions between stay for the
    // code that jumps to them).
    for (size_t i = 0; i + 1 < out_.size(); i++) {
        const bool ints = ops_[i] == kT_cmp_ii;
        if (!ints && ops_[i] != kT_cmp_dd)
            continue;
        const bool check = ops_[i + 1] == kT_interrupt;
        const size_t test = check ? i + 2 : i + 1;
        if (test >= out_.size() || !boolBranch(test) || out_[test].a != out_[i].a)
            continue;
        uint32_t which;
        switch (out_[i].x) {
        case OP_lessthan:
            which = 0;
            break;
        case OP_lessequals:
            which = 1;
            break;
        case OP_greaterthan:
            which = 2;
            break;
        case OP_greaterequals:
            which = 3;
            break;
        default: // equals, strictequals
            which = 4;
            break;
        }
        ops_[i] = TypedOp((ints ? kT_cmpbr_lt_ii : kT_cmpbr_lt_dd) + which);
        out_[i].t = out_[test].t;
        out_[i].s = (ops_[test] == kT_iftrue_a ? 1u : 0u) | (check ? 2u : 0u);
        // The comparison throws nothing: what the instruction may throw is
        // the check's, which handlers see where the check stands.
        if (check)
            offsets_[i] = offsets_[i + 1];
    }

    // A loop's jump back to an int test: the test is worked out there.
    for (size_t i = 0; i < out_.size(); i++) {
        if (ops_[i] != kT_jump_back)
            continue;
        uint32_t t = out_[i].t;
        TypedOp test = ops_[t];
        TypedOp loop = test == kT_iflt_ii   ? kT_loop_ge_ii
                       : test == kT_ifle_ii ? kT_loop_gt_ii
                       : test == kT_ifgt_ii ? kT_loop_le_ii
                       : test == kT_ifge_ii ? kT_loop_lt_ii
                       : test == kT_ifeq_ii ? kT_loop_ne_ii
                                            : kT_jump_back;
        if (loop == kT_jump_back)
            continue;
        // Stays in the loop (goes on after the test) when the test is not
        // taken; leaves for the test's target when it is.
        ops_[i] = loop;
        out_[i].a = out_[t].a;
        out_[i].b = out_[t].b;
        out_[i].t = t + 1;
        out_[i].s = out_[t].t;
    }

    // A loop's interrupt check and its int test back: one instruction,
    // which makes the check and goes on at the test's successors (the test
    // stays for the code that jumps to it).
    for (size_t i = 0; i + 2 < out_.size(); i++) {
        if (ops_[i] != kT_interrupt)
            continue;
        const TypedOp test = ops_[i + 1];
        const TypedOp loop = test == kT_iflt_ii   ? kT_loop_lt_ii
                             : test == kT_ifle_ii ? kT_loop_le_ii
                             : test == kT_ifgt_ii ? kT_loop_gt_ii
                             : test == kT_ifge_ii ? kT_loop_ge_ii
                             : test == kT_ifne_ii ? kT_loop_ne_ii
                                                  : kT_interrupt;
        if (loop == kT_interrupt)
            continue;
        ops_[i] = loop;
        out_[i].a = out_[i + 1].a;
        out_[i].b = out_[i + 1].b;
        out_[i].t = out_[i + 1].t;
        out_[i].s = uint32_t(i + 2);
    }

    // A jump to a return returns.
    for (size_t i = 0; i < out_.size(); i++) {
        if (ops_[i] != kT_jump)
            continue;
        uint32_t t = out_[i].t;
        if (ops_[t] == kT_ret_raw || ops_[t] == kT_ret_atom) {
            ops_[i] = ops_[t];
            out_[i] = out_[t];
        }
    }

    // A move into the register a return reads returns the moved value.
    for (size_t i = 0; i + 1 < out_.size(); i++) {
        if (ops_[i] == kT_mov && (ops_[i + 1] == kT_ret_raw || ops_[i + 1] == kT_ret_atom) &&
            out_[i + 1].a == out_[i].a && out_[i].a >= stackBase_) {
            uint16_t from = out_[i].b;
            ops_[i] = ops_[i + 1];
            out_[i] = out_[i + 1];
            out_[i].a = from;
        }
    }

    // An int counter's step before its loop test: one instruction, which
    // goes on at the test's successors. And ToInt32 of a double into a
    // stack register that a bitand then reads: worked out by the bitand.
    for (size_t i = 1; i < out_.size(); i++) {
        TypedInstr& prev = out_[i - 1];
        const TypedInstr& in = out_[i];
        if ((ops_[i - 1] == kT_inci || ops_[i - 1] == kT_deci) && prev.a == prev.b && in.a == prev.a) {
            bool inc = ops_[i - 1] == kT_inci;
            TypedOp fused = !inc                     ? (ops_[i] == kT_loop_gt_ii ? kT_dec_loop_gt
                                                        : ops_[i] == kT_loop_ge_ii ? kT_dec_loop_ge
                                                                                   : kT_mov)
                            : ops_[i] == kT_loop_lt_ii ? kT_inc_loop_lt
                            : ops_[i] == kT_loop_le_ii ? kT_inc_loop_le
                            : ops_[i] == kT_loop_ne_ii ? kT_inc_loop_ne
                                                       : kT_mov;
            if (fused != kT_mov) {
                ops_[i - 1] = fused;
                prev = in;
            }
            continue;
        }
        if (ops_[i - 1] == kT_d2i && ops_[i] == kT_bitand && in.b == prev.a && in.c != prev.a &&
            prev.a >= stackBase_ && prev.a < scopeBase_) {
            ops_[i - 1] = kT_bitand_d;
            uint16_t from = prev.b;
            prev = in;
            prev.b = from;
        }
    }

    // Two double operations, the second reading the first's result from a
    // stack register: one instruction, which keeps the result in a register
    // on the way and still stores it.
    for (size_t i = 0; i + 1 < out_.size(); i++) {
        const TypedOp bases[4] = {kT_add_dd, kT_sub_dd, kT_mul_dd, kT_div_dd};
        int first = -1, form = 0, second = -1;
        for (int k = 0; k < 4; k++) {
            for (int f = 0; f < 4; f++)
                if (ops_[i] == TypedOp(bases[k] + f))
                    first = k, form = f;
            if (ops_[i + 1] == bases[k])
                second = k;
        }
        const TypedInstr& p = out_[i];
        const TypedInstr& q = out_[i + 1];
        if (first < 0 || second < 0 || p.a < stackBase_ || p.a >= scopeBase_)
            continue;
        int side;
        uint16_t other;
        if (q.b == p.a && q.c != p.a) {
            side = 0;
            other = q.c;
        } else if (q.c == p.a && q.b != p.a) {
            side = 1;
            other = q.b;
        } else {
            continue;
        }
        TypedInstr f = p;
        f.a = q.a;
        f.x = other;
        f.t = p.a;
        out_[i] = f;
        ops_[i] = TypedOp(kT_pair_dd_add_add_l + ((form * 4 + first) * 4 + second) * 2 + side);
        i++;
    }

    // ToInt32 of an int product plus or minus an int, as in hashes and
    // random number generators: while the double results are exact
    // integers, the int64 ones are the same, with a shorter dependency
    // chain. The fused instruction still stores the doubles the three
    // instructions it stands for store.
    for (size_t i = 0; i + 2 < out_.size(); i++) {
        if (ops_[i] != kT_mul_ii)
            continue;
        const TypedInstr& mul = out_[i];
        const TypedInstr& add = out_[i + 1];
        const TypedInstr& last = out_[i + 2];
        TypedOp a = ops_[i + 1];
        uint32_t form;
        uint16_t x;
        if ((a == kT_add_id || a == kT_sub_id) && add.c == mul.a && add.b != mul.a) {
            form = a == kT_add_id ? 0 : 2; // x + p, x - p
            x = add.b;
        } else if ((a == kT_add_di || a == kT_sub_di) && add.b == mul.a && add.c != mul.a) {
            form = a == kT_add_di ? 1 : 3; // p + x, p - x
            x = add.c;
        } else {
            continue;
        }
        bool isAnd = ops_[i + 2] == kT_bitand_d;
        if (!(isAnd || ops_[i + 2] == kT_d2i) || last.b != add.a || (isAnd && last.c == add.a))
            continue;
        TypedInstr f = mul;
        f.a = last.a;
        f.x = x;
        f.t = (uint32_t(mul.a) << 16) | add.a;
        f.s = (isAnd ? last.c : 0u) | (form << 16) | (isAnd ? 1u << 20 : 0u);
        out_[i] = f;
        ops_[i] = kT_madd;
    }

    // 'in' and the branch on its result (maps searched along a chain): one
    // instruction, which still stores the result and goes on after the
    // branch when it is not taken.
    for (size_t i = 0; i + 1 < out_.size(); i++) {
        if (ops_[i] != kT_in || (ops_[i + 1] != kT_iftrue_a && ops_[i + 1] != kT_iffalse_a) ||
            out_[i + 1].a != out_[i].a)
            continue;
        out_[i].t = out_[i + 1].t;
        out_[i].s = ops_[i + 1] == kT_iftrue_a ? 1 : 0;
        ops_[i] = kT_in_branch;
    }

    // A coercion of a value just coerced to the same type (another
    // compiler's coerce before a typed local's own): the value already has
    // the type, and coercing it again gives it back, so it is moved.
    for (size_t i = 0; i + 1 < out_.size(); i++)
        if (ops_[i] == kT_coerce_t && ops_[i + 1] == kT_coerce_t && !jumpedTo[i + 1] &&
            out_[i + 1].b == out_[i].a && facts_[out_[i + 1].t].traits == facts_[out_[i].t].traits) {
            const uint16_t to = out_[i + 1].a, from = out_[i + 1].b;
            out_[i + 1] = TypedInstr{};
            out_[i + 1].a = to;
            out_[i + 1].b = from;
            ops_[i + 1] = kT_mov;
        }

    // An element read by an int index and the result's conversion to int in
    // its own register (an Array of ints read into an int local): one
    // instruction, which goes on after the conversion. Each may throw (a
    // getter, a valueOf), so both must stand under the same handlers.
    auto sameHandlers = [&](uint32_t x, uint32_t y) {
        for (int32_t h = 0; handlers && h < handlers->exception_count; h++) {
            const ExceptionHandler& e = handlers->exceptions[h];
            if ((int64_t(x) >= e.from && int64_t(x) < e.to) != (int64_t(y) >= e.from && int64_t(y) < e.to))
                return false;
        }
        return true;
    };
    for (size_t i = 0; i + 1 < out_.size(); i++)
        if (ops_[i] == kT_getprop_rt_i && ops_[i + 1] == kT_a2i && out_[i + 1].a == out_[i].a &&
            out_[i + 1].b == out_[i].a && sameHandlers(offsets_[i], offsets_[i + 1]))
            ops_[i] = kT_getprop_rt_i_int;

    // A move into a call's argument register and the call: one instruction,
    // which makes the move and goes on as the call (the next instruction
    // stays for the code that jumps to it).
    for (size_t i = 0; i + 1 < out_.size(); i++)
        if (ops_[i] == kT_mov && ops_[i + 1] == kT_call_b) {
            out_[i].t = out_[i + 1].t;
            ops_[i] = kT_mov_call_b;
        }

    for (size_t i = 0; i < out_.size(); i++)
        if (ops_[i] == kT_ret_raw || ops_[i] == kT_ret_atom)
            offsets_[i] = TypedCode::kNoOffset;
    for (int32_t i = 0; handlers && i < handlers->exception_count; i++)
        if (indexAt_[size_t(handlers->exceptions[i].target)] == kNone)
            return nullptr;

    size_t frameRegisters = scopeBase_ + uint32_t(ms_->max_scope());
    if (frameRegisters * sizeof(TypedSlot) > kMaxTypedFrameBytes || frameRegisters > 0xFFFF)
        return nullptr;

    // The block.
    const int32_t paramCount = ms_->param_count();
    size_t at = sizeof(TypedCode) + out_.size() * sizeof(TypedInstr);
    auto place = [&at](size_t bytes) {
        size_t here = at;
        at += (bytes + 7) / 8 * 8;
        return uint32_t(here);
    };
    uint32_t imageAt = place(frameRegisters * sizeof(TypedSlot));
    uint32_t callsAt = place(calls_.size() * sizeof(TypedCall));
    uint32_t factsAt = place(facts_.size() * sizeof(TypedArgFact));
    uint32_t slotsAt = place(slots_.size() * sizeof(TypedSlotSite));
    uint32_t namesAt = place(nameCaches_ * sizeof(TypedNameCache));
    uint32_t propsAt = place(propSites_ * sizeof(TypedPropSite));
    uint32_t paramsAt = place((size_t(paramCount) + 1) * sizeof(TypedArgFact));
    uint32_t repsAt = place(L_);
    const uint32_t catchCount = handlers ? uint32_t(handlers->exception_count) : 0;
    uint32_t offsetsAt = place(handlers ? out_.size() * sizeof(uint32_t) : 0);
    uint32_t catchesAt = place(catchCount * sizeof(uint32_t));
    char* mem = static_cast<char*>(gc->alloc(at, QzGC::GC::kZero | QzGC::GC::kContainsPointers));
    auto* tc = ::new (mem) TypedCode();
    tc->count = uint32_t(out_.size());
    tc->registers = uint32_t(frameRegisters);
    tc->localCount = int32_t(L_);
    tc->paramCount = paramCount;
    tc->stackBase = stackBase_;
    tc->scopeBase = scopeBase_;
    tc->initCount = L_ + constCount;
    tc->returnRep = repOf(ms_->returnTraits());
    tc->returnsAny = ms_->returnTraits() == nullptr;
    tc->paramRepKey = paramCount <= int32_t(kMaxKeyedParams) ? 0 : UINT32_MAX;
    for (int32_t i = 1; i <= paramCount && i <= int32_t(kMaxKeyedParams); i++)
        tc->paramRepKey |= uint32_t(i < int32_t(L_) ? localRep_[size_t(i)] : Rep::kAtom) << (2 * (i - 1));
    tc->imageAt = imageAt;
    tc->callsAt = callsAt;
    tc->factsAt = factsAt;
    tc->slotsAt = slotsAt;
    tc->namesAt = namesAt;
    tc->propsAt = propsAt;
    tc->paramsAt = paramsAt;
    tc->repsAt = repsAt;
    tc->catches = handlers != nullptr;
    tc->offsetsAt = offsetsAt;
    tc->catchesAt = catchesAt;
    if (handlers) {
        std::memcpy(mem + offsetsAt, offsets_.data(), offsets_.size() * sizeof(uint32_t));
        auto* targets = reinterpret_cast<uint32_t*>(mem + catchesAt);
        for (uint32_t i = 0; i < catchCount; i++)
            targets[i] = indexAt_[size_t(handlers->exceptions[i].target)];
    }
    const void* const* labels = typedHandlers(tc->catches);
    auto* code = reinterpret_cast<TypedInstr*>(tc + 1);
    for (size_t i = 0; i < out_.size(); i++) {
        out_[i].h = labels[ops_[i]];
        code[i] = out_[i];
    }
    auto* image = reinterpret_cast<TypedSlot*>(mem + imageAt);
    for (uint32_t n = 0; n < L_; n++)
        image[n].a = localRep_[n] == Rep::kAtom ? undefinedAtom : 0;
    for (size_t i = 0; i < consts_.size(); i++)
        image[constBase_ + i] = consts_[i];
    if (!calls_.empty())
        std::memcpy(mem + callsAt, calls_.data(), calls_.size() * sizeof(TypedCall));
    if (!facts_.empty())
        std::memcpy(mem + factsAt, facts_.data(), facts_.size() * sizeof(TypedArgFact));
    if (!slots_.empty())
        std::memcpy(mem + slotsAt, slots_.data(), slots_.size() * sizeof(TypedSlotSite));
    auto* params = reinterpret_cast<TypedArgFact*>(mem + paramsAt);
    for (int32_t i = 0; i <= paramCount; i++)
        params[i] = {ms_->paramTraits(i), i < int32_t(L_) ? localRep_[size_t(i)] : Rep::kAtom};
    std::memcpy(mem + repsAt, localRep_.data(), L_);
    return tc;
}

} // namespace

// ---- the writer ------------------------------------------------------------------------------

TypedCodeWriter::TypedCodeWriter(MethodInfo* method, CodeWriter* next)
    : CodeWriter(next), method_(method),
      enabled_(method->core()->typedBodies && !(method->core()->verboseFlags & AvmCore::VB_interp) &&
               !method->needArguments() && !method->needRest() && !method->setsDxns()) {}

void TypedCodeWriter::writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* verifier) {
    codeStart_ = codeStart;
    types_.clear();
    pool_.clear();
    // The types kept grow with the code's length times the frame's size:
    // large frames stay with the interpreter, and so do bodies whose record
    // would pass a few megabytes.
    uint32_t length = 0;
    if (const uint8_t* body = method_->abcBodyPos()) {
        PoolObject::skipU30(body, 4);
        length = PoolObject::readU30(body);
    }
    if (uint64_t(state->frameSize) * sizeof(TypedSlot) > kMaxTypedFrameBytes ||
        uint64_t(length) * uint64_t(state->frameSize) > kMaxRecordedTypes)
        enabled_ = false;
    // A body that runs once straight through (a class or script initialiser
    // without branches) costs more to translate than translating saves.
    if (verifier && verifier->runsOnceStraight())
        enabled_ = false;
    CodeWriter::writePrologue(state, codeStart, verifier);
}


// The search of findproperty and getlex asks the local scopes innermost
// first by their values' types (local scope 0 by the type the outer chain
// records for it, if any), then the outer chain's entries down to entry 1,
// and ends at the first that binds the name. When each entry asked has an
// answer fixed by its declared type, the search ends at the same entry on
// every run, the one found here.
void TypedCodeWriter::findSearchEnd(const FrameState* state, const uint8_t* pc, Types& t) const {
    const uint8_t* p = pc + 1;
    uint32_t index = PoolObject::readU30(p);
    PoolObject* pool = method_->pool();
    if (index == 0 || index >= pool->constantMnCount() || state->withBase >= 0)
        return;
    const Multiname* mn = pool->precomputedMultinames()->get(index);
    if (mn->isRtname() || mn->isRtns() || mn->isAttr() || !mn->getName())
        return;
    const ScopeTypeChain* outer = method_->declaringScope();
    int32_t outerSize = outer ? outer->size() : 0;
    auto found = [&](int32_t i, bool isOuter, Traits* type) {
        t.searchEnd = uint32_t(i) + 1;
        t.searchEndOuter = isOuter;
        t.searchEndType = type;
    };
    int32_t depth = state->scopeDepth;
    for (int32_t i = depth - 1; i >= 1; i--) {
        const FrameValue& v = state->scopeValue(i);
        int b = v.isWith ? -1 : exactBindsName(v.traits, mn);
        if (b < 0)
            return;
        if (b > 0)
            return found(i, false, v.traits);
    }
    if (depth > 0) {
        // Without an outer chain, local scope 0 is the global object: its
        // search is not followed here.
        if (outerSize == 0)
            return;
        const FrameValue& v = state->scopeValue(0);
        Traits* recorded = outer->fullsize() > outer->size() ? outer->getScopeTraitsAt(outer->size()) : nullptr;
        int b = v.isWith ? -1 : recorded ? bindsName(recorded, mn) : exactBindsName(v.traits, mn);
        if (b < 0)
            return;
        if (b > 0)
            return found(0, false, recorded ? recorded : v.traits);
    }
    // Entry 0, the global object of the script that made the chain, ends the
    // search when its own type binds the name (a definition of that script);
    // a name it does not bind goes on to the domain, which is not followed.
    for (int32_t j = outerSize - 1; j >= 0; j--) {
        int b = outer->getScopeIsWithAt(j) ? -1 : exactBindsName(outer->getScopeTraitsAt(j), mn);
        if (b < 0)
            return;
        if (b > 0)
            return found(j, true, outer->getScopeTraitsAt(j));
    }
}

void TypedCodeWriter::writeInstructionStart(FrameState* state, const uint8_t* pc) {
    if (enabled_) {
        size_t offset = size_t(pc - codeStart_);
        if (types_.size() <= offset)
            types_.resize(offset + 1);
        Types& t = types_[offset];
        t.seen = true;
        t.searchEnd = 0;
        if (*pc == OP_findproperty || *pc == OP_findpropstrict || *pc == OP_getlex)
            findSearchEnd(state, pc, t);
        t.scopeDepth = state->scopeDepth;
        t.depth = state->stackDepth;
        t.pre = uint32_t(pool_.size());
        for (int32_t i = 0; i < state->scopeBase; i++)
            pool_.push_back(state->value(i).traits);
        for (int32_t i = 0; i < state->stackDepth; i++)
            pool_.push_back(state->stackValue(i).traits);
        // Withs and scope changes are not followed.
        if (state->withBase >= 0)
            enabled_ = false;
    }
    CodeWriter::writeInstructionStart(state, pc);
}

void TypedCodeWriter::writeOpcodeVerified(FrameState* state, const uint8_t* pc, int32_t opcode) {
    if (enabled_) {
        Types& t = types_[size_t(pc - codeStart_)];
        t.postDepth = state->stackDepth;
        t.post = uint32_t(pool_.size());
        for (int32_t i = 0; i < state->stackDepth; i++)
            pool_.push_back(state->stackValue(i).traits);
    }
    CodeWriter::writeOpcodeVerified(state, pc, opcode);
}

void TypedCodeWriter::writeMethodCall(FrameState* state, const uint8_t* pc, int32_t opcode, MethodInfo* method,
                                      uint32_t dispId, uint32_t argc, Traits* type) {
    if (enabled_)
        types_[size_t(pc - codeStart_)].callee = method;
    CodeWriter::writeMethodCall(state, pc, opcode, method, dispId, argc, type);
}

void TypedCodeWriter::writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) {
    if (enabled_ && (opcode == OP_coerce || opcode == OP_astype))
        types_[size_t(pc - codeStart_)].operandType = type;
    CodeWriter::writeOp1(state, pc, opcode, operand, type);
}

void TypedCodeWriter::attach() {
    if (!enabled_ || !codeStart_)
        return;
    MethodSignature* ms = method_->getMethodSignature();
    const uint8_t* body = method_->abcBodyPos();
    if (!ms || !body)
        return;
    PoolObject::skipU30(body, 4);
    uint32_t length = PoolObject::readU30(body);
    if (types_.size() < length)
        types_.resize(length);
    Translator tr(method_, ms, codeStart_, length, types_, pool_);
    const TypedCode* tc = tr.run(method_->core()->gc);
    if (!tc)
        return;
    method_->setTypedCode(tc);
    AvmCore* core = method_->core();
    if (core->isVerbose(AvmCore::VB_execpolicy, method_))
        printTypedCode(core->console(), method_, tc);
}

bool isPlainLateName(const Multiname* site) {
    if (site->isRtns() || site->isAttr() || !site->isRtname())
        return false;
    return site->isNsset() ? site->getNsset() && site->getNsset()->containsAnyPublicNamespace()
                           : site->getNamespace() && site->getNamespace()->isPublic();
}

void printTypedCode(PrintWriter& out, MethodInfo* method, const TypedCode* tc) {
    static const char* const kNames[] = {
#define QEL_TYPED_NAME(name) #name,
        QEL_TYPED_OPS(QEL_TYPED_NAME)
#undef QEL_TYPED_NAME
    };
    static const char* const kRepNames[] = {"atom", "int", "uint", "double"};
    const void* const* handlers = typedHandlers(tc->catches);
    out.write("execpolicy typed ");
    method->print(out);
    out.write(" locals ");
    for (int32_t i = 0; i < tc->localCount; i++)
        out.write(i ? " " : "").write(kRepNames[int(tc->localReps()[i])]);
    out.write("\n");
    for (uint32_t i = 0; i < tc->count; i++) {
        const TypedInstr& in = tc->code()[i];
        uint32_t op = 0;
        while (op < kTypedOpCount && handlers[op] != in.h)
            op++;
        out.write("  ").writeInt(int32_t(i)).write(" ").write(op < kTypedOpCount ? kNames[op] : "?");
        const uint32_t fields[] = {in.a, in.b, in.c, in.x, in.t, in.s};
        for (uint32_t f : fields)
            out.write(" ").writeInt(int32_t(f));
        out.write("\n");
    }
}

} // namespace skarvel

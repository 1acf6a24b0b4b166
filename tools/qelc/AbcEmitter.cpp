/*
 * Builds the bytecode of one method body while simulating its stack and scope depths. An
 * instruction first has its effect applied to the current depths and is then appended to the code.
 * Branches write zeroed offset fields and leave a fixup, and the depths they carry are stored in
 * the target label, where later arrivals must match them. Code after an unconditional transfer is
 * untracked until a label with known depths is bound. finish() comes last, once the labels in use
 * are bound, because it turns label positions into offsets and the exception table.
 */
#include "tools/qelc/AbcEmitter.h"

#include <algorithm>
#include <string>

#include "tools/qelc/AbcError.h"

namespace qelc::abc {

// Counting starts at the registers already taken, so they are part of local_count even if no
// instruction names them.
CodeBuffer::CodeBuffer(AbcFile& abc, uint32_t firstFreeLocal)
    : abc_(abc), localCount_(firstFreeLocal) {}

// Writes seven bits per byte, lowest group first, with the high bit set while more follow: 300
// becomes AC 02. The loop tests at its end so that 0 still produces one byte.
void CodeBuffer::putU30(uint32_t v) {
    if (v > 0x3FFFFFFF) throw AbcError(0, "operand " + std::to_string(v) + " does not fit a u30");
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        put8(b);
    } while (v);
}

void CodeBuffer::adjustMax() {
    maxStack_ = std::max(maxStack_, stack_);
    maxScope_ = std::max(maxScope_, scope_);
}

// Pops are checked against the depth before the pushes are added, so an instruction that pops 2
// and pushes 1 fails at depth 1 although its net change is only -1.
void CodeBuffer::applyEffect(Op op, const StackEffect& e) {
    if (!reachable_) return;  // dead code: depths are taken again at the next label
    if (stack_ < e.pops)
        throw AbcError(0, std::string("stack underflow at ") + opInfo(op).name + " (offset " +
                              std::to_string(code_.size()) + ")");
    if (scope_ < e.scopePops)
        throw AbcError(0, std::string("scope underflow at ") + opInfo(op).name + " (offset " +
                              std::to_string(code_.size()) + ")");
    stack_ += e.pushes - e.pops;
    scope_ += e.scopePushes - e.scopePops;
    adjustMax();
}

void CodeBuffer::emit(Op op, std::initializer_list<uint32_t> operands) {
    const OpInfo& info = opInfo(op);
    if (!info.valid || isBranch(static_cast<uint8_t>(op)) || op == Op::lookupswitch)
        throw AbcError(0, std::string("emit() cannot encode ") + info.name);
    if (static_cast<int>(operands.size()) != info.operandCount())
        throw AbcError(0, std::string("wrong operand count for ") + info.name);
    Instruction ins;
    ins.op = static_cast<uint8_t>(op);
    int i = 0;
    for (uint32_t v : operands) ins.operands[i++] = v;
    // The effect can depend on the multiname operand, so the operands must be in ins before it is
    // computed. Applying it ahead of put8 makes an underflow message give the offset where this
    // instruction would start.
    StackEffect e = stackEffect(ins, abc_);
    applyEffect(op, e);
    put8(ins.op);
    i = 0;
    for (uint32_t v : operands) {
        Operand k = info.operands[i++];
        if (k == Operand::U8 || k == Operand::S8 || k == Operand::ScopeIndex) {
            // Signed operands arrive as uint32_t: -1 comes in as 0xFFFFFFFF, passes the signed
            // test and is stored as FF.
            if (k == Operand::S8 ? (static_cast<int32_t>(v) < -128 || static_cast<int32_t>(v) > 127) : v > 255)
                throw AbcError(0, std::string("byte operand out of range for ") + info.name);
            put8(static_cast<uint8_t>(v));
        } else {
            putU30(v);
        }
        if (k == Operand::Local) useLocal(v);
    }
    // The short forms have the register in the opcode and no Local operand, so the loop above
    // cannot count it.
    if (op == Op::getlocal0 || op == Op::setlocal0) useLocal(0);
    if (op == Op::getlocal1 || op == Op::setlocal1) useLocal(1);
    if (op == Op::getlocal2 || op == Op::setlocal2) useLocal(2);
    if (op == Op::getlocal3 || op == Op::setlocal3) useLocal(3);
    if (info.endsBlock) reachable_ = false;
}

Label CodeBuffer::newLabel() {
    labels_.emplace_back();
    return Label{static_cast<uint32_t>(labels_.size() - 1)};
}

// The first reachable arrival sets the label's depths and later ones must equal them. A branch in
// dead code neither sets nor checks anything, since its depths mean nothing.
void CodeBuffer::recordDepths(Label l) {
    LabelState& s = labels_.at(l.id);
    if (!reachable_) return;
    if (s.stack < 0) {
        s.stack = stack_;
        s.scope = scope_;
    } else if (s.stack != stack_ || s.scope != scope_) {
        throw AbcError(0, "unbalanced depths at a branch: stack " + std::to_string(stack_) + " vs " +
                              std::to_string(s.stack) + ", scope " + std::to_string(scope_) + " vs " +
                              std::to_string(s.scope));
    }
}

// Falling into the label from live code counts as one more arrival and is checked like a branch.
// If the code before is dead and no depths are known, the position is still set but tracking stays
// off.
void CodeBuffer::bind(Label l) {
    LabelState& s = labels_.at(l.id);
    if (s.pos >= 0) throw AbcError(0, "label bound twice");
    s.pos = static_cast<int64_t>(code_.size());
    if (reachable_) {
        recordDepths(l);
    } else if (s.stack >= 0) {
        stack_ = s.stack;
        scope_ = s.scope;
        reachable_ = true;
    }
}

void CodeBuffer::bindLoopHead(Label l) {
    bind(l);
    emit(Op::label);
}

// Three placeholder bytes keep later positions final, so patching never moves code.
void CodeBuffer::putS24Fixup(Label l, uint32_t base) {
    fixups_.push_back({static_cast<uint32_t>(code_.size()), base, l.id});
    put8(0);
    put8(0);
    put8(0);
}

void CodeBuffer::branch(Op op, Label target) {
    if (!isBranch(static_cast<uint8_t>(op))) throw AbcError(0, "branch() needs a branch opcode");
    Instruction ins;
    ins.op = static_cast<uint8_t>(op);
    applyEffect(op, stackEffect(ins, abc_));
    // Recorded after the effect, so the target sees the stack without the condition values the
    // branch has popped.
    recordDepths(target);
    put8(ins.op);
    // A plain branch counts from the end of its instruction, hence the 3 bytes of the field still
    // to be written.
    putS24Fixup(target, static_cast<uint32_t>(code_.size()) + 3);
    if (op == Op::jump) reachable_ = false;
}

void CodeBuffer::lookupSwitch(Label def, const std::vector<Label>& cases) {
    if (cases.empty()) throw AbcError(0, "lookupswitch needs at least one case");
    Instruction ins;
    ins.op = static_cast<uint8_t>(Op::lookupswitch);
    applyEffect(Op::lookupswitch, stackEffect(ins, abc_));
    // Offsets of a lookupswitch count from its own opcode, so the position is taken before put8.
    uint32_t base = static_cast<uint32_t>(code_.size());
    recordDepths(def);
    for (Label c : cases) recordDepths(c);
    put8(ins.op);
    putS24Fixup(def, base);
    // The count is stored less one: three cases write 2, followed by three offsets.
    putU30(static_cast<uint32_t>(cases.size() - 1));
    for (Label c : cases) putS24Fixup(c, base);
    reachable_ = false;
}

uint32_t CodeBuffer::addHandler(Label from, Label to, Label target, uint32_t excType, uint32_t varName) {
    handlers_.push_back({from, to, target, excType, varName});
    // Control enters a handler without a branch, so its depths are seeded here instead of by
    // recordDepths().
    LabelState& t = labels_.at(target.id);
    t.stack = 1;
    t.scope = 0;
    return static_cast<uint32_t>(handlers_.size() - 1);
}

void CodeBuffer::bindHandler(Label target) {
    LabelState& s = labels_.at(target.id);
    if (s.pos >= 0) throw AbcError(0, "label bound twice");
    s.pos = static_cast<int64_t>(code_.size());
    stack_ = 1;
    scope_ = 0;
    reachable_ = true;
    adjustMax();
}

void CodeBuffer::getLocal(uint32_t reg) {
    // Registers 0 to 3 have consecutive one-byte opcodes: register 2 gives 0xD2.
    if (reg < 4) emit(static_cast<Op>(0xD0 + reg));
    else emit(Op::getlocal, {reg});
}

void CodeBuffer::setLocal(uint32_t reg) {
    if (reg < 4) emit(static_cast<Op>(0xD4 + reg));
    else emit(Op::setlocal, {reg});
}

void CodeBuffer::pushInt(int32_t v) {
    // pushbyte takes the sign-extended value that emit() range-checks, while pushshort gets its
    // low 16 bits: -200 is passed as 0xFF38.
    if (v >= -128 && v <= 127) emit(Op::pushbyte, {static_cast<uint32_t>(v)});
    else if (v >= -32768 && v <= 32767) emit(Op::pushshort, {static_cast<uint32_t>(v) & 0xFFFF});
    else emit(Op::pushint, {abc_.addInt(v)});
}

// Always pushuint: the short forms push an int, and the verifier would see a
// value of the wrong static type.
void CodeBuffer::pushUInt(uint32_t v) { emit(Op::pushuint, {abc_.addUInt(v)}); }

void CodeBuffer::pushDouble(double v) { emit(Op::pushdouble, {abc_.addDouble(v)}); }

void CodeBuffer::pushString(std::string_view s) { emit(Op::pushstring, {abc_.addString(s)}); }

// localCount_ is both the count and the next fresh register, so after useLocal(7) a fresh one is
// at least 8.
uint32_t CodeBuffer::allocLocal() {
    if (!freeLocals_.empty()) {
        uint32_t r = freeLocals_.back();
        freeLocals_.pop_back();
        return r;
    }
    return localCount_++;
}

void CodeBuffer::freeLocal(uint32_t reg) {
    // A register released twice must be listed once, or two later allocLocal() calls would share
    // it.
    if (std::find(freeLocals_.begin(), freeLocals_.end(), reg) == freeLocals_.end())
        freeLocals_.push_back(reg);
}

void CodeBuffer::useLocal(uint32_t reg) {
    if (reg >= localCount_) localCount_ = reg + 1;
}

void CodeBuffer::setDepths(int stack, int scope) {
    stack_ = stack;
    scope_ = scope;
    reachable_ = true;
    adjustMax();
}

void CodeBuffer::finish(MethodBody& body) {
    for (const Fixup& f : fixups_) {
        const LabelState& s = labels_[f.label];
        if (s.pos < 0) throw AbcError(0, "branch to a label that was never bound");
        // With a branch at 10 its base is 14: a label at 20 gives 6, stored as 06 00 00, and a
        // label at 4 gives -10, stored as F6 FF FF.
        int64_t off = s.pos - static_cast<int64_t>(f.base);
        if (off < -0x800000 || off > 0x7FFFFF) throw AbcError(0, "branch offset does not fit 24 bits");
        uint32_t v = static_cast<uint32_t>(off) & 0xFFFFFF;
        code_[f.at] = v & 0xFF;
        code_[f.at + 1] = (v >> 8) & 0xFF;
        code_[f.at + 2] = (v >> 16) & 0xFF;
    }
    body.exceptions.clear();
    for (const Handler& h : handlers_) {
        int64_t from = labels_.at(h.from.id).pos, to = labels_.at(h.to.id).pos,
                target = labels_.at(h.target.id).pos;
        if (from < 0 || to < 0 || target < 0) throw AbcError(0, "exception handler label never bound");
        body.exceptions.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(to),
                                   static_cast<uint32_t>(target), h.excType, h.varName});
    }
    body.code = code_;
    body.maxStack = static_cast<uint32_t>(maxStack_);
    body.localCount = localCount_;
    body.maxScopeDepth = body.initScopeDepth + static_cast<uint32_t>(maxScope_);
}

}  // namespace qelc::abc

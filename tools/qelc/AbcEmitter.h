// Instruction emitter for one method body. It tracks the operand stack depth
// and the scope depth along the emitted code (through branches and labels) so
// the body gets exact max_stack and max_scope_depth, tracks the registers
// used for local_count, resolves forward and backward branches, and records
// exception handlers by label.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/qelc/AbcModel.h"
#include "tools/qelc/Opcodes.h"

namespace qelc::abc {

struct Label {
    uint32_t id = UINT32_MAX;
    bool valid() const { return id != UINT32_MAX; }
};

class CodeBuffer {
public:
    // abc is consulted for the run-time parts of multiname operands and takes
    // the constants of the push helpers; it must outlive the buffer. firstFreeLocal is the number of registers taken by
    // the receiver, the parameters and a rest or arguments array.
    CodeBuffer(AbcFile& abc, uint32_t firstFreeLocal);

    // ---- generic emission -------------------------------------------------
    // Any instruction with plain operands (not a branch or lookupswitch),
    // operands in table order. Throws AbcError on a stack or scope underflow
    // or on a wrong operand count.
    void emit(Op op, std::initializer_list<uint32_t> operands = {});

    // ---- labels and branches ---------------------------------------------
    Label newLabel();
    // Places a label at the current position. Code after an unconditional
    // transfer becomes reachable again with the depths recorded at the
    // label's branches.
    void bind(Label l);
    // Places a label that a backward branch will target, and emits the
    // `label` instruction the verifier requires there.
    void bindLoopHead(Label l);
    // Conditional branches, jump: op is one of the ifXX opcodes or jump.
    void branch(Op op, Label target);
    void jump(Label target) { branch(Op::jump, target); }
    void lookupSwitch(Label defaultTarget, const std::vector<Label>& cases);

    // ---- exception handlers ----------------------------------------------
    // Adds a handler covering [from, to) whose code starts at target; returns
    // its index (the operand of newcatch). Bind target with bindHandler.
    uint32_t addHandler(Label from, Label to, Label target, uint32_t excType, uint32_t varName);
    // Places a handler's entry: stack holds the caught value, scope depth 0.
    void bindHandler(Label target);

    // ---- conveniences (choose the short encodings) -----------------------
    void getLocal(uint32_t reg);
    void setLocal(uint32_t reg);
    void kill(uint32_t reg) { emit(Op::kill, {reg}); }
    void pushInt(int32_t v);  // pushbyte/pushshort/pushint (static type int)
    // pushuint (static type uint)
    void pushUInt(uint32_t v);
    void pushDouble(double v);
    void pushString(std::string_view s);
    void returnVoid() { emit(Op::returnvoid); }
    void returnValue() { emit(Op::returnvalue); }

    // ---- registers --------------------------------------------------------
    // A fresh register (reuses released temporaries).
    uint32_t allocLocal();
    void freeLocal(uint32_t reg);
    // Marks a register as used (for local_count).
    void useLocal(uint32_t reg);

    // ---- state ------------------------------------------------------------
    uint32_t position() const { return static_cast<uint32_t>(code_.size()); }
    int stackDepth() const { return stack_; }
    int scopeDepth() const { return scope_; }
    bool reachable() const { return reachable_; }
    // Depths are forced, e.g. after code emitted outside the tracker.
    void setDepths(int stack, int scope);

    // Fills the body: code, max_stack, local_count, max_scope_depth
    // (init_scope_depth as already set in body plus the deepest scope) and
    // the exception table. Throws AbcError when a label is used but never
    // bound or a branch offset does not fit 24 bits.
    void finish(MethodBody& body);

private:
    struct LabelState {
        int64_t pos = -1;  // bound position
        int stack = -1;    // depths recorded at the first branch or bind
        int scope = -1;
    };
    struct Fixup {
        uint32_t at;      // position of the s24 field
        uint32_t base;    // offsets are relative to this position
        uint32_t label;
    };
    struct Handler {
        Label from, to, target;
        uint32_t excType, varName;
    };

    void put8(uint8_t b) { code_.push_back(b); }
    void putU30(uint32_t v);
    void putS24Fixup(Label l, uint32_t base);
    void applyEffect(Op op, const StackEffect& e);
    void recordDepths(Label l);
    void adjustMax();

    AbcFile& abc_;
    std::vector<uint8_t> code_;
    std::vector<LabelState> labels_;
    std::vector<Fixup> fixups_;
    std::vector<Handler> handlers_;
    std::vector<uint32_t> freeLocals_;
    uint32_t localCount_;
    int stack_ = 0;
    int scope_ = 0;
    int maxStack_ = 0;
    int maxScope_ = 0;
    bool reachable_ = true;
};

}  // namespace qelc::abc

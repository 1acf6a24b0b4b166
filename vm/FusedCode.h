// The interpreter's working copy of a method body. A few common instruction
// sequences become one instruction: the first byte of the sequence is
// replaced by a fused opcode followed by the index of its decoded operands in
// a side table, and the interpreter jumps straight to the end of the
// sequence. Everything else is the body as written, so offsets (exception
// ranges, the property cache, traces) mean the same in the copy. Only
// sequences that no branch or handler enters in the middle are fused.
// Branches to a `label` are moved past it: the label does nothing.
#pragma once

#include "vm/Atom.h"

#include <cstdint>

namespace QzGC {
class GC;
}

namespace skarvel {

class BoundSites;
class ExceptionHandlerTable;
class PoolObject;

// Opcode bytes no body uses; the interpreter alone sees them.
enum FusedOpcode : uint8_t {
    // getlocal a; push int k; if<rel>   and   getlocal a; getlocal b; if<rel>
    FOP_cmpbranch_lk = 0xF6,
    FOP_cmpbranch_ll = 0xF7,
    // push int k; if<rel>: the stack's top against a constant
    FOP_cmpbranch_k = 0xEA,
    // getlocal a; push int k; <binary op>   and   getlocal a; getlocal b; <binary op>
    FOP_arith_lk = 0xF8,
    FOP_arith_ll = 0xF9,
    // push int k; <binary op>; and the same stored into a local
    FOP_arith_k = 0xFA,
    FOP_arith_k_set = 0xEC,
    // getlocal a; getproperty name (a compile-time name)
    FOP_getlocal_getprop = 0xFB,
    // an expression of locals and number constants: + - * /, the bitwise
    // operations and the number conversions
    FOP_expr = 0xFC,
    // the same, stored into a local
    FOP_expr_set = 0xFD,
    // FOP_arith_lk and FOP_arith_ll stored into a local
    FOP_arith_lk_set = 0xE6,
    FOP_arith_ll_set = 0xE7,
    // A loop's jump back to its test (a FOP_cmpbranch_lk or _ll), and the
    // same after an int increment or decrement of a local: the test is
    // worked out here and the jump goes straight to where it leads.
    FOP_loop = 0xE8,
    FOP_loop_inc = 0xE9,
    // The fused operations above for add, subtract, multiply and bitand,
    // one opcode per operation: a local and a local or a constant, pushed or
    // stored; the stack's top and a constant, left there or stored.
    FOP_add_l = 0xB6,
    FOP_subtract_l,
    FOP_multiply_l,
    FOP_bitand_l,
    FOP_add_l_set,
    FOP_subtract_l_set,
    FOP_multiply_l_set,
    FOP_bitand_l_set,
    FOP_add_k = 0xC8,
    FOP_subtract_k,
    FOP_multiply_k,
    FOP_bitand_k,
    FOP_add_k_set,
    FOP_subtract_k_set,
    FOP_multiply_k_set,
    FOP_bitand_k_set,
};

// What one item of an expression does when it is worked out in doubles.
enum ExprStep : uint8_t {
    kStepLocal,
    kStepConstant,
    kStepAdd,
    kStepSubtract,
    kStepMultiply,
    kStepDivide,
    kStepBitAnd,
    kStepBitOr,
    kStepBitXor,
    kStepLeftShift,
    kStepRightShift,
    kStepUnsignedRightShift,
    kStepToInt,
    kStepToUint,
    kStepToNumber,
    // An arithmetic step (add, subtract, multiply, divide, in that order)
    // folded with its leaves: the top of the stack with a local or a
    // constant, or a new value from two leaves.
    kStepArithLocal,
    kStepArithConstant = kStepArithLocal + 4,
    kStepArithLocalLocal = kStepArithConstant + 4,
    kStepArithLocalConstant = kStepArithLocalLocal + 4,
    kStepArithConstantLocal = kStepArithLocalConstant + 4,
    kStepEnd = kStepArithConstantLocal + 4, // follows the last step of every expression
};

// One step of a fused expression, in postfix order.
struct ExprItem {
    enum Kind : uint8_t { kLocal, kInt, kDouble, kOp, kUnary };
    Kind kind;
    uint8_t op;     // kOp: a binary operation; kUnary: a number conversion
    ExprStep step;
    uint32_t index; // kLocal: the register; kDouble: the constant's pool index
    double value;   // kInt, kDouble: the constant
    uint32_t index2; // a folded step's second local
};

// Decoded operands of one fused sequence.
struct FusedOperands {
    Atom k;          // the int constant (an int atom)
    uint32_t a;      // first local; an expression: its first item, in bytes from the table's start
    uint32_t b;      // second local, the multiname index, or the item count
    uint32_t steps;  // an expression: the first of its steps in doubles, in bytes from the table's start
    uint32_t next;   // offset after the sequence
    int32_t target;  // branch target offset
    uint32_t site;   // offset of the sequence's last instruction (its property cache site)
    uint32_t c;      // the local stored into, or the loop's counter
    uint32_t head;   // a loop: the offset of its test
    uint8_t opcode;  // the sequence's last opcode; a loop: its test's branch
    uint8_t form;    // 1 when `k` is the second operand, not local `b`
    uint8_t step;    // a loop with a counter: inclocal_i or declocal_i
    uint8_t outcomes; // a test on two ints: bit 0, 1, 2 set when it branches for less, equal, greater
};

// Laid out in one collected, pointer-free block: header, side table,
// expression items, code.
class alignas(8) FusedCode {
public:
    // The working copy of the `length` bytes at `code`, a body of `pool`,
    // with the sites in `bound` rewritten.
    static const FusedCode* build(QzGC::GC* gc, PoolObject* pool, const uint8_t* code, uint32_t length,
                                  const ExceptionHandlerTable* handlers, BoundSites* bound = nullptr);

    const FusedOperands* operands() const { return reinterpret_cast<const FusedOperands*>(this + 1); }
    const ExprItem* items() const { return reinterpret_cast<const ExprItem*>(operands() + count_); }
    const uint8_t* code() const { return reinterpret_cast<const uint8_t*>(items() + itemCount_); }

    // The longest expression and its deepest stack.
    static constexpr uint32_t kMaxItems = 24;
    static constexpr uint32_t kMaxDepth = 8;

private:
    FusedCode(uint32_t count, uint32_t itemCount) : count_(count), itemCount_(itemCount) {}
    uint32_t count_;
    uint32_t itemCount_;
};

// An expression's items at `offset` bytes from the side table's start.
inline const ExprItem* fusedItemsAt(const FusedOperands* table, uint32_t offset) {
    return reinterpret_cast<const ExprItem*>(reinterpret_cast<const char*>(table) + offset);
}

// Reads the side-table index that follows a fused opcode.
inline uint32_t fusedIndex(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

} // namespace skarvel

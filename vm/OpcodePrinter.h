// The shared instruction decoder and the one-line disassembly written by the
// verifier's and the interpreter's traces.
#pragma once

#include "vm/Opcodes.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

class PoolObject;
class PrintWriter;

// Decodes the instruction at `pc` and advances `pc` past its operands (the
// case table of lookupswitch is not skipped). `imm8` is the byte after the
// opcode whether or not it is an operand. Reads stop at `end`: false when the
// instruction is cut off, `pc` then is `end`.
bool readInstruction(const uint8_t*& pc, const uint8_t* end, uint32_t& imm30, int32_t& imm24, uint32_t& imm30b,
                     int32_t& imm8);
// The case count of a lookupswitch, read at `pc` (just past its default
// offset); false when cut off by `end`.
bool readCaseCount(const uint8_t*& pc, const uint8_t* end, uint32_t& count);

// The signed 24-bit branch offset at `p`.
inline int32_t readS24(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(int32_t(int8_t(p[2]))) << 16));
}

// One instruction of a body. For lookupswitch, imm24 is the default offset,
// imm30b the case count, and the case table ends the instruction.
struct DecodedInstruction {
    uint32_t offset;
    uint32_t length;
    uint8_t op;
    uint32_t imm30;
    uint32_t imm30b;
    int32_t imm24;
    int32_t imm8;
};

// Whether `in` is a getlocal, and of which register.
inline bool localOf(const DecodedInstruction& in, uint32_t& r) {
    if (in.op >= OP_getlocal0 && in.op <= OP_getlocal3) {
        r = uint32_t(in.op - OP_getlocal0);
        return true;
    }
    if (in.op == OP_getlocal) {
        r = in.imm30;
        return true;
    }
    return false;
}

// Calls `f` with each instruction of the `length` bytes at `code`, front to
// back; the walk stops at bytes that do not decode (dead code may hold any).
template <typename F>
void forEachInstruction(const uint8_t* code, uint32_t length, F f) {
    const uint8_t* end = code + length;
    for (const uint8_t* p = code; p < end;) {
        DecodedInstruction in{};
        in.offset = uint32_t(p - code);
        in.op = *p;
        if (!isValidOpcode(in.op))
            return;
        const uint8_t* q = p;
        if (!readInstruction(q, end, in.imm30, in.imm24, in.imm30b, in.imm8))
            return;
        if (in.op == OP_lookupswitch) {
            if (!readCaseCount(q, end, in.imm30b))
                return;
            uint64_t tableBytes = (uint64_t(in.imm30b) + 1) * 3;
            if (uint64_t(end - q) < tableBytes)
                return;
            q += tableBytes;
        }
        in.length = uint32_t(q - p);
        f(in);
        p = q;
    }
}

// Writes the instruction at `pc` (its opcode byte) as name and operands; `off`
// is its offset in the method body, used for branch targets. `pool` may be
// null: every pool reference then prints as invalid.
void printOpcode(PrintWriter& out, const uint8_t* pc, const uint8_t* codeEnd, AbcOpcode opcode, ptrdiff_t off,
                 PoolObject* pool);

// The written form of multiname `index` of `pool`, or "invalid multiname index N".
void printMultinameIndex(PrintWriter& out, uint32_t index, PoolObject* pool);

} // namespace skarvel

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

// Writes the instruction at `pc` (its opcode byte) as name and operands; `off`
// is its offset in the method body, used for branch targets. `pool` may be
// null: every pool reference then prints as invalid.
void printOpcode(PrintWriter& out, const uint8_t* pc, const uint8_t* codeEnd, AbcOpcode opcode, ptrdiff_t off,
                 PoolObject* pool);

// The written form of multiname `index` of `pool`, or "invalid multiname index N".
void printMultinameIndex(PrintWriter& out, uint32_t index, PoolObject* pool);

} // namespace skarvel

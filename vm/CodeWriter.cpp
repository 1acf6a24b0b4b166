/*
 * Default handlers that hand their arguments, unaltered and in the same order, to the same method
 * of `next`. A subclass therefore overrides just the events it needs, and has to call the base
 * version or `next` itself if the writers behind it are to see them. No handler tests `next`, so
 * events may only be sent into a chain whose last writer overrides them all, as NullWriter does.
 */
#include "vm/CodeWriter.h"

namespace skarvel {

void CodeWriter::write(FrameState* state, const uint8_t* pc, int32_t opcode, Traits* type) {
    next->write(state, pc, opcode, type);
}
void CodeWriter::writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) {
    next->writeOp1(state, pc, opcode, operand, type);
}
void CodeWriter::writeOp2(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, uint32_t operand2,
                          Traits* type) {
    next->writeOp2(state, pc, opcode, operand, operand2, type);
}
void CodeWriter::writeMethodCall(FrameState* state, const uint8_t* pc, int32_t opcode, MethodInfo* method,
                                 uint32_t dispId, uint32_t argc, Traits* type) {
    next->writeMethodCall(state, pc, opcode, method, dispId, argc, type);
}
void CodeWriter::writeNip(FrameState* state, const uint8_t* pc, uint32_t count) { next->writeNip(state, pc, count); }
void CodeWriter::writeCheckNull(FrameState* state, uint32_t index) { next->writeCheckNull(state, index); }
void CodeWriter::writeCoerce(FrameState* state, uint32_t index, Traits* type) { next->writeCoerce(state, index, type); }
void CodeWriter::writeReserved1(FrameState* state, uint32_t index) { next->writeReserved1(state, index); }
void CodeWriter::writeReserved2(FrameState* state, uint32_t index) { next->writeReserved2(state, index); }
void CodeWriter::writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* verifier) {
    next->writePrologue(state, codeStart, verifier);
}
void CodeWriter::writeEpilogue(FrameState* state) { next->writeEpilogue(state); }
void CodeWriter::writeBlockStart(FrameState* state) { next->writeBlockStart(state); }
void CodeWriter::writeOpcodeVerified(FrameState* state, const uint8_t* pc, int32_t opcode) {
    next->writeOpcodeVerified(state, pc, opcode);
}
void CodeWriter::writeInstructionStart(FrameState* state, const uint8_t* pc) { next->writeInstructionStart(state, pc); }
// Takes the same path as the other events: one call on the first writer reaches the whole chain,
// provided that each override on the way passes it on.
void CodeWriter::cleanup() { next->cleanup(); }

} // namespace skarvel

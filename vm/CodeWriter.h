// The chain through which the verifier reports what it has verified: each
// writer sees every event and passes it to the next one. The base class
// forwards unchanged; the null writer ends a chain and ignores everything.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class CodeWriter {
public:
    explicit CodeWriter(CodeWriter* next = nullptr) : next(next) {}
    virtual ~CodeWriter() = default;
    CodeWriter(const CodeWriter&) = delete;
    CodeWriter& operator=(const CodeWriter&) = delete;

    // An instruction without operands, with its result type.
    virtual void write(FrameState* state, const uint8_t* pc, int32_t opcode, Traits* type);
    virtual void writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type);
    virtual void writeOp2(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, uint32_t operand2,
                          Traits* type);
    // An early-bound call of `method` through dispatch id `dispId`.
    virtual void writeMethodCall(FrameState* state, const uint8_t* pc, int32_t opcode, MethodInfo* method,
                                 uint32_t dispId, uint32_t argc, Traits* type);
    // `count` entries below the top of the stack are dropped.
    virtual void writeNip(FrameState* state, const uint8_t* pc, uint32_t count);
    // `index` is a frame index (locals, then scopes, then stack).
    virtual void writeCheckNull(FrameState* state, uint32_t index);
    virtual void writeCoerce(FrameState* state, uint32_t index, Traits* type);
    // Two further events of the interface; no rule of this verifier emits them.
    virtual void writeReserved1(FrameState* state, uint32_t index);
    virtual void writeReserved2(FrameState* state, uint32_t index);
    virtual void writePrologue(FrameState* state, const uint8_t* codeStart, Verifier* verifier);
    virtual void writeEpilogue(FrameState* state);
    virtual void writeBlockStart(FrameState* state);
    virtual void writeOpcodeVerified(FrameState* state, const uint8_t* pc, int32_t opcode);
    virtual void writeInstructionStart(FrameState* state, const uint8_t* pc);
    virtual void cleanup();

    CodeWriter* next;
};

class NullWriter final : public CodeWriter {
public:
    NullWriter() : CodeWriter(nullptr) {}
    void write(FrameState*, const uint8_t*, int32_t, Traits*) override {}
    void writeOp1(FrameState*, const uint8_t*, int32_t, uint32_t, Traits*) override {}
    void writeOp2(FrameState*, const uint8_t*, int32_t, uint32_t, uint32_t, Traits*) override {}
    void writeMethodCall(FrameState*, const uint8_t*, int32_t, MethodInfo*, uint32_t, uint32_t, Traits*) override {}
    void writeNip(FrameState*, const uint8_t*, uint32_t) override {}
    void writeCheckNull(FrameState*, uint32_t) override {}
    void writeCoerce(FrameState*, uint32_t, Traits*) override {}
    void writeReserved1(FrameState*, uint32_t) override {}
    void writeReserved2(FrameState*, uint32_t) override {}
    void writePrologue(FrameState*, const uint8_t*, Verifier*) override {}
    void writeEpilogue(FrameState*) override {}
    void writeBlockStart(FrameState*) override {}
    void writeOpcodeVerified(FrameState*, const uint8_t*, int32_t) override {}
    void writeInstructionStart(FrameState*, const uint8_t*) override {}
    void cleanup() override {}
};

} // namespace skarvel

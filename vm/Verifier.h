// The bytecode verifier: an abstract interpreter over a method's basic
// blocks. A type-checking pass iterates until the blocks' entry states stop
// changing; an emit pass then walks the blocks in address order and reports
// every instruction, with the proven types, to a code writer.
#pragma once

#include "vm/FrameState.h"
#include "vm/Multiname.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class Verifier {
public:
    Verifier(MethodInfo* info, MethodSignature* ms, Toplevel* toplevel, AbcEnv* abcEnv, bool secondTry = false);
    virtual ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // What code writers ask about the method being verified.
    virtual const uint8_t* tryFrom() const { return tryFrom_; }
    virtual const uint8_t* tryTo() const { return tryTo_; }
    virtual bool hasFrameState(const uint8_t* pc) const;
    virtual int32_t blockCount() const { return blockCount_; }
    virtual bool handlersReachable() const { return handlersReachable_; }
    virtual FrameState* getFrameState(const uint8_t* pc) const;

    // Runs both passes; returns normally or throws a VerifyError.
    void verify(CodeWriter* writer);

    [[noreturn]] void verifyFailed(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    // Merge of two static types (null is "*").
    Traits* findCommonBase(Traits* a, Traits* b) const;

    // ---- used by the instruction rules (VerifierRules.cpp) ----------------------------
    void checkTarget(const uint8_t* from, const uint8_t* to, bool isExceptionEdge = false);
    bool mergeState(FrameState* target);
    const uint8_t* verifyBlock(const uint8_t* start);
    void checkStack(int32_t pop, int32_t push);
    void checkLocal(int32_t index);
    void checkTypeExactly(Traits* type, int32_t depth);
    void checkStringIndex(uint32_t index);
    void checkMultinameIndex(uint32_t index);
    void checkMethodIndex(uint32_t index);
    void checkClassIndex(uint32_t index);
    void checkCpoolIndex(uint32_t index, uint32_t count);
    void checkCallArgs(MethodInfo* m, int32_t argc);
    Traits* resolveTypeName(uint32_t index);

    MethodInfo* const info;
    MethodSignature* const ms;
    PoolObject* const pool;
    Toplevel* const toplevel;
    AbcEnv* const abcEnv;
    AvmCore* const core;
    const ScopeTypeChain* declaringScope;

private:
    friend class VerifierRules;
    struct BlockTable;

    void parseExceptionHandlers();
    void buildEntryState(FrameState* state);
    void verifyPass(bool emitPass);
    FrameState* newFrameState(int32_t pc);
    FrameState* findBlock(int32_t pc) const;
    FrameState* highestBlockBelow(int32_t pc) const;
    void insertBlock(FrameState* state);
    void freeBlocks();

    // Tracing (only when verbose is on for this method).
    void traceLine(const char* text);
    void traceState(const char* label, const FrameState* state);
    void traceInstruction(const uint8_t* pc);
    void traceOuterScope();
    void printType(PrintWriter& out, const FrameValue& v) const;

    const uint8_t* codeStart_ = nullptr;
    int32_t codeLength_ = 0;
    int32_t maxStack_ = 0;
    int32_t localCount_ = 0;
    int32_t maxScope_ = 0;
    int32_t frameSize_ = 0;
    const uint8_t* tryFrom_ = nullptr;
    const uint8_t* tryTo_ = nullptr;
    BlockTable* blocks_ = nullptr;
    int32_t blockCount_ = 0;
    FrameState* state_ = nullptr;
    FrameState* worklist_ = nullptr;
    CodeWriter* writer_ = nullptr;
    bool emitPass_ = false;
    bool handlersReachable_ = false;
    bool verbose_ = false;
    bool secondTry_ = false;
};

} // namespace skarvel

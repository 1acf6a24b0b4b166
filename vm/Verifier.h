// The bytecode verifier: an abstract interpreter over a method's basic
// blocks. A type-checking pass iterates until the blocks' entry states stop
// changing; an emit pass then walks the blocks in address order and reports
// every instruction, with the proven types, to a code writer.
#pragma once

#include "vm/Binding.h"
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
    // A class or script initialiser (it runs once) whose body has no branch:
    // each of its instructions runs once.
    bool runsOnceStraight() const { return runsOnceStraight_; }

    // Runs both passes; returns normally or throws a VerifyError.
    void verify(CodeWriter* writer);

    [[noreturn]] void verifyFailed(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    // Merge of two static types (null is "*").
    Traits* findCommonBase(Traits* a, Traits* b) const;

    // ---- used by the instruction rules (VerifierRules.cpp) ----------------------------
    void checkTarget(const uint8_t* from, const uint8_t* to, bool isExceptionEdge = false);
    bool mergeState(FrameState* target);
    // Verifies from `start` to the end of its block; returns the end.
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
    struct BlockTable;
    // One decoded instruction.
    struct Insn {
        const uint8_t* pc;
        const uint8_t* next;
        uint32_t opcode;
        uint32_t imm30;  // first u30 operand (or byte operand)
        uint32_t imm30b; // second u30 operand
        int32_t imm24;   // branch offset
        int32_t imm8;    // pushbyte, getscopeobject, debug kind
    };

    void decode(const uint8_t* pc, Insn& in);
    uint32_t readU30(const uint8_t*& p, bool checkRange = true);
    int32_t readS24(const uint8_t*& p);
    void parseExceptionHandlers();
    bool straightLine() const;
    void buildEntryState(FrameState* state);
    void verifyPass(bool emitPass);
    void exceptionEdges(int32_t offset);
    FrameState* newFrameState(int32_t pc);
    FrameState* findBlock(int32_t pc) const;
    FrameState* highestBlockBelow(int32_t pc) const;
    void insertBlock(FrameState* state);
    void pushWork(FrameState* s);
    void freeBlocks();
    int32_t offsetOf(const uint8_t* pc) const { return int32_t(pc - codeStart_); }

    // ---- instruction rules (VerifierRules.cpp) ------------------------------------------
    // False when the instruction ends the block.
    bool verifyInstruction(const Insn& in);
    void coerce(int32_t index, Traits* type);
    void coerceTop(int32_t depth, Traits* type) { coerce(state_->sp() - depth, type); }
    void checkNull(int32_t index);
    void readMultiname(uint32_t index, Multiname& mn);
    static int32_t runtimeParts(const Multiname& mn) { return (mn.isRtns() ? 1 : 0) + (mn.isRtname() ? 1 : 0); }
    void checkRuntimeParts(const Multiname& mn, int32_t depth = 0);
    void checkAttribute(const Multiname& mn, uint32_t opcode);
    Binding lookupBinding(Traits* t, const Multiname& mn) const;
    Traits* slotType(Traits* t, Binding b) const;
    MethodInfo* methodFor(Traits* t, uint32_t dispId) const;
    Traits* readBinding(Traits* t, Binding b);
    bool isVectorNumericAccess(Traits* receiver, const Multiname& mn, Traits*& elementType) const;
    void emitGetProperty(const Insn& in, const Multiname& mn, int32_t index);
    void emitSetProperty(const Insn& in, const Multiname& mn, int32_t index, bool init);
    void emitCallProperty(const Insn& in, const Multiname& mn, uint32_t argc);
    bool tryEarlyCall(const Insn& in, Traits* receiver, const Multiname& mn, Binding b, uint32_t argc);
    void emitFindProperty(const Insn& in, const Multiname& mn, bool strict, bool lex);
    void emitSlotAccess(const Insn& in, Traits* t, uint32_t slotId, bool set, int32_t valueIndex);
    Traits* baseClassOf();
    bool isSimpleName(const Multiname& mn) const;
    Traits* scriptGlobalType(const Multiname& mn, MethodInfo** script) const;
    Traits* resolvedBuiltin(Traits* t) const;
    Traits* globalScopeType();
    static bool isMachineType(const Traits* t);
    String* typeName(Traits* t);
    String* methodName(MethodInfo* m);
    String* intString(int32_t v);

    // Tracing (only when verbose is on for this method). The trace of a failed
    // verification goes to a bounded buffer instead of the console.
    class TraceBuffer;
    PrintWriter& console();
    bool traceCut();
    TraceBuffer* traceBuffer_ = nullptr;
    PrintWriter* traceWriter_ = nullptr;
    void traceState(const char* label, int32_t offset, const FrameState* state);
    void traceInstruction(const Insn& in);
    void traceOuterScope();
    void printType(PrintWriter& out, const FrameValue& v) const;
    void printTypeName(PrintWriter& out, Traits* t) const;

    BuiltinTraits* builtins_;
    const uint8_t* codeStart_ = nullptr;
    const uint8_t* codeEnd_ = nullptr;
    int32_t codeLength_ = 0;
    int32_t maxStack_ = 0;
    int32_t localCount_ = 0;
    int32_t maxScope_ = 0;
    int32_t frameSize_ = 0;
    const uint8_t* tryFrom_ = nullptr;
    const uint8_t* tryTo_ = nullptr;
    ExceptionHandlerTable* handlers_ = nullptr;
    BlockTable* blocks_ = nullptr;
    int32_t blockCount_ = 0;
    FrameState* state_ = nullptr;
    FrameState* worklist_ = nullptr;
    CodeWriter* writer_ = nullptr;
    bool emitPass_ = false;
    bool handlersReachable_ = false;
    bool verbose_ = false;
    bool secondTry_ = false;
    bool runsOnceStraight_ = false;
};

} // namespace skarvel

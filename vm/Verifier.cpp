/*
 * Type-checks a method body's bytecode and drives a CodeWriter with the checked instructions.
 * verify() reads the body header and the handler table, then normally makes two passes: the first
 * follows control flow through a worklist and merges types at block entries until nothing changes,
 * the second walks the finished blocks in address order and feeds the real writer. Both passes
 * modify the one working frame `state_`, while `blocks_` keeps the entry state of each block.
 * Errors leave through verifyFailed(), which can repeat the whole run with tracing before it
 * throws.
 */
#include "vm/Verifier.h"

#include "gc/SystemAlloc.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/CodeWriter.h"
#include "vm/Exception.h"
#include "vm/ExecutionManager.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/OpcodePrinter.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/ScopeChain.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace skarvel {

namespace {

constexpr uint32_t kVerboseVerify = 0x20000000;
constexpr uint64_t kMaxU30 = 0x3FFFFFFF;
constexpr uint32_t kMaxHandlers = 214748365;
constexpr int32_t kStackPrintLimit = 20;

// A variable-length integer of at most five bytes; false when it runs past `end`.
bool readVarint(const uint8_t*& p, const uint8_t* end, uint64_t& out) {
    // Low seven bits come first: the bytes AC 02 give 0x2C + (2 << 7) = 300. The fifth byte can
    // lift the value to 35 bits, hence the 64-bit type; callers that need a limit test it
    // themselves. On failure `out` is not written.
    uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        value |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    out = value;
    return true;
}

} // namespace

// Block states sorted by address.
struct Verifier::BlockTable {
    BlockTable() {
        pcs.reserve(64);
        states.reserve(64);
    }
    // Entry i of `pcs` belongs to entry i of `states`. The states are held by pointer, so they
    // keep their addresses when the vectors grow and the worklist links between them stay valid.
    std::vector<int32_t> pcs;
    std::vector<FrameState*> states;
};

// The initializers read members set earlier in the list, so `pool` has to be declared before
// `core`, and `core` before `builtins_`.
Verifier::Verifier(MethodInfo* info, MethodSignature* ms, Toplevel* toplevel, AbcEnv* abcEnv, bool secondTry)
    : info(info), ms(ms), pool(info->pool()), toplevel(toplevel), abcEnv(abcEnv), core(pool->core),
      declaringScope(info->declaringScope()), builtins_(core->traits), secondTry_(secondTry) {
    verbose_ = secondTry || ExecutionManager::isVerbose(core, kVerboseVerify, info);
    pool->precomputedMultinames();
}

Verifier::~Verifier() {
    freeBlocks();
    if (state_)
        FrameState::destroy(state_);
}

// The worklist is threaded through the same states, so it is reset along with them. `state_` is
// not in the table and lives until the destructor. Calling this twice does nothing the second
// time.
void Verifier::freeBlocks() {
    if (!blocks_)
        return;
    for (FrameState* s : blocks_->states)
        FrameState::destroy(s);
    delete blocks_;
    blocks_ = nullptr;
    blockCount_ = 0;
    worklist_ = nullptr;
}

bool Verifier::hasFrameState(const uint8_t* pc) const { return findBlock(offsetOf(pc)) != nullptr; }

// Null when no block starts at `pc`. The pointer is good only until verify() ends, because
// freeBlocks() destroys the states.
FrameState* Verifier::getFrameState(const uint8_t* pc) const { return findBlock(offsetOf(pc)); }

FrameState* Verifier::findBlock(int32_t pc) const {
    if (!blocks_)
        return nullptr;
    // The binary search relies on `pcs` being sorted, which insertBlock() maintains.
    auto it = std::lower_bound(blocks_->pcs.begin(), blocks_->pcs.end(), pc);
    if (it == blocks_->pcs.end() || *it != pc)
        return nullptr;
    return blocks_->states[size_t(it - blocks_->pcs.begin())];
}

// Strictly below: with blocks at 0, 12 and 30, asking for 30 gives the block at 12 and asking for
// 0 gives null.
FrameState* Verifier::highestBlockBelow(int32_t pc) const {
    if (!blocks_)
        return nullptr;
    auto it = std::lower_bound(blocks_->pcs.begin(), blocks_->pcs.end(), pc);
    if (it == blocks_->pcs.begin())
        return nullptr;
    return blocks_->states[size_t(it - blocks_->pcs.begin()) - 1];
}

// The caller must have found no block at s->pc, since a duplicate is not detected here. The table
// owns the state from now on.
void Verifier::insertBlock(FrameState* s) {
    if (!blocks_)
        blocks_ = new BlockTable();
    auto it = std::lower_bound(blocks_->pcs.begin(), blocks_->pcs.end(), s->pc);
    // Taken before the insertion below, which invalidates `it`.
    size_t at = size_t(it - blocks_->pcs.begin());
    blocks_->pcs.insert(it, s->pc);
    blocks_->states.insert(blocks_->states.begin() + ptrdiff_t(at), s);
    blockCount_++;
}

// One array holds the locals, then the scope stack, then the operand stack. With 3 locals, 2
// scopes and 4 stack slots, scopes start at 3, the stack at 5, and the frame size is 9.
FrameState* Verifier::newFrameState(int32_t pc) {
    FrameState* s = FrameState::create(frameSize_, localCount_, localCount_ + maxScope_, info);
    s->pc = pc;
    return s;
}

// Takes the state to the front of the list. It must not be pending already: relinking a queued
// state would overwrite its `next` and lose or loop part of the list.
void Verifier::pushWork(FrameState* s) {
    s->pending = true;
    s->next = worklist_;
    worklist_ = s;
}

// ---- errors ----------------------------------------------------------------------------------

String* Verifier::intString(int32_t v) { return core->intToString(v); }

// Null traits mean the untyped `*`. The string is built on the spot if the core's own constant is
// not set.
String* Verifier::typeName(Traits* t) {
    if (!t)
        return core->kAsterisk ? core->kAsterisk : core->newConstantStringLatin1("*");
    return core->formatTypeName(t);
}

String* Verifier::methodName(MethodInfo* m) { return core->methodToString(m); }

// The text of a failed verification's trace: kept in memory up to a bound
// and written to the console at once (a method with many locals writes
// megabytes in tiny pieces otherwise).
class Verifier::TraceBuffer : public OutputStream {
public:
    static constexpr size_t kLimit = 256 * 1024;
    void write(const char* s) override { write(s, std::strlen(s)); }
    void write(const void* bytes, size_t count) override {
        // Cannot wrap, since the text never grows past kLimit. With 10 bytes of room and 30
        // offered, the first 10 are kept and `cut` stays set from then on.
        size_t room = kLimit - text.size();
        if (count > room) {
            count = room;
            cut = true;
        }
        text.append(static_cast<const char*>(bytes), count);
    }
    std::string text;
    bool cut = false;
};

// Besides reporting a full buffer it switches tracing off, so the rest of the run no longer spends
// time on text that would be dropped.
bool Verifier::traceCut() {
    if (!traceBuffer_ || !traceBuffer_->cut)
        return false;
    verbose_ = false;
    return true;
}

// Must not return: callers such as readU30() go on to use values that are unset after a failure.
void Verifier::verifyFailed(int32_t errorId, String* a1, String* a2, String* a3) {
    // The repeated run has secondTry_ set, so its own failure skips this part and there is no
    // further nesting. A run that was already tracing has shown its path and is not repeated.
    if (!secondTry_ && !verbose_) {
        // Run again with tracing on, so the console shows how the state got here.
        Verifier again(info, ms, toplevel, abcEnv, true);
        TraceBuffer buffer;
        PrintWriter writer(&buffer);
        again.traceBuffer_ = &buffer;
        again.traceWriter_ = &writer;
        // The repeat is wanted for its trace alone, so its output is discarded and whatever it
        // throws is swallowed here. The error is then raised from this verifier, with the original
        // arguments.
        NullWriter nullWriter;
        ExceptionFrame ef;
        ef.beginTry(core);
        try {
            again.verify(&nullWriter);
            ef.endTry();
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
        } catch (const AbcLoadError&) {
            ef.endTry();
        }
        PrintWriter& out = core->console();
        out.writeN(buffer.text.data(), buffer.text.size());
        if (buffer.cut)
            out.write("\n... (trace cut at ").writeUInt(uint32_t(TraceBuffer::kLimit)).write(" bytes)\n");
    }
    if (!toplevel) {
        // No toplevel to throw through (as when loading the built-in blocks).
        Utf8String message(core->formatErrorMessageV(errorId, a1, a2, a3));
        throw AbcLoadError(errorId, message.c_str());
    }
    toplevel->throwVerifyError(errorId, a1, a2, a3);
}

// ---- decoding ----------------------------------------------------------------------------------

uint32_t Verifier::readU30(const uint8_t*& p, bool checkRange) {
    // `checkRange` is false for pushshort only; the value is then simply cut to its low 32 bits.
    uint64_t value;
    if (!readVarint(p, codeEnd_, value))
        verifyFailed(1012);
    if (checkRange && value > kMaxU30)
        verifyFailed(1107);
    return uint32_t(value);
}

int32_t Verifier::readS24(const uint8_t*& p) {
    // Compares the bytes left instead of computing p + 3, which could point beyond the buffer.
    if (codeEnd_ - p < 3)
        verifyFailed(1012);
    int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
    p += 3;
    // Shifting up and back copies bit 23 into the top byte: FE FF FF is read as 0x00FFFFFE and
    // becomes -2.
    return (v << 8) >> 8;
}

// The caller has checked that the opcode is valid. Operands not used by the instruction stay zero,
// and `next` ends up at the first byte after all operands.
void Verifier::decode(const uint8_t* pc, Insn& in) {
    in.pc = pc;
    in.opcode = *pc;
    in.imm30 = in.imm30b = 0;
    in.imm24 = in.imm8 = 0;
    const uint8_t* p = pc + 1;
    const OpcodeInfo& oi = opcodeInfo[in.opcode];
    auto byte = [&]() -> int32_t {
        if (p >= codeEnd_)
            verifyFailed(1012);
        return *p++;
    };
    switch (in.opcode) {
    case OP_pushbyte:
        // Sign-extended, so the byte FF is -1. The scope index of getscopeobject below is not, so
        // there FF is 255.
        in.imm8 = int8_t(byte());
        break;
    case OP_getscopeobject:
        in.imm8 = byte();
        in.imm30 = uint32_t(in.imm8);
        break;
    case OP_debug:
        in.imm8 = byte();
        in.imm30 = readU30(p);
        // This byte is stepped over and its value dropped; it sits between the two stored numbers.
        byte();
        in.imm30b = readU30(p);
        break;
    case OP_pushshort:
        // A negative short may be encoded as a full 32-bit value: -1 as FF FF FF FF 0F, which is
        // 0xFFFFFFFF and would fail the 30-bit limit.
        in.imm30 = readU30(p, false);
        break;
    case OP_lookupswitch: {
        in.imm24 = readS24(p);
        in.imm30 = readU30(p);
        // The case table: count + 1 offsets of 3 bytes.
        uint64_t tableBytes = (uint64_t(in.imm30) + 1) * 3;
        // Checked before `p` moves. A count of 2 means three offsets, so 9 bytes must be left.
        if (uint64_t(codeEnd_ - p) < tableBytes)
            verifyFailed(1012);
        p += tableBytes;
        break;
    }
    default:
        // The branch opcodes are one contiguous range, each with a 24-bit offset; the same range
        // test is used in straightLine().
        if (in.opcode >= OP_ifnlt && in.opcode <= OP_ifstrictne) {
            in.imm24 = readS24(p);
        } else if (oi.operandCount >= 1) {
            in.imm30 = readU30(p);
            if (oi.operandCount >= 2)
                in.imm30b = readU30(p);
        }
        break;
    }
    in.next = p;
}

// Whether the code runs from its start to a return or throw without a branch,
// a label or an invalid or cut instruction on the way (without raising: the
// passes report those).
bool Verifier::straightLine() const {
    // The operand sizes used here have to match decode(), or the walk would lose its place. False
    // is the cautious answer, because it keeps the type-checking pass.
    const uint8_t* p = codeStart_;
    auto u30 = [&]() {
        uint64_t value;
        // An oversized number gives false, which leaves it to decode() to raise the error.
        return readVarint(p, codeEnd_, value) && value <= kMaxU30;
    };
    while (p < codeEnd_) {
        uint32_t op = *p++;
        if (!isValidOpcode(op) || op == OP_label || op == OP_lookupswitch || (op >= OP_ifnlt && op <= OP_ifstrictne))
            return false;
        if (op == OP_returnvoid || op == OP_returnvalue || op == OP_throw)
            return true;
        switch (op) {
        case OP_pushbyte:
        case OP_getscopeobject:
            p++;
            break;
        case OP_debug:
            p++;
            if (!u30() || p >= codeEnd_)
                return false;
            p++;
            if (!u30())
                return false;
            break;
        case OP_pushshort: {
            uint64_t value;
            if (!readVarint(p, codeEnd_, value))
                return false;
            break;
        }
        default:
            for (int i = 0; i < opcodeInfo[op].operandCount && i < 2; i++) {
                if (!u30())
                    return false;
            }
            break;
        }
    }
    return false;
}

// ---- the driver ------------------------------------------------------------------------------

void Verifier::verify(CodeWriter* writer) {
    // Declared at function level so that the entry, when a sampler exists, covers both passes.
    CallStackEntry sampleEntry;
    if (core->sampler)
        sampleEntry.initFake(core, core->internConstantStringLatin1("[verify]"));

    if (!info->hasMethodBody() || !info->abcBodyPos())
        verifyFailed(1001, methodName(info));
    if (!info->hasDeclarer())
        verifyFailed(1039);

    const uint8_t* pos = info->abcBodyPos();
    const uint8_t* abcEnd = methodBodyEnd(pos, pool->abcEnd());
    auto u30 = [&]() -> uint64_t {
        uint64_t value;
        if (!readVarint(pos, abcEnd, value))
            verifyFailed(1107);
        return value;
    };
    // These declarations are evaluated left to right, which matches the order of the fields in the
    // body header.
    uint64_t maxStack = u30(), localCount = u30(), initScope = u30(), maxScopeDepth = u30();
    uint64_t codeLength = u30();
    if (maxStack > kMaxU30 || localCount > kMaxU30 || maxScopeDepth > kMaxU30 || codeLength > kMaxU30)
        verifyFailed(1107);
    // The header gives absolute depths, and only the scopes pushed by this method need slots: a
    // maximum of 10 with an initial depth of 8 leaves 2.
    int64_t maxScope = int64_t(maxScopeDepth) - int64_t(initScope);
    if (maxScope < 0)
        maxScope = 0;
    // Each term is bounded by now, so the sum cannot wrap, and the limit keeps frameSize_ and
    // every slot index well inside int32_t.
    if (uint64_t(maxStack + localCount + uint64_t(maxScope)) > 0x0FFFFFFF)
        verifyFailed(1107);
    if (uint64_t(abcEnd - pos) < codeLength)
        verifyFailed(1107);
    maxStack_ = int32_t(maxStack);
    localCount_ = int32_t(localCount);
    maxScope_ = int32_t(maxScope);
    frameSize_ = maxStack_ + localCount_ + maxScope_;
    codeStart_ = pos;
    codeLength_ = int32_t(codeLength);
    codeEnd_ = codeStart_ + codeLength_;
    writer_ = writer;

    // Remembers the setting, because the first pass may run silently while the emit pass still
    // traces.
    bool traceAll = verbose_;
    if (verbose_ && core->traceEmitPassOnly && !secondTry_)
        verbose_ = false;
    if (verbose_) {
        console().write("\ntypecheck ");
        info->print(console());
        console().write("\n");
    }

    parseExceptionHandlers();
    traceOuterScope();

    // Type-checking pass: it finds the blocks and their entry states. Built-in
    // code that runs straight through without handlers (the start-up scripts)
    // has none, so the emit pass alone sees and checks the same states. Traced
    // runs keep both passes.
    const TraitsPosType declarer = info->isInitializer() ? info->declaringTraits()->getPosType() : TRAITSTYPE_INSTANCE;
    const bool runsOnce = declarer == TRAITSTYPE_CLASS || declarer == TRAITSTYPE_SCRIPT;
    // The scan is made only for code that could profit: run-once initializers of classes and
    // scripts, or built-in code without handlers.
    const bool straight = (runsOnce || (pool->isBuiltin && !handlers_)) && straightLine();
    runsOnceStraight_ = runsOnce && straight;
    // Code outside the built-in pool takes the type-checking pass even when it is straight; there
    // `straight` only feeds runsOnceStraight_.
    if (traceAll || !pool->isBuiltin || handlers_ || !straight) {
        NullWriter nullWriter;
        writer_ = &nullWriter;
        verifyPass(false);
    }

    // Emit pass.
    verbose_ = traceAll;
    writer_ = writer;
    if (verbose_) {
        console().write("\nverify ");
        info->print(console());
        console().write("\n");
    }
    verifyPass(true);

    // The block states are released only after the writer has finished.
    writer_->cleanup();
    freeBlocks();
}

void Verifier::verifyPass(bool emitPass) {
    emitPass_ = emitPass;
    // Created once and shared by both passes; buildEntryState() resets its contents at the start
    // of each.
    if (!state_)
        state_ = newFrameState(0);
    buildEntryState(state_);
    if (verbose_)
        traceState("entry", 0, state_);
    writer_->writePrologue(state_, codeStart_, this);

    if (!emitPass) {
        // A leading label starts a block of its own, so that later backward branches can merge
        // into it. Passing the address before it as the source makes this a forward edge, which
        // creates the block and queues it.
        if (codeLength_ > 0 && codeStart_[0] == OP_label)
            checkTarget(codeStart_ - 1, codeStart_);
        else
            verifyBlock(codeStart_);
        while (worklist_) {
            FrameState* s = worklist_;
            worklist_ = s->next;
            s->next = nullptr;
            // Cleared before the block is walked, so that a loop back to this same block can queue
            // it again.
            s->pending = false;
            // The walk changes a copy; `s` keeps the entry state for later merges and for the emit
            // pass.
            state_->init(s);
            state_->pc = s->pc;
            if (verbose_)
                traceState("B", s->pc, state_);
            verifyBlock(codeStart_ + s->pc);
        }
    } else {
        const uint8_t* end = codeStart_;
        // A block at offset 0 is handled by the loop below; walking it here as well would emit it
        // twice.
        if (!findBlock(0))
            end = verifyBlock(codeStart_);
        if (blocks_) {
            // Blocks may be added while iterating (never in this pass, but keep indices stable).
            for (size_t i = 0; i < blocks_->states.size(); i++) {
                FrameState* s = blocks_->states[i];
                // The previous walk ended at `end`, so a block starting earlier lies inside an
                // instruction that was already consumed, meaning a branch into the middle of an
                // instruction.
                if (codeStart_ + s->pc < end)
                    verifyFailed(1021);
                state_->init(s);
                state_->pc = s->pc;
                if (verbose_)
                    traceState("B", s->pc, state_);
                end = verifyBlock(codeStart_ + s->pc);
            }
        }
    }
    writer_->writeEpilogue(state_);
}

void Verifier::buildEntryState(FrameState* s) {
    int32_t paramCount = ms->param_count();
    // Local 0 is the receiver, so a method with 2 parameters needs at least 3 locals.
    if (localCount_ < paramCount + 1)
        verifyFailed(1107);
    if (!declaringScope && !info->isInitializer())
        verifyFailed(1101, methodName(info));
    // Every slot starts as `*`, which also clears what the previous pass left behind.
    for (int32_t i = 0; i < frameSize_; i++)
        s->setType(i, nullptr);
    s->setType(0, ms->paramTraits(0), true);
    for (int32_t i = 1; i <= paramCount; i++)
        s->setType(i, ms->paramTraits(i));
    if (info->flags() & (MethodInfo::NEED_ARGUMENTS | MethodInfo::NEED_REST)) {
        // The arguments or rest array takes the local right after the parameters: with 2
        // parameters that is local 3, so 4 locals are required.
        if (paramCount + 1 >= localCount_)
            verifyFailed(1107);
        s->setType(paramCount + 1, builtins_->array_itraits, true);
    }
    s->pc = 0;
    s->scopeDepth = 0;
    s->stackDepth = 0;
    s->withBase = -1;
    s->targetOfBackwardsBranch = false;
    s->targetOfExceptionBranch = false;
}

void Verifier::parseExceptionHandlers() {
    handlers_ = info->abcExceptions();
    // A table already attached to the method is reused. Only the overall range covered by try
    // blocks, which belongs to this verifier, is computed again.
    if (handlers_) {
        for (int32_t i = 0; i < handlers_->exception_count; i++) {
            const ExceptionHandler& h = handlers_->exceptions[i];
            const uint8_t* from = codeStart_ + h.from;
            const uint8_t* to = codeStart_ + h.to;
            if (!tryFrom_ || from < tryFrom_)
                tryFrom_ = from;
            if (!tryTo_ || to > tryTo_)
                tryTo_ = to;
        }
        return;
    }
    // The handler table follows the code directly.
    const uint8_t* pos = codeEnd_;
    const uint8_t* abcEnd = methodBodyEnd(info->abcBodyPos(), pool->abcEnd());
    auto u30 = [&]() -> uint32_t {
        uint64_t value;
        if (!readVarint(pos, abcEnd, value) || value > kMaxU30)
            verifyFailed(1107);
        return uint32_t(value);
    };
    uint32_t count = u30();
    if (count == 0)
        return;
    if (count > kMaxHandlers)
        verifyFailed(1054);
    QzGC::GC* gc = core->gc;
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(gc, int32_t(count));
    // Attached first so the collector sees the catch types while the rest is read.
    info->setAbcExceptions(gc, table);
    // Entries in this one version have four numbers instead of five; reading a name index there
    // would shift every later field.
    bool hasNames = pool->version != ((46u << 16) | 15u);
    for (uint32_t i = 0; i < count; i++) {
        ExceptionHandler& h = table->exceptions[i];
        uint32_t from = u30(), to = u30(), target = u30();
        const uint8_t* typePos = pos;
        uint32_t typeIndex = u30();
        uint32_t nameIndex = hasNames ? u30() : 0;
        // Index 0 means no type, so the caught value is treated as `*`.
        Traits* type = typeIndex ? resolveTypeName(typeIndex) : nullptr;
        // Since a target is never below the end of its range, every exception edge runs forward. A
        // target equal to the code length is refused because no instruction starts there.
        if (!(from <= to && to <= target && int64_t(target) < codeLength_))
            verifyFailed(1054);
        h.from = int32_t(from);
        h.to = int32_t(to);
        h.target = int32_t(target);
        gc->writeBarrier(table, &h.traits, type);
        const uint8_t* fromPos = codeStart_ + from;
        const uint8_t* toPos = codeStart_ + to;
        if (!tryFrom_ || fromPos < tryFrom_)
            tryFrom_ = fromPos;
        if (!tryTo_ || toPos > tryTo_)
            tryTo_ = toPos;
        Multiname qn;
        if (nameIndex) {
            if (nameIndex >= pool->constantMnCount())
                verifyFailed(1107);
            pool->parseMultiname(qn, nameIndex);
            // The variable needs a name and namespace fixed at load time, so runtime-qualified,
            // attribute and multi-namespace names are refused.
            if (!qn.isQName() || qn.isRtns() || qn.isRtname() || qn.isAttr() || !qn.getName() ||
                !qn.getNamespace())
                verifyFailed(1107);
            Traits* scope = Traits::newCatchTraits(toplevel, pool, typePos, qn.getName(), qn.getNamespace());
            gc->writeBarrier(table, &h.scopeTraits, scope);
        } else {
            // A handler without a variable name gets plain Object as its scope type.
            gc->writeBarrier(table, &h.scopeTraits, builtins_->object_itraits);
        }
        if (verbose_) {
            PrintWriter& out = console();
            out.write("            exception[").writeInt(int32_t(i)).write("] from=").writeInt(int32_t(from));
            out.write(" to=").writeInt(int32_t(to)).write(" target=").writeInt(int32_t(target)).write(" type=");
            printTypeName(out, type);
            out.write(" name=");
            if (nameIndex)
                qn.format(out);
            else
                out.write("(none)");
            out.write("\n");
        }
    }
    handlers_ = table;
}

// Starts from the entry state in `state_` and returns the address where the walk stopped: the
// start of the next block, or the byte after an instruction that does not fall through.
// verifyPass() compares that address with the next block.
const uint8_t* Verifier::verifyBlock(const uint8_t* start) {
    // Read before the flag is cleared on the next line; it decides below whether the first
    // instruction gets exception edges.
    bool isLoop = state_->targetOfBackwardsBranch;
    state_->targetOfBackwardsBranch = false;
    state_->targetOfExceptionBranch = false;
    writer_->writeBlockStart(state_);
    const uint8_t* prev = nullptr;
    for (const uint8_t* pc = start; pc < codeEnd_;) {
        int32_t offset = offsetOf(pc);
        state_->pc = offset;
        writer_->writeInstructionStart(state_, pc);
        uint32_t opcode = *pc;
        if (!isValidOpcode(opcode))
            verifyFailed(1011, methodName(info), intString(int32_t(opcode)), intString(offset));
        // Reaching another block ends this one, and falling into it counts as an ordinary edge.
        // `prev` is set here because `pc` is past the start.
        if (pc != start && (opcode == OP_label || findBlock(offset))) {
            checkTarget(prev, pc);
            return pc;
        }
        // The outer range is a cheap filter; exceptionEdges() tests each handler. The edges are
        // taken before the instruction is applied, so a handler sees the locals as they were on
        // entry to it. The head of a loop counts as able to throw whatever its opcode.
        if (tryFrom_ && pc >= tryFrom_ && pc < tryTo_ && (opcodeInfo[opcode].canThrow || (pc == start && isLoop)))
            exceptionEdges(offset);
        Insn in;
        decode(pc, in);
        // Printed before the check, so an instruction that fails is the last one in the trace.
        if (verbose_)
            traceInstruction(in);
        bool fallsThrough = verifyInstruction(in);
        writer_->writeOpcodeVerified(state_, pc, int32_t(opcode));
        if (verbose_)
            traceState("", -1, state_);
        if (!fallsThrough)
            return in.next;
        prev = pc;
        pc = in.next;
    }
    // The code ran out without a return, throw or jump. An empty body ends here too.
    verifyFailed(1020);
}

// Borrows `state_` to describe a handler's entry: unchanged locals, no scopes and a stack holding
// just the caught value. Everything altered is put back, since the instruction itself is verified
// next.
void Verifier::exceptionEdges(int32_t offset) {
    if (!handlers_)
        return;
    int32_t savedStack = state_->stackDepth;
    int32_t savedScope = state_->scopeDepth;
    int32_t savedWith = state_->withBase;
    // The push below overwrites the bottom stack slot, while the other slots keep their contents
    // even with the depth at 0.
    FrameValue savedBottom = maxStack_ > 0 ? state_->stackValue(0) : FrameValue();
    for (int32_t i = 0; i < handlers_->exception_count; i++) {
        const ExceptionHandler& h = handlers_->exceptions[i];
        if (offset < h.from || offset >= h.to)
            continue;
        if (maxStack_ < 1)
            verifyFailed(1023);
        state_->stackDepth = 0;
        state_->push(h.traits, false);
        state_->scopeDepth = 0;
        state_->withBase = -1;
        checkTarget(codeStart_ + offset, codeStart_ + h.target, true);
        handlersReachable_ = true;
    }
    state_->stackDepth = savedStack;
    state_->scopeDepth = savedScope;
    state_->withBase = savedWith;
    if (maxStack_ > 0)
        state_->stackValue(0) = savedBottom;
}

// Records that control can flow from `from` to `to` with the current state. The emit pass adds
// nothing, because the entry states are settled by then.
void Verifier::checkTarget(const uint8_t* from, const uint8_t* to, bool isExceptionEdge) {
    if (emitPass_)
        return;
    if (to < codeStart_ || to >= codeEnd_)
        verifyFailed(1021);
    int32_t toOffset = offsetOf(to);
    // A backward branch may land only on a label or a known block: from 30 to 10 fails if 10 is an
    // ordinary instruction in the middle of a block.
    if (to <= from && !findBlock(toOffset) && *to != OP_label)
        verifyFailed(1021);
    FrameState* target = findBlock(toOffset);
    bool changed;
    if (target) {
        changed = mergeState(target);
    } else {
        if (to > from) {
            FrameState* below = highestBlockBelow(toOffset);
            // The block below may have been walked straight through the new target. If block 20
            // ran on to 50 and a branch from 10 now targets 40, block 20 is queued again, so that
            // it stops at 40 and merges its state there.
            if (below && codeStart_ + below->pc > from && !below->pending) {
                if (verbose_) {
                    console().write("RE-QUEUE B").writeInt(below->pc).write(":\n");
                }
                pushWork(below);
            }
        }
        target = newFrameState(toOffset);
        // The first edge to arrive supplies the whole state; later ones are merged into it. The
        // flags are reset since they describe edges into this block, not the one it was copied
        // from.
        target->init(state_);
        target->pc = toOffset;
        target->targetOfBackwardsBranch = false;
        target->targetOfExceptionBranch = false;
        insertBlock(target);
        if (verbose_)
            traceState("MERGE FIRST B", toOffset, target);
        changed = true;
    }
    bool flagsChanged = false;
    if (from >= to && !target->targetOfBackwardsBranch) {
        target->targetOfBackwardsBranch = true;
        flagsChanged = true;
    }
    if (isExceptionEdge && !target->targetOfExceptionBranch) {
        target->targetOfExceptionBranch = true;
        flagsChanged = true;
    }
    // A new flag alone is enough to queue the block, because a loop head inside a try range gets
    // extra exception edges when it is walked. The pending test keeps a state from being linked
    // twice.
    if (!target->pending && (changed || flagsChanged))
        pushWork(target);
}

// Widens `target` so that it also covers `state_`, and returns whether anything changed. Types
// only widen and notNull only goes from true to false, so the repeated queueing comes to an end.
bool Verifier::mergeState(FrameState* target) {
    if (verbose_) {
        console().write("------------------------------------\n");
        traceState("MERGE CURRENT ", state_->pc, state_);
        traceState("MERGE TARGET B", target->pc, target);
    }
    // Depths have to be equal, since slots are merged by position.
    if (state_->stackDepth != target->stackDepth)
        verifyFailed(1030, intString(state_->stackDepth), intString(target->stackDepth));
    if (state_->scopeDepth != target->scopeDepth)
        verifyFailed(1031, intString(state_->scopeDepth), intString(target->scopeDepth));
    bool changed = false;
    auto mergeValue = [&](const FrameValue& cur, FrameValue& dst) {
        // A scope entered by `with` cannot be merged with an ordinary one, whatever their types.
        if (cur.isWith != dst.isWith)
            verifyFailed(1068, typeName(cur.traits), typeName(dst.traits));
        Traits* t = findCommonBase(dst.traits, cur.traits);
        bool nn = dst.notNull && cur.notNull;
        if (t != dst.traits || nn != dst.notNull)
            changed = true;
        dst.traits = t;
        dst.notNull = nn;
    };
    for (int32_t i = 0; i < localCount_; i++)
        mergeValue(state_->value(i), target->value(i));
    // Only live entries are merged; slots above the current depths may hold leftovers.
    for (int32_t i = 0; i < state_->scopeDepth; i++)
        mergeValue(state_->scopeValue(i), target->scopeValue(i));
    for (int32_t i = 0; i < state_->stackDepth; i++)
        mergeValue(state_->stackValue(i), target->stackValue(i));
    if (verbose_) {
        traceState("AFTER MERGE B", target->pc, target);
        console().write("------------------------------------\n");
    }
    return changed;
}

// The null type is not absorbed by these types in findCommonBase(). `*` is not one of them.
bool Verifier::isMachineType(const Traits* t) {
    if (!t)
        return false;
    switch (t->getBuiltinType()) {
    case BUILTIN_object:
    case BUILTIN_void:
    case BUILTIN_int:
    case BUILTIN_uint:
    case BUILTIN_boolean:
    case BUILTIN_number:
        return true;
    default:
        return false;
    }
}

// A null result means `*`, which also absorbs everything it meets. Merging the null type with a
// class such as String keeps String.
Traits* Verifier::findCommonBase(Traits* a, Traits* b) const {
    if (a == b)
        return a;
    if (!a || !b)
        return nullptr;
    Traits* nullType = builtins_->null_itraits;
    if (a == nullType && !isMachineType(b))
        return b;
    if (b == nullType && !isMachineType(a))
        return a;
    // Takes the first ancestor of `a` that is also one of `b`, so the nearest shared base. Two
    // classes related only through Object give Object.
    for (Traits* x = a; x; x = x->getBase())
        for (Traits* y = b; y; y = y->getBase())
            if (x == y)
                return x;
    return nullptr;
}

void Verifier::checkStack(int32_t pop, int32_t push) {
    if (state_->stackDepth < pop)
        verifyFailed(1024);
    // With depth 3, pop 2 and push 1 the result is 2, which fits a maximum stack of 2. The 64-bit
    // sum cannot overflow.
    if (int64_t(state_->stackDepth) - pop + push > maxStack_)
        verifyFailed(1023);
}

void Verifier::checkLocal(int32_t index) {
    if (index < 0 || index >= localCount_)
        verifyFailed(1025, intString(index));
}

void Verifier::checkTypeExactly(Traits* type, int32_t depth) {
    Traits* actual = state_->peek(depth).traits;
    // Compares identity, so a subclass of `type` fails as well.
    if (actual != type)
        verifyFailed(1058, typeName(actual), typeName(type));
}

void Verifier::checkCpoolIndex(uint32_t index, uint32_t count) {
    // Entry 0 of a constant pool is reserved, so a count of 5 allows 1 to 4. Method and class
    // indexes below start at 0 instead.
    if (index == 0 || index >= count)
        verifyFailed(1032, intString(int32_t(index)), intString(int32_t(count)));
}

void Verifier::checkStringIndex(uint32_t index) { checkCpoolIndex(index, pool->constantStringCount); }

void Verifier::checkMultinameIndex(uint32_t index) { checkCpoolIndex(index, pool->constantMnCount()); }

void Verifier::checkMethodIndex(uint32_t index) {
    if (index >= pool->methodCount())
        verifyFailed(1027, intString(int32_t(index)), intString(int32_t(pool->methodCount())));
}

void Verifier::checkClassIndex(uint32_t index) {
    if (index >= pool->classCount())
        verifyFailed(1060, intString(int32_t(index)), intString(int32_t(pool->classCount())));
}

Traits* Verifier::resolveTypeName(uint32_t index) {
    // Has to come first, because the index is used to parse the name next.
    checkMultinameIndex(index);
    Multiname mn;
    pool->parseMultiname(mn, index);
    // The pool's resolution throws 1014 (not found) and 1008 (ambiguous)
    // through a toplevel, and applies parameterised names.
    Traits* t = pool->resolveTypeName(index, toplevel, true);
    if (!t)
        verifyFailed(1014, core->multinameToString(&mn));
    return t;
}

// ---- tracing ---------------------------------------------------------------------------------

PrintWriter& Verifier::console() { return traceWriter_ ? *traceWriter_ : core->console(); }

void Verifier::printTypeName(PrintWriter& out, Traits* t) const {
    if (!t) {
        out.write("*");
        return;
    }
    if (t->name())
        out.writeString(t->name());
    else
        t->format(out);
}

void Verifier::printType(PrintWriter& out, const FrameValue& v) const {
    printTypeName(out, v.traits);
    // The `~` marks a value known not to be null. It is left out for types where it would say
    // nothing, such as int or Boolean.
    if (v.notNull && v.traits) {
        switch (v.traits->getBuiltinType()) {
        case BUILTIN_int:
        case BUILTIN_uint:
        case BUILTIN_number:
        case BUILTIN_boolean:
        case BUILTIN_null:
        case BUILTIN_void:
            break;
        default:
            out.write("~");
        }
    } else if (v.notNull) {
        out.write("~");
    }
}

void Verifier::traceState(const char* label, int32_t offset, const FrameState* s) {
    if (traceCut())
        return;
    PrintWriter& out = console();
    char text[64];
    int n;
    if (offset >= 0)
        n = std::snprintf(text, sizeof text, "%s%d:", label, int(offset));
    else
        n = std::snprintf(text, sizeof text, "%s", label);
    out.write(text);
    // Pads the label to 23 columns so the states line up under each other.
    for (; n < 23; n++)
        out.writeChar(' ');
    out.write("[");
    for (int32_t i = 0; i < localCount_; i++) {
        // Tested for every local, so a frame with a great many of them stops soon after the buffer
        // is full.
        if (traceCut())
            return;
        if (i)
            out.write(" ");
        printType(out, s->value(i));
    }
    out.write("] {");
    for (int32_t i = 0; i < s->scopeDepth; i++) {
        if (i)
            out.write(" ");
        printType(out, s->scopeValue(i));
    }
    out.write("} (");
    int32_t first = 0;
    if (s->stackDepth > kStackPrintLimit) {
        // Only the top of a deep stack is printed: at depth 25 the line shows "...5: " and then
        // the upper 20 entries.
        first = s->stackDepth - kStackPrintLimit;
        out.write("...").writeInt(first).write(": ");
    }
    for (int32_t i = first; i < s->stackDepth; i++) {
        if (i != first)
            out.write(" ");
        printType(out, s->stackValue(i));
    }
    out.write(")");
    if (s->targetOfBackwardsBranch)
        out.write(" B");
    if (s->targetOfExceptionBranch)
        out.write(" E");
    out.write("\n");
}

void Verifier::traceInstruction(const Insn& in) {
    if (traceCut())
        return;
    PrintWriter& out = console();
    out.writeInt(offsetOf(in.pc)).write(":");
    printOpcode(out, in.pc, codeEnd_, AbcOpcode(in.opcode), offsetOf(in.pc), pool);
    out.write("\n");
}

void Verifier::traceOuterScope() {
    if (!verbose_)
        return;
    PrintWriter& out = console();
    out.write("  outer-scope = ");
    if (!declaringScope || declaringScope->size() == 0) {
        out.write("null\n");
        return;
    }
    out.write("[");
    for (int32_t i = 0; i < declaringScope->size(); i++) {
        if (i)
            out.write(" ");
        // An outer scope without known traits is printed as "*!".
        Traits* t = declaringScope->getScopeTraitsAt(i);
        if (t)
            printTypeName(out, t);
        else
            out.write("*!");
    }
    out.write("]\n");
}

} // namespace skarvel

// The bytecode interpreter: one call runs one invocation of one verified
// method body. The frame (registers, scope stack, operand stack) is one block
// of atoms on the machine stack, or on the collector's scratch stack when it
// is large. Calls recurse on the machine stack. A method with an exception
// table keeps a try frame of its own; a throw inside it lands in the catch
// below, which searches the table and resumes at the handler.
#include "vm/Interpreter.h"

#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/BoundSites.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/ClassClosure.h"
#include "vm/Debugger.h"
#include "vm/Domain.h"
#include "vm/Exception.h"
#include "vm/FusedCode.h"
#include "vm/InterpreterOps.h"
#include "vm/InterpreterSupport.h"
#include "vm/MethodEnv.h"
#include "vm/MethodFrame.h"
#include "vm/MethodEntry.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/OpcodePrinter.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/PropertyCache.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TypedCode.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <alloca.h>
#include <cmath>
#include <cstring>
#include <optional>

namespace skarvel {

namespace {


// These overloads let the tracing code below chain text, strings and numbers in one statement.
// Each forwards to one writer method and hands back what that returns.
PrintWriter& operator<<(PrintWriter& o, const char* s) { return o.write(s); }
PrintWriter& operator<<(PrintWriter& o, const String* s) { return o.writeString(s); }
PrintWriter& operator<<(PrintWriter& o, int32_t v) { return o.writeInt(v); }

// A fused expression. When every local it reads holds a number, it is
// worked out in doubles and boxed once: each step of the instructions rounds
// to a double too, and an int result takes the int form either way.
// Otherwise it runs step by step on atoms, as the instructions would.
template <typename T, typename Leaf, typename Apply, typename Convert>
QEL_INLINE inline bool runExpression(const ExprItem* item, uint32_t count, Leaf leaf, Apply apply, Convert convert,
                                     T& result) {
    // The items are in postfix order, so a small value stack is enough: a leaf pushes, a unary
    // step rewrites the top, and a binary step turns two values into one. Nothing tests the depth
    // here, so the item list must never need more than kMaxDepth entries at once. The top pointer
    // starts one below the array, and the first push lands on stack[0].
    T stack[FusedCode::kMaxDepth];
    T* top = stack - 1;
    for (const ExprItem* end = item + count; item != end; item++) {
        if (item->kind == ExprItem::kOp) {
            // The right operand was pushed last and comes off first. For the items 10, 3,
            // subtract, b is 3 and the top is then 10, so apply gets (10, 3) and its result
            // overwrites the 10.
            T b = *top--;
            *top = apply(item->op, *top, b);
        } else if (item->kind == ExprItem::kUnary) {
            *top = convert(item->op, *top);
        } else if (!leaf(*item, *++top)) {
            // A leaf that refuses its item ends the whole run. The result is left unwritten, so a
            // caller must not read it after false.
            return false;
        }
    }
    // A well-formed list ends with exactly one value on the stack. An empty list would leave top
    // below the array, so count must be at least one.
    result = *top;
    return true;
}

// Each step jumps straight to the next one; the end step stops. A local
// that holds no number stops it too, and the expression is then worked out
// on atoms.
[[gnu::noinline]] bool numericExpression(const ExprItem* item, const Atom* regs, double& result) {
// Gives the four labels of one operand form in the order add, subtract, multiply, divide. The form
// name is pasted onto each label, and an empty form gives the plain names.
#define ARITH_LABELS(form) &&add##form, &&subtract##form, &&multiply##form, &&divide##form
    // ExprItem::step indexes this table, so the entries must stand in the order of the step
    // numbers. A step and its entry have to be added at the same place, or the dispatch jumps to
    // another operation.
    static const void* const kSteps[] = {
        &&local, &&constant, ARITH_LABELS(), &&bitAnd, &&bitOr, &&bitXor,
        &&leftShift, &&rightShift, &&unsignedRightShift, &&toInt, &&toUint, &&toNumber,
        ARITH_LABELS(Local), ARITH_LABELS(Constant), ARITH_LABELS(LocalLocal), ARITH_LABELS(LocalConstant),
        ARITH_LABELS(ConstantLocal), &&end,
    };
#undef ARITH_LABELS
    // kStepEnd is the last index, so the table has one entry more than its value. This catches a
    // missing or extra entry but not two entries in the wrong order.
    static_assert(sizeof(kSteps) / sizeof(kSteps[0]) == kStepEnd + 1);
    double stack[FusedCode::kMaxDepth];
    double* top = stack - 1;
// Moves on to the next item and jumps to its handler in one go, with no count and no end test. The
// list must therefore close with the end step, and a handler must take what it needs from the
// current item before using this.
#define NEXT_STEP() goto* kSteps[(++item)->step]
// The return here leaves numericExpression itself, not just the macro. By then only the private
// value stack has been written, so the caller can work out the expression again from its start on
// atoms.
#define LOAD_LOCAL(index, out)                                                                                  \
    {                                                                                                           \
        Atom local_ = regs[index];                                                                              \
        if (isInteger(local_))                                                                                  \
            out = double(atomInt(local_));                                                                      \
        else if (isDouble(local_))                                                                              \
            out = atomDouble(local_);                                                                           \
        else                                                                                                    \
            return false;                                                                                       \
    }
// For operations that take both operands from the stack: b is the right one, popped first, and the
// result replaces the left one. The expression passed in refers to the names a and b declared
// here.
#define BINARY_STEP(expr)                                                                                       \
    {                                                                                                           \
        double b = *top--;                                                                                      \
        double a = *top;                                                                                        \
        *top = (expr);                                                                                          \
        NEXT_STEP();                                                                                            \
    }
    // The four arithmetic steps of one form: `left` and `right` are read
    // first, then `store` takes the result.
#define ARITH_STEPS(form, left, right, store)                                                                   \
    add##form : {                                                                                               \
        double a, b;                                                                                            \
        left;                                                                                                   \
        right;                                                                                                  \
        store(a + b);                                                                                           \
        NEXT_STEP();                                                                                            \
    }                                                                                                           \
    subtract##form : {                                                                                          \
        double a, b;                                                                                            \
        left;                                                                                                   \
        right;                                                                                                  \
        store(a - b);                                                                                           \
        NEXT_STEP();                                                                                            \
    }                                                                                                           \
    multiply##form : {                                                                                          \
        double a, b;                                                                                            \
        left;                                                                                                   \
        right;                                                                                                  \
        store(a * b);                                                                                           \
        NEXT_STEP();                                                                                            \
    }                                                                                                           \
    divide##form : {                                                                                            \
        double a, b;                                                                                            \
        left;                                                                                                   \
        right;                                                                                                  \
        store(a / b);                                                                                           \
        NEXT_STEP();                                                                                            \
    }
// Used when the left operand is already on the stack: the result takes its place and the depth
// stays as it is.
#define ON_TOP(v) *top = (v)
// Used when both operands come from the item itself: nothing is on the stack to overwrite, so the
// result is pushed.
#define PUSHED(v) *++top = (v)
    // The first step is entered without advancing, since NEXT_STEP moves to the following item
    // before it jumps.
    goto* kSteps[item->step];
local : {
    double v = 0;
    LOAD_LOCAL(item->index, v);
    *++top = v;
    NEXT_STEP();
}
constant:
    *++top = item->value;
    NEXT_STEP();
    // The five forms differ only in where the operands come from. In the plain form b must be
    // popped before a is read: with 10 and 4 on the stack, subtract takes b = 4, then a = 10, and
    // leaves 6. ConstantLocal exists beside LocalConstant because subtraction and division depend
    // on the order: 1 - x is not x - 1.
    ARITH_STEPS(, b = *top--, a = *top, ON_TOP)
    ARITH_STEPS(Local, a = *top, LOAD_LOCAL(item->index, b), ON_TOP)
    ARITH_STEPS(Constant, a = *top, b = item->value, ON_TOP)
    ARITH_STEPS(LocalLocal, LOAD_LOCAL(item->index, a), LOAD_LOCAL(item->index2, b), PUSHED)
    ARITH_STEPS(LocalConstant, LOAD_LOCAL(item->index, a), b = item->value, PUSHED)
    ARITH_STEPS(ConstantLocal, a = item->value, LOAD_LOCAL(item->index, b), PUSHED)
bitAnd:
    // Bit operations work on 32-bit integers, so both doubles are converted first and the result
    // goes back to a double. Each 32-bit integer has an exact double, so nothing is lost: 6 & 3
    // gives 2.0.
    BINARY_STEP(double(doubleToInt32(a) & doubleToInt32(b)));
bitOr:
    BINARY_STEP(double(doubleToInt32(a) | doubleToInt32(b)));
bitXor:
    BINARY_STEP(double(doubleToInt32(a) ^ doubleToInt32(b)));
leftShift:
    // The shift count is cut to 0 to 31, so a count of 33 shifts by 1. The shift is done on the
    // unsigned value, where bits may fall off the top, and then read as signed: 1 shifted by 31
    // gives -2147483648.
    BINARY_STEP(double(int32_t(uint32_t(doubleToInt32(a)) << (uint32_t(doubleToInt32(b)) & 31))));
rightShift:
    // The left operand stays signed, so the sign bit is copied in from the left: -8 shifted by 1
    // gives -4.
    BINARY_STEP(double(doubleToInt32(a) >> (uint32_t(doubleToInt32(b)) & 31)));
unsignedRightShift:
    // The left operand is made unsigned, so zeros come in from the left and the result is never
    // negative: -1 shifted by 0 gives 4294967295. A conversion through int32_t before the double
    // would turn that back into -1.
    BINARY_STEP(double(uint32_t(doubleToInt32(a)) >> (uint32_t(doubleToInt32(b)) & 31)));
toInt:
    *top = double(doubleToInt32(*top));
    NEXT_STEP();
// The same 32 bits as toInt, read as unsigned: -1 becomes 4294967295.
toUint:
    *top = double(uint32_t(doubleToInt32(*top)));
    NEXT_STEP();
toNumber: // a number already
    NEXT_STEP();
// The closing step, where one value is left on the stack. This is the only place that writes the
// result, so it holds a value exactly when the function returns true.
end:
    result = *top;
    return true;
#undef PUSHED
#undef ON_TOP
#undef ARITH_STEPS
#undef BINARY_STEP
#undef LOAD_LOCAL
#undef NEXT_STEP
}


// The path taken when numericExpression gave up. It walks the item list from the beginning rather
// than from where the numeric run stopped, and applies each operation to atoms, so operands such
// as strings and objects get the conversions of the ordinary instructions.
[[gnu::noinline]] Atom atomExpression(AvmCore* core, PoolObject* pool, const ExprItem* items, uint32_t count,
                                      const Atom* regs) {
    auto leaf = [core, regs, pool](const ExprItem& item, Atom& out) {
        // Three kinds of leaf: a register is read as it is, an int constant is boxed from the
        // item's own value, and any other constant is fetched from the pool by its index. None of
        // them can refuse, so the walk runs to its end.
        out = item.kind == ExprItem::kLocal ? regs[item.index]
              : item.kind == ExprItem::kInt ? core->doubleToAtom(item.value)
                                            : pool->getDoubleAtom(item.index);
        return true;
    };
    auto apply = [core](uint8_t op, Atom a, Atom b) { return binaryOp(core, op, a, b); };
    auto convert = [core](uint8_t op, Atom a) { return convertAtom(core, op, a); };
    // Only a starting value: the leaf above never returns false, so runExpression replaces it.
    Atom result = undefinedAtom;
    runExpression(items, count, leaf, apply, convert, result);
    return result;
}


// A fused comparison of a local with a constant or another local: whether its branch is taken.
// Two int atoms compare as their values do.
QEL_INLINE inline bool fusedTestOf(AvmCore* core, const FusedOperands& f, Atom a, Atom b) {
    if (isInteger(a) && isInteger(b)) {
        intptr_t x = intptr_t(a), y = intptr_t(b);
        // The outcomes field holds one bit per result of the comparison: bit 0 for less, bit 1 for
        // equal, bit 2 for greater. For 3 against 5 the index is 0 - 1 + 1 = 0, for equal values
        // 1, and for 5 against 3 it is 2. A mask of 3 therefore branches on less or equal, and a
        // mask of 5 on unequal.
        return (f.outcomes >> ((x > y) - (x < y) + 1)) & 1;
    }
    // Any pair that is not two int atoms is compared by the rules of the original branch opcode,
    // which the operand record keeps for this case.
    return branchTakenSlow(core, f.opcode, a, b);
}

QEL_INLINE inline bool fusedTest(AvmCore* core, const FusedOperands& f, const Atom* regs) {
    // A non-zero form means that the right operand is the constant k; otherwise it is the register
    // numbered b. The left operand is a register in both cases.
    return fusedTestOf(core, f, regs[f.a], f.form ? f.k : regs[f.b]);
}


void writeAtom(PrintWriter& out, AvmCore* core, Atom a) {
    // Null is dealt with before the switch on the kind, because the string and object cases use
    // the pointer inside the atom.
    if (isNull(a)) {
        out << "null";
        return;
    }
    switch (atomKind(a)) {
    case kStringType:
        out << "\"" << static_cast<String*>(atomPtr(a)) << "\"";
        return;
    case kObjectType:
        asObj(a)->describe(out);
        return;
    default:
        out << core->atomToString(a);
    }
}

} // namespace

// Writes one trace step: registers in square brackets, scopes in braces, operand stack in
// parentheses, then the source position if known, the code offset and the instruction. It relies
// on the frame layout set up by interpretBody and changes nothing in the frame.
void showInterpreterState(MethodInfo* info, const uint8_t* codeStart, const uint8_t* instr, const Atom* frame,
                          const Atom* sp, int32_t scopeDepth, const Atom* scopeBase, int32_t maxScope) {
    AvmCore* core = info->core();
    PrintWriter& out = core->console();
    MethodSignature* ms = info->getMethodSignature();
    out << "                          [";
    for (int32_t i = 0; i < ms->local_count(); i++) {
        if (i)
            out << " ";
        writeAtom(out, core, frame[i]);
    }
    out << "] {";
    for (int32_t i = 0; i < scopeDepth; i++) {
        if (i)
            out << " ";
        writeAtom(out, core, scopeBase[i]);
    }
    out << "} (";
    // The operand stack begins after the room for all the scopes the method may push, not after
    // those pushed so far.
    const Atom* stackBase = scopeBase + maxScope;
    // The stack pointer addresses the top value itself, so an empty stack has it one below the
    // base and the count comes out as 0.
    int32_t count = int32_t(sp - stackBase + 1);
    int32_t first = 0;
    // Only the top 21 values are written, with the number left out in front. With 25 values the
    // line starts with "...4: " and shows entries 4 to 24.
    if (count > 21) {
        out << "..." << (count - 21) << ": ";
        first = count - 21;
    }
    for (int32_t i = first; i < count; i++) {
        if (i > first)
            out << " ";
        writeAtom(out, core, stackBase[i]);
    }
    out << ")\n  ";
    if (core->debugger && core->callStack && core->callStack->fileName) {
        out << "[";
        out.writeString(core->callStack->fileName);
        out << ":" << core->callStack->lineNumber << "] ";
    }
    out << int32_t(instr - codeStart) << ":";
    // The printer gets an end for the code it may read. It is the end of this body when the method
    // has a body position, and the end of the whole pool data otherwise.
    const uint8_t* codeEnd = info->abcBodyPos() ? codeStart + codeLengthOf(info) : info->pool()->abcEnd();
    printOpcode(out, instr, codeEnd, AbcOpcode(*instr), instr - codeStart, info->pool());
    out << "\n";
}

// A frame is run hooked (call-stack entry, current offset, trace lines, line
// and file events) when a debugger is attached or the method is traced as it
// starts; otherwise the unhooked body runs, with none of that per instruction.
// Only a body with handlers catches (kCatches): the others let an error pass
// through them in the one unwinding, where a catch and a rethrow in every
// frame made an error thrown deep in a recursion cost a throw per frame.
template <bool kHooked, bool kCatches>
Atom interpretBody(MethodEnv* env, MethodSignature* ms, int32_t argc, Atom* argv);

// What a body without handlers names in its catch clause: nothing throws it.
struct NeverThrown {};

// The working copy is built the first time a method runs unhooked and is then kept on the method,
// so later and recursive calls share one copy. It is built from the signature's code together with
// the exception table and the bound sites.
const FusedCode* fusedCodeOf(MethodInfo* info, MethodSignature* ms) {
    if (const FusedCode* fc = info->fusedCode())
        return fc;
    const FusedCode* fc = FusedCode::build(info->core()->gc, info->pool(), ms->abc_code_start(), codeLengthOf(info),
                                           info->abcExceptions(), info->boundSites());
    info->setFusedCode(fc);
    return fc;
}


// `mn` itself, or a copy completed from the stack when it has run-time parts.
QEL_INLINE inline const Multiname* completeNameOf(MethodEnv* env, std::optional<Multiname>& scratch, Atom*& sp,
                                                  const Multiname* mn) {
    // A name without run-time parts is returned as it is, with no copy and no change to the stack,
    // which is what most handlers count on for speed. Otherwise the result points into the scratch
    // name and holds good only until the next name is completed in the same frame.
    if (!mn->isRtname() && !mn->isRtns())
        return mn;
    scratch.emplace(*mn);
    // The run-time parts are taken off the stack here. Afterwards the stack pointer is at whatever
    // lay beneath them, which for a property access is the receiver.
    sp = initMultinameLate(env, *scratch, sp);
    return &*scratch;
}

// Calls through property access: args are the top argc values, the run-time
// name parts (if any) and the receiver lie below them. Leaves `sp` at the
// receiver's slot and returns argv (receiver first).
QEL_INLINE inline Atom* callOperandsOf(MethodEnv* env, std::optional<Multiname>& scratch, const PrecomputedMultinames* names,
                                       Atom*& sp, uint32_t index, int32_t count, const Multiname*& mn) {
    // Stepping over the arguments first brings the run-time name parts to the top, where
    // completeNameOf expects them.
    sp -= count;
    Atom* args = sp + 1;
    mn = completeNameOf(env, scratch, sp, names->get(index));
    // Closes the gap the name parts leave, so that receiver and arguments are adjacent. With
    // receiver, name, x, y and a count of 2, the pointer ends at the receiver and x and y move
    // down one word. The ranges can overlap, hence memmove. A name without run-time parts leaves
    // no gap, and nothing moves.
    if (sp + 1 != args)
        std::memmove(sp + 1, args, size_t(count) * sizeof(Atom));
    return sp;
}

// The unhooked body keeps no call-stack entry.
struct NoCallStackEntry {
    // These operators exist so that the debugger statements in the shared body also compile for
    // the unhooked one. There the debugger pointer is a constant null, so the statements that use
    // them never run.
    CallStackEntry& operator*() { __builtin_unreachable(); }
    CallStackEntry* operator->() { __builtin_unreachable(); }
    void emplace() {}
};



Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* argv) {
    return interpretMethodWith(env, env->method()->getMethodSignature(), argc, argv);
}

Atom interpretMethodWith(MethodEnv* env, MethodSignature* const ms, int32_t argc, Atom* argv) {
    // The exception table alone decides between the two bodies here. Both start unhooked, and
    // interpretBody itself switches to the hooked version when it has to.
    return env->method()->abcExceptions() ? interpretBody<false, true>(env, ms, argc, argv)
                                          : interpretBody<false, false>(env, ms, argc, argv);
}

template <bool kHooked, bool kCatches>
Atom interpretBody(MethodEnv* env, MethodSignature* const ms, int32_t argc, Atom* argv) {
    MethodInfo* const info = env->method();
    AvmCore* const core = info->core();
    if constexpr (kHooks && !kHooked) {
        // The switch to the hooked body comes before anything is allocated or entered, so the call
        // can simply be handed on. The flag word is tested before isVerbose, so the per-method
        // filter is not called while the category is off.
        if (core->debuggerHooks || ((core->verboseFlags & AvmCore::VB_interp) && core->isVerbose(AvmCore::VB_interp, info)))
            return interpretBody<true, kCatches>(env, ms, argc, argv);
    }
    if constexpr (!kHooked) {
        // A method with typed code runs that instead of its bytecode, and none of the set-up below
        // is done for it. The hooked body skips this test, so under a debugger or trace the
        // bytecode itself is interpreted.
        if (const TypedCode* tc = info->typedCode())
            return runTypedFromAtoms(env, tc, argc, argv);
    }
    Toplevel* const toplevel = env->toplevel();
    PoolObject* const pool = info->pool();
    // The flag test inline; the method filters only when the category is on.
    const bool trace =
        kHooked && (core->verboseFlags & AvmCore::VB_interp) && core->isVerbose(AvmCore::VB_interp, info);
    if (trace)
        core->console() << "interp " << info->getMethodName() << "\n";

    // The stack is checked before the frame is allocated, because the alloca below takes its room
    // from that same machine stack.
    core->stackCheck(toplevel);
    // Calls are checked as well as backward branches: recursion without a
    // loop must still see the time-out.
    if (core->interruptRequest.load(std::memory_order_relaxed)) [[unlikely]]
        core->checkInterruptIn(info, toplevel);

    const int32_t localCount = ms->local_count();
    const int32_t maxScope = ms->max_scope();
    const size_t frameBytes = ms->frameBytes();
    QzGC::GCStackAllocFrame scratchMark{};
    // Small frames live on the machine stack and vanish with the call. A frame above the limit
    // comes from the collector's scratch stack and has to be given back through its mark at
    // do_return.
    const bool onScratch = frameBytes > kMaxMachineStackFrame;
    Atom* const frame = onScratch ? static_cast<Atom*>(core->gc->stackAllocPush(frameBytes, scratchMark))
                                  : static_cast<Atom*>(alloca(frameBytes));

    if (samplePending(core))
        core->sampleCheck();

    MethodFrame methodFrame;
    // Pairs with the exit at do_return. It is entered after the frame has been allocated and left
    // before a scratch frame is popped, so the two nest.
    methodFrame.enter(core, env);

    // Registers: receiver, parameters, then rest/arguments and locals.
    Atom* const regs = frame;
    // argc does not count the receiver, so argv holds argc + 1 values. With argc 2 and 5 locals,
    // registers 0 to 2 are copied and registers 3 and 4 become undefined. The filling matters
    // because the frame's memory comes uncleared. Any other argument count goes to enterRegisters.
    if (argc == ms->plainArgc()) [[likely]] {
        regs[0] = argv[0];
        for (int32_t i = 1; i <= argc; i++)
            regs[i] = argv[i];
        for (int32_t i = argc + 1; i < localCount; i++)
            regs[i] = undefinedAtom;
    } else {
        enterRegisters(env, ms, regs, argc, argv);
    }

    // The frame is registers, then scopes, then operand stack, without gaps. With 4 locals and 2
    // scopes, words 0 to 3 are registers, words 4 and 5 scopes, and the operand stack starts at
    // word 6. showInterpreterState depends on the same order.
    Atom* const scopeBase = regs + localCount;
    // The first word is a scope, or the operand stack's first word (the
    // frame's spare word when that is empty): clearing it needs no test.
    scopeBase[0] = nullObjectAtom;
    for (int32_t i = 1; i < maxScope; i++)
        scopeBase[i] = nullObjectAtom;
    const ScopeChain* const outer = env->scope();
    // The global scope a body starts with; a handler starts with it again.
#define initialGlobal (outer->isEmpty() ? nullObjectAtom : outer->getScope(0))
    // If the method has outer scopes, the first of them is the global scope from the start. If
    // not, this stays null until the body pushes its first scope, and the pushscope handler fills
    // it in.
    Atom globalScope = initialGlobal;
    // The operand stack starts after the scopes.
#define stackBase (scopeBase + maxScope)
    // The pointer addresses the top value, so it starts one below the base. A push is written
    // *++sp and a pop *sp--, and handlers that replace the top leave the pointer alone.
    Atom* sp = stackBase - 1;
    int32_t scopeDepth = 0;
    // Points at the slot of the lowest pushwith scope still on this frame's scope stack, or is
    // null when there is none. The name lookups take it along with the scopes.
    Atom* withBase = nullptr;

    // The fused working copy, except when every instruction must be seen.
    const FusedOperands* fusedOps = nullptr;
    const uint8_t* codeStart = ms->abc_code_start();
    if constexpr (!kHooked) {
        // Only the unhooked body runs the fused copy. Offsets must mean the same in the copy as in
        // the original code, because instr - codeStart is looked up in the same exception table
        // and used as the cache site in either body.
        const FusedCode* fusedCode = fusedCodeOf(info, ms);
        fusedOps = fusedCode->operands();
        codeStart = fusedCode->code();
    }
    const uint8_t* pc = codeStart;
    const uint8_t* instr = pc;
    const PrecomputedMultinames* const names = pool->precomputedMultinames();

    // The frame's call-stack entry, only with a debugger: it reads the
    // current offset through expc. The try below saves a call stack that
    // already holds the entry.
    intptr_t expc = 0;
    Debugger* const debugger = kHooked ? core->debugger : nullptr;
    // One test per instruction for both per-instruction hooks.
    const bool watched = kHooked && (debugger || trace);
    // Made only with a debugger: clearing the entry costs a call.
    std::conditional_t<kHooked, std::optional<CallStackEntry>, NoCallStackEntry> callStackEntry;
    // The entry is given the addresses of the frame and of expc, so it sees the current offset
    // without being told at each instruction. It lives in this call's own locals and must be taken
    // off through debugExit before the call returns.
    if (debugger) {
        callStackEntry.emplace();
        callStackEntry->init(env, frame, nullptr, &expc);
        env->debugEnter(&*callStackEntry);
    }

    // Only a body with handlers catches: `ef` is made for it alone.
    std::optional<ExceptionFrame> ef;
    // Opens the script-level try that goes with the C++ try below. It is opened once here, again
    // after each caught error, and closed at do_return.
    if (info->abcExceptions()) {
        ef.emplace();
        ef->beginTry(core);
        ef->catchAction = ExceptionFrame::kCatchActionSearchForScriptExceptionHandler;
    }

    // Names with run-time parts are completed here; made only for them.
    std::optional<Multiname> scratchName;
    Atom result = undefinedAtom;

    // The operand helpers, as macros over the functions above: a lambda
    // capturing the frame's variables by reference would keep pc and sp in
    // memory.
    PropertyCache* cache = nullptr;
// Each use reads one operand and moves pc past it. Handlers with several operands read them in
// separate statements, in the order in which they lie in the code, since C++ does not fix the
// order in which function arguments are evaluated.
#define u30() readOperand(pc)
#define completeName(mn) completeNameOf(env, scratchName, sp, (mn))
#define multinameOperand(index) completeName(names->get(index))
// The offset counts from pc as it stands at that moment, so a handler has to step over its operand
// first, or set pc back as lookupswitch does.
#define branch(offset) takeBranch(pc, (offset), core, info, toplevel)
// The cache site is the offset of the current instruction. The variable instr must therefore point
// at the property instruction itself, which is why the fused getlocal and getproperty moves it
// before the lookup.
#define cachedBinding(vt, mn) cachedBindingOf(cache, info, toplevel, uint32_t(instr - codeStart), (vt), (mn))
// Replaces the receiver on top of the stack by the property's value. The macro uses mn twice, so
// its argument must have no side effects: with names->get(u30()) inside, two operands would be
// read.
#define getStaticProperty(mn) (*sp = staticProperty(core, toplevel, *sp, (mn), cachedBinding(vtableOf(toplevel, *sp), (mn))))
#define callOperands(index, count, mn) callOperandsOf(env, scratchName, names, sp, (index), (count), (mn))

    // Threaded dispatch: every handler ends in its own jump to the next.
    static const void* const kDispatch[256] = {
        &&L_default, &&L_OP_bkpt, &&L_OP_nop, &&L_OP_throw,
        &&L_OP_getsuper, &&L_OP_setsuper, &&L_OP_dxns, &&L_OP_dxnslate,
        &&L_OP_kill, &&L_OP_label, &&L_default, &&L_default,
        &&L_OP_ifnlt, &&L_OP_ifnle, &&L_OP_ifngt, &&L_OP_ifnge,
        &&L_OP_jump, &&L_OP_iftrue, &&L_OP_iffalse, &&L_OP_ifeq,
        &&L_OP_ifne, &&L_OP_iflt, &&L_OP_ifle, &&L_OP_ifgt,
        &&L_OP_ifge, &&L_OP_ifstricteq, &&L_OP_ifstrictne, &&L_OP_lookupswitch,
        &&L_OP_pushwith, &&L_OP_popscope, &&L_OP_nextname, &&L_OP_hasnext,
        &&L_OP_pushnull, &&L_OP_pushundefined, &&L_default, &&L_OP_nextvalue,
        &&L_OP_pushbyte, &&L_OP_pushshort, &&L_OP_pushtrue, &&L_OP_pushfalse,
        &&L_OP_pushnan, &&L_OP_pop, &&L_OP_dup, &&L_OP_swap,
        &&L_OP_pushstring, &&L_OP_pushint, &&L_OP_pushuint, &&L_OP_pushdouble,
        &&L_OP_pushscope, &&L_OP_pushnamespace, &&L_OP_hasnext2, &&L_default,
        &&L_default, &&L_OP_li8, &&L_OP_li16, &&L_OP_li32,
        &&L_OP_lf32, &&L_OP_lf64, &&L_OP_si8, &&L_OP_si16,
        &&L_OP_si32, &&L_OP_sf32, &&L_OP_sf64, &&L_default,
        &&L_OP_newfunction, &&L_OP_call, &&L_OP_construct, &&L_OP_callmethod,
        &&L_OP_callstatic, &&L_OP_callsuper, &&L_OP_callproperty, &&L_OP_returnvoid,
        &&L_OP_returnvalue, &&L_OP_constructsuper, &&L_OP_constructprop, &&L_default,
        &&L_OP_callproplex, &&L_default, &&L_OP_callsupervoid, &&L_OP_callpropvoid,
        &&L_OP_sxi1, &&L_OP_sxi8, &&L_OP_sxi16, &&L_OP_applytype,
        &&L_default, &&L_OP_newobject, &&L_OP_newarray, &&L_OP_newactivation,
        &&L_OP_newclass, &&L_OP_getdescendants, &&L_OP_newcatch, &&L_default,
        &&L_default, &&L_OP_findpropstrict, &&L_OP_findproperty, &&L_OP_finddef,
        &&L_OP_getlex, &&L_OP_setproperty, &&L_OP_getlocal, &&L_OP_setlocal,
        &&L_OP_getglobalscope, &&L_OP_getscopeobject, &&L_OP_getproperty, &&L_OP_getouterscope,
        &&L_OP_initproperty, &&L_default, &&L_OP_deleteproperty, &&L_default,
        &&L_OP_getslot, &&L_OP_setslot, &&L_OP_getglobalslot, &&L_OP_setglobalslot,
        &&L_OP_convert_s, &&L_OP_esc_xelem, &&L_OP_esc_xattr, &&L_OP_convert_i,
        &&L_OP_convert_u, &&L_OP_convert_d, &&L_OP_convert_b, &&L_OP_convert_o,
        &&L_OP_checkfilter, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_OP_coerce, &&L_OP_coerce_b, &&L_OP_coerce_a, &&L_OP_coerce_i,
        &&L_OP_coerce_d, &&L_OP_coerce_s, &&L_OP_astype, &&L_OP_astypelate,
        &&L_OP_coerce_u, &&L_OP_coerce_o, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_OP_negate, &&L_OP_increment, &&L_OP_inclocal, &&L_OP_decrement,
        &&L_OP_declocal, &&L_OP_typeof, &&L_OP_not, &&L_OP_bitnot,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_OP_add, &&L_OP_subtract, &&L_OP_multiply, &&L_OP_divide,
        &&L_OP_modulo, &&L_OP_lshift, &&L_OP_rshift, &&L_OP_urshift,
        &&L_OP_bitand, &&L_OP_bitor, &&L_OP_bitxor, &&L_OP_equals,
        &&L_OP_strictequals, &&L_OP_lessthan, &&L_OP_lessequals, &&L_OP_greaterthan,
        &&L_OP_greaterequals, &&L_OP_instanceof, &&L_OP_istype, &&L_OP_istypelate,
        &&L_OP_in, &&L_default, &&L_FOP_add_l, &&L_FOP_subtract_l,
        &&L_FOP_multiply_l, &&L_FOP_bitand_l, &&L_FOP_add_l_set, &&L_FOP_subtract_l_set,
        &&L_FOP_multiply_l_set, &&L_FOP_bitand_l_set, &&L_default, &&L_default,
        &&L_OP_increment_i, &&L_OP_decrement_i, &&L_OP_inclocal_i, &&L_OP_declocal_i,
        &&L_OP_negate_i, &&L_OP_add_i, &&L_OP_subtract_i, &&L_OP_multiply_i,
        &&L_FOP_add_k, &&L_FOP_subtract_k, &&L_FOP_multiply_k, &&L_FOP_bitand_k,
        &&L_FOP_add_k_set, &&L_FOP_subtract_k_set, &&L_FOP_multiply_k_set, &&L_FOP_bitand_k_set,
        &&L_OP_getlocal0, &&L_OP_getlocal1, &&L_OP_getlocal2, &&L_OP_getlocal3,
        &&L_OP_setlocal0, &&L_OP_setlocal1, &&L_OP_setlocal2, &&L_OP_setlocal3,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_FOP_getslot, &&L_FOP_getlocal_getslot, &&L_FOP_setslot, &&L_FOP_callmethod,
        &&L_FOP_getlocal_dup_getslot, &&L_default, &&L_FOP_arith_lk_set, &&L_FOP_arith_ll_set,
        &&L_FOP_loop, &&L_FOP_loop_inc, &&L_FOP_cmpbranch_k, &&L_default,
        &&L_FOP_arith_k_set, &&L_default, &&L_default, &&L_OP_debug,
        &&L_OP_debugline, &&L_OP_debugfile, &&L_OP_bkptline, &&L_OP_timestamp,
        &&L_default, &&L_default, &&L_FOP_cmpbranch_lk, &&L_FOP_cmpbranch_ll,
        &&L_FOP_arith_lk, &&L_FOP_arith_ll, &&L_FOP_arith_k, &&L_FOP_getlocal_getprop,
        &&L_FOP_expr, &&L_FOP_expr_set, &&L_default, &&L_default,
    };

    // The unhooked body jumps from handler to handler; the hooked one goes
    // through the loop's head, where the hooks are.
    // The opcode is read back from the instruction: a variable of its own
    // would be kept in memory too and stored at every dispatch.
#define op (*instr)
// In the hooked body this is a plain break, so it must not stand inside an inner switch or loop,
// where it would leave only that one. The memory loads therefore finish their inner switch first.
// A handler may also write break itself: that goes through the loop's head in both bodies, with
// the same effect but one more jump.
#define DISPATCH()                                                                                              \
    if constexpr (kHooked)                                                                                      \
        break;                                                                                                  \
    else {                                                                                                      \
        instr = pc++;                                                                                           \
        goto* kDispatch[*instr];                                                                                \
    }

    // Goes round once more for each error caught: the catch clause sets up the handler's state and
    // falls out, and the try is then entered anew at the handler's code.
    for (;;) {
        try {
            for (;;) {
                // Must be set before pc moves on. The offset of instr is what the handler search,
                // the property cache and the bound sites use to tell where execution stands.
                instr = pc;
                if (watched) {
                    // Only the debugger's call-stack entry reads expc.
                    if (debugger)
                        expc = intptr_t(instr - codeStart);
                    if (trace)
                        showInterpreterState(info, codeStart, instr, frame, sp, scopeDepth, scopeBase, maxScope);
                }
                pc++;
                // The opcode byte indexes the table directly, so the table's order is the
                // numbering of the opcodes. It has 256 entries, and a byte without a handler lands
                // on L_default.
                goto* kDispatch[op];
                // Control does not come in through the switch: the jump above goes straight to an
                // L_ label. The switch is kept as the target of the handlers' breaks, which leave
                // it and start the next turn of the inner loop.
                switch (op) {
                case OP_bkpt:
                L_OP_bkpt:
                case OP_nop:
                L_OP_nop:
                case OP_label:
                L_OP_label:
                case OP_timestamp:
                L_OP_timestamp:
                case OP_coerce_a:
                L_OP_coerce_a:
                    // None of these has an operand to skip or a value to change. That holds for
                    // coerce_a too, since an atom can already hold a value of any type.
                    DISPATCH();
                case OP_bkptline:
                L_OP_bkptline:
                    (void)u30();
                    DISPATCH();
                case OP_debugline:
                L_OP_debugline: {
                    // The operand is read in both bodies even though only a debugger uses the
                    // line, because pc has to get past it.
                    int32_t line = int32_t(u30());
                    if constexpr (kHooked) {
                        if (debugger)
                            debugger->debugLine(line);
                    }
                    DISPATCH();
                }
                case OP_debugfile:
                L_OP_debugfile: {
                    uint32_t index = u30();
                    if constexpr (kHooked) {
                        if (debugger)
                            debugger->debugFile(pool->getString(index));
                    }
                    DISPATCH();
                }
                case OP_debug:
                L_OP_debug:
                    // The operands are a byte, a u30, a byte and a u30. Nothing uses them, but
                    // each has to be stepped over in its own width for pc to reach the next
                    // instruction.
                    pc++;
                    (void)u30();
                    pc++;
                    (void)u30();
                    DISPATCH();
                case OP_throw:
                L_OP_throw:
                    // No dispatch follows, because throwAtom leaves by an exception. If this body
                    // has a handler covering the offset of this instruction, the catch clause
                    // below resumes there.
                    core->throwAtom(*sp);
                case OP_getsuper:
                L_OP_getsuper: {
                    // The name has to be completed before the object is read: any run-time parts
                    // lie above the object, and only after they are taken does the top hold it.
                    const Multiname* mn = multinameOperand(u30());
                    Atom obj = *sp;
                    env->nullcheck(obj);
                    *sp = env->getSuper(obj, mn);
                    DISPATCH();
                }
                case OP_setsuper:
                L_OP_setsuper: {
                    uint32_t index = u30();
                    // From the top down the stack holds the value, the run-time name parts if any,
                    // and the object, so they must be taken off in that order.
                    Atom value = *sp--;
                    const Multiname* mn = multinameOperand(index);
                    Atom obj = *sp--;
                    env->nullcheck(obj);
                    env->setSuper(obj, mn, value);
                    DISPATCH();
                }
                case OP_dxns:
                L_OP_dxns:
                    core->setDxns(&methodFrame, pool->getString(u30()));
                    DISPATCH();
                case OP_dxnslate:
                L_OP_dxnslate:
                    core->setDxnsLate(&methodFrame, *sp--);
                    DISPATCH();
                case OP_kill:
                L_OP_kill:
                    regs[u30()] = undefinedAtom;
                    DISPATCH();

                // ---- Branches ------------------------------------------------
                case OP_jump:
                L_OP_jump: {
                    int32_t off = readS24(pc);
                    // Branch offsets count from the end of the operand. A jump at offset 10 has
                    // its three operand bytes at 11 to 13, so an offset of 5 leads to 14 + 5 = 19.
                    pc += 3;
                    branch(off);
                    DISPATCH();
                }
                case OP_iftrue:
                L_OP_iftrue:
                case OP_iffalse:
                L_OP_iffalse: {
                    int32_t off = readS24(pc);
                    pc += 3;
                    bool t = isTrue(*sp--);
                    // One handler serves both opcodes: iftrue branches when the value is true, and
                    // iffalse when it is false, since then both sides of the comparison are false.
                    if (t == (op == OP_iftrue))
                        branch(off);
                    DISPATCH();
                }
                case OP_ifeq:
                L_OP_ifeq:
                case OP_ifne:
                L_OP_ifne:
                case OP_ifstricteq:
                L_OP_ifstricteq:
                case OP_ifstrictne:
                L_OP_ifstrictne:
                case OP_iflt:
                L_OP_iflt:
                case OP_ifnlt:
                L_OP_ifnlt:
                case OP_ifge:
                L_OP_ifge:
                case OP_ifnge:
                L_OP_ifnge:
                case OP_ifle:
                L_OP_ifle:
                case OP_ifnle:
                L_OP_ifnle:
                case OP_ifgt:
                L_OP_ifgt:
                case OP_ifngt:
                L_OP_ifngt: {
                    int32_t off = readS24(pc);
                    pc += 3;
                    // The right operand is on top. Both values are popped whether or not the
                    // branch is taken, so the stack has the same depth on either path.
                    Atom b = *sp--;
                    Atom a = *sp--;
                    if (branchTaken(core, op, a, b))
                        branch(off);
                    DISPATCH();
                }
                case OP_lookupswitch:
                L_OP_lookupswitch: {
                    // Unlike the other branches, the offsets here count from the start of the
                    // instruction, so its address is kept before the operands are read.
                    const uint8_t* base = instr;
                    int32_t defaultOffset = readS24(pc);
                    pc += 3;
                    // This is the highest case index, not the number of cases: a value of 2 is
                    // followed by three offsets, for the indexes 0, 1 and 2.
                    uint32_t caseCount = u30();
                    // The verifier coerces an index of any other type to int.
                    Atom ia = *sp--;
                    uint32_t index = uint32_t(isInteger(ia) ? atomInt(ia) : core->atomToInt32(ia));
                    int32_t off = defaultOffset;
                    // The index is unsigned, so one comparison covers both ends: -1 has become
                    // 4294967295 and takes the default. Offsets are three bytes each, so index 2
                    // is read at pc + 6. The table is read only after the index has passed the
                    // test.
                    if (index <= caseCount)
                        off = readS24(pc + 3 * index);
                    pc = base;
                    branch(off);
                    DISPATCH();
                }

                // ---- Scopes ----------------------------------------------------
                case OP_pushwith:
                L_OP_pushwith:
                case OP_pushscope:
                L_OP_pushscope: {
                    Atom v = *sp--;
                    env->nullcheck(v);
                    // Only the first scope of a method without outer scopes becomes the global
                    // scope. Later pushes find either globalScope set or the depth above zero.
                    if (isNull(globalScope) && scopeDepth == 0)
                        globalScope = v;
                    // Taken before the depth goes up, so it points at the slot this scope is about
                    // to fill. A second pushwith leaves it alone, which keeps it at the lowest
                    // one.
                    if (op == OP_pushwith && !withBase)
                        withBase = scopeBase + scopeDepth;
                    scopeBase[scopeDepth++] = v;
                    DISPATCH();
                }
                case OP_popscope:
                L_OP_popscope:
                    scopeBase[--scopeDepth] = nullObjectAtom;
                    // Forgets the with scope once it has been popped itself. If it sits in slot 1,
                    // going from depth 3 to 2 keeps it, and going from 2 to 1 clears it.
                    if (withBase && withBase >= scopeBase + scopeDepth)
                        withBase = nullptr;
                    // With no outer scopes, the global scope was this frame's first scope, which
                    // is now gone. Resetting it lets the next pushscope set it again.
                    if (scopeDepth == 0 && outer->isEmpty())
                        globalScope = nullObjectAtom;
                    DISPATCH();
                case OP_getscopeobject:
                // The index is one plain byte here, not a u30, and counts from the first scope of
                // this frame. The outer scopes are reached by getouterscope.
                L_OP_getscopeobject:
                    *++sp = scopeBase[*pc++];
                    DISPATCH();
                case OP_getouterscope:
                L_OP_getouterscope:
                    *++sp = outer->getScope(int32_t(u30()));
                    DISPATCH();
                case OP_getglobalscope:
                L_OP_getglobalscope:
                    *++sp = globalScope;
                    DISPATCH();
                case OP_getglobalslot:
                // Slot numbers in the code start at 1 and those of the object's accessors at 0,
                // hence the subtraction. The other slot instructions that read their number from
                // the code do the same.
                L_OP_getglobalslot:
                    *++sp = asObj(globalScope)->getSlotAtom(u30() - 1);
                    DISPATCH();
                case OP_setglobalslot:
                L_OP_setglobalslot:
                    asObj(globalScope)->coerceAndSetSlotAtom(u30() - 1, *sp--);
                    DISPATCH();

                // ---- Enumeration -------------------------------------------------
                case OP_nextname:
                L_OP_nextname: {
                    // The index is on top and the object below it. The index is popped, and the
                    // result takes the object's place.
                    Atom index = *sp--;
                    *sp = env->nextName(*sp, indexOf(index, core));
                    DISPATCH();
                }
                case OP_nextvalue:
                L_OP_nextvalue: {
                    Atom index = *sp--;
                    *sp = env->nextValue(*sp, indexOf(index, core));
                    DISPATCH();
                }
                case OP_hasnext:
                L_OP_hasnext: {
                    Atom index = *sp--;
                    *sp = core->intToAtom(env->hasNext(*sp, indexOf(index, core)));
                    DISPATCH();
                }
                case OP_hasnext2:
                L_OP_hasnext2: {
                    uint32_t objReg = u30();
                    uint32_t indexReg = u30();
                    // The index is unboxed into a local, passed to the call and then boxed back
                    // into its register. The call works on registers rather than on the stack, and
                    // only the flag that tells whether there is more is pushed.
                    int32_t index = indexOf(regs[indexReg], core);
                    bool more = env->hasNext2(regs[objReg], index);
                    regs[indexReg] = core->intToAtom(index);
                    *++sp = booleanToAtom(more);
                    DISPATCH();
                }

                // ---- Constants and stack -----------------------------------------
                case OP_pushnull:
                L_OP_pushnull:
                    *++sp = nullObjectAtom;
                    DISPATCH();
                case OP_pushundefined:
                L_OP_pushundefined:
                    *++sp = undefinedAtom;
                    DISPATCH();
                case OP_pushtrue:
                L_OP_pushtrue:
                    *++sp = trueAtom;
                    DISPATCH();
                case OP_pushfalse:
                L_OP_pushfalse:
                    *++sp = falseAtom;
                    DISPATCH();
                case OP_pushnan:
                L_OP_pushnan:
                    *++sp = core->kNaN;
                    DISPATCH();
                case OP_pushbyte:
                // The byte is read as signed, so 255 in the code pushes -1.
                L_OP_pushbyte:
                    *++sp = makeIntAtom(int8_t(*pc++));
                    DISPATCH();
                case OP_pushshort:
                // Only the low 16 bits of the operand count, and they are read as signed: 65535
                // pushes -1 and 32768 pushes -32768.
                L_OP_pushshort:
                    *++sp = makeIntAtom(int16_t(uint16_t(u30())));
                    DISPATCH();
                case OP_pushint:
                // Pool values go through the core's conversion instead of being made into int
                // atoms directly, as the byte and short above are.
                L_OP_pushint:
                    *++sp = core->intToAtom(pool->cpool_int.get(u30()));
                    DISPATCH();
                case OP_pushuint:
                L_OP_pushuint:
                    *++sp = core->uintToAtom(pool->cpool_uint.get(u30()));
                    DISPATCH();
                case OP_pushdouble:
                L_OP_pushdouble:
                    *++sp = pool->getDoubleAtom(u30());
                    DISPATCH();
                case OP_pushstring:
                L_OP_pushstring:
                    *++sp = strAtom(pool->getConstantString(u30()));
                    DISPATCH();
                case OP_pushnamespace:
                L_OP_pushnamespace:
                    *++sp = pool->getNamespace(u30())->toAtom();
                    DISPATCH();
                case OP_pop:
                L_OP_pop:
                    sp--;
                    DISPATCH();
                case OP_dup:
                L_OP_dup:
                    sp[1] = sp[0];
                    sp++;
                    DISPATCH();
                case OP_swap:
                L_OP_swap: {
                    Atom t = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = t;
                    DISPATCH();
                }

                // ---- Registers -----------------------------------------------------
                case OP_getlocal:
                L_OP_getlocal:
                    *++sp = regs[u30()];
                    DISPATCH();
                case OP_setlocal:
                L_OP_setlocal:
                    regs[u30()] = *sp--;
                    DISPATCH();
                // One handler per register: no index to read.
#define LOCAL_ACCESS(n)                                                                                         \
    case OP_getlocal##n:                                                                                        \
    L_OP_getlocal##n:                                                                                           \
        *++sp = regs[n];                                                                                        \
        DISPATCH();                                                                                             \
    case OP_setlocal##n:                                                                                        \
    L_OP_setlocal##n:                                                                                           \
        regs[n] = *sp--;                                                                                        \
        DISPATCH();
                    LOCAL_ACCESS(0)
                    LOCAL_ACCESS(1)
                    LOCAL_ACCESS(2)
                    LOCAL_ACCESS(3)
#undef LOCAL_ACCESS

                // ---- Domain memory --------------------------------------------------
                case OP_li8:
                L_OP_li8:
                case OP_li16:
                L_OP_li16:
                case OP_li32:
                L_OP_li32:
                case OP_lf32:
                L_OP_lf32:
                case OP_lf64:
                L_OP_lf64: {
                    // Width in bytes, indexed by the distance from the first load opcode. This
                    // needs li8, li16, li32, lf32 and lf64 to have consecutive numbers in this
                    // order. The stores below have a table of their own with the same need.
                    static const uint32_t kSize[] = {1, 2, 4, 4, 8};
                    uint32_t n = kSize[op - OP_li8];
                    uint32_t addr = uint32_t(core->atomToInt32(*sp));
                    DomainEnv* de = env->domainEnv();
                    uint32_t size = de->globalMemorySize();
                    // The first test keeps size - n from wrapping round below zero. With 1024
                    // bytes and a 4-byte access, 1020 is the last address that passes. A negative
                    // address has become a large unsigned number and fails as well.
                    if (size < n || addr > size - n)
                        toplevel->throwRangeError(1506);
                    const uint8_t* m = de->globalMemoryBase() + addr;
                    // The breaks in this inner switch leave only the inner switch. The shared
                    // dispatch after it then works in both bodies.
                    switch (op) {
                    case OP_li8:
                        *sp = makeIntAtom(m[0]);
                        break;
                    // The low byte comes first and the result is not sign-extended: the bytes 0x34
                    // 0x12 give 0x1234, which is 4660. A signed value needs sxi16 afterwards, just
                    // as li8 needs sxi8.
                    case OP_li16:
                        *sp = makeIntAtom(int32_t(m[0] | (m[1] << 8)));
                        break;
                    case OP_li32: {
                        int32_t v;
                        // Copied bytewise because the address need not be a multiple of four;
                        // reading through an int32_t pointer would require that alignment.
                        std::memcpy(&v, m, 4);
                        *sp = core->intToAtom(v);
                        break;
                    }
                    case OP_lf32: {
                        float f;
                        std::memcpy(&f, m, 4);
                        *sp = core->doubleToAtom(double(f));
                        break;
                    }
                    default: {
                        double d;
                        std::memcpy(&d, m, 8);
                        *sp = core->doubleToAtom(d);
                        break;
                    }
                    }
                    DISPATCH();
                }
                case OP_si8:
                L_OP_si8:
                case OP_si16:
                L_OP_si16:
                case OP_si32:
                L_OP_si32:
                case OP_sf32:
                L_OP_sf32:
                case OP_sf64:
                L_OP_sf64: {
                    static const uint32_t kSize[] = {1, 2, 4, 4, 8};
                    uint32_t n = kSize[op - OP_si8];
                    // The address is on top and the value below it. Both are popped at once, and
                    // nothing is pushed in return.
                    Atom addrAtom = sp[0];
                    Atom valueAtom = sp[-1];
                    sp -= 2;
                    // The value converts before the address.
                    int32_t iv = 0;
                    double dv = 0;
                    if (op == OP_sf32 || op == OP_sf64)
                        dv = core->atomToNumber(valueAtom);
                    else
                        iv = core->atomToInt32(valueAtom);
                    uint32_t addr = uint32_t(core->atomToInt32(addrAtom));
                    // The memory's size and base are fetched after both conversions, so whatever a
                    // conversion sets off cannot leave them out of date between the range test and
                    // the write.
                    DomainEnv* de = env->domainEnv();
                    uint32_t size = de->globalMemorySize();
                    if (size < n || addr > size - n)
                        toplevel->throwRangeError(1506);
                    uint8_t* m = de->globalMemoryBase() + addr;
                    if (op == OP_sf32) {
                        float f = float(dv);
                        std::memcpy(m, &f, 4);
                    } else if (op == OP_sf64) {
                        std::memcpy(m, &dv, 8);
                    } else {
                        // Copies the lowest n bytes, so si8 and si16 cut the value down without an
                        // error: storing 300 with si8 writes 44.
                        std::memcpy(m, &iv, n); // little-endian host
                    }
                    DISPATCH();
                }
                case OP_sxi1:
                // Spreads the lowest bit over the whole value: 3 gives -1 and 2 gives 0. The two
                // handlers after it do the same for 8 and 16 bits, so that sxi8 turns 200 into
                // -56.
                L_OP_sxi1:
                    *sp = makeIntAtom(-(core->atomToInt32(*sp) & 1));
                    DISPATCH();
                case OP_sxi8:
                L_OP_sxi8:
                    *sp = makeIntAtom(int8_t(core->atomToInt32(*sp)));
                    DISPATCH();
                case OP_sxi16:
                L_OP_sxi16:
                    *sp = makeIntAtom(int16_t(core->atomToInt32(*sp)));
                    DISPATCH();

                // ---- Calls and construction ------------------------------------------
                case OP_newfunction:
                L_OP_newfunction:
                    *++sp = objAtom(env->newFunction(pool->getMethodInfo(u30()), scopeBase));
                    DISPATCH();
                case OP_call:
                L_OP_call: {
                    int32_t count = int32_t(u30());
                    // From the bottom up the stack holds the function, the receiver and the
                    // arguments. Dropping count + 1 words leaves the pointer at the function, and
                    // sp + 1 is an argument vector that starts with the receiver. The result then
                    // replaces the function.
                    sp -= count + 1;
                    *sp = callAtom(toplevel, sp[0], count, sp + 1);
                    DISPATCH();
                }
                case OP_construct:
                L_OP_construct: {
                    int32_t count = int32_t(u30());
                    // The constructor lies below its arguments, so its slot serves as the first
                    // word of the argument vector and receives the new object afterwards. A value
                    // that yields no script object raises type error 1007.
                    sp -= count;
                    ScriptObject* ctor = AvmCore::atomToScriptObject(*sp);
                    if (!ctor)
                        toplevel->throwTypeError(1007);
                    *sp = ctor->construct(count, sp);
                    DISPATCH();
                }
                case OP_callmethod:
                L_OP_callmethod: {
                    uint32_t disp = u30();
                    int32_t count = int32_t(u30());
                    sp -= count;
                    // The receiver is checked before its vtable is asked for the method. The
                    // method comes from the receiver's own vtable, so an override in a derived
                    // class is the one that runs.
                    env->nullcheck(*sp);
                    MethodEnv* m = toplevel->toVTable(*sp)->methodAt(disp);
                    *sp = enterMethod(m, count, sp);
                    DISPATCH();
                }
                case OP_callstatic:
                L_OP_callstatic: {
                    uint32_t methodId = u30();
                    int32_t count = int32_t(u30());
                    sp -= count;
                    env->nullcheck(*sp);
                    MethodEnv* m = env->abcEnv()->getMethod(methodId);
                    // The method is picked by its id and not through the receiver, so the
                    // receiver's type is compared with the method's own receiver type here and
                    // coerced if its kind does not already fit.
                    MethodSignature* cs = m->method()->getMethodSignature();
                    if (!atomKindSatisfies(*sp, cs->paramTraits(0)))
                        *sp = toplevel->coerce(*sp, cs->paramTraits(0));
                    *sp = enterMethod(m, count, sp);
                    DISPATCH();
                }
                case OP_callproperty:
                L_OP_callproperty:
                case OP_callproplex:
                L_OP_callproplex:
                case OP_callpropvoid:
                L_OP_callpropvoid: {
                    uint32_t index = u30();
                    int32_t count = int32_t(u30());
                    const Multiname* mn = names->get(index);
                    // The quick path: with a fixed name, receiver and arguments already lie next
                    // to each other, and the binding can come from the cache. callproplex is kept
                    // out because it hands the callee another receiver.
                    if (op != OP_callproplex && !mn->isRtname() && !mn->isRtns()) {
                        sp -= count;
                        Atom receiver = *sp;
                        VTable* vt = vtableOf(toplevel, receiver);
                        Binding b = cachedBinding(vt, mn)->binding;
                        // A property bound to a method is entered straight through the vtable.
                        // Other kinds of binding, such as a slot that holds a function, are left
                        // to the toplevel, which gets the binding already found.
                        Atom r = isMethodBinding(b)
                                     ? enterMethod(vt->methodAt(bindingToMethodId(b)), count, sp)
                                     : toplevel->callPropertyWithBinding(receiver, mn, count, sp, vt, b);
                        // Either way the arguments are gone and the pointer is at the receiver's
                        // slot. The void form drops that slot too, and the others put the result
                        // there.
                        if (op == OP_callpropvoid)
                            sp--;
                        else
                            *sp = r;
                        break;
                    }
                    Atom* args = callOperands(index, count, mn);
                    Atom receiver = args[0];
                    // The receiver and its vtable are taken before the next step may overwrite
                    // args[0]: callproplex looks the property up on the receiver but passes null
                    // to the callee as its receiver.
                    VTable* vt = toplevel->toVTable(receiver);
                    uint32_t binding = toplevel->getBinding(vt->traits(), mn);
                    if (op == OP_callproplex)
                        args[0] = nullObjectAtom;
                    Atom r = toplevel->callPropertyWithBinding(receiver, mn, count, args, vt, binding);
                    if (op == OP_callpropvoid)
                        sp--;
                    else
                        *sp = r;
                    DISPATCH();
                }
                case OP_constructprop:
                L_OP_constructprop: {
                    uint32_t index = u30();
                    int32_t count = int32_t(u30());
                    const Multiname* mn;
                    // Leaves the pointer at the slot of the object that holds the class, with the
                    // arguments right above it. The new object then takes that slot.
                    Atom* args = callOperands(index, count, mn);
                    *sp = constructProperty(toplevel, mn, count, args, toplevel->toVTable(args[0]));
                    DISPATCH();
                }
                case OP_callsuper:
                L_OP_callsuper:
                case OP_callsupervoid:
                L_OP_callsupervoid: {
                    uint32_t index = u30();
                    int32_t count = int32_t(u30());
                    const Multiname* mn;
                    Atom* args = callOperands(index, count, mn);
                    env->nullcheck(args[0]);
                    Atom r = env->callSuper(mn, count, args);
                    if (op == OP_callsupervoid)
                        sp--;
                    else
                        *sp = r;
                    DISPATCH();
                }
                case OP_constructsuper:
                L_OP_constructsuper: {
                    int32_t count = int32_t(u30());
                    sp -= count;
                    env->nullcheck(*sp);
                    // The base comes from the vtable of the running method, not from the object.
                    // In a class hierarchy of three levels the object's own vtable would lead the
                    // middle constructor back to itself.
                    VTable* base = env->vtable()->base();
                    base->init()->coerceEnter(count, sp);
                    // The base constructor's return value is ignored, and the receiver is dropped
                    // as well, so the instruction leaves nothing on the stack.
                    sp--;
                    DISPATCH();
                }
                case OP_applytype:
                L_OP_applytype: {
                    int32_t count = int32_t(u30());
                    sp -= count;
                    *sp = applyType(env, *sp, count, sp + 1);
                    DISPATCH();
                }
                case OP_returnvoid:
                L_OP_returnvoid:
                    result = undefinedAtom;
                    goto do_return;
                case OP_returnvalue:
                L_OP_returnvalue:
                    // The value is copied out of the frame as it is. Fitting it to the declared
                    // return type is left to do_return, which both return instructions share.
                    result = *sp;
                    goto do_return;

                // ---- Object creation -------------------------------------------------
                case OP_newobject:
                L_OP_newobject: {
                    int32_t count = int32_t(u30());
                    // The pairs are read while the pointer still addresses the last value, and
                    // only then are they dropped.
                    ScriptObject* o = env->newObject(sp, count);
                    // Each property takes two words, and one word stays for the object: with 2
                    // properties the pointer goes down by 3. With none it goes up by 1, which
                    // makes room for the empty object. The count is signed so that this works.
                    sp -= 2 * count - 1;
                    *sp = objAtom(o);
                    DISPATCH();
                }
                case OP_newarray:
                L_OP_newarray: {
                    int32_t count = int32_t(u30());
                    // Leaves the pointer at the first element, whose slot then takes the array.
                    // With 3 elements it goes down by 2. With none it goes up by 1, to a fresh
                    // slot that holds no element.
                    sp -= count - 1;
                    *sp = newArrayOf(toplevel, count, sp);
                    DISPATCH();
                }
                case OP_newactivation:
                L_OP_newactivation:
                    *++sp = objAtom(env->newActivation());
                    DISPATCH();
                case OP_newclass:
                L_OP_newclass: {
                    uint32_t index = u30();
                    Atom base = *sp;
                    BuiltinTraits* bt = core->traits;
                    // A base that is not null must be a class, and coerce enforces that where the
                    // kind alone does not show it. The test is passed over while the builtin class
                    // type is not available.
                    if (!isNull(base) && bt && bt->class_itraits && !atomKindSatisfies(base, bt->class_itraits))
                        base = toplevel->coerce(base, bt->class_itraits);
                    // A null base, for a class that extends nothing, yields a null baseClass here.
                    ClassClosure* baseClass = isObject(base) ? asObj(base)->asClassClosure() : nullptr;
                    Traits* ctraits = pool->getClassTraits(index);
                    *sp = objAtom(env->newClass(ctraits, baseClass, outer, scopeBase));
                    DISPATCH();
                }
                case OP_newcatch:
                L_OP_newcatch: {
                    // The operand is the index of an entry in the method's exception table, which
                    // gives the type of the scope object that holds the caught variable.
                    uint32_t index = u30();
                    *++sp = objAtom(env->newCatch(info->abcExceptions()->exceptions[index].scopeTraits));
                    DISPATCH();
                }
                case OP_getdescendants:
                L_OP_getdescendants: {
                    const Multiname* mn = multinameOperand(u30());
                    *sp = env->getDescendants(*sp, mn);
                    DISPATCH();
                }

                // ---- Names and properties ------------------------------------------------
                case OP_findpropstrict:
                L_OP_findpropstrict:
                case OP_findproperty:
                L_OP_findproperty: {
                    const Multiname* mn = names->get(u30());
                    if (!mn->isRtname() && !mn->isRtns()) {
                        // Tries the scope that the full search would look at first. A zero result
                        // means that there is no scope the short cut may use.
                        Atom first = firstScopeSearched(outer, scopeBase, scopeDepth, withBase);
                        // If the cache knows a binding for the name on that scope's vtable, the
                        // search would end there, so the scope itself is the answer. A name not
                        // bound there takes the full search below, which also covers the scopes
                        // further out.
                        if (first && cachedBinding(asObj(first)->vtable.value(), mn)->binding != BIND_NONE) {
                            *++sp = first;
                            DISPATCH();
                        }
                    }
                    mn = completeName(mn);
                    *++sp = env->findProperty(outer, scopeBase, scopeDepth, mn, op == OP_findpropstrict, withBase);
                    DISPATCH();
                }
                case OP_finddef:
                L_OP_finddef:
                    *++sp = objAtom(finddefCached(env, u30()));
                    DISPATCH();
                case OP_getlex:
                L_OP_getlex: {
                    const Multiname* mn = names->get(u30());
                    // getlex is a find and a get in one. The name is used as it stands, and
                    // nothing is popped for it.
                    Atom first = firstScopeSearched(outer, scopeBase, scopeDepth, withBase);
                    if (first) {
                        const PropertyCache::Entry* e = cachedBinding(asObj(first)->vtable.value(), mn);
                        // One cache entry answers both halves: that the scope has the property,
                        // and where its value is.
                        if (e->binding != BIND_NONE) {
                            *++sp = staticProperty(core, toplevel, first, mn, e);
                            DISPATCH();
                        }
                    }
                    // Searches strictly, as findpropstrict does, and then reads the property from
                    // the object it found.
                    Atom obj = env->findProperty(outer, scopeBase, scopeDepth, mn, true, withBase);
                    *++sp = toplevel->getProperty(obj, mn, toplevel->toVTable(obj));
                    DISPATCH();
                }
                case OP_getproperty:
                L_OP_getproperty: {
                    const Multiname* mn = names->get(u30());
                    if (!mn->isRtname() && !mn->isRtns()) {
                        getStaticProperty(mn);
                        break;
                    }
                    // The name alone comes from the stack, so it is at sp[0] with the object right
                    // below. With a run-time namespace as well there would be another word between
                    // them, so such names go the general way.
                    if (mn->isRtname() && !mn->isRtns() && isObject(sp[-1])) {
                        // A name that is an array index, as in a[3], gives 3 here and goes to the
                        // object as a number without becoming a string. A negative result means
                        // that it is no such index.
                        int64_t i = uintIndexOf(sp[0]);
                        ScriptObject* obj = asObj(sp[-1]);
                        if (i >= 0) {
                            sp--;
                            *sp = obj->getUintProperty(uint32_t(i));
                            break;
                        }
                        // An object used as a key in a hash table has to stay itself; as a name it
                        // would be turned into a string, and different objects could become the
                        // same key. After the pop the key is still readable one above the pointer,
                        // at sp[1].
                        if (isObject(sp[0]) && obj->traits()->hasHashtablePointer()) {
                            sp--;
                            *sp = obj->getAtomProperty(sp[1]);
                            break;
                        }
                    }
                    mn = completeName(mn);
                    *sp = toplevel->getProperty(*sp, mn, toplevel->toVTable(*sp));
                    DISPATCH();
                }
                case OP_setproperty:
                L_OP_setproperty:
                case OP_initproperty:
                L_OP_initproperty: {
                    const Multiname* mn = names->get(u30());
                    // The value lies above the run-time name parts, so it has to come off before
                    // the name can be completed or the index looked at.
                    Atom value = *sp--;
                    if (op == OP_setproperty && !mn->isRtname() && !mn->isRtns()) {
                        Atom obj = *sp--;
                        VTable* vt = vtableOf(toplevel, obj);
                        const PropertyCache::Entry* e = cachedBinding(vt, mn);
                        // A plain variable is stored straight into its slot with the help of the
                        // cache entry. Anything else goes to the toplevel together with the
                        // binding, so it is not looked up twice.
                        if (isVarBinding(e->binding))
                            storeSlot(asObj(obj), e, value);
                        else
                            toplevel->setPropertyWithBinding(obj, mn, value, vt, e->binding);
                        break;
                    }
                    if (op == OP_setproperty && mn->isRtname() && !mn->isRtns() && isObject(sp[-1])) {
                        int64_t i = uintIndexOf(sp[0]);
                        ScriptObject* obj = asObj(sp[-1]);
                        if (i >= 0) {
                            // Drops the object and the index. A set leaves nothing on the stack,
                            // and the value has been popped already.
                            sp -= 2;
                            obj->setUintProperty(uint32_t(i), value);
                            break;
                        }
                        if (isObject(sp[0]) && obj->traits()->hasHashtablePointer()) {
                            sp -= 2;
                            // The pointer has gone down by two, so the key that was at sp[0] is
                            // now at sp[2]. Nothing has been pushed since, so it is still intact.
                            obj->setAtomProperty(sp[2], value);
                            break;
                        }
                    }
                    mn = completeName(mn);
                    Atom obj = *sp--;
                    // initproperty comes here even with a fixed name, since the short cuts above
                    // are for setproperty alone, and it has its own entry point in the method's
                    // environment.
                    if (op == OP_setproperty)
                        toplevel->setProperty(obj, mn, value, toplevel->toVTable(obj));
                    else
                        env->initProperty(obj, mn, value, toplevel->toVTable(obj));
                    DISPATCH();
                }
                case OP_deleteproperty:
                L_OP_deleteproperty: {
                    const Multiname* mn = names->get(u30());
                    if (mn->isRtname() && !mn->isRtns() && isObject(sp[-1])) {
                        ScriptObject* obj = asObj(sp[-1]);
                        // Comes before the index and key short cuts, so deleting by a run-time
                        // name from an XML list raises type error 1119 whatever the key is.
                        if (obj->traits()->getBuiltinType() == BUILTIN_xmlList)
                            toplevel->throwTypeError(1119, core->formatTypeName(obj->traits()));
                        int64_t i = uintIndexOf(sp[0]);
                        if (i >= 0) {
                            sp--;
                            *sp = booleanToAtom(obj->delUintProperty(uint32_t(i)));
                            break;
                        }
                        if (isObject(sp[0]) && obj->traits()->hasHashtablePointer()) {
                            sp--;
                            *sp = booleanToAtom(obj->deleteAtomProperty(sp[1]));
                            break;
                        }
                    }
                    mn = completeName(mn);
                    *sp = env->deleteProperty(*sp, mn);
                    DISPATCH();
                }
                case OP_getslot:
                L_OP_getslot: {
                    uint32_t slot = u30() - 1;
                    env->nullcheck(*sp);
                    *sp = asObj(*sp)->getSlotAtom(slot);
                    DISPATCH();
                }
                case OP_setslot:
                L_OP_setslot: {
                    uint32_t slot = u30() - 1;
                    Atom value = sp[0];
                    Atom obj = sp[-1];
                    sp -= 2;
                    env->nullcheck(obj);
                    asObj(obj)->coerceAndSetSlotAtom(slot, value);
                    DISPATCH();
                }

                // ---- Conversions ------------------------------------------------------
                case OP_convert_s:
                L_OP_convert_s:
                    if (!isString(*sp))
                        *sp = strAtom(core->atomToString(*sp));
                    DISPATCH();
                case OP_coerce_s:
                L_OP_coerce_s:
                    // This is where coerce_s and convert_s part: here null and undefined both
                    // become the null string, while convert_s hands them to atomToString like
                    // other values.
                    if (isNullOrUndefined(*sp))
                        *sp = nullStringAtom;
                    else if (!isString(*sp))
                        *sp = strAtom(core->atomToString(*sp));
                    DISPATCH();
                case OP_esc_xelem:
                L_OP_esc_xelem:
                    *sp = strAtom(core->escapeElementValue(*sp));
                    DISPATCH();
                case OP_esc_xattr:
                L_OP_esc_xattr:
                    *sp = strAtom(core->escapeAttributeValue(*sp));
                    DISPATCH();
                case OP_convert_i:
                L_OP_convert_i:
                case OP_coerce_i:
                L_OP_coerce_i:
                    *sp = convertAtom(core, OP_convert_i, *sp);
                    DISPATCH();
                case OP_convert_u:
                L_OP_convert_u:
                case OP_coerce_u:
                L_OP_coerce_u:
                    *sp = convertAtom(core, OP_convert_u, *sp);
                    DISPATCH();
                case OP_convert_d:
                L_OP_convert_d:
                case OP_coerce_d:
                L_OP_coerce_d:
                    *sp = convertAtom(core, OP_convert_d, *sp);
                    DISPATCH();
                case OP_convert_b:
                L_OP_convert_b:
                case OP_coerce_b:
                L_OP_coerce_b:
                    if (!isBoolean(*sp))
                        *sp = booleanToAtom(isTrue(*sp));
                    DISPATCH();
                case OP_convert_o:
                L_OP_convert_o:
                    env->nullcheck(*sp);
                    DISPATCH();
                case OP_coerce_o:
                L_OP_coerce_o:
                    // Only undefined is changed, to null. All other values pass as they are.
                    if (*sp == undefinedAtom)
                        *sp = nullObjectAtom;
                    DISPATCH();
                case OP_checkfilter:
                L_OP_checkfilter:
                    env->checkFilter(*sp);
                    DISPATCH();
                case OP_coerce:
                L_OP_coerce: {
                    Traits* t = pool->resolveTypeName(u30(), toplevel);
                    // The test on the atom's kind saves the call when the value plainly fits
                    // already. Only the rest go through the full coercion, which may replace the
                    // value.
                    if (!atomKindSatisfies(*sp, t))
                        *sp = toplevel->coerce(*sp, t);
                    DISPATCH();
                }
                case OP_astype:
                L_OP_astype:
                case OP_istype:
                L_OP_istype: {
                    Traits* t = pool->resolveTypeName(u30(), toplevel);
                    // One type test serves both opcodes: istype pushes the answer, while astype
                    // keeps the value when it fits and gives null when it does not.
                    bool is = core->isType(*sp, t);
                    *sp = op == OP_istype ? booleanToAtom(is) : (is ? *sp : nullObjectAtom);
                    DISPATCH();
                }
                case OP_astypelate:
                L_OP_astypelate:
                case OP_istypelate:
                L_OP_istypelate: {
                    Atom cls = *sp--;
                    // A function closure constructs objects but is no class: 1041.
                    bool is = core->isType(*sp, toplevel->toClassITraits(cls));
                    *sp = op == OP_istypelate ? booleanToAtom(is) : (is ? *sp : nullObjectAtom);
                    DISPATCH();
                }
                case OP_typeof:
                L_OP_typeof:
                    *sp = strAtom(core->typeOf(*sp));
                    DISPATCH();
                case OP_instanceof:
                L_OP_instanceof: {
                    Atom type = *sp--;
                    *sp = toplevel->instanceOf(*sp, type);
                    DISPATCH();
                }
                case OP_in:
                L_OP_in: {
                    Atom obj = *sp--;
                    *sp = booleanToAtom(toplevel->in(*sp, obj));
                    DISPATCH();
                }

                // ---- Arithmetic -------------------------------------------------------
                case OP_negate:
                L_OP_negate: {
                    Atom a = *sp;
                    // Zero is left out because its negation is -0, which only a double can hold.
                    // The smallest int atom is left out because its negation may lie past the
                    // largest one. Both take the path through a double.
                    if (isInteger(a) && atomInt(a) != 0 && atomInt(a) != kIntAtomMin)
                        *sp = makeIntAtom(-atomInt(a));
                    else
                        *sp = core->allocDouble(-core->atomToNumber(a));
                    DISPATCH();
                }
                case OP_negate_i:
                // The subtraction is done on unsigned numbers, where it wraps: -2147483648 stays
                // -2147483648. On signed numbers that case would overflow, which C++ leaves
                // undefined.
                L_OP_negate_i:
                    *sp = core->intToAtom(int32_t(0u - uint32_t(core->atomToInt32(*sp))));
                    DISPATCH();
                case OP_increment:
                L_OP_increment:
                case OP_decrement:
                L_OP_decrement: {
                    Atom a = *sp;
                    int32_t delta = op == OP_increment ? 1 : -1;
                    // The limit is tested only on the side the value moves towards. An int atom at
                    // the limit, or a value of another kind, goes to incrementNumber.
                    if (isInteger(a) && ((delta > 0 && atomInt(a) < kIntAtomMax) || (delta < 0 && atomInt(a) > kIntAtomMin)))
                        *sp = makeIntAtom(atomInt(a) + delta);
                    else
                        *sp = core->incrementNumber(a, delta);
                    DISPATCH();
                }
                case OP_inclocal:
                L_OP_inclocal:
                case OP_declocal:
                L_OP_declocal: {
                    // A reference to the register itself, so the operand is read once and the
                    // result goes back to the same place without touching the stack.
                    Atom& r = regs[u30()];
                    int32_t delta = op == OP_inclocal ? 1 : -1;
                    if (isInteger(r) && ((delta > 0 && atomInt(r) < kIntAtomMax) || (delta < 0 && atomInt(r) > kIntAtomMin)))
                        r = makeIntAtom(atomInt(r) + delta);
                    else
                        r = core->incrementNumber(r, delta);
                    DISPATCH();
                }
                case OP_increment_i:
                L_OP_increment_i:
                    *sp = core->incrementInt(*sp, 1);
                    DISPATCH();
                case OP_decrement_i:
                L_OP_decrement_i:
                    *sp = core->incrementInt(*sp, -1);
                    DISPATCH();
                case OP_inclocal_i:
                L_OP_inclocal_i: {
                    Atom& r = regs[u30()];
                    r = core->incrementInt(r, 1);
                    DISPATCH();
                }
                case OP_declocal_i:
                L_OP_declocal_i: {
                    Atom& r = regs[u30()];
                    r = core->incrementInt(r, -1);
                    DISPATCH();
                }
                case OP_add:
                L_OP_add: {
                    // The binary operations all work this way: the right operand is popped, the
                    // left one stays as the new top, and the result overwrites it. For 7 - 2 the 2
                    // is popped and 5 replaces the 7.
                    Atom b = *sp--;
                    *sp = addAtoms(core, *sp, b);
                    DISPATCH();
                }
                case OP_subtract:
                L_OP_subtract: {
                    Atom b = *sp--;
                    *sp = subtractAtoms(core, *sp, b);
                    DISPATCH();
                }
                case OP_multiply:
                L_OP_multiply: {
                    Atom b = *sp--;
                    *sp = multiplyAtoms(core, *sp, b);
                    DISPATCH();
                }
                case OP_divide:
                L_OP_divide: {
                    Atom b = *sp--;
                    *sp = divideAtoms(core, *sp, b);
                    DISPATCH();
                }
                case OP_modulo:
                L_OP_modulo: {
                    Atom b = *sp--;
                    *sp = moduloAtoms(core, *sp, b);
                    DISPATCH();
                }
                case OP_add_i:
                L_OP_add_i:
                case OP_subtract_i:
                L_OP_subtract_i:
                case OP_multiply_i:
                L_OP_multiply_i: {
                    Atom b = *sp--;
                    // The left operand is converted before the right one. The arithmetic is
                    // unsigned so that it wraps to 32 bits: 2147483647 + 1 gives -2147483648 after
                    // the conversion back. The low 32 bits of a product are the same for signed
                    // and unsigned factors, so multiplication can share this.
                    uint32_t x = uint32_t(core->atomToInt32(*sp));
                    uint32_t y = uint32_t(core->atomToInt32(b));
                    uint32_t r = op == OP_add_i ? x + y : op == OP_subtract_i ? x - y : x * y;
                    *sp = core->intToAtom(int32_t(r));
                    DISPATCH();
                }
                case OP_lshift:
                L_OP_lshift:
                case OP_rshift:
                L_OP_rshift:
                case OP_urshift:
                L_OP_urshift: {
                    Atom b = *sp--;
                    *sp = shiftAtoms(core, op, *sp, b);
                    DISPATCH();
                }
                case OP_bitand:
                L_OP_bitand:
                case OP_bitor:
                L_OP_bitor:
                case OP_bitxor:
                L_OP_bitxor: {
                    Atom b = *sp--;
                    *sp = bitwiseAtoms(core, op, *sp, b);
                    DISPATCH();
                }
                case OP_bitnot:
                L_OP_bitnot:
                    // The complement of x is -x - 1, which maps the range of int atoms onto
                    // itself, so the result can be made an int atom without a range test.
                    if (isInteger(*sp))
                        *sp = makeIntAtom(~atomInt(*sp));
                    else
                        *sp = core->intToAtom(~core->atomToInt32(*sp));
                    DISPATCH();
                case OP_not:
                L_OP_not:
                    *sp = booleanToAtom(!isTrue(*sp));
                    DISPATCH();
                case OP_equals:
                L_OP_equals:
                case OP_strictequals:
                L_OP_strictequals:
                case OP_lessthan:
                L_OP_lessthan:
                case OP_greaterequals:
                L_OP_greaterequals:
                case OP_greaterthan:
                L_OP_greaterthan:
                case OP_lessequals:
                L_OP_lessequals: {
                    Atom b = *sp--;
                    *sp = compareAtoms(core, op, *sp, b);
                    DISPATCH();
                }

                // ---- Fused sequences (the working copy only) ----------------------------
                case FOP_cmpbranch_lk:
                L_FOP_cmpbranch_lk:
                case FOP_cmpbranch_ll:
                L_FOP_cmpbranch_ll: {
                    // A fused instruction keeps its operands in a side table, and the bytes after
                    // the opcode only give the index into it. The variable instr stays at the
                    // fused instruction, so an error raised here is looked up under that offset.
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    // pc goes past the whole replaced sequence, not just past one instruction, so
                    // the untaken case simply continues there.
                    pc = codeStart + f.next;
                    // The record holds an absolute target, while branch wants an offset from pc,
                    // which now stands at next. With next 20 and target 8 the offset is -12, and
                    // takeBranch sees it as a backward branch.
                    if (fusedTest(core, f, regs))
                        branch(f.target - int32_t(f.next));
                    DISPATCH();
                }
                case FOP_cmpbranch_k:
                L_FOP_cmpbranch_k: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    pc = codeStart + f.next;
                    // In this form the left operand is not in a register but on the stack, and it
                    // is popped whether or not the branch is taken.
                    Atom a = *sp--;
                    if (fusedTestOf(core, f, a, f.k))
                        branch(f.target - int32_t(f.next));
                    DISPATCH();
                }
                case FOP_arith_lk:
                L_FOP_arith_lk:
                case FOP_arith_ll:
                L_FOP_arith_ll: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    pc = codeStart + f.next;
                    *++sp = fusedArith(core, f, regs);
                    DISPATCH();
                }
                case FOP_arith_lk_set:
                L_FOP_arith_lk_set:
                case FOP_arith_ll_set:
                L_FOP_arith_ll_set: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    pc = codeStart + f.next;
                    // The form for a result that goes straight into a local: register c is
                    // written, and the operand stack is not touched at all.
                    regs[f.c] = fusedArith(core, f, regs);
                    DISPATCH();
                }
                // One handler per operation and form: the operation is known.
#define FUSED_ARITH(name, opcode)                                                                              \
    case FOP_##name##_l:                                                                                        \
    L_FOP_##name##_l : {                                                                                        \
        const FusedOperands& f = fusedOps[fusedIndex(pc)];                                                      \
        pc = codeStart + f.next;                                                                                \
        *++sp = operationOn(core, opcode, regs[f.a], f.form ? f.k : regs[f.b]);                                 \
        DISPATCH();                                                                                             \
    }                                                                                                           \
    case FOP_##name##_l_set:                                                                                    \
    L_FOP_##name##_l_set : {                                                                                    \
        const FusedOperands& f = fusedOps[fusedIndex(pc)];                                                      \
        pc = codeStart + f.next;                                                                                \
        regs[f.c] = operationOn(core, opcode, regs[f.a], f.form ? f.k : regs[f.b]);                             \
        DISPATCH();                                                                                             \
    }                                                                                                           \
    case FOP_##name##_k:                                                                                        \
    L_FOP_##name##_k : {                                                                                        \
        const FusedOperands& f = fusedOps[fusedIndex(pc)];                                                      \
        pc = codeStart + f.next;                                                                                \
        *sp = operationOn(core, opcode, *sp, f.k);                                                              \
        DISPATCH();                                                                                             \
    }                                                                                                           \
    case FOP_##name##_k_set:                                                                                    \
    L_FOP_##name##_k_set : {                                                                                    \
        const FusedOperands& f = fusedOps[fusedIndex(pc)];                                                      \
        pc = codeStart + f.next;                                                                                \
        regs[f.c] = operationOn(core, opcode, *sp--, f.k);                                                      \
        DISPATCH();                                                                                             \
    }
                    // Each line makes four handlers. The _l forms combine a register with a
                    // constant or another register, and the _k forms combine the top of the stack
                    // with a constant. The plain versions leave the result on the stack. With _set
                    // it goes to register c, and the _k_set form also pops its operand.
                    FUSED_ARITH(add, OP_add)
                    FUSED_ARITH(subtract, OP_subtract)
                    FUSED_ARITH(multiply, OP_multiply)
                    FUSED_ARITH(bitand, OP_bitand)
#undef FUSED_ARITH
                case FOP_arith_k:
                L_FOP_arith_k:
                case FOP_arith_k_set:
                L_FOP_arith_k_set: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    pc = codeStart + f.next;
                    // For operations without a handler of their own: the opcode comes from the
                    // record and is looked at when the instruction runs.
                    Atom r = operationOn(core, f.opcode, *sp, f.k);
                    if (op == FOP_arith_k) {
                        *sp = r;
                    } else {
                        regs[f.c] = r;
                        // The operand was read without popping it, so the form that stores into a
                        // register has to drop it here.
                        sp--;
                    }
                    DISPATCH();
                }
                case FOP_expr:
                L_FOP_expr:
                case FOP_expr_set:
                L_FOP_expr_set: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    pc = codeStart + f.next;
                    // The expression is stored twice: as items for the walk on atoms, b of them
                    // from index a, and as a list of steps for the numeric run. Both must describe
                    // the same expression, as either may deliver the result.
                    const ExprItem* items = fusedItemsAt(fusedOps, f.a);
                    // Left without a value because it is read only when numericExpression returns
                    // true, and in that case it has been written.
                    double d;
                    Atom r = numericExpression(fusedItemsAt(fusedOps, f.steps), regs, d) ? core->doubleToAtom(d)
                                                                    : atomExpression(core, pool, items, f.b, regs);
                    if (op == FOP_expr)
                        *++sp = r;
                    else
                        regs[f.c] = r;
                    DISPATCH();
                }
                case FOP_loop_inc:
                L_FOP_loop_inc:
                case FOP_loop:
                L_FOP_loop: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    // The counter changes first, as in the sequence this stands for. The step
                    // field tells up from down: inclocal_i adds 1, and anything else subtracts 1.
                    if (op == FOP_loop_inc)
                        regs[f.c] = core->incrementInt(regs[f.c], f.step == OP_inclocal_i ? 1 : -1);
                    // The jump back, then the loop's test at its own offset.
                    if (samplePending(core))
                        core->sampleCheck();
                    // This handler sets pc itself and does not go through takeBranch, so it has to
                    // make the check that a backward branch owes. Without it a fused loop could
                    // run on past a time-out.
                    if (core->interruptRequest.load(std::memory_order_relaxed))
                        core->checkInterruptIn(info, toplevel);
                    // From here on the position is that of the loop's test. Comparing values that
                    // are not both ints can raise an error, and that error must be matched with
                    // the handlers covering the test, not the jump. So this has to come before
                    // fusedTest.
                    instr = codeStart + f.head;
                    // Both outcomes are absolute offsets into the working copy: target is the
                    // loop's body, and next is the code after the loop.
                    pc = codeStart + (fusedTest(core, f, regs) ? uint32_t(f.target) : f.next);
                    DISPATCH();
                }
                case FOP_getlocal_getprop:
                L_FOP_getlocal_getprop: {
                    const FusedOperands& f = fusedOps[fusedIndex(pc)];
                    // The property instruction's own offset: its cache site and its handlers.
                    instr = codeStart + f.site;
                    pc = codeStart + f.next;
                    *++sp = regs[f.a];
                    // The register's value has just been pushed as the receiver, and the
                    // property's value replaces it, so the pair of instructions leaves one new
                    // value. Nothing completes the name here, so it must be one without run-time
                    // parts.
                    getStaticProperty(names->get(f.b));
                    DISPATCH();
                }

                // Sites the verifier bound to a slot or method of the
                // receiver's declared type; other receivers take the
                // instruction's own path, which from then on runs there.
#define boundSite(s, depth)                                                                                     \
    const BoundSite& s = info->boundSites()->at(uint32_t(instr - codeStart));                                  \
    if (!isObject(sp[-int32_t(depth)])) {                                                                      \
        unbindSite(instr, s);                                                                                   \
        goto* kDispatch[s.opcode];                                                                              \
    }
                case FOP_getslot:
                L_FOP_getslot: {
                    // The second argument tells how far below the top the receiver lies: 0 for a
                    // read, 1 below the value for a write, and below all the arguments for a call.
                    // If it is no object, the macro jumps to the ordinary handler, which reads its
                    // operands from pc. So pc must not be moved before this line.
                    boundSite(s, 0);
                    *sp = loadSlotAt(core, checkedPlace(asObj(*sp), s), s.place, s.sst, s.id);
                    pc = codeStart + s.next;
                    DISPATCH();
                }
                case FOP_getlocal_getslot:
                L_FOP_getlocal_getslot: {
                    const BoundSite& s = info->boundSites()->at(uint32_t(instr - codeStart));
                    Atom a = regs[s.local];
                    *++sp = a;
                    // Another way out than in boundSite: the register has been pushed already, so
                    // only the getslot or getproperty half is left to do. Execution goes on at
                    // that instruction, with pc just after its opcode as its handler expects. The
                    // fused site is left as it is.
                    if (!isObject(a)) {
                        // The property instruction is unchanged after the getlocal.
                        instr = codeStart + s.site;
                        pc = instr + 1;
                        goto* kDispatch[s.opcode];
                    }
                    *sp = loadSlotAt(core, checkedPlace(asObj(a), s), s.place, s.sst, s.id);
                    pc = codeStart + s.next;
                    DISPATCH();
                }
                case FOP_getlocal_dup_getslot:
                L_FOP_getlocal_dup_getslot:
                    // The receiver once here and once more as the pair.
                    *++sp = regs[info->boundSites()->at(uint32_t(instr - codeStart)).local];
                    // The second handler finds the same site record, because instr has not moved.
                    // It pushes the receiver again and replaces that copy by the slot's value, so
                    // the stack ends with the receiver below the value.
                    goto L_FOP_getlocal_getslot;
                case FOP_setslot:
                L_FOP_setslot: {
                    boundSite(s, 1);
                    // The object is below the value. Both stay on the stack until the store is
                    // done and are dropped together afterwards.
                    ScriptObject* obj = checkedPlace(asObj(sp[-1]), s);
                    storeSlotAt(obj, s.place, s.sst, s.id, sp[0], s.flags & BoundSite::kExact);
                    sp -= 2;
                    pc = codeStart + s.next;
                    DISPATCH();
                }
                // Methods, getters (no arguments) and setters (one, no result).
                case FOP_callmethod:
                L_FOP_callmethod: {
                    boundSite(s, s.argc);
                    // Points at the receiver, which is directly followed by the arguments, so it
                    // serves as the argument vector for the call.
                    Atom* args = sp - s.argc;
                    const bool noResult = s.flags & BoundSite::kNoResult;
                    pc = codeStart + s.next;
                    // The method is taken by its id from the vtable of the actual receiver, so an
                    // override in a derived class is honoured. The stack pointer stays above the
                    // arguments until the call is back.
                    Atom r = enterMethod(asObj(*args)->vtable.value()->methodAt(s.id), int32_t(s.argc), args);
                    sp = args;
                    // A setter or a call whose value is not wanted also drops the receiver's slot;
                    // otherwise the result takes it.
                    if (noResult)
                        sp--;
                    else
                        *sp = r;
                    DISPATCH();
                }
#undef boundSite

                default:
                L_default:
                    // Verified code never reaches an opcode without a handler.
                    core->console() << "internal error: opcode " << int32_t(op) << " reached the interpreter in "
                                    << info->getMethodName() << "\n";
                    toplevel->throwVerifyError(1011, core->intToString(op));
                }
            }
        } catch (const std::conditional_t<kCatches, ScriptUnwind, NeverThrown>&) {
            // In a body with handlers ef is always set, since both depend on the exception table.
            // In the other bodies the clause names a type that nothing throws, so a script error
            // passes through without stopping here.
            if (!ef)
                throw;
            // The C++ exception only does the unwinding. The script error itself is fetched from
            // the core.
            Exception* e = core->exceptionAddr();
            // Ends the try state of this frame before the search, because the search may rethrow,
            // and that error belongs to the next frame out.
            ef->beginCatch();
            // Rethrows to the next outer frame when no handler applies.
            ExceptionHandler* h = core->findExceptionHandlerOrRethrow(info, intptr_t(instr - codeStart), e);
            // The error may come from a deeper call, whose entry could still be the current one,
            // so this frame's entry is put back on top.
            if (debugger)
                core->callStack = &*callStackEntry;
            // The registers are left alone, so the handler sees the locals as they were at the
            // throw. Scopes and operand stack start over, and the handler has to push the scopes
            // it needs again.
            for (int32_t i = 0; i < maxScope; i++)
                scopeBase[i] = nullObjectAtom;
            scopeDepth = 0;
            withBase = nullptr;
            globalScope = initialGlobal;
            // The target is an offset that holds in the original code and in the working copy
            // alike, so it can be added to whichever one this body runs.
            pc = codeStart + h->target;
            // The handler starts with exactly one value on the operand stack, the error, so the
            // pointer is at the base and not one below it.
            sp = stackBase;
            *sp = e->atom;
            // Opens the try again, so that a further error, in the handler or after it, comes back
            // to this clause. Without it only the first error of a call would be handled here.
            ef->beginTry(core);
            ef->catchAction = ExceptionFrame::kCatchActionSearchForScriptExceptionHandler;
        }
    }

do_return:
    if (debugger)
        env->debugExit(&*callStackEntry);
    // Most results fit by their kind and need no call. A value that does not is coerced to the
    // declared type, and the coerced value is what the caller gets.
    if (!ms->returnFitsByKind(result)) [[unlikely]]
        result = coerceResult(toplevel, ms, result);
    if (trace)
        core->console() << "exit " << info->getMethodName() << "\n";
    // Closes the try opened at the start or after the last caught error. A body without an
    // exception table has none to close.
    if (ef)
        ef->endTry();
    if (samplePending(core))
        core->sampleCheck();
    // The set-up is undone in reverse: first the method frame, then the scratch block it was
    // entered after.
    methodFrame.exit(core);
    // The result is held in a local variable, outside the block, so it outlives the frame's
    // memory. A frame made by alloca needs no such step.
    if (onScratch)
        core->gc->stackAllocPop(scratchMark);
    return result;
#undef u30
#undef completeName
#undef multinameOperand
#undef branch
#undef cachedBinding
#undef getStaticProperty
#undef callOperands
#undef DISPATCH
#undef op
#undef stackBase
#undef initialGlobal
}

} // namespace skarvel

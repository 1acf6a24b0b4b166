/*
 * Chooses the code that runs when a method is called, and converts arguments and results between
 * tagged atoms and the unboxed words of native code. Methods normally start with stub entries; the
 * first call verifies the method and replaces them. An invoker takes and returns atoms, an impl
 * takes and returns words; an interpreted method has no impl, so calls holding words are boxed and
 * sent through its invoker. In verify-all mode two queues of types and functions drive
 * verification when a code block is prepared. The last part parses the filter that limits verbose
 * output to chosen methods.
 */
#include "vm/ExecutionManager.h"

#include "gc/GCHeap.h"
#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/BoundSites.h"
#include "vm/TypedCode.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/CodeWriter.h"
#include "vm/Exception.h"
#include "vm/Interpreter.h"
#include "vm/InterpreterSupport.h"
#include "vm/MethodEntry.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/NativeTables.h"
#include "vm/Opcodes.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/SlotDefaults.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/Verifier.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace skarvel {

namespace {

// With 8-byte atoms this is 500 words: a receiver and 499 arguments stay local, and one argument
// more goes to the scratch stack.
constexpr size_t kStackBufferBytes = 4000;

// Words on the machine stack up to 4000 bytes, beyond that on the
// collector's scratch stack.
class WordBuffer {
public:
    WordBuffer(QzGC::GC* gc, size_t bytes) : gc_(gc) {
        if (bytes > kStackBufferBytes) {
            words_ = static_cast<Atom*>(gc->stackAllocPush(bytes, frame_));
            scratch_ = true;
        } else {
            words_ = local_;
        }
    }
    // Runs during a ScriptUnwind as well, so a callee that throws does not leave the scratch frame
    // pushed.
    ~WordBuffer() {
        if (scratch_)
            gc_->stackAllocPop(frame_);
    }
    // A copy would pop the same scratch frame twice, or point into the local array of its source.
    WordBuffer(const WordBuffer&) = delete;
    WordBuffer& operator=(const WordBuffer&) = delete;
    Atom* words() { return words_; }

private:
    QzGC::GC* gc_;
    QzGC::GCStackAllocFrame frame_{};
    Atom* words_;
    bool scratch_ = false;
    // Left uninitialised, so a word must be stored before it is read.
    Atom local_[kStackBufferBytes / sizeof(Atom)];
};

MethodSignature* signatureOf(MethodEnv* env) {
    MethodInfo* m = env->method();
    if (!m->isResolved())
        m->resolveSignature(env->toplevel());
    return m->getMethodSignature();
}

// A null type means untyped, which lets callers switch on the result without a null test of their
// own.
uint8_t builtinOf(const Traits* t) { return t ? t->getBuiltinType() : uint8_t(BUILTIN_any); }

// Does not return, so code after a failed test may treat the atom's pointer as being of the wanted
// type.
[[noreturn]] void coercionFailed(AvmCore* core, Toplevel* toplevel, Atom a, Traits* t) {
    toplevel->throwTypeError(1034, core->atomToErrorString(a), core->formatTypeName(t));
}

} // namespace

// The form of the word depends on the type: the bits of a double for Number, 0 or 1 for Boolean,
// 32 zero-extended bits for int and uint, an untagged pointer for strings, namespaces and objects.
// Untyped and Object values stay tagged atoms. boxValue reverses this and must be given the same
// type.
Atom ExecutionManager::unboxValue(AvmCore* core, Toplevel* toplevel, Traits* t, Atom a) {
    switch (builtinOf(t)) {
    case BUILTIN_any:
        return a;
    case BUILTIN_object:
        // Object can hold null but not undefined. The result is still an atom, not a bare pointer.
        return isUndefined(a) ? nullObjectAtom : a;
    case BUILTIN_boolean:
        return AvmCore::atomToBoolean(a) ? 1 : 0;
    case BUILTIN_int:
    case BUILTIN_uint:
        // int and uint share the conversion because the low 32 bits are the same: -1 and
        // 4294967295 both give 0xFFFFFFFF, and boxValue later picks the sign from the type.
        return Atom(uint32_t(core->atomToInt32(a)));
    case BUILTIN_number:
        return Atom(std::bit_cast<uint64_t>(core->atomToNumber(a)));
    case BUILTIN_string:
        // Null and undefined become a null pointer here and are not converted to text.
        return isNullOrUndefined(a) ? 0 : reinterpret_cast<Atom>(core->atomToString(a));
    case BUILTIN_namespace:
        if (isNullOrUndefined(a))
            return 0;
        if (!isNamespace(a))
            coercionFailed(core, toplevel, a, t);
        return reinterpret_cast<Atom>(atomPtr(a));
    case BUILTIN_null:
    case BUILTIN_void:
        return 0;
    case BUILTIN_array:
    case BUILTIN_class:
    case BUILTIN_date:
    case BUILTIN_error:
    case BUILTIN_function:
    case BUILTIN_regexp:
    case BUILTIN_vectorobj:
    case BUILTIN_none:
        if (isNullOrUndefined(a))
            return 0;
        // Types in this group can have subtypes, so isType decides, and not identity of the traits
        // as in the default case.
        if (!isObject(a) || !core->isType(a, t))
            coercionFailed(core, toplevel, a, t);
        return reinterpret_cast<Atom>(atomPtr(a));
    default:
        // The other built-in object types are final: the exact type only.
        if (isNullOrUndefined(a))
            return 0;
        if (!isObject(a) || toplevel->toTraits(a) != t)
            coercionFailed(core, toplevel, a, t);
        return reinterpret_cast<Atom>(atomPtr(a));
    }
}

namespace {

Atom unboxAtom(MethodEnv* env, Traits* t, Atom a) { return ExecutionManager::unboxValue(env->core(), env->toplevel(), t, a); }

// The receiver as its native word. Methods of a type dereference their
// receiver, so one that is null or of another type is refused here.
Atom unboxReceiver(MethodEnv* env, Traits* t, Atom a) {
    AvmCore* core = env->core();
    uint8_t bt = builtinOf(t);
    switch (bt) {
    case BUILTIN_any:
    case BUILTIN_void:
    case BUILTIN_object:
        // Such a receiver is passed on as its atom, null and undefined included; unlike
        // unboxValue, this does not turn undefined into null for Object.
        return a;
    case BUILTIN_boolean:
    case BUILTIN_int:
    case BUILTIN_uint:
    case BUILTIN_number:
        // Primitive receivers become plain values and are not dereferenced, so the ordinary
        // conversion will do.
        return ExecutionManager::unboxValue(core, env->toplevel(), t, a);
    default:
        break;
    }
    // Null and undefined are reported by their own check, ahead of the type test.
    if (isNullOrUndefined(a))
        env->nullCheckFailed(a);
    bool ok = bt == BUILTIN_string      ? isString(a)
              : bt == BUILTIN_namespace ? isNamespace(a)
                                        : isObject(a) && core->isType(a, t);
    if (!ok)
        coercionFailed(core, env->toplevel(), a, t);
    return reinterpret_cast<Atom>(atomPtr(a));
}

} // namespace

// The inverse of unboxValue. Pointers get their tag by or-ing, which needs the low tag bits clear;
// untyped, Object and void words are atoms already and must not be tagged again.
Atom ExecutionManager::boxValue(AvmCore* core, Traits* t, Atom word) {
    switch (builtinOf(t)) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return word;
    case BUILTIN_number:
        return core->doubleToAtom(std::bit_cast<double>(uint64_t(word)));
    // Only the low 32 bits count, so the upper half of a word returned by native code does not
    // matter.
    case BUILTIN_boolean:
        return booleanToAtom(uint32_t(word) != 0);
    case BUILTIN_int:
        // The word 0xFFFFFFFF becomes -1 here, and 4294967295 in the uint case below.
        return core->intToAtom(int32_t(uint32_t(word)));
    case BUILTIN_uint:
        return core->uintToAtom(uint32_t(word));
    case BUILTIN_namespace:
        return word | kNamespaceType;
    case BUILTIN_string:
        return word | kStringType;
    default:
        return word | kObjectType;
    }
}

namespace {

Atom boxWord(AvmCore* core, Traits* t, Atom word) { return ExecutionManager::boxValue(core, t, word); }

// Runs an interpreted method through its invoker when a caller holds only
// unboxed words (bytecode methods keep no unboxed entry).
Atom invokeBoxed(MethodEnv* env, int32_t argc, Atom* words) {
    MethodSignature* ms = signatureOf(env);
    AvmCore* core = env->core();
    int32_t count = argc > 0 ? argc : 0;
    // The extra word is for the receiver at index 0; a negative count was turned into 0 above.
    WordBuffer buffer(core->gc, (size_t(count) + 1) * sizeof(Atom));
    Atom* argv = buffer.words();
    argv[0] = words[0] < 8 ? words[0] : boxWord(core, ms->paramTraits(0), words[0]);
    // Arguments beyond the declared ones are atoms already, since unboxArgs copies them unchanged.
    // With two declared parameters and argc 4, words 1 and 2 are boxed and words 3 and 4 are
    // copied.
    for (int32_t i = 1; i <= count; i++)
        argv[i] = i <= ms->param_count() ? boxWord(core, ms->paramTraits(i), words[i]) : words[i];
    // The invoker answers with an atom, but this caller expects a word, so the result is unboxed
    // by the return type.
    Atom result = env->method()->invoker()(env, argc, argv);
    return unboxAtom(env, ms->returnTraits(), result);
}

GprMethodProc chosenThunk(MethodInfo* m) {
    // The choice holds for the moment it is made: verifyMethod stores it in the method, while
    // debugEnterExitWrapper asks again on every call.
    return m->core()->samplingEnabled ? m->nativeTwin() : m->nativeHandler();
}

} // namespace

// ---- the verify-all writer ---------------------------------------------------------------------

// Watches verified code in verify-all mode for the types and functions it creates.
class ExecutionManager::VerifyallWriter final : public CodeWriter {
public:
    VerifyallWriter(ExecutionManager* em, PoolObject* pool, CodeWriter* next) : CodeWriter(next), em_(em), pool_(pool) {}

    // Passes everything on to the next writer after queueing. A function queued while verifyEarly
    // runs is reached by its inner loop in the same turn; a type waits for the next turn.
    void write(FrameState* state, const uint8_t* pc, int32_t opcode, Traits* type) override {
        if (opcode == OP_newactivation)
            em_->enqueueType(type);
        CodeWriter::write(state, pc, opcode, type);
    }
    void writeOp1(FrameState* state, const uint8_t* pc, int32_t opcode, uint32_t operand, Traits* type) override {
        if (opcode == OP_newclass && type) {
            // The class and its instances have separate traits, with separate initializers and
            // methods, so both are queued.
            em_->enqueueType(type);
            em_->enqueueType(type->getItraits());
        } else if (opcode == OP_newfunction) {
            // The operand is the function's method index, which has a meaning only within this
            // pool.
            em_->enqueueFunction(pool_->getMethodInfo(operand));
            em_->enqueueType(type);
        }
        CodeWriter::writeOp1(state, pc, opcode, operand, type);
    }

private:
    ExecutionManager* em_;
    PoolObject* pool_;
};

// ---- construction --------------------------------------------------------------------------------

ExecutionManager::QueueRoot::QueueRoot(QzGC::GC* gc, ExecutionManager* owner)
    : QzGC::GCRoot(gc, owner, sizeof(void*), QzGC::GCRoot::kExactRoot), owner_(owner) {}

// Keeps queued types and methods alive when nothing but a queue refers to them during a
// collection.
bool ExecutionManager::QueueRoot::traceRefs(QzGC::GC* gc, size_t) {
    owner_->verifyTypeQueue_.gcTraceStorage(gc);
    owner_->verifyFunctionQueue_.gcTraceStorage(gc);
    return false;
}

// The OSR settings are folded into one number, where 0 means off, so initMethod needs to test the
// threshold alone.
ExecutionManager::ExecutionManager(AvmCore* core)
    : core_(core), verifyAll_(core->verifyAll), verifyOnly_(core->verifyOnly),
      osrThreshold_(core->osrEnabled && core->osrMode != 0 && core->osrThreshold > 0 ? uint32_t(core->osrThreshold)
                                                                                      : 0),
      verifyTypeQueue_(core->gc, 0), verifyFunctionQueue_(core->gc, 0), root_(core->gc, this) {}

// The manager owns the recognizers that parseRecognizer allocated, and the array that
// parseVerboseOnly grew for them.
ExecutionManager::~ExecutionManager() {
    for (int32_t i = 0; i < recognizerCount_; i++)
        delete recognizers_[i];
    delete[] recognizers_;
}

// ---- the interface -------------------------------------------------------------------------------

void ExecutionManager::initMethod(MethodInfo* m, const NativeMethodInfo* native) {
    if (native) {
        m->setNativeImpl(native->thunk, native->twin);
    } else if (m->isNative()) {
        // A native method without an implementation is not refused here; verifyMethod throws error
        // 1001 when it gets to it.
        if (verifyOnly_)
            m->clearFlags(MethodInfo::HAS_METHOD_BODY);
    } else {
        m->setOsrThreshold(int32_t(osrThreshold_));
        if (osrThreshold_)
            m->setFlags2(MethodInfo::OSR_ENABLED);
        if (isVerbose(core_, AvmCore::VB_execpolicy, m)) {
            PrintWriter& out = core_->console();
            out.write("execpolicy OSR=").writeUInt(osrThreshold_).write(" (").writeInt(m->methodId()).write(") ");
            m->print(out);
            out.write("\n");
        }
    }
    // A null invoker is how ensureEntries recognises a method without entries. For an unresolved
    // method, notifyMethodResolved installs the stubs later.
    m->setImpl(nullptr);
    m->setInvoker(nullptr);
    // In verify-all mode the entries stay empty even for a resolved method, until the early pass
    // or its first call verifies it.
    if (m->isResolved() && !verifyAll_) {
        // Synthetic initializers start resolved (their signature is built on
        // demand) and return void.
        if (MethodSignature* ms = m->peekMethodSignature()) {
            notifyMethodResolved(m, ms);
        } else {
            m->setImpl(verifyEnterGPR);
            m->setInvoker(verifyInvoke);
        }
    }
}

// Entries for a method that has none yet: resolution installs the stubs;
// in verify-all mode a method left out of the early pass is verified now.
static void ensureEntries(MethodEnv* env) {
    MethodInfo* m = env->method();
    if (m->invoker())
        return;
    if (!m->isResolved())
        m->resolveSignature(env->toplevel());
    if (!m->invoker())
        ExecutionManager::verifyMethod(env);
}

// The environment's entry starts as a trampoline, which puts the method's impl in its own place on
// the first call that finds one.
void ExecutionManager::initMethodEnv(MethodEnv* env) { env->setImpl(delegateInvoke); }

void ExecutionManager::notifyMethodResolved(MethodInfo* m, MethodSignature* ms) {
    // Stubs would make ensureEntries believe that nothing is left to do, so verify-all mode gets
    // none.
    if (verifyAll_)
        return;
    bool number = ms->returnTraits() && ms->returnTraits()->getBuiltinType() == BUILTIN_number;
    m->setImpl(number ? verifyEnterFPR : verifyEnterGPR);
    m->setInvoker(verifyInvoke);
}

// ---- verification --------------------------------------------------------------------------------

void ExecutionManager::verifyMethod(MethodEnv* env) {
    // Reached from the stubs: verifies the method unless that has been done, then refreshes this
    // environment's entry, which would otherwise keep pointing at the stub.
    MethodInfo* m = env->method();
    // Another environment of the method may have verified it already; this
    // one still held the stub in its own entry.
    bool verified = m->isInterpreted() || (m->isNative() && m->invoker() == &invokeNative);
    if (!verified)
        env->core()->execMgr->verifyMethod(m, env->toplevel(), env->abcEnv());
    // Bytecode methods keep no unboxed entry: the trampoline routes such calls.
    env->setImpl(m->impl() ? m->impl() : delegateInvoke);
}

// Does the verification for one method and installs its final entries. The signature is resolved
// first because the choice of entry depends on the return and parameter types.
void ExecutionManager::verifyMethod(MethodInfo* m, Toplevel* toplevel, AbcEnv* abcEnv) {
    m->resolveSignature(toplevel);
    MethodSignature* ms = m->getMethodSignature();
    if (m->isNative()) {
        if (!m->hasNativeImpl())
            toplevel->throwVerifyError(1001, core_->methodToString(m));
        bool number = ms->returnTraits() && ms->returnTraits()->getBuiltinType() == BUILTIN_number;
        // With a debugger, impl is a wrapper that records the call around the thunk; without one
        // it is the thunk itself.
        if (core_->debugger)
            m->setImpl(number ? debugEnterExitWrapperFPR : debugEnterExitWrapper);
        else
            m->setImpl(chosenThunk(m));
        // impl and invoker belong together: invokeNative unboxes the arguments and then calls
        // whatever impl holds.
        m->setInvoker(invokeNative);
    } else {
        verifyInterpreted(m, ms, toplevel, abcEnv);
    }
}

void ExecutionManager::verifyInterpreted(MethodInfo* m, MethodSignature* ms, Toplevel* toplevel, AbcEnv* abcEnv) {
    // The chain is declared from its end to its head because each writer needs the next one at
    // construction. The verifier writes to the typed-code writer first; the verify-all writer is
    // linked in only in that mode.
    NullWriter nullWriter;
    VerifyallWriter verifyallWriter(this, m->pool(), &nullWriter);
    BoundSitesWriter boundSitesWriter(m, verifyAll_ ? static_cast<CodeWriter*>(&verifyallWriter) : &nullWriter);
    TypedCodeWriter typedCodeWriter(m, &boundSitesWriter);
    CodeWriter* chain = &typedCodeWriter;
    {
        Verifier verifier(m, ms, toplevel, abcEnv);
        ExceptionFrame ef;
        ef.beginTry(core_);
        // Must follow beginTry, which resets the action to searching for a script handler.
        ef.catchAction = ExceptionFrame::kCatchActionRethrow;
        try {
            verifier.verify(chain);
            ef.endTry();
            // Attached only once verification has succeeded, so a method that fails gets none of
            // the collected data.
            boundSitesWriter.attach();
            typedCodeWriter.attach();
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
            Exception* e = core_->exceptionAddr();
            // The writers are cleaned up before the error is thrown on, because throwException
            // does not return.
            chain->cleanup();
            core_->throwException(e);
        }
    }
    if (isVerbose(core_, AvmCore::VB_execpolicy, m)) {
        PrintWriter& out = core_->console();
        out.write("execpolicy interp ");
        m->print(out);
        out.write("\n");
    }
    m->setInvoker(interpInvoker(m, ms));
    // The null impl is the sign for verifyEnterGPR and delegateInvoke to box the words and use the
    // invoker.
    m->setImpl(nullptr);
    m->setFlags(MethodInfo::INTERP_IMPL);
}

GprMethodProc ExecutionManager::interpInvoker(MethodInfo* m, MethodSignature*) {
    static const GprMethodProc kInvokers[4] = {invokeInterp, invokeInterpCoerce, initInvokeInterp,
                                               initInvokeInterpCoerce};
    // Initializers take the upper half of the table, and typed parameters add one: an initializer
    // with a typed parameter gives 2 + 1 = 3, initInvokeInterpCoerce.
    int index = (m->isInitializer() ? 2 : 0) + (m->allParamsUntyped() ? 0 : 1);
    return kInvokers[index];
}

// ---- entries ---------------------------------------------------------------------------------------

Atom ExecutionManager::verifyEnterGPR(MethodEnv* env, int32_t argc, Atom* args) {
    verifyMethod(env);
    // Read again after verification, which has replaced the stub. A null impl means an interpreted
    // method, so the words are boxed.
    GprMethodProc impl = env->method()->impl();
    return impl ? impl(env, argc, args) : invokeBoxed(env, argc, args);
}

// Can share the other stub because a Number result travels as the bits of its double in an
// ordinary word.
Atom ExecutionManager::verifyEnterFPR(MethodEnv* env, int32_t argc, Atom* args) {
    return verifyEnterGPR(env, argc, args);
}

// Receives atoms, so it continues with the invoker and not with impl, which expects words.
Atom MethodEnv::enterUnresolved(int32_t argc, Atom* argv) {
    ensureEntries(this);
    return method_->invoker()(this, argc, argv);
}

// The stub for calls with atoms. Verification has replaced the invoker by the time it is read
// again, so the call does not come back here.
Atom ExecutionManager::verifyInvoke(MethodEnv* env, int32_t argc, Atom* argv) {
    verifyMethod(env);
    return env->method()->invoker()(env, argc, argv);
}

Atom ExecutionManager::delegateInvoke(MethodEnv* env, int32_t argc, Atom* args) {
    MethodInfo* m = env->method();
    if (!m->impl() && !m->isInterpreted()) {
        ensureEntries(env);
        // Covers a method that already had an invoker but still no impl, where ensureEntries
        // returns without doing anything.
        if (!m->impl() && !m->isInterpreted())
            verifyMethod(env);
    }
    GprMethodProc impl = m->impl();
    // An interpreted method leaves the trampoline in place, so later calls with words are boxed
    // here too.
    if (!impl)
        return invokeBoxed(env, argc, args);
    // Later calls skip the trampoline. If impl is still a verifying stub, verifyMethod replaces
    // this entry once more during the call below.
    env->setImpl(impl);
    return impl(env, argc, args);
}

// Verify-only mode does not run the code: a call returns undefined without even checking the
// argument count.
Atom ExecutionManager::verifyOnlyInvoke(MethodEnv*, int32_t, Atom*) { return undefinedAtom; }

// The interpreter invokers run on every call of a bytecode method. They are
// installed after verification, so the signature is resolved already. The
// common call (signature held, count right, arguments of their declared
// kinds) saves no registers: every other case tail-calls the full path.
namespace {

// The signature without the weak reference's pre-sweep rule, or null.
inline MethodSignature* heldSignature(MethodInfo* m) {
    MethodSignature* ms = m->getMethodSignatureIfCheap();
    return ms;
}

// The flags compile out the steps a method does not need. Conversions are written back into argv,
// so the caller's array changes.
template <bool kInit, bool kCoerce>
[[gnu::noinline]] Atom invokeInterpFull(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodSignature* ms = env->method()->getMethodSignature();
    if (!ms->argcOk(argc))
        env->argcError(argc);
    // Slots get their defaults before arguments are converted and before the body runs, so the
    // body finds them set.
    if constexpr (kInit)
        ExecutionManager::initSlots(env, argv[0]);
    if constexpr (kCoerce)
        ExecutionManager::coerceArgs(env->core(), env->toplevel(), ms, argc, argv);
    return interpretMethodWith(env, ms, argc, argv);
}

} // namespace

Atom ExecutionManager::invokeInterp(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodSignature* ms = heldSignature(env->method());
    // A signature that is not cheaply at hand is no error: the full path fetches it and checks the
    // count again.
    if (!ms || !ms->argcOk(argc)) [[unlikely]]
        return invokeInterpFull<false, false>(env, argc, argv);
    return interpretMethodWith(env, ms, argc, argv);
}

Atom ExecutionManager::invokeInterpCoerce(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodSignature* ms = heldSignature(env->method());
    // When the arguments already fit their declared kinds, the conversion loop is skipped.
    if (!ms || !ms->argcOk(argc) || !ms->argsFit(argc, argv)) [[unlikely]]
        return invokeInterpFull<false, true>(env, argc, argv);
    return interpretMethodWith(env, ms, argc, argv);
}

// Initializers have no short path, since slot defaults must be applied on each construction.
Atom ExecutionManager::initInvokeInterp(MethodEnv* env, int32_t argc, Atom* argv) {
    return invokeInterpFull<true, false>(env, argc, argv);
}

Atom ExecutionManager::initInvokeInterpCoerce(MethodEnv* env, int32_t argc, Atom* argv) {
    return invokeInterpFull<true, true>(env, argc, argv);
}

[[gnu::hot]] Atom ExecutionManager::invokeNative(MethodEnv* env, int32_t argc, Atom* argv) { return callNative(env, argc, argv); }

Atom ExecutionManager::debugEnterExitWrapper(MethodEnv* env, int32_t argc, Atom* args) {
    // The entry lives in this C++ frame, so it must not be used after the wrapper returns. If the
    // thunk throws, debugExit is skipped and ExceptionFrame::beginCatch puts the saved call stack
    // back.
    CallStackEntry entry;
    entry.init(env, nullptr, nullptr, nullptr);
    env->debugEnter(&entry);
    // The thunk is called directly because the method's impl is this wrapper; going through impl
    // would recurse.
    Atom result = chosenThunk(env->method())(env, argc, args);
    env->debugExit(&entry);
    return result;
}

Atom ExecutionManager::debugEnterExitWrapperFPR(MethodEnv* env, int32_t argc, Atom* args) {
    return debugEnterExitWrapper(env, argc, args);
}

// ---- arguments -------------------------------------------------------------------------------------

void ExecutionManager::checkArgc(MethodEnv* env, MethodSignature* ms, int32_t argc) {
    if (!ms->argcOk(argc))
        env->argcError(argc);
}

void ExecutionManager::coerceArgs(MethodEnv* env, MethodSignature* ms, int32_t argc, Atom* argv) {
    coerceArgs(env->core(), env->toplevel(), ms, argc, argv);
}

namespace {

// One argument that the kind test did not pass.
Atom coerceArg(AvmCore* core, Toplevel* toplevel, Traits* t, Atom a) {
    // A null type is untyped and accepts the value as it is.
    if (!t)
        return a;
    switch (t->getBuiltinType()) {
    case BUILTIN_boolean:
        return isBoolean(a) ? a : AvmCore::booleanAtom(a);
    case BUILTIN_int:
        return isInteger(a) ? a : core->intToAtom(core->atomToInt32(a));
    case BUILTIN_number:
        return isNumber(a) ? a : core->numberAtom(a);
    case BUILTIN_object:
        return isUndefined(a) ? nullObjectAtom : a;
    case BUILTIN_uint:
        // A non-negative integer atom already is a valid uint. A negative one is converted: -1
        // becomes 4294967295.
        return isInteger(a) && atomInt(a) >= 0 ? a : core->uintToAtom(core->atomToUint32(a));
    default:
        // An instance of exactly the declared class is the common case.
        if (isObject(a) && AvmCore::atomToScriptObject(a)->traits() == t)
            return a;
        return atomKindSatisfies(a, t) ? a : toplevel->coerce(a, t);
    }
}

} // namespace

void ExecutionManager::coerceArgs(AvmCore* core, Toplevel* toplevel, MethodSignature* ms, int32_t argc, Atom* argv) {
    // Index 0 is the receiver and is left alone. With three declared parameters and argc 5,
    // arguments 1 to 3 are converted and 4 and 5 stay as passed; omitted optional arguments are
    // not filled in here.
    int32_t n = argc < ms->param_count() ? argc : ms->param_count();
    for (int32_t i = 1; i <= n; i++) {
        Atom a = argv[i];
        if (!ms->argFitsByKind(i, a)) [[unlikely]]
            argv[i] = coerceArg(core, toplevel, ms->paramTraits(i), a);
    }
}

[[gnu::hot]] void ExecutionManager::initSlots(MethodEnv* env, Atom receiver) {
    MethodInfo* m = env->method();
    ScriptObject* obj = AvmCore::atomToScriptObject(receiver);
    if (!obj)
        return;
    const SlotDefaults* defaults = m->slotDefaults();
    // The defaults are built for the first instance and kept on the method for later ones. When
    // nothing can be built, nothing is stored, and the next instance tries again.
    if (!defaults) {
        Traits* t = m->declaringTraits();
        SlotDefaults* built = t ? SlotDefaults::build(env->toplevel(), t) : nullptr;
        if (!built)
            return;
        m->setSlotDefaults(built);
        defaults = built;
    }
    defaults->apply(obj);
}

size_t ExecutionManager::nativeArgBytes(MethodSignature* ms, int32_t argc) {
    // rest_offset covers the receiver and the declared parameters, and surplus arguments add one
    // atom each. With 8-byte atoms, a rest_offset of 24, two parameters and argc 4, the size is 24
    // + 2 * 8 = 40. The 64-bit sum keeps the limit test below from being defeated by overflow.
    uint64_t extra = argc > ms->param_count() ? uint64_t(argc - ms->param_count()) : 0;
    uint64_t bytes = uint64_t(ms->rest_offset()) + extra * sizeof(Atom);
    if (bytes > 0x7FFFFFFF)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    // At least one word, since unboxing stores the receiver in any case.
    return size_t(bytes) < sizeof(Atom) ? sizeof(Atom) : size_t(bytes);
}

namespace {

// The words of the frequent kinds in place: a number for a Number or int
// parameter, an instance of exactly the receiver's type. The rest (and
// every conversion and error) goes through unboxValue and unboxReceiver.
[[gnu::always_inline]] inline Atom unboxArgWord(MethodEnv* env, Traits* t, Atom a) {
    uint8_t bt = builtinOf(t);
    if (bt == BUILTIN_number) {
        if (isDouble(a))
            return Atom(std::bit_cast<uint64_t>(atomDouble(a)));
        // An integer atom needs its value turned into a double first: 5 is passed as the bits of
        // 5.0.
        if (isInteger(a))
            return Atom(std::bit_cast<uint64_t>(double(atomInt(a))));
    } else if ((bt == BUILTIN_int || bt == BUILTIN_uint) && isInteger(a)) {
        // Keeps the low 32 bits, giving the same word as unboxValue: -1 becomes 0xFFFFFFFF for int
        // and uint alike.
        return Atom(uint32_t(int32_t(atomInt(a))));
    } else if (bt == BUILTIN_any) {
        return a;
    }
    return unboxAtom(env, t, a);
}

[[gnu::always_inline]] inline Atom unboxReceiverWord(MethodEnv* env, Traits* t, Atom a) {
    // A zero word means that the short test did not apply; a null receiver therefore ends up in
    // unboxReceiver, which refuses it.
    if (Atom word = exactInstanceWord(t, a))
        return word;
    return unboxReceiver(env, t, a);
}

} // namespace

namespace {

[[gnu::always_inline]] inline void unboxArgsInline(MethodEnv* env, MethodSignature* ms, int32_t argc, const Atom* argv,
                                                   Atom* out) {
    // The receiver comes first, so its error is thrown before any argument is converted. Only argc
    // + 1 words are written, even where the buffer has room for omitted optional parameters.
    out[0] = unboxReceiverWord(env, ms->paramTraits(0), argv[0]);
    const int32_t params = ms->param_count();
    for (int32_t i = 1; i <= argc; i++)
        out[i] = i <= params ? unboxArgWord(env, ms->paramTraits(i), argv[i]) : argv[i];
}

// The result words that need no conversion or allocation boxed in place.
[[gnu::always_inline]] inline Atom boxResultInline(AvmCore* core, Traits* t, Atom word) {
    // The cases repeated here must give the same atoms as boxValue, which handles the others.
    switch (builtinOf(t)) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return word;
    case BUILTIN_boolean:
        return booleanToAtom(uint32_t(word) != 0);
    case BUILTIN_string:
        return word | kStringType;
    default:
        return ExecutionManager::boxValue(core, t, word);
    }
}

} // namespace

[[gnu::hot]] void ExecutionManager::unboxArgs(MethodEnv* env, MethodSignature* ms, int32_t argc, const Atom* argv, Atom* out) {
    unboxArgsInline(env, ms, argc, argv, out);
}

Atom ExecutionManager::boxResult(MethodEnv* env, MethodSignature* ms, Atom word) {
    return boxWord(env->core(), ms->returnTraits(), word);
}

[[gnu::hot]] Atom ExecutionManager::callNative(MethodEnv* env, int32_t argc, const Atom* argv) {
    MethodInfo* m = env->method();
    MethodSignature* ms = m->isResolved() ? m->getMethodSignature() : signatureOf(env);
    // The count is checked before the buffer is sized and filled from it.
    checkArgc(env, ms, argc);
    AvmCore* core = env->core();
    // The buffer has to outlive the call, because the thunk reads its arguments from it.
    WordBuffer buffer(core->gc, nativeArgBytes(ms, argc));
    Atom* words = buffer.words();
    unboxArgsInline(env, ms, argc, argv, words);
    GprMethodProc impl = m->impl();
    Atom result = impl(env, argc, words);
    return boxResultInline(core, ms->returnTraits(), result);
}

// ---- call and apply ----------------------------------------------------------------------------------

Atom ExecutionManager::call(MethodEnv* env, Atom thisArg, int32_t argc, Atom* argv) {
    MethodInfo* m = env->method();
    ensureEntries(env);
    // Without arguments the receiver alone is enough and no buffer is needed; a negative count is
    // treated the same way.
    if (argc <= 0) {
        Atom self[1] = {thisArg};
        return enterMethod(env, 0, self);
    }
    WordBuffer buffer(core_->gc, (size_t(argc) + 1) * sizeof(Atom));
    Atom* atoms = buffer.words();
    atoms[0] = thisArg;
    // The copy puts the receiver in front and keeps in-place conversions away from the caller's
    // array.
    std::memcpy(atoms + 1, argv, size_t(argc) * sizeof(Atom));
    // impl may still be the verifying stub here. It takes the same unboxed words, verifies the
    // method and passes them on.
    if (m->isNative())
        return callNative(env, argc, atoms);
    return enterMethod(env, argc, atoms);
}

Atom ExecutionManager::apply(MethodEnv* env, Atom thisArg, ScriptObject* array) {
    // A null array counts as an empty argument list.
    uint32_t length = array ? array->getLengthProperty() : 0;
    if (length == 0)
        return call(env, thisArg, 0, nullptr);
    // At the limit of 0x7FFFFFF arguments, call adds the receiver, which makes 0x8000000 words, or
    // 1 GiB with 8-byte atoms.
    if (length > 0x7FFFFFF)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    int32_t argc = int32_t(length);
    WordBuffer buffer(core_->gc, size_t(argc) * sizeof(Atom));
    Atom* args = buffer.words();
    // The elements are read before the call, so a method that changes the array does not change
    // its own arguments.
    for (int32_t i = 0; i < argc; i++)
        args[i] = array->getUintProperty(uint32_t(i));
    return call(env, thisArg, argc, args);
}

// ---- verify-all mode ---------------------------------------------------------------------------------

void ExecutionManager::enqueueType(Traits* t) {
    // Stops duplicates only among waiting types. A type may be queued again after its removal; the
    // flags in enqueueFunction then keep its methods from being repeated.
    if (t && verifyTypeQueue_.indexOf(t) < 0)
        verifyTypeQueue_.add(t);
}

void ExecutionManager::enqueueFunction(MethodInfo* m) {
    // Null is accepted because a type may have no initializer. The pending flag marks a method as
    // queued until verifyEarly clears it.
    if (!m || (m->flags() & (MethodInfo::VERIFIED | MethodInfo::VERIFY_PENDING)))
        return;
    m->setFlags(MethodInfo::VERIFY_PENDING);
    verifyFunctionQueue_.add(m);
}

void ExecutionManager::notifyAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv) {
    if (!verifyAll_)
        return;
    PoolObject* pool = abcEnv->pool();
    // Scripts first: their initializers create the classes and fix their scopes.
    for (uint32_t i = 0; i < pool->scriptCount(); i++)
        enqueueType(pool->getScriptTraits(i));
    for (uint32_t i = 0; i < pool->classCount(); i++) {
        Traits* ctraits = pool->getClassTraits(i);
        // Classes whose instance type is an interface are left out; class traits without any
        // instance type are still queued.
        if (ctraits && !(ctraits->getItraits() && ctraits->getItraits()->isInterface()))
            enqueueType(ctraits);
    }
    verifyEarly(toplevel, abcEnv);
}

// Resolves the queued types and queues their initializers and methods.
void ExecutionManager::resolveQueuedTypes(Toplevel* toplevel) {
    while (!verifyTypeQueue_.isEmpty()) {
        // Taken from the front, which keeps the scripts ahead of the classes queued after them.
        Traits* t = verifyTypeQueue_.removeAt(0);
        // Resolution must come before the initializer and the method bindings are read.
        t->resolveWithSupertypes(toplevel);
        enqueueFunction(t->getInit());
        if (TraitsBindings* tb = t->getTraitsBindings())
            for (uint32_t i = 0; i < tb->methodCount(); i++)
                enqueueFunction(tb->getMethod(i));
    }
}

void ExecutionManager::verifyEarly(Toplevel* toplevel, AbcEnv* abcEnv) {
    PoolObject* pool = abcEnv->pool();
    bool progress;
    // Repeats while a turn verifies something, since that may queue new types or give a waiting
    // function its scope. If f is queued before g, whose code creates f, the first turn sets f
    // aside and verifies g, and the second can verify f. A turn without progress ends the loop.
    do {
        resolveQueuedTypes(toplevel);
        progress = false;
        // Kept apart from the queue: putting a function straight back would keep the inner loop
        // from ending.
        GCList<MethodInfo> setAside(core_->gc, 0);
        while (!verifyFunctionQueue_.isEmpty()) {
            MethodInfo* m = verifyFunctionQueue_.removeAt(0);
            if (m->isVerified())
                continue;
            if (m->pool() != pool) {
                // Another block's method: verified when that block is prepared or called.
                m->clearFlags(MethodInfo::VERIFY_PENDING);
                continue;
            }
            // Interface methods have no code to verify.
            if (!m->isNative() && !m->hasMethodBody()) {
                m->clearFlags(MethodInfo::VERIFY_PENDING);
                continue;
            }
            // A function whose creating code is not verified yet has no scope.
            if (!m->isInitializer() && !m->declaringScope()) {
                setAside.add(m);
                continue;
            }
            verifyMethod(m, toplevel, abcEnv);
            // Set only after verifyMethod has returned, so a method whose verification throws is
            // not marked as verified.
            m->setFlags(MethodInfo::VERIFIED);
            m->clearFlags(MethodInfo::VERIFY_PENDING);
            // Must come after verifyMethod, which has just installed the ordinary invoker.
            if (verifyOnly_)
                m->setInvoker(verifyOnlyInvoke);
            progress = true;
        }
        for (uint32_t i = 0; i < setAside.length(); i++)
            verifyFunctionQueue_.add(setAside.get(i));
    } while (progress);
    // Whatever could not be verified stays pending for a later block.
    while (!verifyFunctionQueue_.isEmpty())
        verifyFunctionQueue_.removeLast()->clearFlags(MethodInfo::VERIFY_PENDING);
}

// ---- the "verbose only" method filter ---------------------------------------------------------------

namespace {

class RangeRecognizer final : public ExecutionManager::MethodRecognizer {
public:
    RangeRecognizer(uint32_t lo, uint32_t hi) : lo_(lo), hi_(hi) {}
    bool matches(MethodInfo* m) const override {
        // Method ids start anew in a pool, so its base is added: id 5 with base 100 is ordinal
        // 105. A base that is not positive counts as 0.
        int64_t base = m->pool() && m->pool()->methodBase > 0 ? m->pool()->methodBase : 0;
        int64_t ordinal = int64_t(m->methodId()) + base;
        // An upper bound of 0 means that the range is open.
        return ordinal >= int64_t(lo_) && (hi_ == 0 || ordinal <= int64_t(hi_));
    }
    void describe(PrintWriter& out) const override {
        out.write("methods processed in the range ");
        if (lo_)
            out.writeUInt(lo_);
        out.write("-");
        if (hi_)
            out.writeUInt(hi_);
    }

private:
    uint32_t lo_, hi_;
};

bool nameEquals(MethodInfo* m, const char* text, size_t length) {
    String* name = m->getMethodName();
    return name && String::equalsLatin1(name, text, int32_t(length));
}

class NameRecognizer final : public ExecutionManager::MethodRecognizer {
public:
    NameRecognizer(const char* text, size_t length) : text_(text, length) {}
    bool matches(MethodInfo* m) const override { return nameEquals(m, text_.data(), text_.size()); }
    void describe(PrintWriter& out) const override {
        out.write("methods with a name that exactly matches '").writeN(text_.data(), text_.size()).write("'");
    }

private:
    // An own copy, since the text is a piece of a longer list and has no terminator of its own.
    std::string text_;
};

// The collector-free regular-expression library is not linked into the VM
// yet; until it is, a pattern rule reports itself as not compiled.
class PatternRecognizer final : public ExecutionManager::MethodRecognizer {
public:
    PatternRecognizer(const char* text, size_t length) : pattern_(text, length) {}
    // Matches nothing, so a filter made up of patterns alone silences verbose output for methods.
    bool matches(MethodInfo*) const override { return false; }
    void describe(PrintWriter& out) const override {
        out.write("*** REGULAR EXPRESSION PARSE ERROR *** : ")
            .write("regular expressions are not available")
            .write(" in : ")
            .writeN(pattern_.data(), pattern_.size());
    }

private:
    std::string pattern_;
};

uint32_t readDecimal(const char*& p) {
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + uint64_t(*p - '0');
        // Clamping in each step keeps the 64-bit value from overflowing however many digits
        // follow: 4294967296 reads as 4294967295. The remaining digits are still consumed.
        if (v > 0xFFFFFFFFu)
            v = 0xFFFFFFFFu;
        p++;
    }
    return uint32_t(v);
}

} // namespace

ExecutionManager::MethodRecognizer* ExecutionManager::parseRecognizer(const char* text, const char** end) {
    const char* p = text;
    auto ruleEnd = [](const char* q) {
        // Finds the comma or the end of the text. Whatever stands between a parsed number and that
        // point is skipped, so "10-20x" reads as 10 to 20.
        while (*q && *q != ',')
            q++;
        return q;
    };
    if (*p == '-' && p[1] >= '0' && p[1] <= '9') {
        p++;
        uint32_t hi = readDecimal(p);
        *end = ruleEnd(p);
        return new RangeRecognizer(0, hi);
    }
    if (*p >= '0' && *p <= '9') {
        uint32_t lo = readDecimal(p);
        // A number that ends the text opens the range upwards: "10" means 10 and above, while in
        // "10,foo" it means method 10 alone.
        if (*p == 0) {
            *end = p;
            return new RangeRecognizer(lo, 0);
        }
        if (*p == '-' && p[1] >= '0' && p[1] <= '9') {
            p++;
            uint32_t hi = readDecimal(p);
            *end = ruleEnd(p);
            return new RangeRecognizer(lo, hi);
        }
        *end = ruleEnd(p);
        return new RangeRecognizer(lo, lo);
    }
    if (*p == '%') {
        // The closing sign is looked for before the comma, so a pattern may itself contain commas.
        const char* close = std::strchr(p + 1, '%');
        if (!close) {
            *end = p;
            return nullptr;
        }
        *end = ruleEnd(close + 1);
        return new PatternRecognizer(p + 1, size_t(close - p - 1));
    }
    const char* stop = ruleEnd(p);
    *end = stop;
    // An empty rule is refused, and the caller stops reading the list.
    if (stop == p)
        return nullptr;
    return new NameRecognizer(p, size_t(stop - p));
}

void ExecutionManager::parseVerboseOnly() {
    // Set first, so the list is parsed once even when a rule turns out to be unreadable.
    recognizersParsed_ = true;
    const char* p = core_->verboseOnly;
    PrintWriter& out = core_->console();
    int32_t capacity = 0;
    while (p && *p) {
        if (*p == '"' || *p == ',')
            p++;
        if (!*p)
            break;
        const char* end = p;
        MethodRecognizer* r = parseRecognizer(p, &end);
        if (!r) {
            // Prints the rest of the list from the bad rule on. Rules read before it stay in
            // force.
            out.write("warning: not able to parse verbose only rule :").write(p).write("\n");
            break;
        }
        // The array holds 4 rules at first and doubles when full, so the fifth rule moves the
        // pointers to an array of 8. The capacity can be local because the list is read in one go.
        if (recognizerCount_ == capacity) {
            capacity = capacity ? capacity * 2 : 4;
            MethodRecognizer** grown = new MethodRecognizer*[size_t(capacity)];
            for (int32_t i = 0; i < recognizerCount_; i++)
                grown[i] = recognizers_[i];
            delete[] recognizers_;
            recognizers_ = grown;
        }
        recognizers_[recognizerCount_++] = r;
        out.write("verbose only for ");
        r->describe(out);
        out.write("\n");
        // Now at a comma or the end; the next turn steps over the comma.
        p = end;
    }
}

bool ExecutionManager::isVerbose(AvmCore* core, uint32_t bits, MethodInfo* m) {
    bool on = (bits & core->verboseFlags) != 0;
    // Without a method or a filter, the flags alone decide.
    if (!m || !on || !core->verboseOnly)
        return on;
    ExecutionManager* em = core->execMgr;
    if (!em)
        return on;
    // The filter is parsed when first needed, which is when a switched-on flag is asked about for
    // a method.
    if (!em->recognizersParsed_)
        em->parseVerboseOnly();
    for (int32_t i = 0; i < em->recognizerCount_; i++)
        if (em->recognizers_[i]->matches(m))
            return true;
    // With a filter set, a method that no rule matches stays silent although the flag is on.
    return false;
}

} // namespace skarvel

// Decides how each method runs and installs the entries every call goes
// through: verify-on-first-call stubs, then the interpreter invokers for
// bytecode or the generated thunks for native methods. Also performs calls
// with an argument list or an Array, converts between atoms and native
// argument words, and verifies whole blocks ahead of time in verify-all mode.
#pragma once

#include "gc/GCRoot.h"
#include "vm/List.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class ExecutionManager {
public:
    explicit ExecutionManager(AvmCore* core);
    virtual ~ExecutionManager();
    ExecutionManager(const ExecutionManager&) = delete;
    ExecutionManager& operator=(const ExecutionManager&) = delete;

    // ---- the interface the core holds, in slot order ----------------------------------
    virtual void initMethod(MethodInfo* m, const NativeMethodInfo* native);
    virtual void initMethodEnv(MethodEnv* env);
    virtual void notifyMethodResolved(MethodInfo* m, MethodSignature* ms);
    virtual void notifyVTableResolved(VTable*) {}
    virtual void notifyAbcPrepared(Toplevel* toplevel, AbcEnv* abcEnv);
    // The arguments are the elements of `array` (an Array) by index.
    virtual Atom apply(MethodEnv* env, Atom thisArg, ScriptObject* array);
    // argv holds the arguments without the receiver.
    virtual Atom call(MethodEnv* env, Atom thisArg, int32_t argc, Atom* argv);

    // ---- verification -----------------------------------------------------------------
    // Verifies the environment's method and refreshes the environment's impl.
    static void verifyMethod(MethodEnv* env);
    void verifyMethod(MethodInfo* m, Toplevel* toplevel, AbcEnv* abcEnv);
    void verifyInterpreted(MethodInfo* m, MethodSignature* ms, Toplevel* toplevel, AbcEnv* abcEnv);

    // ---- entries installed in methods and environments --------------------------------
    static Atom verifyEnterGPR(MethodEnv* env, int32_t argc, Atom* args);
    // Same contract for methods returning Number (the result word holds the double's bits).
    static Atom verifyEnterFPR(MethodEnv* env, int32_t argc, Atom* args);
    static Atom verifyInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom delegateInvoke(MethodEnv* env, int32_t argc, Atom* args);
    static Atom verifyOnlyInvoke(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom invokeInterp(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom invokeInterpCoerce(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom initInvokeInterp(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom initInvokeInterpCoerce(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom invokeNative(MethodEnv* env, int32_t argc, Atom* argv);
    static Atom debugEnterExitWrapper(MethodEnv* env, int32_t argc, Atom* args);
    static Atom debugEnterExitWrapperFPR(MethodEnv* env, int32_t argc, Atom* args);

    // ---- argument handling ------------------------------------------------------------
    // Raises ArgumentError 1063 unless argc fits the signature.
    static void checkArgc(MethodEnv* env, MethodSignature* ms, int32_t argc);
    // Coerces argv[1..min(argc, param_count)] to the declared parameter types.
    static void coerceArgs(MethodEnv* env, MethodSignature* ms, int32_t argc, Atom* argv);
    static void coerceArgs(AvmCore* core, Toplevel* toplevel, MethodSignature* ms, int32_t argc, Atom* argv);
    // Stores the non-zero declared defaults of the initializer's type into the receiver.
    static void initSlots(MethodEnv* env, Atom receiver);
    // Bytes of the native argument words for argc arguments (aborts on overflow).
    static size_t nativeArgBytes(MethodSignature* ms, int32_t argc);
    // Unboxes the receiver (argv[0]) and arguments into 8-byte words.
    static void unboxArgs(MethodEnv* env, MethodSignature* ms, int32_t argc, const Atom* argv, Atom* out);
    // One value of declared type `t` as its native word (TypeError 1034 when
    // it does not convert), and a native word of type `t` as an atom.
    static Atom unboxValue(AvmCore* core, Toplevel* toplevel, Traits* t, Atom a);
    static Atom boxValue(AvmCore* core, Traits* t, Atom word);
    // Boxes a native result word by the signature's return type.
    static Atom boxResult(MethodEnv* env, MethodSignature* ms, Atom word);
    // Count check, unboxing, the call of impl and boxing of the result.
    static Atom callNative(MethodEnv* env, int32_t argc, const Atom* argv);

    // The invoker variant of a verified bytecode method (index 0..3).
    static GprMethodProc interpInvoker(MethodInfo* m, MethodSignature* ms);

    AvmCore* core() const { return core_; }

    // The verbose test: a category of the core's verbose flags, narrowed by
    // the core's "verbose only" method filter when a method is given.
    static bool isVerbose(AvmCore* core, uint32_t bits, MethodInfo* m = nullptr);

    // One rule of the "verbose only" method filter.
    class MethodRecognizer {
    public:
        virtual ~MethodRecognizer() = default;
        virtual bool matches(MethodInfo* m) const = 0;
        virtual void describe(PrintWriter& out) const = 0;
    };
    // Parses one rule starting at `text`; `end` receives where it stopped.
    // Null when the text is no rule.
    static MethodRecognizer* parseRecognizer(const char* text, const char** end);

    // The regular-expression engine of the filter's pattern rules, installed
    // by the library that links it (the built-in classes). Without one a
    // pattern rule matches nothing and reports itself as not compiled.
    struct PatternEngine {
        // Compiled code for the NUL-terminated UTF-8 pattern, or null with
        // the engine's message in `error`.
        void* (*compile)(const char* pattern, const char** error);
        // Whether the code matches the UTF-8 subject of `length` bytes.
        bool (*matches)(const void* code, const char* subject, int32_t length);
        void (*release)(void* code);
    };
    static void setPatternEngine(const PatternEngine* engine);

private:
    class VerifyallWriter;
    friend class VerifyallWriter;

    void enqueueType(Traits* t);
    void enqueueFunction(MethodInfo* m);
    void verifyEarly(Toplevel* toplevel, AbcEnv* abcEnv);
    void resolveQueuedTypes(Toplevel* toplevel);

    // Keeps the queues' blocks alive (this object is outside the collected heap).
    class QueueRoot : public QzGC::GCRoot {
    public:
        QueueRoot(QzGC::GC* gc, ExecutionManager* owner);
        bool traceRefs(QzGC::GC* gc, size_t cursor) override;

    private:
        ExecutionManager* owner_;
    };

    void parseVerboseOnly();

    AvmCore* core_;
    MethodRecognizer** recognizers_ = nullptr;
    int32_t recognizerCount_ = 0;
    bool recognizersParsed_ = false;
    bool verifyAll_;
    bool verifyOnly_;
    uint32_t osrThreshold_;
    GCList<Traits> verifyTypeQueue_;
    GCList<MethodInfo> verifyFunctionQueue_;
    QueueRoot root_;
};

} // namespace skarvel

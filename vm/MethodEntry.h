// The call of a method environment that most calls take: a bytecode method
// whose arguments already have their declared types is entered without its
// invoker; every other call goes through the invoker, which checks the
// count, coerces the arguments and raises the errors.
#pragma once

#include "vm/AvmCore.h"
#include "vm/ExecutionManager.h"
#include "vm/InterpreterSupport.h"
#include "vm/MethodEnv.h"
#include "vm/MethodSignature.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/TypedCode.h"

namespace skarvel {

// argv[0] is the receiver, argc counts the arguments after it. With kInit,
// the call of a constructor's initializer on its new instance, which stores
// the instance's slot defaults first, as the initializer's invoker does.
// The native word of a receiver that is an instance of exactly the class
// type `t`: its pointer. 0 for anything else: types with a word of their
// own (Object, the primitives) and every other value are left to
// ExecutionManager's unboxing.
[[gnu::always_inline]] inline Atom exactInstanceWord(Traits* t, Atom a) {
    if (!isObject(a) || !t || AvmCore::atomToScriptObject(a)->traits() != t)
        return 0;
    switch (t->getBuiltinType()) {
    case BUILTIN_any:
    case BUILTIN_void:
    case BUILTIN_object:
    case BUILTIN_boolean:
    case BUILTIN_int:
    case BUILTIN_uint:
    case BUILTIN_number:
    case BUILTIN_string:
    case BUILTIN_namespace:
        return 0;
    default:
        return reinterpret_cast<Atom>(atomPtr(a));
    }
}

template <bool kInit>
[[gnu::always_inline]] inline Atom enterBody(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* m = env->method();
    AtomMethodProc invoker = m->invoker();
    const bool untyped = invoker == (kInit ? &ExecutionManager::initInvokeInterp : &ExecutionManager::invokeInterp);
    if (untyped ||
        invoker == (kInit ? &ExecutionManager::initInvokeInterpCoerce : &ExecutionManager::invokeInterpCoerce))
        [[likely]] {
        MethodSignature* ms = m->getMethodSignatureIfCheap();
        if (ms && ms->argcOk(argc) && (untyped || ms->argsFit(argc, argv))) [[likely]] {
            if constexpr (kInit)
                ExecutionManager::initSlots(env, argv[0]);
            // The interpreter's entry would run the typed form at once,
            // except for a debugger or an interpreter trace: those it decides.
            const TypedCode* tc = m->typedCode();
            AvmCore* core = m->core();
            if (tc && !core->debuggerHooks && !(core->verboseFlags & AvmCore::VB_interp)) [[likely]]
                return runTypedFromAtoms(env, tc, argc, argv);
            return interpretMethodWith(env, ms, argc, argv);
        }
    }
    if (!invoker) [[unlikely]]
        return env->enterUnresolved(argc, argv);
    return invoker(env, argc, argv);
}

[[gnu::always_inline]] inline Atom enterMethod(MethodEnv* env, int32_t argc, Atom* argv) {
    return enterBody<false>(env, argc, argv);
}
[[gnu::always_inline]] inline Atom enterInitializer(MethodEnv* env, int32_t argc, Atom* argv) {
    return enterBody<true>(env, argc, argv);
}

} // namespace skarvel

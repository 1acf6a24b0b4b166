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
#include "vm/TypedCode.h"

namespace skarvel {

// argv[0] is the receiver, argc counts the arguments after it.
[[gnu::always_inline]] inline Atom enterMethod(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* m = env->method();
    AtomMethodProc invoker = m->invoker();
    const bool untyped = invoker == &ExecutionManager::invokeInterp;
    if (untyped || invoker == &ExecutionManager::invokeInterpCoerce) [[likely]] {
        MethodSignature* ms = m->getMethodSignatureIfCheap();
        if (ms && ms->argcOk(argc) && (untyped || ms->argsFit(argc, argv))) [[likely]] {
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

// The call of a constructor's initializer on its new instance (argv[0]): a
// bytecode initializer whose arguments already fit stores the instance's
// slot defaults and runs its typed form, as its invoker would; every other
// goes through the invoker.
[[gnu::always_inline]] inline Atom enterInitializer(MethodEnv* env, int32_t argc, Atom* argv) {
    MethodInfo* m = env->method();
    AtomMethodProc invoker = m->invoker();
    const bool untyped = invoker == &ExecutionManager::initInvokeInterp;
    if (untyped || invoker == &ExecutionManager::initInvokeInterpCoerce) [[likely]] {
        MethodSignature* ms = m->getMethodSignatureIfCheap();
        const TypedCode* tc = m->typedCode();
        AvmCore* core = m->core();
        if (ms && tc && ms->argcOk(argc) && (untyped || ms->argsFit(argc, argv)) && !core->debuggerHooks &&
            !(core->verboseFlags & AvmCore::VB_interp)) [[likely]] {
            ExecutionManager::initSlots(env, argv[0]);
            return runTypedFromAtoms(env, tc, argc, argv);
        }
    }
    return env->coerceEnter(argc, argv);
}

} // namespace skarvel

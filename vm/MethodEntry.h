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

} // namespace skarvel

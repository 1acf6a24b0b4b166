/*
 * Each helper reaches the constant pool through the environment's method, so the same index can
 * give different values for methods of different pools.
 */
#include "vm/NativeSupport.h"

#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"
#include "vm/Toplevel.h"

namespace skarvel {

String* nativeConstantString(MethodEnv* env, uint32_t index) { return env->method()->pool()->getString(index); }

Namespace* nativeConstantNamespace(MethodEnv* env, uint32_t index) {
    return env->method()->pool()->getNamespace(index);
}

Atom nativeConstantAtom(MethodEnv* env, int32_t kind, uint32_t index) {
    return env->method()->pool()->getLegalDefaultValue(env->toplevel(), index, uint32_t(kind), nullptr, false);
}

} // namespace skarvel

#include "vm/NativeSupport.h"

#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"

namespace skarvel {

String* nativeConstantString(MethodEnv* env, uint32_t index) { return env->method()->pool()->getString(index); }

} // namespace skarvel

#include "vm/builtins/DescribeTypeClass.h"

#include "vm/MethodEnv.h"
#include "vm/TypeDescriber.h"

namespace skarvel {

Atom describeTypeJSON(MethodEnv* env, Atom value, uint32_t flags) {
    return TypeDescriber(env->toplevel()).describeType(value, flags);
}

Atom getQualifiedClassName(MethodEnv* env, Atom value) {
    return TypeDescriber(env->toplevel()).getQualifiedClassName(value);
}

Atom getQualifiedSuperclassName(MethodEnv* env, Atom value) {
    return TypeDescriber(env->toplevel()).getQualifiedSuperclassName(value);
}

} // namespace skarvel

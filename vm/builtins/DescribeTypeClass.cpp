#include "vm/builtins/DescribeTypeClass.h"

#include "vm/MethodEnv.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TypeDescriber.h"

namespace skarvel {

Atom describeTypeJSON(MethodEnv* env, Atom value, uint32_t flags) {
    // Instance traits are asked for the factory of a class; a value that is
    // not a class has none (describeType then writes no factory).
    if (flags & TypeDescriber::USE_ITRAITS) {
        Traits* t = isObject(value) ? env->toplevel()->toTraits(value) : nullptr;
        if (!t || !t->getItraits())
            return nullObjectAtom;
    }
    return TypeDescriber(env->toplevel()).describeType(value, flags);
}

Atom getQualifiedClassName(MethodEnv* env, Atom value) {
    return TypeDescriber(env->toplevel()).getQualifiedClassName(value);
}

Atom getQualifiedSuperclassName(MethodEnv* env, Atom value) {
    return TypeDescriber(env->toplevel()).getQualifiedSuperclassName(value);
}

} // namespace skarvel

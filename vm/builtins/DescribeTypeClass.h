// The type-description natives of the skarvel package: free functions over
// the type describer of the calling code's toplevel. The script function
// describeType turns the description into XML.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// The description object, or null.
Atom describeTypeJSON(MethodEnv* env, Atom value, uint32_t flags);
// The type name as a String, or null.
Atom getQualifiedClassName(MethodEnv* env, Atom value);
// The base type name, or null.
Atom getQualifiedSuperclassName(MethodEnv* env, Atom value);

} // namespace skarvel

// Helpers the generated native entries call.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// A string constant of the block that defines the method: the declared
// default of an optional String parameter.
String* nativeConstantString(MethodEnv* env, uint32_t index);
// A namespace constant: the default of an optional Namespace parameter.
Namespace* nativeConstantNamespace(MethodEnv* env, uint32_t index);
// Any other constant (value kind and index of the block's default value
// record): the default of an optional untyped parameter.
Atom nativeConstantAtom(MethodEnv* env, int32_t kind, uint32_t index);

} // namespace skarvel

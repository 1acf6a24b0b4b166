// Helpers the generated native entries call.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// A string constant of the block that defines the method: the declared
// default of an optional String parameter.
String* nativeConstantString(MethodEnv* env, uint32_t index);

} // namespace skarvel

// The memory intrinsics of the avm2.intrinsics.memory package: an atomic
// compare-and-swap on the current domain memory and a full barrier.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// RangeError 1506 for an address that is not a multiple of 4 or leaves no
// four bytes before the end of the domain memory.
int32_t casi32(MethodEnv* env, int32_t addr, int32_t expectedVal, int32_t newVal);
void mfence(MethodEnv* env);

} // namespace skarvel

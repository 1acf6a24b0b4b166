// The built-in library as the core reaches it. Programs that link this
// library have it installed before main (see install/InstallVmBuiltins.cpp).
#pragma once

#include "vm/BuiltinLibrary.h"

namespace skarvel {

const BuiltinLibrary& vmBuiltinLibrary();

} // namespace skarvel

// The package-level natives of the VM block (escape, parseInt, the class
// aliases ...): free functions taking the method environment first, declared
// and defined with the toplevel that implements them (vm/Toplevel.h,
// vm/ToplevelGlobals.cpp). The generated native source includes this header.
#pragma once

#include "vm/Toplevel.h"

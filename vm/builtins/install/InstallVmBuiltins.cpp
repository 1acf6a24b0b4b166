// Compiled into every program that links the built-in library (not into the
// library itself): its static initialiser installs the library for the core,
// and its reference to it makes the linker keep the library's tables.
#include "vm/builtins/VmBuiltinLibrary.h"

namespace {

struct InstallVmBuiltins {
    InstallVmBuiltins() { skarvel::BuiltinLibrary::install(&skarvel::vmBuiltinLibrary()); }
};

const InstallVmBuiltins gInstallVmBuiltins;

} // namespace

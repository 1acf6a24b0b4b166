#include "vm/NativeTableLoader.h"

// The generated tables of the VM block come with the build step that compiles
// them (it defines QEL_VM_NATIVES and puts the generated folder on the path).
#if defined(QEL_VM_NATIVES) && __has_include("vm/VmNatives.h")
#include "vm/VmNatives.h"
#define QEL_HAVE_VM_NATIVES 1
#endif

namespace skarvel {

PoolObject* loadVmBuiltinPool(AvmCore* core, Domain* domain) {
#ifdef QEL_HAVE_VM_NATIVES
    NativeTableLoader loader(core, vm_uriList, vm_abcData, vm_abcLength, vm_methodCount, vm_classCount);
    loader.indexClasses(vm_classTable);
    loader.indexMethods(vm_methodTable);
    loader.loadBlock(domain);
    return loader.pool();
#else
    (void)core;
    (void)domain;
    return nullptr;
#endif
}

} // namespace skarvel

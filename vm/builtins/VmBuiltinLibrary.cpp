/*
 * Implements the BuiltinLibrary interface for the core by passing each call on to the module that
 * does the work. Loading the built-in block feeds the generated tables to a NativeTableLoader,
 * while the XML, AMF3 and worker calls go to functions elsewhere in the VM. One constant object
 * without fields of its own serves every caller of vmBuiltinLibrary.
 */
#include "vm/builtins/VmBuiltinLibrary.h"

#include "vm/NativeTableLoader.h"
#include "vm/builtins/Amf3Hooks.h"
#include "vm/builtins/WorkerState.h"
#include "vm/builtins/XMLListClass.h"
#include "vm/builtins/XMLListObject.h"

// The generated tables of the VM block come with the build step that compiles
// them (it defines QEL_VM_NATIVES and puts the generated folder on the path).
#if defined(QEL_VM_NATIVES) && __has_include("vm/VmNatives.h")
#include "vm/VmNatives.h"
// Set only when the build flag is defined and the generated header is found; loadVmBlock picks its
// body by it.
#define QEL_HAVE_VM_NATIVES 1
#endif

namespace skarvel {

namespace {

class VmBuiltins final : public BuiltinLibrary {
public:
    PoolObject* loadVmBlock(AvmCore* core, Domain* domain) const override {
#ifdef QEL_HAVE_VM_NATIVES
        NativeTableLoader loader(core, vm_uriList, vm_abcData, vm_abcLength, vm_methodCount, vm_classCount);
        loader.indexClasses(vm_classTable);
        loader.indexMethods(vm_methodTable);
        loader.indexBodies(vm_bodyIndex, vm_bodyCount);
        loader.indexMethodInfos(vm_methodIndex, vm_methodIndexCount);
        loader.indexConstants(vm_stringIndex, vm_stringIndexCount, vm_multinameIndex, vm_multinameIndexCount);
        loader.indexTraits(vm_traitsIndex);
        loader.loadBlock(domain);
        return loader.pool();
#else
        (void)core;
        (void)domain;
        return nullptr;
#endif
    }

    // Builds a new list on each call and appends a before b, which keeps the operand order.
    Atom joinXml(Toplevel* toplevel, Atom a, Atom b) const override {
        XMLListObject* list = xmlListClassOf(toplevel)->newList(nullptr, nullptr);
        list->append(a);
        list->append(b);
        return list->toAtom();
    }

    Atom readObject(Toplevel* toplevel, uint32_t encoding, DataInput* input) const override {
        return readAmf3Object(toplevel, encoding, input);
    }

    void writeObject(Toplevel* toplevel, uint32_t encoding, DataOutput* output, Atom value) const override {
        writeAmf3Object(toplevel, encoding, output, value);
    }

    // The qualified name is required: unqualified, it would find this member first and call itself
    // without end.
    void releaseWorkerState(WorkerState* state) const override { skarvel::releaseWorkerState(state); }
};

const VmBuiltins gVmBuiltins;

} // namespace

const BuiltinLibrary& vmBuiltinLibrary() { return gVmBuiltins; }

} // namespace skarvel

// What the core reaches of the built-in library (vm/builtins): the VM block
// with its generated native tables, and the few built-in classes that the
// core's own rules need. The core does not link that library: the library
// implements this interface and installs it, and a host links both.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class DataInput;
class DataOutput;
class WorkerState;

class BuiltinLibrary {
public:
    // Parses the VM block with its native tables into `domain`; its pool.
    virtual PoolObject* loadVmBlock(AvmCore* core, Domain* domain) const = 0;
    // `add` of two XML values (XML or XMLList): a new list of both.
    virtual Atom joinXml(Toplevel* toplevel, Atom a, Atom b) const = 0;
    // The toplevel's serialisation hooks in their plain (AMF3) form.
    virtual Atom readObject(Toplevel* toplevel, uint32_t encoding, DataInput* input) const = 0;
    virtual void writeObject(Toplevel* toplevel, uint32_t encoding, DataOutput* output, Atom value) const = 0;
    // Drops a core's worker state (made by the library's worker classes).
    virtual void releaseWorkerState(WorkerState* state) const = 0;

    // One library serves every core of the process. A program linking the
    // built-in library has it installed before main; install replaces it.
    static void install(const BuiltinLibrary* library);
    // The installed library; aborts with a message when there is none.
    static const BuiltinLibrary& get();
    static bool isInstalled();

protected:
    ~BuiltinLibrary() = default;
};

} // namespace skarvel

/*
 * Routes each name and value to the link that is set, trying the AMF3 writer before the collector
 * object; with neither set, the call does nothing.
 */
#include "vm/builtins/DynamicPropertyOutput.h"

#include "vm/BuiltinClassIds.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Amf3Writer.h"

namespace skarvel {

DynamicPropertyOutputObject::~DynamicPropertyOutputObject() = default;

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value) {
    if (Amf3Writer* w = link_.get()) {
        w->writeDynamicProperty(name, value);
    } else if (ScriptObject* into = collector_.get()) {
        // The collector path needs a real name to store a member under, so null throws here, while
        // the writer path passes the name on as it came.
        if (!name)
            toplevel()->throwNullArgumentError("name");
        toplevel()->setPublicProperty(into->toAtom(), name, value);
    }
}

DynamicPropertyOutputClass::DynamicPropertyOutputClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<DynamicPropertyOutputObject>;
    createDefaultPrototype();
}

DynamicPropertyOutputClass::~DynamicPropertyOutputClass() = default;

DynamicPropertyOutputObject* newDynamicPropertyOutput(Toplevel* toplevel) {
    return static_cast<DynamicPropertyOutputObject*>(
        toplevel->getBuiltinClass(kDynamicPropertyOutputClassId)->newObject());
}

} // namespace skarvel

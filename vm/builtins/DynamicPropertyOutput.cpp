#include "vm/builtins/DynamicPropertyOutput.h"

#include "vm/BuiltinClassIds.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Amf3Writer.h"

namespace skarvel {

DynamicPropertyOutputObject::~DynamicPropertyOutputObject() { writer_ = nullptr; }

void DynamicPropertyOutputObject::writeDynamicProperty(String* name, Atom value) {
    if (writer_)
        writer_->writeDynamicProperty(name, value);
}

DynamicPropertyOutputClass::DynamicPropertyOutputClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<DynamicPropertyOutputObject>;
    createDefaultPrototype();
}

DynamicPropertyOutputClass::~DynamicPropertyOutputClass() = default;

DynamicPropertyOutputObject* newDynamicPropertyOutput(Toplevel* toplevel, Amf3Writer* writer) {
    auto* o = static_cast<DynamicPropertyOutputObject*>(
        toplevel->getBuiltinClass(kDynamicPropertyOutputClassId)->newObject());
    o->link(writer);
    return o;
}

} // namespace skarvel

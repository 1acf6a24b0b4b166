/*
 * Makes empty byte arrays for native callers, either from the class object or from a toplevel
 * whose class is looked up by id.
 */
#include "vm/builtins/ByteArrayClass.h"

#include "vm/BuiltinClassIds.h"
#include "vm/Toplevel.h"
#include "vm/VTable.h"
#include "vm/builtins/ByteArrayObject.h"

namespace skarvel {

ByteArrayClass::ByteArrayClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<ByteArrayObject>;
    createDefaultPrototype();
}

ByteArrayClass::~ByteArrayClass() = default;

// The cast relies on the constructor having set ByteArrayObject's creator.
ByteArrayObject* ByteArrayClass::newByteArray() { return static_cast<ByteArrayObject*>(newObject()); }

ByteArrayObject* newByteArray(Toplevel* toplevel) {
    return static_cast<ByteArrayClass*>(toplevel->getBuiltinClass(kByteArrayClassId))->newByteArray();
}

} // namespace skarvel

/*
 * Forwards script writes to the AMF3 writer linked to the object, and holds the endian and
 * encoding helpers that the input side uses too. The natives reject null strings and byte arrays
 * themselves, then reach the writer through one checked accessor. The helpers work on the common
 * DataIOBase, so a reader and a writer follow the same validation rules.
 */
#include "vm/builtins/ObjectOutput.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"

namespace skarvel {

ObjectOutputObject::~ObjectOutputObject() = default;

// Script may keep the object after its link is cleared, so the pointer is tested on every call
// rather than once. The throw does not return, which keeps the dereference from seeing null.
Amf3Writer& ObjectOutputObject::writer() {
    Amf3Writer* w = link_.get();
    if (!w)
        objectio::throwNotLinked(toplevel());
    return *w;
}

void ObjectOutputObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes)
        toplevel()->throwNullArgumentError("bytes");
    writer().writeBytes(bytes->getByteArray(), offset, length);
}

void ObjectOutputObject::writeBoolean(bool value) { writer().writeBoolean(value); }
void ObjectOutputObject::writeByte(int32_t value) { writer().writeByte(value); }
void ObjectOutputObject::writeShort(int32_t value) { writer().writeShort(value); }
void ObjectOutputObject::writeInt(int32_t value) { writer().writeInt(value); }
void ObjectOutputObject::writeUnsignedInt(uint32_t value) { writer().writeUnsignedInt(value); }
void ObjectOutputObject::writeFloat(double value) { writer().writeFloat(value); }
void ObjectOutputObject::writeDouble(double value) { writer().writeDouble(value); }

// Checks run in the order value, charSet, link. With both strings null the error names "value",
// and an unlinked object is reported only once both are present.
void ObjectOutputObject::writeMultiByte(String* value, String* charSet) {
    if (!value)
        toplevel()->throwNullArgumentError("value");
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    writer().writeMultiByte(value, charSet);
}

void ObjectOutputObject::writeUTF(String* value) {
    if (!value)
        toplevel()->throwNullArgumentError("value");
    writer().writeUTF(value);
}

void ObjectOutputObject::writeUTFBytes(String* value) {
    if (!value)
        toplevel()->throwNullArgumentError("value");
    writer().writeUTFBytes(value);
}

// Always AMF3, whatever the stored encoding.
void ObjectOutputObject::writeObject(Atom object) { writer().writeAtom(object); }

uint32_t ObjectOutputObject::get_objectEncoding() { return writer().getObjectEncoding(); }
void ObjectOutputObject::set_objectEncoding(uint32_t version) {
    objectio::setObjectEncoding(toplevel(), writer(), version);
}
String* ObjectOutputObject::get_endian() { return objectio::endianName(core(), writer()); }
// The link is checked before the name: a null type on an unlinked object raises the link error.
void ObjectOutputObject::set_endian(String* type) { objectio::setEndian(toplevel(), writer(), type); }

ObjectOutputClass::ObjectOutputClass(VTable* cvtable) : ClassClosure(cvtable) {
    // Makes the class create ObjectOutputObject instances, which the cast in newObjectOutput
    // relies on.
    createInstanceProc = createInstanceOf<ObjectOutputObject>;
    createDefaultPrototype();
}

ObjectOutputClass::~ObjectOutputClass() = default;

// The result throws on every stream call until a writer is attached through link().
ObjectOutputObject* newObjectOutput(Toplevel* toplevel) {
    return static_cast<ObjectOutputObject*>(toplevel->getBuiltinClass(kObjectOutputClassId)->newObject());
}

namespace objectio {

String* endianName(AvmCore* core, const DataIOBase& io) {
    return io.isLittleEndian() ? core->klittleEndian : core->kbigEndian;
}

void setEndian(Toplevel* toplevel, DataIOBase& io, String* type) {
    if (!type)
        toplevel->throwNullArgumentError("endian");
    AvmCore* core = toplevel->core();
    // Interning gives equal text one String object, so the pointer comparisons below match by
    // content. A name built at run time therefore works as well as the constant does.
    String* s = core->internString(type);
    if (s == core->kbigEndian)
        io.setEndian(DataIOBase::kBigEndian);
    else if (s == core->klittleEndian)
        io.setEndian(DataIOBase::kLittleEndian);
    else
        toplevel->throwArgumentError(2008, "type");
}

// Validation comes before the store, so a refused version such as 1 leaves the stream's current
// encoding unchanged.
void setObjectEncoding(Toplevel* toplevel, DataIOBase& io, uint32_t version) {
    if (version != DataIOBase::kAMF0 && version != DataIOBase::kAMF3)
        toplevel->throwArgumentError(2008, "objectEncoding");
    io.setObjectEncoding(version);
}

// Both accessors, reader() and writer(), end up here, so script sees the same error from either
// kind of stream.
void throwNotLinked(Toplevel* toplevel) { toplevel->throwIllegalOperationError(2037); }

} // namespace objectio

} // namespace skarvel

/*
 * Forwards script reads to the AMF3 reader linked to the object. Each native fetches the reader
 * through one checked accessor, so a cleared link raises an error instead of touching a finished
 * reader. No stream position or settings are kept here; endian and encoding changes go through the
 * objectio helpers shared with the output side.
 */
#include "vm/builtins/ObjectInput.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ObjectOutput.h"

namespace skarvel {

ObjectInputObject::~ObjectInputObject() = default;

// Looks the link up afresh on each call, because it can be cleared between two script calls.
// throwNotLinked never returns, so the dereference is reached only with a reader.
Amf3Reader& ObjectInputObject::reader() {
    Amf3Reader* r = link_.get();
    if (!r)
        objectio::throwNotLinked(toplevel());
    return *r;
}

// The argument is tested before the link: null bytes on an unlinked object report the null
// argument, not the missing reader.
void ObjectInputObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes)
        toplevel()->throwNullArgumentError("bytes");
    reader().readBytes(bytes->getByteArray(), offset, length);
}

bool ObjectInputObject::readBoolean() { return reader().readBoolean(); }
int32_t ObjectInputObject::readByte() { return reader().readByte(); }
uint32_t ObjectInputObject::readUnsignedByte() { return reader().readUnsignedByte(); }
int32_t ObjectInputObject::readShort() { return reader().readShort(); }
uint32_t ObjectInputObject::readUnsignedShort() { return reader().readUnsignedShort(); }
int32_t ObjectInputObject::readInt() { return reader().readInt(); }
uint32_t ObjectInputObject::readUnsignedInt() { return reader().readUnsignedInt(); }
double ObjectInputObject::readFloat() { return reader().readFloat(); }
double ObjectInputObject::readDouble() { return reader().readDouble(); }

String* ObjectInputObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    return reader().readMultiByte(length, charSet);
}

String* ObjectInputObject::readUTF() { return reader().readUTF(); }
String* ObjectInputObject::readUTFBytes(uint32_t length) { return reader().readUTFBytes(length); }
uint32_t ObjectInputObject::get_bytesAvailable() { return reader().available(); }

// Always AMF3, whatever the stored encoding.
Atom ObjectInputObject::readObject() { return reader().readAtom(); }

uint32_t ObjectInputObject::get_objectEncoding() { return reader().getObjectEncoding(); }
void ObjectInputObject::set_objectEncoding(uint32_t version) {
    // reader() runs while the arguments are evaluated, so an unlinked object fails before the
    // version is checked.
    objectio::setObjectEncoding(toplevel(), reader(), version);
}
String* ObjectInputObject::get_endian() { return objectio::endianName(core(), reader()); }
void ObjectInputObject::set_endian(String* type) { objectio::setEndian(toplevel(), reader(), type); }

ObjectInputClass::ObjectInputClass(VTable* cvtable) : ClassClosure(cvtable) {
    // newObjectInput's cast depends on this: instances of the class are created as
    // ObjectInputObject.
    createInstanceProc = createInstanceOf<ObjectInputObject>;
    createDefaultPrototype();
}

ObjectInputClass::~ObjectInputClass() = default;

// The caller must attach a reader through link() before script can read from the result.
ObjectInputObject* newObjectInput(Toplevel* toplevel) {
    return static_cast<ObjectInputObject*>(toplevel->getBuiltinClass(kObjectInputClassId)->newObject());
}

} // namespace skarvel

// tevix.utils.ObjectOutput: the data output handed to writeExternal. Every
// write lands in the AMF3 writer that serialises the object, so byte order,
// object encoding and the reference tables are the writer's. The link is
// cleared when writeExternal returns; a call after that, or on an instance
// made without a writer, raises IllegalOperationError 2037.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"
#include "vm/builtins/Amf3Link.h"

namespace skarvel {

class Amf3Writer;
class ByteArrayObject;
class DataIOBase;

class ObjectOutputObject : public ScriptObject {
public:
    ObjectOutputObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    ~ObjectOutputObject() override;

    Amf3Link<Amf3Writer>& link() { return link_; }

    // ---- Natives ------------------------------------------------------------
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom object);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    Amf3Writer& writer();

    Amf3Link<Amf3Writer> link_;
};

class ObjectOutputClass : public ClassClosure {
public:
    explicit ObjectOutputClass(VTable* cvtable);
    ~ObjectOutputClass() override;
};

// A new, unlinked ObjectOutput.
ObjectOutputObject* newObjectOutput(Toplevel* toplevel);

// The endian and objectEncoding accessors shared by ObjectInput and ObjectOutput.
namespace objectio {
String* endianName(AvmCore* core, const DataIOBase& io);
// TypeError 2007 for null; ArgumentError 2008 naming "type" for other names.
void setEndian(Toplevel* toplevel, DataIOBase& io, String* type);
// ArgumentError 2008 naming "objectEncoding" for anything but 0 and 3.
void setObjectEncoding(Toplevel* toplevel, DataIOBase& io, uint32_t version);
// IllegalOperationError 2037: the stream's serialisation has finished.
[[noreturn]] void throwNotLinked(Toplevel* toplevel);
} // namespace objectio

} // namespace skarvel

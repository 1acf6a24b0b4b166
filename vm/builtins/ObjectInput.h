// tevix.utils.ObjectInput: the data input handed to readExternal. Every read
// comes from the AMF3 reader that deserialises the object, so byte order,
// object encoding and the reference lists are the reader's. The link is
// cleared when readExternal returns; a call after that, or on an instance
// made without a reader, raises IllegalOperationError 2037.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"
#include "vm/builtins/Amf3Link.h"

namespace skarvel {

class Amf3Reader;
class ByteArrayObject;

class ObjectInputObject : public ScriptObject {
public:
    ObjectInputObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    ~ObjectInputObject() override;

    Amf3Link<Amf3Reader>& link() { return link_; }

    // ---- Natives ------------------------------------------------------------
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    uint32_t get_bytesAvailable();
    Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

private:
    Amf3Reader& reader();

    Amf3Link<Amf3Reader> link_;
};

class ObjectInputClass : public ClassClosure {
public:
    explicit ObjectInputClass(VTable* cvtable);
    ~ObjectInputClass() override;
};

// A new, unlinked ObjectInput.
ObjectInputObject* newObjectInput(Toplevel* toplevel);

} // namespace skarvel

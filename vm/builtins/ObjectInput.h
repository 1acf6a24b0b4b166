// tevix.utils.ObjectInput: the data input handed to readExternal. Every read
// comes from the AMF3 reader that deserialises the object, so byte order,
// object encoding and the reference lists are the reader's. The link is
// cleared when readExternal returns; a call after that, or on an instance
// made without a reader, raises IllegalOperationError 2037.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class Amf3Reader;
class ByteArrayObject;

class ObjectInputObject : public ScriptObject {
public:
    ObjectInputObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}
    ~ObjectInputObject() override;

    void link(Amf3Reader* reader) { reader_ = reader; }
    // Keeps the link for the extent of one readExternal call.
    class LinkScope {
    public:
        explicit LinkScope(ObjectInputObject* o) : o_(o) {}
        ~LinkScope() { o_->reader_ = nullptr; }
        LinkScope(const LinkScope&) = delete;
        LinkScope& operator=(const LinkScope&) = delete;

    private:
        ObjectInputObject* o_;
    };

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

    Amf3Reader* reader_ = nullptr;
};

class ObjectInputClass : public ClassClosure {
public:
    explicit ObjectInputClass(VTable* cvtable);
    ~ObjectInputClass() override;
};

// A new ObjectInput linked to `reader`.
ObjectInputObject* newObjectInput(Toplevel* toplevel, Amf3Reader* reader);

} // namespace skarvel

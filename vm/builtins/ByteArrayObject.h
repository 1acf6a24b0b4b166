// A tevix.utils.ByteArray instance: the script face of one embedded ByteArray.
// Indexed access reads and writes single bytes; the typed reads and writes
// have fast paths over the array itself. It can serve as domain memory.
#pragma once

#include "vm/Domain.h"
#include "vm/ScriptObject.h"
#include "vm/builtins/ByteArray.h"

namespace skarvel {

class ByteArrayObject : public ScriptObject, public GlobalMemoryProvider {
public:
    ByteArrayObject(VTable* ivtable, ScriptObject* delegate);
    ~ByteArrayObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    ByteArray& getByteArray() { return byteArray_; }

    // ---- ScriptObject overrides -------------------------------------------
    uint64_t bytesUsed() const override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override;

    // ---- GlobalMemoryProvider ----------------------------------------------------
    uint8_t* globalMemoryBase() override { return byteArray_.getArray(); }
    uint64_t globalMemorySize() override { return byteArray_.getLength(); }
    bool addSubscriber(GlobalMemorySubscriber* subscriber) override;
    bool removeSubscriber(GlobalMemorySubscriber* subscriber) override;
    ScriptObject* globalMemoryObject() override { return this; }

    // ---- Natives ---------------------------------------------------------------
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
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
    uint32_t get_length() const { return byteArray_.getLength(); }
    void set_length(uint32_t value);
    void writeObject(Atom value);
    Atom readObject();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    uint32_t get_bytesAvailable() const { return byteArray_.bytesAvailable(); }
    uint32_t get_position() const { return byteArray_.getPosition(); }
    void set_position(uint32_t value) { byteArray_.setPosition(value); }
    uint32_t get_objectEncoding() const { return byteArray_.getObjectEncoding(); }
    void set_objectEncoding(uint32_t value);
    String* get_endian();
    void set_endian(String* type);
    void clear();
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue);
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength);
    bool get_shareable() const { return byteArray_.isShareable(); }
    void set_shareable(bool) {}

private:
    // An index name: a non-negative integer atom or an array-index string.
    static bool indexOfAtom(Atom name, uint32_t& out);
    static bool indexOfMultiname(const Multiname* name, uint32_t& out);
    // The algorithm number of a name; IOError 2058 for an unknown one.
    int32_t algorithmOf(String* name);
    // Where a typed write of `size` bytes goes (lengthening as needed).
    uint8_t* writeSlot(uint32_t size);
    // Where a typed read of `size` bytes comes from (EOFError 2030 when short).
    const uint8_t* readSlot(uint32_t size);

    ByteArray byteArray_;
};

} // namespace skarvel

// The data input/output layer: typed values to bytes in a chosen byte order and
// back, over two primitives (read bytes, write bytes). ByteArray implements
// both sides; the player's sockets, URL and file streams implement one or
// both. Serialisation (readObject / writeObject) and code pages go through the
// toplevel's hooks so that the player can extend them.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class ByteArray;

// The state both sides share (one copy in an object implementing both).
class DataIOBase {
public:
    enum Endian : uint32_t { kBigEndian = 0, kLittleEndian = 1 };
    enum ObjectEncoding : uint32_t { kAMF0 = 0, kAMF3 = 3 };

    // Errors are raised through this toplevel.
    virtual Toplevel* toplevel() const = 0;

    uint32_t getObjectEncoding() const { return objectEncoding_; }
    void setObjectEncoding(uint32_t e) { objectEncoding_ = e; }
    uint32_t getEndian() const { return endian_; }
    void setEndian(uint32_t e) { endian_ = e; }
    bool isLittleEndian() const { return endian_ == kLittleEndian; }

protected:
    DataIOBase() = default;
    ~DataIOBase() = default;

    uint32_t objectEncoding_ = kAMF3;
    uint32_t endian_ = kBigEndian;
};

class DataInput : public virtual DataIOBase {
public:
    // ---- Primitives the implementer supplies ----------------------------------
    virtual uint32_t available() = 0;
    // Raises EOFError 2030 when fewer than `count` bytes are available.
    virtual void read(void* buffer, uint32_t count) = 0;

    // ---- Typed reads, in the input's byte order --------------------------------
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    // EOFError 2030 when fewer than `count` bytes are available.
    void checkAvailable(uint32_t count);
    // A 16-bit length, then that many bytes of UTF-8.
    String* readUTF();
    // `count` bytes of UTF-8 (a leading byte-order mark skipped, text up to
    // the first NUL).
    String* readUTFBytes(uint32_t count);
    String* readMultiByte(uint32_t count, String* charSet);
    // `count` bytes (0: all available) into `target` at `offset`.
    void readBytes(ByteArray& target, uint32_t offset, uint32_t count);
    // The toplevel's deserialiser for the input's object encoding.
    Atom readObject();

protected:
    DataInput() = default;
    ~DataInput() = default;
};

class DataOutput : public virtual DataIOBase {
public:
    // ---- Primitive the implementer supplies ------------------------------------
    virtual void write(const void* buffer, uint32_t count) = 0;

    // ---- Typed writes, in the output's byte order ------------------------------
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    // A 16-bit length, then the UTF-8 bytes; RangeError 2006 above 65535 bytes.
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeMultiByte(String* value, String* charSet);
    // `count` bytes (0: all from `offset` on) of `source`.
    void writeBytes(ByteArray& source, uint32_t offset, uint32_t count);
    // The toplevel's serialiser for the output's object encoding.
    void writeObject(Atom value);

protected:
    DataOutput() = default;
    ~DataOutput() = default;
};

// Byte-order helpers shared by the generic layer and ByteArray's fast paths.
namespace dataio {

inline uint16_t swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

// Load and store of host-order values at unaligned addresses, converted from
// and to the given byte order.
uint16_t load16(const uint8_t* p, bool littleEndian);
uint32_t load32(const uint8_t* p, bool littleEndian);
uint64_t load64(const uint8_t* p, bool littleEndian);
void store16(uint8_t* p, uint16_t v, bool littleEndian);
void store32(uint8_t* p, uint32_t v, bool littleEndian);
void store64(uint8_t* p, uint64_t v, bool littleEndian);

// The UTF-8 text of `count` bytes as the readers decode it: a leading EF BB BF
// skipped when count > 2, the text ending at the first NUL, lenient decoding.
String* decodeUTF8Bytes(AvmCore* core, const uint8_t* bytes, uint32_t count);

} // namespace dataio

} // namespace skarvel

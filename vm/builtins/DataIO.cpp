/*
 * Converts script values to and from bytes on top of the virtual read and write. Multi-byte
 * numbers pass through a small local buffer and the load and store helpers, which work by shifts
 * and so depend on neither host byte order nor alignment. Errors are raised through the toplevel,
 * and the code after each throw call relies on that call not returning. Object encoding and code
 * pages are delegated to the toplevel, which gets this stream to work on.
 */
#include "vm/builtins/DataIO.h"

#include "gc/SystemAlloc.h"
#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/builtins/ByteArray.h"

#include <cstring>

namespace skarvel {

namespace dataio {

uint16_t load16(const uint8_t* p, bool le) {
    return le ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t load32(const uint8_t* p, bool le) {
    if (le)
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t load64(const uint8_t* p, bool le) {
    uint64_t a = load32(p, le), b = load32(p + 4, le);
    // Each half is already in the right order, so only their places differ: the word at p is the
    // low half in little-endian data and the high half otherwise.
    return le ? (b << 32) | a : (a << 32) | b;
}

void store16(uint8_t* p, uint16_t v, bool le) {
    if (le) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

void store32(uint8_t* p, uint32_t v, bool le) {
    // Walks from the least significant byte up. For 0x01020304, i = 0 yields 04, stored at p[0] in
    // little-endian order and at p[3] in big-endian order.
    for (int i = 0; i < 4; i++)
        p[le ? i : 3 - i] = uint8_t(v >> (8 * i));
}

void store64(uint8_t* p, uint64_t v, bool le) {
    for (int i = 0; i < 8; i++)
        p[le ? i : 7 - i] = uint8_t(v >> (8 * i));
}

String* decodeUTF8Bytes(AvmCore* core, const uint8_t* bytes, uint32_t count) {
    if (count > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        count -= 3;
    }
    // Searched after the byte-order mark is dropped, so count may be zero by now and text may
    // start with the NUL; both give the empty string.
    if (const void* nul = std::memchr(bytes, 0, count))
        count = uint32_t(static_cast<const uint8_t*>(nul) - bytes);
    if (count == 0)
        return core->kEmptyString;
    return core->newStringUTF8(reinterpret_cast<const char*>(bytes), int32_t(count), false);
}

} // namespace dataio

// ---- DataInput -----------------------------------------------------------------------

void DataInput::checkAvailable(uint32_t count) {
    if (available() < count)
        toplevel()->throwEOFError(2030);
}

bool DataInput::readBoolean() { return readUnsignedByte() != 0; }

uint32_t DataInput::readUnsignedByte() {
    uint8_t b;
    read(&b, 1);
    return b;
}

// The narrowing cast extends the sign: byte 0xFF reads as -1, where readUnsignedByte gives 255.
int32_t DataInput::readByte() { return int8_t(readUnsignedByte()); }

uint32_t DataInput::readUnsignedShort() {
    uint8_t b[2];
    read(b, 2);
    return dataio::load16(b, isLittleEndian());
}

int32_t DataInput::readShort() { return int16_t(readUnsignedShort()); }

int32_t DataInput::readInt() { return int32_t(readUnsignedInt()); }

uint32_t DataInput::readUnsignedInt() {
    uint8_t b[4];
    read(b, 4);
    return dataio::load32(b, isLittleEndian());
}

double DataInput::readFloat() {
    uint32_t bits = readUnsignedInt();
    float f;
    // Copies the bit pattern rather than converting the number, and avoids the aliasing trouble of
    // a pointer cast.
    std::memcpy(&f, &bits, 4);
    return f;
}

double DataInput::readDouble() {
    uint8_t b[8];
    read(b, 8);
    uint64_t bits = dataio::load64(b, isLittleEndian());
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

String* DataInput::readUTF() { return readUTFBytes(readUnsignedShort()); }

String* DataInput::readUTFBytes(uint32_t count) {
    checkAvailable(count);
    // For this count, count + 1 below would wrap to 0 and select the 256-byte local buffer.
    if (count == 0xFFFFFFFFu)
        toplevel()->throwMemoryError(1000);
    uint8_t local[256];
    uint8_t* buf = local;
    // The extra byte holds the terminator, so up to 255 bytes of text stay on the stack.
    if (count + 1 > sizeof local) {
        buf = static_cast<uint8_t*>(QzGC::systemAlloc(size_t(count) + 1, QzGC::kSystemAllocCanFail));
        if (!buf)
            toplevel()->throwMemoryError(1000);
    }
    // Frees the scratch copy however the read ends.
    struct Scratch {
        uint8_t* p;
        uint8_t* local;
        ~Scratch() {
            if (p != local)
                QzGC::systemFree(p);
        }
    } scratch{buf, local};
    read(buf, count);
    buf[count] = 0;
    return dataio::decodeUTF8Bytes(toplevel()->core(), buf, count);
}

String* DataInput::readMultiByte(uint32_t count, String* charSet) {
    checkAvailable(count);
    Toplevel* t = toplevel();
    return t->readMultiByte(t->codePageForCharSet(charSet), count, this);
}

void DataInput::readBytes(ByteArray& target, uint32_t offset, uint32_t count) {
    // Sampled before the target grows, since the target may be this same input.
    uint32_t avail = available();
    if (count == 0)
        count = avail;
    if (avail < count)
        toplevel()->throwEOFError(2030);
    // The sum is taken in 64 bits so that it cannot wrap: offset 0xFFFFFFFF with count 1 gives
    // 0x100000000 and raises the range error.
    uint64_t end = uint64_t(offset) + count;
    if (end > 0xFFFFFFFFu)
        toplevel()->throwRangeError(2006);
    // This precedes the empty-count return, so an offset beyond the target's end lengthens the
    // target even when nothing is read.
    if (end > target.getLength())
        target.setLength(uint32_t(end));
    if (count == 0)
        return;
    // Must come before getArray, so that the pointer is taken from the array that will be written.
    target.makeOwned();
    // The target may be this input itself: its bytes were settled above.
    read(target.getArray() + offset, count);
}

Atom DataInput::readObject() { return toplevel()->readObject(objectEncoding_, this); }

// ---- DataOutput ---------------------------------------------------------------------

void DataOutput::writeBoolean(bool value) {
    uint8_t b = value ? 1 : 0;
    write(&b, 1);
}

void DataOutput::writeByte(int32_t value) {
    // Keeps the low eight bits, so 255 and -1 both write 0xFF.
    uint8_t b = uint8_t(value);
    write(&b, 1);
}

void DataOutput::writeShort(int32_t value) {
    uint8_t b[2];
    dataio::store16(b, uint16_t(value), isLittleEndian());
    write(b, 2);
}

void DataOutput::writeInt(int32_t value) { writeUnsignedInt(uint32_t(value)); }

void DataOutput::writeUnsignedInt(uint32_t value) {
    uint8_t b[4];
    dataio::store32(b, value, isLittleEndian());
    write(b, 4);
}

void DataOutput::writeFloat(double value) {
    // Rounds to single precision first; the four bytes written are those of the rounded value.
    float f = float(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    writeUnsignedInt(bits);
}

void DataOutput::writeDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t b[8];
    dataio::store64(b, bits, isLittleEndian());
    write(b, 8);
}

void DataOutput::writeUTFBytes(String* value) {
    Utf8String utf8(value);
    write(utf8.c_str(), uint32_t(utf8.length()));
}

void DataOutput::writeUTF(String* value) {
    Utf8String utf8(value);
    uint32_t len = uint32_t(utf8.length());
    // The limit applies to encoded bytes, not characters, and is tested before the prefix goes
    // out, so a failure writes nothing.
    if (len > 0xFFFF)
        toplevel()->throwRangeError(2006);
    writeShort(int32_t(len));
    write(utf8.c_str(), len);
}

void DataOutput::writeMultiByte(String* value, String* charSet) {
    Toplevel* t = toplevel();
    t->writeMultiByte(t->codePageForCharSet(charSet), value, this);
}

void DataOutput::writeBytes(ByteArray& source, uint32_t offset, uint32_t count) {
    uint32_t len = source.getLength();
    // An offset past the end becomes the end, leaving nothing available: count 0 then writes
    // nothing, while any other count raises the range error. With length 10, offset 4 and count 0,
    // six bytes are written.
    if (offset > len)
        offset = len;
    uint32_t avail = len - offset;
    if (count == 0)
        count = avail;
    else if (count > avail)
        toplevel()->throwRangeError(2006);
    if (count == 0)
        return;
    // ByteArray::write keeps a source inside its own array valid.
    write(source.getArray() + offset, count);
}

void DataOutput::writeObject(Atom value) { toplevel()->writeObject(objectEncoding_, this, value); }

} // namespace skarvel

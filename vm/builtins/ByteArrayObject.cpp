/*
 * Gives script its view of one embedded ByteArray, as numbered byte properties, typed reads and
 * writes at a moving position, and bulk, text and compression calls. Property names that parse as
 * an index go to the bytes, and other names fall through to ScriptObject. Fixed-size reads and
 * writes go through readSlot and writeSlot, which check or make room, advance the shared position
 * and hand back a raw pointer for the caller to use at once. Most other natives reject null
 * arguments here and then leave the work to the ByteArray, whose position, byte order and object
 * encoding they share.
 */
#include "vm/builtins/ByteArrayObject.h"

#include "gc/SystemAlloc.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/CompatibilityFlags.h"
#include "vm/Multiname.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ByteArrayClass.h"

#include <bit>
#include <cstring>

namespace skarvel {

ByteArrayObject::ByteArrayObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate), byteArray_(toplevel()) {
    Toplevel* t = toplevel();
    // Without a class object, the encoding stays as the embedded ByteArray set it.
    if (auto* cls = static_cast<ByteArrayClass*>(t->getBuiltinClass(kByteArrayClassId)))
        byteArray_.setObjectEncoding(cls->get_defaultObjectEncoding());
    t->onByteArrayCreated(this);
}

ByteArrayObject::~ByteArrayObject() = default;

bool ByteArrayObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    byteArray_.gcTrace(gc);
    return false;
}

// Counts capacity rather than length, so space reserved beyond the current length is included.
uint64_t ByteArrayObject::bytesUsed() const { return ScriptObject::bytesUsed() + byteArray_.capacity(); }

// ---- Indexed access ----------------------------------------------------------------

bool ByteArrayObject::indexOfAtom(Atom name, uint32_t& out) {
    // A negative integer such as -1 is no index, so the callers treat it as an ordinary property
    // name.
    if (isInteger(name)) {
        int32_t v = atomInt(name);
        if (v < 0)
            return false;
        out = uint32_t(v);
        return true;
    }
    return isString(name) && String::parseIndex(static_cast<String*>(atomPtr(name)), out);
}

// Only a public name can be an index, so a name in another namespace stays an ordinary property
// even when its text is a number.
bool ByteArrayObject::indexOfMultiname(const Multiname* name, uint32_t& out) {
    return isPublicName(name) && name->getName() && String::parseIndex(name->getName(), out);
}

Atom ByteArrayObject::getUintProperty(uint32_t index) {
    // Reading past the end gives undefined, not 0 or an error: with length 4, index 3 is a byte
    // and index 4 is undefined.
    if (index < byteArray_.getLength())
        return makeIntAtom(byteArray_.getArray()[index]);
    return undefinedAtom;
}

void ByteArrayObject::setUintProperty(uint32_t index, Atom value) {
    // The value is converted before the buffer pointer is fetched, so nothing the conversion does
    // to the array can leave that pointer stale. Only the low 8 bits are kept: 300 stores 44 and
    // -1 stores 255.
    uint8_t b = uint8_t(core()->integer(value));
    *byteArray_.getWritableBuffer(index) = b;
}

bool ByteArrayObject::hasUintProperty(uint32_t index) { return index < byteArray_.getLength(); }

Atom ByteArrayObject::getAtomProperty(Atom name) {
    uint32_t i;
    if (indexOfAtom(name, i))
        return getUintProperty(i);
    return ScriptObject::getAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value) {
    uint32_t i;
    if (indexOfAtom(name, i))
        return setUintProperty(i, value);
    ScriptObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name) {
    const CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    // When flags are present but lack this one, presence is judged by value: the name counts if
    // the base class has it or if reading it gives something other than undefined. With no current
    // flags, the index test below applies.
    if (flags && !flags->has(CompatibilityFlags::kByteArrayIndexTest))
        return ScriptObject::hasAtomProperty(name) || getAtomProperty(name) != undefinedAtom;
    uint32_t i;
    if (indexOfAtom(name, i))
        return hasUintProperty(i);
    return ScriptObject::hasAtomProperty(name);
}

Atom ByteArrayObject::getMultinameProperty(const Multiname* name) {
    uint32_t i;
    if (indexOfMultiname(name, i))
        return getUintProperty(i);
    return ScriptObject::getMultinameProperty(name);
}

void ByteArrayObject::setMultinameProperty(const Multiname* name, Atom value) {
    uint32_t i;
    if (indexOfMultiname(name, i))
        return setUintProperty(i, value);
    ScriptObject::setMultinameProperty(name, value);
}

bool ByteArrayObject::hasMultinameProperty(const Multiname* name) {
    uint32_t i;
    if (indexOfMultiname(name, i))
        return hasUintProperty(i);
    return ScriptObject::hasMultinameProperty(name);
}

// ---- Domain memory ------------------------------------------------------------------

bool ByteArrayObject::addSubscriber(GlobalMemorySubscriber* subscriber) {
    // The cast is unchecked, so each subscriber passed here or to removeSubscriber must really be
    // a DomainEnv.
    return byteArray_.addSubscriber(static_cast<DomainEnv*>(subscriber));
}

bool ByteArrayObject::removeSubscriber(GlobalMemorySubscriber* subscriber) {
    return byteArray_.removeSubscriber(static_cast<DomainEnv*>(subscriber));
}

// ---- Fast paths ------------------------------------------------------------------------

const uint8_t* ByteArrayObject::readSlot(uint32_t size) {
    uint32_t pos = byteArray_.getPosition(), len = byteArray_.getLength();
    // Testing pos >= len first keeps len - pos from wrapping. With length 10, position 8 and size
    // 4, only 2 bytes remain, so the error is thrown and the position stays at 8.
    if (pos >= len || len - pos < size)
        toplevel()->throwEOFError(2030);
    byteArray_.setPosition(pos + size);
    return byteArray_.getArray() + pos;
}

uint8_t* ByteArrayObject::writeSlot(uint32_t size) {
    uint32_t pos = byteArray_.getPosition(), len = byteArray_.getLength();
    // The same test as in readSlot, but a shortage lengthens the array: length 10, position 8 and
    // size 4 ask for room up to byte 12.
    if (pos >= len || len - pos < size)
        byteArray_.ensureLength(pos, size);
    // Must come before getArray(), because gaining ownership, like lengthening, may replace the
    // array. The pointer is therefore taken last.
    byteArray_.makeOwned();
    byteArray_.setPosition(pos + size);
    return byteArray_.getArray() + pos;
}

bool ByteArrayObject::readBoolean() { return *readSlot(1) != 0; }
// The int8_t cast extends the sign: byte 0xFF reads as -1 here and as 255 in readUnsignedByte.
int32_t ByteArrayObject::readByte() { return int8_t(*readSlot(1)); }
uint32_t ByteArrayObject::readUnsignedByte() { return *readSlot(1); }

int32_t ByteArrayObject::readShort() { return int16_t(readUnsignedShort()); }

uint32_t ByteArrayObject::readUnsignedShort() {
    return dataio::load16(readSlot(2), byteArray_.isLittleEndian());
}

int32_t ByteArrayObject::readInt() { return int32_t(readUnsignedInt()); }

uint32_t ByteArrayObject::readUnsignedInt() {
    return dataio::load32(readSlot(4), byteArray_.isLittleEndian());
}

// The four bytes are put in order as an integer first, then reinterpreted as a float and widened:
// 0x3F800000 gives 1.0.
double ByteArrayObject::readFloat() { return std::bit_cast<float>(readUnsignedInt()); }

double ByteArrayObject::readDouble() {
    return std::bit_cast<double>(dataio::load64(readSlot(8), byteArray_.isLittleEndian()));
}

void ByteArrayObject::writeBoolean(bool value) { *writeSlot(1) = value ? 1 : 0; }
void ByteArrayObject::writeByte(int32_t value) { *writeSlot(1) = uint8_t(value); }

// Keeps the low 16 bits, so 70000 is stored as 4464.
void ByteArrayObject::writeShort(int32_t value) {
    dataio::store16(writeSlot(2), uint16_t(value), byteArray_.isLittleEndian());
}

void ByteArrayObject::writeInt(int32_t value) { writeUnsignedInt(uint32_t(value)); }

void ByteArrayObject::writeUnsignedInt(uint32_t value) {
    dataio::store32(writeSlot(4), value, byteArray_.isLittleEndian());
}

// The value is rounded to single precision before its bits are taken, so 0.1 does not read back as
// the same double.
void ByteArrayObject::writeFloat(double value) { writeUnsignedInt(std::bit_cast<uint32_t>(float(value))); }

void ByteArrayObject::writeDouble(double value) {
    dataio::store64(writeSlot(8), std::bit_cast<uint64_t>(value), byteArray_.isLittleEndian());
}

String* ByteArrayObject::readUTFBytes(uint32_t length) {
    // A length of 0 passes even at the end of the data and yields the empty string.
    if (byteArray_.bytesAvailable() < length)
        toplevel()->throwEOFError(2030);
    uint32_t pos = byteArray_.getPosition();
    String* s = length ? dataio::decodeUTF8Bytes(core(), byteArray_.getArray() + pos, length) : core()->kEmptyString;
    // Moves past all `length` bytes, however many characters they decoded to, and only once
    // decoding has returned.
    byteArray_.setPosition(pos + length);
    return s;
}

// The 16-bit length prefix follows the current byte order. It is consumed before the text is
// checked, so a prefix of 5 with 3 bytes left throws with the position already 2 further on.
String* ByteArrayObject::readUTF() { return readUTFBytes(readUnsignedShort()); }

// ---- Generic paths -----------------------------------------------------------------------

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes)
        toplevel()->throwNullArgumentError("bytes");
    byteArray_.readBytes(bytes->byteArray_, offset, length);
}

// A length of 0 means the rest of the source: 10 bytes with offset 4 give 6, while offset 12 gives
// 4294967294.
void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes)
        toplevel()->throwNullArgumentError("bytes");
    // The default length wraps when the offset is past the end, and then
    // fails as too long.
    if (length == 0)
        length = bytes->byteArray_.getLength() - offset;
    byteArray_.writeBytes(bytes->byteArray_, offset, length);
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet) {
    if (!value)
        toplevel()->throwNullArgumentError("value");
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    byteArray_.writeMultiByte(value, charSet);
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    return byteArray_.readMultiByte(length, charSet);
}

void ByteArrayObject::writeUTF(String* value) {
    if (!value)
        toplevel()->throwNullArgumentError("value");
    byteArray_.writeUTF(value);
}

void ByteArrayObject::writeUTFBytes(String* value) {
    if (!value)
        toplevel()->throwNullArgumentError("value");
    byteArray_.writeUTFBytes(value);
}

void ByteArrayObject::writeObject(Atom value) { byteArray_.writeObject(value); }

Atom ByteArrayObject::readObject() { return byteArray_.readObject(); }

void ByteArrayObject::set_length(uint32_t value) { byteArray_.setLength(value, true); }

void ByteArrayObject::set_objectEncoding(uint32_t value) {
    if (value != DataIOBase::kAMF0 && value != DataIOBase::kAMF3)
        toplevel()->throwArgumentError(2008, "objectEncoding");
    byteArray_.setObjectEncoding(value);
}

String* ByteArrayObject::get_endian() {
    return core()->internConstantStringLatin1(byteArray_.isLittleEndian() ? "littleEndian" : "bigEndian");
}

void ByteArrayObject::set_endian(String* type) {
    if (!type)
        toplevel()->throwNullArgumentError("endian");
    AvmCore* c = core();
    // Interned strings with equal text are the same object, so the pointer comparisons below are
    // enough.
    String* t = c->internString(type);
    if (t == c->internConstantStringLatin1("bigEndian"))
        byteArray_.setEndian(DataIOBase::kBigEndian);
    else if (t == c->internConstantStringLatin1("littleEndian"))
        byteArray_.setEndian(DataIOBase::kLittleEndian);
    else
        toplevel()->throwArgumentError(2008, "type");
}

void ByteArrayObject::clear() {
    byteArray_.clear();
    byteArray_.setPosition(0);
}

int32_t ByteArrayObject::atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue) {
    // The index is passed on unsigned, so -4 arrives as 4294967292.
    return byteArray_.compareAndSwapIntAt(uint32_t(byteIndex), expectedValue, newValue);
}

int32_t ByteArrayObject::atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength) {
    return byteArray_.compareAndSwapLength(uint32_t(expectedLength), uint32_t(newLength));
}

// ---- Compression and text ------------------------------------------------------------------

int32_t ByteArrayObject::algorithmOf(String* name) {
    if (!name)
        toplevel()->throwNullArgumentError("algorithm");
    if (String::equalsLatin1(name, "zlib"))
        return ByteArray::kZlib;
    if (String::equalsLatin1(name, "deflate"))
        return ByteArray::kDeflate;
    if (String::equalsLatin1(name, "lzma"))
        return ByteArray::kLzma;
    // Does not return, which is why no value follows. Since the name is resolved first, an unknown
    // one throws before compress or uncompress is called.
    toplevel()->throwIOError(2058);
}

void ByteArrayObject::_compress(String* algorithm) { byteArray_.compress(algorithmOf(algorithm)); }

void ByteArrayObject::_uncompress(String* algorithm) { byteArray_.uncompress(algorithmOf(algorithm)); }

namespace {

// A NUL-terminated private copy of some bytes, freed however the caller leaves.
struct ScratchCopy {
    ScratchCopy(Toplevel* t, const uint8_t* p, size_t n) {
        // The extra byte holds the terminator. If allocation fails, the constructor throws with
        // nothing to free.
        bytes = static_cast<uint8_t*>(QzGC::systemAlloc(n + 1, QzGC::kSystemAllocCanFail));
        if (!bytes)
            t->throwMemoryError(1000);
        std::memcpy(bytes, p, n);
        bytes[n] = 0;
    }
    ~ScratchCopy() { QzGC::systemFree(bytes); }
    // A copy would free the same block twice.
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;
    uint8_t* bytes;
};

} // namespace

// Picks the decoding in a fixed order: a UTF-16 mark, a UTF-8 mark, the toplevel's system decoder,
// and last plain UTF-8.
String* ByteArrayObject::_toString() {
    AvmCore* c = core();
    const uint8_t* p = byteArray_.getArray();
    uint32_t len = byteArray_.getLength();
    if (len >= 3) {
        bool le = p[0] == 0xFF && p[1] == 0xFE, be = p[0] == 0xFE && p[1] == 0xFF;
        if (le || be) {
            // True when the mark matches this machine's byte order: on a little-endian host FF FE
            // gives true and FE FF gives false.
            bool machine = le == (std::endian::native == std::endian::little);
            // An odd last byte is dropped: 7 bytes are the 2-byte mark, 2 units and one ignored
            // byte.
            int32_t units = int32_t((len - 2) / 2);
            // Borrowed bytes may sit at an odd address; the units are read aligned.
            if ((reinterpret_cast<uintptr_t>(p + 2) & 1) == 0)
                return c->newStringUTF16WithByteOrder(machine, reinterpret_cast<const uint16_t*>(p + 2), units);
            ScratchCopy copy(toplevel(), p + 2, size_t(units) * 2);
            return c->newStringUTF16WithByteOrder(machine, reinterpret_cast<const uint16_t*>(copy.bytes), units);
        }
        if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            return c->newStringUTF8(reinterpret_cast<const char*>(p + 3), int32_t(len - 3));
    }
    if (len == 0)
        return c->kEmptyString;
    // The toplevel may decode in a system code page; it sees a C string.
    ScratchCopy text(toplevel(), p, len);
    String* s = toplevel()->decodeSystemString(reinterpret_cast<const char*>(text.bytes));
    if (s)
        return s;
    // Reached when the system decoder returns null. The length is passed explicitly, so a zero
    // byte in the data does not mark the end here.
    return c->newStringUTF8(reinterpret_cast<const char*>(byteArray_.getArray()), int32_t(len));
}

} // namespace skarvel

/*
 * Turns numbers, characters, strings and atoms into text bytes for the current output stream. All
 * output ends in write or writeN, which look the stream up on each call and drop the text when
 * there is none. Numbers are built in a stack buffer and passed on with a length, while string
 * characters go one at a time through writeCodePoint, which encodes them as UTF-8.
 */
#include "vm/PrintWriter.h"

#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/UnicodeUtils.h"

#include <cstring>

namespace skarvel {

namespace {
// Digits of `value` in `radix`, right-aligned in `buf` (24 bytes); returns the start.
char* unsignedDigits(uint64_t value, uint32_t radix, char* buf, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    char* p = buf + size;
    // The body runs before the test, so 0 still yields one digit. The longest result, 20 decimal
    // digits, leaves room in a 24-byte buffer for the caller's minus sign. No terminator is
    // written, so callers compute the length from the returned start.
    do {
        *--p = kDigits[value % radix];
        value /= radix;
    } while (value != 0);
    return p;
}
} // namespace

PrintWriter& PrintWriter::write(const char* text) {
    if (OutputStream* out = target())
        out->write(text);
    return *this;
}

PrintWriter& PrintWriter::writeN(const void* bytes, size_t count) {
    if (OutputStream* out = target())
        out->write(bytes, count);
    return *this;
}

PrintWriter& PrintWriter::writeChar(char c) {
    // A zero char writes nothing, so U+0000 inside a string leaves no byte in the output.
    if (c != 0)
        writeN(&c, 1);
    return *this;
}

PrintWriter& PrintWriter::writeCodePoint(uint32_t codePoint) {
    if (codePoint < 0x80)
        return writeChar(char(codePoint));
    uint8_t bytes[6];
    // Values beyond the six-byte forms have no encoding and write nothing.
    int32_t n = codePoint <= 0x7FFFFFFF ? UnicodeUtils::Utf8Encode(int32_t(codePoint), bytes) : 0;
    return writeN(bytes, size_t(n));
}

PrintWriter& PrintWriter::writeUtf16(const uint16_t* units, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        writeCodePoint(units[i]);
    return *this;
}

PrintWriter& PrintWriter::writeInt(int32_t value) { return writeInt64(value); }

PrintWriter& PrintWriter::writeUInt(uint32_t value) { return writeUInt64(value); }

PrintWriter& PrintWriter::writeInt64(int64_t value) {
    if (value >= 0)
        return writeUInt64(uint64_t(value));
    char buf[24];
    // Negate in unsigned arithmetic so that the most negative value is exact.
    char* p = unsignedDigits(0 - uint64_t(value), 10, buf, sizeof buf);
    *--p = '-';
    return writeN(p, size_t(buf + sizeof buf - p));
}

PrintWriter& PrintWriter::writeUInt64(uint64_t value) {
    if (value == 0)
        return write("0");
    if (value == 1)
        return write("1");
    char buf[24];
    char* p = unsignedDigits(value, 10, buf, sizeof buf);
    return writeN(p, size_t(buf + sizeof buf - p));
}

PrintWriter& PrintWriter::writeHex(uint64_t value) {
    char buf[24];
    char* p = unsignedDigits(value, 16, buf, sizeof buf);
    return writeN(p, size_t(buf + sizeof buf - p));
}

PrintWriter& PrintWriter::writeHexDigit(uint32_t digit) {
    static const char kDigits[] = "0123456789ABCDEF";
    return writeChar(kDigits[digit & 15]);
}

// writeHexDigit masks to four bits, so the low half needs no mask here: 0xA7 gives A, then 7.
PrintWriter& PrintWriter::writeHexByte(uint8_t value) { return writeHexDigit(value >> 4).writeHexDigit(value); }

PrintWriter& PrintWriter::writeHexWord16(uint16_t value) {
    return writeHexByte(uint8_t(value >> 8)).writeHexByte(uint8_t(value));
}

// Fixed width, unlike writeHex: 0x1F comes out as 0000001F.
PrintWriter& PrintWriter::writeHexWord32(uint32_t value) {
    return writeHexWord16(uint16_t(value >> 16)).writeHexWord16(uint16_t(value));
}

PrintWriter& PrintWriter::writeDouble(double value) {
    char buf[MathUtils::kDtoaBufferSize];
    int32_t n = MathUtils::formatDouble(buf, value, MathUtils::kShortest, 15);
    return writeN(buf, size_t(n));
}

void PrintWriter::writeStringUnits(const String* s) {
    int32_t n = s->length();
    // Eight-bit characters are code points, not UTF-8 bytes: 0xE9 leaves as the two bytes C3 A9.
    if (s->is8Bit()) {
        const uint8_t* p = s->chars8();
        for (int32_t i = 0; i < n; i++)
            writeCodePoint(p[i]);
    } else {
        writeUtf16(s->chars16(), n);
    }
}

PrintWriter& PrintWriter::writeString(const String* s) {
    if (!s)
        return write("(null)");
    writeStringUnits(s);
    return *this;
}

PrintWriter& PrintWriter::writeAtom(uintptr_t atom) {
    enum { kObject = 1, kString = 2, kNamespace = 3, kSpecial = 4, kBoolean = 5, kInteger = 6, kDouble = 7 };
    // The low three bits of an atom are its type. Values 0 to 3 have no payload, so a null object,
    // string or namespace pointer stops here and the string case below never dereferences null.
    if (atom < 4)
        return write("null");
    switch (atom & 7) {
    case kString:
        write("\"");
        writeStringUnits(reinterpret_cast<const String*>(atom & ~uintptr_t(7)));
        return write("\"");
    case kSpecial:
        return write("undefined");
    case kBoolean:
        return write((atom >> 3) != 0 ? "true" : "false");
    case kInteger:
        // The signed shift drops the tag and keeps the sign: atom 46 is 5 * 8 + 6 and prints 5.
        return writeInt64(intptr_t(atom) >> 3);
    case kDouble:
        return writeDouble(*reinterpret_cast<const double*>(atom & ~uintptr_t(7)));
    case kObject:
    case kNamespace:
    default:
        return *this;
    }
}

PrintWriter& PrintWriter::format(const char* text, const String* a1, const String* a2, const String* a3) {
    const String* args[3] = {a1, a2, a3};
    // Start of the literal text not written yet. For "a%1b" the loop writes a, then the first
    // string, and restarts the run at b.
    const char* run = text;
    const char* p = text;
    while (*p) {
        if (*p != '%') {
            p++;
            continue;
        }
        writeN(run, size_t(p - run));
        char next = p[1];
        if (next >= '1' && next <= '3') {
            if (const String* a = args[next - '1'])
                writeStringUnits(a);
        }
        // A "%" at the very end has no second byte to drop.
        p += next ? 2 : 1;
        run = p;
    }
    // Text after the last placeholder, or the whole text when there is none, is still pending
    // here.
    return writeN(run, size_t(p - run));
}

} // namespace skarvel

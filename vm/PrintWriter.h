// The VM's diagnostic text writer: the console's verbose dumps and warnings
// and the builders of error texts write through it. Every write returns the
// writer so that writes chain.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarvel {

class String;

// A byte sink of a writer.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(const char* text) = 0;
    virtual void write(const void* bytes, size_t count) = 0;
};

class PrintWriter {
public:
    explicit PrintWriter(OutputStream* plainStream = nullptr) : plain_(plainStream) {}

    // The collected stream takes precedence over the plain one while it is set.
    void setOutputStream(OutputStream* stream) { stream_ = stream; }
    OutputStream* outputStream() const { return stream_; }

    PrintWriter& write(const char* text);
    PrintWriter& writeN(const void* bytes, size_t count);
    PrintWriter& writeChar(char c);
    PrintWriter& writeCodePoint(uint32_t codePoint);
    PrintWriter& writeUtf16(const uint16_t* units, int32_t count);
    PrintWriter& writeInt(int32_t value);
    PrintWriter& writeUInt(uint32_t value);
    PrintWriter& writeInt64(int64_t value);
    PrintWriter& writeUInt64(uint64_t value);
    // Lower-case radix 16 without leading zeros.
    PrintWriter& writeHex(uint64_t value);
    // One digit 0-9, A-F of the low four bits.
    PrintWriter& writeHexDigit(uint32_t digit);
    PrintWriter& writeHexByte(uint8_t value);
    PrintWriter& writeHexWord16(uint16_t value);
    PrintWriter& writeHexWord32(uint32_t value);
    // At most 15 significant digits, in the script number form.
    PrintWriter& writeDouble(double value);
    // "(null)" for no string.
    PrintWriter& writeString(const String* s);
    // Null and undefined, booleans, integers, doubles and strings (quoted).
    // Object and namespace atoms are written by the describe operations of
    // their types; until those types exist such atoms write nothing.
    PrintWriter& writeAtom(uintptr_t atom);
    // Copies `text`, replacing "%1" to "%3" by the given strings (nothing for
    // a missing one); "%" and any other byte write neither byte.
    PrintWriter& format(const char* text, const String* a1 = nullptr, const String* a2 = nullptr,
                        const String* a3 = nullptr);

private:
    OutputStream* target() const { return stream_ ? stream_ : plain_; }
    void writeStringUnits(const String* s);

    OutputStream* stream_ = nullptr;
    OutputStream* plain_;
};

} // namespace skarvel

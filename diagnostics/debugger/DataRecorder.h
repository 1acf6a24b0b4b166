// The growable little-endian buffer every debugger record is built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qeldiag {

class DataRecorder {
public:
    DataRecorder();
    virtual ~DataRecorder();
    DataRecorder(const DataRecorder&) = delete;
    DataRecorder& operator=(const DataRecorder&) = delete;

    void writeU8(uint32_t v);
    void writeU16(uint32_t v);
    void writeU32(uint32_t v);
    // Object ids go as 32-bit words (the wire's pointer width).
    void writePtr(uint32_t v) { writeU32(v); }
    void writeBytes(const void* data, size_t n);
    // The text and its NUL; null is one 0 byte.
    void writeString(const char* text);
    void writeString(const std::string& text) { writeBytes(text.c_str(), text.size() + 1); }
    void writeDouble(double v);

    // Drops the first n bytes.
    void consume(size_t n);
    // Zero-fills the buffer; the capacity stays.
    void clear();

    const uint8_t* bytes() const { return bytes_; }
    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }

private:
    void ensure(size_t n);
    uint8_t* bytes_;
    size_t capacity_;
    size_t length_ = 0;
};

} // namespace qeldiag

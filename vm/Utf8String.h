// Short-lived NUL-terminated copies of a script string for native code: UTF-8
// and UTF-16, and the UTF-8 copy with position mapping that the regular
// expression code needs. They live on the caller's stack (their collected
// block is found there by the conservative scan) and free it when they go.
#pragma once

#include <cstdint>

namespace skarvel {

class String;

class Utf8String {
public:
    explicit Utf8String(String* s);
    ~Utf8String();
    Utf8String(const Utf8String&) = delete;
    Utf8String& operator=(const Utf8String&) = delete;

    const char* c_str() const { return bytes_; }
    int32_t length() const { return length_; }

private:
    char* bytes_;
    int32_t length_;
};

class Utf16String {
public:
    explicit Utf16String(const String* s);
    ~Utf16String();
    Utf16String(const Utf16String&) = delete;
    Utf16String& operator=(const Utf16String&) = delete;

    const uint16_t* c_str() const { return units_; }
    int32_t length() const { return length_; }

private:
    uint16_t* units_;
    int32_t length_;
};

class IndexedUtf8String : public Utf8String {
public:
    explicit IndexedUtf8String(String* s);
    // Character position (UTF-16 unit) to byte offset and back; a sequence
    // of four bytes or more is a surrogate pair, two positions. A position
    // inside a pair maps to the end of its sequence.
    int32_t toByteOffset(int32_t position);
    int32_t toCharIndex(int32_t byteOffset);

private:
    bool oneBytePerChar_;
    int32_t cachedPos_ = 0;
    int32_t cachedOffset_ = 0;
};

} // namespace skarvel

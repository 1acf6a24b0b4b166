#pragma once
// The player's growable 8-bit text record. The record does not interpret its
// bytes (UTF-8 almost everywhere, system code page text passes through too).
// States: null (chars null, capacity 0), shared-empty (chars is one constant
// zero byte, capacity 1) or owning (a heap buffer of capacity bytes). Two
// records never share a heap buffer.

#include <cstdarg>
#include <cstdint>

namespace coreplayer {

class TevixString {
public:
    TevixString() = default;
    explicit TevixString(const char* text) { initFromCString(text); }
    TevixString(const TevixString& other) { initCopy(other); }
    TevixString& operator=(const TevixString& other) { return assign(other); }
    ~TevixString() { clear(); }

    static const char kEmptyLiteral[1];

    void initFromCString(const char* text);
    void initWithCapacity(int32_t capacity);
    void initCopy(const TevixString& other);
    // Bytes start..end inclusive of another record; end -1 is the last byte.
    // Out-of-range bounds give the null state.
    void initSubstring(const TevixString& source, int32_t start, int32_t end);

    void assignChars(const char* text, int32_t maximum);
    TevixString& assignCString(const char* text);
    void copyFrom(const TevixString& source);
    TevixString& assign(const TevixString& source);
    void clear();

    void appendChar(char c);
    void appendChars(const char* text, int32_t n);
    void appendCString(const char* text);
    void appendThreeChars(const char* p);
    // Two upper-case hexadecimal digits, the high four bits first.
    void appendHexByte(uint8_t b);
    void appendInt(int32_t value, int radix);
    void appendIntPadded(int32_t value, int width);
    void appendNumber(double value);
    // URL escaping; see the .cpp for the byte rules.
    void appendEscaped(const char* text, int swfVersion, int plusFlag, int codePageFlag);

    void truncate(int32_t position);
    void toLowerCase();
    void toUpperCase();

    bool equals(const TevixString& other) const;
    bool equalsCString(const char* text) const;
    bool lessThan(const TevixString& other) const;
    double charCodeAt(int32_t index) const;

    // Directives: %% %2 %3 %b %c %d %f %p %s %x %e; other directives are dropped.
    void format(const char* fmt, ...);
    void appendFormat(const char* fmt, ...);
    void appendFormatV(const char* fmt, va_list args);

    const char* c_str() const { return chars_; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    bool isNull() const { return chars_ == nullptr; }
    bool isSharedEmpty() const { return chars_ == kEmptyLiteral; }

private:
    void releaseBuffer();
    void setSharedEmpty();
    char* growFor(int32_t k);

    char* chars_ = nullptr;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
};

// Heap copy of a record's text escaped for URLs: every byte of a multi-byte
// UTF-8 sequence as %XX; single bytes pass unchanged, or with strict set
// only letters, digits, '-' and '.'. Null for a record of length 0.
char* urlEncodeMultiByte(const TevixString& text, int strict);

} // namespace coreplayer

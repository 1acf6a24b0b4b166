#include "player/kit/TevixString.h"

#include <cstdlib>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/ObjectTooLarge.h"
#include "platform/base/CodePages.h"
#include "player/kit/CStringLibrary.h"
#include "player/kit/NumberToString.h"
#include "player/kit/NumericHelpers.h"
#include "player/kit/TextConversion.h"

namespace coreplayer {

const char TevixString::kEmptyLiteral[1] = {0};

namespace {

int32_t checkedTextLength(const char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    if (n >= 0x7FFFFFFEu) abortObjectTooLarge();
    return static_cast<int32_t>(n);
}

char* allocBytes(int64_t n) {
    if (n > 0x7FFFFFFF) abortObjectTooLarge();
    return static_cast<char*>(QzGC::systemAlloc(static_cast<size_t>(n), 0));
}

} // namespace

void TevixString::releaseBuffer() {
    if (chars_ && chars_ != kEmptyLiteral) QzGC::systemFree(chars_);
}

void TevixString::setSharedEmpty() {
    releaseBuffer();
    chars_ = const_cast<char*>(kEmptyLiteral);
    length_ = 0;
    capacity_ = 1;
}

// The init operations construct; on a record that already holds text they
// release or reuse its buffer instead of leaking it.
void TevixString::initFromCString(const char* text) { assignChars(text, -1); }

void TevixString::initWithCapacity(int32_t capacity) {
    clear();
    if (capacity > 0) {
        chars_ = allocBytes(capacity);
        chars_[0] = 0;
        capacity_ = capacity;
    }
}

void TevixString::initCopy(const TevixString& other) {
    if (&other == this) return;
    clear();
    copyFrom(other);
}

void TevixString::initSubstring(const TevixString& source, int32_t start, int32_t end) {
    if (end == -1) end = source.length_ - 1;
    char* fresh = nullptr;
    int32_t n = 0;
    if (start >= 0 && start < source.length_ && end < source.length_ && end >= start) {
        n = end - start + 1;
        fresh = allocBytes(static_cast<int64_t>(n) + 1);
        std::memcpy(fresh, source.chars_ + start, static_cast<size_t>(n));
        fresh[n] = 0;
    }
    clear();
    if (!fresh) return;
    chars_ = fresh;
    length_ = n;
    capacity_ = n + 1;
}

void TevixString::assignChars(const char* text, int32_t maximum) {
    int32_t n = checkedTextLength(text);
    int32_t count = (maximum >= 0 && maximum < n) ? maximum : n;
    if (count == 0) {
        setSharedEmpty();
        return;
    }
    if (capacity_ < count + 1) {
        // The new buffer is filled before the old one goes, so a text that
        // points into this record's own buffer is still readable.
        char* fresh = allocBytes(static_cast<int64_t>(count) + 1);
        std::memcpy(fresh, text, static_cast<size_t>(count));
        releaseBuffer();
        chars_ = fresh;
        capacity_ = count + 1;
    } else {
        std::memmove(chars_, text, static_cast<size_t>(count));
    }
    chars_[count] = 0;
    length_ = count;
}

TevixString& TevixString::assignCString(const char* text) {
    assignChars(text, -1);
    return *this;
}

void TevixString::copyFrom(const TevixString& source) {
    if (&source == this) return;
    if (!source.chars_) {
        clear();
        return;
    }
    assignChars(source.chars_, -1);
}

TevixString& TevixString::assign(const TevixString& source) {
    if (&source != this) copyFrom(source);
    return *this;
}

void TevixString::clear() {
    releaseBuffer();
    chars_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// The growth rule of appending k bytes (a single byte counts as k = 0): the
// buffer is kept while length + k + 1 < capacity, else it becomes
// length + k + 257 bytes below 1 KiB of capacity and length + k + 1 +
// capacity / 2 from then on. Answers the replaced buffer, which the caller
// frees once the appended bytes (which may point into it) are copied.
char* TevixString::growFor(int32_t k) {
    int64_t need = static_cast<int64_t>(length_) + k;
    if (need + 1 < capacity_) return nullptr;
    int64_t cap = capacity_ < 1024 ? need + 257 : need + 1 + capacity_ / 2;
    char* fresh = allocBytes(cap);
    if (chars_) std::memcpy(fresh, chars_, static_cast<size_t>(length_) + 1);
    else fresh[0] = 0;
    char* old = chars_ == kEmptyLiteral ? nullptr : chars_;
    chars_ = fresh;
    capacity_ = static_cast<int32_t>(cap);
    return old;
}

void TevixString::appendChar(char c) {
    char* old = growFor(0);
    chars_[length_++] = c;
    chars_[length_] = 0;
    QzGC::systemFree(old);
}

void TevixString::appendChars(const char* text, int32_t n) {
    if (!text || n < 0) return;
    char* old = growFor(n);
    std::memmove(chars_ + length_, text, static_cast<size_t>(n));
    length_ += n;
    chars_[length_] = 0;
    QzGC::systemFree(old);
}

void TevixString::appendCString(const char* text) {
    if (!text) return;
    appendChars(text, checkedTextLength(text));
}

void TevixString::appendHexByte(uint8_t b) {
    appendChar(hexDigitChar(b >> 4));
    appendChar(hexDigitChar(b & 0xF));
}

void TevixString::appendThreeChars(const char* p) {
    if (!p) return;
    char three[3] = {p[0], p[1], p[2]};
    appendChars(three, 3);
}

void TevixString::appendInt(int32_t value, int radix) {
    if (radix < 2 || radix > 36) return;
    if (value == 0) {
        appendChar('0');
        return;
    }
    uint32_t u = static_cast<uint32_t>(value);
    if (value < 0 && radix == 10) {
        appendChar('-');
        u = 0u - u; // the most negative value stays 2147483648 unsigned
    }
    char scratch[33];
    int n = 0;
    while (u) {
        uint32_t d = u % static_cast<uint32_t>(radix);
        scratch[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        u /= static_cast<uint32_t>(radix);
    }
    char digits[33];
    for (int i = 0; i < n; ++i) digits[i] = scratch[n - 1 - i];
    appendChars(digits, n);
}

void TevixString::appendIntPadded(int32_t value, int width) {
    TevixString text;
    text.appendInt(value, 10);
    for (int i = text.length_; i < width; ++i) appendChar('0');
    appendChars(text.chars_, text.length_);
}

void TevixString::appendNumber(double value) {
    char* text = numberToString(value);
    if (text && *text) appendCString(text);
    QzGC::systemFree(text);
}

void TevixString::appendEscaped(const char* text, int swfVersion, int plusFlag, int codePageFlag) {
    if (!text) return;
    char* converted = nullptr;
    const char* src = text;
    if (swfVersion > 5 && codePageFlag == 1) {
        converted = toSystemCodePage(text, false);
        if (converted && *converted) src = converted;
    }
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(src); *p; ++p) {
        uint8_t c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            appendChar(static_cast<char>(c));
        } else if (c == ' ' && plusFlag == 1) {
            appendChar('+');
        } else {
            char esc[3] = {'%', hexDigitChar(c >> 4), hexDigitChar(c)};
            appendChars(esc, 3);
        }
    }
    std::free(converted);
}

void TevixString::truncate(int32_t position) {
    if (static_cast<uint32_t>(position) < static_cast<uint32_t>(length_)) {
        chars_[position] = 0;
        length_ = position;
    }
}

void TevixString::toLowerCase() {
    for (int32_t i = 0; i < length_; ++i) chars_[i] = static_cast<char>(foldLower(static_cast<uint8_t>(chars_[i])));
}

void TevixString::toUpperCase() {
    for (int32_t i = 0; i < length_; ++i) chars_[i] = static_cast<char>(foldUpper(static_cast<uint8_t>(chars_[i])));
}

bool TevixString::equals(const TevixString& other) const {
    if (&other == this) return true;
    if (!chars_ || !other.chars_) return !chars_ && !other.chars_;
    return std::strcmp(chars_, other.chars_) == 0;
}

bool TevixString::equalsCString(const char* text) const {
    if (chars_ == text) return true;
    return chars_ && text && std::strcmp(chars_, text) == 0;
}

bool TevixString::lessThan(const TevixString& other) const {
    if (&other == this) return false;
    if (chars_) return other.chars_ && std::strcmp(chars_, other.chars_) < 0;
    return other.chars_ && other.chars_[0] != 0;
}

double TevixString::charCodeAt(int32_t index) const {
    if (index < 0 || index >= length_) return nanValue();
    return static_cast<signed char>(chars_[index]);
}

void TevixString::format(const char* fmt, ...) {
    clear();
    va_list args;
    va_start(args, fmt);
    appendFormatV(fmt, args);
    va_end(args);
}

void TevixString::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    appendFormatV(fmt, args);
    va_end(args);
}

void TevixString::appendFormatV(const char* fmt, va_list args) {
    if (!fmt) return;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            appendChar(*p);
            continue;
        }
        char d = *++p;
        if (!d) break;
        switch (d) {
        case '%': appendChar('%'); break;
        case '2': appendIntPadded(va_arg(args, int32_t), 2); break;
        case '3': appendThreeChars(va_arg(args, const char*)); break;
        case 'b': appendChar(va_arg(args, int32_t) ? 't' : 'f'); break;
        case 'c': appendChar(static_cast<char>(va_arg(args, int32_t) & 0xFF)); break;
        case 'd': appendInt(va_arg(args, int32_t), 10); break;
        case 'f': appendNumber(va_arg(args, double)); break;
        case 'p':
            appendChars("0x", 2);
            appendInt(va_arg(args, int32_t), 16);
            break;
        case 's': appendCString(va_arg(args, const char*)); break;
        case 'x': appendInt(va_arg(args, int32_t), 16); break;
        default: break; // %e and unknown directives append nothing
        }
    }
}

char* urlEncodeMultiByte(const TevixString& text, int strict) {
    if (text.length() == 0) return nullptr;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text.c_str());
    const int32_t len = text.length();
    TevixString out;
    auto escape = [&out](uint8_t c) {
        char esc[3] = {'%', hexDigitChar(c >> 4), hexDigitChar(c)};
        out.appendChars(esc, 3);
    };
    for (int32_t i = 0; i < len;) {
        int n = utf8SequenceLength(s[i]);
        if (n >= 2) {
            // A sequence cut off by the end of the text escapes the bytes present.
            for (int k = 0; k < n && i < len; ++k) escape(s[i++]);
            continue;
        }
        uint8_t c = s[i++];
        bool plain = strict != 1 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (plain) out.appendChar(static_cast<char>(c));
        else escape(c);
    }
    return duplicateCString(out.c_str() ? out.c_str() : "");
}

} // namespace coreplayer

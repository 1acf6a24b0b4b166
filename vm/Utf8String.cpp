/*
 * Makes NUL-terminated UTF-8 and UTF-16 copies of a script string and maps character positions to
 * byte offsets in the UTF-8 copy. Constructors take their block from the collector that owns the
 * string, and destructors hand it back. The mapping walks the bytes from a cached pair of position
 * and offset that both directions share, so queries that move forward cost just the distance
 * moved.
 */
#include "vm/Utf8String.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/String.h"
#include "vm/UnicodeUtils.h"

namespace skarvel {

using QzGC::GC;

namespace {

// Shared terminators for null and empty strings, so c_str() still points at a valid empty text.
// The destructors compare against them, because static storage must not go to GC::Free.
char gEmpty8[1] = {0};
uint16_t gEmpty16[1] = {0};

// Bytes of a UTF-8 sequence, from its lead byte; a stray continuation byte
// is read through the same table on its low six bits.
int32_t sequenceLength(uint8_t b) {
    if (b < 0x80)
        return 1;
    // The mask brings 0x80 to 0xBF below 0x40, so the next test returns 1. Every result is at
    // least 1, which keeps the scanning loops moving.
    if (b < 0xC0)
        b = uint8_t(b & 0x3F);
    if (b < 0x80)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    return 6;
}

} // namespace

Utf8String::Utf8String(String* s) : bytes_(gEmpty8), length_(0) {
    if (!s || s->length() == 0)
        return;
    GC* gc = GC::GetGC(s);
    int32_t n = s->length();
    if (!s->is8Bit()) {
        // A counting pass sizes the block and a second pass over the same units fills it; the
        // extra byte allocated holds the NUL.
        int32_t need = UnicodeUtils::Utf16ToUtf8(s->chars16(), n, nullptr, 0);
        if (need < 0)
            need = 0;
        bytes_ = static_cast<char*>(gc->alloc(size_t(need) + 1, 0));
        // The units are read after the allocation: they never move.
        int32_t got = need ? UnicodeUtils::Utf16ToUtf8(s->chars16(), n, reinterpret_cast<uint8_t*>(bytes_), need) : 0;
        length_ = got < 0 ? 0 : got;
        bytes_[length_] = 0;
        return;
    }
    // Counts the characters from 0x80 up, which take two bytes in UTF-8: a string of 0x61 0xE9 has
    // n = 2 and high = 1, so it needs 3 bytes.
    int64_t high = 0;
    if (!s->isSevenBit()) {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < n; i++)
            high += c[i] >> 7;
        // Recorded on the string, so that this scan can be skipped next time.
        if (high == 0)
            s->setSevenBit();
    }
    // Summed in 64 bits, since doubling a long string can pass the int32_t range; the 1 leaves
    // room for the NUL.
    if (int64_t(n) + high > INT32_MAX - 1)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    length_ = int32_t(n + high);
    bytes_ = static_cast<char*>(gc->alloc(size_t(length_) + 1, 0));
    const uint8_t* c = s->chars8();
    char* o = bytes_;
    for (int32_t i = 0; i < n; i++) {
        uint8_t b = c[i];
        if (b < 0x80) {
            *o++ = char(b);
        } else {
            *o++ = char(0xC0 | (b >> 6));
            *o++ = char(0x80 | (b & 0x3F));
        }
    }
    *o = 0;
}

Utf8String::~Utf8String() {
    if (bytes_ != gEmpty8)
        GC::Free(bytes_);
}

Utf16String::Utf16String(const String* s) : units_(gEmpty16), length_(0) {
    if (!s || s->length() == 0)
        return;
    int32_t n = s->length();
    // Keeps the byte size, two per unit plus the terminator, within INT32_MAX.
    if (n > INT32_MAX / 2 - 1)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    units_ = static_cast<uint16_t*>(GC::GetGC(s)->alloc(size_t(n) * 2 + 2, 0));
    for (int32_t i = 0; i < n; i++)
        units_[i] = uint16_t(String::codeUnitAt(s, i));
    units_[n] = 0;
    length_ = n;
}

Utf16String::~Utf16String() {
    if (units_ != gEmpty16)
        GC::Free(units_);
}

// ASCII takes one byte per unit and anything else takes more, so equal lengths prove that
// positions and offsets coincide and the walks can be skipped.
IndexedUtf8String::IndexedUtf8String(String* s)
    : Utf8String(s), oneBytePerChar_(!s || length() == s->length()) {}

int32_t IndexedUtf8String::toByteOffset(int32_t position) {
    if (position <= 0 || position >= length() || oneBytePerChar_)
        return position;
    // Sequences are walked forward only, so a target before the cached point restarts from the
    // beginning.
    if (position < cachedPos_) {
        cachedPos_ = 0;
        cachedOffset_ = 0;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c_str());
    int32_t pos = cachedPos_, off = cachedOffset_;
    // For the bytes 61 C3 A9 F0 9F 98 80, position 2 stops at offset 3, while position 3 falls
    // inside the pair and stops at offset 7 with pos = 4.
    while (pos < position && off < length()) {
        int32_t n = sequenceLength(b[off]);
        off += n;
        pos += n >= 4 ? 2 : 1;
    }
    // The last lead byte can announce more bytes than remain.
    if (off > length())
        off = length();
    cachedPos_ = pos;
    cachedOffset_ = off;
    return off;
}

int32_t IndexedUtf8String::toCharIndex(int32_t byteOffset) {
    if (byteOffset <= 0 || oneBytePerChar_)
        return byteOffset;
    if (byteOffset < cachedOffset_) {
        cachedPos_ = 0;
        cachedOffset_ = 0;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c_str());
    int32_t pos = cachedPos_, off = cachedOffset_;
    // An offset inside a sequence yields the position after it: in 61 C3 A9, offset 2 gives 2. An
    // offset past the end gives the position count of the whole text.
    while (off < byteOffset && off < length()) {
        int32_t n = sequenceLength(b[off]);
        off += n;
        pos += n >= 4 ? 2 : 1;
    }
    cachedPos_ = pos;
    cachedOffset_ = off;
    return pos;
}

} // namespace skarvel

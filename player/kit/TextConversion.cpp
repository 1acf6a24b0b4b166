/*
 * Converts text between UTF-8, UTF-16 and the system code page, mostly by sizing a heap buffer
 * first and then filling it; the caller frees the result. The coders utf8ToUTF16Buffer and
 * utf16ToUTF8Buffer work on buffers of the caller, and the heap functions are built on them, with
 * convertToUTF8 choosing a route by encoding id. Text of SWF versions below 6 stays in code-page
 * bytes, so the version functions convert on one side of that line and copy on the other. The
 * double-byte helpers share a system encoding that is looked up on first use and then kept.
 */
#include "player/kit/TextConversion.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/ObjectTooLarge.h"
#include "platform/base/CodePages.h"
#include "player/kit/CStringLibrary.h"

namespace coreplayer {

namespace {

// What the lead-byte marker and the continuation markers add to the sum of
// an n-byte sequence, modulo 2^32.
constexpr uint32_t kUTF8Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                      0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by sequence length: length 3 takes 0xE0, while length 1 takes no marker because an ASCII
// byte stands for itself.
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

inline bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A surrogate counts 3 bytes, so a pair is bounded by 6 although it encodes to 4. The sum can be
// too large but not too small.
inline int utf8BoundOfUnit(uint32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

// Room for n units and a terminator.
char16_t* allocUnits(int64_t n) {
    return static_cast<char16_t*>(QzGC::systemAlloc(utf16ByteSize(n), 0));
}

// Takes ownership of text: the platform result is released with std::free and replaced by a copy
// the callers can hand on like their other results. Null becomes an empty text.
char* copyOfPlatformText(char* text) {
    char* out = duplicateCString(text ? text : "");
    std::free(text);
    return out;
}

} // namespace

size_t utf16ByteSize(int64_t units) {
    // The limit keeps the byte size within 31 bits: the largest accepted count, 0x3FFFFFFE, gives
    // 0x7FFFFFFE bytes with its terminator. Ten units give 22 bytes.
    if (units < 0 || units >= 0x3FFFFFFF) abortObjectTooLarge();
    return static_cast<size_t>(units + 1) * sizeof(char16_t);
}

int32_t utf8ToUTF16Buffer(const char* text, int32_t count, char16_t* out, int32_t capacity) {
    if (!text || count <= 0) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    int32_t written = 0;
    int32_t pos = 0;
    while (pos < count) {
        if (bytes[pos] < 0x80) {
            // A run of ASCII: one unit per byte, as far as the output allows.
            int32_t end = pos;
            while (end < count && bytes[end] < 0x80) ++end;
            int32_t run = end - pos;
            if (out) {
                // Overflow discards the whole result instead of cutting it, so a caller that
                // ignores the answer still finds an empty text.
                if (run > capacity - written) {
                    if (capacity > 0) out[0] = 0;
                    return 0;
                }
                for (int32_t k = 0; k < run; ++k) out[written + k] = bytes[pos + k];
            }
            written += run;
            pos = end;
            continue;
        }
        int n = utf8SequenceLength(bytes[pos]);
        if (n > count - pos) {
            if (!out) return 0;
            // The cut-off sequence ends the text. A full buffer has no room
            // for that terminator and is treated as an overflow.
            if (capacity >= 2 && written < capacity) {
                out[written] = 0;
                return written + 1;
            }
            if (capacity > 0) out[0] = 0;
            return 0;
        }
        uint32_t v = 0;
        // The marker bits are summed along with the payload and taken off in one subtraction. E2
        // 82 AC sums to 0xE412C, and less 0xE2080 that is U+20AC.
        for (int k = 0; k < n; ++k) v = (v << 6) + bytes[pos + k];
        v -= kUTF8Offsets[n - 1];
        pos += n;

        char16_t units[2];
        int m = 1;
        if (v < 0x10000) {
            // Surrogate values are not characters in UTF-8, so they are replaced. Letting them
            // through could form a false pair with a neighbouring unit.
            units[0] = (v >= 0xD800 && v <= 0xDFFF) ? u'\uFFFD' : static_cast<char16_t>(v);
        } else if (v <= 0x10FFFF) {
            // U+1F600 leaves 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            v -= 0x10000;
            units[0] = static_cast<char16_t>(0xD800 + (v >> 10));
            units[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            m = 2;
        } else {
            units[0] = u'\uFFFD';
        }
        if (!out) {
            written += m;
            continue;
        }
        if (m > capacity - written) {
            if (capacity > 0) out[0] = 0;
            return 0;
        }
        out[written++] = units[0];
        if (m == 2) out[written++] = units[1];
    }
    return written;
}

int encodeUTF8Char(uint32_t unit, uint32_t next, char* out, char* end) {
    uint32_t cp = unit;
    if (isHighSurrogate(unit)) {
        // The successor is looked at only after a high surrogate; callers pass 0 at the end of the
        // text, so a trailing one becomes U+FFFD.
        cp = isLowSurrogate(next) ? 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00) : 0xFFFD;
    } else if (unit >= 0x110000) {
        cp = 0xFFFD;
    }
    int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (end - out < n) return 0;
    // Filled from the back, six bits at a time, until the rest fits the lead byte: U+20AC gives
    // AC, then 82, and the remaining 2 joins 0xE0 as E2.
    for (int k = n - 1; k > 0; --k) {
        out[k] = static_cast<char>((cp & 0x3F) | 0x80);
        cp >>= 6;
    }
    out[0] = static_cast<char>(cp | kFirstByteMark[n]);
    return n;
}

int32_t utf16ToUTF8Buffer(const char16_t* units, int32_t n, char* out, int32_t capacity) {
    if (!units || n <= 0) return 0;
    if (!out) {
        int64_t bound = 0;
        for (int32_t i = 0; i < n; ++i) bound += utf8BoundOfUnit(units[i]);
        if (bound > 0x7FFFFFFE) abortObjectTooLarge();
        return static_cast<int32_t>(bound);
    }
    int32_t written = 0;
    char* const end = out + (capacity > 0 ? capacity : 0);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t next = i + 1 < n ? units[i + 1] : 0;
        int k = encodeUTF8Char(units[i], next, out + written, end);
        if (k == 0) {
            if (capacity > 0) out[0] = 0;
            return 0;
        }
        // A 16-bit unit alone takes at most 3 bytes, so 4 means the successor was used and must be
        // skipped.
        if (k == 4) ++i;
        written += k;
    }
    return written;
}

char16_t* utf8ToUTF16(const char* text) {
    if (!text) return nullptr;
    size_t rawLen = std::strlen(text);
    if (rawLen >= 0x3FFFFFFE) abortObjectTooLarge();
    const int32_t len = static_cast<int32_t>(rawLen);
    char16_t* units = allocUnits(len);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    int32_t i = 0;
    // Bytes below 0xC0 decode to their own value, just as in utf8ToUTF16Buffer, so the full
    // decoder is started only at the first multi-byte lead.
    while (i < len && bytes[i] < 0xC0) {
        units[i] = bytes[i];
        ++i;
    }
    int32_t total = i;
    if (i < len) {
        int32_t r = utf8ToUTF16Buffer(text + i, len - i, units + i, len + 1 - i);
        // A terminator written for a cut-off last sequence is not a unit.
        if (r > 0 && units[i + r - 1] == 0) --r;
        total = i + r;
    }
    // Reached, for example, when the text is nothing but a cut-off sequence. An empty input has
    // len 0 and still gets an empty heap result.
    if (total == 0 && len > 0) {
        QzGC::systemFree(units);
        return nullptr;
    }
    // The buffer was sized for one unit per byte. 300 bytes of three-byte characters fill only 100
    // units, leaving 201 spare, so the text moves to a fitted buffer; small slack is not worth a
    // second copy.
    if (len + 1 - total > 128) {
        char16_t* fitted = allocUnits(total);
        std::memcpy(fitted, units, static_cast<size_t>(total) * sizeof(char16_t));
        QzGC::systemFree(units);
        units = fitted;
    }
    units[total] = 0;
    return units;
}

char* utf16ToUTF8(const char16_t* units, bool swap) {
    if (!units || !*units) return duplicateCString("");
    // The length can be taken before the bytes are exchanged because a zero unit is zero in both
    // orders.
    int32_t n = utf16Length(units);
    char16_t* swapped = nullptr;
    if (swap) {
        swapped = allocUnits(n);
        for (int32_t i = 0; i < n; ++i)
            swapped[i] = static_cast<char16_t>(((units[i] & 0xFF) << 8) | (units[i] >> 8));
        swapped[n] = 0;
        units = swapped;
    }
    int32_t bound = utf16ToUTF8Buffer(units, n, nullptr, 0);
    char* out = static_cast<char*>(QzGC::systemAlloc(static_cast<size_t>(bound) + 1, 0));
    int32_t r = utf16ToUTF8Buffer(units, n, out, bound);
    QzGC::systemFree(swapped);
    if (r == 0) {
        QzGC::systemFree(out);
        return nullptr;
    }
    out[r] = 0;
    return out;
}

int detectByteOrderMark(const char* text) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
    // The tests stop at a zero byte, so b[2] is read only after two matching non-zero bytes. The
    // mark is only recognised here; stepping over it is left to the caller.
    if (!b || !b[0] || !b[1]) return kEncodingSystemOrLatin1;
    if (b[0] == 0xFE && b[1] == 0xFF) return kEncodingUTF16BE;
    if (b[0] == 0xFF && b[1] == 0xFE) return kEncodingUTF16LE;
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return kEncodingUTF8;
    return kEncodingSystemOrLatin1;
}

char* convertToUTF8(const char* bytes, int encoding, int latin1Flag, int32_t byteCount) {
    if (!bytes) return duplicateCString("");
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    // Length of the 8-bit text within the bound.
    auto textLength = [&]() -> int32_t {
        // With a bound, the search for the zero byte stays inside byteCount, so unterminated text
        // is never read past its end.
        if (byteCount < 0) return static_cast<int32_t>(std::strlen(bytes));
        const void* z = std::memchr(bytes, 0, static_cast<size_t>(byteCount));
        return z ? static_cast<int32_t>(static_cast<const char*>(z) - bytes) : byteCount;
    };
    switch (encoding) {
    case kEncodingUTF8: {
        int32_t n = textLength();
        return duplicateChars(bytes, n);
    }
    case kEncodingUTF16BE:
    case kEncodingUTF16LE: {
        // Less than one whole unit, or a leading zero unit, ends in the empty heap text at the
        // bottom. An odd last byte is ignored: a byteCount of 5 allows 2 units.
        if (byteCount >= 0 && byteCount < 2) break;
        if (b[0] == 0 && b[1] == 0) break;
        int64_t maxUnits = byteCount < 0 ? INT64_MAX : byteCount / 2;
        int64_t n = 0;
        while (n < maxUnits && (b[2 * n] | b[2 * n + 1])) ++n;
        char16_t* units = allocUnits(n);
        for (int64_t i = 0; i < n; ++i) {
            uint8_t first = b[2 * i], second = b[2 * i + 1];
            // Units are assembled from single bytes, so neither the alignment of the input nor the
            // machine's byte order matters: 20 AC in big-endian and AC 20 in little-endian both
            // give 0x20AC.
            units[i] = encoding == kEncodingUTF16BE ? static_cast<char16_t>((first << 8) | second)
                                                    : static_cast<char16_t>(first | (second << 8));
        }
        units[n] = 0;
        char* out = utf16ToUTF8(units, false);
        QzGC::systemFree(units);
        return out ? out : duplicateCString("");
    }
    case kEncodingLatin1:
    case kEncodingSystem:
    case kEncodingLatin1Alt:
    case kEncodingSystemOrLatin1: {
        int32_t n = textLength();
        if (n == 0) break;
        // The platform call gets no length, so a bounded text is first copied to give it a
        // terminator.
        char* terminated = duplicateChars(bytes, n);
        char* out = copyOfPlatformText(fromSystemCodePage(terminated, encoding, latin1Flag != 0));
        QzGC::systemFree(terminated);
        return out;
    }
    default:
        break;
    }
    return duplicateCString("");
}

char* textToUTF8ForVersion(const char* text, int swfVersion, int encoding, int flag) {
    if (swfVersion < 6) return duplicateCString(text ? text : "");
    return convertToUTF8(text, encoding, flag);
}

// The counterpart of textToUTF8ForVersion: here it is the text from version 6 up that is copied
// unchanged, and older versions that are converted.
char* textToNativeForVersion(const char* text, int swfVersion, int flag) {
    if (swfVersion >= 6) return duplicateCString(text ? text : "");
    return copyOfPlatformText(toSystemCodePage(text, flag != 0));
}

char* normaliseVariableText(const char* text, int swfVersion, int useCodePage) {
    if (!text) return duplicateCString("");
    // ASCII bytes read the same in either encoding, so they skip conversion. A useCodePage value
    // other than 1 also gives a plain copy.
    if (isAsciiText(text) || swfVersion < 6 || useCodePage != 1) return duplicateCString(text);
    return convertToUTF8(text, kEncodingSystemOrLatin1, 1);
}

bool isAsciiText(const char* text) {
    if (!text) return true;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p)
        if (*p >= 0x80) return false;
    return true;
}

int32_t utf16Length(const char16_t* units) {
    if (!units) return 0;
    const char16_t* p = units;
    while (*p) ++p;
    return static_cast<int32_t>(p - units);
}

// dest needs room for the terminator too, as it is copied before the loop ends.
char16_t* utf16Copy(char16_t* dest, const char16_t* src) {
    char16_t* d = dest;
    while ((*d++ = *src++) != 0) {
    }
    return dest;
}

char16_t* utf16Duplicate(const char16_t* units) {
    if (!units) return nullptr;
    int32_t n = utf16Length(units);
    char16_t* out = allocUnits(n);
    std::memcpy(out, units, (static_cast<size_t>(n) + 1) * sizeof(char16_t));
    return out;
}

int utf16Compare(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        // Order follows code unit values. When one text is a prefix of the other, its terminator
        // is compared with the next unit: "ab" against "abc" gives 0 - 99.
        if (*a != *b || *a == 0) return static_cast<int>(*a) - static_cast<int>(*b);
    }
}

int utf16CompareN(const char16_t* a, const char16_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    }
    return 0;
}

namespace {
// The range test must come before the cast: cut to 8 bits, U+0141 would turn into 0x41 and be
// folded as the letter 'A'.
inline char16_t lowerAscii(char16_t u) { return u < 256 ? foldLower(static_cast<uint8_t>(u)) : u; }
inline char16_t upperAscii(char16_t u) { return u < 256 ? foldUpper(static_cast<uint8_t>(u)) : u; }
} // namespace

int utf16CompareNoCaseN(const char16_t* a, const char16_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        int x = lowerAscii(a[i]), y = lowerAscii(b[i]);
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

void utf16ToUpperInPlace(char16_t* units) {
    for (; units && *units; ++units) *units = upperAscii(*units);
}

void utf16ToLowerInPlace(char16_t* units) {
    for (; units && *units; ++units) *units = lowerAscii(*units);
}

char16_t* copyUTF16ForCodePage(const char16_t* units, int32_t codePage) {
    char16_t* out = utf16Duplicate(units);
    if (out && codePage == 1201)
        for (char16_t* p = out; *p; ++p) *p = static_cast<char16_t>(((*p & 0xFF) << 8) | (*p >> 8));
    return out;
}

namespace {
bool isDoubleByteEncoding(int32_t e) {
    return e == kSystemEncodingJapanese || e == kSystemEncodingChineseTraditional ||
           e == kSystemEncodingKorean || e == kSystemEncodingChineseSimplified;
}

// The system encoding, read once: -1 until then.
std::atomic<int32_t> gSystemEncoding{-1};

int32_t systemEncoding() {
    // Relaxed order is enough because the number stands alone and publishes no other data. Threads
    // that arrive together may each ask the platform.
    int32_t e = gSystemEncoding.load(std::memory_order_relaxed);
    if (e < 0) {
        e = getSystemEncoding();
        // A negative answer must not be stored, since it would read as "not yet known" and repeat
        // the lookup on every call.
        if (e < 0) e = kSystemEncodingRoman;
        gSystemEncoding.store(e, std::memory_order_relaxed);
    }
    return e;
}
} // namespace

bool isDoubleByteSystemEncoding() { return isDoubleByteEncoding(systemEncoding()); }

bool isLeadByteForEncoding(int32_t e, uint8_t b) {
    switch (e) {
    // The gap from 0xA0 to 0xDF holds the single-byte half-width katakana of Shift-JIS.
    case kSystemEncodingJapanese: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case kSystemEncodingChineseTraditional: return b >= 0xA1 && b <= 0xF9;
    case kSystemEncodingKorean:
    case kSystemEncodingChineseSimplified: return b >= 0xA1 && b <= 0xFE;
    default: return false;
    }
}

bool isLeadByte(uint8_t b) { return isLeadByteForEncoding(systemEncoding(), b); }

char16_t* codePageBytesToUnitsForEncoding(const char* text, int32_t start, int32_t count, int32_t e) {
    if (start < 0) start = 0;
    if (count < 0 || !text) count = 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(text) + start;
    // Each unit uses up at least one byte, so count units are enough. The bytes are not checked
    // for a terminator; the caller must vouch for the whole range.
    char16_t* out = allocUnits(count);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!isLeadByteForEncoding(e, b[i])) {
            out[n++] = b[i];
        } else if (i + 1 < count) {
            // Bytes 41 82 A0 in the Japanese encoding give 0x0041 and 0x82A0. The trail byte is
            // skipped because it may itself lie in the lead range.
            out[n++] = static_cast<char16_t>(b[i] * 256 + b[i + 1]);
            ++i;
        }
    }
    out[n] = 0;
    return out;
}

char16_t* codePageBytesToUnits(const char* text, int32_t start, int32_t count) {
    return codePageBytesToUnitsForEncoding(text, start, count, systemEncoding());
}

char* codePageUnitsToBytes(const char16_t* units, int32_t start, int32_t count) {
    if (start < 0) start = 0;
    if (count < 0 || !units) count = 0;
    // A unit may need two bytes, and this limit keeps the doubled count within the 32-bit index n.
    if (count >= 0x3FFFFFFF) abortObjectTooLarge();
    char* out = static_cast<char*>(QzGC::systemAlloc(static_cast<size_t>(count) * 2 + 1, 0));
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        char16_t u = units[start + i];
        // Reverses codePageBytesToUnits: 0x82A0 is written as 82 A0, and a unit up to 255 as one
        // byte.
        if (u > 255) out[n++] = static_cast<char>(u >> 8);
        out[n++] = static_cast<char>(u & 0xFF);
    }
    out[n] = 0;
    return out;
}

} // namespace coreplayer

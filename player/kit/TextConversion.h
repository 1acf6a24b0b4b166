#pragma once
// Conversions between UTF-8, UTF-16 and the system code page, the lead-byte
// rules of double-byte system code pages, byte-order-mark detection and small
// UTF-16 helpers. Decoding never fails: malformed input gives U+FFFD or the
// raw byte value, and a cut-off last sequence ends the text. Heap results
// come from the system allocator (QzGC::systemFree).

#include <cstddef>
#include <cstdint>

namespace coreplayer {

// Encoding ids of convertToUTF8 and detectByteOrderMark.
enum TextEncoding : int {
    kEncodingUTF8 = 0,
    kEncodingUTF16BE = 1,
    kEncodingUTF16LE = 2,
    kEncodingLatin1 = 3,
    kEncodingSystem = 4,
    kEncodingLatin1Alt = 5,
    kEncodingSystemOrLatin1 = 6,
};

// Bytes of the sequence a lead byte starts: continuation bytes met as lead
// bytes count as single bytes; 0xF8.. and 0xFC.. announce 5 and 6 bytes.
inline int utf8SequenceLength(uint8_t lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

// Decodes count bytes into out (capacity units) and answers the units
// written, without a terminator. Without out, counts the units (0 when the
// last sequence is cut off). With out, a cut-off last sequence writes a 0
// unit and answers the units so far plus one; overflow sets out[0] = 0 and
// answers 0.
int32_t utf8ToUTF16Buffer(const char* bytes, int32_t count, char16_t* out, int32_t capacity);
// Encodes n units into out (capacity bytes) and answers the bytes written,
// without a terminator; overflow sets out[0] = 0 and answers 0. Without out,
// answers a size bound.
int32_t utf16ToUTF8Buffer(const char16_t* units, int32_t n, char* out, int32_t capacity);
// One character from a unit and its successor; answers the bytes written
// (4 when the pair was used), 0 when they do not fit before end.
int encodeUTF8Char(uint32_t unit, uint32_t next, char* out, char* end);

// Heap zero-terminated UTF-16 of a C string; null when a non-empty text
// yields no units.
char16_t* utf8ToUTF16(const char* text);
// Heap UTF-8 of zero-terminated units (swap: the units are big-endian);
// empty for null or empty input, null when nothing could be encoded.
char* utf16ToUTF8(const char16_t* units, bool swap);

// Heap UTF-8 of text in the given encoding. byteCount -1 reads up to the
// first zero byte (for the UTF-16 encodings, the first zero unit); a count
// bounds the read for text that need not be terminated.
char* convertToUTF8(const char* bytes, int encoding, int latin1Flag, int32_t byteCount = -1);
int detectByteOrderMark(const char* bytes);

char* textToUTF8ForVersion(const char* text, int swfVersion, int encoding, int flag);
char* textToNativeForVersion(const char* text, int swfVersion, int flag);
char* normaliseVariableText(const char* text, int swfVersion, int useCodePage);

bool isAsciiText(const char* text);
int32_t utf16Length(const char16_t* units);
inline int32_t wideTextLength(const char16_t* units) { return utf16Length(units); }
char16_t* utf16Copy(char16_t* dest, const char16_t* src);
char16_t* utf16Duplicate(const char16_t* units);
int utf16Compare(const char16_t* a, const char16_t* b);
int utf16CompareN(const char16_t* a, const char16_t* b, int32_t n);
int utf16CompareNoCaseN(const char16_t* a, const char16_t* b, int32_t n);
void utf16ToUpperInPlace(char16_t* units);
void utf16ToLowerInPlace(char16_t* units);
inline bool isUTF16CodePage(int32_t codePage) { return codePage == 1200 || codePage == 1201; }
// Heap copy with terminator; page 1201 exchanges the bytes of every unit.
char16_t* copyUTF16ForCodePage(const char16_t* units, int32_t codePage);

// Double-byte system code pages (Japanese, Chinese, Korean families).
bool isDoubleByteSystemEncoding();
bool isLeadByte(uint8_t b);
bool isLeadByteForEncoding(int32_t systemEncoding, uint8_t b);
// Legacy code units: one per single byte, lead * 256 + trail per double-byte
// character; a lead byte that is the last byte is dropped. Zero-terminated.
char16_t* codePageBytesToUnits(const char* bytes, int32_t start, int32_t count);
char16_t* codePageBytesToUnitsForEncoding(const char* bytes, int32_t start, int32_t count,
                                          int32_t systemEncoding);
char* codePageUnitsToBytes(const char16_t* units, int32_t start, int32_t count);

// Unit-count guard shared by the UTF-16 allocators: aborts when n units
// (plus a terminator) cannot be represented as a byte size.
size_t utf16ByteSize(int64_t units);

} // namespace coreplayer

// Conversions between UTF-16, UTF-8 and the legacy code pages, which are
// named by their Windows code-page numbers. The system code page is a
// setting of the device profile (MacRoman unless the host chooses another).
//
// Every result is a new buffer allocated with std::malloc, released by the
// caller with std::free. The conversions never fail outright: they fall back
// to UTF-8, to widened UTF-8, to MacRoman for unknown pages, or to an empty
// string; only an exhausted C heap gives null.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kCodePageUTF16LE = 1200;
inline constexpr int32_t kCodePageUTF16BE = 1201;
inline constexpr int32_t kCodePageWindows1252 = 1252;
inline constexpr int32_t kCodePageMacRoman = 10000;
inline constexpr int32_t kCodePageUTF8 = 65001;

// The script family of the system code page, in the numbering the player's
// lead-byte rules use.
inline constexpr int32_t kSystemEncodingRoman = 0;
inline constexpr int32_t kSystemEncodingJapanese = 1;
inline constexpr int32_t kSystemEncodingChineseTraditional = 2;
inline constexpr int32_t kSystemEncodingKorean = 3;
inline constexpr int32_t kSystemEncodingChineseSimplified = 25;
inline constexpr int32_t kSystemEncodingOther = 0x7fffffff;

// Text types of the player's system-code-page conversion: 3 and 5 are
// Windows-1252 text, 4 and 6 the system code page (6 with the Latin-1 flag
// is Windows-1252 text).
inline constexpr int32_t kTextTypeLatin1 = 3;
inline constexpr int32_t kTextTypeSystem = 4;
inline constexpr int32_t kTextTypeLatin1Alt = 5;
inline constexpr int32_t kTextTypeSystemOrLatin1 = 6;

// UTF-16 text (zero-terminated) to a new byte string in the code page. Pages
// 1200 and 1201 give the units in little- or big-endian byte order followed
// by a zero unit; other pages give a zero-terminated byte string in which
// every character the page lacks is "?". An unknown page is MacRoman. When
// the conversion cannot run, the result is the text's UTF-8 form. A null
// text gives null. outLength, when given, receives the byte count without
// the terminator.
char* utf16ToCodePage(const char16_t* text, int32_t codePage, size_t* outLength = nullptr);

// Bytes in the code page to new zero-terminated UTF-16. The C-string form
// reads up to the first zero byte, or for pages 1200 and 1201 up to the first
// zero unit (such bytes must end with one; bytes of unknown end go through
// the form with a length, which also stops at a zero unit or byte). Bytes
// that are not valid in the page make the whole text read as UTF-8 instead.
// A null input gives an empty text.
char16_t* codePageToUTF16(const char* bytes, int32_t codePage);
char16_t* codePageToUTF16(const char* bytes, size_t length, int32_t codePage);

// The system code page setting. A page this layer cannot convert reads back
// as 10000 (MacRoman).
void setSystemCodePage(int32_t codePage);
int32_t getSystemCodePage();

// The script family of the system code page (kSystemEncoding*).
int32_t getSystemEncoding();

// True when the code page can be converted by this layer.
bool isSupportedCodePage(int32_t codePage);

// UTF-8 text to the system code page; with latin1 set, to Windows-1252.
// Null or empty text gives an empty string; 7-bit text is copied unchanged.
// Characters outside Windows-1252 become "?"; text the system code page
// cannot hold gives an empty string.
char* toSystemCodePage(const char* utf8, bool latin1);

// Text of the given type (kTextType*) to UTF-8. Null, empty text or an
// unknown type gives an empty string.
char* fromSystemCodePage(const char* text, int32_t type, bool latin1);

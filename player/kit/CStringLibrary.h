#pragma once
// Free functions over zero-terminated byte strings and a few over UTF-16
// texts: duplication, search, ASCII case-insensitive compares and prefix
// tests, decimal parsing, hexadecimal digits. Heap results come from the
// system allocator; release them with QzGC::systemFree.

#include <array>
#include <cstddef>
#include <cstdint>

namespace coreplayer {

// 0x20 at the indices of 'A'..'Z' (lower table) or 'a'..'z' (upper table),
// 0 elsewhere: a byte is folded by XOR with its entry, so only ASCII letters
// ever change case.
constexpr std::array<uint8_t, 256> makeCaseTable(int first) {
    std::array<uint8_t, 256> t{};
    for (int i = first; i < first + 26; ++i) t[static_cast<size_t>(i)] = 0x20;
    return t;
}
inline constexpr std::array<uint8_t, 256> kLowerCaseTable = makeCaseTable('A');
inline constexpr std::array<uint8_t, 256> kUpperCaseTable = makeCaseTable('a');

inline uint8_t foldLower(uint8_t c) { return static_cast<uint8_t>(c ^ kLowerCaseTable[c]); }
inline uint8_t foldUpper(uint8_t c) { return static_cast<uint8_t>(c ^ kUpperCaseTable[c]); }

char* duplicateCString(const char* text);
char* duplicateChars(const char* p, int32_t n);
char* concatCStrings(const char* a, const char* b);

const char* findChar(const char* text, int c);
const char* findLastChar(const char* text, int c);
const char* findSubstring(const char* text, const char* needle);

const char* skipPrefix(const char* text, const char* prefix);
const char* skipPrefixNoCase(const char* text, const char* prefix);
const char16_t* skipPrefixUTF16(const char16_t* text, const char* prefix);
const char16_t* skipPrefixNoCaseUTF16(const char16_t* text, const char* prefix);

int compareNoCase(const char* a, const char* b);
int compareNoCaseN(const char* a, const char* b, int32_t n);
bool equalsNoCase(const char* a, const char* b);
// mode 1: byte for byte; anything else: ASCII case-insensitive.
bool equalsCased(const char* a, const char* b, int mode);

// Optional '-' then digits up to the first non-digit; wraps on overflow.
int32_t parseDecimalInt(const char* text);
int32_t parseDecimalIntUTF16(const char16_t* text);

char hexDigitChar(int v);
int hexDigitValue(int c);
bool isHexDigit(int c);
// 0: hi is no hex digit; 1: lo is not (nothing stored); 2: *out = hi*16+lo.
int parseHexPair(int hi, int lo, uint8_t* out);

} // namespace coreplayer

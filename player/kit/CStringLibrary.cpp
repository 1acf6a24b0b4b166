/*
 * Scans and copies zero-terminated text, folding only ASCII letters where case is ignored. The
 * duplicating functions allocate room for the terminator and hand the block to the caller. The
 * prefix tests, for bytes and UTF-16 alike, share one template and differ only in how a unit is
 * matched; the two decimal parsers share another. Null handling varies: compareNoCase and
 * compareNoCaseN read their arguments unchecked, while equalsNoCase and equalsCased test for null
 * first.
 */
#include "player/kit/CStringLibrary.h"

#include <cstring>

#include "gc/SystemAlloc.h"

namespace coreplayer {

char* duplicateChars(const char* p, int32_t n) {
    if (!p) return nullptr;
    // A negative length yields an empty string. Otherwise exactly n bytes are copied, embedded
    // zeros included, so p needs no terminator.
    if (n < 0) n = 0;
    char* out = static_cast<char*>(QzGC::systemAlloc(static_cast<size_t>(n) + 1, 0));
    std::memcpy(out, p, static_cast<size_t>(n));
    out[n] = 0;
    return out;
}

char* duplicateCString(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char* out = static_cast<char*>(QzGC::systemAlloc(n + 1, 0));
    std::memcpy(out, text, n + 1);
    return out;
}

char* concatCStrings(const char* a, const char* b) {
    if (!a || !b) return nullptr;
    size_t na = std::strlen(a), nb = std::strlen(b);
    char* out = static_cast<char*>(QzGC::systemAlloc(na + nb + 1, 0));
    std::memcpy(out, a, na);
    std::memcpy(out + na, b, nb + 1);
    return out;
}

// Bytes are compared sign-extended: byte 0xE9 matches c = -23, not 233. A search for 0 returns
// null, as the loop stops at the terminator.
const char* findChar(const char* text, int c) {
    if (!text) return nullptr;
    for (const char* p = text; *p; ++p)
        if (static_cast<signed char>(*p) == c) return p;
    return nullptr;
}

const char* findLastChar(const char* text, int c) {
    // Empty text must leave here, since the starting position below would lie before its first
    // byte.
    if (!text || !*text) return nullptr;
    const char* p = text + std::strlen(text) - 1;
    for (;; --p) {
        if (static_cast<signed char>(*p) == c) return p;
        if (p == text) return nullptr;
    }
}

const char* findSubstring(const char* text, const char* needle) {
    // An empty or null needle matches at the start, so text comes back even when it is null
    // itself.
    if (!needle || !*needle) return text;
    if (!text) return nullptr;
    return std::strstr(text, needle);
}

namespace {
// The position in text after prefix when each unit matches its prefix byte.
template <typename Unit, typename Match>
const Unit* skipPrefixWith(const Unit* text, const char* prefix, Match match) {
    if (!text || !prefix) return nullptr;
    // A text shorter than the prefix fails at its own terminator, which no remaining prefix byte
    // equals, so nothing past it is read.
    for (; *prefix; ++text, ++prefix)
        if (!match(*text, static_cast<uint8_t>(*prefix))) return nullptr;
    return text;
}

bool sameByte(uint32_t t, uint8_t p) { return t == p; }
bool sameByteNoCase(uint32_t t, uint8_t p) {
    // The range test comes before the narrowing: U+0141 would otherwise become 0x41 and match 'a'.
    return t <= 255 && foldUpper(static_cast<uint8_t>(t)) == foldUpper(p);
}
} // namespace

const char* skipPrefix(const char* text, const char* prefix) {
    return skipPrefixWith(text, prefix, [](char t, uint8_t p) { return sameByte(static_cast<uint8_t>(t), p); });
}

const char* skipPrefixNoCase(const char* text, const char* prefix) {
    return skipPrefixWith(text, prefix, [](char t, uint8_t p) { return sameByteNoCase(static_cast<uint8_t>(t), p); });
}

const char16_t* skipPrefixUTF16(const char16_t* text, const char* prefix) {
    return skipPrefixWith(text, prefix, [](char16_t t, uint8_t p) { return sameByte(t, p); });
}

const char16_t* skipPrefixNoCaseUTF16(const char16_t* text, const char* prefix) {
    return skipPrefixWith(text, prefix, [](char16_t t, uint8_t p) { return sameByteNoCase(t, p); });
}

int compareNoCase(const char* a, const char* b) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    for (;; ++p, ++q) {
        int x = foldLower(*p), y = foldLower(*q);
        if (x != y || x == 0) return x - y;
    }
}

int compareNoCaseN(const char* a, const char* b, int32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    for (int32_t i = 0; i < n; ++i) {
        int x = foldLower(p[i]), y = foldLower(q[i]);
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

bool equalsNoCase(const char* a, const char* b) {
    // Two null pointers do not count as equal.
    return a && b && compareNoCase(a, b) == 0;
}

bool equalsCased(const char* a, const char* b, int mode) {
    if (!a || !b) return false;
    return mode == 1 ? std::strcmp(a, b) == 0 : compareNoCase(a, b) == 0;
}

namespace {
template <typename Unit>
int32_t parseDecimal(const Unit* text) {
    if (!text) return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint32_t v = 0; // wraps like the 32-bit original
    while (*text >= '0' && *text <= '9') {
        v = v * 10u + static_cast<uint32_t>(*text - '0');
        ++text;
    }
    // Negating in unsigned arithmetic lets "-2147483648" reach the lowest int32_t without signed
    // overflow.
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
}
} // namespace

int32_t parseDecimalInt(const char* text) { return parseDecimal(text); }
int32_t parseDecimalIntUTF16(const char16_t* text) { return parseDecimal(text); }

char hexDigitChar(int v) {
    static const char digits[] = "0123456789ABCDEF";
    // Only the low four bits count, so 0x1F gives 'F' and the index stays within the table.
    return digits[v & 0xF];
}

int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isHexDigit(int c) { return hexDigitValue(c) >= 0; }

int parseHexPair(int hi, int lo, uint8_t* out) {
    int h = hexDigitValue(hi);
    if (h < 0) return 0;
    int l = hexDigitValue(lo);
    if (l < 0) return 1;
    *out = static_cast<uint8_t>(h * 16 + l);
    return 2;
}

} // namespace coreplayer

/*
 * Converts between the UTF-16 units that text fields keep and 8-bit text, and supplies ASCII-only
 * case folding and lenient number parsing. The SWF version picks the encoding in both directions:
 * below 6 bytes map straight to code units, from 6 on the text is UTF-8. Bad input never stops a
 * conversion: decodeText puts in U+FFFD and carries on, while parseDecimal clamps values out of
 * range.
 */
#include "text/TextStrings.h"

#include <limits>

namespace coreplayer {

// Touches only A to Z, so the result does not depend on the locale and the bytes of a UTF-8
// sequence pass unchanged.
static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string asciiLower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

// A character is one byte plus the continuation bytes after it: for 61 c3 a9 62 and n = 2 the
// result is the first three bytes. It is a view into text, which must outlive it.
std::string_view utf8Prefix(std::string_view text, size_t n)
{
    size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        ++i;
        while (i < text.size() && (uint8_t(text[i]) & 0xc0) == 0x80)
            ++i;
        ++count;
    }
    return text.substr(0, i);
}

std::u16string decodeText(std::string_view text, int swfVersion)
{
    std::u16string out;
    // No byte yields more than one code unit, and a four-byte sequence yields two, so the input
    // size is enough.
    out.reserve(text.size());
    if (swfVersion < 6) {
        for (char c : text)
            out.push_back(char16_t(uint8_t(c)));
        return out;
    }
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = uint8_t(text[i]);
        uint32_t cp;
        int extra;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            // Lead bytes c0 and c1 could only start overlong forms, and f5 and above would pass
            // U+10FFFF, so those fall through to U+FFFD.
            continue;
        } else if (b >= 0xc2 && b < 0xe0) {
            cp = b & 0x1f;
            extra = 1;
        } else if (b >= 0xe0 && b < 0xf0) {
            cp = b & 0x0f;
            extra = 2;
        } else if (b >= 0xf0 && b < 0xf5) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int k = 0;
        // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
        for (; k < extra && j < text.size() && (uint8_t(text[j]) & 0xc0) == 0x80; ++k, ++j)
            cp = (cp << 6) | (uint8_t(text[j]) & 0x3f);
        bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff));
        if (k < extra || overlong) {
            out.push_back(0xfffd);
            // A broken sequence gives one U+FFFD for the lead and the continuation bytes read so
            // far; the byte that broke it is decoded afresh.
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xd800 + (cp >> 10)));
            out.push_back(char16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(char16_t(cp));
        }
        i = j;
    }
    return out;
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

void appendEncoded(std::string& out, const char16_t* u, size_t n, int swfVersion)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = u[i];
        if (swfVersion < 6) {
            // Codes above 255 go out high byte first: 0x8140 becomes 81 40.
            if (c > 255)
                out += char(c >> 8);
            out += char(c & 0xff);
            continue;
        }
        // A surrogate without its partner falls through and is written as a three-byte sequence,
        // which decodeText turns back into the same unit.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < n && u[i + 1] >= 0xdc00 && u[i + 1] < 0xe000) {
            appendUtf8(out, 0x10000 + ((c - 0xd800) << 10) + (u[i + 1] - 0xdc00));
            ++i;
            continue;
        }
        appendUtf8(out, c);
    }
}

// Text after the digits is ignored, so "12px" gives 12. out is left alone when the result is
// false.
bool parseDecimal(std::string_view t, int32_t& out)
{
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        neg = t[i++] == '-';
    int64_t v = 0;
    size_t start = i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        if (v < (int64_t(1) << 32))
            v = v * 10 + (t[i] - '0');
    if (i == start)
        return false;
    if (neg)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max())
        v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        v = std::numeric_limits<int32_t>::min();
    out = int32_t(v);
    return true;
}

}  // namespace coreplayer

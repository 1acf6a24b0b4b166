/*
 * Converts text between UTF-16, UTF-8 and byte code pages, using the C library's iconv for most
 * pages and built-in code for UTF-16, Windows-1252 and the lenient UTF-8 reader. A page number
 * goes through the name table to a Converter; encodeUnits and decodeBytes drive it and report
 * failure, and the public functions choose the fallback. Intermediate text lives in std::string or
 * std::u16string and is copied last into a malloc buffer that the caller frees. The state shared
 * between calls is the atomic system code page, which is filtered when read, not when set.
 */
#include "platform/base/CodePages.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Windows code pages and the names under which the C library's converter
// knows them. Pages missing here are treated as unknown (MacRoman).
struct CodePageName {
    int32_t page;
    const char* name;
};

// Pages 1200 and 1201 are absent, so the public functions test isUTF16Page before they reach this
// table. Two pages may share a converter, as 28598 and 38598 do.
constexpr CodePageName kCodePageNames[] = {
    {37, "IBM037"},        {437, "IBM437"},       {500, "IBM500"},
    {737, "CP737"},        {775, "IBM775"},       {850, "IBM850"},
    {852, "IBM852"},       {855, "IBM855"},       {857, "IBM857"},
    {858, "IBM858"},       {860, "IBM860"},       {861, "IBM861"},
    {862, "IBM862"},       {863, "IBM863"},       {864, "IBM864"},
    {865, "IBM865"},       {866, "IBM866"},       {869, "IBM869"},
    {870, "IBM870"},       {874, "CP874"},        {875, "IBM875"},
    {932, "CP932"},        {936, "CP936"},        {949, "CP949"},
    {950, "CP950"},        {1026, "IBM1026"},     {1140, "IBM1140"},
    {1141, "IBM1141"},     {1142, "IBM1142"},     {1143, "IBM1143"},
    {1144, "IBM1144"},     {1145, "IBM1145"},     {1146, "IBM1146"},
    {1147, "IBM1147"},     {1148, "IBM1148"},     {1149, "IBM1149"},
    {1250, "CP1250"},      {1251, "CP1251"},      {1252, "CP1252"},
    {1253, "CP1253"},      {1254, "CP1254"},      {1255, "CP1255"},
    {1256, "CP1256"},      {1257, "CP1257"},      {1258, "CP1258"},
    {1361, "JOHAB"},       {10000, "MACINTOSH"},  {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},                 {10079, "MAC-IS"},
    {20106, "ISO646-DE"},  {20107, "ISO646-SE"},  {20108, "ISO646-NO"},
    {20127, "ASCII"},      {20273, "IBM273"},     {20277, "IBM277"},
    {20278, "IBM278"},     {20280, "IBM280"},     {20284, "IBM284"},
    {20285, "IBM285"},     {20290, "IBM290"},     {20297, "IBM297"},
    {20420, "IBM420"},     {20423, "IBM423"},     {20424, "IBM424"},
    {20866, "KOI8-R"},     {20871, "IBM871"},     {20880, "IBM880"},
    {20905, "IBM905"},     {21866, "KOI8-U"},     {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},{38598, "ISO-8859-8"}, {50220, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},{50930, "IBM930"},     {50933, "IBM933"},
    {50935, "IBM935"},     {50937, "IBM937"},     {50939, "IBM939"},
    {51932, "EUC-JP"},     {51936, "EUC-CN"},     {51949, "EUC-KR"},
    {54936, "GB18030"},    {65000, "UTF-7"},      {65001, "UTF-8"},
};

// Null means that the page is unknown, which is also how isSupportedCodePage and getSystemCodePage
// recognise such a page.
const char* converterName(int32_t page) {
    for (const CodePageName& entry : kCodePageNames) {
        if (entry.page == page)
            return entry.name;
    }
    return nullptr;
}

// Unknown pages are read and written as MacRoman.
const char* converterNameOrMacRoman(int32_t page) {
    const char* name = converterName(page);
    return name ? name : "MACINTOSH";
}

bool isUTF16Page(int32_t page) { return page == kCodePageUTF16LE || page == kCodePageUTF16BE; }

// Characters of the bytes 0x80 to 0x9F in Windows-1252; the five bytes the
// page leaves undefined stand for the C1 controls of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t windows1252ToUnit(unsigned char byte) {
    // Outside this row a byte equals its character's value. Inside it the table decides: byte 0x85
    // is index 5, giving U+2026.
    if (byte >= 0x80 && byte <= 0x9F)
        return kWindows1252High[byte - 0x80];
    return byte;
}

// The Windows-1252 byte of a character, or -1 when the page lacks it.
int unitToWindows1252(char32_t c) {
    // U+0080 to U+009F are left out here, because the table gives most of those bytes to other
    // characters. U+0081 is still found in the table, while U+0080 is not and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kWindows1252High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

// UTF-8 sequence length announced by a lead byte; continuation bytes met as
// lead bytes count as single bytes.
size_t utf8SequenceLength(unsigned char lead) {
    // Continuation bytes (0x80 to 0xBF) end here with ASCII, so a stray one moves the reader on by
    // one byte. The old five- and six-byte forms are still measured, so that they are skipped as a
    // whole.
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    return 6;
}

// The caller keeps c at or below 0x10FFFF, since four bytes are the longest form written.
// Surrogate values are not refused; they take the three-byte form. U+20AC becomes E2 82 AC.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 to UTF-8 the way the player does it: a lone low surrogate is
// encoded as itself, a lone high surrogate becomes U+FFFD.
std::string unitsToUTF8(const char16_t* units, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The bound is tested first, so a high surrogate in the last place never reads past
            // the text.
            if (i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10)
                // + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        appendUTF8(out, c);
    }
    return out;
}

// Lenient UTF-8 to UTF-16: bytes below 0xC0 are units of their own value,
// sequences are accumulated without checking their continuation bytes, and a
// sequence cut off by the end of the text ends it.
std::u16string utf8ToUnits(const char* bytes, size_t n) {
    // Indexed by sequence length: the sum that the marker bits of the lead and continuation bytes
    // add up to, so one subtraction removes them all. For two bytes it is (0xC0 << 6) + 0x80 =
    // 0x3080.
    static constexpr uint32_t kOffsets[7] = {0, 0x00000000u, 0x00003080u, 0x000E2080u,
                                             0x03C82080u, 0xFA082080u, 0x82082080u};
    std::u16string out;
    out.reserve(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < n) {
        size_t len = utf8SequenceLength(p[i]);
        if (len == 1) {
            out.push_back(p[i++]);
            continue;
        }
        if (i + len > n)
            break;
        // Whole bytes are added, markers included: C3 A9 gives (0xC3 << 6) + 0xA9 = 0x3169, and
        // taking away 0x3080 leaves 0xE9.
        uint32_t v = 0;
        for (size_t k = 0; k < len; ++k)
            v = (v << 6) + p[i + k];
        // Unsigned wrap-around is expected here. A bad second byte as in C0 20 gives 0x3020 -
        // 0x3080, which wraps to a huge value and ends as U+FFFD below.
        v -= kOffsets[len];
        i += len;
        if (v < 0x10000) {
            // An encoded surrogate is replaced, so this branch cannot put half a pair into the
            // output.
            out.push_back((v >= 0xD800 && v <= 0xDFFF) ? char16_t(0xFFFD) : char16_t(v));
        } else if (v <= 0x10FFFF) {
            // The value less 0x10000 is split into two ten-bit halves: 0x1F600 leaves 0xF600,
            // which gives D83D and DE00.
            out.push_back(char16_t(0xD800 + ((v - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((v - 0x10000) & 0x3FF)));
        } else {
            out.push_back(0xFFFD);
        }
    }
    return out;
}

// Counts units, not characters, so a surrogate pair counts as two. The text must end with a zero
// unit.
size_t unitLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Copies by count and adds the terminator itself, so the source needs none. An empty result is
// still an allocated buffer of one byte, which the caller must free.
char* newCString(const char* bytes, size_t n) {
    auto* out = static_cast<char*>(std::malloc(n + 1));
    if (!out)
        return nullptr;
    if (n)
        std::memcpy(out, bytes, n);
    out[n] = 0;
    return out;
}

char* newCString(const std::string& s) { return newCString(s.data(), s.size()); }

char16_t* newUnits(const std::u16string& s) {
    auto* out = static_cast<char16_t*>(std::malloc((s.size() + 1) * sizeof(char16_t)));
    if (!out)
        return nullptr;
    if (!s.empty())
        std::memcpy(out, s.data(), s.size() * sizeof(char16_t));
    out[s.size()] = 0;
    return out;
}

// Writes the low byte first by arithmetic, so the result does not depend on the host's byte order
// and matches the "UTF-16LE" name given to iconv.
std::string unitsToLEBytes(const char16_t* units, size_t n) {
    std::string bytes(n * 2, '\0');
    for (size_t i = 0; i < n; ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

// One conversion descriptor of the C library, closed on scope exit. Each
// call opens its own, so the conversions stay reentrant.
class Converter {
public:
    // iconv_open takes the target first. It fails for a name the C library does not know, so ok()
    // must be checked before run.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns the error that stopped it (0 at the
    // end of the input) and leaves in and inLeft at the stopping point.
    int run(const char*& in, size_t& inLeft, std::string& out) {
        char buffer[1024];
        for (;;) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            char* src = const_cast<char*>(in);
            // With nothing left to read, iconv gets a null input, which asks it to return to the
            // initial shift state instead of converting. encodeUnits relies on this when it passes
            // an empty input.
            size_t r = iconv(cd_, inLeft ? &src : nullptr, &inLeft, &dst, &dstLeft);
            // errno is read at once, before the append below can allocate and change it.
            int err = (r == static_cast<size_t>(-1)) ? errno : 0;
            in = src;
            // Appended before the error is looked at, so the output converted ahead of a bad
            // character is kept.
            out.append(buffer, static_cast<size_t>(dst - buffer));
            // The buffer was merely full. Its bytes are already in out and iconv has moved the
            // input on, so the loop goes on with an empty buffer.
            if (err == E2BIG)
                continue;
            if (err)
                return err;
            if (inLeft == 0)
                return finish(out);
        }
    }

private:
    // Writes whatever a stateful page needs to return to its initial state.
    int finish(std::string& out) {
        char buffer[64];
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // A null input makes iconv write the closing shift sequence. Pages without shift states
        // write nothing here.
        size_t r = iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return r == static_cast<size_t>(-1) ? errno : 0;
    }

    iconv_t cd_;
};

// UTF-16 units to bytes of the page. Lossy: a character the page lacks is
// written as the loss byte "?"; strict: it fails the conversion.
bool encodeUnits(const char16_t* units, size_t n, int32_t page, bool lossy, std::string& out) {
    out.clear();
    // This page goes through the built-in table, in which all 256 bytes are defined, so
    // decodeBytes can read back what is written here.
    if (page == kCodePageWindows1252) {
        for (size_t i = 0; i < n; ++i) {
            char32_t c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                // A pair is joined first so that in lossy mode it costs one "?" and not two. A
                // lone surrogate keeps its own value, which the page lacks too.
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            }
            int byte = unitToWindows1252(c);
            if (byte < 0 && !lossy)
                return false;
            out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        }
        return true;
    }
    // Naming the byte order keeps iconv from looking for a byte order mark or adding one.
    Converter conv(converterNameOrMacRoman(page), "UTF-16LE");
    if (!conv.ok())
        return false;
    const std::string source = unitsToLEBytes(units, n);
    const char* in = source.data();
    size_t inLeft = source.size();
    for (;;) {
        int err = conv.run(in, inLeft, out);
        if (err == 0)
            return true;
        // Only a character that cannot be converted (EILSEQ) or a cut-off one, such as a high
        // surrogate at the end (EINVAL), can be skipped. Fewer than two bytes left would not hold
        // a unit to skip.
        if (!lossy || (err != EILSEQ && err != EINVAL) || inLeft < 2)
            return false;
        // Skip the one character the page lacks (a surrogate pair is one).
        size_t at = static_cast<size_t>(in - source.data()) / 2;
        size_t skip = 1;
        // The position is in units, two bytes each: if iconv stopped 6 bytes in, units[3] is the
        // culprit.
        if (units[at] >= 0xD800 && units[at] <= 0xDBFF && at + 1 < n &&
            units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF)
            skip = 2;
        in += 2 * skip;
        inLeft -= 2 * skip;
        // Back to the initial shift state before the plain loss byte.
        const char* none = nullptr;
        size_t zero = 0;
        if (conv.run(none, zero, out) != 0)
            return false;
        // In ISO-2022-JP, for example, a "?" written while a two-byte set is active would be read
        // as part of a double-byte character.
        out.push_back('?');
        // The run above has already restored the initial state, so nothing more needs to be
        // written.
        if (inLeft == 0)
            return true;
    }
}

// Bytes of the page to UTF-16 units; fails on bytes the page does not define.
bool decodeBytes(const char* bytes, size_t n, int32_t page, std::u16string& out) {
    // out stays empty on failure, because the converted bytes gather in a separate string and are
    // copied over only after the whole text has passed.
    out.clear();
    if (page == kCodePageWindows1252) {
        for (size_t i = 0; i < n; ++i)
            out.push_back(windows1252ToUnit(static_cast<unsigned char>(bytes[i])));
        return true;
    }
    // The target is little-endian by name, so the loop below can join the byte pairs on any host.
    Converter conv("UTF-16LE", converterNameOrMacRoman(page));
    if (!conv.ok())
        return false;
    std::string le;
    const char* in = bytes;
    size_t inLeft = n;
    if (conv.run(in, inLeft, le) != 0)
        return false;
    out.reserve(le.size() / 2);
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        out.push_back(char16_t(static_cast<unsigned char>(le[i]) |
                               (static_cast<unsigned char>(le[i + 1]) << 8)));
    return true;
}

bool isSevenBit(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

// UTF-8 to Windows-1252, byte-wise: the two-byte forms of U+0040 to U+00FF
// fold to one byte, the characters of the 0x80-0x9F row are looked up by
// their UTF-8 form, anything else is "?".
std::string utf8ToWindows1252(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        unsigned char lead = p[i];
        // Stray continuation bytes and 0xC0 are copied as they are, so they pass through as bytes
        // of the page.
        if (lead <= 0xC0) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        size_t len = utf8SequenceLength(lead);
        // Keeps the reads of p[i + 1] and the memcmp below inside the text.
        if (i + len > n) {
            // A sequence cut off by the end of the text.
            out.push_back('?');
            break;
        }
        if (lead <= 0xC3) {
            // The mask keeps the low eight bits: C3 A9 gives 0x30C0 | 0x29 = 0x30E9, written as
            // E9.
            out.push_back(static_cast<char>(((lead << 6) | (p[i + 1] & 0x3F)) & 0xFF));
        } else {
            int found = -1;
            // Compares encoded bytes, so the sequence need not be decoded: E2 82 AC matches entry
            // 0 and is written as byte 0x80.
            for (int k = 0; k < 32 && found < 0; ++k) {
                std::string entry;
                appendUTF8(entry, kWindows1252High[k]);
                if (entry.size() == len && std::memcmp(entry.data(), p + i, len) == 0)
                    found = k;
            }
            out.push_back(found < 0 ? '?' : static_cast<char>(0x80 + found));
        }
        i += len;
    }
    return out;
}

std::string windows1252ToUTF8(const char* text) {
    std::string out;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        appendUTF8(out, windows1252ToUnit(*p));
    return out;
}

// Relaxed order is enough, since the number stands alone and no other data is published with it.
std::atomic<int32_t> gSystemCodePage{kCodePageMacRoman};

} // namespace

// The UTF-16 pages have no row in the name table and are handled without iconv, so they are tested
// separately.
bool isSupportedCodePage(int32_t codePage) {
    return isUTF16Page(codePage) || converterName(codePage) != nullptr;
}

char* utf16ToCodePage(const char16_t* text, int32_t codePage, size_t* outLength) {
    // A null text returns before outLength is touched.
    if (!text)
        return nullptr;
    const size_t n = unitLength(text);
    std::string bytes;
    if (isUTF16Page(codePage)) {
        bytes = unitsToLEBytes(text, n);
        if (codePage == kCodePageUTF16BE) {
            // Swaps each pair in place; the length is always even, since every unit gave two
            // bytes.
            for (size_t i = 0; i < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        // Two spare bytes hold the zero unit that ends the text, and outLength does not count
        // them.
        auto* out = static_cast<char*>(std::malloc(bytes.size() + 2));
        if (!out)
            return nullptr;
        if (!bytes.empty())
            std::memcpy(out, bytes.data(), bytes.size());
        out[bytes.size()] = 0;
        out[bytes.size() + 1] = 0;
        if (outLength)
            *outLength = bytes.size();
        return out;
    }
    // Lossy mode fails when, for instance, iconv cannot open the page. The UTF-8 text then
    // replaces whatever was partly written.
    if (!encodeUnits(text, n, codePage, true, bytes))
        bytes = unitsToUTF8(text, n);
    if (outLength)
        *outLength = bytes.size();
    return newCString(bytes);
}

char16_t* codePageToUTF16(const char* bytes, size_t length, int32_t codePage) {
    if (!bytes)
        return newUnits(std::u16string());
    std::u16string units;
    if (isUTF16Page(codePage)) {
        const bool big = codePage == kCodePageUTF16BE;
        // An odd byte at the end forms no unit and is ignored.
        for (size_t i = 0; i + 1 < length; i += 2) {
            const auto b0 = static_cast<unsigned char>(bytes[i]);
            const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
            // The bytes 00 41 are U+0041 for page 1201 but U+4100 for page 1200.
            const char16_t unit = big ? char16_t((b0 << 8) | b1) : char16_t((b1 << 8) | b0);
            if (unit == 0)
                break;
            units.push_back(unit);
        }
        return newUnits(units);
    }
    // strnlen looks at no more than length bytes, so the input needs no terminator.
    const size_t n = ::strnlen(bytes, length);
    // One undefined byte makes the whole text be read again as UTF-8; the two readings are never
    // mixed.
    if (!decodeBytes(bytes, n, codePage, units))
        units = utf8ToUnits(bytes, n);
    return newUnits(units);
}

char16_t* codePageToUTF16(const char* bytes, int32_t codePage) {
    if (!bytes)
        return newUnits(std::u16string());
    size_t length = 0;
    if (isUTF16Page(codePage)) {
        // Steps by whole units, because a single zero byte is common inside UTF-16: "A" is 41 00.
        while (bytes[length] != 0 || bytes[length + 1] != 0)
            length += 2;
    } else {
        length = std::strlen(bytes);
    }
    return codePageToUTF16(bytes, length, codePage);
}

// Stores the number unchecked; getSystemCodePage does the filtering, so setting 1200 reads back as
// 10000.
void setSystemCodePage(int32_t codePage) { gSystemCodePage.store(codePage, std::memory_order_relaxed); }

int32_t getSystemCodePage() {
    const int32_t page = gSystemCodePage.load(std::memory_order_relaxed);
    // The system code page is a byte page; anything else reads as MacRoman.
    if (isUTF16Page(page) || converterName(page) == nullptr)
        return kCodePageMacRoman;
    return page;
}

int32_t getSystemEncoding() {
    // Works on the filtered page, so an unknown setting counts as Roman. A known page without its
    // own case, such as 1251, gives kSystemEncodingOther.
    switch (getSystemCodePage()) {
    case kCodePageMacRoman: return kSystemEncodingRoman;
    case 932: return kSystemEncodingJapanese;
    case 950: return kSystemEncodingChineseTraditional;
    case 949: return kSystemEncodingKorean;
    case 936: return kSystemEncodingChineseSimplified;
    default: return kSystemEncodingOther;
    }
}

char* toSystemCodePage(const char* utf8, bool latin1) {
    if (!utf8 || !*utf8)
        return newCString("", 0);
    // Done before either conversion, so ASCII text keeps its bytes whatever the system page is.
    if (isSevenBit(utf8))
        return newCString(utf8, std::strlen(utf8));
    if (latin1)
        return newCString(utf8ToWindows1252(utf8));
    const std::u16string units = utf8ToUnits(utf8, std::strlen(utf8));
    std::string bytes;
    // Strict mode stops at the first character the page lacks, and the clear drops what was
    // written before it, so no shortened text is returned.
    if (!encodeUnits(units.data(), units.size(), getSystemCodePage(), false, bytes))
        bytes.clear();
    return newCString(bytes);
}

char* fromSystemCodePage(const char* text, int32_t type, bool latin1) {
    if (!text || !*text)
        return newCString("", 0);
    if (type == kTextTypeLatin1)
        return newCString(windows1252ToUTF8(text));
    // Rejects unknown types before the 7-bit shortcut, so even plain ASCII of an unknown type
    // gives an empty string.
    if (type != kTextTypeSystem && type != kTextTypeLatin1Alt && type != kTextTypeSystemOrLatin1)
        return newCString("", 0);
    if (isSevenBit(text))
        return newCString(text, std::strlen(text));
    // The flag counts for type 4 as well as type 6 here.
    if (type == kTextTypeLatin1Alt || latin1)
        return newCString(windows1252ToUTF8(text));
    std::u16string units;
    // Unlike codePageToUTF16, there is no second reading as UTF-8: undefined bytes give an empty
    // string.
    if (!decodeBytes(text, std::strlen(text), getSystemCodePage(), units))
        return newCString("", 0);
    return newCString(unitsToUTF8(units.data(), units.size()));
}

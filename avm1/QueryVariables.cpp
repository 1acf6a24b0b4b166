/*
 * Splits URL-encoded text into name and value pairs and hands each pair to a callback or sets it
 * on a script object. forEachQueryVariable first looks over the raw text for the click tag and the
 * code page switch, then calls urlDecodeChar step by step to fill one name and one value at a
 * time. That decoder returns a position past the one it was given, so the loops always end. The
 * decoded bytes stay bytes until normaliseVariableText turns them into script text under the same
 * version and code page choice.
 */
#include "avm1/QueryVariables.h"

namespace avm1 {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A stray continuation byte (0x80 to 0xbf) counts as one byte, and the old five and six byte leads
// are measured too.
size_t utf8Length(unsigned char lead) {
    if (lead < 0xc0) return 1;
    if (lead < 0xe0) return 2;
    if (lead < 0xf0) return 3;
    if (lead < 0xf8) return 4;
    if (lead < 0xfc) return 5;
    return 6;
}

// The byte of a well-formed escape at pos, or -1.
int escapeAt(std::string_view t, size_t pos) {
    if (pos + 2 >= t.size() || t[pos] != '%') return -1;
    const int h = hexValue(t[pos + 1]), l = hexValue(t[pos + 2]);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// Bytes of the Latin-1 page as UTF-8.
void appendLatin1AsUtf8(std::string& out, std::string_view bytes) {
    // 0xE9 becomes 0xC3 0xA9. The loop variable is unsigned so that the shift brings in no sign
    // bits.
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out.push_back(char(b));
        } else {
            out.push_back(char(0xc0 | (b >> 6)));
            out.push_back(char(0x80 | (b & 0x3f)));
        }
    }
}

// Only the text is folded, so the word must be given in lower case.
bool containsNoCase(std::string_view text, size_t at, std::string_view word) {
    // Testing the position first keeps the subtraction from wrapping around; a position past the
    // end is simply no match.
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != word[i]) return false;
    }
    return true;
}

} // namespace

size_t urlDecodeChar(std::string_view t, size_t pos, std::string& out, const UrlDecodeOptions& o) {
    // The position must lie inside the text, as the byte is read without a test.
    const unsigned char b = static_cast<unsigned char>(t[pos]);
    if (!(o.swfVersion < 6 || o.useCodePage || utf8Length(b) == 1)) {
        // The sequence goes through whole; a cut one ends at the text's end.
        const size_t n = std::min(utf8Length(b), t.size() - pos);
        out.append(t.substr(pos, n));
        return pos + n;
    }
    if (b == '+') {
        out.push_back(o.keepReserved ? '+' : ' ');
        return pos + 1;
    }
    if (b != '%') {
        out.push_back(char(b));
        return pos + 1;
    }
    const int e = escapeAt(t, pos);
    if (e < 0) {
        // A malformed escape takes the next character, and one more when that is a digit.
        size_t end = pos + 1;
        // "%4z" goes whole, while "%zz" loses "%z" and leaves the last "z" to be decoded. The
        // character taken may be a separator, so "a=%&b=1" gives one variable, a, with the value
        // "b=1".
        if (end < t.size()) {
            const bool digit = hexValue(t[end]) >= 0;
            ++end;
            if (digit && end < t.size()) ++end;
        }
        return end;
    }
    if (e == 0 && (o.swfVersion > 8 || o.keepNul)) {
        out.append(t.substr(pos, 3));
        return pos + 3;
    }
    if (o.keepReserved && (e == '%' || e == '&' || e == '+' || e == '=')) {
        out.append(t.substr(pos, 3));
        return pos + 3;
    }
    if (!o.collectBytes) {
        out.push_back(char(e));
        return pos + 3;
    }
    std::string run(1, char(e));
    size_t p = pos + 3;
    while (p < t.size() && t[p] == '%') {
        const int next = escapeAt(t, p);
        if (next < 0) {
            // The whole run goes, and the bad escape is skipped as above.
            std::string dropped;
            return urlDecodeChar(t, p, dropped, o);
        }
        // A zero byte inside a run is converted like the others; the test for it above covers just
        // the first escape.
        run.push_back(char(next));
        p += 3;
    }
    appendLatin1AsUtf8(out, run);
    return p;
}

std::u16string normaliseVariableText(std::string_view bytes, int swfVersion, bool useCodePage) {
    if (swfVersion >= 6 && !useCodePage) return utf16(bytes);
    std::u16string out;
    out.reserve(bytes.size());
    // The unsigned type matters: 0xE9 must widen to U+00E9 and not to 0xFFE9.
    for (unsigned char c : bytes) out.push_back(c);
    return out;
}

void forEachQueryVariable(std::string_view text, const QueryParseOptions& o,
                          const std::function<void(const std::u16string&, const std::u16string&)>& each) {
    // Zero-terminated text: nothing after a zero byte counts.
    if (size_t z = text.find('\0'); z != std::string_view::npos) text = text.substr(0, z);
    for (size_t i = 0; i < text.size(); ++i)
        if (containsNoCase(text, i, "clicktag")) {
            if ((i == 0 || text[i - 1] == '&' || text[i - 1] == ';') && o.clickTag) o.clickTag(text);
            break;
        }
    bool useCodePage = o.useCodePage;
    if (text.find('%') != std::string_view::npos || !o.skipScan)
        for (size_t i = 0; i < text.size(); ++i)
            // Content writes the switch as a variable, "useCodepage=true".
            if (containsNoCase(text, i, "usecodepage") &&
                (containsNoCase(text, i + 11, "true") || containsNoCase(text, i + 11, "=true"))) {
                // The text can switch the code page on but not off, and the switch holds for pairs
                // written before it too, since decoding has not begun.
                useCodePage = true;
                break;
            }
    UrlDecodeOptions d;
    d.swfVersion = o.swfVersion;
    d.useCodePage = useCodePage;
    d.collectBytes = o.collectBytes;
    std::string name, value;
    size_t p = 0;
    // Separators are looked for in the raw text, so an escaped one is data: "a=1%262&b" gives a =
    // "1&2" and b = "".
    while (p < text.size()) {
        name.clear();
        value.clear();
        while (p < text.size() && text[p] != '=' && text[p] != '&') p = urlDecodeChar(text, p, name, d);
        if (p < text.size() && text[p] == '=') ++p;
        while (p < text.size() && text[p] != '&') p = urlDecodeChar(text, p, value, d);
        if (p < text.size()) ++p; // the "&"
        if (name.empty()) continue;
        each(normaliseVariableText(name, o.swfVersion, useCodePage), normaliseVariableText(value, o.swfVersion, useCodePage));
    }
}

void parseQueryVariables(ScriptRuntime& rt, ScriptObject* object, std::string_view text, const QueryParseOptions& o) {
    if (!object) return;
    forEachQueryVariable(text, o, [&](const std::u16string& n, const std::u16string& v) {
        // A repeated name sets the same member again. The second listener hears the pair even when
        // interning gives no key.
        if (ScriptString* key = rt.intern(n)) object->setMember(key, rt.string(v));
        if (o.alsoSet) o.alsoSet(utf8(n), utf8(v));
    });
}

} // namespace avm1

// The global functions of the VM block: escape and unescape, the URI
// encoders and decoders, isNaN, isFinite, parseInt, parseFloat, isXMLName and
// bugzilla.
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MathUtils.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/UnicodeUtils.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace skarvel {

namespace {
// Text passes through here one UTF-16 unit at a time: the encoders append plain ASCII or percent
// groups to a byte string, and the decoders collect 16-bit units in a vector, each building a new
// String only at the end. The two URI directions each have one shared body, with a flag for the
// component variant, and both consult the calling code's compatibility flags. The functions at the
// end that take a MethodEnv find the toplevel through it and forward to the members; those that
// need no toplevel state call static members instead.
const char kHexDigits[] = "0123456789ABCDEF";

// Both letter cases are accepted, although appendHexByte writes only upper case; -1 marks a unit
// that is no hex digit.
int32_t hexValue(uint32_t c) {
    if (c >= '0' && c <= '9')
        return int32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return int32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int32_t(c - 'A' + 10);
    return -1;
}

// strchr also matches the terminating zero and narrows its argument to char, hence both guards:
// without them U+0000 would be in every set, and U+012A would pass as '*' (0x2A).
bool inSet(uint32_t c, const char* set) { return c != 0 && c < 128 && std::strchr(set, int(c)) != nullptr; }
bool isAlnum(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// '%' is in neither URI set, so encoding text that is already encoded turns each '%' into "%25".
const char kUriUnreserved[] = "!'()*-._~";
const char kUriReserved[] = "#$&+,/:;=?@";

void appendHexByte(std::string& out, uint32_t b) {
    out += '%';
    out += kHexDigits[(b >> 4) & 15];
    out += kHexDigits[b & 15];
}

// The value of two hexadecimal digits at `i`, or -1.
int32_t hexByteAt(const String* s, int32_t i) {
    // Both digits must lie inside the string, so a '%' with a single digit after it at the end of
    // the text is not a group.
    if (i + 1 >= s->length())
        return -1;
    int32_t hi = hexValue(String::codeUnitAt(s, i));
    int32_t lo = hexValue(String::codeUnitAt(s, i + 1));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The switch of the calling code that gives surrogate pairs their standard
// code points in the URI functions and lets the decoder take long forms.
bool uriSurrogateSwitch(AvmCore* core) {
    const CompatibilityFlags* f = core->currentCompatibilityFlags();
    // Without flags the switch counts as on, the opposite of the default in bugzilla below.
    return !f || f->has(CompatibilityFlags::kLongUtf8Forms);
}
} // namespace

String* Toplevel::escape(String* in) {
    AvmCore* c = core();
    // A null string is treated as the text "null"; the other string members here do the same,
    // except parseInt and parseFloat, which return NaN.
    if (!in)
        in = c->knull;
    std::string out;
    out.reserve(size_t(in->length()));
    for (int32_t i = 0, n = in->length(); i < n; i++) {
        uint32_t u = String::codeUnitAt(in, i);
        if (u < 128 && (isAlnum(u) || inSet(u, "@*_+-./"))) {
            out += char(u);
        } else if (u < 256) {
            // Units below 256 take the two-digit form, so U+00E9 becomes "%E9"; higher ones take
            // four digits, so U+0416 becomes "%u0416". Surrogates are written as separate units,
            // and nothing here fails.
            appendHexByte(out, u);
        } else {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(u >> shift) & 15];
        }
    }
    return c->newStringLatin1(out.data(), int32_t(out.size()));
}

String* Toplevel::unescape(String* in) {
    AvmCore* c = core();
    if (!in)
        in = c->knull;
    // An escape sequence always shrinks to a single unit, so the input length is enough room.
    std::vector<uint16_t> out;
    out.reserve(size_t(in->length()));
    int32_t n = in->length();
    for (int32_t i = 0; i < n;) {
        uint32_t u = String::codeUnitAt(in, i);
        if (u == '%') {
            // The long form takes six units, the last at i + 5. "%u0416" gives hi = 4 and lo = 22,
            // so 4 * 256 + 22 = 1046, which is U+0416.
            if (i + 5 < n && String::codeUnitAt(in, i + 1) == 'u') {
                int32_t hi = hexByteAt(in, i + 2), lo = hexByteAt(in, i + 4);
                if (hi >= 0 && lo >= 0) {
                    out.push_back(uint16_t(hi * 256 + lo));
                    i += 6;
                    continue;
                }
            }
            int32_t b = hexByteAt(in, i + 1);
            if (b >= 0) {
                out.push_back(uint16_t(b));
                i += 3;
                continue;
            }
        }
        // A '%' that starts no valid sequence is kept as it stands and scanning resumes at the
        // next unit; unlike decodeURI, malformed input does not throw.
        out.push_back(uint16_t(u));
        i++;
    }
    return c->newStringUTF16(out.data(), int32_t(out.size()));
}

String* Toplevel::encodeURIImpl(String* in, bool component) {
    AvmCore* c = core();
    if (!in)
        in = c->knull;
    bool standardPairs = uriSurrogateSwitch(c);
    std::string out;
    out.reserve(size_t(in->length()));
    for (int32_t i = 0, n = in->length(); i < n; i++) {
        uint32_t u = String::codeUnitAt(in, i);
        // Only the non-component form leaves the reserved characters alone: "a/b" stays as it is
        // in encodeURI and becomes "a%2Fb" in encodeURIComponent.
        if (u < 128 && (isAlnum(u) || inSet(u, kUriUnreserved) || (!component && inSet(u, kUriReserved)))) {
            out += char(u);
            continue;
        }
        uint32_t cp = u;
        // A low surrogate met here has no high one before it, since a valid pair is consumed whole
        // below.
        bool bad = u >= 0xDC00 && u <= 0xDFFF;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // At the end of the text the missing partner reads as 0, which fails the range check
            // like any other wrong unit.
            uint32_t low = i + 1 < n ? String::codeUnitAt(in, i + 1) : 0;
            bad = low < 0xDC00 || low > 0xDFFF;
            if (!bad) {
                // With the switch on, D83D DE00 gives 0x10000 + 61 * 1024 + 512 = 0x1F600. The
                // other formula gives different numbers, up to 0x40EFC00, far above the Unicode
                // range, which is why the buffer below holds six bytes rather than four.
                cp = standardPairs ? 0x10000 + (u - 0xD800) * 1024 + (low - 0xDC00)
                                   : (u - 0xD800) * 1024 + (low - 0xDC00) * 65536;
                i++;
            }
        }
        if (bad)
            throwURIError(1052, c->newConstantStringLatin1(component ? "encodeURIComponent" : "encodeURI"));
        uint8_t bytes[6];
        int32_t len = UnicodeUtils::Utf8Encode(int32_t(cp), bytes);
        for (int32_t k = 0; k < len; k++)
            appendHexByte(out, bytes[k]);
    }
    return c->newStringLatin1(out.data(), int32_t(out.size()));
}

String* Toplevel::decodeURIImpl(String* in, bool component) {
    AvmCore* c = core();
    if (!in)
        in = c->knull;
    bool longForms = uriSurrogateSwitch(c);
    // The throw does not return, so code after a failed check may rely on the condition having
    // held.
    auto fail = [&]() {
        throwURIError(1052, c->newConstantStringLatin1(component ? "decodeURIComponent" : "decodeURI"));
    };
    std::vector<uint16_t> out;
    out.reserve(size_t(in->length()));
    int32_t n = in->length();
    for (int32_t i = 0; i < n;) {
        uint32_t u = String::codeUnitAt(in, i);
        if (u != '%') {
            out.push_back(uint16_t(u));
            i++;
            continue;
        }
        int32_t start = i;
        int32_t b = hexByteAt(in, i + 1);
        if (b < 0)
            fail();
        i += 3;
        if (b < 0x80) {
            // decodeURI copies an encoded reserved character through unchanged, including the case
            // of its digits: "%2f" stays "%2f", while decodeURIComponent yields "/". Decoding it
            // would change how the URI splits into parts.
            if (!component && inSet(uint32_t(b), kUriReserved)) {
                for (int32_t k = start; k < i; k++)
                    out.push_back(uint16_t(String::codeUnitAt(in, k)));
            } else {
                out.push_back(uint16_t(b));
            }
            continue;
        }
        // A continuation byte cannot start a sequence.
        if ((b & 0xC0) == 0x80)
            fail();
        int32_t len = 0;
        // The leading one bits of the first byte give the sequence length: 0xE2 is 11100010, so
        // three bytes.
        while (len < 8 && (b & (0x80 >> len)))
            len++;
        if (len < 2 || len > 4)
            fail();
        uint8_t bytes[4] = {uint8_t(b)};
        for (int32_t k = 1; k < len; k++) {
            // Each continuation byte needs its own percent group; a raw character or the end of
            // the text in its place is an error.
            int32_t cb = i < n && String::codeUnitAt(in, i) == '%' ? hexByteAt(in, i + 1) : -1;
            if (cb < 0 || (cb & 0xC0) != 0x80)
                fail();
            bytes[k] = uint8_t(cb);
            i += 3;
        }
        uint32_t cp = 0;
        // The decoder must consume exactly the bytes gathered; the switch decides whether it takes
        // long forms.
        if (UnicodeUtils::Utf8Decode(bytes, len, cp, longForms) != len || cp > 0x10FFFF)
            fail();
        if (cp > 0xFFFF) {
            // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back(uint16_t(0xD800 + (cp >> 10)));
            out.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(uint16_t(cp));
        }
    }
    return c->newStringUTF16(out.data(), int32_t(out.size()));
}

String* Toplevel::encodeURI(String* uri) { return encodeURIImpl(uri, false); }
String* Toplevel::encodeURIComponent(String* uri) { return encodeURIImpl(uri, true); }
String* Toplevel::decodeURI(String* uri) { return decodeURIImpl(uri, false); }
String* Toplevel::decodeURIComponent(String* uri) { return decodeURIImpl(uri, true); }

bool Toplevel::isNaN(double n) { return std::isnan(n); }
bool Toplevel::isFinite(double n) { return std::isfinite(n); }

double Toplevel::parseInt(String* in, int32_t radix) {
    if (!in)
        return std::nan("");
    return MathUtils::parseInt(in, radix, false);
}

double Toplevel::parseFloat(String* in) {
    double v;
    // The decimal grammar reads blank text as 0; parseFloat finds no number there.
    if (!in || MathUtils::skipSpaces(in, 0) >= in->length() || !MathUtils::convertStringToDouble(in, v, false))
        return std::nan("");
    return v;
}

bool Toplevel::isXMLName(Atom value) { return AvmCore::isXMLName(value); }

bool Toplevel::bugzilla(int32_t n) {
    const CompatibilityFlags* f = core()->currentCompatibilityFlags();
    // No flags, or a number not listed below, reports false.
    if (!f)
        return false;
    switch (n) {
    case 504525:
        return f->has(CompatibilityFlags::kBugzilla504525);
    case 574600:
        return f->has(CompatibilityFlags::kBugzilla574600);
    case 661330:
        return f->has(CompatibilityFlags::kBugzilla661330);
    default:
        return false;
    }
}

// ---- Native entries ----------------------------------------------------------------

String* escape(MethodEnv* env, String* s) { return env->toplevel()->escape(s); }
// Null goes through unchanged here, because the member itself replaces it.
String* unescape(MethodEnv* env, String* s) { return env->toplevel()->unescape(s); }
String* encodeURI(MethodEnv* env, String* uri) { return env->toplevel()->encodeURI(uri); }
String* encodeURIComponent(MethodEnv* env, String* uri) { return env->toplevel()->encodeURIComponent(uri); }
String* decodeURI(MethodEnv* env, String* uri) { return env->toplevel()->decodeURI(uri); }
String* decodeURIComponent(MethodEnv* env, String* uri) { return env->toplevel()->decodeURIComponent(uri); }
bool isNaN(MethodEnv*, double n) { return Toplevel::isNaN(n); }
bool isFinite(MethodEnv*, double n) { return Toplevel::isFinite(n); }
// A null string argument reads as "null", as in the other global functions.
double parseInt(MethodEnv* env, String* s, int32_t radix) {
    return Toplevel::parseInt(s ? s : env->core()->knull, radix);
}
double parseFloat(MethodEnv* env, String* s) { return Toplevel::parseFloat(s ? s : env->core()->knull); }
bool isXMLName(MethodEnv* env, Atom value) { return env->toplevel()->isXMLName(value); }
bool bugzilla(MethodEnv* env, int32_t n) { return env->toplevel()->bugzilla(n); }
void registerClassAlias(MethodEnv* env, String* aliasName, ClassClosure* classObject) {
    env->toplevel()->registerClassAlias(aliasName, classObject);
}
ClassClosure* getClassByAlias(MethodEnv* env, String* aliasName) {
    return env->toplevel()->getClassByAlias(aliasName);
}

} // namespace skarvel

// The free functions of old content: native class 100 (escape, unescape,
// parseInt, parseFloat, the debugger trace, XML escaping), class 3 (the
// conversion functions and the radix text of a number), class 102 (ASCII
// case of text), class 1 (member flag changes) and the two functions that
// make function objects for native numbers (ASnative, ASconstructor).
//
// The system code page of this host is the single-byte Latin-1 page: old
// content's text maps units below 256 to one byte each.

#include <cmath>
#include <limits>
#include <string>

#include "avm1/ScriptRuntime.h"
#include "gc/SystemAlloc.h"
#include "player/kit/NumberToString.h"

namespace avm1 {

namespace {

// These numbers are the selectors that script can also pass to ASnative with class 100, so
// reordering the names would change which function such content gets.
enum GlobalSelector { Escape = 0, Unescape, ParseInt, ParseFloat, DebugTrace, XmlEscape };

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Used for the blanks before an integer; other white space, such as a form feed or a no-break
// space, ends the parse.
bool isBlank(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// The 99 for a non-digit lies above the largest radix, 36, so callers need just one comparison
// with the radix to reject both letters out of range and other characters.
int digitValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// The bytes a text has in the form escape and unescape work on: UTF-8 from
// SWF 6 unless the code-page option is on, else the code page.
std::string textBytes(ScriptRuntime& rt, const std::u16string& t) {
    if (rt.contentVersion() >= 6 && !rt.useCodepage) return utf8(t);
    std::string out;
    for (char16_t c : t) out.push_back(c < 256 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string bytesText(ScriptRuntime& rt, const std::string& b) {
    if (rt.contentVersion() >= 6) return utf16(b);
    std::u16string out;
    // The cast to unsigned char stops sign extension: byte E9 must become unit 00E9, not FFE9.
    for (char c : b) out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Works on bytes, not characters, so one character can give several escapes: U+00E9 becomes %C3%A9
// as UTF-8 and %E9 in the code page. Everything but ASCII letters and digits is escaped, a space
// as %20.
std::u16string escapeText(ScriptRuntime& rt, const std::u16string& t) {
    static const char hex[] = "0123456789ABCDEF";
    std::u16string out;
    for (unsigned char b : textBytes(rt, t)) {
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
            out.push_back(b);
        } else {
            out.push_back('%');
            out.push_back(static_cast<char16_t>(hex[b >> 4]));
            out.push_back(static_cast<char16_t>(hex[b & 15]));
        }
    }
    return out;
}

// Decoded bytes are gathered first and turned into text at the end, because one UTF-8 character
// may be spread over several escapes.
std::u16string unescapeText(ScriptRuntime& rt, const std::u16string& t) {
    std::string bytes;
    const std::string in = textBytes(rt, t);
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            // A percent sign counts as an escape when two hex digits follow within the text;
            // otherwise it is kept as it stands, as in a final "%4". For "%41" the byte is 4 * 16
            // + 1 = 65, the letter A.
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < in.size() && digitValue(static_cast<unsigned char>(in[i + 1])) < 16 &&
                   digitValue(static_cast<unsigned char>(in[i + 2])) < 16) {
            bytes.push_back(static_cast<char>(digitValue(static_cast<unsigned char>(in[i + 1])) * 16 +
                                              digitValue(static_cast<unsigned char>(in[i + 2]))));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    // A decoded zero byte ends the text, as for every C-string result.
    if (size_t z = bytes.find('\0'); z != std::string::npos) bytes.resize(z);
    return bytesText(rt, bytes);
}


// An unusable radix falls back to 10 here, whereas parseIntegerToNumber answers NaN for one.
int32_t radixArgument(ScriptRuntime& rt, ScriptAtom v) {
    int32_t r = rt.toInt32(v);
    return r < 2 || r > 36 ? 10 : r;
}

void dispatchGlobal(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // Without an argument the result stays as the call was set up. The text is then converted once
    // for all selectors, before the switch.
    if (c.argc() < 1) return;
    const std::u16string text = rt.toString16(c.arg(0));
    switch (c.selector) {
    case Escape: c.result = rt.string(escapeText(rt, text)); break;
    case Unescape: c.result = rt.string(unescapeText(rt, text)); break;
    case ParseInt: {
        int32_t radix = 10;
        size_t start = 0;
        // The form of the text chooses the radix when script gives none: "0x1F" is read as hex 31,
        // "017" as octal 15, and "09", which has a digit beyond 7, as decimal 9. With a radix
        // argument the octal form is not considered.
        if (c.argc() >= 2) {
            radix = rt.toInt32(c.arg(1));
            if (hasHexPrefix(text)) start = 2;
        } else if (hasHexPrefix(text)) {
            radix = 16;
            start = 2;
        } else if (isOctalForm(text)) {
            radix = 8;
        }
        c.result = rt.number(parseIntegerToNumber(std::u16string_view(text).substr(std::min(start, text.size())), radix));
        break;
    }
    case ParseFloat: {
        double d;
        c.result = rt.number(parseNumberText(utf8(text), d, false) ? d : kNaN);
        break;
    }
    case DebugTrace: break; // goes to a connected debugger only
    case XmlEscape: c.result = rt.string(xmlEscapeText(text)); break;
    default: break;
    }
}

void dispatchConversion(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // Selector 4 works on the this value and may come without arguments, so it has to be handled
    // before the test for exactly one argument below.
    if (c.selector == 4) {
        const int32_t radix = c.argc() >= 1 ? radixArgument(rt, c.arg(0)) : 10;
        const double d = rt.toNumber(c.thisValue);
        if (radix == 10) {
            c.result = rt.string(numberText16(d));
        } else {
            // The fraction is dropped before the conversion, so 255.9 is written as 255 in the
            // requested radix; radix 10 takes the other branch and keeps it.
            char* s = coreplayer::intToStringRadix(doubleToInt32(std::trunc(d)), radix);
            c.result = rt.string(std::string_view(s ? s : ""));
            // The digits come from the system allocator and belong to this function, so they are
            // released here, after the result string has been made from them.
            QzGC::systemFreeIfNotNull(s);
        }
        return;
    }
    if (c.argc() != 1) return;
    ScriptAtom a = c.arg(0);
    switch (c.selector) {
    case 0: c.result = rt.string(rt.toString16(a)); break;
    case 1: c.result = rt.number(rt.toNumber(a)); break;
    case 2: c.result = ScriptAtom::boolean(rt.toBoolean(a)); break;
    case 3: c.result = rt.objectValue(rt.toScriptObject(a)); break;
    default: break;
    }
}

// Selector 0 gives upper case, any other lower case. The two ASCII alphabets lie 32 apart, so 'a'
// (97) becomes 'A' (65).
void dispatchTextCase(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    std::u16string t = rt.toString16(c.thisValue);
    if (t.empty()) return;
    const bool upper = c.selector == 0;
    // Only ASCII letters change; units of multi-byte or double-byte
    // characters are all at or above 128.
    for (char16_t& ch : t) {
        if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char16_t>(ch - 32);
        else if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char16_t>(ch + 32);
    }
    c.result = rt.string(t);
}

// Clearing comes first, so a bit named in both masks ends up set: flags 7 with set 1 and clear 3
// give 5.
void applyFlags(ScriptVariable& v, uint16_t set, uint16_t clear) {
    v.flags = static_cast<uint16_t>((v.flags & ~clear) | set);
}

// Takes the object, the member names, the bits to set and, optionally, the bits to clear. Both
// masks are cut to 16 bits, the width of a member's flags.
void dispatchPropFlags(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* o = c.arg(0).object();
    if (c.argc() < 3 || !o) return;
    const uint16_t set = static_cast<uint16_t>(rt.toInt32(c.arg(2)));
    const uint16_t clear = static_cast<uint16_t>(c.argc() >= 4 ? rt.toInt32(c.arg(3)) : 0);
    if (!set && !clear) {
        o->setLength(0);
        return;
    }
    // Null in place of the names means all members of the object.
    if (c.arg(1).isNull()) {
        o->forEachMember([&](ScriptVariable& v) { applyFlags(v, set, clear); });
        return;
    }
    // The names come as one comma-separated text. Empty pieces and names the object lookup doesn't
    // find are passed over, so no member is created here.
    forEachCommaPiece(rt.toString16(c.arg(1)), [&](const std::u16string& piece) {
        if (!piece.empty())
            if (ScriptVariable* v = o->findVariable(rt.intern(piece))) applyFlags(*v, set, clear);
    });
}

uint32_t toUint32Clamped(ScriptRuntime& rt, ScriptAtom v) {
    double d = rt.toNumber(v);
    // Written as a negated test so that NaN, too, gives 0, along with negative numbers. Large
    // values stop at the uint32 maximum, since casting them would be undefined.
    if (!(d > 0)) return 0;
    return d >= 4294967295.0 ? 0xffffffffu : static_cast<uint32_t>(d);
}

// ASnative and ASconstructor: a function object for (class, method).
ScriptAtom makeNative(ScriptRuntime& rt, std::span<const ScriptAtom> args, bool constructor) {
    if (args.size() != 2) return ScriptAtom::undefined();
    const uint32_t cls = toUint32Clamped(rt, args[0]), method = toUint32Clamped(rt, args[1]);
    // The range is checked while the values are still unsigned: 3000000000 is refused here instead
    // of turning negative in the casts to int. An unregistered class gives undefined, but the
    // method number is not checked against the class.
    if (cls > INT32_MAX || method > INT32_MAX || !rt.hasNativeClass(static_cast<int>(cls)))
        return ScriptAtom::undefined();
    ScriptObject* fn = rt.newNativeFunction(static_cast<int>(cls), static_cast<int>(method));
    // A constructor also needs a prototype object. The two refer to each other through members
    // that are hidden from enumeration and can't be deleted.
    if (constructor) {
        ScriptObject* proto = rt.newObject();
        const uint16_t fixed = VarFlags::DontEnum | VarFlags::DontDelete;
        proto->setMember(rt.nConstructor, rt.objectValue(fn), fixed);
        fn->setMember(rt.nPrototype, rt.objectValue(proto), fixed);
    }
    return rt.objectValue(fn);
}

} // namespace

std::u16string xmlEscapeText(std::u16string_view t) {
    // Text without special characters is returned unchanged, without building it piece by piece.
    if (t.find_first_of(u"\"&'<>") == std::u16string_view::npos) return std::u16string(t);
    std::u16string out;
    out.reserve(t.size() + t.size() / 2);
    for (char16_t c : t) {
        switch (c) {
        case '"': out += u"&quot;"; break;
        // Existing entities are not recognised, so "&lt;" comes out as "&amp;lt;".
        case '&': out += u"&amp;"; break;
        case '\'': out += u"&apos;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Looks past one sign. The prefix alone is enough: "0x" matches, and parseInt then finds no digits
// and gives NaN.
bool hasHexPrefix(std::u16string_view t) {
    size_t s = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    return t.size() >= s + 2 && t[s] == '0' && (t[s + 1] == 'x' || t[s + 1] == 'X');
}

// All characters after the sign must be octal digits, the first of them 0. "0" and "-017" match;
// "08" and "017px" don't and are read as decimal.
bool isOctalForm(std::u16string_view t) {
    size_t s = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (t.size() <= s || t[s] != '0') return false;
    for (size_t i = s + 1; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '7') return false;
    return true;
}

// Reads blanks, one sign and then digits up to the first character that isn't a digit of the
// radix, so "  -12px" gives -12 in radix 10. The value grows as a double: long input can't
// overflow an integer but loses exactness above 2 to the power 53.
double parseIntegerToNumber(std::u16string_view t, int32_t radix) {
    if (radix < 2 || radix > 36) return kNaN;
    size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    double v = 0;
    size_t start = i;
    while (i < t.size() && digitValue(t[i]) < radix) v = v * radix + digitValue(t[i++]);
    // No digits is NaN rather than 0, so that script can tell "abc" from "0".
    if (i == start) return kNaN;
    return neg ? -v : v;
}

void installGlobalNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kGlobalFunctionNatives, dispatchGlobal);
    rt.registerNativeClass(kConversionNatives, dispatchConversion);
    rt.registerNativeClass(kTextCaseNatives, dispatchTextCase);
    rt.registerNativeClass(kPropFlagsNatives, dispatchPropFlags);
    // The native classes are registered even without a global object; just the named functions
    // depend on it. The conversion and text case classes get no global name here, but ASnative can
    // reach them by number.
    if (!rt.global) return;
    struct Fn { const char* name; int cls; int selector; };
    const Fn fns[] = {{"escape", kGlobalFunctionNatives, Escape}, {"unescape", kGlobalFunctionNatives, Unescape},
                      {"parseInt", kGlobalFunctionNatives, ParseInt},
                      {"parseFloat", kGlobalFunctionNatives, ParseFloat},
                      {"ASSetPropFlags", kPropFlagsNatives, 0}};
    for (const Fn& f : fns)
        rt.setMember(rt.global, f.name, rt.objectValue(rt.newNativeFunction(f.cls, f.selector)), VarFlags::DontEnum);
    // One function body serves both names. The flag is captured by value because the function
    // objects outlive the loop variable.
    for (bool constructor : {false, true})
        rt.setMember(rt.global, constructor ? "ASconstructor" : "ASnative",
                     rt.objectValue(rt.newHostFunction([constructor](ScriptRuntime& r, ScriptAtom,
                                                                     std::span<const ScriptAtom> a) {
                         return makeNative(r, a, constructor);
                     })),
                     VarFlags::DontEnum);
}

} // namespace avm1

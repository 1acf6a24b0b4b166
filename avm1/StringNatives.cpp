// Native class 251: the String constructor, its instance methods and
// fromCharCode. Every method but the constructor works on this converted to
// text, so primitives and String objects are served alike; positions count
// UTF-16 code units.

#include <algorithm>
#include <limits>
#include <string>

#include "avm1/ScriptRuntime.h"
#include "player/kit/StringRep16.h"

namespace avm1 {

namespace {

// Serves the String class through one dispatcher that picks the work by selector, the enum values
// being the numbers the installer binds to the script names. fromCharCode and the constructor are
// handled first, since they do not read this as text; the other selectors convert this once and
// pass the text to helpers that write c.result. A helper that returns early leaves the result
// untouched. The content version and the legacy mark of a string change some answers, mainly in
// split, fromCharCode and charCodeAt. FromCharCode must stay the last value because the dispatcher
// uses it as the upper bound.
enum Selector {
    Construct = 0, ValueOf, ToString, ToUpperCase, ToLowerCase, CharAt, CharCodeAt, Concat, IndexOf,
    LastIndexOf, Slice, Substring, Split, Substr, FromCharCode
};

// Maps unit by unit, so the length never changes and a letter whose other case needs several units
// cannot expand. ASCII is done by the fixed distance of 32, the rest through the Unicode helpers.
std::u16string caseMapped(std::u16string s, bool upper) {
    for (char16_t& c : s) {
        if (c < 128) {
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 32);
            else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
        } else {
            c = upper ? coreplayer::unicodeToUpper(c) : coreplayer::unicodeToLower(c);
        }
    }
    return s;
}

// A missing argument counts as position 0.
int32_t position(NativeCall& c) { return c.argc() >= 1 ? c.rt.toInt32(c.arg(0)) : 0; }

// Both directions test candidate starts from 0 to lastStart, the last place where the searched
// text still fits. In "banana" the last "an" is sought from 6 - 2 = 4 downwards and found at 3;
// with a start of 2 it is found at 1. A searched text longer than s makes lastStart negative, so
// neither loop runs and the answer is -1.
void indexOf(NativeCall& c, const std::u16string& s, bool last) {
    if (c.argc() < 1) return;
    const std::u16string t = c.rt.toString16(c.arg(0));
    const int64_t lastStart = static_cast<int64_t>(s.size()) - static_cast<int64_t>(t.size());
    int64_t start = last ? lastStart : 0;
    if (c.argc() >= 2 && !c.arg(1).isUndefined()) start = c.rt.toInt32(c.arg(1));
    int64_t found = -1;
    // Needs i between 0 and the length, as compare throws for a start beyond the end; the bounds
    // of both loops guarantee it.
    auto matches = [&](int64_t i) { return s.compare(static_cast<size_t>(i), t.size(), t) == 0; };
    if (!last) {
        for (int64_t i = std::max<int64_t>(start, 0); i <= lastStart; ++i)
            if (matches(i)) {
                found = i;
                break;
            }
    } else {
        for (int64_t i = std::min(start, lastStart); i >= 0; --i)
            if (matches(i)) {
                found = i;
                break;
            }
    }
    c.result = c.rt.number(static_cast<double>(found));
}

// Shared by slice, substring and substr, which differ only in how the second argument is read and
// how the bounds are clamped. A second argument that is missing or undefined counts as the text
// length.
void range(NativeCall& c, const std::u16string& s, int selector) {
    if (c.argc() < 1) return;
    const int32_t len = static_cast<int32_t>(s.size());
    int32_t start = c.rt.toInt32(c.arg(0));
    int32_t second = c.argc() >= 2 && !c.arg(1).isUndefined() ? c.rt.toInt32(c.arg(1)) : len;
    int32_t end = second;
    if (selector == Substring) {
        clampSubstringRange(start, end, len);
    } else {
        if (selector == Substr) {
            // For substr the second argument is a count, and a negative start counts from the end:
            // on "abcdef", substr(-2, 1) starts at 4, ends at 5 and gives "e". The sum is made in
            // 64 bits because a large count would overflow 32.
            if (start < 0) start = std::max(start + len, 0);
            end = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(start) + second, INT32_MIN, INT32_MAX));
        }
        clampSliceRange(start, end, len);
    }
    // Relies on the clamping for 0 <= start <= end <= len: substr throws for a start past the end,
    // and a negative difference would turn into a huge count.
    c.result = c.rt.string(std::u16string_view(s).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// Has two rule sets. Legacy rules hold when a timeline is calling and the content is version 5 or
// below: a missing separator means a comma, and only a separator of one unit can match. Otherwise
// a missing separator gives the whole text as one piece, and separators of any length match.
void split(NativeCall& c, const std::u16string& s) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* out = rt.newArray();
    // Set before any piece is added, so that each early return below still answers the array.
    c.result = rt.objectValue(out);
    const bool legacy = rt.callingTimeline && rt.contentVersion() <= 5;
    const bool hasSep = c.argc() >= 1 && !c.arg(0).isUndefined();
    std::u16string sep;
    if (!legacy) {
        if (s.empty()) {
            // An empty text gives one empty piece, except with an empty separator, which gives no
            // pieces.
            if (!(hasSep && rt.toString16(c.arg(0)).empty())) out->pushElement(rt.string(u""));
            return;
        }
        if (!hasSep) {
            out->pushElement(rt.string(s));
            return;
        }
        sep = rt.toString16(c.arg(0));
    } else {
        if (c.argc() >= 1 && rt.toString16(c.arg(0)).empty()) {
            out->pushElement(rt.string(s));
            return;
        }
        sep = hasSep ? rt.toString16(c.arg(0)) : u",";
    }
    const bool limited = c.argc() >= 2 && !c.arg(1).isUndefined();
    const int64_t limit = limited ? rt.toInt32(c.arg(1)) : 0;
    // Tested before each step, so pieces past the limit are dropped, not joined to the last:
    // "a,b,c" with limit 2 gives "a" and "b". A limit of zero or less gives an empty array. The
    // early returns above do not consult it.
    auto full = [&] { return limited && out->arrayLength() >= limit; };
    std::u16string_view view(s);
    size_t p = 0;
    // Runs one step past the last unit, where the remaining piece is added. For "a," the comma
    // adds "a" and moves p to 2, and the final step adds the empty piece after it.
    for (size_t i = 0; i <= s.size();) {
        if (full()) return;
        if (!legacy && sep.empty()) {
            // An empty separator gives one piece per UTF-16 unit; the step at the end of the text
            // adds nothing.
            if (i < s.size()) out->pushElement(rt.string(view.substr(i, 1)));
            ++i;
            continue;
        }
        if (i == s.size()) {
            out->pushElement(rt.string(view.substr(p, i - p)));
            break;
        }
        if (legacy) {
            // A longer separator never matches here, so the whole text comes out as one piece.
            if (sep.size() == 1 && s[i] == sep[0]) {
                out->pushElement(rt.string(view.substr(p, i - p)));
                p = i + 1;
            }
            ++i;
        } else if (view.substr(i, sep.size()) == sep) {
            out->pushElement(rt.string(view.substr(p, i - p)));
            p = i + sep.size();
            i += sep.size();
        } else {
            ++i;
        }
    }
}

void fromCharCode(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    std::u16string units;
    for (ScriptAtom a : c.args) {
        // Keeps the low 16 bits, so 65601 gives 65, an "A". A unit of zero ends the text, and
        // later arguments are not converted.
        char16_t u = static_cast<char16_t>(static_cast<uint32_t>(rt.toInt32(a)) & 0xffff);
        if (!u) break;
        units.push_back(u);
    }
    if (rt.contentVersion() > 5) {
        c.result = rt.string(units);
        return;
    }
    // Old content builds bytes, a wide unit giving its high and low byte, and
    // reads them back in the single-byte system code page.
    std::u16string bytes;
    for (char16_t u : units) {
        if (u >= 256) {
            bytes.push_back(static_cast<char16_t>(u >> 8));
            // A zero low byte ends the text just as a zero unit does: 0x4100 followed by 0x42
            // gives only "A", while 0x4142 gives "AB".
            if (!(u & 0xff)) break;
            bytes.push_back(static_cast<char16_t>(u & 0xff));
        } else {
            bytes.push_back(u);
        }
    }
    c.result = rt.string(bytes); // legacy-marked below SWF 6
}

void dispatchString(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == FromCharCode) {
        fromCharCode(c);
        return;
    }
    if (c.selector == Construct) {
        std::u16string s = c.argc() >= 1 ? rt.toString16(c.arg(0)) : std::u16string();
        // Called as a plain function, String only converts and answers a primitive; with new it
        // turns the fresh object into a String holding that primitive and a length member.
        if (!c.constructing) {
            c.result = rt.string(s);
            return;
        }
        ScriptObject* o = c.thisValue.object();
        if (!o) return;
        o->setKind(ObjectKind::String);
        o->setPrimitive(rt.string(s));
        o->setMember(rt.nLength, rt.integer(static_cast<int32_t>(s.size())),
                     VarFlags::DontEnum | VarFlags::DontDelete);
        return;
    }
    if (c.selector < 0 || c.selector > FromCharCode) return;
    if (c.selector == ToString) {
        ScriptObject* o = c.thisValue.object();
        // toString refuses an object that is not a String and leaves the result untouched, while
        // valueOf converts any receiver. Primitives pass both.
        if (o && o->kind() != ObjectKind::String) return;
    }
    const ScriptAtom self = c.thisValue;
    const std::u16string s = rt.toString16(self);
    const int32_t len = static_cast<int32_t>(s.size());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    switch (c.selector) {
    case ValueOf:
    case ToString: c.result = rt.string(s); break;
    case ToUpperCase: c.result = rt.string(caseMapped(s, true)); break;
    case ToLowerCase: c.result = rt.string(caseMapped(s, false)); break;
    case CharAt: {
        int32_t i = position(c);
        c.result = rt.string(i >= 0 && i < len ? std::u16string(1, s[static_cast<size_t>(i)]) : std::u16string());
        break;
    }
    case CharCodeAt: {
        int32_t i = position(c);
        // Finds the string itself, direct or inside a String object, because the converted copy in
        // s does not carry the receiver's legacy mark.
        const ScriptString* text = self.string();
        if (!text)
            if (ScriptObject* o = self.object()) text = o->primitive().string();
        // A receiver that is no text is converted now, under the content's
        // version, and so marked as any text made now is.
        const bool legacyText = text ? text->legacy : rt.contentVersion() < 6;
        // The order of these tests matters. An empty text is judged by the content version, a
        // negative position is always NaN, and a position past the end of other text is judged by
        // the legacy mark: position 5 of "ab" gives 0 for legacy text and NaN otherwise.
        if (s.empty() && i >= 0) c.result = rt.number(rt.contentVersion() <= 5 ? 0 : nan);
        else if (i < 0) c.result = rt.number(nan);
        else if (i >= len) c.result = rt.number(legacyText ? 0 : nan);
        else c.result = rt.integer(s[static_cast<size_t>(i)]);
        break;
    }
    case Concat: {
        std::u16string out = s;
        for (ScriptAtom a : c.args) {
            out += rt.toString16(a);
            // Checked after each argument so the text cannot go on growing; past the limit no
            // result is set.
            if (out.size() > kMaxTextUnits) return;
        }
        c.result = rt.string(out);
        break;
    }
    case IndexOf: indexOf(c, s, false); break;
    case LastIndexOf: indexOf(c, s, true); break;
    case Slice:
    case Substring:
    case Substr: range(c, s, c.selector); break;
    case Split: split(c, s); break;
    default: break;
    }
}

} // namespace

// Leaves 0 <= start <= end <= length, given a length that is not negative. With length 6, the pair
// 4 and 1 becomes 1 to 4, and -3 and 2 becomes 0 to 2.
void clampSubstringRange(int32_t& start, int32_t& end, int32_t length) {
    if (end < 0) end = 0;
    else if (end >= length) end = length;
    if (start < 0) start = 0;
    // Must come before the swap: with length 6, a start of 9 and an end of 2 give an empty range,
    // whereas swapping first would cut from 2.
    if (start >= length) start = end = 0;
    if (end < start) std::swap(start, end);
}

void installStringNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {{"valueOf", ValueOf}, {"toString", ToString}, {"toUpperCase", ToUpperCase},
                              {"toLowerCase", ToLowerCase}, {"charAt", CharAt}, {"charCodeAt", CharCodeAt},
                              {"concat", Concat}, {"indexOf", IndexOf}, {"lastIndexOf", LastIndexOf},
                              {"slice", Slice}, {"substring", Substring}, {"split", Split}, {"substr", Substr}};
    ScriptObject* ctor = nullptr;
    rt.stringPrototype = installNativeClass(rt, kStringNatives, dispatchString, Construct, "String", methods, &ctor);
    // Placed on the constructor and not the prototype, so scripts call it as String.fromCharCode.
    rt.setMember(ctor, "fromCharCode", rt.objectValue(rt.newNativeFunction(kStringNatives, FromCharCode)),
                 VarFlags::DontEnum);
}

} // namespace avm1

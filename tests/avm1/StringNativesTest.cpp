// The String natives through the native dispatch, with the rules that
// change with the content's SWF version.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;

using avm1test::Natives;

namespace {

std::string show(Natives& n, ScriptAtom r) { return n.show(r); }

// The arguments are finished atoms made by one runtime, so a table of these serves only the test
// that owns that runtime.
struct Case {
    const char* text;
    const char* method;
    std::vector<ScriptAtom> args;
    const char* want;
};

} // namespace

TEST(StringNatives, Methods) {
    Natives n(8);
    auto i = [&](double d) { return n.num(d); };
    auto s = [&](const char* t) { return n.str(t); };
    const ScriptAtom u = ScriptAtom::undefined();
    // The three cutting methods treat reversed ends differently. substring(4, 2) swaps them and
    // gives "cd", though a start at the very end, as in (5, 2), gives "" first; slice(4, 2) does
    // not swap and gives "". A negative start counts from the end in substr, where -3 of six units
    // is 3 and two units from there are "de", but is raised to 0 in substring. Positions limit
    // where a match may begin: lastIndexOf("b", 3) passes over the b at 4 and finds the one at 1.
    const Case cases[] = {
        {"abc", "charAt", {i(1)}, "b"},
        {"abc", "charAt", {i(-1)}, ""},
        {"abc", "charAt", {i(3)}, ""},
        {"abc", "charAt", {}, "a"},
        {"abc", "charCodeAt", {i(0)}, "97"},
        {"abc", "charCodeAt", {i(3)}, "NaN"},
        {"abc", "charCodeAt", {i(-1)}, "NaN"},
        {"", "charCodeAt", {i(0)}, "NaN"},
        {"ab", "concat", {i(1), ScriptAtom::null(), u}, "ab1nullundefined"},
        {"ab", "concat", {}, "ab"},
        {"abcabc", "indexOf", {s("c")}, "2"},
        {"abcabc", "indexOf", {s("c"), i(3)}, "5"},
        {"abcabc", "indexOf", {s("c"), i(-4)}, "2"},
        {"abc", "indexOf", {s("")}, "0"},
        {"abc", "indexOf", {s(""), i(10)}, "-1"},
        {"abc", "indexOf", {s("abcd")}, "-1"},
        {"abc", "indexOf", {}, "undefined"},
        {"abcabc", "lastIndexOf", {s("b")}, "4"},
        {"abcabc", "lastIndexOf", {s("b"), i(3)}, "1"},
        {"abcabc", "lastIndexOf", {s("b"), u}, "4"},
        {"abc", "lastIndexOf", {s("")}, "3"},
        {"abcde", "substring", {i(5), i(2)}, ""},
        {"abcde", "substring", {i(4), i(2)}, "cd"},
        {"abcde", "substring", {i(-3), i(2)}, "ab"},
        {"abcde", "substring", {i(1)}, "bcde"},
        {"abcde", "substring", {}, "undefined"},
        {"abcdef", "substr", {i(-3), i(2)}, "de"},
        {"abcdef", "substr", {i(2)}, "cdef"},
        {"abcdef", "substr", {i(1), i(-1)}, ""},
        {"abcdef", "slice", {i(-3)}, "def"},
        {"abcdef", "slice", {i(1), i(-1)}, "bcde"},
        {"abcdef", "slice", {i(4), i(2)}, ""},
        {"a,b,c", "split", {s(",")}, "[a|b|c]"},
        {"a,b,c", "split", {s(","), i(2)}, "[a|b]"},
        {"a,b,c", "split", {s(","), i(0)}, "[]"},
        {"a,b,c", "split", {s("")}, "[a|,|b|,|c]"},
        {"a,b,c", "split", {}, "[a,b,c]"},
        {"a,b,c", "split", {u}, "[a,b,c]"},
        {"a::b::", "split", {s("::")}, "[a|b|]"},
        {"", "split", {s("")}, "[]"},
        {"", "split", {s(",")}, "[]"},
        {"", "split", {}, "[]"},
        {"Abc-1\xC3\xA9\xC3\x9F", "toUpperCase", {}, "ABC-1\xC3\x89\xC3\x9F"},
        {"AbC-\xC3\x89", "toLowerCase", {}, "abc-\xC3\xA9"},
        {"", "toUpperCase", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(n, n.method(n.str(c.text), c.method, c.args)), c.want) << c.text << "." << c.method;
    // "" split with a separator: one empty element, shown as "" by dump.
    ScriptAtom r = n.method(n.str(""), "split", {s(",")});
    EXPECT_EQ(r.object()->arrayLength(), 1);
}

TEST(StringNatives, VersionRules) {
    // Arguments are kept as plain numbers and a separator text, not as atoms, because each row
    // makes a runtime of its own.
    struct VCase { int version; bool timeline; const char* text; const char* method; std::vector<double> nums;
                   const char* sep; const char* want; };
    // The split rows need both conditions for the old behaviour: version 5 and a calling timeline.
    // With only one of them "a,b" stays whole when no separator is given.
    const VCase cases[] = {
        {5, false, "", "charCodeAt", {0}, nullptr, "0"},
        {6, false, "", "charCodeAt", {0}, nullptr, "NaN"},
        {5, false, "abc", "charCodeAt", {5}, nullptr, "0"},   // legacy-marked text
        {6, false, "abc", "charCodeAt", {5}, nullptr, "NaN"},
        {5, true, "a,b", "split", {}, nullptr, "[a|b]"},      // legacy mode: comma by default
        {5, true, "a::b", "split", {}, "::", "[a::b]"},       // longer separators never match
        {5, true, "abc", "split", {}, "", "[abc]"},
        {5, false, "a,b", "split", {}, nullptr, "[a,b]"},     // no calling timeline: normal mode
        {6, true, "a,b", "split", {}, nullptr, "[a,b]"},
    };
    for (const VCase& c : cases) {
        Natives n(c.version);
        int timeline = 0;
        // The address of an int is enough here: the rows depend on the pointer being set. The int
        // is declared outside the condition so that it lasts through the call.
        if (c.timeline) n.rt.callingTimeline = &timeline;
        std::vector<ScriptAtom> args;
        // A null separator passes no argument, while "" passes an empty text; the two give
        // different results in version 5.
        if (c.sep) args.push_back(n.str(c.sep));
        for (double d : c.nums) args.push_back(n.num(d));
        EXPECT_EQ(show(n, n.method(n.str(c.text), c.method, args)), c.want) << c.version << " " << c.method;
    }
    // A number as the receiver is converted under the content's version:
    // past its end old content reads 0, later content NaN.
    for (int version : {5, 6}) {
        Natives n(version);
        // The method is fetched from a string object and then called on a bare number, so the
        // conversion to "12" happens inside the native. Index 5 lies past its two units.
        ScriptAtom charCodeAt = n.rt.getMember(n.rt.toScriptObject(n.str("")), "charCodeAt");
        const ScriptAtom past[1] = {n.num(5)};
        EXPECT_EQ(show(n, n.rt.call(charCodeAt, n.num(12), past)), version == 5 ? "0" : "NaN") << version;
    }
}

TEST(StringNatives, ConstructorAndFromCharCode) {
    Natives n(8);
    ScriptAtom ctor = n.global("String");
    const ScriptAtom five[1] = {n.num(5)};
    EXPECT_EQ(n.rt.toUtf8(n.rt.call(ctor, ScriptAtom::undefined(), five)), "5");
    // The same argument gives plain text when String is called, as above, and an object of kind
    // String when it is constructed. That object has a length of its own and works as a receiver
    // for the string methods.
    ScriptAtom obj = n.rt.construct(ctor, five);
    ASSERT_TRUE(obj.isObject());
    EXPECT_EQ(obj.object()->kind(), ObjectKind::String);
    EXPECT_EQ(n.rt.toInt32(n.rt.getMember(obj.object(), "length")), 1);
    EXPECT_EQ(n.rt.toUtf8(n.method(obj, "toString")), "5");
    EXPECT_EQ(n.rt.toUtf8(n.method(obj, "concat", {n.str("x")})), "5x");
    // toString refuses objects of other kinds; valueOf converts them.
    ScriptAtom plain = n.rt.objectValue(n.rt.newObject());
    ScriptAtom toString = n.rt.getMember(n.rt.stringPrototype, "toString");
    EXPECT_TRUE(n.rt.call(toString, plain, {}).isUndefined());
    ScriptAtom valueOf = n.rt.getMember(n.rt.stringPrototype, "valueOf");
    EXPECT_EQ(n.rt.toUtf8(n.rt.call(valueOf, plain, {})), "[object Object]");
    // An object whose toString converts itself again ends instead of recursing.
    n.rt.setMember(plain.object(), "toString", valueOf);
    EXPECT_EQ(n.rt.toUtf8(n.rt.call(valueOf, plain, {})), "[type Object]");

    struct FCase { int version; std::vector<double> codes; std::u16string want; };
    // From version 6 a zero code ends the text, so 72, 0, 73 gives "H". Codes keep their low 16
    // bits: 65536 + 66 becomes 66, "B". In version 5 a code above one byte is split with the high
    // byte first, so 0x4142 gives 0x41 and 0x42, "AB".
    const FCase cases[] = {
        {6, {72, 0, 73}, u"H"},
        {6, {72, 0x263A}, u"H\u263A"},
        {6, {65536 + 66}, u"B"},                 // truncated to 16 bits
        {5, {72, 0x4142}, u"HAB"},               // a wide unit gives two bytes
        {5, {}, u""},
    };
    for (const FCase& c : cases) {
        Natives v(c.version);
        std::vector<ScriptAtom> args;
        for (double d : c.codes) args.push_back(v.num(d));
        // fromCharCode is a member of the constructor itself and needs no receiver, so undefined
        // is passed.
        ScriptAtom r = v.rt.call(v.rt.getMember(v.global("String").object(), "fromCharCode"), ScriptAtom::undefined(), args);
        // Compared as UTF-16 units, so each expected code is checked as it stands, without a
        // conversion to UTF-8 in between.
        EXPECT_EQ(v.rt.toString16(r), c.want) << c.version;
    }
}

// The style-sheet natives through the native dispatch: CSS parsing by
// version, font-family mapping, colours and the refresh through the player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/PlayerHost.h"
#include "avm1/StyleSheetNatives.h"

using namespace avm1;

namespace {

// A runtime of one SWF version with the style-sheet natives installed. The tests reach each native
// by its selector number instead of through a script class, so the numbers passed to call are the
// interface under test.
struct Sheets : avm1test::Natives {
    explicit Sheets(int version) : Natives(version) { installStyleSheetNatives(rt); }
    // Wraps the selector in a new native function on each call. An undefined self, passed or
    // defaulted, is replaced by a fresh plain object, so a test names a receiver only when it
    // matters.
    ScriptAtom call(int selector, std::vector<ScriptAtom> args, ScriptAtom self = ScriptAtom::undefined()) {
        if (self.isUndefined()) self = rt.objectValue(rt.newObject());
        return rt.call(rt.objectValue(rt.newNativeFunction(kStyleSheetNatives, selector)), self, args);
    }
    // "sel{name=value;...}" per selector, in member order; "null" for null.
    std::string css(const char* text) {
        ScriptAtom r = call(101, {str(text)});
        // This has to come before the member walk, which needs an object. It also keeps a refused
        // text ("null") apart from one that parses to no rules ("").
        if (r.isNull()) return "null";
        std::string out;
        r.object()->forEachMember(
            [&](ScriptVariable& sel) {
                out += rt.toUtf8(rt.string(sel.name->text)) + "{";
                sel.value.object()->forEachMember(
                    [&](ScriptVariable& p) { out += rt.toUtf8(rt.string(p.name->text)) + "=" + rt.toUtf8(p.value) + ";"; },
                    true);
                out += "}";
            },
            true);
        return out;
    }
};

} // namespace

TEST(StyleSheetNatives, CssParsing) {
    // The rows pin down odd results: a blank before the colon stays in the name ("color "), and
    // one before the closing brace stays in the value ("12 "). Text may stop after a semicolon or
    // an open brace, but not inside a value. An empty rule is refused in SWF 7 and kept in SWF 8.
    // Sixteen selectors in one rule pass; seventeen refuse the whole text.
    const struct { int version; const char* text; const char* expected; } cases[] = {
        {7, "p { font-family: Arial; color: #FF0000; }", "p{fontFamily=Arial;color=#FF0000;}"},
        {7, "h1, h2 { font-size: 12 }", "h1{fontSize=12 ;}h2{fontSize=12 ;}"},
        {7, "a{x:1}\na{y:2}", "a{y=2;}"},  // a later rule replaces the selector's object
        {7, "p { color }", "null"},
        {7, "p { color : red; }", "p{color =red;}"},
        {7, "p { }", "null"},
        {8, "p { }", "p{}"},
        {8, "p { /* c */ color: red; }", "p{color=red;}"},
        {7, "p { text-align-: x; }", "p{textAlign-=x;}"},
        {7, "p { color: red", "null"},
        {7, "p { color: red;", "p{color=red;}"},
        {7, "p {", "p{}"},
        {7, "p", "null"},
        {7, "p q {}", "null"},
        {7, "/* only */  ", ""},
        {7, "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p {x:1}", "a{x=1;}b{x=1;}c{x=1;}d{x=1;}e{x=1;}f{x=1;}g{x=1;}h{x=1;}"
                                                    "i{x=1;}j{x=1;}k{x=1;}l{x=1;}m{x=1;}n{x=1;}o{x=1;}p{x=1;}"},
        {7, "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q {x:1}", "null"},
        {7, "p { color: red\n font-size: 3 }", "p{color=red;fontSize=3 ;}"},
    };
    for (const auto& c : cases) {
        // The version is fixed when the runtime is built, so each row needs its own.
        Sheets s(c.version);
        EXPECT_EQ(s.css(c.text), c.expected) << c.version << " " << c.text;
    }
    Sheets s(7);
    EXPECT_TRUE(s.call(101, {}).isNull());
}

TEST(StyleSheetNatives, FontFamiliesAndColours) {
    // Generic names are mapped in either case, and "mono" is mapped while "monospace" is not.
    // Blanks around a name go, those inside it stay, and an unclosed quote runs to the end of the
    // text.
    const struct { const char* in; const char* out; } families[] = {
        {"Verdana, sans-serif", "Verdana,_sans"},
        {"SERIF", "_serif"},
        {"mono,monospace", "_typewriter,monospace"},
        {"\"Times New\" , Arial  x", "Times New,Arial  x"},
        {"\"a\" b, c", ""},           // only blanks may follow a quoted name
        {"\"open", "open"},
        {"   ", ""},
    };
    Sheets s(7);
    for (const auto& f : families) EXPECT_EQ(s.show(s.call(102, {s.str(f.in)})), f.out) << f.in;
    EXPECT_TRUE(s.call(102, {}).isNull());
    // A value of -1 stands for an expected null. A colour needs the # and exactly six hex digits,
    // so five of these six shapes of mistake or success turn on length, prefix or digit alone.
    const struct { const char* in; double value; } colours[] = {
        {"#FF0000", 0xff0000}, {"#00ff7F", 0x00ff7f}, {"#FFF", -1}, {"FF0000", -1}, {"#FF00001", -1}, {"#GG0000", -1}};
    for (const auto& c : colours) {
        ScriptAtom r = s.call(103, {s.str(c.in)});
        if (c.value < 0) EXPECT_TRUE(r.isNull()) << c.in;
        else EXPECT_EQ(s.rt.toNumber(r), c.value) << c.in;
    }
}

TEST(StyleSheetNatives, ConstructorAndRefresh) {
    // Stands in for the player and keeps each sheet it is told about, in order.
    struct Recorder : PlayerHost {
        std::vector<ScriptObject*> restyled;
        void restyleTextFieldsUsing(ScriptObject* sheet) override { restyled.push_back(sheet); }
    } player;
    Sheets s(7);
    ScriptObject* sheet = s.rt.newObject();
    s.call(100, {}, s.rt.objectValue(sheet));  // without a player: nothing
    s.rt.player = &player;
    ScriptObject* ctor = s.rt.newNativeFunction(kStyleSheetNatives, 0);
    // Selector 0 works on the receiver it is given: the plain object made above becomes kind 23 in
    // place.
    s.rt.call(s.rt.objectValue(ctor), s.rt.objectValue(sheet), {}, true);
    EXPECT_EQ(sheet->kind(), 23);
    s.call(100, {}, s.rt.objectValue(sheet));
    s.call(99, {}, s.rt.objectValue(sheet));
    // Comparing the whole vector demands exactly one notification, so only one of selectors 100
    // and 99 reaches the host, and the earlier call without a player was not saved up for later.
    EXPECT_EQ(player.restyled, std::vector<ScriptObject*>{sheet});
}

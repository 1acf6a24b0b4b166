// TextFormat: the constructor's arguments, the properties' conversions by
// SWF version, and the formats of a real text field read and written
// through getTextFormat, setTextFormat and the default-format pair.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/TextFormatNatives.h"

using namespace avm1;

namespace {

// A runtime of one SWF version with the TextFormat natives installed. Formats are made with the
// script constructor and read through script members, so the accessors and their conversions take
// part in each check.
struct Formats : avm1test::Natives {
    explicit Formats(int version) : Natives(version) { installTextFormatNatives(rt); }
    ScriptAtom make(std::vector<ScriptAtom> args) { return rt.construct(global("TextFormat"), args); }
    // Null gets its own word because it marks a property the format does not define. Arrays, in
    // practice the tab stops, are joined with "|", so an empty array reads as "" and stays
    // distinct from "null".
    std::string read(ScriptAtom f, const char* name) {
        ScriptAtom v = rt.getMember(f.object(), name);
        if (v.isNull()) return "null";
        if (v.isObject() && v.object()->kind() == ObjectKind::Array) return dump(v);
        return show(v);
    }
};

} // namespace

TEST(TextFormatNatives, TheConstructorFillsByPosition) {
    Formats f(8);
    const ScriptAtom u = ScriptAtom::undefined();
    // The order is font, size, color, bold, italic, underline, url, target, align, left and right
    // margin, indent, leading, letterSpacing, kerning. Null and undefined both leave their
    // property unset. The font is cut at "<", the alignment is lowered, and the right margin keeps
    // its -6.
    ScriptAtom tf = f.make({f.str("Arial<b>bold"), f.num(12), f.num(0xff0000), ScriptAtom::boolean(true), ScriptAtom::null(), u,
                            f.str("http://x/"), f.str("_blank"), f.str("CENTER"), f.num(5), f.num(-6), f.num(7), f.num(8),
                            f.num(1.5), ScriptAtom::boolean(true)});
    // The core is what tells a real format from a plain object, so without it the reads below
    // would prove nothing.
    ASSERT_NE(textFormatCore(tf), nullptr);
    const struct { const char* property; const char* expected; } reads[] = {
        {"font", "Arial"}, {"size", "12"}, {"color", "16711680"}, {"bold", "true"}, {"italic", "null"},
        {"underline", "null"}, {"url", "http://x/"}, {"target", "_blank"}, {"align", "center"}, {"leftMargin", "5"},
        {"rightMargin", "-6"}, {"indent", "7"}, {"leading", "8"}, {"letterSpacing", "1.5"}, {"kerning", "true"},
        {"blockIndent", "null"}, {"tabStops", "null"}, {"bullet", "null"}, {"display", "block"},
    };
    for (const auto& r : reads) EXPECT_EQ(f.read(tf, r.property), r.expected) << r.property;
    EXPECT_TRUE(f.rt.isCallable(f.rt.getMember(tf.object(), "getTextExtent")));
    // A long name keeps 64 units; a plain call makes nothing.
    ScriptAtom longName = f.make({f.rt.string(std::u16string(80, u'x'))});
    EXPECT_EQ(f.read(longName, "font").size(), 64u);
    // The receiver is an ordinary object, and calling the constructor as a function does not turn
    // it into a format.
    EXPECT_EQ(textFormatCore(f.rt.call(f.global("TextFormat"), f.rt.objectValue(f.rt.newObject()), {})), nullptr);
}

// The accessors go onto the prototype when the first format is made, once:
// before that the prototype has none of its own, and one deleted after
// stays deleted. Kerning and letterSpacing are listed from SWF 8 on.
TEST(TextFormatNatives, PropertyListGoesOnAtFirstConstruction) {
    for (int version : {7, 8}) {
        Formats f(version);
        ScriptAtom proto = f.rt.getMember(f.global("TextFormat").object(), "prototype");
        // Asks for own members only, so a name found further up the prototype chain does not
        // count.
        auto own = [&](const char* name) { return f.rt.toBoolean(f.method(proto, "hasOwnProperty", {f.str(name)})); };
        // These checks must run before the first make, since making a format is what puts the
        // accessors on the prototype.
        EXPECT_FALSE(own("font")) << version;
        EXPECT_FALSE(own("letterSpacing")) << version;
        ScriptAtom first = f.make({f.str("Arial")});
        for (const char* name : {"font", "size", "color", "url", "target", "bold", "italic", "underline", "align",
                                 "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "tabStops", "bullet",
                                 "display"})
            EXPECT_TRUE(own(name)) << name << " in SWF " << version;
        EXPECT_EQ(own("kerning"), version >= 8) << version;
        EXPECT_EQ(own("letterSpacing"), version >= 8) << version;
        // The format itself holds no font member. The value read below comes through the
        // prototype's accessor, which is also hidden from enumeration.
        EXPECT_FALSE(f.rt.toBoolean(f.method(first, "hasOwnProperty", {f.str("font")})));
        EXPECT_FALSE(f.rt.toBoolean(f.method(proto, "isPropertyEnumerable", {f.str("font")})));
        EXPECT_EQ(f.read(first, "font"), "Arial");
        // Deleting one accessor shows whether a second construction installs the list again. It
        // does not: size stays undefined although 12 is passed, while font still works.
        proto.object()->deleteMember(f.rt.intern("size"));
        ScriptAtom second = f.make({f.str("Verdana"), f.num(12)});
        EXPECT_FALSE(own("size")) << version;
        EXPECT_EQ(f.read(second, "size"), "undefined") << version;
        EXPECT_EQ(f.read(second, "font"), "Verdana") << version;
    }
}

TEST(TextFormatNatives, PropertiesConvertByVersion) {
    // Rounding depends on the version. SWF 8 takes halves to the even number (12.5 gives 12, 13.5
    // gives 14, 2.5 gives 2), and SWF 7 cuts the fraction (13.9 gives 13). Negative left margins
    // become 0 in both, but a negative indent survives in SWF 8. Color -1 wraps to the unsigned
    // 4294967295. Display is matched by exact case and falls back to "block"; align ignores case,
    // and an unknown word leaves it unset.
    const struct {
        int version;
        const char* property;
        double number; // NaN: use the text
        const char* text;
        const char* expected;
    } cases[] = {
        {7, "leftMargin", -5, nullptr, "0"},     {8, "leftMargin", -5, nullptr, "0"},
        {8, "indent", -5, nullptr, "-5"},        {7, "indent", -5, nullptr, "0"},
        {8, "size", 12.5, nullptr, "12"},        {7, "size", 12.5, nullptr, "12"},
        {8, "size", 13.5, nullptr, "14"},        {7, "size", 13.9, nullptr, "13"},
        {8, "leading", 2.5, nullptr, "2"},       {7, "color", -1, nullptr, "4294967295"},
        {8, "display", NAN, "INLINE", "block"},  {8, "display", NAN, "inline", "inline"},
        {8, "display", NAN, "none", "none"},     {8, "align", NAN, "Justify", "justify"},
        {8, "align", NAN, "middle", "null"},     {8, "font", NAN, "A\\B", "A"},
        {8, "bold", 0, nullptr, "false"},        {8, "bullet", 1, nullptr, "true"},
        // Below SWF 8 kerning and letterSpacing are not format properties:
        // a store makes a plain member and the format is left as it was.
        {8, "letterSpacing", 0.25, nullptr, "0.25"}, {7, "letterSpacing", 0.25, nullptr, "0.25"},
        {7, "kerning", 1, nullptr, "1"}, {8, "url", NAN, "a.html", "a.html"},
    };
    for (const auto& k : cases) {
        Formats f(k.version);
        // The format has to exist before the store, because constructing it installs the accessors
        // that do the converting.
        ScriptAtom tf = f.make({});
        // The text pointer decides which value is stored; the NaN in the number column is only a
        // filler.
        f.rt.setMember(tf.object(), k.property, k.text ? f.str(k.text) : f.num(k.number));
        EXPECT_EQ(f.read(tf, k.property), k.expected) << k.property << " in SWF " << k.version;
        // In SWF 7 the value reads back from a plain member, so only the defined bits can show
        // that the format was not touched.
        if (k.version < 8)
            EXPECT_EQ(textFormatCore(tf)->defined & (TextFormatCore::kKerning | TextFormatCore::kLetterSpacing), 0u);
    }
    // null clears a property, except align, which null cannot clear.
    Formats f(8);
    ScriptAtom tf = f.make({f.str("Arial"), f.num(10)});
    // Align needs a value first, or the null store below could not be seen to leave it alone.
    f.rt.setMember(tf.object(), "align", f.str("right"));
    f.rt.setMember(tf.object(), "size", ScriptAtom::null());
    f.rt.setMember(tf.object(), "align", ScriptAtom::null());
    EXPECT_EQ(f.read(tf, "size"), "null");
    EXPECT_EQ(f.read(tf, "align"), "right");
    // Tab stops: rounded in SWF 8, emptied by an empty array.
    f.rt.setMember(tf.object(), "tabStops", f.array({f.num(10), f.num(20.6)}));
    EXPECT_EQ(f.read(tf, "tabStops"), "10|21");
    // An empty array means tab stops that are defined but have no entries, which is not the same
    // as null.
    f.rt.setMember(tf.object(), "tabStops", f.array({}));
    EXPECT_EQ(f.read(tf, "tabStops"), "");
    // Accessors refuse objects that are not text formats.
    EXPECT_TRUE(f.rt.call(f.rt.getMember(tf.object(), "size"), f.rt.objectValue(f.rt.newObject()), {}).isUndefined());
}

namespace {

// Runs the same natives against the text field "t" of a loaded movie, so formats pass through the
// field's own text and default format.
class LegacyTextFormats : public avm1test::LegacyClipsFixture {
protected:
    // Starts from an empty format and stores only the listed members. The others stay undefined,
    // which lets setTextFormat change one property and leave the rest of the text's formatting
    // alone.
    ScriptAtom format(std::vector<std::pair<const char*, ScriptAtom>> members) {
        ScriptAtom f = rt().construct(rt().getMember(rt().global, "TextFormat"), {});
        for (auto& [n, v] : members) rt().setMember(f.object(), n, v);
        return f;
    }
    std::string read(ScriptAtom f, const char* name) {
        ScriptAtom v = get(f, name);
        return v.isNull() ? "null" : text(v);
    }
};

} // namespace

TEST_F(LegacyTextFormats, FieldsReadAndTakeFormats) {
    ScriptAtom t = path("t");
    ASSERT_TRUE(t.isObject());
    ScriptAtom whole = call(t, "getTextFormat");
    ASSERT_NE(textFormatCore(whole), nullptr);
    // The font is taken from the field and not written down here; later checks compare against it
    // to show that colour and size changes leave it alone.
    const std::string font = read(whole, "font");
    EXPECT_NE(font, "null");
    EXPECT_EQ(read(whole, "bold"), "false");
    EXPECT_EQ(read(whole, "align"), "left");
    // Two characters red: the whole text's colour is mixed, its font is not.
    call(t, "setTextFormat", {num(0), num(2), format({{"color", num(0xff0000)}})});
    // The number of arguments picks the range: none is the whole text, one is a single character,
    // two are a start and an exclusive end. With characters 0 and 1 red, {1} is red and {2} is
    // not. An empty range such as {2, 2} gives null. Ends outside the text are clamped, so {-5,
    // 100} is the whole mixed text and {4, 100} only its tail.
    const struct { std::vector<double> range; const char* property; const char* expected; } reads[] = {
        {{}, "color", "null"},       {{}, "font", font.c_str()}, {{0, 2}, "color", "16711680"},
        {{1}, "color", "16711680"},  {{2}, "color", "0"},        {{2, 2}, "color", "null"},
        {{-5, 100}, "color", "null"}, {{4, 100}, "color", "0"},
    };
    for (const auto& r : reads) {
        std::vector<ScriptAtom> args;
        for (double d : r.range) args.push_back(num(d));
        EXPECT_EQ(read(call(t, "getTextFormat", args), r.property), r.expected) << r.property << " over " << args.size();
    }
    // Two arguments format one character.
    call(t, "setTextFormat", {num(3), format({{"bold", ScriptAtom::boolean(true)}})});
    EXPECT_EQ(read(call(t, "getTextFormat", {num(3)}), "bold"), "true");
    // The neighbours on both sides are read to show that the bold did not spread beyond character
    // 3.
    EXPECT_EQ(read(call(t, "getTextFormat", {num(2)}), "bold"), "false");
    EXPECT_EQ(read(call(t, "getTextFormat", {num(4)}), "bold"), "false");
    // One argument: the whole text; paragraph properties too.
    call(t, "setTextFormat", {format({{"align", str("center")}, {"leftMargin", num(4)}})});
    EXPECT_EQ(read(call(t, "getTextFormat"), "align"), "center");
    EXPECT_EQ(read(call(t, "getTextFormat"), "leftMargin"), "4");
    // A value that is not a text format changes nothing.
    call(t, "setTextFormat", {rt().objectValue(rt().newObject())});
    EXPECT_EQ(read(call(t, "getTextFormat"), "align"), "center");
    // The default format: sizes keep to 1 .. 127 points in this SWF 6 movie.
    const struct { double size; const char* expected; } sizes[] = {{30, "30"}, {200, "127"}, {0, "1"}, {127, "127"}};
    for (const auto& s : sizes) {
        call(t, "setNewTextFormat", {format({{"size", num(s.size)}})});
        EXPECT_EQ(read(call(t, "getNewTextFormat"), "size"), s.expected) << s.size;
    }
    // Four formats that define only a size have been merged in by now, and the default font is
    // still the field's own.
    EXPECT_EQ(read(call(t, "getNewTextFormat"), "font"), font);
    // New text takes the default format.
    rt().setMember(t.object(), "text", str("new"));
    EXPECT_EQ(read(call(t, "getTextFormat"), "size"), "127");
}

TEST_F(LegacyTextFormats, TheOtherFieldMembers) {
    ScriptAtom t = path("t");
    const struct { const char* property; const char* expected; } reads[] = {
        {"hscroll", "0"}, {"maxhscroll", "0"}, {"mouseWheelEnabled", "undefined"}};
    for (const auto& r : reads) EXPECT_EQ(text(get(t, r.property)), r.expected) << r.property;
    // Text measures depend on the font in use, so these are loose bounds and not exact numbers.
    EXPECT_GT(rt().toNumber(get(t, "textWidth")), 10);
    EXPECT_GT(rt().toNumber(get(t, "textHeight")), 5);
    EXPECT_LT(rt().toNumber(get(t, "textHeight")), 100);
    // replaceSel without a selection inserts at the caret.
    call(t, "replaceSel", {str("x")});
    // The field starts with five characters, so a count of six shows an insertion and not a
    // replacement.
    EXPECT_EQ(text(get(t, "length")), "6");
}

TEST(TextFormatNatives, TextExtentMeasuresTheTextInTheFormat) {
    // The expectation is a small notation that the loop searches for "no field" and "fw=100"; only
    // "0 0 0 0" is compared whole. Changing the wording of a row can therefore change which checks
    // run.
    const struct { int version; std::vector<const char*> args; const char* expectation; } cases[] = {
        {8, {""}, "0 0 0 0"},
        {8, {"hello"}, "w>0 h>0 fw=w+4 fh=h+4"},
        {8, {"hello", "100"}, "w>0 h>0 fw=100 fh=h+4"},
        {6, {"hello"}, "w>0 h>0 no field"},
    };
    for (const auto& k : cases) {
        Formats f(k.version);
        ScriptAtom tf = f.make({f.str("_sans"), f.num(12)});
        std::vector<ScriptAtom> args;
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address. The entry "100" is passed as a number because it is the width
        // argument.
        for (const char* a : k.args) args.push_back(a == std::string("100") ? f.num(100) : f.str(a));
        ScriptAtom e = f.method(tf, "getTextExtent", args);
        ASSERT_TRUE(e.isObject()) << k.expectation;
        const double w = f.rt.toNumber(f.rt.getMember(e.object(), "width"));
        const double h = f.rt.toNumber(f.rt.getMember(e.object(), "height"));
        const ScriptAtom fw = f.rt.getMember(e.object(), "textFieldWidth");
        const ScriptAtom fh = f.rt.getMember(e.object(), "textFieldHeight");
        const std::string x = k.expectation;
        // Empty text measures zero throughout, so even the 4 that is otherwise added for the field
        // is absent. The row must leave the loop here, as the checks below expect positive sizes.
        if (x == "0 0 0 0") {
            EXPECT_EQ(w, 0);
            EXPECT_EQ(h, 0);
            EXPECT_EQ(f.rt.toNumber(fw), 0);
            EXPECT_EQ(f.rt.toNumber(fh), 0);
            continue;
        }
        EXPECT_GT(w, 5) << x;
        EXPECT_GT(h, 5) << x;
        EXPECT_LT(h, 60) << x;
        if (x.find("no field") != std::string::npos) {
            // The SWF 6 result has no field measures, and its width is a whole number.
            EXPECT_TRUE(fw.isUndefined());
            EXPECT_EQ(w, std::trunc(w));
        } else {
            // The field is 4 larger than the text in each direction, unless a width was passed:
            // then the field takes exactly that width, 100, and only the height still follows the
            // text.
            EXPECT_EQ(f.rt.toNumber(fw), x.find("fw=100") != std::string::npos ? 100 : w + 4) << x;
            EXPECT_EQ(f.rt.toNumber(fh), h + 4) << x;
            EXPECT_GT(f.rt.toNumber(f.rt.getMember(e.object(), "ascent")), 0) << x;
        }
    }
    // A larger size measures wider; no argument measures nothing.
    Formats f(8);
    auto widthAt = [&](double size) {
        ScriptAtom e = f.method(f.make({f.str("_sans"), f.num(size)}), "getTextExtent", {f.str("measure me")});
        return f.rt.toNumber(f.rt.getMember(e.object(), "width"));
    };
    // Doubling the size should about double the width; asking for 1.5 times leaves room for
    // rounding in the measures.
    EXPECT_GT(widthAt(24), widthAt(12) * 1.5);
    // A missing argument and null give undefined and not an object of zeros, unlike the empty
    // string above.
    EXPECT_TRUE(f.method(f.make({}), "getTextExtent").isUndefined());
    EXPECT_TRUE(f.method(f.make({}), "getTextExtent", {ScriptAtom::null()}).isUndefined());
}

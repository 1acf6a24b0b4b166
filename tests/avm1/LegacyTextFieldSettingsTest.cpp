// A real text field's style sheet (kept, applied, refreshed, removed), its
// rendering settings by version, and TextField.getFontList.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "LegacyClipsFixture.h"
#include "NativesFixture.h"
#include "avm1/TextFieldNatives.h"
#include "avm1/StyleSheetNatives.h"
#include "avm1/XMLNatives.h"
#include "player/SettingsManager.h"
#include "player/movie/EditText.h"
#include "text/TextStyleSheet.h"

using namespace avm1;

namespace {

template <int Version>
class FieldSettings : public avm1test::LegacyClipsFixture {
protected:
    int movieVersion() const override { return Version; }
    coreplayer::RichEdit& edit() { return coreplayer::editTextField(*node("t"))->edit; }
    void set(const char* name, ScriptAtom v) { rt().setMember(path("t").object(), name, v); }
    std::string read(const char* name) { return text(get(path("t"), name)); }
};

using LegacyTextFieldSettings = FieldSettings<6>;
using LegacyTextFieldSettings9 = FieldSettings<9>;

} // namespace

// The field properties go onto TextField.prototype when the first field's
// object is made: the object of a placed field, or one made with new.
TEST_F(LegacyTextFieldSettings, PropertyListGoesOnWithTheFirstField) {
    auto ownTest = [](ScriptRuntime& r, ScriptAtom proto) {
        return [&r, proto](const char* name) {
            const ScriptAtom arg = r.string(std::string_view(name));
            return r.toBoolean(r.callMethod(proto, r.intern("hasOwnProperty"), std::span(&arg, 1)));
        };
    };
    ScriptAtom proto = get(rt().getMember(rt().global, "TextField"), "prototype");
    auto own = ownTest(rt(), proto);
    EXPECT_FALSE(own("text"));
    EXPECT_FALSE(own("selectable"));
    EXPECT_EQ(read("text"), "hello");
    for (const char* name : {"scroll", "text", "htmlText", "variable", "textWidth", "sharpness", "embedFonts", "selectable"})
        EXPECT_TRUE(own(name)) << name;
    EXPECT_FALSE(rt().toBoolean(call(path("t"), "hasOwnProperty", {str("text")})));
    EXPECT_FALSE(rt().toBoolean(call(proto, "isPropertyEnumerable", {str("text")})));
    EXPECT_EQ(read("variable"), "score");

    avm1test::Natives n(6);
    installTextFieldNatives(n.rt);
    ScriptAtom madeProto = n.rt.getMember(n.global("TextField").object(), "prototype");
    auto madeOwn = ownTest(n.rt, madeProto);
    EXPECT_FALSE(madeOwn("text"));
    n.rt.call(n.global("TextField"), n.rt.objectValue(n.rt.newObject()), {}); // a plain call makes nothing
    EXPECT_FALSE(madeOwn("text"));
    ScriptAtom made = n.rt.construct(n.global("TextField"), {});
    EXPECT_TRUE(madeOwn("text"));
    EXPECT_TRUE(madeOwn("wordWrap"));
    EXPECT_EQ(n.show(n.rt.getMember(made.object(), "text")), "undefined"); // no field behind it
}

TEST_F(LegacyTextFieldSettings, StyleSheetIsKeptAppliedAndRefreshed) {
    ScriptObject* sheet = rt().newObject(ObjectKindXML::StyleSheet);
    ScriptRoot keep(rt(), rt().objectValue(sheet));
    ScriptObject* p = rt().newObject();
    rt().setMember(p, "color", str("#FF0000"));
    rt().setMember(p, "fontSize", str("20"));
    rt().setMember(sheet, "p", rt().objectValue(p));
    rt().setMember(sheet, "ignored", num(3)); // not a style object
    EXPECT_EQ(read("styleSheet"), "undefined");
    set("styleSheet", rt().objectValue(sheet));
    EXPECT_EQ(get(path("t"), "styleSheet").object(), sheet);
    ASSERT_NE(edit().styleSheet(), nullptr);
    const coreplayer::TextStyle* style = edit().styleSheet()->find("p");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->color.value_or(0), 0xFF0000u);
    EXPECT_EQ(style->sizePoints.value_or(0), 20);
    // The field keeps the sheet object alive.
    rt().collect();
    EXPECT_EQ(get(path("t"), "styleSheet").object(), sheet);
    // A change to the sheet reaches the field on refresh (StyleSheet's 100).
    rt().setMember(p, "color", str("#00FF00"));
    EXPECT_EQ(edit().styleSheet()->find("p")->color.value_or(0), 0xFF0000u);
    rt().call(rt().objectValue(rt().newNativeFunction(kStyleSheetNatives, 100)), rt().objectValue(sheet), {});
    EXPECT_EQ(edit().styleSheet()->find("p")->color.value_or(0), 0x00FF00u);
    // Anything but an object removes it.
    set("styleSheet", num(1));
    EXPECT_EQ(read("styleSheet"), "undefined");
    EXPECT_EQ(edit().styleSheet(), nullptr);
}

TEST_F(LegacyTextFieldSettings, RenderingSettingsBeforeVersion9) {
    const struct { const char* property; std::function<ScriptAtom()> value; const char* expected; } cases[] = {
        {"gridFitType", nullptr, "pixel"},
        {"gridFitType", [this] { return str("PIXEL"); }, "pixel"},
        {"gridFitType", [this] { return str("subpixel"); }, "subpixel"},
        {"gridFitType", [this] { return str("none"); }, "none"},
        {"antiAliasType", nullptr, "normal"},
        {"antiAliasType", [this] { return str("advanced"); }, "advanced"},
        {"antiAliasType", [this] { return str("Normal"); }, "advanced"},
        {"thickness", nullptr, "0"},
        {"thickness", [this] { return num(300); }, "300"},
        {"sharpness", [this] { return num(-500); }, "-500"},
    };
    for (const auto& k : cases) {
        if (k.value) set(k.property, k.value());
        EXPECT_EQ(read(k.property), k.expected) << k.property;
    }
}

TEST_F(LegacyTextFieldSettings9, RenderingSettingsClampFromVersion9) {
    set("thickness", num(300));
    EXPECT_EQ(read("thickness"), "200");
    set("thickness", num(std::nan("")));
    EXPECT_EQ(read("thickness"), "-200");
    set("sharpness", num(-500));
    EXPECT_EQ(read("sharpness"), "-400");
    set("sharpness", num(12.5));
    EXPECT_EQ(read("sharpness"), "12.5");
}

TEST_F(LegacyTextFieldSettings, FontListNamesTheDeviceFamilies) {
    ScriptAtom list = call(rt().getMember(rt().global, "TextField"), "getFontList");
    ASSERT_TRUE(list.isObject());
    const int32_t n = list.object()->arrayLength();
    EXPECT_GT(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        ScriptAtom e;
        ASSERT_TRUE(list.object()->getElement(i, e));
        const std::string name = text(e);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name[0], '.');
    }
    // The administrator's setting keeps the list empty for this (local)
    // content; switched off again the families come back.
    player->settings()->setBool("DisableDeviceFontEnumeration", true);
    list = call(rt().getMember(rt().global, "TextField"), "getFontList");
    ASSERT_TRUE(list.isObject());
    EXPECT_EQ(list.object()->arrayLength(), 0);
    player->settings()->setBool("DisableDeviceFontEnumeration", false);
    list = call(rt().getMember(rt().global, "TextField"), "getFontList");
    EXPECT_EQ(list.object()->arrayLength(), n);
}

namespace {

class LegacyBoundFields : public FieldSettings<6> {
protected:
    void frames() { runUntil(*player, clock.nowMs() + 250, 10); }
    std::string fieldText() { return edit().getText(); }
};

} // namespace

TEST_F(LegacyBoundFields, TextMovesBothWaysInTheFramePhase) {
    ScriptAtom root = rt().objectValue(side->objectFor(player->findLevel(0)->rootObject()));
    // The variable did not exist: it took the field's text.
    EXPECT_EQ(text(get(root, "score")), "hello");
    // The variable set by script shows in the field at the next frame.
    rt().setMember(root.object(), "score", num(42));
    EXPECT_EQ(fieldText(), "hello");
    frames();
    EXPECT_EQ(fieldText(), "42");
    // Text set on the field goes to the variable.
    set("text", str("typed"));
    frames();
    EXPECT_EQ(text(get(root, "score")), "typed");
    EXPECT_EQ(fieldText(), "typed");
    // A path names the variable of another clip; a path to no clip binds nothing.
    const struct { const char* variable; const char* clip; } paths[] = {
        {"_root.a.v", "a"}, {"a:w", "a"}, {"/a/b:x", "a.b"}, {"_level0.c.y", "c"}};
    for (const auto& k : paths) {
        set("variable", str(k.variable));
        std::string var = k.variable;
        var = var.substr(var.find_last_of(":.") + 1);
        rt().setMember(path(k.clip).object(), var.c_str(), str(k.variable));
        frames();
        EXPECT_EQ(fieldText(), k.variable);
        set("text", str("back"));
        frames();
        EXPECT_EQ(text(get(path(k.clip), var.c_str())), "back") << k.variable;
    }
    set("variable", str("nosuch.z"));
    frames();
    EXPECT_EQ(fieldText(), "back");
    // Deleting a bound variable empties its field; typing makes it again.
    set("variable", str("score"));
    frames();
    EXPECT_EQ(fieldText(), "typed");
    EXPECT_TRUE(root.object()->deleteMember(rt().intern("score")));
    frames();
    EXPECT_EQ(fieldText(), "");
    frames();
    EXPECT_TRUE(get(root, "score").isUndefined());
    set("text", str("again"));
    frames();
    EXPECT_EQ(text(get(root, "score")), "again");
    set("text", str("back"));
    // Unbound, the field keeps its text whatever the variable holds.
    set("variable", ScriptAtom::null());
    rt().setMember(root.object(), "score", str("later"));
    frames();
    EXPECT_EQ(fieldText(), "back");
}

// Selection over a real player's focus and text engine: the focused field's
// selection and caret, the path of the focus (SWF 5 gives a field's
// variable), moving the focus by version, through a variable path, and the
// tab focus when nothing has the keyboard focus.

#include <gtest/gtest.h>

#include <string>

#include "LegacyClipsFixture.h"
#include "player/movie/DisplayList.h"
#include "player/movie/EditText.h"

using namespace avm1;

namespace {

template <int Version>
class Selection : public avm1test::LegacyClipsFixture {
protected:
    int movieVersion() const override { return Version; }
    ScriptAtom sel() { return rt().getMember(rt().global, "Selection"); }
    std::string ask(const char* method, std::vector<ScriptAtom> args = {}) { return text(call(sel(), method, std::move(args))); }
    std::string focus(const char* target) { return ask("setFocus", {str(target)}); }
    coreplayer::DisplayList& list() { return *player->findLevel(0)->rootObject()->displayList; }
    coreplayer::RichEdit& edit() { return coreplayer::editTextField(*node("t"))->edit; }
};

using LegacySelection = Selection<6>;
using LegacySelection5 = Selection<5>;

} // namespace

TEST_F(LegacySelection, TheFocusedFieldsSelectionIsItsTextEngines) {
    EXPECT_EQ(ask("getBeginIndex"), "-1");
    EXPECT_EQ(ask("getEndIndex"), "-1");
    EXPECT_EQ(ask("getCaretIndex"), "-1");
    ask("setSelection", {num(1), num(2)});
    EXPECT_EQ(edit().selectionBegin(), 0);
    EXPECT_EQ(edit().selectionEnd(), 0);

    rt().setMember(path("t").object(), "text", str("hello world"));
    EXPECT_EQ(focus("t"), "true");
    EXPECT_EQ(list().keyboardFocus, node("t"));
    EXPECT_TRUE(edit().hasFocus());
    // Taking the focus selects the field's whole text.
    EXPECT_EQ(ask("getBeginIndex"), "0");
    EXPECT_EQ(ask("getEndIndex"), "11");
    // Anchor 7, caret 2: the caret comes first.
    ask("setSelection", {num(7.9), num(2)});
    EXPECT_EQ(edit().selectionBegin(), 7);
    EXPECT_EQ(edit().selectionEnd(), 2);
    EXPECT_EQ(ask("getBeginIndex"), "2");
    EXPECT_EQ(ask("getEndIndex"), "7");
    EXPECT_EQ(ask("getCaretIndex"), "2");
    ask("setSelection", {num(4)});
    EXPECT_EQ(ask("getCaretIndex"), "2");
    EXPECT_EQ(ask("getFocus"), "_level0.t");

    EXPECT_EQ(ask("setFocus", {ScriptAtom::null()}), "true");
    EXPECT_EQ(list().keyboardFocus, nullptr);
    EXPECT_FALSE(edit().hasFocus());
    EXPECT_EQ(ask("getFocus"), "null");
    EXPECT_EQ(ask("getCaretIndex"), "-1");
}

// From SWF 6 a clip takes the focus only when it acts as a button or says
// it is focus-enabled; a name that names no clip is a variable path.
TEST_F(LegacySelection, WhatTakesTheFocusFromSwf6) {
    EXPECT_EQ(focus("a"), "false");
    EXPECT_EQ(list().keyboardFocus, nullptr);
    rt().setMember(path("a").object(), "focusEnabled", ScriptAtom::boolean(true));
    EXPECT_EQ(focus("a"), "true");
    EXPECT_EQ(ask("getFocus"), "_level0.a");
    EXPECT_EQ(focus("c"), "false");
    EXPECT_EQ(list().keyboardFocus, node("a"));
    rt().setMember(path("c").object(), "onRelease", rt().objectValue(rt().newNativeFunction(600, 3)));
    EXPECT_EQ(focus("c"), "true");
    EXPECT_EQ(focus("btn"), "true");
    EXPECT_EQ(list().keyboardFocus, node("btn"));
    EXPECT_EQ(ask("getFocus"), "_level0.btn");
    // "score" names no clip: the field bound to it takes the focus.
    EXPECT_EQ(focus("score"), "true");
    EXPECT_EQ(list().keyboardFocus, node("t"));
    EXPECT_EQ(focus("_level0.score"), "true");
    EXPECT_EQ(focus("nothing"), "false");
    EXPECT_EQ(focus("a.nothing"), "false");
    EXPECT_EQ(list().keyboardFocus, node("t"));
    // Only with exactly one argument.
    EXPECT_EQ(ask("setFocus"), "undefined");
    EXPECT_EQ(ask("setFocus", {str("btn"), num(1)}), "undefined");
    EXPECT_EQ(list().keyboardFocus, node("t"));
}

// Without a keyboard focus, the object with the focus rectangle answers by
// the nearest clip at or above it.
TEST_F(LegacySelection, TheTabFocusAnswersWhenNothingHasTheFocus) {
    list().focusHighlight = node("a.b");
    EXPECT_EQ(ask("getFocus"), "null"); // no rectangle
    list().focusRect = coreplayer::SRECT{0, 100, 0, 100};
    EXPECT_EQ(ask("getFocus"), "_level0.a.b");
    list().focusHighlight = node("t");
    EXPECT_EQ(ask("getFocus"), "_level0");
    EXPECT_EQ(focus("btn"), "true");
    EXPECT_EQ(ask("getFocus"), "_level0.btn");
}

// Below SWF 6 a button takes the focus as it is; any other target gives the focus to the first text field inside it, and the path of a
// focused field is that of its variable.
TEST_F(LegacySelection5, ClipsPassTheFocusToTheirFirstField) {
    EXPECT_EQ(focus("a"), "false"); // no field inside
    EXPECT_EQ(list().keyboardFocus, nullptr);
    EXPECT_EQ(focus("btn"), "true");
    EXPECT_EQ(list().keyboardFocus, node("btn"));
    EXPECT_EQ(focus("_level0"), "true");
    EXPECT_EQ(list().keyboardFocus, node("t"));
    EXPECT_EQ(ask("getFocus"), "_level0.score");
    EXPECT_EQ(ask("getEndIndex"), "5");
    EXPECT_EQ(ask("setFocus", {ScriptAtom::undefined()}), "true");
    EXPECT_EQ(focus("score"), "true");
    EXPECT_EQ(list().keyboardFocus, node("t"));
}

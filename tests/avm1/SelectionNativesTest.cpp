// Selection over a recording player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/PlayerHost.h"
#include "avm1/SelectionNatives.h"

using namespace avm1;

namespace {

// The script side reads focus and selection from these fields, which the test sets by hand. A
// selection set by script is only recorded and does not move anchor or caret.
struct FocusPlayer : PlayerHost {
    bool field = false, displayList = true;
    int32_t anchor = 0, caret = 0;
    std::u16string focused;
    std::vector<std::u16string> focusable{u"_level0.input"};
    std::vector<std::string> calls;
    // Both positions are written even when there is no field, so the -1 that script sees has to
    // come from the false result and not from the numbers.
    bool focusedSelection(int32_t& a, int32_t& c) override {
        a = anchor;
        c = caret;
        return field;
    }
    void setFocusedSelection(int32_t b, int32_t e) override { calls.push_back(std::to_string(b) + "," + std::to_string(e)); }
    // An empty path counts as no focus, which script reads as null.
    bool focusTargetPath(std::u16string& out) override {
        out = focused;
        return !focused.empty();
    }
    bool focusTarget(const std::u16string& path) override {
        for (const auto& f : focusable)
            if (f == path) {
                focused = path;
                return true;
            }
        return false;
    }
    void clearFocus() override { focused.clear(); }
    bool hasCallingDisplayList() override { return displayList; }
};

} // namespace

TEST(SelectionNatives, FocusAndRanges) {
    avm1test::Natives n;
    installSelectionNatives(n.rt);
    ScriptAtom sel = n.global("Selection");
    EXPECT_EQ(n.show(n.method(sel, "getBeginIndex")), "-1");  // no player
    FocusPlayer p;
    n.rt.player = &p;
    // A player without a focused field answers like no player at all, and the setSelection below
    // is not passed on to it.
    EXPECT_EQ(n.show(n.method(sel, "getCaretIndex")), "-1");
    n.method(sel, "setSelection", {n.num(1), n.num(2)});
    EXPECT_TRUE(p.calls.empty());
    p.field = true;
    // The anchor lies behind the caret, as after selecting backwards. Begin is the smaller of the
    // two (2), end the larger (7), and the caret index stays the caret itself.
    p.anchor = 7;
    p.caret = 2;
    EXPECT_EQ(n.show(n.method(sel, "getBeginIndex")), "2");
    EXPECT_EQ(n.show(n.method(sel, "getEndIndex")), "7");
    EXPECT_EQ(n.show(n.method(sel, "getCaretIndex")), "2");
    // One argument is too few and reaches the player with nothing. In the next call 1.9 is cut to
    // 1 and -3 goes through unclamped, so a single entry "1,-3" remains.
    n.method(sel, "setSelection", {n.num(1)});
    n.method(sel, "setSelection", {n.num(1.9), n.num(-3)});
    EXPECT_EQ(p.calls, std::vector<std::string>{"1,-3"});
    EXPECT_EQ(n.show(n.method(sel, "getFocus")), "null");
    EXPECT_EQ(n.show(n.method(sel, "setFocus", {n.str("_level0.plain")})), "false");
    EXPECT_EQ(n.show(n.method(sel, "setFocus", {n.str("_level0.input")})), "true");
    EXPECT_EQ(n.show(n.method(sel, "getFocus")), "_level0.input");
    // A second argument makes the call answer undefined, even for a path that took the focus just
    // before.
    EXPECT_TRUE(n.method(sel, "setFocus", {n.str("_level0.input"), n.num(1)}).isUndefined());
    EXPECT_EQ(n.show(n.method(sel, "setFocus", {ScriptAtom::null()})), "true");
    EXPECT_EQ(n.show(n.method(sel, "getFocus")), "null");
    // Without a calling display list setFocus gives undefined, where the same null argument gave
    // true a moment ago.
    p.displayList = false;
    EXPECT_TRUE(n.method(sel, "setFocus", {ScriptAtom::null()}).isUndefined());
}

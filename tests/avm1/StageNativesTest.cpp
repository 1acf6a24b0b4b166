// Stage over a recording player.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/PlayerHost.h"
#include "avm1/StageNatives.h"

using namespace avm1;

namespace {

// Holds the state that the Stage natives work on. stage() hands out the address of the test's own
// copy, so what a test writes there is what script reads next, and what script sets can be checked
// here.
struct StagePlayer : PlayerHost {
    StageState state;
    // Counts over the player's whole life and is not reset between steps.
    int layouts = 0;
    std::vector<std::string> commands;
    bool fullScreen = false, allowed = false;
    GeometryRect source;
    int viewW = 0, viewH = 0;
    StageState* stage() override { return &state; }
    void stageLayoutChanged() override { ++layouts; }
    void hostCommand(const std::string& c, const std::string& a) override { commands.push_back(c + " " + a); }
    bool isFullScreen() override { return fullScreen; }
    bool fullScreenAllowed() override { return allowed; }
    void setFullScreen(bool on) override { fullScreen = on; }
    GeometryRect fullScreenSourceRect() override { return source; }
    void setFullScreenSourceRect(const GeometryRect& r) override { source = r; }
    void stageViewPixelSize(int& w, int& h) override {
        w = viewW;
        h = viewH;
    }
};

// Joins the runtime and the recording player. The runtime keeps a pointer to a member of this
// struct, so a copy would still report to the first one's player.
struct Stage : avm1test::Natives {
    StagePlayer player;
    Stage() {
        installStageNatives(rt);
        rt.player = &player;
    }
    ScriptObject* stage() { return global("Stage").object(); }
    std::string get(const char* n) { return show(rt.getMember(stage(), n)); }
    void set(const char* n, ScriptAtom v) { rt.setMember(stage(), n, v); }
};

} // namespace

TEST(StageNatives, ModesAlignmentAndMenu) {
    Stage s;
    EXPECT_EQ(s.get("scaleMode"), "showAll");
    // The layout counts add up from row to row. Setting noScale again changes nothing, so the
    // count stays at 1. An unknown name falls back to showAll, and that counts as a change because
    // exactFit was set before it.
    const struct { const char* set; const char* reads; int layouts; } modes[] = {
        {"NOSCALE", "noScale", 1}, {"noScale", "noScale", 1}, {"exactfit", "exactFit", 2}, {"bogus", "showAll", 3}};
    for (const auto& m : modes) {
        s.set("scaleMode", s.str(m.set));
        EXPECT_EQ(s.get("scaleMode"), m.reads);
        EXPECT_EQ(s.player.layouts, m.layouts);
    }
    // Letters are taken in any order and either case, others are ignored, and the result reads
    // back in the fixed order L, T, R, B: "br" gives "RB" and "TLx" gives "LT".
    const struct { const char* set; const char* reads; } aligns[] = {{"br", "RB"}, {"TLx", "LT"}, {"", ""}, {"RTBL", "LTRB"}};
    for (const auto& a : aligns) {
        s.set("align", s.str(a.set));
        EXPECT_EQ(s.get("align"), a.reads) << a.set;
    }
    // The low four bits hold the scale mode, and the last mode set above read back as showAll,
    // which is 0 here.
    EXPECT_EQ(s.player.state.flags & 15, 0u);  // alignment leaves the scale mode
    s.player.state.width = 550;
    s.player.state.height = 400;
    s.set("width", s.num(10));  // read-only
    EXPECT_EQ(s.get("width"), "550");
    EXPECT_EQ(s.get("height"), "400");
    s.set("showMenu", ScriptAtom::boolean(true));
    s.set("showMenu", ScriptAtom::boolean(false));
    EXPECT_EQ(s.get("showMenu"), "false");
    // Two values were set but only the false one sent a command to the host.
    EXPECT_EQ(s.player.commands, std::vector<std::string>{"SVCommand:showmenu false"});
}

TEST(StageNatives, FullScreen) {
    Stage s;
    EXPECT_EQ(s.get("displayState"), "undefined");  // no view
    s.player.state.hasView = true;
    EXPECT_EQ(s.get("displayState"), "normal");
    s.set("displayState", s.str("fullscreen"));
    EXPECT_FALSE(s.player.fullScreen);  // not allowed
    s.player.allowed = true;
    s.set("displayState", s.str("FULLSCREEN"));
    EXPECT_EQ(s.get("displayState"), "fullScreen");
    s.set("displayState", s.str("normal"));
    EXPECT_EQ(s.get("displayState"), "normal");
    // The source rectangle is still empty, and an empty one reads as null rather than as an object
    // of zeros.
    EXPECT_EQ(s.get("fullScreenSourceRect"), "null");
    ScriptObject* r = s.rt.newObject();
    for (auto [n, v] : {std::pair{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}) s.rt.setMember(r, n, s.num(v));
    s.set("fullScreenSourceRect", s.rt.objectValue(r));
    ScriptAtom got = s.rt.getMember(s.stage(), "fullScreenSourceRect");
    // Script sets x and width but reads edges back: xMax = 10 + 30 = 40, and yMin is the y of 20.
    EXPECT_EQ(s.show(s.rt.getMember(got.object(), "xMax")), "40");
    EXPECT_EQ(s.show(s.rt.getMember(got.object(), "yMin")), "20");
    // A value that is no object clears the rectangle again.
    s.set("fullScreenSourceRect", s.num(1));
    EXPECT_TRUE(s.player.source.empty());
    s.player.viewW = 2048;
    s.player.viewH = 1536;
    // The full-screen sizes are the view's pixels divided by this scale: 2048 / 2 = 1024 and 1536
    // / 2 = 768. Aspect 1 exchanges the two, 0 and 2 leave them, and 5 gives undefined for both.
    s.player.state.contentsScale = 2;
    const struct { int aspect; const char* height; const char* width; } sizes[] = {
        {0, "768", "1024"}, {1, "1024", "768"}, {2, "768", "1024"}, {5, "undefined", "undefined"}};
    for (const auto& z : sizes) {
        s.player.state.aspectRatio = z.aspect;
        EXPECT_EQ(s.get("fullScreenHeight"), z.height) << z.aspect;
        EXPECT_EQ(s.get("fullScreenWidth"), z.width) << z.aspect;
    }
}

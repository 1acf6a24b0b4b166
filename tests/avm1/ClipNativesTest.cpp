// Color, Key and Mouse over a recording player.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "NativesFixture.h"
#include "avm1/ClipNatives.h"
#include "avm1/PlayerHost.h"

using namespace avm1;

namespace {

// Drives the script classes Color, Key and Mouse against a fake player that keeps its state in
// plain fields. The tests set those fields, call a script method through the runtime, and compare
// the answer, or what the player then holds, with fixed values. Color reaches a map from target
// path to colour record, while Key and Mouse read or swap single fields. The fixture installs the
// natives first and then hooks its player into the runtime.
struct RecordingPlayer : PlayerHost {
    std::map<std::u16string, ColorTransformRecord> clips;
    std::vector<std::u16string> writes;
    bool keyVisible = true, keyIsIdentifier = false, cursor = true;
    int keyStored = 0, keyCode = 0;
    bool readClipColor(const std::u16string& target, ColorTransformRecord& out) override {
        auto it = clips.find(target);
        if (it == clips.end()) return false;
        out = it->second;
        return true;
    }
    void writeClipColor(const std::u16string& target, const ColorTransformRecord& ct) override {
        clips[target] = ct;
        // Logs the target even when the record does not change, so an unchanged list size proves
        // that no write took place.
        writes.push_back(target);
    }
    bool lastKeyVisible() override { return keyVisible; }
    int lastKeyStored(bool& identifier) override {
        identifier = keyIsIdentifier;
        return keyStored;
    }
    int lastKeyCode() override { return keyCode; }
    bool setCursorVisible(bool v) override {
        // The earlier state has to be saved before the assignment, because it is the answer that
        // show and hide pass on.
        const bool was = cursor;
        cursor = v;
        return was;
    }
};

struct Clips : avm1test::Natives {
    RecordingPlayer player;
    Clips() {
        installClipNatives(rt);
        rt.player = &player;
        // Only this path is in the map; for another one readClipColor returns false, which plays
        // the part of a missing clip.
        player.clips[u"/a"] = ColorTransformRecord{};
    }
    ScriptAtom color(const char* target) { return rt.construct(global("Color"), std::vector<ScriptAtom>{str(target)}); }
};

} // namespace

TEST(ClipNatives, Color) {
    Clips n;
    ScriptAtom c = n.color("/a");
    // 0xff8000 splits into 255, 128 and 0 for the offsets. Read back they give 255 x 65536 + 128 x
    // 256 = 16744448.
    n.method(c, "setRGB", {n.num(0xff8000)});
    const ColorTransformRecord& ct = n.player.clips[u"/a"];
    EXPECT_EQ(ct.redAdd, 255);
    EXPECT_EQ(ct.greenAdd, 128);
    EXPECT_EQ(ct.blueAdd, 0);
    EXPECT_EQ(ct.redMul, 0);
    EXPECT_EQ(ct.alphaMul, 256);  // alpha is left alone
    EXPECT_EQ(n.show(n.method(c, "getRGB")), "16744448");
    n.player.clips[u"/a"] = ColorTransformRecord{};
    n.method(c, "setTransform", {n.rt.objectValue([&] {
        ScriptObject* t = n.rt.newObject();
        // Multipliers come in as percentages and are kept in 256ths: 33 x 256 / 100 is 84.48, cut
        // to 84, which reads back as 84 x 100 / 256 = 32.8125. Offsets such as ab pass through
        // unscaled.
        n.rt.setMember(t, "ra", n.num(33));
        n.rt.setMember(t, "ab", n.num(-20));
        return t;
    }())});
    EXPECT_EQ(n.player.clips[u"/a"].redMul, 84);
    EXPECT_EQ(n.player.clips[u"/a"].greenMul, 256);
    EXPECT_EQ(n.player.clips[u"/a"].alphaAdd, -20);
    ScriptAtom t = n.method(c, "getTransform");
    EXPECT_EQ(n.show(n.rt.getMember(t.object(), "ra")), "32.8125");
    EXPECT_EQ(n.show(n.rt.getMember(t.object(), "ga")), "100");
    EXPECT_EQ(n.show(n.rt.getMember(t.object(), "ab")), "-20");
    // Offsets outside a byte spill into the neighbouring bits.
    n.player.clips[u"/a"].greenAdd = -1;
    n.player.clips[u"/a"].redAdd = 0;
    n.player.clips[u"/a"].blueAdd = 0;
    EXPECT_EQ(n.show(n.method(c, "getRGB")), "-256");
    // No clip, no target or no player: nothing happens.
    const size_t writes = n.player.writes.size();
    n.method(n.color("/missing"), "setRGB", {n.num(1)});
    n.method(n.rt.construct(n.global("Color"), {}), "setRGB", {n.num(1)});
    EXPECT_EQ(n.player.writes.size(), writes);
    EXPECT_TRUE(n.method(n.color("/missing"), "getRGB").isUndefined());
}

TEST(ClipNatives, KeyAndMouse) {
    Clips n;
    ScriptAtom key = n.global("Key");
    const struct { int stored; bool identifier; int ascii; } cases[] = {
        {65, false, 65}, {18, true, 9}, {6, true, 127}, {19, true, 27}, {13, true, 13}, {40, true, 0}, {18, false, 18},
    };
    for (const auto& c : cases) {
        n.player.keyStored = c.stored;
        n.player.keyIsIdentifier = c.identifier;
        EXPECT_EQ(n.rt.toInt32(n.method(key, "getAscii")), c.ascii) << c.stored;
    }
    n.player.keyCode = 37;
    EXPECT_EQ(n.show(n.method(key, "getCode")), "37");
    // Being the last key does not count as being held down: getCode has just answered 37, yet
    // isDown is false.
    EXPECT_EQ(n.show(n.method(key, "isDown", {n.num(37)})), "false");
    EXPECT_EQ(n.show(n.method(key, "isAccessible")), "true");
    n.player.keyVisible = false;  // another context's key
    // The player still holds key code 37 and stored key 18, so the zeros come from the visibility
    // flag alone.
    EXPECT_EQ(n.show(n.method(key, "getCode")), "0");
    EXPECT_EQ(n.show(n.method(key, "getAscii")), "0");
    EXPECT_EQ(n.show(n.method(key, "isAccessible")), "false");
    ScriptAtom mouse = n.global("Mouse");
    // Each answer is the visibility before the call, so from a visible cursor show, hide, hide,
    // show give 1, 1, 0, 0.
    EXPECT_EQ(n.show(n.method(mouse, "show")), "1");
    EXPECT_EQ(n.show(n.method(mouse, "hide")), "1");
    EXPECT_FALSE(n.player.cursor);
    EXPECT_EQ(n.show(n.method(mouse, "hide")), "0");
    EXPECT_EQ(n.show(n.method(mouse, "show")), "0");
    EXPECT_TRUE(n.player.cursor);
}

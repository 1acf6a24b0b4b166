// A legacy movie played by the player with its script side made by the
// factory: the objects of its clips answer their display properties, paths,
// children and MovieClip methods from the real display list, and go with it.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "avm1/PlayerScriptSide.h"
#include "player/InputKeys.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

using namespace avm1;
using coreplayer::SObject;

namespace {

class LegacyClips : public avm1test::LegacyClipsFixture {};

} // namespace

TEST_F(LegacyClips, ClipsAnswerTheirPropertiesFromTheDisplayList) {
    EXPECT_EQ(rt().contentVersion(), 6);
    const struct { const char* clip; const char* property; const char* expected; } cases[] = {
        {"a", "_name", "a"},          {"a", "_x", "0"},          {"a", "_target", "/a"},
        {"a", "_totalframes", "2"},   {"a", "_xscale", "100"},   {"a", "_width", "50"},
        {"a", "_visible", "true"},    {"a", "_alpha", "100"},    {"a", "_framesloaded", "2"},
        {"a.b", "_name", "b"},        {"a.b", "_x", "10"},       {"a.b", "_target", "/a/b"},
        {"a.b", "_width", "25"},      {"c", "_x", "120"},        {"c", "_y", "40"},
        {"c", "_target", "/c"},       {"c", "_TARGET", "/c"},    {"c", "_height", "25"},
        {"_level0", "_target", "/"},  {"_level0", "_totalframes", "3"}, {"_level0", "_quality", "HIGH"},
        {"a.b._parent", "_name", "a"}, {"a.b._root", "_target", "/"}, {"c", "_nosuch", "undefined"},
    };
    for (const auto& k : cases) {
        ScriptAtom clip = path(k.clip);
        ASSERT_TRUE(clip.isObject()) << k.clip;
        EXPECT_EQ(text(get(clip, k.property)), k.expected) << k.clip << "." << k.property;
    }
    // A clip converts to its dot path, and the same node gives the same object.
    EXPECT_EQ(text(path("a.b")), "_level0.a.b");
    EXPECT_TRUE(path("a.b._parent").sameWord(path("a")));
    EXPECT_TRUE(path("a._root").sameWord(rt().objectValue(root)));
    // Timeline depths are stored as they are: script sees them below -16383.
    EXPECT_EQ(text(call(path("a"), "getDepth")), "-16383");
    EXPECT_EQ(text(call(path("c"), "getDepth")), "-16379");
    EXPECT_EQ(text(call(path("a"), "getSWFVersion")), "6");
    EXPECT_EQ(text(call(path("a"), "getNextHighestDepth")), "0");
}

TEST_F(LegacyClips, WritesReachTheNodes) {
    ScriptAtom c = path("c");
    SObject* node = displayObjectNode(c);
    ASSERT_NE(node, nullptr);
    const struct { const char* property; double value; } writes[] = {
        {"_x", 30}, {"_y", 12.5}, {"_alpha", 50}, {"_xscale", 200}, {"_rotation", 90}};
    for (const auto& w : writes) rt().setMember(c.object(), w.property, rt().number(w.value));
    EXPECT_EQ(node->matrix.tx, 600);
    EXPECT_EQ(node->matrix.ty, 250);
    EXPECT_EQ(node->aux().colorTransform.aMul, 128);
    EXPECT_DOUBLE_EQ(node->xScale, 200);
    EXPECT_EQ(text(get(c, "_rotation")), "90");
    EXPECT_TRUE(node->has(SObject::kScriptTransformed));
    // Read-only properties and NaN leave the node; a display property is no member.
    rt().setMember(c.object(), "_target", rt().string("/zz"));
    rt().setMember(c.object(), "_x", rt().string("junk"));
    EXPECT_EQ(text(get(c, "_target")), "/c");
    EXPECT_EQ(node->matrix.tx, 600);
    EXPECT_EQ(c.object()->findVariable(rt().intern("_x")), nullptr);
    rt().setMember(c.object(), "_visible", ScriptAtom::boolean(false));
    EXPECT_FALSE(node->has(SObject::kVisible));
    // Renaming moves the path; ordinary members stay on the object.
    rt().setMember(c.object(), "_name", rt().string("renamed"));
    rt().setMember(c.object(), "note", rt().string("kept"));
    EXPECT_EQ(text(get(rt().objectValue(root), "renamed")), "_level0.renamed");
    EXPECT_EQ(text(get(c, "note")), "kept");
    // Colour through the Color natives by target path.
    ScriptAtom color = rt().construct(rt().getMember(rt().global, "Color"), std::vector<ScriptAtom>{c});
    call(color, "setRGB", {rt().number(0x00ff80)});
    EXPECT_EQ(node->aux().colorTransform.gAdd, 255);
    EXPECT_EQ(node->aux().colorTransform.bAdd, 128);
    EXPECT_EQ(text(call(color, "getRGB")), std::to_string(0x00ff80));
}

TEST_F(LegacyClips, MovieClipMethods) {
    ScriptAtom a = path("a"), c = path("c");
    SObject* an = displayObjectNode(a);
    ASSERT_NE(an, nullptr);
    // Frames: by number, by label, and stepping.
    call(a, "gotoAndStop", {rt().number(2)});
    EXPECT_EQ(text(get(a, "_currentframe")), "2");
    call(a, "prevFrame");
    EXPECT_EQ(text(get(a, "_currentframe")), "1");
    call(a, "gotoAndStop", {rt().string("second")});
    EXPECT_EQ(text(get(a, "_currentframe")), "2");
    call(a, "gotoAndStop", {rt().string("nosuchlabel")});
    EXPECT_EQ(text(get(a, "_currentframe")), "2");
    // Depths: swap to a script depth, then find the clip there.
    call(c, "swapDepths", {rt().number(10)});
    EXPECT_EQ(text(call(c, "getDepth")), "10");
    EXPECT_EQ(text(call(rt().objectValue(root), "getNextHighestDepth")), "11");
    EXPECT_TRUE(call(rt().objectValue(root), "getInstanceAtDepth", {rt().number(10)}).sameWord(c));
    EXPECT_TRUE(call(rt().objectValue(root), "getInstanceAtDepth", {rt().number(11)}).isUndefined());
    // Bounds in the clip's own space and in the root's; coordinates both ways.
    ScriptAtom b = call(c, "getBounds", {rt().objectValue(root)});
    EXPECT_EQ(text(get(b, "xMin")), "120");
    EXPECT_EQ(text(get(b, "yMax")), "65");
    ScriptAtom own = call(c, "getBounds");
    EXPECT_EQ(text(get(own, "xMax")), "25");
    ScriptObject* pt = rt().newObject();
    rt().setMember(pt, "x", rt().number(5));
    rt().setMember(pt, "y", rt().number(5));
    call(c, "localToGlobal", {rt().objectValue(pt)});
    EXPECT_EQ(text(rt().getMember(pt, "x")), "125");
    EXPECT_EQ(text(rt().getMember(pt, "y")), "45");
    call(c, "globalToLocal", {rt().objectValue(pt)});
    EXPECT_EQ(text(rt().getMember(pt, "x")), "5");
    // Coordinates found on a prototype are converted where they were found;
    // a coordinate that is no number leaves the point alone.
    ScriptObject* proto = rt().newObject();
    rt().setMember(proto, "x", rt().number(5));
    rt().setMember(proto, "y", rt().number(5));
    ScriptObject* heir = rt().newObject();
    heir->setPrototype(rt().objectValue(proto));
    call(c, "localToGlobal", {rt().objectValue(heir)});
    EXPECT_EQ(text(rt().getMember(proto, "x")), "125");
    EXPECT_EQ(text(rt().getMember(proto, "y")), "45");
    EXPECT_EQ(heir->findVariable(rt().intern("x")), nullptr);
    rt().setMember(pt, "x", rt().string("5"));
    call(c, "localToGlobal", {rt().objectValue(pt)});
    EXPECT_EQ(text(rt().getMember(pt, "y")), "5");
    // Hit tests against a point and against another clip.
    EXPECT_EQ(text(call(c, "hitTest", {rt().number(130), rt().number(50)})), "true");
    EXPECT_EQ(text(call(c, "hitTest", {rt().number(10), rt().number(10)})), "false");
    EXPECT_EQ(text(call(a, "hitTest", {path("a.b")})), "true");
    EXPECT_EQ(text(call(a, "hitTest", {c})), "false");
    // The later display properties, through their accessors.
    const struct { const char* property; ScriptAtom value; const char* expected; } props[] = {
        {"tabIndex", rt().number(4), "4"},           {"tabIndex", ScriptAtom::undefined(), "undefined"},
        {"blendMode", rt().string("multiply"), "multiply"}, {"blendMode", rt().number(0), "multiply"},
        {"_lockroot", ScriptAtom::boolean(true), "true"},
    };
    for (const auto& p : props) {
        rt().setMember(a.object(), p.property, p.value);
        EXPECT_EQ(text(get(a, p.property)), p.expected) << p.property;
    }
    // Root locks count from SWF 7: this SWF 6 clip's "_root" is still the level's.
    EXPECT_TRUE(get(path("a.b"), "_root").sameWord(rt().objectValue(root)));
}

// The blend mode of clips and buttons takes undefined and null as "normal",
// numbers 1 to 15 truncated, and the mode names exactly; a number's text is
// no name, and mode 15 has no name to answer.
TEST_F(LegacyClips, BlendModesTakeModeNumbersAndExactNames) {
    for (const char* target : {"a", "btn"}) {
        ScriptObject* o = path(target).object();
        ASSERT_NE(o, nullptr) << target;
        const struct { ScriptAtom value; const char* expected; } steps[] = {
            {str("multiply"), "multiply"}, {ScriptAtom::undefined(), "normal"},
            {num(3.7), "multiply"},        {ScriptAtom::null(), "normal"},
            {str("3"), "normal"},          {str("Screen"), "normal"},
            {num(14), "hardlight"},        {num(16), "hardlight"},
            {ScriptAtom::boolean(true), "hardlight"}, {num(15), "undefined"},
            {str("darken"), "darken"},     {str("opaque"), "undefined"},
        };
        for (const auto& s : steps) {
            rt().setMember(o, "blendMode", s.value);
            EXPECT_EQ(text(get(path(target), "blendMode")), s.expected) << target << " " << text(s.value);
        }
    }
}

// A clip's load counts are the length of its own definition, loaded and
// total alike; the movie's timeline counts the file.
TEST_F(LegacyClips, AClipCountsItsOwnDefinition) {
    const std::map<int, int64_t> sprites = spriteBodyLengths();
    for (const char* clip : {"a", "a.b", "c"}) {
        const std::string length = std::to_string(sprites.at(node(clip)->character->id));
        EXPECT_EQ(text(call(path(clip), "getBytesTotal")), length) << clip;
        EXPECT_EQ(text(call(path(clip), "getBytesLoaded")), length) << clip;
    }
    const std::string file = std::to_string(player->findLevel(0)->fileLength());
    EXPECT_EQ(text(call(rt().objectValue(root), "getBytesTotal")), file);
    EXPECT_EQ(text(call(rt().objectValue(root), "getBytesLoaded")), file);
    // A clip that script made has no definition of its own.
    ScriptAtom e = call(rt().objectValue(root), "createEmptyMovieClip", {str("e"), num(5)});
    EXPECT_EQ(text(call(e, "getBytesTotal")), "0");
    EXPECT_EQ(text(call(e, "getBytesLoaded")), "0");
}

TEST_F(LegacyClips, ObjectsGoWithTheirNodesAndBadChainsStayBounded) {
    ScriptAtom a = path("a");
    ScriptRoot keep(rt(), a);
    ScriptRoot keepB(rt(), path("a.b"));
    EXPECT_GE(side->boundObjectCount(), 3u);
    // A prototype cycle through clip objects ends the walk.
    a.object()->setPrototype(keepB.get());
    keepB.get().object()->setPrototype(a);
    EXPECT_TRUE(get(a, "nosuchname").isUndefined());
    a.object()->setPrototype(ScriptAtom::null());
    // Path resolution of long and odd paths ends with nothing.
    std::u16string longPath;
    for (int i = 0; i < 5000; ++i) longPath += u"a.";
    EXPECT_EQ(side->resolveTarget(nullptr, longPath), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, std::u16string(300, u'x')), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, u"_level99999999999.a"), nullptr);
    EXPECT_NE(side->resolveTarget(nullptr, u"/a/b"), nullptr);
    EXPECT_NE(side->resolveTarget(nullptr, u"_level0.a:b"), nullptr);
    EXPECT_EQ(side->resolveTarget(nullptr, u"_parent"), nullptr);
    // The movie goes: the objects lose their nodes, script keeps the objects.
    player->unloadRootContent();
    EXPECT_EQ(displayObjectNode(keep.get()), nullptr);
    EXPECT_EQ(side->boundObjectCount(), 0u);
    EXPECT_TRUE(get(keep.get(), "_x").isUndefined());
    EXPECT_TRUE(call(keep.get(), "getDepth").isUndefined());
    rt().setMember(keep.get().object(), "_x", rt().number(3));
    rt().collect();
    EXPECT_EQ(text(get(keep.get(), "_name")), "undefined");
}

TEST_F(LegacyClips, TextFieldsAnswerThroughTheirModel) {
    ScriptAtom t = path("t");
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(t.object()->kind(), ObjectKind::TextField);
    const struct { const char* property; const char* expected; } reads[] = {
        {"text", "hello"}, {"type", "dynamic"}, {"variable", "score"}, {"length", "5"}, {"_name", "t"},
        {"_target", "/t"}, {"_y", "80"},       {"_currentframe", "undefined"}, {"maxChars", "null"},
        {"selectable", "true"}, {"border", "false"}, {"autoSize", "none"}, {"scroll", "1"},
    };
    for (const auto& r : reads) EXPECT_EQ(text(get(t, r.property)), r.expected) << r.property;
    const struct { const char* property; ScriptAtom value; const char* expected; } writes[] = {
        {"text", rt().string("changed"), "changed"}, {"type", rt().string("INPUT"), "input"},
        {"type", rt().string("bogus"), "input"},     {"maxChars", rt().number(3), "3"},
        {"border", ScriptAtom::boolean(true), "true"}, {"selectable", ScriptAtom::boolean(false), "false"},
        {"autoSize", ScriptAtom::boolean(true), "left"}, {"autoSize", rt().string("Center"), "center"},
        {"variable", ScriptAtom::null(), "null"},    {"textColor", rt().number(0x123456), "1193046"},
    };
    for (const auto& w : writes) {
        rt().setMember(t.object(), w.property, w.value);
        EXPECT_EQ(text(get(t, w.property)), w.expected) << w.property;
    }
    EXPECT_EQ(text(call(t, "getDepth")), "-16377");
    call(t, "replaceText", {rt().number(0), rt().number(3), rt().string("ex")});
    EXPECT_EQ(text(get(t, "text")), "exnged");
    // Bad ranges change nothing.
    call(t, "replaceText", {rt().number(4), rt().number(2), rt().string("zz")});
    call(t, "replaceText", {rt().number(-1), rt().number(2), rt().string("zz")});
    EXPECT_EQ(text(get(t, "text")), "exnged");
    // The text natives refuse clips, and the clip natives refuse fields.
    EXPECT_TRUE(rt().call(rt().getMember(t.object(), "getDepth"), path("a"), {}).isUndefined());
    EXPECT_TRUE(get(path("a"), "text").isUndefined());
}

// A legacy movie given no device reads the capabilities the script side
// reports for the same default device: the tablet's screen, system and
// processor, and the older maker's name below version 9.
// Key answers the last key that went down on the stage: its character
// (keys without one give their control character or 0) and its key code.
TEST_F(LegacyClips, KeyAnswersTheLastKeyDown) {
    using coreplayer::TevixKey;
    ScriptAtom key = rt().getMember(rt().global, "Key");
    EXPECT_EQ(text(call(key, "getAscii")), "0"); // no key yet
    EXPECT_EQ(text(call(key, "getCode")), "0");
    const struct { TevixKey key; const char* ascii; const char* code; } keys[] = {
        {TevixKey('a', false), "97", "65"},
        {TevixKey('7', false), "55", "55"},
        {TevixKey(coreplayer::kKeyTab, true), "9", "9"},
        {TevixKey(coreplayer::kKeyDelete, true), "127", "46"},
        {TevixKey(coreplayer::kKeyEscape, true), "27", "27"},
        {TevixKey(coreplayer::kKeyEnter, true), "13", "13"},
        {TevixKey(coreplayer::kKeyLeft, true), "0", "37"},
    };
    for (const auto& k : keys) {
        side->keyDown(k.key);
        EXPECT_EQ(text(call(key, "getAscii")), k.ascii) << k.key.code;
        EXPECT_EQ(text(call(key, "getCode")), k.code) << k.key.code;
    }
}

// A bound field and its variable meet at every call on the field: text set
// on the field reaches the variable at once, and a field read after the
// variable changed answers the variable's text, before any action phase.
TEST_F(LegacyClips, BoundFieldsMeetTheirVariableAtEachCall) {
    ScriptAtom t = path("t");
    ScriptAtom r = rt().objectValue(root);
    rt().setMember(t.object(), "text", str("xyz"));
    EXPECT_EQ(text(get(r, "score")), "xyz");
    rt().setMember(root, "score", str("42"));
    EXPECT_EQ(text(get(t, "text")), "42");
    EXPECT_EQ(text(get(t, "length")), "2");
    // Bound to a variable that does not exist yet, the field gives it its text.
    rt().setMember(t.object(), "variable", str("other"));
    EXPECT_EQ(text(get(t, "text")), "42");
    EXPECT_EQ(text(get(r, "other")), "42");
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(text(get(t, "text")), "42");
    EXPECT_EQ(text(get(r, "other")), "42");
}

TEST_F(LegacyClips, CapabilitiesAreTheScriptSidesDefaultDevice) {
    ScriptAtom caps = get(get(rt().objectValue(rt().global), "System"), "capabilities");
    ASSERT_TRUE(caps.isObject());
    const struct { const char* property; const char* expected; } reads[] = {
        {"manufacturer", "Tarvonelle iOS"}, {"os", "iPhone OS 5.1 iPad1,1"}, {"cpuArchitecture", "ARM"},
        {"supports32BitProcesses", "true"}, {"supports64BitProcesses", "false"}, {"screenResolutionX", "2048"},
        {"screenResolutionY", "1536"},      {"screenDPI", "264"},               {"language", "en"},
        {"windowlessDisable", "true"},      {"hasTLS", "true"},                 {"version", "IOS 11,4,402,265"},
    };
    for (const auto& r : reads) EXPECT_EQ(text(get(caps, r.property)), r.expected) << r.property;
    const std::string server = text(get(caps, "serverString"));
    for (const char* part : {"&M=Tarvonelle%20iOS&R=2048x1536&", "&OS=iPhone%20OS%205.1%20iPad1,1&ARCH=ARM&",
                             "&PR32=true&PR64=false&", "&DP=264"})
        EXPECT_NE(server.find(part), std::string::npos) << part << " in " << server;
}

// "_quality" and "_highquality" are the player's own stage quality: a write
// reaches the word the renderer and the stage read, and a change the player
// makes is what the next read gives.
TEST_F(LegacyClips, QualityIsThePlayersStageQuality) {
    ScriptAtom c = path("c");
    ASSERT_TRUE(c.isObject());
    const struct { const char* property; const char* value; int32_t word; const char* quality; const char* high; } writes[] = {
        {"_quality", "low", 0x00, "LOW", "0"},
        {"_quality", "AutoHigh", 0x0a, "HIGH", "1"},
        {"_quality", "ultra", 0x0a, "HIGH", "1"}, // not a quality name: nothing changes
        {"_quality", "best", 0x12, "BEST", "2"},
        {"_quality", "16x16linear", 0x34, "16X16", "0"},
        // The level and best flag only: the linear flag stays.
        {"_highquality", "1", 0x21, "MEDIUM", "0"},
        {"_highquality", "2", 0x31, "MEDIUM", "0"},
        {"_highquality", "0", 0x20, "LOW", "0"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string(w.property) + " = " + w.value);
        if (std::string(w.property) == "_quality")
            rt().setMember(c.object(), w.property, str(w.value));
        else
            rt().setMember(c.object(), w.property, num(std::stod(w.value)));
        EXPECT_EQ(player->stageQuality(), w.word);
        EXPECT_EQ(text(get(path("_level0"), "_quality")), w.quality);
        EXPECT_EQ(text(get(c, "_highquality")), w.high);
    }
    player->setQualityByName("AUTOMEDIUM");
    EXPECT_EQ(text(get(c, "_quality")), "MEDIUM");
    player->setQualityByName("HIGH");
    EXPECT_EQ(text(get(c, "_highquality")), "1");
}

// Clips that script makes and removes on a real display list: attached
// symbols, copies, empty clips and text fields, removal by depth range,
// dragging through the pointer and the shape form of hitTest.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LegacyClipsFixture.h"
#include "player/InputEvents.h"
#include "player/InputPointer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/HitTest.h"
#include "render/raster/GraphicsCommands.h"

using namespace avm1;
using coreplayer::SObject;

namespace {

// Each test starts from the fixture's clip movie, freshly loaded as SWF 6, calls clip and loader
// methods by name through the script runtime, and compares what script sees with the SObject nodes
// beneath. The expected numbers lean on that movie's timeline: "c" stands at (120, 40) and is 25
// wide and high, and "a" holds "b" at x 10. A depth given by script is stored 16384 higher, so
// timeline clips, stored from 1 upwards, read as -16383 and above. Some tests switch rules midway
// with setVersions; the SWF 8 subclass instead has the movie itself written with the other
// version.
class LegacyClipCreation : public avm1test::LegacyClipsFixture {
protected:
    ScriptAtom rootValue() { return rt().objectValue(root); }
    // The result serves as the optional last argument of attachMovie and duplicateMovieClip, whose
    // members are set on the new clip.
    ScriptAtom object(std::vector<std::pair<const char*, ScriptAtom>> members) {
        ScriptObject* o = rt().newObject();
        for (auto& [n, v] : members) rt().setMember(o, n, v);
        return rt().objectValue(o);
    }
    SObject* rootNode() { return displayObjectNode(rootValue()); }
    // Counts direct children by walking the sibling list, so a clip nested in a child does not
    // change the result.
    size_t childCount(SObject* n) {
        size_t k = 0;
        for (SObject* c = n->firstChild; c; c = c->nextSibling) ++k;
        return k;
    }
};

// The override must be in place before SetUp, which writes and loads the movie with this version;
// setVersions in a test body comes after that load.
class LegacyClipCreation8 : public LegacyClipCreation {
protected:
    int movieVersion() const override { return 8; }
};

} // namespace

TEST_F(LegacyClipCreation, AttachMoviePlacesExportedSymbols) {
    // The timeline's own children are counted first, so the later checks hold whatever number the
    // movie places.
    const size_t before = childCount(rootNode());
    ScriptAtom x1 = call(rootValue(), "attachMovie", {str("inner"), str("x1"), num(3), object({{"_x", num(40)}, {"note", str("hi")}})});
    ASSERT_TRUE(x1.isObject());
    EXPECT_TRUE(path("x1").sameWord(x1));
    // "_x" arrives through the display property and "note" as an ordinary member, both from the
    // same argument object.
    const struct { const char* property; const char* expected; } reads[] = {
        {"_name", "x1"}, {"_x", "40"}, {"_width", "25"}, {"_target", "/x1"}, {"note", "hi"}, {"_totalframes", "1"}};
    for (const auto& r : reads) EXPECT_EQ(text(get(x1, r.property)), r.expected) << r.property;
    EXPECT_EQ(text(call(x1, "getDepth")), "3");
    EXPECT_TRUE(node("x1")->has(SObject::kCreatedByScript));
    EXPECT_EQ(childCount(rootNode()), before + 1);
    // The same depth again replaces the clip there; export names ignore case.
    ScriptAtom x2 = call(rootValue(), "attachMovie", {str("OUTER"), str("x2"), num(3)});
    ASSERT_TRUE(x2.isObject());
    EXPECT_TRUE(path("x1").isUndefined());
    EXPECT_EQ(text(get(x2, "_totalframes")), "2");
    // The attached symbol has its own child at once; no frame is run between the attach and this
    // read.
    EXPECT_EQ(text(get(path("x2.b"), "_name")), "b");
    // One clip went and one came at depth 3, so the total is still one above the start.
    EXPECT_EQ(childCount(rootNode()), before + 1);
    // Refusals: no such export, too few arguments, no name, a depth below
    // the script range (SWF 6) or above the reserved one.
    const std::vector<std::vector<ScriptAtom>> refused = {
        {str("nosuch"), str("y"), num(4)},
        {str("inner"), str("y")},
        {str("inner"), str(""), num(4)},
        {str("inner"), str("y"), num(-16385)},
        {str("inner"), str("y"), num(2130706429.0 - 16384 + 1)},
    };
    // The count below also covers the row with the empty name, which a lookup of "y" could not
    // notice. The last depth, 2130690046, would be stored as 2130706430.
    for (const auto& args : refused) EXPECT_TRUE(call(rootValue(), "attachMovie", args).isUndefined());
    EXPECT_TRUE(path("y").isUndefined());
    EXPECT_EQ(childCount(rootNode()), before + 1);
    // SWF 5 content may attach below the script range, and gets no answer.
    rt().setVersions(5, 5);
    EXPECT_TRUE(call(rootValue(), "attachMovie", {str("inner"), str("low"), num(-16385)}).isUndefined());
    // The call gave no answer, so the clip is looked up by its stored depth: -16385 + 16384 = -1.
    EXPECT_NE(rootNode()->childAtDepth(-1), nullptr);
}

TEST_F(LegacyClipCreation, DuplicateCopiesTheClipAndItsDrawing) {
    ScriptAtom c = path("c");
    call(c, "moveTo", {num(0), num(0)});
    call(c, "lineTo", {num(30), num(0)});
    // Taken before the copy is made, to compare with the copy's own record count afterwards.
    const uint32_t records = node("c")->aux().graphics->recordCount;
    // The argument object wins over the copied placement: "_y" becomes 10 instead of the source's
    // 40, while "_x" keeps the source's 120.
    ScriptAtom copy = call(c, "duplicateMovieClip", {str("c2"), num(5), object({{"_y", num(10)}})});
    ASSERT_TRUE(copy.isObject());
    SObject* cn = displayObjectNode(copy);
    ASSERT_NE(cn, nullptr);
    EXPECT_EQ(cn->parent, node("c")->parent);
    EXPECT_EQ(text(get(copy, "_x")), "120");
    EXPECT_EQ(text(get(copy, "_y")), "10");
    EXPECT_EQ(text(call(copy, "getDepth")), "5");
    ASSERT_NE(cn->aux().graphics, nullptr);
    EXPECT_EQ(cn->aux().graphics->recordCount, records);
    // Equal record counts in two different objects show that the drawing was copied and not
    // shared.
    EXPECT_NE(cn->aux().graphics, node("c")->aux().graphics);
    // Without a depth the copy goes to script depth 0.
    EXPECT_EQ(text(call(call(path("a"), "duplicateMovieClip", {str("a0")}), "getDepth")), "0");
    // Copying "a" brings its child along, at the same x as in the source.
    EXPECT_EQ(text(get(path("a0.b"), "_x")), "10");
    // A movie's root has no copy; a copy onto its own source's depth
    // replaces the source and is not answered.
    EXPECT_TRUE(call(rootValue(), "duplicateMovieClip", {str("r2"), num(1)}).isUndefined());
    // The copy itself sits at depth 5, so "c3" takes its place. The undefined answer does not mean
    // failure here: the next two checks find the source's node gone and "c3" present.
    EXPECT_TRUE(call(copy, "duplicateMovieClip", {str("c3"), num(5)}).isUndefined());
    EXPECT_TRUE(displayObjectNode(copy) == nullptr);
    EXPECT_TRUE(path("c3").isObject());
    EXPECT_TRUE(call(c, "duplicateMovieClip", {}).isUndefined());
}

TEST_F(LegacyClipCreation, RemovalKeepsToTheScriptDepths) {
    // Timeline clips stay.
    call(path("a"), "removeMovieClip");
    EXPECT_TRUE(path("a").isObject());
    rt().setVersions(8, 8);
    // The upper limit for removal depends on the version: in SWF 8 depth 1048575 can still be
    // removed and 1048576 cannot, while SWF 9 removes at 1048576 and far beyond it.
    const struct { double depth; int version; bool removed; } cases[] = {
        {0, 8, true}, {1048575, 8, true}, {1048576, 8, false}, {1048576, 9, true}, {2130706415.0 - 16384, 9, true},
    };
    for (const auto& k : cases) {
        rt().setVersions(k.version, k.version);
        ScriptAtom clip = call(rootValue(), "attachMovie", {str("inner"), str("gone"), num(k.depth)});
        ASSERT_TRUE(clip.isObject()) << k.depth;
        // Once the clip is removed, no path leads to its object; the root keeps the object alive
        // for the node check after the call.
        ScriptRoot keep(rt(), clip);
        call(clip, "removeMovieClip");
        // Removal must show on both sides: the object loses its node, and the name no longer
        // resolves from the root.
        EXPECT_EQ(displayObjectNode(clip) == nullptr, k.removed) << k.depth << " in SWF " << k.version;
        EXPECT_EQ(path("gone").isUndefined(), k.removed) << k.depth;
        // A clip that stayed is pushed out by another at its depth, which frees the name "gone"
        // before the next row attaches under it.
        if (!k.removed) call(rootValue(), "attachMovie", {str("inner"), str("other"), num(k.depth)});
    }
}

TEST_F(LegacyClipCreation, EmptyClipsAndTextFields) {
    ScriptAtom e = call(rootValue(), "createEmptyMovieClip", {str("e"), num(7)});
    ASSERT_TRUE(e.isObject());
    EXPECT_EQ(text(get(e, "_totalframes")), "1");
    EXPECT_EQ(text(call(e, "getDepth")), "7");
    EXPECT_EQ(text(get(e, "_width")), "0");
    // A second one shares the character; the first call's name stays free.
    ScriptAtom e2 = call(path("a"), "createEmptyMovieClip", {str("e2"), num(1)});
    ASSERT_TRUE(e2.isObject());
    // Two empty clips under different parents point to one and the same character, so whatever
    // belongs to a single clip cannot be kept there.
    EXPECT_EQ(displayObjectNode(e2)->character, displayObjectNode(e)->character);
    // Without a depth nothing is made.
    EXPECT_TRUE(call(rootValue(), "createEmptyMovieClip", {str("z")}).isUndefined());
    // Text fields: SWF 6 content gets no answer, the field is there.
    EXPECT_TRUE(call(rootValue(), "createTextField", {str("f"), num(4), num(10), num(20), num(100), num(30)}).isUndefined());
    ScriptAtom f = path("f");
    ASSERT_TRUE(f.isObject());
    EXPECT_EQ(f.object()->kind(), ObjectKind::TextField);
    // The four numbers after the depth are x, y, width and height, read back here in that order.
    const struct { const char* property; const char* expected; } reads[] = {
        {"_x", "10"}, {"_y", "20"}, {"_width", "100"}, {"_height", "30"}, {"type", "dynamic"}, {"text", ""}, {"_name", "f"}};
    for (const auto& r : reads) EXPECT_EQ(text(get(f, r.property)), r.expected) << r.property;
    EXPECT_EQ(text(call(f, "getDepth")), "4");
    rt().setMember(f.object(), "text", str("typed"));
    EXPECT_EQ(text(get(f, "text")), "typed");
    // The height is missing, and the undefined answer alone proves nothing in SWF 6, where success
    // gives it too; hence the lookup of "g" that follows.
    EXPECT_TRUE(call(rootValue(), "createTextField", {str("g"), num(5), num(0), num(0), num(10)}).isUndefined());
    EXPECT_TRUE(path("g").isUndefined());
    // removeTextField: script fields go, the timeline's field stays.
    call(path("t"), "removeTextField");
    EXPECT_TRUE(path("t").isObject());
    call(f, "removeTextField");
    EXPECT_TRUE(path("f").isUndefined());
}

// The same call as in the SWF 6 test, but the answer is now the field, the very object its path
// leads to.
TEST_F(LegacyClipCreation8, TextFieldsAnswerFromSwf8) {
    ScriptAtom f = call(rootValue(), "createTextField", {str("f"), num(10), num(0), num(0), num(50), num(20)});
    ASSERT_TRUE(f.isObject());
    EXPECT_EQ(text(call(f, "getDepth")), "10");
    EXPECT_TRUE(path("f").sameWord(f));
}

namespace {

// Overrides nothing: the pointer needs a sink to be built, and the drag test looks at positions
// and the drag target, not at events.
struct QuietSink final : coreplayer::InputEventSink {};

} // namespace

TEST_F(LegacyClipCreation, DragFollowsThePointerInsideItsBounds) {
    coreplayer::DisplayList* list = player->mainDisplayList();
    ASSERT_NE(list, nullptr);
    coreplayer::ShapeCharacterHitSource source;
    coreplayer::HitTester hits(source);
    QuietSink sink;
    coreplayer::PointerInput pointer(*list, hits, sink, nullptr, [] { return int64_t(0); });
    ScriptAtom c = path("c");
    SObject* cn = node("c");
    // Without a pointer nothing happens.
    call(c, "startDrag", {ScriptAtom::boolean(true)});
    EXPECT_EQ(pointer.dragTarget(), nullptr);
    side->setPointerInput(&pointer);
    // The pointer's place when the drag starts matters: an unlocked drag keeps the distance
    // between pointer and clip. Moving from (20, 20) to (30, 25) shifts the clip by (10, 5), from
    // (120, 40) to (130, 45).
    pointer.mouseMove(20, 20);
    call(c, "startDrag", {ScriptAtom::boolean(false)});
    EXPECT_EQ(pointer.dragTarget(), cn);
    pointer.mouseMove(30, 25);
    EXPECT_EQ(text(get(c, "_x")), "130");
    EXPECT_EQ(text(get(c, "_y")), "45");
    call(c, "stopDrag");
    // A move after stopDrag must leave the clip where the drag ended.
    pointer.mouseMove(60, 60);
    EXPECT_EQ(text(get(c, "_x")), "130");
    // Locked to the centre and constrained: only the lock and a left of 0
    // give the rectangle (0, 0, 0, 0).
    call(c, "startDrag", {ScriptAtom::boolean(true), num(0)});
    pointer.mouseMove(70, 80);
    EXPECT_EQ(text(get(c, "_x")), "0");
    EXPECT_EQ(text(get(c, "_y")), "0");
    // The bounds are left 10, top 20, right 50, bottom 40. This drag takes over from the one
    // before without a stopDrag in between.
    call(c, "startDrag", {ScriptAtom::boolean(true), num(10), num(20), num(50), num(40)});
    // With the lock the clip sits on the pointer, each axis held to its own range: (0, 0) gives
    // (10, 20) and (90, 90) gives (50, 40).
    const struct { double x, y; const char* ex; const char* ey; } moves[] = {
        {30, 30, "30", "30"}, {0, 0, "10", "20"}, {90, 90, "50", "40"}};
    for (const auto& m : moves) {
        pointer.mouseMove(m.x, m.y);
        EXPECT_EQ(text(get(c, "_x")), m.ex) << m.x;
        EXPECT_EQ(text(get(c, "_y")), m.ey) << m.y;
    }
    // Called on the root while "c" is dragged: stopDrag ends the running drag whichever clip it is
    // called on.
    call(rootValue(), "stopDrag");
    EXPECT_EQ(pointer.dragTarget(), nullptr);
    // The pointer is local to this test while the script side lives until TearDown, so it has to
    // be detached before it goes out of scope.
    side->setPointerInput(nullptr);
}

TEST_F(LegacyClipCreation, HitTestsTheShapesWithTheShapeFlag) {
    // A triangle drawn into an empty clip: its bounds hold (80, 80), its
    // shape does not.
    ScriptAtom e = call(rootValue(), "createEmptyMovieClip", {str("tri"), num(1)});
    ASSERT_TRUE(e.isObject());
    call(e, "beginFill", {num(0x00ff00)});
    call(e, "moveTo", {num(0), num(0)});
    call(e, "lineTo", {num(100), num(0)});
    call(e, "lineTo", {num(0), num(100)});
    // Closes the outline at its start, leaving a right triangle whose slanted side is x + y = 100.
    call(e, "lineTo", {num(0), num(0)});
    call(e, "endFill");
    // The clip is not moved, so stage and clip coordinates agree. (10, 10) adds up to 20 and lies
    // in the shape; (80, 80) adds up to 160 and is past the slanted side, yet within the 100 by
    // 100 bounds; (150, 10) is outside both.
    const struct { double x, y; bool shape; const char* expected; } cases[] = {
        {10, 10, true, "true"},  {10, 10, false, "true"}, {80, 80, false, "true"},
        {80, 80, true, "false"}, {150, 10, true, "false"}, {150, 10, false, "false"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(text(call(e, "hitTest", {num(k.x), num(k.y), ScriptAtom::boolean(k.shape)})), k.expected)
            << k.x << "," << k.y << " shape " << k.shape;
    // The timeline's square clip, by its shape.
    EXPECT_EQ(text(call(path("c"), "hitTest", {num(130), num(50), ScriptAtom::boolean(true)})), "true");
    // The square covers x from 120 to 145, so 100 falls to its left.
    EXPECT_EQ(text(call(path("c"), "hitTest", {num(100), num(50), ScriptAtom::boolean(true)})), "false");
}

TEST_F(LegacyClipCreation, MovieClipLoaderProgress) {
    ScriptAtom loader = rt().construct(rt().getMember(rt().global, "MovieClipLoader"), {});
    ASSERT_TRUE(loader.isObject());
    // A new loader is its own first listener.
    ScriptAtom listeners = get(loader, "_listeners");
    ASSERT_TRUE(listeners.isObject());
    EXPECT_EQ(text(get(listeners, "length")), "1");
    EXPECT_TRUE(get(listeners, "0").sameWord(loader));
    EXPECT_TRUE(get(loader, "checkPolicyFile").isUndefined()); // from SWF 9 on
    const double fileLength = double(player->findLevel(0)->fileLength());
    // A length of zero would make the byte counts below say nothing.
    ASSERT_GT(fileLength, 0);
    const std::string fileTotal = std::to_string(int64_t(fileLength));
    // A clip counts the length of its own definition.
    const std::map<int, int64_t> sprites = spriteBodyLengths();
    // The expected length is parsed from the movie's tags and leaves out the 4 bytes of id and
    // frame count; at() throws if the clip's character is no sprite of the file.
    const std::string outerTotal = std::to_string(sprites.at(node("a")->character->id));
    const std::string innerTotal = std::to_string(sprites.at(node("a.b")->character->id));
    // Targets may be a level number, a path or a clip. "set" asks for a loaded count above zero,
    // and a null total skips the comparison of totals.
    const struct { ScriptAtom target; const char* loaded; const char* total; } cases[] = {
        {num(0), "set", fileTotal.c_str()},
        {str("_level0"), "set", nullptr},
        {path("a"), "set", outerTotal.c_str()},
        {str("a.b"), "set", innerTotal.c_str()},
        {str("nosuch"), "undefined", "undefined"},
        {num(7), "undefined", "undefined"},
    };
    for (const auto& k : cases) {
        ScriptAtom p = call(loader, "getProgress", {k.target});
        // A target that is not found still gets a result object, whose two counts are undefined.
        ASSERT_TRUE(p.isObject());
        if (std::string(k.loaded) == "undefined") {
            EXPECT_TRUE(get(p, "bytesLoaded").isUndefined());
            EXPECT_TRUE(get(p, "bytesTotal").isUndefined());
            continue;
        }
        EXPECT_GT(rt().toNumber(get(p, "bytesLoaded")), 0);
        if (k.total) {
            EXPECT_EQ(text(get(p, "bytesTotal")), k.total);
        }
    }
    // A target of the wrong type gets no object at all, unlike a path or level that is not found.
    EXPECT_TRUE(call(loader, "getProgress", {ScriptAtom::boolean(true)}).isUndefined());
    EXPECT_TRUE(call(loader, "getProgress", {rt().objectValue(rt().newObject())}).isUndefined());
    // Here the target is good but the receiver is a plain object instead of a loader.
    EXPECT_TRUE(rt().call(get(loader, "getProgress"), rt().objectValue(rt().newObject()), std::vector<ScriptAtom>{num(0)}).isUndefined());
}

TEST_F(LegacyClipCreation, MovieClipLoaderQueuesLoadsIntoTargets) {
    ScriptAtom loader = rt().construct(rt().getMember(rt().global, "MovieClipLoader"), {});
    ScriptRoot keep(rt(), loader);
    // Levels 3 and 4 are accepted though nothing is loaded there, while a path that leads to no
    // clip is refused. The "asfunction:" scheme is refused in any letter case, even with a valid
    // target.
    const struct { ScriptAtom url; ScriptAtom target; const char* answer; } cases[] = {
        {str("one.swf"), path("a"), "true"},
        {str("two.swf"), str("a.b"), "true"},
        {str("three.swf"), num(3), "true"},
        {str("four.swf"), str("_level4"), "true"},
        {str("nowhere.swf"), str("nosuch"), "false"},
        {str("asfunction:f,1"), path("a"), "false"},
        {str("ASFunction:f"), num(1), "false"},
        {num(5), path("a"), "false"},           // a URL must be text
        {str("bool.swf"), ScriptAtom::boolean(true), "false"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(text(call(loader, "loadClip", {k.url, k.target})), k.answer) << text(k.url);
    EXPECT_EQ(text(call(loader, "loadClip", {str("only.swf")})), "false"); // too few arguments
    // unloadClip resolves its target as loadClip does: an existing clip answers true, an unknown
    // path false.
    EXPECT_EQ(text(call(loader, "unloadClip", {path("c")})), "true");
    EXPECT_EQ(text(call(loader, "unloadClip", {str("nosuch")})), "false");
    // A plain object is no loader.
    EXPECT_TRUE(rt().call(get(loader, "loadClip"), rt().objectValue(rt().newObject()), std::vector<ScriptAtom>{str("x.swf"), num(1)})
                    .isUndefined());
    runUntil(*player, clock.nowMs() + 150, 10);
    // The legacy side takes every load it queued (it performs them, see
    // LegacyLoadsTest): none is left recorded.
    EXPECT_TRUE(player->pendingLoads().empty());
}

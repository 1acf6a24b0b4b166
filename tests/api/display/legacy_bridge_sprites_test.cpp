// Script-VM display objects converted for the legacy world: a Sprite (a
// movie's root clip included) becomes the legacy clip of its node, one
// object per node and the same with or without a visited table; a display
// object that is no Sprite (the stage) is wrapped like any other object.
#include "api/display/DisplayObjects.h"
#include "api/media/ScriptBridge.h"
#include "avm1/AVM1Bridge.h"
#include "avm1/PlayerScriptSide.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

TEST(LegacyBridgeSprites, SpritesGoInAsTheClipsOfTheirNodes) {
    BridgedStage bridged;
    ASSERT_TRUE(bridged.started());
    BridgedPlayer& player = *bridged.player;
    ASSERT_TRUE(player.loadRootMovieBytes(readMovie("StageChildren"), "file:///stage.swf"));
    player.layoutStageView(40, 40);
    bridged.frames(3);
    DisplayList* list = player.mainDisplayList();
    ASSERT_NE(list, nullptr);
    SObject* stage = list->getRoot();
    ASSERT_NE(stage, nullptr);
    SObject* document = stage->firstChild;
    ASSERT_NE(document, nullptr);
    SObject* top = document->nextSibling;
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->name, "top");

    ASSERT_NE(boundScriptObject(top), nullptr);
    skarvel::Toplevel* toplevel = boundScriptObject(top)->toplevel();
    avm1::ScriptRuntime rt;
    avm1::installAllNatives(rt);
    {
        avm1::PlayerScriptSide side(rt, player);
        struct Case {
            const char* what;
            SObject* node;
        };
        for (const Case& c : {Case{"the document's root clip", document}, Case{"a sprite script made", top}}) {
            skarvel::ScriptObject* sprite = boundScriptObject(c.node);
            ASSERT_NE(sprite, nullptr) << c.what;
            const avm1::ScriptAtom shallow = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, sprite->toAtom(), false);
            const avm1::ScriptAtom deep = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, sprite->toAtom(), true);
            ASSERT_TRUE(shallow.isObject()) << c.what;
            EXPECT_EQ(avm1::displayObjectNode(shallow), c.node) << c.what;
            EXPECT_EQ(shallow.object(), side.objectFor(c.node)) << c.what;
            EXPECT_EQ(deep.object(), shallow.object()) << c.what;
            EXPECT_EQ(avm1::AVM1Bridge::wrappedObject(shallow.object()), nullptr) << c.what;
        }
        // The stage is a display object but no Sprite: wrapped.
        skarvel::ScriptObject* stageObject = boundScriptObject(stage);
        ASSERT_NE(stageObject, nullptr);
        const avm1::ScriptAtom wrapped = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, stageObject->toAtom(), false);
        ASSERT_TRUE(wrapped.isObject());
        EXPECT_EQ(avm1::AVM1Bridge::wrappedObject(wrapped.object()), stageObject);
        EXPECT_EQ(avm1::displayObjectNode(wrapped), nullptr);
    }
    // Without a legacy side on the player a sprite cannot pass.
    EXPECT_TRUE(avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, boundScriptObject(top)->toAtom(), false).isUndefined());
}

} // namespace
} // namespace bridgeTest

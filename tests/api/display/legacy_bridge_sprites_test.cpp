// Script-VM display objects converted for the legacy world: a Sprite (a
// movie's root clip included) becomes the legacy clip of its node, one
// object per node and the same with or without a visited table; a display
// object that is no Sprite (the stage) is wrapped like any other object. A
// Microphone is the legacy Microphone kept for its instance, a Camera the
// legacy Camera kept for its.
#include "api/display/DisplayObjects.h"
#include "api/media/ScriptBridge.h"
#include "avm1/AVM1Bridge.h"
#include "avm1/CameraNatives.h"
#include "avm1/CameraService.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/support/FakeCameras.h"
#include "tests/support/FakeMicrophones.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

namespace bridgeTest {
namespace {

using namespace coreplayer;

// The stage of a movie played for three frames; null when it did not load.
SObject* stageOf(BridgedStage& bridged, const char* movie) {
    if (!bridged.started() || !bridged.player->loadRootMovieBytes(readMovie(movie), std::string("file:///") + movie))
        return nullptr;
    bridged.player->layoutStageView(40, 40);
    bridged.frames(3);
    DisplayList* list = bridged.player->mainDisplayList();
    return list ? list->getRoot() : nullptr;
}

TEST(LegacyBridgeSprites, SpritesGoInAsTheClipsOfTheirNodes) {
    BridgedStage bridged;
    SObject* stage = stageOf(bridged, "StageChildren");
    ASSERT_NE(stage, nullptr);
    BridgedPlayer& player = *bridged.player;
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

// Without a visited table a script-VM Microphone goes in as the legacy
// Microphone object of its instance, one object for every script object of
// that instance; with one it is copied like any object.
TEST(LegacyBridgeSprites, AMicrophoneGoesInAsTheLegacyMicrophoneOfItsInstance) {
    qeltest::FakeMicrophones service;
    setMicrophoneService(&service);
    struct Unset {
        ~Unset() { setMicrophoneService(nullptr); }
    } unset;
    BridgedStage bridged;
    SObject* stage = stageOf(bridged, "DeviceObjects");
    ASSERT_NE(stage, nullptr);
    BridgedPlayer& player = *bridged.player;
    SObject* document = stage->firstChild;
    ASSERT_NE(document, nullptr);
    SObject* holder = document->firstChild;
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->name, "holder");
    skarvel::ScriptObject* held = boundScriptObject(holder);
    ASSERT_NE(held, nullptr);
    skarvel::Toplevel* toplevel = held->toplevel();
    skarvel::AvmCore* core = toplevel->core();
    auto member = [&](const char* name) { return toplevel->getPublicProperty(held->toAtom(), core->internStringUTF8(name)); };
    avm1::ScriptRuntime rt;
    avm1::installAllNatives(rt);
    avm1::PlayerScriptSide side(rt, player);
    const avm1::ScriptAtom mic = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("mic"), false);
    ASSERT_TRUE(mic.isObject());
    EXPECT_EQ(mic.object()->kind(), avm1::ObjectKindMicrophone::Microphone);
    EXPECT_EQ(avm1::AVM1Bridge::wrappedObject(mic.object()), nullptr);
    EXPECT_TRUE(mic.sameWord(avm1::legacyMicrophoneFor(rt, 7)));
    // Its members are the device's.
    service.m.name = "iOSMicrophone";
    service.m.rate = 22;
    EXPECT_EQ(rt.toUtf8(rt.getMember(mic.object(), "name")), "iOSMicrophone");
    EXPECT_EQ(rt.toNumber(rt.getMember(mic.object(), "rate")), 22);
    // Another script object of the same instance: the same legacy object.
    EXPECT_TRUE(avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("again"), false).sameWord(mic));
    // With a visited table: a copy, as any object.
    const avm1::ScriptAtom deep = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("mic"), true);
    ASSERT_TRUE(deep.isObject());
    EXPECT_NE(deep.object()->kind(), avm1::ObjectKindMicrophone::Microphone);
    // Other objects are still wrapped.
    const avm1::ScriptAtom plain = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("plain"), false);
    ASSERT_TRUE(plain.isObject());
    EXPECT_NE(avm1::AVM1Bridge::wrappedObject(plain.object()), nullptr);
    // A product manager has no legacy object: undefined (with a table, a
    // copy as any object).
    EXPECT_TRUE(avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("product"), false).isUndefined());
    EXPECT_TRUE(avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("product"), true).isObject());
}

// Without a visited table a script-VM Camera goes in as the legacy Camera
// of its instance, one object for every script object of that instance,
// showing the instance's pictures; a Camera made by script stands for none
// and gives undefined; with a table it is copied like any object. Coming
// back out the legacy Camera is a plain object, as every legacy object.
TEST(LegacyBridgeSprites, ACameraGoesInAsTheLegacyCameraOfItsInstance) {
    qeltest::FakeCameras service;
    installCameraService(&service);
    struct Unset {
        ~Unset() { installCameraService(nullptr); }
    } unset;
    BridgedStage bridged;
    SObject* stage = stageOf(bridged, "DeviceObjects");
    ASSERT_NE(stage, nullptr);
    SObject* holder = stage->firstChild ? stage->firstChild->firstChild : nullptr;
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->name, "holder");
    skarvel::ScriptObject* held = boundScriptObject(holder);
    ASSERT_NE(held, nullptr);
    skarvel::Toplevel* toplevel = held->toplevel();
    skarvel::AvmCore* core = toplevel->core();
    auto member = [&](const char* name) { return toplevel->getPublicProperty(held->toAtom(), core->internStringUTF8(name)); };
    // The script class looked the device up under its player, the key the
    // legacy side shares.
    ASSERT_EQ(service.keys.size(), 2u);
    const void* key = static_cast<const void*>(bridged.player.get());
    EXPECT_EQ(service.keys[0], key);
    avm1::ScriptRuntime rt;
    avm1::installAllNatives(rt);
    avm1::PlayerScriptSide side(rt, *bridged.player);
    const avm1::ScriptAtom cam = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("cam"), false);
    ASSERT_TRUE(cam.isObject());
    EXPECT_EQ(cam.object()->kind(), avm1::ObjectKindCamera::Camera);
    EXPECT_EQ(avm1::AVM1Bridge::wrappedObject(cam.object()), nullptr);
    EXPECT_TRUE(cam.sameWord(avm1::legacyCameraFor(rt, key, 3)));
    EXPECT_EQ(avm1::legacyCameraFeed(cam.object()), service.feed);
    // Its members and setters are the instance's.
    service.f.width = 320;
    EXPECT_EQ(rt.toUtf8(rt.getMember(cam.object(), "name")), "Fake Camera");
    EXPECT_EQ(rt.toNumber(rt.getMember(cam.object(), "width")), 320);
    rt.callMethod(cam, rt.intern("setKeyFrameInterval"), std::vector<avm1::ScriptAtom>{rt.number(20)});
    EXPECT_EQ(service.calls, "keys 20;");
    EXPECT_TRUE(avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("camAgain"), false).sameWord(cam));
    EXPECT_TRUE(avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("madeCam"), false).isUndefined());
    // The legacy side ticks the instance as its side: it hears the events
    // the script side's ticks do not take from it.
    service.sides.clear();
    avm1::tickCameras(rt);
    EXPECT_EQ(service.sides, std::vector<int>{coreplayer::kCameraLegacySide});
    const avm1::ScriptAtom deep = avm1::AVM1Bridge::atomToScriptAtom(rt, toplevel, member("cam"), true);
    ASSERT_TRUE(deep.isObject());
    EXPECT_NE(deep.object()->kind(), avm1::ObjectKindCamera::Camera);
    const skarvel::Atom out = avm1::AVM1Bridge::scriptAtomToAtom(rt, toplevel, cam);
    EXPECT_NE(out, member("cam"));
    EXPECT_TRUE(skarvel::AvmCore::atomToScriptObject(out) != nullptr);
}

// The script core's camera instances go with the core: the service hears
// the core's key when the player ends, not before.
TEST(LegacyBridgeSprites, TheScriptCoresCamerasGoWithIt) {
    qeltest::FakeCameras service;
    installCameraService(&service);
    struct Unset {
        ~Unset() { installCameraService(nullptr); }
    } unset;
    const void* key = nullptr;
    {
        BridgedStage bridged;
        ASSERT_NE(stageOf(bridged, "DeviceObjects"), nullptr);
        ASSERT_FALSE(service.keys.empty());
        key = service.keys[0];
        EXPECT_TRUE(std::find(service.released.begin(), service.released.end(), key) == service.released.end());
    }
    EXPECT_TRUE(std::find(service.released.begin(), service.released.end(), key) != service.released.end());
}

} // namespace
} // namespace bridgeTest

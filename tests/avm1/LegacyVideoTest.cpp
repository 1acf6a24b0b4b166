// Video objects of legacy content: a DefineVideoStream placed as "v" in a
// SWF 8 movie gets a Video object whose natives keep the node's video
// record (smoothing, deblocking, clear). attachVideo takes a camera; no
// stream objects exist for old content here, so a clip's attachAudio has no
// source to take and only lets go.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/CameraNatives.h"
#include "avm1/CameraService.h"
#include "avm1/VideoNatives.h"
#include "player/SettingsManager.h"
#include "player/VideoDisplay.h"
#include "tests/avm1/LegacyVideoFixture.h"
#include "tests/support/FakeCameras.h"

using namespace avm1;
using coreplayer::SObject;
using avm1test::LegacyVideo;

TEST_F(LegacyVideo, TheRecordsSettings) {
    EXPECT_EQ(video.object()->kind(), ObjectKindVideo::Video);
    ScriptObject* cls = rt().getMember(rt().global, "Video").object();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(rt().getMember(video.object(), rt().nProto).object(), rt().getMember(cls, rt().nPrototype).object());
    EXPECT_EQ(read("smoothing"), "false");
    EXPECT_EQ(read("deblocking"), "0");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct { const char* property; double value; const char* deblocking; const char* smoothing; } cases[] = {
        {"deblocking", 9, "7", "false"},  {"deblocking", -3, "0", "false"}, {"deblocking", 2.9, "2", "false"},
        {"deblocking", nan, "0", "false"}, {"deblocking", 5, "5", "false"},
        // Smoothing only turns off: true after false stays false.
        {"smoothing", 1, "5", "false"},   {"smoothing", 0, "5", "false"},
        {"width", 300, "5", "false"},     // read-only
    };
    for (const auto& k : cases) {
        rt().setMember(video.object(), k.property, num(k.value));
        EXPECT_EQ(read("deblocking"), k.deblocking) << k.property << " = " << k.value;
        EXPECT_EQ(read("smoothing"), k.smoothing) << k.property << " = " << k.value;
    }
    EXPECT_EQ(data()->videoSettings, 5 << 1);
    // A smoothing bit already set stays set by true and goes with false.
    data()->videoSettings |= 1;
    rt().setMember(video.object(), "smoothing", ScriptAtom::boolean(true));
    EXPECT_EQ(read("smoothing"), "true");
    rt().setMember(video.object(), "smoothing", ScriptAtom::boolean(false));
    EXPECT_EQ(read("smoothing"), "false");
    // Without a stream or a decoded frame the size is unknown.
    EXPECT_EQ(read("width"), "undefined");
    EXPECT_EQ(read("height"), "undefined");
}

TEST_F(LegacyVideo, ClearAndAttachments) {
    SObject* node = displayObjectNode(root)->firstChild;
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->characterKind, SObject::kVideo);
    node->flags &= ~SObject::kChanged;
    EXPECT_TRUE(call(video, "clear").isUndefined());
    EXPECT_TRUE(data()->videoClearPending);
    EXPECT_TRUE(node->has(SObject::kChanged));
    // No source: nothing attaches, and a non-object lets go of none.
    for (ScriptAtom source : {ScriptAtom::null(), rt().objectValue(rt().newObject()), num(3)}) {
        EXPECT_TRUE(call(video, "attachVideo", {source}).isUndefined());
        EXPECT_EQ(node->aux().pixelSource, nullptr);
        EXPECT_TRUE(call(rt().objectValue(root), "attachAudio", {source}).isUndefined());
    }
    // The natives refuse what is not a video.
    ScriptObject* proto = rt().getMember(rt().getMember(rt().global, "Video").object(), rt().nPrototype).object();
    EXPECT_TRUE(rt().call(rt().getMember(proto, "clear"), rt().objectValue(root), std::vector<ScriptAtom>{}).isUndefined());
    EXPECT_TRUE(rt().call(rt().getMember(proto, "deblocking"), rt().objectValue(root), std::vector<ScriptAtom>{}).isUndefined());
    // A Video made by script has no node: its natives do nothing.
    ScriptAtom made = rt().construct(rt().objectValue(rt().getMember(rt().global, "Video").object()), std::vector<ScriptAtom>{});
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(made.object()->kind(), ObjectKindVideo::Video);
    EXPECT_TRUE(rt().getMember(made.object(), "deblocking").isUndefined());
}

// A camera attached shows its pictures: the Video's size is the picture's,
// clear hides it until the next one, other objects leave it attached and a
// non-object lets it go. The player is the key of its legacy cameras.
TEST_F(LegacyVideo, ACameraShowsItsPictures) {
    qeltest::FakeCameras cameras;
    coreplayer::installCameraService(&cameras);
    struct Unset {
        ~Unset() { coreplayer::installCameraService(nullptr); }
    } unset;
    SObject* node = displayObjectNode(root)->firstChild;
    ASSERT_NE(node, nullptr);
    ScriptAtom cam = call(rt().getMember(rt().global, "Camera"), "get");
    ASSERT_TRUE(cam.isObject());
    ASSERT_EQ(cameras.keys.size(), 1u);
    EXPECT_EQ(cameras.keys[0], static_cast<const void*>(player.get()));
    EXPECT_EQ(player->settings()->getString("defaultcamera"), "Fake Camera");
    call(video, "attachVideo", {cam});
    EXPECT_EQ(coreplayer::videoStateOf(*node).feed, cameras.feed);
    EXPECT_EQ(read("width"), "undefined"); // no picture yet
    const uint32_t pixels[8] = {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u,
                                0xFF405060u, 0xFF405060u, 0xFF405060u, 0xFF405060u};
    node->flags &= ~SObject::kChanged;
    cameras.feed->present(4, 2, pixels, 4, false);
    EXPECT_TRUE(node->has(SObject::kChanged));
    EXPECT_EQ(read("width"), "4");
    EXPECT_EQ(read("height"), "2");
    call(video, "clear");
    EXPECT_EQ(read("width"), "undefined");
    cameras.feed->present(4, 2, pixels, 4, false);
    EXPECT_EQ(read("width"), "4");
    for (ScriptAtom other : {rt().objectValue(rt().newObject()), rt().construct(rt().getMember(rt().global, "Camera"), {})}) {
        call(video, "attachVideo", {other});
        EXPECT_EQ(coreplayer::videoStateOf(*node).feed, cameras.feed);
    }
    call(video, "attachVideo", {ScriptAtom::null()});
    EXPECT_EQ(coreplayer::videoStateOf(*node).feed, nullptr);
    EXPECT_EQ(read("width"), "undefined");
    // Once a tick the player's cameras are processed.
    const int32_t before = cameras.processed;
    runUntil(*player, clock.nowMs() + 300, 10);
    EXPECT_GT(cameras.processed, before);
}

// Camera called as a plain function makes nothing of its receiver: a clip's
// Video stays a Video with its record.
TEST_F(LegacyVideo, CameraCalledAsAFunctionLeavesItsReceiver) {
    // The device classes' constructors, called as plain functions, change
    // neither a video nor a plain object.
    rt().setMember(video.object(), "deblocking", num(3));
    for (const char* name : {"Camera", "Microphone"}) {
        SCOPED_TRACE(name);
        ScriptAtom cls = rt().getMember(rt().global, name);
        ASSERT_TRUE(cls.isObject());
        EXPECT_TRUE(rt().call(cls, video, std::vector<ScriptAtom>{}).isUndefined());
        EXPECT_EQ(video.object()->kind(), ObjectKindVideo::Video);
        EXPECT_NE(data(), nullptr);
        EXPECT_EQ(read("deblocking"), "3");
        ScriptObject* plain = rt().newObject();
        const auto before = plain->kind();
        rt().call(cls, rt().objectValue(plain), std::vector<ScriptAtom>{});
        EXPECT_EQ(plain->kind(), before);
        EXPECT_EQ(plain->nativeData, nullptr);
    }
}

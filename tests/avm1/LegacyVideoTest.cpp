// Video objects of legacy content: a DefineVideoStream placed as "v" in a
// SWF 8 movie gets a Video object whose natives keep the node's video
// record (smoothing, deblocking, clear). No stream or camera objects exist
// for old content here, so attachVideo and a clip's attachAudio have no
// source to take and only let go.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "avm1/VideoNatives.h"
#include "player/CorePlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

using namespace avm1;
using coreplayer::SObject;

namespace {

std::vector<uint8_t> videoMovie() {
    qeltest::SwfMovie m(8, 200 * 20, 100 * 20, 10 << 8);
    qeltest::ByteWriter v;
    v.u16(1).u16(4).u16(160).u16(120).u8(0).u8(2); // four frames of 160 x 120, codec 2
    m.tag(60, v.take());
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.name = "v";
    m.raw(qeltest::tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p)));
    m.showFrame();
    m.showFrame();
    return m.build();
}

class LegacyVideo : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("video.swf", videoMovie())).ok);
        runUntil(*player, clock.nowMs() + 150, 10);
        side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
        root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
        video = rt().getMember(root, "v");
        ASSERT_TRUE(video.isObject());
    }
    void TearDown() override {
        player.reset();
        PlayerFixture::TearDown();
    }
    ScriptRuntime& rt() { return side->runtime(); }
    ScriptAtom num(double d) { return rt().number(d); }
    std::string text(ScriptAtom v) { return v.isUndefined() ? "undefined" : rt().toUtf8(v); }
    std::string read(const char* name) { return text(rt().getMember(video.object(), name)); }
    ScriptAtom call(ScriptAtom o, const char* method, std::vector<ScriptAtom> args = {}) {
        return rt().callMethod(o, rt().intern(method), args);
    }
    DisplayObjectData* data() { return dynamic_cast<DisplayObjectData*>(video.object()->nativeData.get()); }

    std::unique_ptr<coreplayer::CorePlayer> player;
    PlayerScriptSide* side = nullptr;
    ScriptObject* root = nullptr;
    ScriptAtom video;
};

} // namespace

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

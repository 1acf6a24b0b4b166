#pragma once
// A SWF 8 movie with a video character (four frames of 160 x 120 declared,
// none given) placed as "v" on a 200 x 100 stage at 10 frames a second,
// played by a player with a legacy side: its Video object and its runtime.
#include <memory>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

namespace avm1test {

using namespace avm1;
using coreplayer::SObject;

inline std::vector<uint8_t> videoMovie() {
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
    // The movie played; its video object is named "v".
    virtual std::vector<uint8_t> movie() { return videoMovie(); }
    // The URL the movie is known by (its sandbox follows it); empty: its file's.
    virtual std::string rootContentUrl() const { return {}; }
    void SetUp() override {
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("video.swf", movie()), rootContentUrl()).ok);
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
    // The first child of the root: the video node.
    SObject* videoNode() { return displayObjectNode(root)->firstChild; }
    DisplayObjectData* data() { return dynamic_cast<DisplayObjectData*>(video.object()->nativeData.get()); }

    std::unique_ptr<coreplayer::CorePlayer> player;
    PlayerScriptSide* side = nullptr;
    ScriptObject* root = nullptr;
    ScriptAtom video;
};


} // namespace avm1test

#pragma once
// The legacy clip movie played by a player whose script side the factory
// made, with short forms for paths, members and calls.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LegacyTestMovie.h"
#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/player_fixture.h"

namespace avm1test {

using namespace avm1;

class LegacyClipsFixture : public qelplayertest::PlayerFixture {
protected:
    // The SWF version the movie is written with.
    virtual int movieVersion() const { return 6; }
    // The URL the root movie is known by (its sandbox follows it); empty:
    // its file's.
    virtual std::string rootContentUrl() const { return {}; }
    void SetUp() override {
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("clips.swf", avm1test::legacyClipMovie(movieVersion())), rootContentUrl()).ok);
        runUntil(*player, clock.nowMs() + 150, 10);
        side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
        root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        player.reset();
        PlayerFixture::TearDown();
    }
    ScriptRuntime& rt() { return side->runtime(); }
    ScriptAtom get(ScriptAtom o, const char* name) { return rt().getMember(o.object(), name); }
    ScriptAtom path(const char* dotted) {
        ScriptAtom v = rt().objectValue(root);
        std::string p = dotted;
        for (size_t at = 0; at <= p.size();) {
            size_t dot = p.find('.', at);
            if (dot == std::string::npos) dot = p.size();
            v = get(v, p.substr(at, dot - at).c_str());
            at = dot + 1;
        }
        return v;
    }
    ScriptAtom call(ScriptAtom o, const char* method, std::vector<ScriptAtom> args = {}) {
        return rt().callMethod(o, rt().intern(method), args);
    }
    std::string text(ScriptAtom v) { return v.isUndefined() ? "undefined" : rt().toUtf8(v); }
    coreplayer::SObject* node(const char* dotted) { return displayObjectNode(path(dotted)); }
    ScriptAtom num(double d) { return rt().number(d); }
    ScriptAtom str(const char* s) { return rt().string(std::string_view(s)); }

    std::unique_ptr<coreplayer::CorePlayer> player;
    PlayerScriptSide* side = nullptr;
    ScriptObject* root = nullptr;
};

} // namespace avm1test

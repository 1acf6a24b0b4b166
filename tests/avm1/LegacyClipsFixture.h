#pragma once
// The legacy clip movie played by a player whose script side the factory
// made, with short forms for paths, members and calls.

#include <gtest/gtest.h>

#include <map>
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
    // The root movie's bytes.
    virtual std::vector<uint8_t> rootMovie() const { return avm1test::legacyClipMovie(movieVersion()); }
    void SetUp() override {
        PlayerFixture::SetUp();
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("clips.swf", rootMovie()), rootContentUrl()).ok);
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

    // The body length of each sprite the movie defines, by character id,
    // read from the file's tags: what follows the id and the frame count.
    std::map<int, int64_t> spriteBodyLengths() const {
        const std::vector<uint8_t> swf = avm1test::legacyClipMovie(movieVersion());
        std::map<int, int64_t> out;
        size_t at = 8 + (5 + 4 * size_t(swf.at(8) >> 3) + 7) / 8 + 4; // header, stage rectangle, rate, count
        while (at + 2 <= swf.size()) {
            const unsigned word = swf[at] | swf[at + 1] << 8;
            size_t length = word & 0x3f;
            at += 2;
            if (length == 0x3f) {
                length = swf[at] | swf[at + 1] << 8 | swf[at + 2] << 16 | size_t(swf[at + 3]) << 24;
                at += 4;
            }
            if ((word >> 6) == 39) out[swf[at] | swf[at + 1] << 8] = int64_t(length) - 4;
            if ((word >> 6) == 0) break;
            at += length;
        }
        return out;
    }

    std::unique_ptr<coreplayer::CorePlayer> player;
    PlayerScriptSide* side = nullptr;
    ScriptObject* root = nullptr;
};

} // namespace avm1test

// A bridge fixture whose core sees a root movie at level 0, as the player
// hands it out: the document clip then drives that movie's timeline.
#pragma once

#include "tests/api/display/bridge_harness.h"
#include "tests/player/movie/movie_TestMovies.h"

namespace bridgeTest {

struct TimelineHost : VirtualHost {
    coreplayer::ScriptPlayer* root = nullptr;
    coreplayer::ScriptPlayer* findLevel(int level) override { return level == 0 ? root : nullptr; }
};

class TimelineFixture : public BridgeFixture {
protected:
    void startOver(coreplayer::ScriptPlayer* root) {
        settings.block = &coreplayer::playerBlockTables();
        timelineHost.root = root;
        settings.host = &timelineHost;
        settings.consoleLine = [this](const std::string& line) { lines.push_back(line); };
        core = new coreplayer::PlayerAvmCore(gc, settings);
        ASSERT_TRUE(core->start());
    }
    TimelineHost timelineHost;
};

} // namespace bridgeTest

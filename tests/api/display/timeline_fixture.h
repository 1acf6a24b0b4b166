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
        // The movies' version: their code's level follows it.
        settings.swfVersion = 13;
        core = new coreplayer::PlayerAvmCore(gc, settings);
        ASSERT_TRUE(core->start());
    }
    // Feeds the movie whole, puts it on its first frame and loads the
    // document class over it.
    void playDocument(coreplayer::ScriptPlayer& movie, const std::vector<uint8_t>& bytes, const char* document) {
        qeltest::feed(movie, bytes, 0);
        movie.gotoFrame(0);
        startOver(&movie);
        loadMovie(document);
    }
    // Frames first to last (zero-based): the timeline put there, the frame
    // run; each frame's lines after "<frame one-based>: ".
    std::string stepFrames(coreplayer::ScriptPlayer& movie, int first, int last) {
        std::string out;
        for (int frame = first; frame <= last; frame++) {
            lines.clear();
            movie.gotoFrame(frame);
            core->frame(frame + 1);
            out += std::to_string(frame + 1) + ": " + joined();
        }
        return out;
    }
    TimelineHost timelineHost;
};

} // namespace bridgeTest

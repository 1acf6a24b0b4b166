#pragma once
// A player of the network tests that runs a qelc movie of tests/net/movies
// through its frame and timer phases on a virtual clock, its trace lines
// collected, as the host program's player does.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qelnettest {

inline std::vector<uint8_t> readMovie(const std::string& name) {
    std::ifstream in(std::string(NET_MOVIES) + "/" + name + ".swf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player whose frame hook runs the frame and timer phases of its script,
// as the host program's does.
class ScriptedPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    coreplayer::ScriptBridge* bridge = nullptr;
    void frameHook() override {
        if (bridge && rootMovie()) {
            bridge->frame(rootMovie()->currentFrame() + 1);
            bridge->runTimers();
        }
    }
};

// One player and its movie; every call enters the player's collector.
struct MoviePlayer {
    coreplayer::VirtualClock clock{1000};
    std::unique_ptr<ScriptedPlayer> player;
    std::unique_ptr<coreplayer::ScriptBridge> bridge;
    std::vector<std::string> lines;
    bool debugger = false; // error messages carry their text
    std::string dataDirectory; // the player's data folder (shared objects); none when empty

    // `url` decides the movie's sandbox; `prepare` sees the player before
    // the movie loads (settings, modes).
    bool start(const std::string& movie, std::string url = "",
               const std::function<void(ScriptedPlayer&)>& prepare = {}) {
        coreplayer::PlayerSettings ps;
        ps.clock = &clock;
        ps.dataDirectory = dataDirectory;
        player = std::make_unique<ScriptedPlayer>(ps);
        QzGC::GCScopedEnter enter(player->gc());
        coreplayer::PlayerAvmSettings s;
        s.consoleLine = [this](const std::string& l) { lines.push_back(l); };
        s.debugger = debugger;
        bridge = std::make_unique<coreplayer::ScriptBridge>(*player, s);
        if (!bridge->started())
            return false;
        player->bridge = bridge.get();
        if (prepare)
            prepare(*player);
        if (url.empty())
            url = "file:///movies/" + movie + ".swf";
        return bool(player->loadRootMovieBytes(readMovie(movie), url));
    }
    void tick() {
        QzGC::GCScopedEnter enter(player->gc());
        clock.advance(1000.0 / 30);
        player->doPlay();
    }
    void stop() {
        {
            QzGC::GCScopedEnter enter(player->gc());
            player->bridge = nullptr;
            bridge.reset();
        }
        player.reset();
    }
    bool done() const { return !lines.empty() && lines.back() == "done"; }
    std::string text() const {
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        return all;
    }
};

// The collector heap for the players of one test.
struct PlayerHeap {
    PlayerHeap() {
        QzGC::GCHeapConfig hc;
        hc.returnMemory = false;
        QzGC::GCHeap::init(hc);
    }
    ~PlayerHeap() { QzGC::GCHeap::destroy(); }
};

} // namespace qelnettest

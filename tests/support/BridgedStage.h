// A player and its script as the display-API tests set them up: a heap that
// keeps its memory, a virtual clock, a player whose frame hook runs the
// script bridge (as the host program's does), the collector entered and the
// bridge started with its console lines kept. Torn down in reverse order,
// also when an assertion ends a test early.
#pragma once

#include "api/media/ScriptBridge.h"
#include "gc/GCHeap.h"
#include "player/CorePlayer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qeltest {

class BridgedPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    coreplayer::ScriptBridge* bridge = nullptr;
    void frameHook() override {
        if (bridge && rootMovie())
            bridge->frame(rootMovie()->currentFrame() + 1);
    }
};

// `Player` is BridgedPlayer or a class derived from it.
template <class Player = BridgedPlayer>
class BasicBridgedStage {
public:
    // `script` adjusts the script settings before the bridge starts (the
    // console is already set); `settings` the player's (the clock is set).
    explicit BasicBridgedStage(double clockStartMs = 5000,
                               const std::function<void(coreplayer::PlayerAvmSettings&)>& script = {},
                               const std::function<void(coreplayer::PlayerSettings&)>& settings = {})
        : heap_(), clock(clockStartMs) {
        coreplayer::PlayerSettings ps;
        ps.clock = &clock;
        if (settings)
            settings(ps);
        player = std::make_unique<Player>(ps);
        enter = std::make_unique<QzGC::GCScopedEnter>(player->gc());
        coreplayer::PlayerAvmSettings s;
        s.consoleLine = [this](const std::string& l) { lines.push_back(l); };
        if (script)
            script(s);
        bridge = std::make_unique<coreplayer::ScriptBridge>(*player, s);
        if (bridge->started())
            player->bridge = bridge.get();
    }
    ~BasicBridgedStage() {
        player->bridge = nullptr;
        bridge.reset();
        enter.reset();
        player.reset();
    }
    BasicBridgedStage(const BasicBridgedStage&) = delete;
    BasicBridgedStage& operator=(const BasicBridgedStage&) = delete;

    bool started() const { return bridge->started(); }
    // Frames on the player's clock, `ms` apart.
    void frames(int count, double ms = 42) {
        for (int i = 0; i < count; i++) {
            clock.advance(ms);
            player->doPlay();
        }
    }
    // The console lines since the last take, each ended by a newline.
    std::string take() {
        std::string all;
        for (auto& l : lines)
            all += l + "\n";
        lines.clear();
        return all;
    }

private:
    struct Heap {
        Heap() {
            QzGC::GCHeapConfig hc;
            hc.returnMemory = false;
            QzGC::GCHeap::init(hc);
        }
        ~Heap() { QzGC::GCHeap::destroy(); }
    } heap_;

public:
    coreplayer::VirtualClock clock;
    std::vector<std::string> lines;
    std::unique_ptr<Player> player;
    std::unique_ptr<QzGC::GCScopedEnter> enter;
    std::unique_ptr<coreplayer::ScriptBridge> bridge;
};

using BridgedStage = BasicBridgedStage<>;

} // namespace qeltest

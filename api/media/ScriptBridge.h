// Script for a player: a PlayerAvmCore on the player's collector with the
// player's block, the player's clock and content state, set as the player's
// script host so that the movie loader hands it blocks and symbol classes.
// The frame cycle (or the host's frame hook) calls frame() once the root
// timeline has advanced and runTimers() in the timer phase.
#pragma once

#include "player/PlayerAvmCore.h"

#include <memory>

namespace coreplayer {

class CorePlayer;

class ScriptBridge {
public:
    // `settings.block`, `settings.host` are filled in, and the time-out from
    // the player's script-stuck setting when that is set; the rest is kept.
    explicit ScriptBridge(CorePlayer& player, PlayerAvmSettings settings = PlayerAvmSettings());
    // Unhooks itself from the player before the core goes.
    ~ScriptBridge();
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    // False when the blocks did not load or the player has no collector
    // (the player then has no script host, and the calls below do nothing).
    bool started() const { return started_; }
    // Only when started.
    PlayerAvmCore& core() { return *core_; }
    void frame(int rootFrame);
    void runTimers();

private:
    CorePlayer& player_;
    std::unique_ptr<PlayerAvmCore> core_;
    bool started_ = false;
};

} // namespace coreplayer

/*
 * Creates the player's script core, starts it and, on success, registers it as the script host
 * until the bridge goes.
 */
#include "api/display/ScriptBridge.h"

#include "api/display/PlayerNatives.h"
#include "player/CorePlayer.h"

namespace coreplayer {

ScriptBridge::ScriptBridge(CorePlayer& player, PlayerAvmSettings settings) : player_(player) {
    settings.block = &playerBlockTables();
    settings.host = &player;
    core_ = std::make_unique<PlayerAvmCore>(player.gc(), settings);
    started_ = core_->start();
    if (started_)
        player_.setScriptHost(core_.get());
}

// A different host registered since then is left in place.
ScriptBridge::~ScriptBridge() {
    if (player_.scriptHost() == core_.get())
        player_.setScriptHost(nullptr);
}

} // namespace coreplayer

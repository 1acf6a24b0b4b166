#include "api/media/ScriptBridge.h"

#include "api/display/Context3DNatives.h"
#include "api/media/ScriptAmf0.h"
#include "api/media/SharedObjectNatives.h"
#include "api/media/RtmpService.h"

#include "api/display/DisplayBinding.h"
#include "api/display/NetService.h"
#include "api/media/NetNatives.h"
#include "api/display/PlayerNatives.h"
#include "player/CorePlayer.h"
#include "player/movie/DisplayList.h"

namespace coreplayer {

ScriptBridge::ScriptBridge(CorePlayer& player, PlayerAvmSettings settings) : player_(player) {
    settings.block = &playerBlockTables();
    settings.host = &player;
    // The player's "ScriptStuckTimeout" setting, when it has one.
    if (player.config().scriptStuckTimeout > 0)
        settings.scriptTimeoutSeconds = player.config().scriptStuckTimeout;
    if (player.config().scriptTimeScale > 0)
        settings.scriptTimeScale = player.config().scriptTimeScale;
    // A player without a collector (no heap) runs no script.
    if (!player.gc())
        return;
    core_ = std::make_unique<PlayerAvmCore>(player.gc(), settings);
    installScriptAmf0(); // AMF0 for readObject / writeObject
    // Script display objects bind to the nodes of the player's stage list.
    CorePlayer* owner = &player_;
    core_->setDisplaySide(std::make_unique<DisplayBinding>(*core_, [owner]() -> SObject* {
        DisplayList* list = owner->mainDisplayList();
        return list ? list->getRoot() : nullptr;
    }));
    started_ = core_->start();
    if (started_)
        player_.setScriptHost(core_.get());
}

ScriptBridge::~ScriptBridge() {
    if (started_)
        flushSharedObjectsAtExit(*core_); // shared objects are flushed at shutdown
    if (core_ && player_.scriptHost() == core_.get())
        player_.setScriptHost(nullptr);
    // Its loads still under way end with it.
    closeScriptLoadsOf(core_.get());
    closeRtmpConnectionsOf(core_.get()); // and its RTMP connections
    closeContext3DsOf(core_.get()); // and its Stage3D contexts
    if (NetService* service = netService())
        service->playerGone(&player_); // and the policy files its player fetched
}

void ScriptBridge::frame(int rootFrame) {
    if (started_)
        core_->frame(rootFrame);
}

void ScriptBridge::runTimers() {
    if (started_)
        core_->runTimers();
}

} // namespace coreplayer

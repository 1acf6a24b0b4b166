#pragma once
// A player whose frame hook runs the bridge, as the host program's does.
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/PlayerMovie.h"

namespace bridgeTest {

class BridgedPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    coreplayer::ScriptBridge* bridge = nullptr;
    void frameHook() override {
        if (bridge && rootMovie())
            bridge->frame(rootMovie()->currentFrame() + 1);
    }
};

} // namespace bridgeTest

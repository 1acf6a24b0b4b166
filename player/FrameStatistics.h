#pragma once
// Frame statistics of a player: the counters behind the status line and the
// quality switch.
#include <cstdint>
#include <string>

namespace coreplayer {

class CorePlayer;

struct FrameStatistics {
    double statsStartTime = 0;
    double totalRenderTime = 0, totalScriptTime = 0;
    void update(CorePlayer& player);
};

} // namespace coreplayer

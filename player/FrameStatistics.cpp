#include "player/FrameStatistics.h"

#include "player/CorePlayer.h"

namespace coreplayer {

void FrameStatistics::update(CorePlayer& player) {
    if (statsStartTime == 0)
        statsStartTime = player.currentTimeMs();
}

} // namespace coreplayer

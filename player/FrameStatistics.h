#pragma once
// Frame statistics of a player (the status line of "playerstats.txt") and the
// render-quality switch driven by slow and fast frames.
#include <cstdint>
#include <string>

namespace coreplayer {

class CorePlayer;

struct FrameStatistics {
    int32_t statsStartTime = 0;
    uint32_t peakHeapBytes = 0;
    int32_t lastHeapSampleTime = 0, lastStatusLogTime = 0;
    int32_t totalRenderTime = 0, totalScriptTime = 0;

    int qualityMode = 1;
    int framesSinceQualitySwitch = 1000;
    bool qualitySwitching = false;
    int slowFrames = 0, fastFrames = 0, measuredFrames = 0;

    // After the render step while the statistics switch is on.
    void update(CorePlayer& player, int tickTime, double renderStartTime);
    // After every tick in which a frame was due.
    void updateQuality(CorePlayer& player, int tickTime, int framesDue);
    // The status line (ends in "\r\n").
    std::string statusLine(const CorePlayer& player, int tickTime) const;
    // floor((frames x 1000 / time + 0.005) x 100) / 100; 0 when no time passed.
    static double averageFps(int framesPlayed, int timeMs);
};

} // namespace coreplayer

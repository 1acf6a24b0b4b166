/*
 * Adds up render and script time, samples the heap peak, formats the totals as a status line, and
 * separately picks a quality mode from counts of slow and fast frames. All state lives in the
 * struct and carries over from tick to tick.
 */
#include "player/FrameStatistics.h"

#include "player/CorePlayer.h"

#include "gc/GCHeap.h"

#include <cmath>
#include <cstdio>

namespace coreplayer {

void FrameStatistics::update(CorePlayer& player, int tickTime, double renderStartTime) {
    // Zero stands for not started yet.
    if (statsStartTime == 0)
        statsStartTime = int32_t(player.currentTimeMs());
    totalRenderTime += int32_t(player.currentTimeMs() - renderStartTime);
    totalScriptTime += int32_t(renderStartTime - tickTime);
    if (tickTime - lastHeapSampleTime > 1000) {
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap()) {
            // Multiplied in 64 bits and then clamped, so a heap past 32 bits reads as the maximum
            // instead of wrapping.
            uint64_t bytes = uint64_t(heap->getUsedHeapSize()) * QzGC::GCHeap::kBlockSize;
            uint32_t clipped = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
            if (clipped > peakHeapBytes)
                peakHeapBytes = clipped;
        }
        lastHeapSampleTime = tickTime;
    }
    if (tickTime - lastStatusLogTime > 10000) {
        player.logPlayerStatus(2);
        lastStatusLogTime = tickTime;
    }
}

void FrameStatistics::updateQuality(CorePlayer& player, int tickTime, int framesDue) {
    if (!qualitySwitching)
        return;
    double interval = player.frameInterval();
    double work = player.currentTimeMs() - tickTime;
    // With an interval of 40 ms, work over 40 or two frames due is slow and work under 10 is fast;
    // the rest only counts as measured.
    if (work > interval || framesDue >= 2)
        slowFrames++;
    else if (work < std::lround(interval / 4))
        fastFrames++;
    measuredFrames++;
    // More than a third must be slow or fast: 2 of 5 passes, as 6 > 5. The gap of 11 frames keeps
    // the mode from flipping back at once.
    if (measuredFrames >= 5 && framesSinceQualitySwitch >= 11) {
        if (qualityMode == 2) {
            if (3 * slowFrames > measuredFrames) {
                qualityMode = 0;
                framesSinceQualitySwitch = 0;
            }
        } else if (3 * fastFrames > measuredFrames) {
            qualityMode = 1;
            framesSinceQualitySwitch = 0;
        }
    }
    framesSinceQualitySwitch++;
}

double FrameStatistics::averageFps(int framesPlayed, int timeMs) {
    // A line written in the first millisecond has no rate yet (the plain
    // formula would divide by zero).
    if (timeMs <= 0)
        return 0;
    // 100 frames in 3000 ms give 33.333, then 3333.8, floored and divided to 33.33.
    return std::floor((double(framesPlayed) * 1000 / timeMs + 0.005) * 100) / 100;
}

std::string FrameStatistics::statusLine(const CorePlayer& player, int tickTime) const {
    const PlayerMovie* movie = player.rootMovie();
    int time = tickTime - statsStartTime;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,script=%d,"
                  "render=%d,url=\"",
                  player.contentSwfVersion(), "cpu", movie && movie->isAs3() ? 3 : 2, movie ? movie->stageWidth() : 0,
                  movie ? movie->stageHeight() : 0, movie ? movie->frameRate() : 0.0,
                  averageFps(player.framesPlayed(), time), time, player.framesPlayed(), player.framesSkipped(),
                  int(peakHeapBytes >> 10), totalScriptTime, totalRenderTime);
    // The URL is appended outside the fixed buffer, so its length can't cut the line short.
    return std::string(buf) + player.rootUrl() + "\"\r\n";
}

} // namespace coreplayer

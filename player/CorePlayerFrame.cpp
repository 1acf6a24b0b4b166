// The frame cycle: what one tick of the frame timer does to a player.
#include "player/ASyncManager.h"
#include "player/CorePlayer.h"
#include "player/VideoDisplay.h"
#include "player/FrameStatistics.h"
#include "player/LegacyScriptSide.h"
#include "player/MessageQueue.h"
#include "player/SoundService.h"
#include "player/URLRequestQueue.h"
#include "player/View.h"

#include "player/movie/MovieSoundMixer.h"
#include "player/movie/StageDisplay.h"
#include "render/bitmap/BitmapCache.h"

#include <cmath>

namespace coreplayer {

static constexpr double kMinFrameInterval = 16.666666666666668;
static constexpr int32_t kSampleLimit = 30000;

static int nearest(double v) { return int(std::lround(v)); }

void CorePlayer::doPlay(int tickKind, bool markEnter) {
    // An entry that did not finish may have torn the player down (an abort
    // destroys it): nothing of it may be touched then.
    if (!enter([&] { tickBody(tickKind, markEnter); }))
        return;
    if (doPlayDepth_ == 0)
        runRootChange();
}

void CorePlayer::tickBody(int tickKind, bool markEnter) {
    if (shutDown_)
        return;
    TelemetryConnection* tlm = config_.telemetry;
    {
        TelemetrySpan doplay(tlm, ".tlm.doplay");
        if (tlm) tlm->frameTick(); // profiler commands, the flush, the player's metrics
    }
    if (markEnter && telemetryActive())
        tlm->writeMetric(".enter", 0);
    TelemetrySpan exit(tlm, ".exit");
    doPlayDepth_++;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { depth--; }
    } depthGuard{doPlayDepth_};
    if (!tickAllowed())
        return;
    if (!enterFrameWork())
        return;
    bool due = networkPump(tickKind);
    if (due)
        framePhases();
    else if (legacyScript_)
        legacyScript_->betweenFrames(currentTimeMs());
    // Nothing draws while a host event is still open around this tick.
    if (!renderSuppressed_ && eventNesting_ == 0)
        renderStep();
    if (due) {
        stats_->updateQuality(*this, tickTime_, framesDue_);
        dispatchThrottleEvents();
        if (PlayerDebuggerAgent* agent = debuggerAgent())
            agent->frameDone();
    }
}

bool CorePlayer::enterFrameWork() {
    if (dispatchSuppressCount_ > 0 || paused_ || eventSuppressCount_ > 0 || enterFrameSuppressed_)
        return false;
    double interval = frameInterval();
    messageQueue_->deliver(double(int(interval * 0.33)));
    if (aborted_)
        return false;
    ASyncManager::shared().sweep(this);
    // The player's loads report on this thread, every tick, with or
    // without content.
    pumpStreams();
    if (aborted_)
        return false;
    pollImportPermissions();
    if (!playbackReady_)
        return false;
    if (frameHoldCount_ != 0) {
        if (!paused_)
            networkPump(1);
        return false;
    }
    if (purgeRequested_) {
        purgeRequested_ = false;
        releaseRenderResources();
        return true;
    }
    return true;
}

bool CorePlayer::networkPump(int tickKind) {
    // The display list reports failed content through its own host.
    if (stage_ && stage_->contentInvalid)
        contentInvalid_ = true;
    if (contentInvalid_) {
        quitCheck();
        return false;
    }
    // Dynamic sounds ask their listeners for the samples to come.
    if (SampleRequestPump pump = sampleRequestPump())
        pump(this);
    tickTime_ = int(currentTimeMs());
    framesDue_ = paused_ ? 0 : 1;
    // A debugger that has not acknowledged the last frame's records holds
    // the next frame; its requests are still served.
    if (PlayerDebuggerAgent* agent = debuggerAgent(); agent && agent->poll())
        return false;
    if (paceByStreamSound())
        return framesDue_ > 0;
    if (tickKind == 1 && tickTime_ < nearest(frameDueTime_))
        return false;
    return true;
}

void CorePlayer::framePhases() {
    if (telemetryActive() && rootMovie_)
        config_.telemetry->writeMetric(".swf.frame", rootMovie_->currentFrame());
    reviewAdaptiveLimit();
    lastFrameTime_ = tickTime_;
    computeNextFrameTime();
    framesPlayed_ += framesDue_;
    // Decoded images unused for the cache's maximum age are given back.
    bitmapCache_->tick();
    if (framesDue_ >= 2)
        framesSkipped_ += framesDue_ - 1;
    while (framesDue_ > 0) {
        framesDue_--;
        doActions(0);
        if (contentInvalid_ || !rootMovie_)
            break;
    }
    // Finished script sounds raise their completion.
    if (SoundService* sounds = soundService())
        sounds->deliverFinished();
    urlRequests_->process();
    // Timelines whose sprites went are freed once no timeline runs.
    if (stage_ && doPlayDepth_ == 1)
        stage_->freeUnusedTimelines();
}

void CorePlayer::doActions(int flag) {
    DoActionsManager& m = *actionsManager_;
    if (m.running() && m.onOwnThread() && !m.isOnWorkerThread()) {
        // Already under way there (a nested tick while the worker waits).
        if (actionsOnWorker_)
            return;
        m.runActions(flag);
        return;
    }
    runActionPhase(flag);
}

void CorePlayer::runActionPhase(int) {
    {
        TelemetrySpan tags(config_.telemetry, ".swftags");
        // A script movie shows its first frame as it loads; the first tick
        // runs that frame's scripts and constructions before any timeline
        // moves on (its document is built in frame 1).
        if (firstFrameShown_) {
            firstFrameShown_ = false;
        } else {
            // A root movie outside the movie library advances on its own.
            if (rootMovie_ && !rootMovie_->scriptPlayer())
                rootMovie_->advanceFrame();
            advanceTimelines();
        }
    }
    frameHook();
    TelemetrySpan actions(config_.telemetry, ".player.actions");
    if (legacyScript_)
        legacyScript_->actionPhase(currentTimeMs(), frameInterval(), frameDueTime_);
    // The frame's queued clip-event actions: deferred ones go first; with
    // no legacy bytecode to run, the phase takes them off the lists.
    actionLists_.promoteDeferred();
    actionLists_.clearAll();
    // Removed legacy clips whose unload work was queued wait for it; with
    // it done they go.
    if (stage_)
        stage_->sweepUnloaded();
}

void CorePlayer::computeNextFrameTime() {
    double d = frameInterval();
    if (d < kMinFrameInterval)
        d = kMinFrameInterval;
    nextFrameTime_ += framesDue_ * d;
    if (tickTime_ > nextFrameTime_ + 2 * d || tickTime_ < nextFrameTime_ - 2 * d) {
        double r = std::fmod(nextFrameTime_ - tickTime_, d);
        nextFrameTime_ = tickTime_ + (r >= 0 ? r : r + d);
    }
    frameDueTime_ = nextFrameTime_;
}

void CorePlayer::reviewAdaptiveLimit() {
    if (!config_.adaptRateEnable) {
        frameSkipInterval_ = 0;
        return;
    }
    frameIntervalAvg_.add(tickTime_ - lastFrameTime_, kSampleLimit);
    if (framesDue_ >= 2) {
        frameSkipInterval_ = 0;
        frameSkipLevel_ = 8;
        return;
    }
    if (tickTime_ <= nextSkipReview_)
        return;
    nextSkipReview_ = tickTime_ + 500;
    int32_t A = frameIntervalAvg_.sum;
    int32_t F = std::max(nearest(frameInterval()), config_.adaptRateMax);
    if (frameSkipInterval_ == 0 && uint32_t(A) / 8 <= uint32_t(config_.adaptRateTrigger))
        return;
    int32_t W = std::max(workTimeAvg_.sum & ~7, 8);
    int32_t R = renderTimeAvg_.sum;
    int32_t r = R / 8;
    int32_t X = R & ~7;
    const int32_t start = X;
    int n = 8;
    int32_t T = W + X;
    for (;;) {
        T = W + X;
        if (T / n >= config_.adaptRateMinRender)
            break;
        if (n == 1)
            break;
        if ((W - r + X) / 8 < F)
            break;
        X -= r;
        n--;
    }
    if (X < start && (A & ~7) - T > (A & ~7) / 4)
        frameSkipInterval_ = T / n;
    else if (n > frameSkipLevel_)
        frameSkipInterval_ = n == 8 ? 0 : T / n;
    frameSkipLevel_ = int16_t(n);
}

void CorePlayer::renderStep() {
    double t = currentTimeMs();
    renderStartTime_ = t;
    if (t - lastRenderTime_ < frameSkipInterval_) {
        framesSkipped_++;
    } else {
        lastRenderTime_ = int(t);
        renderAll();
        renderTimeAvg_.add(int32_t(currentTimeMs() - renderStartTime_), kSampleLimit);
    }
    workTimeAvg_.add(int32_t(renderStartTime_ - tickTime_), kSampleLimit);
    if (config_.statistics)
        stats_->update(*this, tickTime_, renderStartTime_);
}

void CorePlayer::renderAfterEvent() {
    if (!updateAfterEvent_)
        return;
    updateAfterEvent_ = false;
    // Nothing draws while a host event is still open around this one.
    if (shutDown_ || renderSuppressed_ || eventNesting_ > 0)
        return;
    lastRenderTime_ = int(currentTimeMs());
    renderAll();
}

void CorePlayer::renderAll() {
    if (scriptHost_)
        scriptHost_->renderDue();
    // The display lists and their views draw here once they exist.
    renders_++;
}

void CorePlayer::dispatchThrottleEvents() {
    // Only a change of state is told.
    if (throttleRequest_ == 2) {
        if (throttleState_ == 1 && scriptHost_)
            scriptHost_->broadcastThrottle("resume", playingFrameRate());
        throttleState_ = 2;
    } else if (throttleRequest_ == 1) {
        if (throttleState_ != 1 && scriptHost_)
            scriptHost_->broadcastThrottle("throttle", std::floor(throttleRate_));
        throttleState_ = 1;
    }
}

bool CorePlayer::startFrameTimerIfReady() {
    if (!playbackReady_)
        return false;
    return startFrameClock(std::max(1, nearest(frameInterval()))) == 1;
}

void CorePlayer::startPlayback() {
    if (frameTimerRunning_ || !startFrameTimerIfReady())
        return;
    frameTimerRunning_ = true;
    tickTime_ = int(currentTimeMs());
    nextFrameTime_ = frameDueTime_ = tickTime_;
    lastFrameTime_ = tickTime_;
    nextSkipReview_ = lastFrameTime_ + 500;
    frameSkipLevel_ = 8;
    frameSkipInterval_ = 0;
    framesDue_ = 1;
    computeNextFrameTime();
    framesDue_ = 0;
    if (telemetryActive() && rootMovie_) {
        TelemetryConnection* t = config_.telemetry;
        std::string name = rootMovieName();
        t->writeMetric(".swf.start", 0);
        t->writeMetricText(".swf.name", name.c_str());
        t->writeMetric(".swf.rate", nearest(frameInterval() * 1000));
        t->writeMetric(".swf.vm", rootMovie_->isAs3() ? 3 : 2);
        t->writeMetric(".swf.width", rootMovie_->stageWidth());
        t->writeMetric(".swf.height", rootMovie_->stageHeight());
        t->writeMetric(".swf.playerversion", rootMovie_->swfVersion());
    }
}

void CorePlayer::setFrameHold(uint16_t count) {
    if (count < frameHoldLimit_)
        frameHoldCount_ = count;
    else
        frameHoldOverflow_ = true;
}

// ---- Frame clock, pause, resume, throttle ----------------------------------------------------

int CorePlayer::startFrameClock(int intervalMs) {
    if (intervalMs < 1)
        intervalMs = 1;
    if (telemetryActive())
        config_.telemetry->writeMetric(".starttimer", intervalMs);
    frameTimerRate_ = intervalMs;
    nextFrameTime_ = frameDueTime_ = 0;
    int answer = 1;
    if (frameTimerStarts_ <= 0) {
        if (startFrameTimer(intervalMs, 400) == 1)
            frameTimerStarts_++;
        else
            answer = 0;
    }
    nextFrameTime_ = frameDueTime_ = currentTimeMs();
    return answer;
}

void CorePlayer::stopFrameClock() {
    if (frameTimerStarts_ > 0) {
        stopFrameTimer();
        frameTimerStarts_--;
    }
}

void CorePlayer::pause() {
    if (scriptHost_)
        scriptHost_->broadcastThrottle("pause", 0);
    if (purgeRequested_) {
        purgeRequested_ = false;
        releaseRenderResources();
    }
    stopFrameClock();
    // Its sounds hold where they are until the player resumes.
    if (soundMixer_)
        soundMixer_->pausePlayer(this);
    logLine("Player paused [" + rootMovieName() + "]\r\n");
    paused_ = true;
    // A paused player gives back every decoded image of its own it can
    // rebuild (another player's stay).
    bitmapCache_->purgeOlderThan(BitmapCache::kPurgeAll);
}

void CorePlayer::releaseRenderResources() {
    bitmapCache_->purgeOlderThan(BitmapCache::kPurgeAll);
    if (View* view = windowHost())
        view->releaseRenderResources();
}

void CorePlayer::resume() {
    if (!paused_)
        return;
    paused_ = false;
    // A video that was decoding starts again at its next key frame.
    videoDecodersResumed();
    if (playbackReady_)
        startFrameClock(std::max(1, nearest(frameInterval())));
    if (soundMixer_)
        soundMixer_->resumePlayer(this);
    logLine("Player resumed [" + rootMovieName() + "]\r\n");
    if (scriptHost_)
        scriptHost_->broadcastThrottle("resume", playingFrameRate());
}

void CorePlayer::throttle() {
    if (throttled_)
        return;
    // Told now; the tick's throttle events then see no change to tell.
    if (scriptHost_ && throttleState_ != 1)
        scriptHost_->broadcastThrottle("throttle", std::floor(throttleRate_));
    throttleState_ = 1;
    throttled_ = true;
    throttleRequest_ = 1;
    throttleRate_ = 4;
    stopFrameTimer();
    startFrameTimer(250, 400);
}

void CorePlayer::unthrottle() {
    if (!throttled_)
        return;
    throttled_ = false;
    throttleRequest_ = 2;
    stopFrameTimer();
    startFrameTimer(frameTimerRate_, 400);
    if (scriptHost_ && throttleState_ == 1)
        scriptHost_->broadcastThrottle("resume", playingFrameRate());
    throttleState_ = 2;
}

} // namespace coreplayer

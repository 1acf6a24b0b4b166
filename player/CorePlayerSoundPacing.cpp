// Frames paced by a stream sound: while a timeline's stream plays, the frames
// due are those its sound has been heard up to, so that picture and sound
// stay together whatever the timer does.
#include "player/CorePlayer.h"

#include "player/movie/MovieSoundMixer.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

bool CorePlayer::paceByStreamSound() {
    pacingTimeline_ = nullptr;
    MovieSoundMixer* mixer = soundMixer_;
    if (!mixer || paused_ || !mixer->outputExists() || !mixer->soundsPlaying())
        return false;
    for (ScriptThread* t : timelines_) {
        if (!t)
            continue;
        const int32_t reached = mixer->streamFrameReached(t, tickTime_);
        if (reached < 0)
            continue;
        framesDue_ = reached - t->currentFrame();
        const TimelineSoundState* s = t->soundState();
        if (t->movie() && t->movie()->version() >= 6 && s->samplesPerBlock > 0) {
            // A tick that keeps coming late asks for frames ahead of the
            // sound by the lateness the samples show, so that the timer's
            // lag does not leave the picture behind.
            soundSyncLag_[soundSyncIndex_++ % 5] = tickTime_ - int(std::lround(frameDueTime_));
            int32_t sum = 0, most = 0;
            for (int32_t lag : soundSyncLag_) {
                sum += lag;
                most = std::max(most, lag);
            }
            const int32_t lateness = sum - most;
            if (lateness >= 44 && lateness <= 3999) {
                const int shift = 3 - ((s->streamFormat >> 2) & 3);
                const int32_t blockMs = ((s->samplesPerBlock << shift) * 10) / 441;
                const double interval = frameInterval();
                if (blockMs > 0)
                    framesDue_ += (int(interval) + lateness / 4 + int(std::lround(interval * 0.5))) / blockMs;
            } else if (most >= 1) {
                std::fill(std::begin(soundSyncLag_), std::end(soundSyncLag_), 0);
            }
        }
        pacingTimeline_ = t;
        // The sound, not the timer, says how many frames this tick plays:
        // the next frame falls one interval on however many that is.
        if (framesDue_ > 0) {
            const double d = std::max(frameInterval(), 1000.0 / 60);
            nextFrameTime_ = tickTime_ + d - framesDue_ * d;
        }
        // Timelines of other movies without a stream keep the movie's rate
        // on a clock of their own: of this tick's frames they play those it
        // has due (a frame or two owed from ticks that played none), so a
        // stream that catches up with its sound (after it waited for data)
        // does not take them along.
        freeFrames_ = std::min(freeFrames_ + freeFramesDue(), 2);
        return true;
    }
    // The timer plays every timeline: the free clock follows it.
    freeFrameTime_ = 0;
    freeFrames_ = 0;
    return false;
}

int32_t CorePlayer::freeFramesDue() {
    const double d = std::max(frameInterval(), 1000.0 / 60);
    // The clock starts at the frame the timer had due when pacing began,
    // and starts again after a long stop.
    if (freeFrameTime_ <= 0)
        freeFrameTime_ = frameDueTime_ > 0 ? frameDueTime_ : tickTime_;
    if (tickTime_ > freeFrameTime_ + 2 * d || tickTime_ < freeFrameTime_ - 2 * d)
        freeFrameTime_ = tickTime_;
    int32_t due = 0;
    while (due < 2 && tickTime_ >= std::lround(freeFrameTime_)) {
        ++due;
        freeFrameTime_ += d;
    }
    return due;
}

bool CorePlayer::streamSoundHolds(ScriptThread* timeline) {
    // While a stream paces the tick, its movie's timelines go with it, and
    // timelines of other movies without a stream play only the frames of
    // the movie's rate.
    if (timeline == pacingTimeline_)
        return false;
    const bool paced = pacedPass_ && pacingTimeline_ && timeline->movie() != pacingTimeline_->movie();
    if (!soundMixer_ || !soundMixer_->outputExists())
        return paced && framePass_ >= freeFrames_;
    // Another timeline with a stream of its own waits while its sound is
    // behind its frames, and while the stream waits for data: its frames
    // go on with its sound, and the rest of the player runs meanwhile.
    const int32_t reached = soundMixer_->streamFrameReached(timeline, tickTime_);
    if (reached == MovieSoundMixer::kStreamNone)
        return paced && framePass_ >= freeFrames_;
    if (reached == MovieSoundMixer::kStreamWaiting)
        return true;
    return reached >= 0 && reached < timeline->currentFrame();
}

} // namespace coreplayer

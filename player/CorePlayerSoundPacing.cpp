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
        // The sound has not reached a frame that has not arrived: a stream
        // that outruns its download counts no frame its timeline cannot
        // show (every other timeline would play it again when it comes).
        if (t->isMovieTimeline() && t->movie())
            framesDue_ = std::min(framesDue_, t->movie()->framesLoaded() - t->currentFrame());
        pacingTimeline_ = t;
        // The sound, not the timer, says how many frames this tick plays:
        // the next frame falls one interval on however many that is.
        if (framesDue_ > 0) {
            const double d = std::max(frameInterval(), 1000.0 / 60);
            nextFrameTime_ = tickTime_ + d - framesDue_ * d;
        }
        return true;
    }
    return false;
}

bool CorePlayer::streamSoundHolds(ScriptThread* timeline) {
    // Every timeline without a stream of its own follows the frames the
    // tick plays, whether a stream or the timer paces them.
    if (timeline == pacingTimeline_ || !soundMixer_ || !soundMixer_->outputExists())
        return false;
    // Another timeline with a stream of its own waits while its sound is
    // behind its frames, and while the stream waits for data: its frames
    // go on with its sound, and the rest of the player runs meanwhile.
    const int32_t reached = soundMixer_->streamFrameReached(timeline, tickTime_);
    if (reached == MovieSoundMixer::kStreamNone)
        return false;
    if (reached == MovieSoundMixer::kStreamWaiting)
        return true;
    return reached >= 0 && reached < timeline->currentFrame();
}

} // namespace coreplayer

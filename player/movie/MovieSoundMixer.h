#pragma once
// What timelines ask of the sound mixer. The mixer lives in a later library;
// it implements this and the player hands it to the movie library through
// MovieHost::soundMixer. Requests carry the fields a mixer channel is made of.
#include <cstdint>
#include <vector>

#include "player/movie/SWFStream.h"

namespace coreplayer {

struct CharacterDef;
class MovieHost;
class ScriptPlayer;
class ScriptThread;

// A stream sound about to start on a timeline.
struct StreamSoundStart {
    uint8_t playbackFormat = 11;
    uint8_t streamFormat = 0;
    int32_t samplesPerBlock = 0;
    int32_t latencySeek = 0;
    int32_t startSample = 0; // in 44.1 kHz samples
    int swfVersion = 0;
};

// One block of a stream sound.
struct StreamSoundBlock {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t sampleCount = 0;
    int32_t seekSamples = 0;
    bool mp3 = false;
    bool restart = false; // the timeline's stream-restart flag
};

class MovieSoundMixer {
public:
    virtual ~MovieSoundMixer() = default;
    // An event sound (StartSound, StartSound2): false when refused.
    virtual bool startEventSound(ScriptThread* /*timeline*/, CharacterDef* /*sound*/, const SoundInfo& /*info*/,
                                 int /*swfVersion*/) { return false; }
    // Opens the stream channel of a timeline; the mixer then calls
    // ScriptThread::feedStreamSound for each frame of blocks. False: refused.
    virtual bool startStreamSound(ScriptThread* /*timeline*/, const StreamSoundStart& /*start*/) { return false; }
    virtual void pushStreamBlock(ScriptThread* /*timeline*/, const StreamSoundBlock& /*block*/) {}
    virtual void stopStreamSound(ScriptThread* /*timeline*/) {}
    // The timeline looped after a pass of passFrames frames with its stream
    // playing on: false when it has no stream that goes on.
    virtual bool loopStreamSound(ScriptThread* /*timeline*/, int32_t /*passFrames*/) { return false; }
    // Every channel playing the sound stops (its character is going away).
    virtual void stopChannelsOfSound(CharacterDef* /*sound*/) {}
    // Every sound the timeline plays stops (its stream and its event sounds).
    virtual void stopChannelsOfTimeline(ScriptThread* /*timeline*/) {}
    // The movies whose timelines play sounds, each once: of one player, or of
    // every player when player is null (a caller judges their access).
    virtual std::vector<const ScriptPlayer*> soundingMovies(const MovieHost* /*player*/) { return {}; }
    // The timeline is going: its stream sound ends, its other sounds play on
    // under its movie's main timeline.
    virtual void removeTimeline(ScriptThread* /*timeline*/) {}
    // Every voice the movie's timelines and sounds started stops (the movie
    // was unloaded with unloadAndStop).
    virtual void stopSoundsOfMovie(const ScriptPlayer* /*movie*/) {}
    // Stream-sound pacing: whether any channel plays, and the timeline frame
    // the timeline's stream sound has been heard up to at nowMs (the frame it
    // started at plus the blocks heard, rounded), or -1 while it plays none.
    virtual bool soundsPlaying() { return false; }
    // A player's sounds: paused ones neither advance nor sound until
    // resumed (a stream's first buffer then fades in); muted ones advance
    // but sound silent (its timeline sounds only; script sounds play on);
    // stopped ones end without completion.
    virtual void pausePlayer(const MovieHost* /*player*/) {}
    virtual void resumePlayer(const MovieHost* /*player*/) {}
    virtual void setPlayerMuted(const MovieHost* /*player*/, bool /*muted*/) {}
    virtual void stopChannelsOfPlayer(const MovieHost* /*player*/) {}
    // Whether the mix goes to an audio output: without one no sound paces.
    virtual bool outputExists() { return false; }
    // The timeline frame its stream sound has been heard up to;
    // kStreamNone without a playing stream, kStreamWaiting while the stream
    // has run short and waits for a buffer of data.
    static constexpr int32_t kStreamNone = -1, kStreamWaiting = -2;
    virtual int32_t streamFrameReached(const ScriptThread* /*timeline*/, double /*nowMs*/) { return kStreamNone; }
};

} // namespace coreplayer

#pragma once
// What the script sound classes ask of the process-wide mixer. The mixer
// lives in a later library; it implements this and the host installs it.
#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

// Volume and the four channel percentages: left from left, left from right,
// right from left, right from right.
struct SoundXform {
    int32_t volume = 100, ll = 100, lr = 0, rl = 0, rr = 100;
    bool isIdentity() const { return volume == 100 && ll == 100 && lr == 0 && rl == 0 && rr == 100; }
};

// Told on the main thread, from the frame cycle's delivery of finished sounds.
class ScriptSoundListener {
public:
    virtual ~ScriptSoundListener() = default;
    virtual void soundComplete() = 0;
};

// Pulls samples from script code: 44.1 kHz stereo float pairs. Answers the
// frames written (0 ends the sound); asked from the mixing, on the main thread.
class ScriptSampleSource {
public:
    virtual ~ScriptSampleSource() = default;
    virtual int32_t pullSamples(float* stereo, int32_t frames) = 0;
    // A source that keeps 16-bit frames for the mix gives them here (the
    // frames it stands for, 0 once it has ended; it never runs script);
    // -1: it gives floats only, through pullSamples.
    virtual int32_t readMixFrames(int16_t* /*stereo*/, int32_t /*frames*/) { return -1; }
    // Asked after each read of a stream's sound (ScriptSoundPlay::stream):
    // true, once, when the frames just read begin its sound again (a play's
    // start, or after a seek, a pause or a run dry); they fade in.
    virtual bool soundBegins() { return false; }
};

class MovieHost;
// Once a tick, from a player's network pump (main thread, outside any mix):
// the script side's dynamic sounds of that player ask their listeners for
// samples. Installed by the script side; null while none is.
using SampleRequestPump = void (*)(MovieHost* player);
void setSampleRequestPump(SampleRequestPump pump);
SampleRequestPump sampleRequestPump();

struct ScriptSoundPlay {
    int32_t format = 0;          // the format word (codec in bits 4 and up)
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t sampleCount = 0;     // frames of the whole sound at its own rate
    double startMs = 0;
    int32_t loops = 0;
    SoundXform xform;
    ScriptSampleSource* source = nullptr; // a dynamic sound instead of data
    bool complete = true;        // false while a load still brings data
    bool buffering = false;      // a load waits for its buffer time of data: silence meanwhile
    int32_t context = -1;        // the code context of the movie that played it (-1: the root's)
    int32_t swfVersion = 10;     // the content's: below 10 a loop does not restart the position
    const void* player = nullptr; // the player (its MovieHost) whose code played it
    bool stream = false;          // a stream's sound (a NetStream's): fades in where it begins and when its player resumes
    bool ownOutput = false;       // a live stream's own output carried on the mix: SoundMixer.stopAll leaves it playing
};

// A live channel of the mixer and the code context its sound belongs to
// (a timeline sound's movie, a script sound's player), for the access
// checks of the mixer's script members.
struct SoundOwner {
    int32_t id = 0;
    int32_t context = -1;
    bool script = false; // played by script code (a SoundChannel's)
    // The verdict a sound carries of its own (0: none): a server stream's
    // sound is 1 once its server granted sample access, else 4 with the
    // stream's URL.
    int32_t verdict = 0;
    std::string url;
    bool ownOutput = false; // a live stream's own output: not one of the sounds SoundMixer.stopAll stops
};

class SoundService {
public:
    virtual ~SoundService() = default;
    // A channel id (above 0), or 0 when the mixer refuses (no channel left).
    virtual int32_t playScriptSound(const ScriptSoundPlay& play, ScriptSoundListener* listener) = 0;
    virtual void stopChannel(int32_t id) = 0;
    // Milliseconds heard of the channel's sound: within its current loop, or
    // for content below SWF 10 counted on across its loops.
    virtual double channelPosition(int32_t id) = 0;
    virtual void setChannelTransform(int32_t id, const SoundXform& xform) = 0;
    // A loading sound's data grew or moved (or is complete): the channel
    // reads it from there; a known sample count bounds it.
    virtual void updateScriptSound(int32_t id, const uint8_t* data, int32_t length, int32_t sampleCount,
                                   bool complete) = 0;
    // A loading sound's buffering: the channel ran short of data (the mixer
    // sets it), or the load has buffered enough (script clears it). While
    // it is set and data may still come, the channel plays silence.
    virtual bool scriptSoundBuffering(int32_t id) = 0;
    virtual void setScriptSoundBuffering(int32_t id, bool buffering) = 0;
    // Peak levels 0 to 1 of the channel's last mixed buffer.
    virtual void channelPeaks(int32_t id, double& left, double& right) = 0;
    virtual void stopAll() = 0;
    // The live channels of every kind, and stopping some of them (without
    // completion).
    virtual std::vector<SoundOwner> liveSounds() = 0;
    // The verdict and URL a live channel carries of its own (SoundOwner).
    virtual void setChannelAccess(int32_t /*id*/, int32_t /*verdict*/, const std::string& /*url*/) {}
    virtual void stopSounds(const std::vector<int32_t>& ids) = 0;
    virtual void setGlobalTransform(const SoundXform& xform) = 0;
    virtual SoundXform globalTransform() const = 0;
    // Raises the completions of channels that finished since the last call.
    virtual void deliverFinished() = 0;
    // The listener goes away: no completion reaches it any more.
    virtual void forgetListener(ScriptSoundListener* listener) = 0;
    // Decodes a sound from its own frame startFrame on into 44100 Hz stereo
    // floats (-1 to 1), each own frame held for as many 44100 Hz frames as it
    // lasts; `frames` counts 44100 Hz frames and is taken in whole own
    // frames. Answers the 44100 Hz frames written.
    virtual int32_t extract(const ScriptSoundPlay& sound, int64_t startFrame, int32_t frames, float* out) = 0;
    // The last mixed buffer's first 512 frames, left then right, -1 to 1;
    // false, with nothing written, while no sound has played yet.
    virtual bool spectrum(float* left512, float* right512) = 0;
    // The audio playback mode (0 media, 1 voice, 2 ambient): a change puts
    // the audio session in the mode's category.
    virtual void setAudioPlaybackMode(int32_t mode) = 0;
    virtual int32_t audioPlaybackMode() const = 0;
    // Whether voice mode sends sound to the speaker (the audio session's
    // route override); off at first.
    virtual void setUseSpeakerphoneForVoice(bool on) = 0;
    virtual bool useSpeakerphoneForVoice() const = 0;
};

// The installed service, or null while none runs (every sound is silent).
SoundService* soundService();
void setSoundService(SoundService* service);

} // namespace coreplayer

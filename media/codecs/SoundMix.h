#pragma once
// The process-wide sound mixer: every sound content plays is a channel here,
// decoded in its own format, converted to 44100 Hz stereo 16-bit, shaped by
// its envelope and transforms and summed with saturation into buffers of
// 1024 frames. The host pulls the mix at its clock's pace (render).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "media/codecs/SoundDecoder.h"
#include "media/codecs/SoundMixOutput.h"
#include "player/SoundService.h"
#include "player/movie/MovieSoundMixer.h"
#include "player/movie/TimelineSoundMix.h"

namespace qelmedia {

class SoundMix final : public coreplayer::MovieSoundMixer,
                       public coreplayer::SoundService,
                       public SoundMixOutput::Mixer {
public:
    static constexpr int32_t kBufferFrames = 1024;
    static constexpr int kMaxChannels = 32;

    SoundMix();
    ~SoundMix() override;

    // Exactly frames of the mix (44100 Hz stereo interleaved). With nowMs
    // the output has played up to that time of the player's clock: stream
    // sounds count what was heard from it (their timelines are paced by it).
    void render(int16_t* out, int32_t frames);
    void render(int16_t* out, int32_t frames, double nowMs);
    // One buffer of kBufferFrames frames.
    void mixBuffer(int16_t* out);
    // Played through an output queue instead: it asks for each of the two
    // mixer buffers when the one it carried has played (fillBuffer), and
    // stamps each with the time it starts to play, by the clock given here.
    // What a buffer held counts as heard once it comes back, from its stamp.
    void attachOutput(SoundMixOutput* output, std::function<double()> clockMs);
    void fillBuffer(int32_t index, bool silenceOnly) override;
    void stampBuffer(int32_t index, int32_t latencyMs) override;
    void applyAudioSessionCategory() override;
    int liveChannels() const;
    bool playing() const { return liveChannels() > 0; }

    // Timeline sounds.
    bool startEventSound(coreplayer::ScriptThread* timeline, coreplayer::CharacterDef* sound,
                         const coreplayer::SoundInfo& info, int swfVersion) override;
    bool startStreamSound(coreplayer::ScriptThread* timeline, const coreplayer::StreamSoundStart& start) override;
    void pushStreamBlock(coreplayer::ScriptThread* timeline, const coreplayer::StreamSoundBlock& block) override;
    void stopStreamSound(coreplayer::ScriptThread* timeline) override;
    bool loopStreamSound(coreplayer::ScriptThread* timeline, int32_t passFrames) override;
    void stopChannelsOfSound(coreplayer::CharacterDef* sound) override;
    void removeTimeline(coreplayer::ScriptThread* timeline) override;
    void stopChannelsOfTimeline(coreplayer::ScriptThread* timeline) override;
    std::vector<const coreplayer::ScriptPlayer*> soundingMovies(const coreplayer::MovieHost* player) override;
    void stopSoundsOfMovie(const coreplayer::ScriptPlayer* movie) override;
    bool soundsPlaying() override { return playing(); }
    void pausePlayer(const coreplayer::MovieHost* player) override;
    void resumePlayer(const coreplayer::MovieHost* player) override;
    void setPlayerMuted(const coreplayer::MovieHost* player, bool muted) override;
    void stopChannelsOfPlayer(const coreplayer::MovieHost* player) override;
    bool outputExists() override { return outputExists_; }
    // The host's audio output takes the mix (a device or a file), or none does.
    void setOutputExists(bool exists) { outputExists_ = exists; }
    // Frames the output holds ahead of what it plays (its latency): a
    // stream has been heard that much less than the output took of it.
    void setOutputLatency(int32_t frames) { latencyFrames_ = frames > 0 ? frames : 0; }
    int32_t streamFrameReached(const coreplayer::ScriptThread* timeline, double nowMs) override;

    // Script sounds.
    int32_t playScriptSound(const coreplayer::ScriptSoundPlay& play, coreplayer::ScriptSoundListener* listener) override;
    void stopChannel(int32_t id) override;
    double channelPosition(int32_t id) override;
    void setChannelTransform(int32_t id, const coreplayer::SoundXform& xform) override;
    void updateScriptSound(int32_t id, const uint8_t* data, int32_t length, int32_t sampleCount, bool complete) override;
    bool scriptSoundBuffering(int32_t id) override;
    void setScriptSoundBuffering(int32_t id, bool buffering) override;
    void channelPeaks(int32_t id, double& left, double& right) override;
    void stopAll() override;
    std::vector<coreplayer::SoundOwner> liveSounds() override;
    void setChannelAccess(int32_t id, int32_t verdict, const std::string& url) override;
    void stopSounds(const std::vector<int32_t>& ids) override;
    void setGlobalTransform(const coreplayer::SoundXform& xform) override;
    coreplayer::SoundXform globalTransform() const override;
    void deliverFinished() override;
    void forgetListener(coreplayer::ScriptSoundListener* listener) override;
    bool spectrum(float* left512, float* right512) override;
    void setAudioPlaybackMode(int32_t mode) override;
    int32_t audioPlaybackMode() const override;
    // Kept here and handed to the audio session, which routes voice mode to
    // the speaker while it is set.
    void setUseSpeakerphoneForVoice(bool on) override;
    bool useSpeakerphoneForVoice() const override;
    // The audio session's category as this host keeps it (no device session
    // to set): 'medi' (media), 'plar' (voice: play and record) or 'ambi',
    // and how many times it was applied.
    uint32_t audioSessionCategory() const;
    int32_t audioSessionCategoryChanges() const;
    int32_t extract(const coreplayer::ScriptSoundPlay& sound, int64_t startFrame, int32_t frames, float* out) override;

    // Transform helpers (percent arithmetic).
    static coreplayer::SoundXform combine(const coreplayer::SoundXform& outer, const coreplayer::SoundXform& inner);
    static void applyXform(int16_t* stereo, int32_t frames, const coreplayer::SoundXform& x);
    // The sound transforms of a timeline and of the timelines around it.
    static coreplayer::SoundXform timelineTransform(const coreplayer::ScriptThread& timeline);

private:
    struct Channel;
    bool addChannel(std::unique_ptr<Channel> channel);
    bool startChannel(Channel& c);
    void produceEvent(Channel& c, uint8_t* out, int32_t wanted);
    void produceStream(Channel& c, uint8_t* out, int32_t wanted);
    void produceDynamic(Channel& c, int16_t* out);
    void convert(Channel& c, const uint8_t* in, int32_t frames, int16_t* out);
    // extract for a decoder whose output rate differs from the format word's.
    int32_t extractConverted(Channel& c, int64_t startFrame, int32_t frames, float* out);
    void applyEnvelope(Channel& c, int16_t* out);
    void mixChannels(int16_t* out);
    void retireFinished();
    Channel* find(int32_t id);
    double positionMs(const Channel& c) const;
    static coreplayer::SoundXform soundTransformOf(const coreplayer::ScriptThread& timeline);
    static coreplayer::SoundXform xformOf(const coreplayer::TimelineSoundMix& m);

    mutable std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Channel>> channels_;
    std::vector<coreplayer::ScriptSoundListener*> completed_;
    coreplayer::SoundXform global_;
    int32_t nextId_ = 1;
    // Players whose sounds are paused, or muted.
    std::vector<const void*> pausedPlayers_, mutedPlayers_;
    std::map<int32_t, double> endedAt_;
    // Scratch: a channel's frames in its own format, their conversion, the
    // 32-bit sum and the buffer the host is reading from.
    std::vector<uint8_t> scratch_;
    std::vector<int32_t> left_, right_;
    std::vector<int16_t> converted_;
    std::vector<int32_t> sum_;
    std::vector<float> floats_;
    std::vector<int16_t> pending_;
    int32_t pendingRead_ = kBufferFrames;
    bool mixing_ = false; // inside mixBuffer's channel loop
    bool outputExists_ = false;
    int32_t latencyFrames_ = 0;
    // The output queue's two mixer buffers and their start stamps.
    SoundMixOutput* output_ = nullptr;
    std::function<double()> outputClock_;
    std::vector<int16_t> records_[2];
    double stamps_[2] = {};
    bool stamped_[2] = {};
    double outputMs_ = 0; // the player time the output has played up to
    int16_t spectrum_[2][512] = {};
    bool soundAdded_ = false; // a sound has played: the spectrum is the mix's
    int32_t playbackMode_ = 0;
    bool useSpeakerphone_ = false;
    uint32_t sessionCategory_ = 0x6D656469; // 'medi'
    int32_t categoryChanges_ = 0;
};

} // namespace qelmedia

#pragma once
// The players' views of the microphone devices. A MicrophoneInstance binds
// one player's script microphone to one device: it takes the device's
// encoded messages for the publishing streams and for the movies and
// timelines that hear the microphone (each through a live audio stream), and
// keeps the activity and sample-data state that script reads once a tick.
// MicrophoneInstances is the script class's service over all of them.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "avm1/MicrophoneService.h"
#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/MediaAttachments.h"
#include "media/codecs/Microphone.h"
#include "player/SoundService.h"

namespace qelmedia {

// What a publishing stream offers the microphone attached to it (the
// stream engine implements it; the microphone sends it coded sound).
class MicrophoneStreamSink {
public:
    virtual ~MicrophoneStreamSink() = default;
    // The stream publishes (direction 1): only then does it get sound.
    virtual bool publishingAudio() = 0;
    // On the capture thread: one FLV audio payload (empty: the sound
    // stopped) and its stream time.
    virtual void sendAudio(const std::vector<uint8_t>& payload, uint32_t timestamp) = 0;
};

class MicrophoneInstance final : public MicrophoneSink {
public:
    MicrophoneInstance(int32_t handle, const void* player, CoreMicrophone* device, bool isDefault);
    ~MicrophoneInstance() override;
    int32_t consumerCount() override;
    bool wantsSampleData() override { return wantsSamples_.load(); }
    void deliver(const std::vector<uint8_t>& message, uint32_t streamTime) override;
    void activityChanged() override { activity_ = true; }

    int32_t handle() const { return handle_; }
    const void* player() const { return player_; }
    CoreMicrophone* device() const { return device_; }
    bool isDefault() const { return default_; }
    void setWantsSamples(bool wants);
    bool takeActivityChange() { return activity_.exchange(false); }
    // A publishing stream attaches (once) and detaches; `backSlot` is
    // cleared when the microphone lets it go.
    void addStream(MicrophoneStreamSink* stream, void** backSlot);
    void removeStream(MicrophoneStreamSink* stream);
    void addLoopback(int32_t movie);
    void removeLoopback(int32_t movie);
    // The timelines that play the microphone (MovieClip.attachAudio), each
    // through its own channel under its transform and the microphone's.
    void addTimeline(const void* timeline, const coreplayer::SoundXform& xform);
    void setTimelineTransform(const void* timeline, const coreplayer::SoundXform& xform);
    void removeTimeline(const void* timeline);
    coreplayer::SoundXform soundTransform();
    void setSoundTransform(const coreplayer::SoundXform& x);

private:
    int32_t handle_;
    const void* player_;
    CoreMicrophone* device_;
    bool default_;
    std::atomic<bool> activity_{false};
    std::atomic<bool> wantsSamples_{false};
    std::mutex lock_;
    std::vector<int32_t> movies_; // the movies that hear it
    coreplayer::StreamAttachmentList streams_;
    coreplayer::SoundXform xform_;
    // The movies' sound of the microphone (loopback), played in the first
    // movie's context.
    std::unique_ptr<LiveAudioStream> loopback_;
    struct Timeline {
        const void* key = nullptr;
        coreplayer::SoundXform xform;
        std::unique_ptr<LiveAudioStream> sound;
    };
    std::vector<std::unique_ptr<Timeline>> timelines_;
    // A live audio stream for the microphone's sound in a code context.
    std::unique_ptr<LiveAudioStream> makeSound(int32_t context);
};

class MicrophoneInstances final : public coreplayer::MicrophoneService {
public:
    explicit MicrophoneInstances(MicrophoneManager& devices) : devices_(devices) {}
    ~MicrophoneInstances() override;

    bool isSupported() override { return true; }
    std::vector<std::string> names(const void* player) override;
    int32_t getMicrophone(const void* player, int32_t index, const coreplayer::MicrophonePlayerSettings& settings) override;
    bool settings(int32_t handle, coreplayer::MicrophoneSettings& out) override;
    void setGain(int32_t handle, double gain) override;
    void setRate(int32_t handle, int32_t kHz) override;
    bool setCodec(int32_t handle, const std::string& codec) override;
    void setFramesPerPacket(int32_t handle, int32_t n) override;
    void setEncodeQuality(int32_t handle, int32_t q) override;
    void setNoiseSuppressionLevel(int32_t handle, int32_t dB) override;
    void setEnableVAD(int32_t handle, bool on) override;
    void setSilenceLevel(int32_t handle, double level, int32_t timeoutMs) override;
    void setUseEchoSuppression(int32_t handle, bool on) override;
    void setSoundTransform(int32_t handle, const coreplayer::SoundXform& xform) override;
    void setLoopBack(int32_t handle, int32_t movie, bool on) override;
    void attachTimeline(int32_t handle, const void* timeline, const coreplayer::SoundXform& xform) override;
    void setTimelineTransform(int32_t handle, const void* timeline, const coreplayer::SoundXform& xform) override;
    void detachTimeline(int32_t handle, const void* timeline) override;
    void setWantsSampleData(int32_t handle, bool wants) override;
    int32_t takeActivity(int32_t handle) override;
    double takeSamples(int32_t handle, std::vector<float>& out) override;
    void releasePlayer(const void* player) override;
    void scanHardware(const coreplayer::MicrophonePlayerSettings& settings) override;
    // Every instance goes (before the devices do).
    void releaseAll();
    // The instance behind a script handle, for the stream engine.
    MicrophoneInstance* find(int32_t handle);

private:
    MicrophoneManager& devices_;
    std::map<int32_t, std::unique_ptr<MicrophoneInstance>> instances_;
    // The movie each loopback plays in, by player: the instance routed there.
    std::map<std::pair<const void*, int32_t>, int32_t> loopbacks_;
    int32_t nextHandle_ = 1;
};

} // namespace qelmedia

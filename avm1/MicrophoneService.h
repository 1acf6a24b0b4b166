#pragma once
// What the Microphone classes (the script-VM class and the legacy one)
// need of the capture devices, which sit in the codec library above: the
// microphone instances implement the interface and the host installs it.
// Without one no microphone exists.
//
// A handle names one microphone instance of one player: every
// getMicrophone of the same device (the default one asked as such) gives the
// same instance, and the script object made last for it hears its events.
// Everything here runs on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "player/SoundService.h"

namespace coreplayer {

struct MicrophoneSettings {
    int32_t index = 0;
    std::string name;
    double gain = 0;
    int32_t rate = 8; // kHz
    std::string codec;
    int32_t framesPerPacket = 2;
    int32_t encodeQuality = 6;
    int32_t noiseSuppressionLevel = -30;
    bool enableVAD = true;
    double silenceLevel = 10;
    int32_t silenceTimeout = 2000;
    bool useEchoSuppression = false;
    int32_t activityLevel = -1;
    SoundXform soundTransform;
};

// The player's settings a new microphone takes: "gain", "echosuppression"
// and "defaultmicrophone" (the name of the default device; empty: the
// platform's default).
struct MicrophonePlayerSettings {
    double gain = 50;
    bool echoSuppression = false;
    std::string defaultName;
};

class MovieHost;
// Read from the player's settings (the defaults without a player).
MicrophonePlayerSettings microphonePlayerSettings(const MovieHost* player);

class MicrophoneService {
public:
    virtual ~MicrophoneService() = default;
    virtual bool isSupported() = 0;
    virtual std::vector<std::string> names(const void* player) = 0;
    // The instance of a device index (-1: the default device); 0 when there
    // is no such microphone.
    virtual int32_t getMicrophone(const void* player, int32_t index, const MicrophonePlayerSettings& settings) = 0;
    virtual bool settings(int32_t handle, MicrophoneSettings& out) = 0;
    virtual void setGain(int32_t handle, double gain) = 0;
    virtual void setRate(int32_t handle, int32_t kHz) = 0;
    // False for a codec name that is none of "nellymoser", "speex", "pcma"
    // and "pcmu" (any case): nothing changes then.
    virtual bool setCodec(int32_t handle, const std::string& codec) = 0;
    virtual void setFramesPerPacket(int32_t handle, int32_t n) = 0;
    virtual void setEncodeQuality(int32_t handle, int32_t q) = 0;
    virtual void setNoiseSuppressionLevel(int32_t handle, int32_t dB) = 0;
    virtual void setEnableVAD(int32_t handle, bool on) = 0;
    virtual void setSilenceLevel(int32_t handle, double level, int32_t timeoutMs) = 0;
    virtual void setUseEchoSuppression(int32_t handle, bool on) = 0;
    virtual void setSoundTransform(int32_t handle, const SoundXform& xform) = 0;
    // Routes the microphone into a movie's sound output (true; any other
    // microphone routed there is detached first) or takes it out (false).
    virtual void setLoopBack(int32_t handle, int32_t movie, bool on) = 0;
    // A timeline plays the microphone's sound (MovieClip.attachAudio), named
    // by `timeline`, under its sound transform `xform` (the microphone's own
    // applies too); a new transform of it; the timeline lets go.
    virtual void attachTimeline(int32_t /*handle*/, const void* /*timeline*/, const SoundXform& /*xform*/) {}
    virtual void setTimelineTransform(int32_t /*handle*/, const void* /*timeline*/, const SoundXform& /*xform*/) {}
    virtual void detachTimeline(int32_t /*handle*/, const void* /*timeline*/) {}
    // Whether the instance's script object listens for "sampleData".
    virtual void setWantsSampleData(int32_t handle, bool wants) = 0;
    // Once a tick: the activity change since the last call (-1 none, 1
    // activating, 0 deactivating), and the samples captured since the last
    // call (-1 for none; else the position of the first of them among all
    // captured), as floats of -1 to 1.
    virtual int32_t takeActivity(int32_t handle) = 0;
    virtual double takeSamples(int32_t handle, std::vector<float>& out) = 0;
    // The player goes away with its instances.
    virtual void releasePlayer(const void* player) = 0;
    // The device list is read afresh (new devices with these settings): a
    // device seen before keeps its microphone; one that went stays, found
    // by no lookup, while an instance uses it.
    virtual void scanHardware(const MicrophonePlayerSettings& /*settings*/) {}
};

// The installed service, or null while none runs.
MicrophoneService* microphoneService();
void setMicrophoneService(MicrophoneService* service);

} // namespace coreplayer

#pragma once
// One microphone device and the process-wide list of them. A device runs a
// capture thread while anybody wants its sound: the thread reads buffers of
// 16-bit samples from the platform input, applies the gain, measures level
// and silence, keeps samples for "sampleData", encodes each buffer with the
// chosen codec (Nellymoser, Speex, G.711) into one FLV audio message and
// hands it to the device's sinks (the per-player instances).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/TSafeThread.h"

namespace qelmedia {

class CoreMicrophone;
struct NellyHandle;

// The platform half of a microphone: records mono 16-bit PCM at the
// device's capture rate and hands it out in chunks of the size asked for.
class MicrophoneInput {
public:
    explicit MicrophoneInput(CoreMicrophone& device) : device_(device) {}
    virtual ~MicrophoneInput() = default;
    // Opens for chunks of chunkBytes at the device's capture rate.
    virtual bool open(int32_t chunkBytes) = 0;
    // 0 once the thread is asked to stop; else 1, with gotData telling
    // whether a whole chunk was copied to samples.
    virtual int read(int16_t* samples, bool& gotData, TSafeThread& thread) = 0;
    virtual void close() = 0;
    virtual int32_t maxLevel() const { return 16384; }
    // The capture clock in ms: the time of the sound just read (the tick
    // clock unless the input keeps one of its own).
    virtual uint32_t nowMs();

protected:
    CoreMicrophone& device_;
};

// What a device hands its audio to: the per-player instances.
class MicrophoneSink {
public:
    virtual ~MicrophoneSink() = default;
    // Streams and timelines that take the device's messages: 0, 1, or 2 for more.
    virtual int32_t consumerCount() = 0;
    virtual bool wantsSampleData() = 0;
    // On the capture thread: one FLV audio payload (header byte first;
    // empty: the sound stopped) stamped with the stream time.
    virtual void deliver(const std::vector<uint8_t>& message, uint32_t streamTime) = 0;
    // The device's silent state flipped.
    virtual void activityChanged() = 0;
};

class CoreMicrophone {
public:
    CoreMicrophone(int32_t index, std::string name, double gainSetting, bool echoSetting,
                   class MicrophoneManager& manager);
    ~CoreMicrophone();
    CoreMicrophone(const CoreMicrophone&) = delete;
    CoreMicrophone& operator=(const CoreMicrophone&) = delete;

    int32_t index() const { return index_; }
    const std::string& name() const { return name_; }
    // A rescan's new index for the device; -1 marks one that went.
    void setIndex(int32_t index) { index_ = index; }

    // Settings (main thread; a change of format is applied by the thread).
    void setRate(int32_t kHz);
    // 0, or 1 for a codec name that is none of the four.
    int setCodec(const std::string& text);
    void setFramesPerPacket(int32_t n);
    void setEncodeQuality(int32_t q);
    void setNoiseSuppressionLevel(int32_t dB);
    void setEnableVAD(bool on);
    void setGain(double g);
    void setSilenceLevel(double level, int32_t timeoutMs);
    void setUseEchoSuppression(bool on, bool fromScript);

    int32_t rate();
    std::string codec();
    int32_t framesPerPacket();
    int32_t encodeQuality();
    int32_t noiseSuppressionLevel();
    bool enableVAD();
    double gain();
    float gainMultiplier();
    double silenceLevel();
    int32_t silenceTimeout();
    bool useEchoSuppression();
    // -1 while not capturing, else 0..100.
    int32_t activityLevel();
    bool silent() const { return silent_.load(); }
    // The capture clock at the last buffer read.
    uint32_t lastCaptureMs() const { return lastNow_.load(); }
    MicrophoneManager& manager() { return manager_; }
    int32_t pendingFormat();

    // The capture format: header byte, samples per buffer and sample rate.
    int32_t captureFormat() const { return captureHeader_; }
    int32_t samplesPerBuffer() const { return captureSamples_; }
    int32_t captureSampleRate() const { return captureRate_; }

    void addSink(MicrophoneSink* sink);
    void removeSink(MicrophoneSink* sink);
    // Starts or stops the capture thread by what the sinks want. removing:
    // a sink's consumer is about to go (it still counts).
    void updateCapture(bool removing);
    bool capturing();
    bool sampleDataEnabled();

    // Takes the samples kept for "sampleData" (main thread); answers the
    // total captured so far.
    int64_t takeSampleData(std::vector<int16_t>& out);

    // The message sizes and formats (also for tests).
    struct Format {
        int32_t header;
        int32_t samples;
        int32_t sampleRate;
    };
    static Format formatOf(int32_t header, int32_t framesPerPacket);
    static void rateFor(int32_t kHz, int32_t& rate, int32_t& header);

private:
    static void captureBody(void* self);
    void captureLoop();
    bool open();
    void close();
    void encode(uint32_t streamTime);
    void deliver(const std::vector<uint8_t>& message, uint32_t streamTime);
    void flagActivity();

    MicrophoneManager& manager_;
    std::mutex instanceLock_;
    std::vector<MicrophoneSink*> sinks_;
    TSafeThread thread_{108};
    int32_t index_;
    std::string name_;
    std::atomic<bool> silent_{true};
    std::atomic<uint32_t> lastNow_{0};

    std::recursive_mutex settingsLock_;
    double silenceLevel_ = 10.0;
    int32_t silenceTimeout_ = 2000;
    int32_t rate_ = 8;
    double gain_ = 50;
    float multiplier_ = 1;
    bool echo_ = false;
    bool echoFollowsSetting_ = true;
    std::mutex encoderLock_;
    NellyHandle* nelly_ = nullptr;
    std::string codec_ = "nellymoser";
    int32_t framesPerPacket_ = 2;
    int16_t comfortNoise_[320] = {};
    void* speexBits_ = nullptr;
    void* speexEncoder_ = nullptr;
    void* speexPreprocess_ = nullptr;
    int32_t speexRate_ = 0;
    int32_t speexFrame_ = 0;
    int32_t noiseSuppression_ = -30;
    bool vad_ = true;
    int32_t quality_ = 6;

    int32_t captureHeader_ = 0x52;
    int32_t captureSamples_ = 256;
    int32_t captureRate_ = 8000;
    int32_t captureFramesPerPacket_ = 2;
    std::atomic<float> level_{-1.0f};
    int32_t pendingFormat_ = -1;
    int32_t currentFormat_ = 0x52;

    std::vector<int16_t> buffer_;
    uint32_t streamTime_ = 0;
    std::atomic<uint32_t> runStart_{0};
    int64_t samplesInRun_ = 0;
    uint32_t silenceStart_ = 0;
    bool silenceStarted_ = false;

    std::mutex sampleLock_;
    std::vector<int16_t> sampleData_;
    int64_t sampleTotal_ = 0;
    std::atomic<bool> sampleDataEnabled_{false};

    std::unique_ptr<MicrophoneInput> input_;
};

// The process-wide list of microphone devices; the platform says how many
// there are, their names and how to record from them.
class MicrophoneManager {
public:
    MicrophoneManager() = default;
    virtual ~MicrophoneManager();
    MicrophoneManager(const MicrophoneManager&) = delete;
    MicrophoneManager& operator=(const MicrophoneManager&) = delete;

    virtual int32_t defaultIndex() { return 0; }
    virtual std::string deviceName(int32_t index) = 0;
    virtual int32_t count() = 0;
    virtual std::unique_ptr<MicrophoneInput> makeInput(CoreMicrophone& device) = 0;
    // Whether the sound output is closed and no stream plays (echo
    // suppression halves the input otherwise).
    virtual bool outputIdle() { return false; }
    // The clock the devices' sound is stamped and heard by, in ms: the tick
    // clock, unless the platform's player runs on another.
    virtual int64_t clockMs();

    CoreMicrophone* findDevice(int32_t index);
    std::vector<CoreMicrophone*> devices();
    CoreMicrophone* findOrCreateDevice(int32_t index, double gain, bool echoSuppression);
    // Lists the devices afresh (one for each index below count, with these
    // settings): a listed device whose name an earlier one had keeps that
    // device, with the new index; the earlier devices no fresh one matched
    // come out in `vanished`, for the caller to delete or keep as removed.
    void rescan(double gain, bool echoSuppression, std::vector<std::unique_ptr<CoreMicrophone>>& vanished);
    // Puts a vanished device that is still in use back at the end of the
    // list with the index -1 (no lookup finds it).
    void markRemoved(std::unique_ptr<CoreMicrophone> device);
    // Stops every capture thread and deletes the devices: a platform
    // manager calls it in its own destructor, before its inputs go away.
    void stopAll();

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<CoreMicrophone>> devices_;
};

} // namespace qelmedia

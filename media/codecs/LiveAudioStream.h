#pragma once
// Streamed audio that arrives over time (the sound of a live NetStream, a
// microphone or stream attached to a timeline). Messages are pushed in,
// decoded at once into packets of PCM and queued on the stream's own output,
// which the mixer plays as one channel. The stream holds playback until the
// delay its estimator proposes is buffered, plays faster (frames dropped or
// time-scaled) when it falls behind, drops whole messages when far behind,
// and plays speech (Speex, G.711) through a jitter buffer that conceals
// lost packets.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/codecs/AudioDelayEstimator.h"
#include "media/codecs/SoundDecoder.h"
#include "media/codecs/StreamAudioQueue.h"
#include "media/codecs/TimeScaler.h"
#include "player/SoundService.h"

struct JitterBuffer_;

namespace qelmedia {

class LiveAudioStream;

// Decoded audio of one stream: 16-bit PCM (8-bit for 8-bit raw sound) in the
// stream's format at its sample rate.
struct AudioPacket {
    LiveAudioStream* stream = nullptr;
    bool free = true;
    int32_t capacity = 0; // bytes
    int32_t length = 0;   // bytes
    uint32_t timestamp = 0; // ms: the end of its audio
    int32_t duration = 0;   // ms
    int32_t format = 0;     // the format word of its samples
    std::vector<uint8_t> data;
};

// An FLV audio message: the header byte and the payload after it.
struct LiveAudioMessage {
    std::vector<uint8_t> data;
    uint32_t timestamp = 0;
    // 0xffffff: a microphone's message, a SoundXform in its last 20 bytes.
    uint32_t streamId = 0;
};

// Stretches count samples in place to outCount by linear interpolation,
// working from the end backwards; the last sample stays last.
void resampleLinear(int16_t* samples, int32_t count, int32_t outCount);

// Band-limited interpolation of stereo frames to 44100 Hz: a Kaiser-windowed
// sinc (beta 9) cut at 0.97 of the input's half rate, kHalfTaps input
// frames each side, carried across calls (an output frame waits until
// kHalfTaps input frames after it are in). 44100 Hz input passes as it is.
class BandLimitedResampler {
public:
    static constexpr int32_t kHalfTaps = 16;
    // Another input rate; also drops the history (the next sound starts
    // after silence).
    void restart(int32_t rate);
    int32_t rate() const { return rate_; }
    // Appends to `out` the 44100 Hz stereo frames that `frames` more input
    // frames (interleaved stereo) complete.
    void push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out);

private:
    std::vector<float> left_ = std::vector<float>(size_t(kHalfTaps), 0.0f);
    std::vector<float> right_ = std::vector<float>(size_t(kHalfTaps), 0.0f);
    double position_ = kHalfTaps;
    int32_t rate_ = 0;
};

// The output of one stream: a play list of packets that the mixer takes as
// one channel, in device buffers of 100 ms of the stream's audio (40 ms for
// speech), brought to 44100 Hz stereo by a BandLimitedResampler. It also
// fills the buffers of a queue of its own (StreamAudioQueue) in the
// stream's format.
class StreamAudioOutput final : public coreplayer::ScriptSampleSource, public StreamAudioQueue::Source {
public:
    explicit StreamAudioOutput(LiveAudioStream& stream);
    ~StreamAudioOutput() override;
    StreamAudioOutput(const StreamAudioOutput&) = delete;
    StreamAudioOutput& operator=(const StreamAudioOutput&) = delete;

    // The code context the channel belongs to (-1: the root movie's).
    void setContext(int32_t context) { context_ = context; }
    // Opens (unless paused) a channel of the mixer; always 1.
    bool start();
    // Closes the channel and gives every queued packet back to the stream.
    void stop();
    void close() { stop(); }
    void pause();
    // openNow: an output not yet open opens at once (else at the next
    // start, or by openIfLate once lateMs have passed without one).
    void resume(bool openNow = true, int32_t lateMs = 0);
    // An output resumed to open at the next start opens without it once the
    // host's time has moved lateMs past the first call that found it waiting
    // (the stream's messages stopped): what its play list holds is heard.
    void openIfLate(double hostMs);
    bool isPaused() const;
    // Joins the mix while staying paused (silent), so that the output can
    // find out by itself when to resume.
    void openPaused();
    bool isRunning() const;
    // Whether the stream plays on a queue of a host's.
    bool onHostQueue() const;
    void enqueuePacket(AudioPacket* packet);
    size_t queuedPackets() const;
    // The size of a device buffer for the stream's current format.
    int32_t bufferBytes() const;
    // The stream's current format, and as its queue plays it: a mono stream's queue is
    // two-channel (a transform may pan it).
    StreamAudioQueue::Format streamFormat() const;
    StreamAudioQueue::Format queueFormat() const;
    // One buffer of the stream's queue: silence while paused; else the
    // packets that fit whole (each told played), half a buffer of silence
    // when none did, then the speech path's next packets. Speech is fetched
    // first, one packet, and an empty fetch is silence of its span.
    int32_t fillQueueBuffer(uint8_t* data, int32_t capacity) override;
    // Speech: the next packet fetched as the device reaches it, appended.
    int32_t extendQueueBuffer(uint8_t* data, int32_t room) override;
    // The mixer that plays it (the installed one when none is given).
    void setSoundService(coreplayer::SoundService* service) { service_ = service; }
    void setPlayer(const void* player) { player_ = player; }
    // The transform of the channel (the stream's sound transform).
    void setTransform(const coreplayer::SoundXform& xform);
    // What the channel tells the mixer's access checks (SoundOwner).
    void setAccess(int32_t verdict, const std::string& url);

    int32_t readMixFrames(int16_t* stereo, int32_t frames) override;
    int32_t pullSamples(float* stereo, int32_t frames) override;

private:
    // One device buffer: the packets that fit, up to the packet that brings
    // the device to `needed` frames (each told played), silence when none
    // did, then the speech path's next packets.
    void fillDeviceBuffer(size_t needed);
    // Up to `most` packets from the speech path when four or fewer are
    // queued; a fetch that found nothing owes its span of silence.
    void takeSpeech(int32_t most = 2);
    // The play list's packets that fit whole in a queue buffer (each told
    // played; one longer than a buffer plays across buffers), lock_ held.
    int32_t copyPlayList(uint8_t* data, int32_t capacity);
    // The bytes of one speech fetch's span in a queue buffer.
    int32_t fetchSpanBytes(int32_t capacity) const;
    // The owed silence written (up to room bytes), lock_ held.
    int32_t takeOwedSilence(uint8_t* data, int32_t room, uint8_t silence);
    void widen(const AudioPacket& packet);
    void appendSilence(int32_t frames);
    // Opens once: a resume on one thread and a start on another do not
    // both open it.
    void open();
    void openOutput();
    // Opens a queue of its own on a device of the host's.
    void openQueue(StreamSoundHost& host);
    // A transform on the bytes of one buffer.
    static void transformQueueBytes(uint8_t* data, int32_t bytes, const StreamAudioQueue::Format& f,
                                    const coreplayer::SoundXform& x);
    coreplayer::SoundService* service() const;

    LiveAudioStream& stream_;
    coreplayer::SoundService* service_ = nullptr;
    const void* player_ = nullptr;
    mutable std::mutex lock_;
    coreplayer::SoundXform xform_;
    int32_t verdict_ = 0;
    std::string url_;
    std::atomic<bool> paused_{false};
    bool running_ = false;
    bool wanted_ = false; // started and not stopped: a resume opens it
    bool opening_ = false;
    int32_t openLateMs_ = 0;    // > 0: waiting for the next start
    double openWaitFromMs_ = -1; // the host's time openIfLate first saw it waiting
    int32_t channel_ = 0;
    std::deque<AudioPacket*> playList_;
    // The bytes of the play list's head a queue's buffers already took (a
    // packet longer than a buffer plays across buffers).
    int32_t headOffset_ = 0;
    // What the device plays: 44100 Hz stereo frames, read from deviceRead_.
    std::vector<int16_t> device_;
    size_t deviceRead_ = 0;
    BandLimitedResampler resampler_;
    std::vector<int16_t> frames_; // one packet's stereo frames at its rate
    // Frames of silence (at the stream's rate) owed for a speech fetch that
    // found nothing: they play before the next fetch.
    int32_t silenceOwed_ = 0;
    int32_t speechFetches_ = 0; // fetches for the queue buffer playing
    int32_t context_ = -1;
    // Played by a queue of its own (a host's device) in place of a channel.
    std::shared_ptr<StreamSoundDevice> hostDevice_;
    std::unique_ptr<StreamAudioQueue> queue_;
};

// The decoder that turns speech messages into 16-bit mono PCM messages
// (Nellymoser and G.711 at 11025 Hz, Nellymoser 16 kHz and Speex at 22050).
class SpeechTranscoder {
public:
    // The message to play: the one given, or a PCM one (changed set).
    LiveAudioMessage transcode(LiveAudioMessage message, bool& changed);

private:
    std::unique_ptr<SoundDecoder> decoder_;
    int32_t codec_ = -1;
    SoundInput input_;
    std::vector<int16_t> samples_;
};

class LiveAudioStream {
public:
    // The local clock in ms (the tick clock unless one is given).
    using Clock = int64_t (*)(void* context);

    LiveAudioStream(const void* player, const void* owner);
    ~LiveAudioStream();
    LiveAudioStream(const LiveAudioStream&) = delete;
    LiveAudioStream& operator=(const LiveAudioStream&) = delete;

    // Milliseconds of audio produced, or, when none was, the frames per
    // block shifted left by the rate shift. With a timeline the sound
    // transform given (else one a microphone's message carries) shapes it.
    int32_t pushMessage(LiveAudioMessage message, bool timeline = false,
                        const coreplayer::SoundXform* xform = nullptr);
    void reset(bool flush);
    bool isPlaying();
    bool isIdle();
    int64_t timeMs();
    int32_t bufferedMs();
    int32_t sampleRate() const;
    bool isSpeechCodec() const;
    int32_t messageDurationMs(const LiveAudioMessage& message);

    // Called by the output.
    // Played: with dryAtZero the last buffered packet played means the
    // stream has run dry.
    void packetPlayed(AudioPacket* packet, bool dryAtZero = true);
    // The output found nothing to play.
    void ranDry();
    void packetReturned(AudioPacket* packet);
    int32_t fillSpeechPacket(AudioPacket* packet);
    AudioPacket* speechPacket();
    // The format of the decoded packets: 16-bit but for raw sound, mono for
    // the codecs that only decode mono, whatever the header says.
    int32_t format() const;

    // Speech codecs play natively through the jitter buffer (set) or are
    // transcoded to PCM first.
    void setNativeSpeech(bool on) { nativeSpeech_ = on; }
    void setClock(Clock clock, void* context);
    AudioDelayEstimator& estimator() { return estimator_; }
    StreamAudioOutput& output() { return output_; }
    int32_t dropBudget();
    bool prebuffering();
    // Speech held back for its prebuffer has waited the estimate's time
    // since its first packet: prebuffering ends (the output resumes).
    bool speechWaitOver();
    // Whether a jitter buffer exists and the step it was made with.
    int32_t jitterStep() const { return jitterStep_; }
    int32_t jitterBuffersMade() const { return jitterMade_; }
    // Concealment blocks made since the stream started or was reset.
    int32_t concealedBlocks() const { return concealed_; }

private:
    struct Decoded {
        AudioPacket* packet;
        int32_t duration;
    };
    int64_t now();
    AudioPacket* takePacket(int32_t capacity);
    bool decodePacket(const LiveAudioMessage& message, std::vector<AudioPacket*>& out, int32_t& produced);
    // Takes a microphone's transform off its message; with a timeline the
    // transform that applies goes to the output.
    void applyTransform(bool timeline, LiveAudioMessage& message, const coreplayer::SoundXform* xform);
    int32_t framesPerBlock(int32_t header, const uint8_t* payload, int32_t length) const;
    void recreateJitter(int32_t step);
    // The first packet (at timestamp) after fetches that found nothing:
    // when those fetches, with the ones still to come before the packet's
    // time, are more than kLiveDryMisses in a row, the buffer is reset
    // (true).
    bool speechRanDry(uint32_t timestamp);
    // The ms of Speex frames a payload holds (counted on a decoder of its
    // own when its length is new, under the decode lock).
    int32_t speexSpan(int32_t header, const uint8_t* payload, int32_t length);
    int32_t bytesPerFrame() const { return soundBytesPerFrame(format()); }
    void ranDryLocked();
    void discard(const LiveAudioMessage& message);

    const void* player_;
    const void* owner_;
    std::mutex lock_;       // buffered time, flags, the clock, the packet list
    std::mutex decodeLock_; // the decoder and its input
    std::mutex jitterLock_;
    int32_t buffered_ = 0;
    bool prebuffering_ = true;
    // Speech put into the jitter buffer while prebuffering (ms).
    int32_t speechQueued_ = 0;
    // When the first of those arrived.
    int64_t speechSince_ = 0;
    bool idle_ = true;
    AudioDelayEstimator estimator_;
    uint32_t playTimestamp_ = 0;
    int64_t lastReported_ = 0;
    int64_t playStamp_ = -1;
    // The timestamp of the packet that played last (kept by resets).
    uint32_t lastPlayedTimestamp_ = 0;
    SoundInput input_;
    int32_t framesPerBlock_ = 0;
    std::unique_ptr<SoundDecoder> decoder_;
    int32_t dropBudget_ = 0;
    StreamAudioOutput output_;
    SpeechTranscoder transcoder_;
    bool nativeSpeech_ = true;
    std::unique_ptr<AudioScaler> scaler_;
    bool forceSpeech_ = false;
    JitterBuffer_* jitter_ = nullptr;
    int32_t jitterStep_ = 0;
    int32_t jitterMade_ = 0;
    uint32_t lastJitterTimestamp_ = 0;
    int32_t packetSpan_ = 40;
    // The last Speex payload length counted and its span (under the decode
    // lock): a payload of the same length is taken to hold as many frames.
    int32_t spanLength_ = -1;
    int32_t spanMs_ = 0;
    std::unique_ptr<SoundDecoder> spanDecoder_;
    SoundInput spanInput_;
    // Fetches in a row that found no packet since the jitter buffer synced
    // on one (under the jitter lock).
    int32_t speechMisses_ = 0;
    bool jitterSynced_ = false;
    // Where the jitter buffer's next fetch starts, as the fetches tell it.
    uint32_t jitterPointer_ = 0;
    // The first packet put after fetches that found none was looked at.
    bool dryPutSeen_ = false;
    std::vector<std::unique_ptr<AudioPacket>> packets_;
    // The speech clock.
    uint32_t speechTimestamp_ = 0;
    int32_t insertionSpan_ = 0;
    uint32_t concealTimestamp_ = 0;
    int32_t missing_ = 0;
    int32_t lastFrameSpan_ = 0;
    int32_t concealed_ = 0;
    std::vector<uint8_t> speechPayload_ = std::vector<uint8_t>(4096);
    SoundInput speechInput_;
    std::vector<uint8_t> payload_;
    Clock clock_ = nullptr;
    void* clockContext_ = nullptr;
};

// Every live audio stream of the process, for the echo suppression of the
// microphone (are all of them idle?).
class SpeakerManager {
public:
    static SpeakerManager& instance();
    void add(LiveAudioStream* stream);
    void remove(LiveAudioStream* stream);
    bool areAllIdle();
    // openIfLate on every stream's output, at the host's time.
    void openLateOutputs(double hostMs);

private:
    std::mutex lock_;
    std::vector<LiveAudioStream*> streams_;
};

} // namespace qelmedia

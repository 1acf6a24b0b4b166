#pragma once
// The platform video player of this host: it plays a URL (a movie file or an
// HTTP live stream playlist) by itself, as the platform does for a stream
// shown on a StageVideo plane. A worker thread reads the URL through
// libavformat and decodes H.264 and AAC (PlatformDecoders); the sound goes
// to the mixer, whose pull drives the player's clock, and the pictures are
// taken by that clock on the main thread. The player's state changes come
// out as events for the stream to turn into its status codes.
#include "media/PlatformDecoders.h"
#include "player/SoundService.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qelmedia {

class PlatformVideoPlayer final : public coreplayer::ScriptSampleSource {
public:
    enum class Event {
        kNotFound,   // the URL names no file, or is no URL
        kFailed,     // the URL could not be read, or nothing it holds can be played
        kReady,      // the size and duration are known
        // The item's buffer keys as they become true: enough is decoded to
        // play on (a stalled player plays on); the read ahead is full, or
        // everything is read (a stalled player plays on too); ran dry (the
        // player stalls until one of the other two).
        kLikelyToKeepUp,
        kBufferFull,
        kBufferEmpty,
        kEnded,      // everything was played
    };

    PlatformVideoPlayer();
    ~PlatformVideoPlayer() override;
    PlatformVideoPlayer(const PlatformVideoPlayer&) = delete;
    PlatformVideoPlayer& operator=(const PlatformVideoPlayer&) = delete;

    // What a name given to the player opens.
    struct Source {
        enum Kind {
            kNotFound,   // no such file, or not a URL at all
            kUnplayable, // a URL of a kind the player does not read
            kWeb,        // an http or https URL
            kFile,       // a file of this machine (its path)
        };
        Kind kind = kNotFound;
        std::string open;
    };
    // The name resolved against the URL of the content that plays it:
    // "app:/" and "app-storage:/" name the application's folders.
    static Source resolve(const std::string& name, const std::string& base);
    // A regular file at the path, else nothing.
    static Source fileSource(const std::string& path);

    // Starts playing the name, resolved against base (what was playing
    // stops first).
    void play(const std::string& name, const std::string& base = std::string());
    void stop();
    void pause(bool paused);
    // False, and nothing changes, when ms is not before the duration.
    bool seek(double ms);

    // Main thread, once per tick with the player's clock (which times
    // streams without sound): the events since the last call, in order.
    std::vector<Event> events(double nowMs);
    // The picture due by the player's clock when it is a new one.
    bool takePicture(coreplayer::VideoPicture& out);

    double timeMs() const;
    double durationMs() const;
    int32_t width() const;
    int32_t height() const;
    double bytesTotal() const;
    bool hasVideo() const;
    // The platform player names itself as the device's does.
    std::string describe() const { return "iOS,H264,,,StageVideo"; }

    void setSoundTransform(const coreplayer::SoundXform& xform);

    int32_t pullSamples(float* stereo, int32_t frames) override;

private:
    void run(Source source, uint64_t generation);
    void post(Event e);
    void stopThread();
    // The clock's time (the lock is held).
    double clock() const;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::thread worker_;
    std::atomic<bool> quit_{false};
    uint64_t generation_ = 0;

    std::vector<Event> events_;
    // Decoded pictures waiting for their time.
    PictureQueue pictures_;
    std::deque<int16_t> pcm_;
    bool hasAudio_ = false, hasVideo_ = false;
    bool ready_ = false, readEnded_ = false, endPosted_ = false, buffering_ = true;
    // The buffer-full key: set when the read ahead fills, cleared when the
    // player runs dry, seeks or starts again.
    bool bufferFull_ = false;
    bool paused_ = false;
    double seekTo_ = -1;
    // The clock: the time of the last start or seek plus what has played.
    double baseMs_ = 0;
    int64_t framesPlayed_ = 0;
    double wallStart_ = -1;
    double now_ = 0;
    double lastPictureMs_ = -1;
    double durationMs_ = 0;
    int32_t width_ = 0, height_ = 0;
    double bytesTotal_ = 0;
    int32_t channel_ = 0;
    coreplayer::SoundXform xform_;
};

} // namespace qelmedia

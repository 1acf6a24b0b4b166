#include "media/NetStreamEngine.h"

#include "media/FlvReader.h"
#include "media/MediaFileLoader.h"
#include "media/Mp4Reader.h"
#include "media/PlatformDecoders.h"
#include "media/PlatformVideoPlayer.h"
#include "media/StreamPublisher.h"
#include "media/StreamSoundDecoder.h"
#include "media/TransferHistory.h"
#include "avm1/MicrophoneService.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/MicrophoneInstance.h"
#include "media/codecs/SoundDecoder.h"
#include "media/codecs/TimeScaler.h"
#include "media/AvcDecodeThread.h"
#include "media/codecs/VideoDecoder.h"
#include "platform/base/PlatformTrace.h"
#include "player/CorePlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <utility>

using coreplayer::NetStreamReport;

namespace qelmedia {

namespace {

constexpr double kFramesPerMs = 44.1;
// Sound tags of a file that start this much later than the sound before
// them ends leave a gap (more than a frame a decoder may hold back); gaps
// up to the longest silence are filled.
constexpr double kSoundGapMs = 100;
constexpr double kLongestSilenceMs = 10000;
// A file's, appended or server play's sound is decoded this far ahead of the mix
// (44100 Hz frames, about 370 ms).
constexpr int64_t kSoundAheadFrames = 16384;
// A stream on a connection made to null buffers at least this long.
constexpr double kMinNullBufferMs = 2000;
// Notices of the buffer go out at most this often.
constexpr double kNoticeIntervalMs = 100;
// H.264 pictures are decoded this far ahead of their time: the decoder
// holds some back to put them in presentation order.
constexpr double kAvcLookaheadMs = 250;
// The other codecs' pictures go to the decoding thread this far ahead of
// their time, so that those due at the next frame are decoded beside this
// one's work.
constexpr double kSoftwareLookaheadMs = 100;
// A stream without sound whose pictures jump this far from its time (on or
// back) goes on from the new pictures' time.
constexpr double kPictureTimeJumpMs = 10001;
// Tags moved from the download into the play buffer per tick.
constexpr int kTagsPerTick = 256;
// What a server stream holds of messages not yet due: a server that sends
// far ahead of the clock (or stamps its messages far in the future) fills no
// more than this; past it messages are dropped, pictures until a key frame.
constexpr size_t kServerBufferBytes = size_t(64) << 20;
// The mixer's queue of a stream: 44100 Hz stereo 16-bit frames.
constexpr int32_t kScaledFormat = 0x0f;
// A play handed to the platform video player.
constexpr int kPlayPlatform = 4;
// The log category of the stream report line and of what it is made of.
constexpr uint32_t kReportCategory = 1;

NetStreamReport status(const char* code, const char* level, std::string description = std::string()) {
    NetStreamReport r;
    r.kind = NetStreamReport::kStatus;
    r.code = code;
    r.level = level;
    r.description = std::move(description);
    return r;
}

// The sound codecs the stream plays (the others' tags are dropped): PCM,
// ADPCM, MP3, AAC, and the speech codecs a microphone publishes with
// (Nellymoser, G.711, Speex).
bool playableAudio(int header) {
    switch (header >> 4) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 14: return true;
    default: return false;
    }
}

// The picture codecs the stream decodes: Sorenson H.263, screen video (both
// versions), VP6 (with and without alpha) and H.264.
bool decodableVideo(int codec) { return codec >= 2 && codec <= 7; }

coreplayer::NetStreamReport framePresented() {
    coreplayer::NetStreamReport r;
    r.kind = coreplayer::NetStreamReport::kFramePresented;
    return r;
}

std::string decimal(double v) {
    char text[40];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

struct IndexEntry {
    uint32_t time;
    uint64_t position;
    bool key;
};

} // namespace

struct NetStreamEngine::Stream final : public coreplayer::ScriptSampleSource {
    int swfVersion = 13;
    int mode = 0; // 0 idle, kPlayFile, kPlayAppend
    bool playing = false;
    // A file play that only reads the data messages ahead of its media.
    bool preload = false;

    // The download of a file play: where its bytes go, the read position of
    // the next tag, and the index of the tags seen (for seeking).
    std::unique_ptr<MediaFileLoader> download;
    std::vector<uint8_t> window;
    size_t readPos = 0;
    bool headerRead = false;
    bool fileHasVideo = false;
    bool downloadEnded = false;
    bool downloadFailed = false;
    // The download could not be stored: the play closes.
    bool storeFailed = false;
    bool structureBad = false;
    double bytesTotal = 0;
    std::vector<IndexEntry> index;
    size_t indexedTo = 0;
    bool indexHeaderDone = false;
    int pendingSeeks = 0;
    double seekPending = -1;
    bool startReported = false;
    bool stopReported = false;
    // A sound or picture of a codec nothing here decodes arrived: the
    // play cannot start (or go on) and fails once the buffer would let it.
    bool undecodable = false;
    std::vector<NetStreamReport> reports; // posted at the next tick, in order

    // An MP4/F4V/MOV file: its boxes once the movie box is all there, the
    // index of its samples, the next record, and tags that go out before it.
    bool isMp4 = false;
    // A live stream playlist: only the platform player on a StageVideo
    // plane plays one; without it the play waits, telling nothing.
    bool isHls = false;
    bool mp4Ready = false;
    Mp4Parser mp4;
    std::vector<Mp4SampleRecord> records;
    size_t recordPos = 0;
    bool metaSent = false, mp4HadVideo = false, repeatConfig = false;
    std::deque<FlvTag> mp4Pending;
    Mp4XmpScanner xmp;
    bool xmpSent = false;
    // The consumer reads AMF3 data (script-API streams): images go to it
    // as byte arrays.
    bool amf3Data = true;

    // Appended bytes.
    FlvStreamParser parser;
    // A seek blocks appends until the content resets the parser.
    bool appendBlocked = false;
    bool appendHeaderTaken = false;
    bool rebase = true;
    int64_t timeOffset = 0, timeBase = 0, lastTimestamp = 0;
    int lastVideoCodec = 0;

    // The play buffer.
    // The player whose content made the stream.
    const void* owner = nullptr;
    std::mutex lock;
    std::deque<FlvTag> lists[3];
    double latestMs = -1;
    double bufferTimeMs = 0, requestedBufferMs = 0, bufferTimeMaxMs = 0, minNullBufferMs = kMinNullBufferMs;
    int rebufferCount = 0;
    bool buffering = true, ended = false, fullOnce = false, flushNotice = false;
    double emptyAt = -1, fullAt = -1, lastNotice = -1e18;
    bool waitKeyFrame = true;
    // Set when the player resumes while a picture decoder runs: the
    // pictures due are passed over until a key frame.
    bool resumeKeyWait = false;
    bool paused = false;
    bool starving = false;

    // The clock: the stream time at the last restart plus what has played
    // since: the sound the mixer took or, without sound, the wall clock.
    double baseMs = 0;
    int64_t framesPlayed = 0;
    double wallStart = -1;
    double now = 0;
    bool audioSeen = false;
    // A server play takes its clock from the next message.
    bool rebaseClock = false;
    // After a server resumes: sound and pictures up to this time are
    // already buffered.
    double resumeHorizon = -1;
    // A pending switch of a server play: nothing later than this time (ms)
    // is played until the server's switch comes; -1 no limit.
    double feedHorizon = -1;
    bool beyondHorizon(const FlvTag& tag) const { return feedHorizon >= 0 && double(tag.timestamp) > feedHorizon; }

    // Sound: the decoding of its tags and their 44100 Hz stereo sound not
    // yet taken by the mixer. decoderHeader: the header byte of the codec
    // of the tags played so far (-1 none since the decoder started).
    StreamSoundDecoder sound;
    int decoderHeader = -1;
    bool aacMade = false; // AAC was played since the play began
    std::deque<int16_t> pcm;
    // A file, appended or server play decodes its sound on a thread of its
    // own, ahead of the mix: `ahead` holds what the first tags of lists[0]
    // gave (one each, in order; the lock is held), at most kSoundAheadFrames
    // of it; the thread decodes the next (soundBusy) while no seek or new
    // start came since it took it (soundGeneration). Tags a server's switch
    // cuts take what they gave with them; the next sound to come begins
    // another encoding (spliceSound), decoded afresh.
    std::deque<DecodedSoundTag> ahead;
    int64_t aheadFrames = 0;
    bool soundAhead = false; // the play decodes ahead (set with the lock held)
    bool soundBusy = false, soundQuit = false;
    bool spliceSound = false;
    std::atomic<uint64_t> soundGeneration{0};
    std::condition_variable_any soundWake, soundDone;
    std::thread soundThread;
    std::vector<int16_t> mixFrames; // a float read's frames
    // The sound has not run since it (re)started: the next frames it gives
    // begin it (fadeNow until the mixer asks).
    bool fadeOwed = true, fadeNow = false;
    // The time-scaler of a stream that catches up, its pieces, and the
    // frames it cut, each counted at the queue's frame where it cut them.
    std::unique_ptr<AudioScaler> scaler;
    std::vector<int16_t> decoded, scaled;
    int64_t pcmPushed = 0, pcmPopped = 0;
    // The stream time at which the sound decoded so far ends (the last
    // sound tag's time plus what it gave); -1 before the first tag since
    // the clock last started.
    double soundEndMs = -1;
    // Whether soundEndMs is where decoded sound ends (not silence made, nor
    // the time the clock started at).
    bool soundEndDecoded = false;
    // The time of the first tag a decoder took without giving sound for it
    // yet (a decoder that holds a frame back gives it with the next tag);
    // -1 when none.
    double pendingSoundMs = -1;
    // The time of the last sound tag taken, decodable or not, and the step
    // from the one before: where the stream's sound ends by its times.
    double lastSoundTagMs = -1, soundTagStepMs = 0;
    void forgetSoundEnd() {
        soundEndMs = -1;
        soundEndDecoded = false;
        pendingSoundMs = -1;
        lastSoundTagMs = -1;
        soundTagStepMs = 0;
    }
    std::deque<std::pair<int64_t, int64_t>> cutFrames;
    // What the time-scaler held back, given out when the sound runs out or
    // before the speed changes: it already counts as cut, so these frames
    // (from, to in pushed frames) do not move the clock.
    std::deque<std::pair<int64_t, int64_t>> uncounted;
    int scaledDivisor = 0;
    int32_t channel = 0;
    // What the stream's sound tells the mixer's access checks (SoundOwner).
    int32_t soundVerdict = 0;
    std::string soundUrl;
    coreplayer::SoundXform xform;
    int32_t audioCodec = 0;

    // The sound of a server play without a buffer goes through a live
    // audio player of its own (made at its first sound), which catches up
    // when the stream falls behind and plays speech through a jitter
    // buffer; its clock is the stream's. A new segment flushes it.
    std::unique_ptr<LiveAudioStream> liveAudio;
    std::atomic<int64_t> liveNow{0};
    bool liveSound = false, liveRestart = false;
    static int64_t liveClock(void* self) { return static_cast<Stream*>(self)->liveNow.load(); }
    // The codecs it plays (AAC stays with the mixer's path, the platform's).
    static bool livePlays(int header) {
        const int codec = header >> 4;
        return codec <= 8 || codec == 11;
    }
    void pushLiveAudio(uint32_t timestamp, const uint8_t* data, size_t length) {
        bool restart = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (resumeHorizon >= 0) {
                if (double(timestamp) <= resumeHorizon)
                    return;
                resumeHorizon = -1;
            }
            if (rebaseClock) {
                baseMs = timestamp;
                wallStart = -1;
                rebaseClock = false;
            } else if (!liveAudio) {
                // Sound that played the mixer's way (AAC) hands over to the
                // live player: the time stands where it was until the live
                // player has played.
                baseMs = timeMs();
                wallStart = -1;
            }
            latestMs = std::max(latestMs, double(timestamp));
            takePacket(timestamp, length, 8);
            if (length)
                audioCodec = data[0] >> 4;
            liveSound = true;
            restart = liveRestart;
            liveRestart = false;
            checkFull();
            // Paused, nothing is fed to the live player: what a server
            // sends meanwhile is not heard (what the player held when the
            // pause came plays out).
            if (paused)
                return;
        }
        if (!liveAudio) {
            liveAudio = std::make_unique<LiveAudioStream>(nullptr, this);
            liveAudio->setClock(liveClock, this);
            liveAudio->output().setAccess(soundVerdict, soundUrl);
        } else if (restart) {
            liveAudio->reset(true);
        }
        LiveAudioMessage m;
        m.data.assign(data, data + length);
        m.timestamp = timestamp;
        liveAudio->pushMessage(std::move(m), true, &xform);
    }

    // Pictures.
    std::shared_ptr<coreplayer::VideoFeed> feed = std::make_shared<coreplayer::VideoFeed>();
    int32_t videoCodec = 0;
    // The pictures are decoded on a thread of the stream (H.264 by the
    // platform's decoder, the others by the software ones), of the codec
    // avcCodec; AAC goes to the platform's decoder.
    std::unique_ptr<AvcDecodeThread> avc;
    int32_t avcCodec = -1;
    bool avcDrained = false;
    // The size of the pictures shown since the play began; a new one is
    // told once.
    int32_t shownWidth = 0, shownHeight = 0;
    bool dimensionChanged = false;
    void noteSize(const coreplayer::VideoPicture& picture) {
        if (picture.empty() || (picture.width == shownWidth && picture.height == shownHeight))
            return;
        shownWidth = picture.width;
        shownHeight = picture.height;
        dimensionChanged = true;
    }
    // The platform video player of a play handed to it.
    std::unique_ptr<PlatformVideoPlayer> platform;
    double decodedFrames = 0, droppedFrames = 0;
    double bytesOf[3] = {0, 0, 0};
    // Rates: what arrived (sound, pictures, data), all of it, a count of
    // pictures (100 each), and what the decoders took. A close starts them
    // (and the byte counts) again.
    TransferHistory arrived[3], arrivedAll, pictureCount, played;
    uint32_t clockMs() const { return now > 0 ? uint32_t(std::min(now, 4294967295.0)) : 0; }

    // A message of the stream, received or sent, by its type: sound, a
    // picture (also counted as 100 in the count of pictures) or, for any
    // other type (data, commands), data.
    void countMessage(int type, size_t length) {
        const uint32_t size = uint32_t(std::min<size_t>(length, UINT32_MAX));
        const int kind = type == 8 || type == 0x28 ? 0 : type == 9 || type == 0x29 ? 1 : 2;
        bytesOf[kind] += double(size);
        arrived[kind].addBytes(clockMs(), size, kind == 2 ? 18 : type);
        if (kind == 1)
            pictureCount.addBytes(clockMs(), 100, 51);
        arrivedAll.addBytes(clockMs(), size, 0);
    }

    // The frame rate: the player times of the last 16 pictures shown.
    uint32_t frameTimes[16] = {};
    uint32_t frameCount = 0, frameTimeMin = 0, frameTimeMax = 0;
    double currentFps = 0;
    // A picture was shown (newFrame), or the rate is asked: without a
    // picture for more than 4 s it is 0 and the count starts again.
    void recordFrame(bool newFrame) {
        const uint32_t t = clockMs();
        if (newFrame) {
            frameCount++;
            frameTimes[frameCount % 16] = t;
            if (frameCount <= 15)
                return;
            frameTimeMin = *std::min_element(std::begin(frameTimes), std::end(frameTimes));
            frameTimeMax = *std::max_element(std::begin(frameTimes), std::end(frameTimes));
            if (frameTimeMax > frameTimeMin)
                currentFps = 15000.0 / double(frameTimeMax - frameTimeMin);
            if (platformTraceOn(kReportCategory)) {
                fpsSum += currentFps;
                fpsSamples++;
            }
        } else if (frameCount > 15) {
            if (t - frameTimeMax <= 4000 && t > frameTimeMin) {
                currentFps = 16000.0 / double(t - frameTimeMin);
            } else if (t - frameTimeMax > 4000) {
                currentFps = 0;
                frameCount = 0;
            }
        }
    }

    // What the report line at the close is made of: the rendering rate's
    // samples, the packets taken by the player clock, the sound played
    // (which nothing adds to), and where the stream comes from.
    double fpsSum = 0;
    uint32_t fpsSamples = 0;
    TransferHistory rendered, playedAudio;
    std::string reportUrl;
    bool reportHasUrl = false;
    // Whether the engine played since the close: the line of a play
    // stopped before it is still the engine's.
    bool enginePlayed = false;
    void resetStatistics() {
        for (int k = 0; k < 3; k++) {
            bytesOf[k] = 0;
            arrived[k] = TransferHistory();
        }
        arrivedAll = pictureCount = played = rendered = playedAudio = TransferHistory();
    }
    std::string reportLine() const {
        StreamReport r;
        r.engine = mode != 0 || enginePlayed;
        r.playedVideo = &played;
        r.playedAudio = &playedAudio;
        r.renderedVideo = &rendered;
        r.fpsSum = fpsSum;
        r.fpsSamples = fpsSamples;
        r.droppedFrames = droppedFrames;
        r.videoCodec = videoCodec;
        r.hardware = feed && feed->hardwareDecoded();
        r.hasUrl = reportHasUrl;
        r.url = reportUrl;
        return streamReportLine(r);
    }

    ~Stream() override {
        stopSound();
        if (soundThread.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock);
                soundQuit = true;
            }
            soundWake.notify_all();
            soundThread.join();
        }
    }

    // ---- the clock ------------------------------------------------------
    bool audioClock() const { return audioSeen; }

    double timeMs() const {
        // The live player's clock once it has played (until then the
        // time of the first sound).
        if (liveAudio) {
            const int64_t t = liveAudio->timeMs();
            return t > 0 ? double(t) : baseMs;
        }
        if (audioClock()) {
            const double t = baseMs + double(framesPlayed) / kFramesPerMs;
            return pauseHeld() ? t - heldBackMs : t;
        }
        if (wallStart >= 0)
            return baseMs + std::max(0.0, now - wallStart);
        return baseMs;
    }

    // Where the sound clock stands once the sound queued has played.
    double queuedSoundEndMs() const { return baseMs + double(framesPlayed + int64_t(pcm.size() / 2)) / kFramesPerMs; }

    void freezeWallClock() {
        if (wallStart >= 0) {
            baseMs = timeMs();
            wallStart = -1;
        }
    }

    // The sound clock runs on between frames, but a pause holds the time
    // of the last frame, the one its pictures were shown for: the sound
    // played since is held back from the time until the play goes on (or
    // the clock starts again elsewhere).
    double tickMs = -1, tickBase = 0;
    int64_t tickFrames = 0;
    double heldBackMs = 0, heldBase = 0;
    int64_t heldFrames = 0;
    bool pauseHeld() const {
        return heldBackMs > 0 && paused && baseMs == heldBase && framesPlayed == heldFrames;
    }
    void noteTickTime(double t) {
        tickMs = t;
        tickBase = baseMs;
        tickFrames = framesPlayed;
    }
    // Whether the sound clock runs as it ran at the last frame (it did not
    // start again since).
    bool soundClockOfTick() const {
        return !liveAudio && audioClock() && tickMs >= 0 && baseMs == tickBase && framesPlayed >= tickFrames;
    }
    // The time content reads: that of the last frame, the time its pictures
    // were shown for (the sound clock runs on between frames), unless the
    // clock started again since.
    bool readsTickTime() const { return soundClockOfTick(); }
    double shownTimeMs() const {
        const double t = timeMs();
        return readsTickTime() ? std::min(t, tickMs) : t;
    }
    // A pause holds the time at the last frame's (what content read last),
    // while the clock ran on as the frame ended.
    void holdAtTick() {
        heldBackMs = 0;
        if (!readsTickTime())
            return;
        const double live = timeMs();
        if (live <= tickMs)
            return;
        heldBackMs = live - tickMs;
        heldBase = baseMs;
        heldFrames = framesPlayed;
    }

    // Whether the clock may run: playing, not paused, not waiting for data.
    bool running() const { return playing && !paused && !buffering; }

    void updateWallClock() {
        if (audioClock())
            return;
        if (running()) {
            if (wallStart < 0)
                wallStart = now;
        } else {
            freezeWallClock();
        }
    }

    // The server's word on a server play: recorded, or live (it may fall
    // behind and catch up).
    bool recorded = false;
    // A stream without sound catches up on its wall clock: one millisecond
    // more for every catch-up interval that passes (the sound of a stream
    // with sound is shortened instead). -1 while it does not catch up.
    double catchUpTick = -1;
    void catchUpWallClock() {
        const int interval = audioClock() || wallStart < 0 ? 0 : catchUpInterval();
        if (interval <= 0) {
            catchUpTick = -1;
            return;
        }
        if (catchUpTick < 0 || now < catchUpTick) {
            catchUpTick = now;
            return;
        }
        const double steps = std::floor((now - catchUpTick) / interval);
        baseMs += steps;
        catchUpTick += steps * interval;
    }

    double bufferLengthMs() const {
        const bool empty = lists[0].empty() && lists[1].empty() && pcm.empty();
        if (empty || latestMs < 0)
            return 0;
        return std::max(0.0, latestMs - timeMs());
    }

    // ---- the back buffer ------------------------------------------------
    // What a server play has played, kept up to backBufferMs behind the
    // play time for seeks and steps back inside the buffer.
    std::deque<FlvTag> back[3];
    double backBufferMs = 3000;
    std::optional<FlvTag> savedVideoConfig, savedMetadata;
    // The presentation time of the last picture shown; -1 before one.
    double lastFrameTime = -1;

    static bool isAvcHeader(const FlvTag& t) {
        return t.isVideo() && t.videoCodec() == coreplayer::kVideoCodecH264 && t.data.size() > 1 && t.frameType() != 5 &&
               t.data[1] == 0;
    }
    static bool isAvcEnd(const FlvTag& t) {
        return t.isVideo() && t.videoCodec() == coreplayer::kVideoCodecH264 && t.data.size() > 1 && t.data[1] == 2;
    }
    static bool isAacHeader(const FlvTag& t) {
        return t.isAudio() && t.data.size() > 1 && (t.data[0] >> 4) == 10 && t.data[1] == 0;
    }
    static bool namesMetadata(const FlvTag& t) {
        static const char kName[] = "onMetaData";
        return std::search(t.data.begin(), t.data.end(), kName, kName + 10) != t.data.end();
    }
    // A message whose first value is the string "onMetaData" (a cue point
    // or any other message may only name it among its values).
    static bool isMetadataMessage(const FlvTag& t) {
        static const char kName[] = "onMetaData";
        const auto& d = t.data;
        size_t at = 0, length = 0;
        if (d.size() >= 3 && d[0] == 2) {
            length = size_t(d[1]) << 8 | d[2];
            at = 3;
        } else if (d.size() >= 5 && d[0] == 12) {
            length = size_t(d[1]) << 24 | size_t(d[2]) << 16 | size_t(d[3]) << 8 | d[4];
            at = 5;
        } else {
            return false;
        }
        return length == 10 && d.size() - at >= 10 && std::equal(kName, kName + 10, d.begin() + ptrdiff_t(at));
    }
    static bool sameAs(const FlvTag& a, const FlvTag& b) {
        return a.timestamp == b.timestamp && a.data == b.data;
    }

    // Seeks and steps served from the buffers are noted for the next notice
    // pass: one seek notice (naming the last target), one step notice and
    // one new start, however many came since the last pass.
    bool seekNotice = false, stepNotice = false, playStartNotice = false;
    double seekNoticeTime = 0;
    void noteSeek(double time) {
        seekNotice = playStartNotice = true;
        seekNoticeTime = time;
    }
    void noteStep() { stepNotice = playStartNotice = true; }

    // A seek of a file play, or a step, waits for its first picture (a
    // stream without pictures: for its clock) to be told complete; when
    // that first one is at or after the target, the completion notice goes
    // out once the seek's own notices have.
    bool seekInProgress = false, stepInProgress = false, completePending = false, completeIsStep = false;
    double seekTarget = -1, completeTarget = -1;
    void beginSeek(double target, bool isStep) {
        fadeOwed = true;
        seekInProgress = true;
        stepInProgress = isStep;
        seekTarget = target;
    }
    void endSeek() { seekInProgress = stepInProgress = false, seekTarget = -1; }
    // The first picture (or the clock) after a seek is at `time`.
    void seekReached(double time) {
        if (!seekInProgress)
            return;
        if (seekTarget >= 0 && time >= seekTarget) {
            completePending = true;
            completeIsStep = stepInProgress;
            completeTarget = seekTarget;
        }
        endSeek();
    }
    bool knownVideo() const {
        return fileHasVideo || mp4HadVideo || videoCodec != 0 || !lists[1].empty() || !back[1].empty();
    }

    // A step is under way until its first picture shows (a stream without
    // pictures: until the next tick); while it is, the messages at the time
    // the server holds a step at (its switch event 44) are not filed.
    bool stepping = false;
    uint32_t stepHoldTime = 0;
    static bool isSeekEndMark(const FlvTag* t) {
        return t && t->isVideo() && t->frameType() == 5 && t->data.size() > 1 && t->data[1] == 1;
    }

    // Files a copy of a message just played (the lock is held); `next` is
    // the message that follows it in its list, when there is one.
    void backAppend(const FlvTag& tag, const FlvTag* next = nullptr) {
        if (mode != kPlayServer)
            return;
        const int kind = tag.kind();
        // Client-seek markers, and the copies a seek put in front of the play.
        if (kind == 1 && tag.frameType() == 5 && tag.data.size() > 1 && (tag.data[1] == 2 || tag.data[1] == 3))
            return;
        const bool copied = tag.savedTimestamp >= 0 && uint32_t(tag.savedTimestamp) != tag.timestamp;
        if ((kind == 1 && isAvcHeader(tag) && copied) || (kind == 2 && copied) ||
            (kind == 0 && tag.data.empty() && tag.savedTimestamp >= 0))
            return;
        FlvTag copy = tag;
        if (copy.savedTimestamp >= 0)
            copy.timestamp = uint32_t(copy.savedTimestamp);
        copy.savedTimestamp = -1;
        auto& list = back[kind];
        if (!list.empty() && (copy.timestamp < list.back().timestamp || sameAs(copy, list.back())))
            return;
        if (stepping && stepHoldTime != 0 && tag.timestamp == stepHoldTime && !isSeekEndMark(&tag) && !isSeekEndMark(next))
            return;
        list.push_back(std::move(copy));
        trimBack(tag);
    }

    void dropAudioBack(size_t n) {
        auto& l = back[0];
        std::optional<FlvTag> header;
        for (size_t i = 0; i < n; i++)
            if (isAacHeader(l[i]))
                header = std::move(l[i]);
        l.erase(l.begin(), l.begin() + ptrdiff_t(n));
        // The sound's configuration goes with what is left when it needs it.
        if (header && !l.empty() && (l.front().data.empty() ? 0 : l.front().data[0] >> 4) == 10 && !isAacHeader(l.front())) {
            header->timestamp = l.front().timestamp;
            l.push_front(std::move(*header));
        }
    }
    // Drops the first `n` kept messages of a kind, the last of them that
    // `keeps` going to `saved`.
    template <typename Keeps>
    void dropBack(int kind, size_t n, Keeps keeps, std::optional<FlvTag>& saved) {
        auto& l = back[kind];
        for (size_t i = 0; i < n; i++)
            if (keeps(l[i]))
                saved = l[i];
        l.erase(l.begin(), l.begin() + ptrdiff_t(n));
    }
    void dropDataBack(size_t n) { dropBack(2, n, namesMetadata, savedMetadata); }
    void dropVideoBack(size_t n) { dropBack(1, n, isAvcHeader, savedVideoConfig); }
    // Everything of a kind older than `time`.
    size_t olderThan(const std::deque<FlvTag>& l, double time) const {
        size_t n = 0;
        while (n < l.size() && double(l[n].timestamp) < time)
            n++;
        return n;
    }

    void trimBack(const FlvTag& tag) {
        const double play = timeMs();
        const double limit = std::min(play, double(tag.timestamp));
        const double keep = backBufferMs;
        const int kind = tag.kind();
        auto& video = back[1];
        if (!video.empty() && double(tag.timestamp) > double(video.back().timestamp) + keep) {
            // A jump in time: the pictures kept are of another stretch.
            dropVideoBack(video.size());
            if (kind != 0)
                return;
        }
        if (kind == 1 && tag.isKeyFrame()) {
            // Cut at the newest key frame far enough behind.
            long cut = -1;
            for (size_t i = 0; i < video.size() && double(video[i].timestamp) + keep < limit; i++)
                if (video[i].isKeyFrame())
                    cut = long(i);
            if (cut <= 0)
                return;
            const double at = double(video[size_t(cut)].timestamp);
            dropVideoBack(size_t(cut));
            dropAudioBack(olderThan(back[0], at));
            dropDataBack(olderThan(back[2], at));
            return;
        }
        if (!video.empty())
            return;
        if (kind == 0 || kind == 2) {
            // Without pictures: sound (and data) far enough behind go one by
            // one. (Data alone is trimmed the same way, so that a stream of
            // data messages alone keeps a bounded history.)
            auto& audio = back[0];
            size_t n = 0;
            while (n + 1 < audio.size() && double(audio[n + 1].timestamp) + keep < limit)
                n++;
            if (n)
                dropAudioBack(n);
            auto& data = back[2];
            size_t d = 0;
            const double dataLimit = kind == 0 ? double(tag.timestamp) : limit;
            while (d + 1 < data.size() && double(data[d + 1].timestamp) + keep < dataLimit)
                d++;
            if (d && (kind == 0 || audio.empty()))
                dropDataBack(d);
        }
    }

    double backBufferLength() const {
        double head = -1, tail = -1;
        for (int k = 0; k < 2; k++)
            if (!back[k].empty()) {
                const double h = back[k].front().timestamp, t = back[k].back().timestamp;
                head = head < 0 ? h : std::min(head, h);
                tail = std::max(tail, t);
            }
        if (head < 0)
            return 0;
        const double play = timeMs();
        const double end = play < head ? tail : play;
        return end == head || head == 4294967295.0 ? 1 : end - head;
    }
    size_t backFrameCount() const { return std::max({back[0].size(), back[1].size(), back[2].size()}); }
    // The time of the picture `frames` away from the last one shown, in
    // showing order; -1 when the buffers do not reach it.
    double stepTarget(int32_t frames) const;
    // Cuts the buffers at a time inside them (ahead of the play time, or
    // back in what was played); false when it lies outside.
    bool recut(double target);
    // The decoders and the clock start again at a time.
    void decodeAgainAt(double target);
    // Puts what was played back in front of what waits.
    void restoreBack(int kind) {
        auto& l = lists[kind];
        auto& b = back[kind];
        for (auto it = b.rbegin(); it != b.rend(); ++it)
            l.push_front(std::move(*it));
        b.clear();
    }
    // The first `n` messages of a kind go back to the back buffer.
    void moveToBack(int kind, size_t n) {
        auto& l = lists[kind];
        auto& b = back[kind];
        for (size_t i = 0; i < n; i++)
            b.push_back(std::move(l[i]));
        l.erase(l.begin(), l.begin() + ptrdiff_t(n));
    }

    // ---- the play buffer ------------------------------------------------
    void clearLists() {
        for (auto& l : lists)
            l.clear();
        forgetDecodedAhead();
        for (auto& l : back)
            l.clear();
        savedVideoConfig.reset();
        savedMetadata.reset();
        lastFrameTime = -1;
        pcm.clear();
        pcmPushed = pcmPopped = 0;
        forgetSoundEnd();
        uncounted.clear();
        cutFrames.clear();
        scaler.reset();
        scaledDivisor = 0;
        latestMs = -1;
    }

    void resetBuffer() {
        clearLists();
        buffering = true;
        fadeOwed = true;
        ended = false;
        flushNotice = false;
        emptyAt = fullAt = -1;
        fullOnce = false;
        waitKeyFrame = true;
        starving = false;
        stopReported = false;
        stepping = false;
        endSeek();
        framesPlayed = 0;
        wallStart = -1;
        restartSoundDecoding();
        if (avc)
            avc->flush();
        avcDrained = false;
    }

    // The sound's decoder starts afresh with the next tag (the lock is
    // held): what was decoded ahead goes, and so does what the sound
    // thread is decoding now.
    void restartSoundDecoding() {
        forgetDecodedAhead();
        std::lock_guard<std::mutex> hold(sound.lock);
        sound.restart();
        decoderHeader = -1;
        spliceSound = false;
    }

    // A connection made to null buffers at least its minimum. A server stream played with a buffer time of 0 keeps no buffer: each
    // message is handed out once it is due, a run dry does not buffer, and
    // a message older than the last of its kind (a new segment) replaces
    // what waits of that kind.
    bool zeroBuffer() const { return mode == kPlayServer && requestedBufferMs <= 0; }

    double effectiveBufferTime() const {
        if (mode == kPlayServer)
            return requestedBufferMs > 0 ? requestedBufferMs : 0;
        return std::max(requestedBufferMs, minNullBufferMs);
    }

    // Whether sound or pictures wait to be played.
    bool holdsMedia() const {
        if (!pcm.empty())
            return true;
        for (int kind = 0; kind < 2; kind++)
            for (const FlvTag& tag : lists[kind])
                if (!tag.data.empty())
                    return true;
        return false;
    }

    void checkFull() {
        if (!buffering)
            return;
        // Without a buffer time the first sound or picture fills it.
        const bool media = !lists[0].empty() || !lists[1].empty() || !pcm.empty() || liveSound;
        if (ended || (bufferLengthMs() >= bufferTimeMs && (bufferTimeMs > 0 || media))) {
            buffering = false;
            fullAt = now;
        }
    }

    // What is buffered goes; the clock stands until the next message, whose
    // time it takes.
    void restartServerPlay() {
        const double at = timeMs();
        resetBuffer();
        baseMs = at;
        rebaseClock = true;
        liveRestart = liveAudio != nullptr;
        resumeHorizon = -1;
        feedHorizon = -1;
    }

    void markEnded() {
        if (!ended)
            flushNotice = true;
        ended = true;
    }

    void enterBuffering() {
        if (buffering || zeroBuffer())
            return;
        minNullBufferMs = rebufferCount == 0 ? 5000 : 10000;
        rebufferCount++;
        bufferTimeMs = std::max(bufferTimeMs, minNullBufferMs);
        if (fullOnce)
            emptyAt = now;
        freezeWallClock();
        buffering = true;
        fadeOwed = true;
    }

    // A tag goes into its list when the buffer takes it (the lock is held).
    // Whether a server's message of n bytes still fits (the running count
    // is made exact again whenever it reaches the limit).
    size_t serverBytes = 0;
    bool roomFor(size_t n) {
        if (serverBytes + n > kServerBufferBytes) {
            serverBytes = 0;
            for (const auto& l : lists)
                for (const FlvTag& t : l)
                    serverBytes += t.data.size();
            if (serverBytes + n > kServerBufferBytes)
                return false;
        }
        serverBytes += n;
        return true;
    }

    // count: the message is counted here (a server play's are counted as
    // they arrive, whatever becomes of them).
    void accept(FlvTag&& tag, bool count = true) {
        if (bufferTimeMs <= 0 && !zeroBuffer())
            return;
        const int kind = tag.kind();
        if (kind == 0) {
            if (!tag.data.empty() && !playableAudio(tag.data[0])) {
                undecodable = true;
                return;
            }
            if (!tag.data.empty() && !audioSeen) {
                // Sound that comes after pictures took the wall clock on
                // counts from where it stands.
                freezeWallClock();
                audioSeen = true;
            }
        } else if (kind == 1) {
            if (!tag.data.empty() && tag.frameType() != 5 && !decodableVideo(tag.videoCodec())) {
                undecodable = true;
                return;
            }
            if (waitKeyFrame && !tag.data.empty()) {
                const int type = tag.frameType();
                if (type != 1 && type != 5)
                    return;
                if (type == 1)
                    waitKeyFrame = false;
            }
        } else if ((tag.type & 0x1f) == 15) {
            // An AMF3 data message: its values follow a zero byte, and are
            // then read as those of an AMF0 one.
            if (!tag.data.empty()) {
                if (tag.data[0] != 0)
                    return;
                tag.data.erase(tag.data.begin());
            }
            tag.type = uint8_t((tag.type & ~0x1f) | 18);
        } else if ((tag.type & 0x1f) != 18) {
            return;
        }
        if (kind != 2 && resumeHorizon >= 0) {
            if (double(tag.timestamp) <= resumeHorizon)
                return;
            resumeHorizon = -1;
        }
        if (mode == kPlayServer && !roomFor(tag.data.size())) {
            if (kind == 1)
                waitKeyFrame = true;
            return;
        }
        if (kind != 2 && zeroBuffer() && !lists[kind].empty() && tag.timestamp < lists[kind].back().timestamp) {
            // A new segment: the clock starts again from it; its sound is
            // another encoding.
            if (kind == 0) {
                settleSoundThread();
                forgetDecodedAhead();
                spliceSound = true;
            }
            lists[kind].clear();
            const auto& other = lists[1 - kind];
            latestMs = other.empty() ? -1 : double(other.back().timestamp);
            rebaseClock = true;
        }
        if (kind != 2) {
            if (rebaseClock) {
                baseMs = tag.timestamp;
                forgetSoundEnd();
                framesPlayed = 0;
                wallStart = -1;
                rebaseClock = false;
            }
            latestMs = std::max(latestMs, double(tag.timestamp));
        }
        if (count)
            countMessage(kind == 0 ? 8 : kind == 1 ? 9 : 18, tag.data.size());
        if (kind == 0 && spliceSound && tag.data.size() >= 2) {
            tag.freshSound = true;
            spliceSound = false;
        }
        lists[kind].push_back(std::move(tag));
        if (kind == 0)
            soundWake.notify_one();
        checkFull();
    }

    // ---- the download ---------------------------------------------------
    size_t fileAvailable() const { return download ? size_t(download->available()) : 0; }

    // n bytes of the download at pos, when they arrived (valid until the
    // next call).
    const uint8_t* fileBytes(size_t pos, size_t n) {
        window.resize(std::max<size_t>(n, 1));
        return download && download->readAt(int64_t(pos), window.data(), n) ? window.data() : nullptr;
    }

    // The first bytes of the download (up to n).
    const uint8_t* fileHead(size_t n, size_t& got) {
        got = std::min(n, fileAvailable());
        return fileBytes(0, got);
    }

    Mp4ReadAt fileReader() {
        return [this](int64_t pos, uint8_t* out, size_t n) { return download && download->readAt(pos, out, n); };
    }

    // The header of the tag at pos (11 bytes and the first byte of its
    // body, when there is one): false before it arrived.
    bool tagHead(size_t pos, uint8_t (&head)[12], size_t& bodySize) {
        const size_t have = fileAvailable();
        if (pos + 11 > have)
            return false;
        const uint8_t* p = fileBytes(pos, std::min<size_t>(12, have - pos));
        if (!p)
            return false;
        std::memcpy(head, p, std::min<size_t>(12, have - pos));
        bodySize = size_t(head[1]) << 16 | size_t(head[2]) << 8 | head[3];
        return true;
    }

    // Reads the next tag at readPos; false when there is none (yet).
    bool readFileTag(FlvTag& tag) {
        if (isMp4)
            return readMp4Tag(tag);
        if (!headerRead) {
            FlvHeader h;
            size_t got = 0;
            const uint8_t* head = fileHead(9, got);
            FlvRead r = head ? readFlvHeader(head, got, h) : FlvRead::kNeedMore;
            if (r == FlvRead::kNeedMore)
                return false;
            if (r == FlvRead::kBad) {
                structureBad = true;
                return false;
            }
            headerRead = true;
            fileHasVideo = h.hasVideo;
            readPos = size_t(h.dataOffset) + 4;
        }
        uint8_t head[12];
        size_t body = 0;
        if (!tagHead(readPos, head, body) || readPos + 11 + body > fileAvailable())
            return false;
        const uint8_t* p = fileBytes(readPos, 11 + body);
        size_t size = 0;
        if (!p || readFlvTag(p, 11 + body, tag, size) != FlvRead::kOk)
            return false;
        tag.position = readPos;
        readPos += size;
        return true;
    }

    int64_t knownFileSize() const {
        if (downloadEnded)
            return int64_t(fileAvailable());
        return bytesTotal > 0 ? int64_t(bytesTotal) : -1;
    }

    // Parses the movie box once it is all there: true when the play is
    // settled (started or failed), with its report.
    bool openMp4(std::vector<NetStreamReport>& out) {
        const Mp4Parser::Result r = mp4.parse(fileReader(), int64_t(fileAvailable()), knownFileSize());
        if (r == Mp4Parser::Result::kNeedMore && !downloadEnded)
            return false;
        if (r == Mp4Parser::Result::kOk)
            records = buildMp4Index(mp4);
        if (r == Mp4Parser::Result::kOk && !records.empty()) {
            mp4Ready = true;
            out.push_back(status("NetStream.Play.Start", "status"));
            return true;
        }
        out.push_back(r == Mp4Parser::Result::kInvalid || r == Mp4Parser::Result::kNeedMore
                          ? status("NetStream.Play.FileStructureInvalid", "status")
                          : status("NetStream.Play.NoSupportedTrackFound", "status"));
        return true;
    }

    // The bytes of a record, when they have arrived (valid until the next
    // read of the download).
    const uint8_t* recordBytes(const Mp4SampleRecord& r) {
        if (r.size == 0)
            return fileBytes(0, 0);
        if (r.offset < 0 || uint64_t(r.offset) + r.size > fileAvailable())
            return nullptr;
        return fileBytes(size_t(r.offset), r.size);
    }
    bool recordArrived(const Mp4SampleRecord& r) const {
        return r.size == 0 || (r.offset >= 0 && uint64_t(r.offset) + r.size <= fileAvailable());
    }

    bool readMp4Tag(FlvTag& tag) {
        if (!mp4Ready)
            return false;
        if (!metaSent) {
            metaSent = true;
            tag = FlvTag();
            tag.type = 18;
            tag.data = buildMp4MetaData(mp4, amf3Data);
            return true;
        }
        // The XMP packet follows the metadata, or goes before the next
        // record once it is found.
        if (!xmp.done)
            xmp.scan(fileReader(), int64_t(fileAvailable()), knownFileSize());
        if (xmp.found && !xmpSent) {
            xmpSent = true;
            tag = FlvTag();
            tag.type = 18;
            tag.data = buildMp4XmpData(xmp.xmp);
            return true;
        }
        while (mp4Pending.empty() && recordPos < records.size()) {
            const Mp4SampleRecord& r = records[recordPos];
            if (!recordArrived(r))
                return false;
            // After a seek a picture stream restarts with its decoder
            // configuration, sent again at the time of the key frame.
            if (repeatConfig && r.type >= kMp4AvcNalu && r.type <= kMp4AvcEnd && r.syncKind) {
                repeatConfig = false;
                for (uint8_t want : {kMp4AvcConfig, kMp4AacConfig}) {
                    if (r.type != kMp4AvcNalu)
                        break;
                    for (size_t i = recordPos; i-- > 0;) {
                        const Mp4SampleRecord& c = records[i];
                        const uint8_t* cb = c.type == want && c.time <= r.time ? recordBytes(c) : nullptr;
                        FlvTag t;
                        if (cb && packageMp4Record(mp4, c, cb, t, amf3Data)) {
                            t.timestamp = uint32_t(std::max(0, r.time));
                            mp4Pending.push_back(std::move(t));
                            break;
                        }
                    }
                }
            }
            FlvTag t;
            recordPos++;
            if (r.type >= kMp4Vp6 && r.type <= kMp4AvcEnd)
                mp4HadVideo = true;
            const uint8_t* bytes = recordBytes(r);
            if (bytes && packageMp4Record(mp4, r, bytes, t, amf3Data))
                mp4Pending.push_back(std::move(t));
        }
        if (mp4Pending.empty())
            return false;
        tag = std::move(mp4Pending.front());
        mp4Pending.pop_front();
        return true;
    }

    bool atMp4End() const {
        if (!mp4Ready || !metaSent || !mp4Pending.empty())
            return false;
        return recordPos >= records.size() || (downloadEnded && !recordArrived(records[recordPos]));
    }

    // A seek of an MP4 file: to the record it resumes from, with the
    // caption shown at that time sent again.
    bool seekMp4(double t) {
        if (!mp4Ready)
            return downloadEnded ? failSeek(0) : false;
        const long entry = findMp4SeekRecord(records, t, mp4HadVideo);
        if (entry < 0) {
            double last = 0;
            for (size_t i = records.size(); i-- > 0;)
                if (!mp4HadVideo || records[i].syncKind == 1) {
                    last = records[i].time;
                    break;
                }
            return failSeek(last);
        }
        std::lock_guard<std::mutex> hold(lock);
        resetBuffer();
        recordPos = size_t(entry);
        baseMs = records[recordPos].time;
        repeatConfig = true;
        mp4Pending.clear();
        // Back at the first record the metadata (and the XMP packet) come
        // again, as at the start.
        if (recordPos == 0)
            metaSent = xmpSent = false;
        if (mp4.hasText || mp4.hasImage) {
            std::vector<bool> done(mp4.tracks.size());
            for (size_t i = recordPos; i-- > 0;) {
                const Mp4SampleRecord& r = records[i];
                if ((r.type != kMp4Text && r.type != kMp4Image) || done[r.track])
                    continue;
                done[r.track] = true;
                FlvTag tag;
                const uint8_t* bytes = recordBytes(r);
                if (bytes && packageMp4Record(mp4, r, bytes, tag, amf3Data)) {
                    tag.timestamp = uint32_t(records[recordPos].time);
                    mp4Pending.push_back(std::move(tag));
                }
            }
        }
        beginSeek(t, false);
        seekPending = -1;
        reports.push_back(status("NetStream.Seek.Notify", "status"));
        return true;
    }

    bool failSeek(double lastMs) {
        NetStreamReport r = status("NetStream.Seek.InvalidTime", "error");
        r.details = decimal(lastMs / 1000);
        reports.push_back(std::move(r));
        seekPending = -1;
        return true;
    }

    // Indexes the tags of the bytes downloaded so far.
    void extendIndex() {
        if (!indexHeaderDone) {
            FlvHeader h;
            size_t got = 0;
            const uint8_t* head = fileHead(9, got);
            if (!head || readFlvHeader(head, got, h) != FlvRead::kOk)
                return;
            indexHeaderDone = true;
            indexedTo = size_t(h.dataOffset) + 4;
        }
        uint8_t p[12];
        size_t dataSize = 0;
        while (tagHead(indexedTo, p, dataSize)) {
            if (indexedTo + 11 + dataSize > fileAvailable())
                break;
            const int type = p[0] & 0x1f;
            const uint32_t time = (uint32_t(p[4]) << 16 | uint32_t(p[5]) << 8 | p[6]) | uint32_t(p[7]) << 24;
            // Data tags too: a seek that lands on one (the metadata at the
            // start of a file without pictures) gives it again.
            if (type == 8 || type == 9 || type == 15 || type == 18)
                index.push_back({time, indexedTo, type == 9 && dataSize > 0 && (p[11] >> 4) == 1});
            indexedTo += 11 + dataSize + 4;
        }
    }

    bool atFileEnd() {
        if (isMp4)
            return atMp4End();
        if (!downloadEnded || !headerRead)
            return false;
        uint8_t p[12];
        size_t n = 0;
        return !tagHead(readPos, p, n) || readPos + 11 + n > fileAvailable();
    }

    // Moves tags of the download into the play buffer while it wants them.
    void deliver() {
        std::lock_guard<std::mutex> hold(lock);
        const double limit = std::max(bufferTimeMs, minNullBufferMs);
        for (int n = 0; n < kTagsPerTick; n++) {
            if (!buffering && bufferLengthMs() > limit)
                break;
            FlvTag tag;
            if (!readFileTag(tag))
                break;
            accept(std::move(tag));
        }
        if (atFileEnd())
            markEnded();
    }

    // A preload: the data messages up to the first sound or picture past
    // time 0 go out at once, media is skipped, and an empty data message
    // tells the end (also at the end of a file that has no later media).
    // A file that cannot be read ends it with its not-found notice.
    void tickPreload(std::vector<NetStreamReport>& out) {
        bool done = false;
        for (int n = 0; n < kTagsPerTick && !done; n++) {
            FlvTag tag;
            if (!readFileTag(tag)) {
                done = downloadEnded;
                break;
            }
            if (tag.type == 18) {
                if (tag.data.empty())
                    continue;
                NetStreamReport r;
                r.kind = NetStreamReport::kData;
                r.payload.assign(tag.data.begin(), tag.data.end());
                r.time = double(tag.timestamp) / 1000;
                out.push_back(std::move(r));
            } else if ((tag.type == 8 || tag.type == 9) && tag.timestamp != 0) {
                done = true;
            }
        }
        const bool failed = storeFailed || structureBad || (downloadEnded && (downloadFailed || fileAvailable() < 9));
        if (!done && !failed)
            return;
        if (failed)
            out.push_back(status("NetStream.Play.StreamNotFound", "error"));
        else
            out.push_back(NetStreamReport{NetStreamReport::kData});
        dropPlay();
        playing = false;
        mode = 0;
    }

    // Drops everything of the current play: sound, buffer, download,
    // pictures.
    // keepPicture: the video shows the last picture on (a stream closed
    // while a video shows it).
    void dropPlay(bool keepPicture = false) {
        preload = false;
        stopSound();
        liveAudio.reset();
        liveSound = liveRestart = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            resetBuffer();
            baseMs = 0;
            soundAhead = false;
        }
        download.reset();
        window.clear();
        window.shrink_to_fit();
        readPos = 0;
        headerRead = indexHeaderDone = false;
        index.clear();
        indexedTo = 0;
        downloadEnded = downloadFailed = structureBad = storeFailed = false;
        bytesTotal = 0;
        isMp4 = isHls = mp4Ready = metaSent = mp4HadVideo = repeatConfig = false;
        mp4 = Mp4Parser();
        xmp = Mp4XmpScanner();
        xmpSent = false;
        records.clear();
        records.shrink_to_fit();
        recordPos = 0;
        mp4Pending.clear();
        seekPending = -1;
        startReported = false;
        reports.clear();
        completePending = false;
        platform.reset();
        avc.reset();
        avcCodec = -1;
        {
            std::lock_guard<std::mutex> hold(sound.lock);
            sound.drop();
        }
        aacMade = false;
        if (!keepPicture)
            feed->clear();
    }

    // ---- sound --------------------------------------------------------
    void stopSound() {
        if (channel)
            if (coreplayer::SoundService* mixer = coreplayer::soundService())
                mixer->stopChannel(channel);
        channel = 0;
    }

    void startSound() {
        if (channel)
            return;
        coreplayer::SoundService* mixer = coreplayer::soundService();
        if (!mixer)
            return;
        coreplayer::ScriptSoundPlay play;
        play.source = this;
        play.xform = xform;
        play.stream = true;
        // The sound is its player's: it holds while the player is paused.
        if (owner)
            play.player = static_cast<const coreplayer::MovieHost*>(static_cast<const coreplayer::CorePlayer*>(owner));
        channel = mixer->playScriptSound(play, nullptr);
        if (channel && soundVerdict)
            mixer->setChannelAccess(channel, soundVerdict, soundUrl);
    }

    // Decodes the next audio tag into pcm (the lock is held); false when
    // there is none.
    bool decodeAudioTag() {
        // The sound thread is decoding the first tag: its sound comes now.
        if (ahead.empty() && soundBusy)
            soundDone.wait(lock, [&] { return !soundBusy; });
        if (lists[0].empty() || beyondHorizon(lists[0].front()))
            return false;
        if (silentSound())
            return playSilentTag();
        FlvTag tag = std::move(lists[0].front());
        lists[0].pop_front();
        takePacket(tag, 8);
        backAppend(tag, lists[0].empty() ? nullptr : &lists[0].front());
        if (tag.data.empty() && tag.savedTimestamp >= 0 && !lists[0].empty() &&
            lists[0].front().timestamp > tag.timestamp) {
            // A seek's mark: silence until the next sound is due.
            pushSilence(tag.timestamp, lists[0].front().timestamp);
            return true;
        }
        if (tag.data.size() < 2)
            return true;
        // A file's sound plays at its times. Sound missing from it (its tags
        // jump ahead): silence over the gap, so that the clock, which counts
        // the sound played, stays with the times of the sound and pictures
        // after it. A jump longer than the longest silence made moves the
        // clock at once.
        if (lastSoundTagMs >= 0 && double(tag.timestamp) > lastSoundTagMs)
            soundTagStepMs = double(tag.timestamp) - lastSoundTagMs;
        lastSoundTagMs = double(tag.timestamp);
        if (mode == kPlayFile && soundEndMs >= 0 && double(tag.timestamp) > soundEndMs + kSoundGapMs) {
            silenceBefore(pcm.size(), double(tag.timestamp) - soundEndMs);
            soundEndMs = double(tag.timestamp);
        }
        // Sound that starts late (its first tags gone, or ones no decoder
        // can read: AAC before or without its configuration) starts at its
        // time too: the clock runs over silence from where it stands once
        // what is queued has played, up to each tag's time until sound is
        // decoded.
        struct SoundPlace {
            Stream& s;
            const FlvTag& tag;
            int64_t before;
            size_t queued;
            // Where the sound would start: -1 once sound was decoded.
            double from;
            // A decoder that holds a frame back took the tag: without sound
            // for it yet, it comes with the next.
            bool taken = false;
            ~SoundPlace() {
                const int64_t made = s.pcmPushed - before;
                if (made <= 0 && taken && s.pendingSoundMs < 0)
                    s.pendingSoundMs = double(tag.timestamp);
                // Sound not decoded (yet) still lasts from its time on: the
                // clock is not held where the sound stopped.
                const double at =
                    made > 0 && s.pendingSoundMs >= 0 ? s.pendingSoundMs : double(tag.timestamp);
                if (made > 0)
                    s.pendingSoundMs = -1;
                if (s.mode == kPlayFile && from >= 0 && at > from + 0.5) {
                    s.silenceBefore(queued, at - from);
                    if (made <= 0) {
                        s.soundEndMs = at;
                        s.soundEndDecoded = false;
                    }
                }
                if (made > 0) {
                    s.soundEndMs = at + double(made) / kFramesPerMs;
                    s.soundEndDecoded = true;
                }
            }
        } place{*this, tag, pcmPushed, pcm.size(),
                soundEndDecoded ? -1.0 : soundEndMs >= 0 ? soundEndMs : queuedSoundEndMs()};
        DecodedSoundTag got;
        takeDecoded(tag, got);
        if (got.namesCodec) {
            decoderHeader = got.header;
            audioCodec = got.codec;
            aacMade = aacMade || got.codec == 10;
        }
        place.taken = got.holdsBack;
        playDecoded(got);
        return true;
    }

    // The sound thread is done with the tag it decodes now (the lock is
    // held, and is again on return).
    void settleSoundThread() {
        if (soundBusy)
            soundDone.wait(lock, [&] { return !soundBusy; });
    }
    // A server's switch cut lists[0] to its first `kept` tags: what the
    // rest gave goes; the sound after the switch is another encoding.
    void soundCutTo(size_t kept) {
        while (ahead.size() > kept) {
            aheadFrames -= ahead.back().frames();
            ahead.pop_back();
        }
        spliceSound = true;
    }

    // What was decoded ahead goes (the lock is held); so does what the
    // thread decodes now, when it is done.
    void forgetDecodedAhead() {
        ahead.clear();
        aheadFrames = 0;
        ++soundGeneration;
    }

    // The sound thread of a file, appended or server play (started with its first
    // such play): it decodes the tags after those decoded ahead while there
    // is room, waking when a tag comes or one is played (at least every
    // 15 ms).
    void startSoundThread() {
        if (!soundThread.joinable())
            soundThread = std::thread([this] { soundThreadMain(); });
    }
    void soundThreadMain() {
        std::unique_lock<std::mutex> hold(lock);
        while (!soundQuit) {
            const size_t next = ahead.size();
            if (!soundAhead || aheadFrames >= kSoundAheadFrames ||
                next >= lists[0].size() || lists[0][next].data.size() < 2 || beyondHorizon(lists[0][next])) {
                soundWake.wait_for(hold, std::chrono::milliseconds(15));
                continue;
            }
            FlvTag tag = lists[0][next];
            const uint64_t generation = soundGeneration;
            soundBusy = true;
            hold.unlock();
            DecodedSoundTag got;
            bool decodedIt = false;
            {
                std::lock_guard<std::mutex> decoding(sound.lock);
                if (soundGeneration == generation) {
                    sound.decode(tag, got);
                    decodedIt = true;
                }
            }
            hold.lock();
            soundBusy = false;
            if (decodedIt && soundGeneration == generation) {
                aheadFrames += got.frames();
                ahead.push_back(std::move(got));
            }
            soundDone.notify_all();
        }
    }

    // What the next tag (just taken from lists[0]) gave: decoded ahead by
    // the sound thread, or decoded now.
    void takeDecoded(const FlvTag& tag, DecodedSoundTag& out) {
        if (!ahead.empty()) {
            out = std::move(ahead.front());
            ahead.pop_front();
            aheadFrames -= out.frames();
            soundWake.notify_one();
            return;
        }
        std::lock_guard<std::mutex> hold(sound.lock);
        sound.decode(tag, out);
    }

    // A decoded tag's sound goes to the mixer's queue.
    void playDecoded(DecodedSoundTag& got) {
        for (auto& piece : got.pieces) {
            decoded = std::move(piece);
            pushScaled();
        }
    }

    // A stream whose sound is only empty messages, without pictures, plays
    // silence: its clock runs over the sound's times.
    bool silentSound() const {
        return mode != kPlayAppend && lists[0].front().data.empty() && lists[0].front().savedTimestamp < 0 &&
               decoderHeader < 0 && !aacMade && !fileHasVideo && lists[1].empty() && videoCodec == 0;
    }

    // Silence from an empty sound message up to the next one; the last
    // waits for the next or the end.
    bool playSilentTag() {
        auto& l = lists[0];
        if (l.size() < 2 && !ended)
            return false;
        FlvTag tag = std::move(l.front());
        l.pop_front();
        takePacket(tag, 8);
        backAppend(tag, l.empty() ? nullptr : &l.front());
        if (!audioSeen) {
            freezeWallClock();
            audioSeen = true;
        }
        if (!l.empty() && l.front().timestamp > tag.timestamp)
            pushSilence(tag.timestamp, l.front().timestamp);
        return true;
    }

    // Silence of `gap` ms in the queue before the sound from `at` (samples)
    // on; a gap longer than the longest silence made moves the clock instead.
    void silenceBefore(size_t at, double gap) {
        if (gap > kLongestSilenceMs) {
            baseMs += gap;
            return;
        }
        const int64_t frames = std::llround(gap * kFramesPerMs);
        pcm.insert(pcm.begin() + ptrdiff_t(at), size_t(frames) * 2, int16_t(0));
        pcmPushed += frames;
    }

    // Silence from one sound time up to a later one (at most the longest
    // silence), where the sound decoded so far then ends.
    void pushSilence(uint32_t from, uint32_t to) {
        const double gap = std::min(double(to - from), kLongestSilenceMs);
        const int64_t frames = std::llround(gap * kFramesPerMs);
        pcm.insert(pcm.end(), size_t(frames) * 2, int16_t(0));
        pcmPushed += frames;
        soundEndMs = double(from) + gap;
        soundEndDecoded = false;
    }

    // At the end of the sound the MP3 decoder gives its last frame, which
    // it holds back while more data may follow.
    bool flushAudio() {
        if (!ended || (decoderHeader >> 4 != 2 && decoderHeader >> 4 != 14))
            return false;
        DecodedSoundTag last;
        {
            std::lock_guard<std::mutex> hold(sound.lock);
            if (!sound.flush(last))
                return false;
        }
        playDecoded(last);
        return !pcm.empty();
    }

    // A file's sound whose last tags gave nothing (none of it could be
    // decoded, or its end could not) lasts to their times all the same:
    // silence up to the end of the last one.
    bool soundToItsEnd() {
        if (mode != kPlayFile || !ended || !lists[0].empty() || lastSoundTagMs < 0)
            return false;
        const double end = lastSoundTagMs + soundTagStepMs;
        const double from = soundEndMs >= 0 ? soundEndMs : queuedSoundEndMs();
        if (end <= from + (soundEndDecoded ? kSoundGapMs : 0.5))
            return false;
        pushSilence(uint32_t(std::llround(from)), uint32_t(std::llround(end)));
        return true;
    }

    // When the sound runs out (the end of the data, or appended bytes that
    // stop coming) the time-scaler gives what it holds back.
    bool flushScaler() { return scaler && lists[0].empty() && drainScaler(); }

    bool drainScaler() {
        constexpr int32_t kRoom = 4096;
        scaled.resize(size_t(kRoom) * 2);
        const int32_t out = scaler->flush(scaled.data(), kRoom * 4, kScaledFormat);
        if (out <= 0)
            return false;
        pcm.insert(pcm.end(), scaled.begin(), scaled.begin() + 2 * size_t(out));
        uncounted.push_back({pcmPushed, pcmPushed + out});
        pcmPushed += out;
        return true;
    }

    // A play that can fall behind its source (appended bytes, a live
    // server stream) plays faster while more than its bufferTimeMax is
    // buffered: the further past it the buffer is (against the room
    // between bufferTime and bufferTimeMax), the more (1/16, 1/32 or 1/64
    // shorter); 0 plays at speed. A recorded stream or a file never does.
    int catchUpInterval() const {
        const bool live = mode == kPlayAppend || (mode == kPlayServer && !recorded);
        if (!live || bufferTimeMaxMs <= 0)
            return 0;
        const double len = bufferLengthMs();
        if (len < bufferTimeMaxMs)
            return 0;
        const double room = std::max(bufferTimeMaxMs - bufferTimeMs, 0.0), over = len - bufferTimeMaxMs;
        return 2 * room < over ? 16 : room < over ? 32 : 64;
    }

    // The frames in decoded go to the mixer's queue, shortened by the
    // time-scaler while the stream catches up. The frames it cut still
    // count on the clock once the frames before them have played.
    void pushScaled() {
        const int divisor = catchUpInterval();
        if (divisor > 0 && !scaler)
            scaler = std::make_unique<TimeScaler>();
        const int32_t total = int32_t(decoded.size() / 2);
        if (scaler && TimeScaler::ratioFor(divisor) != TimeScaler::ratioFor(scaledDivisor))
            drainScaler();
        scaledDivisor = divisor;
        if (!scaler) {
            pcm.insert(pcm.end(), decoded.begin(), decoded.end());
            pcmPushed += total;
            decoded.clear();
            return;
        }
        // Pieces of 2048 frames: with the block the scaler held back from
        // before, what comes out fits its 4096 frames of room.
        constexpr int32_t kPiece = 2048, kRoom = 4096;
        scaled.resize(size_t(kRoom) * 2);
        for (int32_t at = 0; at < total; at += kPiece) {
            const int32_t n = std::min(kPiece, total - at);
            std::copy(decoded.begin() + 2 * size_t(at), decoded.begin() + 2 * size_t(at + n), scaled.begin());
            const int32_t out = scaler->process(scaled.data(), n, divisor, kRoom * 4, kScaledFormat);
            pcm.insert(pcm.end(), scaled.begin(), scaled.begin() + 2 * size_t(out));
            pcmPushed += out;
            if (out != n)
                cutFrames.push_back({pcmPushed, int64_t(n) - out});
        }
        decoded.clear();
    }

    // The mixer reads the sound as it was decoded (16-bit frames).
    int32_t readMixFrames(int16_t* stereo, int32_t frames) override {
        std::lock_guard<std::mutex> hold(lock);
        int32_t done = 0;
        // A play's sound begins again where it starts to run (at its start,
        // after a seek, a pause or a run dry): its first buffer fades in.
        if (!running())
            fadeOwed = true;
        if (running()) {
            while (done < frames) {
                if (pcm.empty() && !decodeAudioTag() && !flushAudio() && !flushScaler() && !soundToItsEnd())
                    break;
                const int32_t n = std::min<int32_t>(frames - done, int32_t(pcm.size() / 2));
                std::copy_n(pcm.begin(), size_t(n) * 2, stereo + 2 * size_t(done));
                pcm.erase(pcm.begin(), pcm.begin() + ptrdiff_t(n) * 2);
                done += n;
            }
            if (done > 0 && fadeOwed) {
                fadeOwed = false;
                fadeNow = true;
            }
            int64_t free = 0;
            for (const auto& [from, to] : uncounted)
                free += std::max<int64_t>(0, std::min(pcmPopped + done, to) - std::max(pcmPopped, from));
            while (!uncounted.empty() && uncounted.front().second <= pcmPopped + done)
                uncounted.pop_front();
            framesPlayed += done - free;
            pcmPopped += done;
            while (!cutFrames.empty() && cutFrames.front().first <= pcmPopped) {
                framesPlayed += cutFrames.front().second;
                cutFrames.pop_front();
            }
            if (done < frames)
                starving = true;
        }
        std::fill(stereo + 2 * done, stereo + 2 * frames, int16_t(0));
        // The channel lives as long as the stream plays: silence keeps it.
        return frames;
    }

    int32_t pullSamples(float* stereo, int32_t frames) override {
        mixFrames.resize(size_t(std::max(frames, 0)) * 2);
        const int32_t got = readMixFrames(mixFrames.data(), frames);
        for (size_t i = 0; i < size_t(got) * 2; ++i)
            stereo[i] = float(mixFrames[i]) / 32768.0f;
        return got;
    }

    bool soundBegins() override {
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(fadeNow, false);
    }

    // A packet handed to the decoders counts in the playback rate.
    // While the report's category is on, also by the player clock.
    void takePacket(uint32_t timestamp, size_t length, int kind) {
        played.addPlayed(timestamp, uint32_t(length), kind);
        if (platformTraceOn(kReportCategory))
            rendered.addPlayed(clockMs(), uint32_t(length), kind);
    }
    void takePacket(const FlvTag& tag, int kind) { takePacket(tag.timestamp, tag.data.size(), kind); }

    // ---- pictures -------------------------------------------------------
    // Hands a picture to the decoding thread (presentDue hands the frame's
    // messages over; showAvcDue shows the pictures when they are due).
    void showPicture(const FlvTag& tag) {
        if (tag.data.size() < 2)
            return;
        const int codec = tag.videoCodec();
        videoCodec = codec;
        if (!avc || codec != avcCodec) {
            std::unique_ptr<AvcDecodeThread> next;
            if (codec == coreplayer::kVideoCodecH264) {
                next = std::make_unique<AvcDecodeThread>();
            } else {
                auto software = std::make_unique<SoftwarePictureDecoder>(codec);
                if (software->usable())
                    next = std::make_unique<AvcDecodeThread>(std::move(software));
            }
            if (avc) {
                // What the old codec decoded still shows at its time.
                avc->start();
                decodedFrames += double(avc->newlyDecoded());
                if (next)
                    avc->pictures().moveAllTo(next->pictures());
            }
            avc = std::move(next);
            avcCodec = codec;
        }
        if (avc)
            avc->decode(tag.data.data(), tag.data.size(), tag.presentationTime(), tag.timestamp);
    }

    // Decodes the pictures due by the stream time, skipping to the last
    // key frame already due when playback is late.
    bool presentDue() {
        std::vector<FlvTag> due;
        double t = 0;
        bool drain = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            t = timeMs();
            auto& l = lists[1];
            if (!l.empty() && !audioClock() && lists[0].empty() && pcm.empty() && running() && lastFrameTime >= 0 &&
                !seekInProgress && !beyondHorizon(l.front())) {
                const double next = double(l.front().timestamp);
                if (next >= t + kPictureTimeJumpMs || next + kPictureTimeJumpMs <= t) {
                    baseMs = t = next;
                    wallStart = now;
                }
            }
            noteTickTime(t);
            // H.264 goes to its decoder by decode time, ahead of the
            // pictures' own times; the pictures come out by theirs.
            auto isAvc = [](const FlvTag& tag) { return tag.videoCodec() == coreplayer::kVideoCodecH264; };
            // The others only while a decoder of theirs runs, and not without
            // a buffer (its late pictures are passed over by their times).
            auto ahead = [&](const FlvTag& tag) {
                if (isAvc(tag))
                    return kAvcLookaheadMs;
                return avc && avcCodec == tag.videoCodec() && !zeroBuffer() ? kSoftwareLookaheadMs : 0.0;
            };
            size_t n = 0, dueNow = 0;
            while (n < l.size() && !beyondHorizon(l[n]) && double(l[n].timestamp) <= t + ahead(l[n])) {
                if (double(l[n].presentationTime()) <= t)
                    dueNow = n + 1;
                n++;
            }
            drain = avc && !avcDrained && ended && n == l.size();
            if (drain)
                avcDrained = true;
            size_t from = 0;
            for (size_t i = n; i-- > 1;)
                if (l[i].isKeyFrame() && double(l[i].presentationTime()) <= t) {
                    from = i;
                    break;
                }
            droppedFrames += double(from);
            // An H.264 configuration before the key frame skipped to still
            // goes to the decoder: the pictures after it need it.
            for (size_t i = 0; i < from; i++)
                if (isAvc(l[i]) && l[i].data.size() > 1 && l[i].data[1] == 0) {
                    due.push_back(l[i]);
                    droppedFrames--;
                }
            for (size_t i = 0; i < n; i++) {
                backAppend(l[i], i + 1 < l.size() ? &l[i + 1] : nullptr);
                // Every picture due goes to the decoders' count, also one
                // skipped for being late.
                takePacket(l[i], 9);
            }
            // The step's first picture has come.
            if (n)
                stepping = false;
            // H.264 pictures come out of the decoder in showing order: the
            // time of the one shown is noted when it is (showAvcDue).
            // The others' time is the last one due now (also one that does
            // not decode); those handed over ahead note theirs when shown.
            if (dueNow && !isAvc(l[dueNow - 1]))
                lastFrameTime = double(l[dueNow - 1].presentationTime());
            for (size_t i = from; i < n; i++) {
                // Back from a pause, nothing but configurations goes to
                // the decoder before the next key frame.
                if (resumeKeyWait && !l[i].data.empty()) {
                    if (l[i].isKeyFrame()) {
                        resumeKeyWait = false;
                    } else if (l[i].frameType() != 5 && !(isAvc(l[i]) && l[i].data.size() > 1 && l[i].data[1] == 0)) {
                        droppedFrames++;
                        continue;
                    }
                }
                // Without a buffer a late stream skips the disposable
                // pictures due, all but the last one due.
                if (zeroBuffer() && i + 1 < dueNow && l[i].frameType() == 3 && !isAvc(l[i])) {
                    droppedFrames++;
                    continue;
                }
                due.push_back(std::move(l[i]));
            }
            l.erase(l.begin(), l.begin() + ptrdiff_t(n));
        }
        // The time of the last picture shown now, -1 when none was.
        double shownAt = -1;
        for (const FlvTag& tag : due)
            if (tag.frameType() != 5 || tag.videoCodec() == coreplayer::kVideoCodecH264)
                showPicture(tag);
        if (avc) {
            if (drain)
                avc->drain();
            // What the decoding thread took in earlier frames is decoded
            // now; what this frame takes follows beside the frame's work,
            // unless a picture due now needs it.
            if (avc->batchNeededBy(t))
                avc->start();
            decodedFrames += double(avc->newlyDecoded());
            const double at = showAvcDue(t);
            if (at >= 0)
                shownAt = at;
            avc->start();
        }
        if (shownAt >= 0) {
            std::lock_guard<std::mutex> hold(lock);
            seekReached(shownAt);
        }
        return shownAt >= 0;
    }

    // Decoded H.264 pictures still to show at the end of the data (those
    // the decoder held back for reordering): the play ends after them.
    // One far past the stream's time is a damaged stream's and holds
    // nothing.
    bool avcPicturesDue() {
        if (!avc || !ended || !lists[1].empty())
            return false;
        const int64_t next = avc->pictures().nextTime();
        if (next < 0)
            return false;
        if (double(next) > timeMs() + kAvcLookaheadMs * 8) {
            avc->pictures().clear();
            return false;
        }
        return true;
    }

    // The H.264 picture due by the stream time, when a new one is: the
    // time it is shown at, or -1.
    double showAvcDue(double t) {
        coreplayer::VideoPicture picture;
        int64_t shownAt = -1;
        if (!avc->take(t, picture, &shownAt))
            return -1;
        if (shownAt >= 0) {
            std::lock_guard<std::mutex> hold(lock);
            lastFrameTime = double(shownAt);
        }
        feed->setCodecInfo(avc->describe(), true);
        feed->present(picture);
        noteSize(picture);
        // The feed keeps a copy: the picture's storage serves the next.
        avc->recycle(std::move(picture));
        return shownAt >= 0 ? double(shownAt) : t;
    }

    // ---- data messages ------------------------------------------------
    void deliverData(std::vector<NetStreamReport>& out) {
        std::lock_guard<std::mutex> hold(lock);
        const double t = timeMs();
        auto& l = lists[2];
        while (!l.empty() && !beyondHorizon(l.front()) && (double(l.front().timestamp) <= t || l.front().timestamp == 0)) {
            NetStreamReport r;
            r.kind = NetStreamReport::kData;
            r.payload.assign(l.front().data.begin(), l.front().data.end());
            r.time = double(l.front().timestamp) / 1000;
            out.push_back(std::move(r));
            backAppend(l.front(), l.size() > 1 ? &l[1] : nullptr);
            l.pop_front();
        }
    }

    // ---- notices --------------------------------------------------------
    void deliverNotices(std::vector<NetStreamReport>& out) {
        if (now - lastNotice < kNoticeIntervalMs)
            return;
        lastNotice = now;
        bool full = false, empty = false, flush = false, seek = false, step = false, start = false;
        double fullTime = -1, emptyTime = -1, seekTime = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            seek = seekNotice;
            step = stepNotice;
            start = playStartNotice;
            seekTime = seekNoticeTime;
            seekNotice = stepNotice = playStartNotice = false;
            full = fullAt >= 0;
            empty = emptyAt >= 0;
            fullTime = fullAt;
            emptyTime = emptyAt;
            fullAt = emptyAt = -1;
            if (full)
                fullOnce = true;
            flush = flushNotice;
            flushNotice = false;
        }
        if (seek)
            out.push_back(status("NetStream.Seek.Notify", "status", "Seeking " + decimal(seekTime) + ";client-inBufferSeek"));
        if (step)
            out.push_back(status("NetStream.Step.Notify", "status"));
        if (start)
            out.push_back(status("NetStream.Play.Start", "status"));
        if (empty && full && emptyTime < fullTime) {
            out.push_back(status("NetStream.Buffer.Empty", "status"));
            out.push_back(status("NetStream.Buffer.Full", "status"));
        } else {
            if (full) out.push_back(status("NetStream.Buffer.Full", "status"));
            if (empty) out.push_back(status("NetStream.Buffer.Empty", "status"));
        }
        if (flush)
            out.push_back(status("NetStream.Buffer.Flush", "status"));
    }

    // The completion of a seek or step, after its own notices.
    void deliverComplete(std::vector<NetStreamReport>& out) {
        std::lock_guard<std::mutex> hold(lock);
        if (!completePending || seekNotice || stepNotice || playStartNotice)
            return;
        completePending = false;
        const std::string target = decimal(completeTarget);
        out.push_back(completeIsStep ? status("NetStream.Step.Complete", "status", "Step Complete" + target)
                                     : status("NetStream.Seek.Complete", "status", "Seek Complete " + target));
    }

    // ---- the platform video player ------------------------------------
    // The player's state changes as the stream's status codes and the
    // plane's render states; the picture due goes to the stream's feed.
    void tickPlatform(std::vector<NetStreamReport>& out) {
        for (auto& r : reports)
            out.push_back(std::move(r));
        reports.clear();
        if (!platform || !playing)
            return;
        for (PlatformVideoPlayer::Event e : platform->events(now)) {
            switch (e) {
            case PlatformVideoPlayer::Event::kNotFound:
                out.push_back(status("NetStream.Play.StreamNotFound", "error"));
                playing = false;
                break;
            case PlatformVideoPlayer::Event::kFailed: {
                NetStreamReport r = status("unavailable", "Unknown", "iOS,StageVideoView");
                r.kind = NetStreamReport::kRenderState;
                out.push_back(std::move(r));
                out.push_back(status("NetStream.Play.Failed", "error"));
                playing = false;
                break;
            }
            case PlatformVideoPlayer::Event::kReady: {
                NetStreamReport r = status("accelerated", "Unknown", platform->describe());
                r.kind = NetStreamReport::kRenderState;
                out.push_back(std::move(r));
                out.push_back(status("NetStream.Play.Start", "status"));
                out.push_back(platformMetaData());
                break;
            }
            // Content from SWF 13 on hears Buffer.Full when the player is
            // likely to keep up, older content when its buffer is full.
            case PlatformVideoPlayer::Event::kLikelyToKeepUp:
                if (swfVersion >= 13)
                    out.push_back(status("NetStream.Buffer.Full", "status"));
                break;
            case PlatformVideoPlayer::Event::kBufferFull:
                if (swfVersion < 13)
                    out.push_back(status("NetStream.Buffer.Full", "status"));
                break;
            case PlatformVideoPlayer::Event::kBufferEmpty:
                out.push_back(status("NetStream.Buffer.Empty", "status"));
                break;
            case PlatformVideoPlayer::Event::kEnded:
                out.push_back(status("NetStream.Play.Stop", "status"));
                break;
            }
        }
        coreplayer::VideoPicture picture;
        if (playing && platform->takePicture(picture)) {
            decodedFrames++;
            feed->setCodecInfo(platform->describe(), true);
            feed->present(picture, true);
        }
        // The platform draws on while it plays.
        if (playing && !paused)
            out.push_back(framePresented());
    }

    // onMetaData of the platform player: its duration and picture size.
    NetStreamReport platformMetaData() const {
        auto text = [](std::string& o, const std::string& v) {
            o.push_back(char(v.size() >> 8));
            o.push_back(char(v.size() & 0xff));
            o += v;
        };
        auto number = [](std::string& o, double v) {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            o.push_back(0);
            for (int i = 7; i >= 0; i--)
                o.push_back(char((bits >> (8 * i)) & 0xff));
        };
        std::string p;
        p.push_back(2);
        text(p, "onMetaData");
        p.push_back(8);
        p.append("\0\0\0\3", 4);
        text(p, "duration");
        number(p, platform->durationMs() / 1000);
        text(p, "width");
        number(p, platform->width());
        text(p, "height");
        number(p, platform->height());
        p.append("\0\0\x09", 3);
        NetStreamReport r;
        r.kind = NetStreamReport::kData;
        r.payload = std::move(p);
        r.clientOnly = true;
        return r;
    }

    // ---- seeking --------------------------------------------------------
    // The index entry a seek to t starts at, or -1.
    long findSeekEntry(double t) const {
        if (index.empty() || double(index.back().time) < t)
            return -1;
        auto it = std::upper_bound(index.begin(), index.end(), t,
                                   [](double v, const IndexEntry& e) { return v < double(e.time); });
        long i = it == index.begin() ? 0 : long(it - index.begin()) - 1;
        while (i > 0 && index[size_t(i - 1)].time == index[size_t(i)].time)
            i--;
        if (fileHasVideo) {
            while (size_t(i) < index.size() && !index[size_t(i)].key)
                i++;
            if (size_t(i) >= index.size())
                return -1;
            // What shares the key frame's time comes with it (sound, and
            // the metadata of the file's first tags); pictures before the
            // key frame are dropped on arrival.
            while (i > 0 && index[size_t(i - 1)].time == index[size_t(i)].time)
                i--;
        }
        return i;
    }

    double lastSeekableMs() const {
        for (size_t i = index.size(); i-- > 0;)
            if (!fileHasVideo || index[i].key)
                return index[i].time;
        return 0;
    }

    // Tries the pending seek of a file play; true when it is settled.
    bool trySeek() {
        if (isMp4)
            return seekMp4(seekPending);
        extendIndex();
        const long entry = findSeekEntry(seekPending);
        if (entry < 0) {
            if (!downloadEnded)
                return false;
            NetStreamReport r = status("NetStream.Seek.InvalidTime", "error");
            r.details = decimal(lastSeekableMs() / 1000);
            reports.push_back(std::move(r));
            seekPending = -1;
            return true;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            resetBuffer();
            readPos = size_t(index[size_t(entry)].position);
            baseMs = index[size_t(entry)].time;
            beginSeek(seekPending, false);
        }
        seekPending = -1;
        reports.push_back(status("NetStream.Seek.Notify", "status"));
        return true;
    }
};

NetStreamEngine::NetStreamEngine() = default;
NetStreamEngine::~NetStreamEngine() = default;

NetStreamEngine::Stream* NetStreamEngine::find(int32_t id) {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second.get();
}

int32_t NetStreamEngine::create(int swfVersion) {
    auto s = std::make_unique<Stream>();
    s->swfVersion = swfVersion;
    const int32_t id = nextId_++;
    streams_[id] = std::move(s);
    return id;
}

void NetStreamEngine::destroy(int32_t id) {
    publishers_.erase(id);
    if (Stream* s = find(id)) {
        s->stopSound();
        s->feed->clear();
        streams_.erase(id);
    }
}

void NetStreamEngine::play(int32_t id, int kind) {
    Stream* s = find(id);
    if (!s)
        return;
    s->dropPlay();
    s->preload = kind == kPlayPreload;
    if (s->preload)
        kind = kPlayFile;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->mode = kind;
        s->playing = true;
        s->undecodable = false;
        s->shownWidth = s->shownHeight = 0;
        s->dimensionChanged = false;
        s->paused = false;
        s->audioSeen = false;
        s->bufferTimeMs = s->effectiveBufferTime();
        s->rebaseClock = kind == kPlayServer;
        s->feedHorizon = -1;
        s->soundAhead = kind == kPlayFile || kind == kPlayAppend || kind == kPlayServer;
    }
    if (s->soundAhead)
        s->startSoundThread();
    if (kind == kPlayAppend) {
        // Appended bytes start at time 0; a zero-length audio tag marks it.
        s->parser.reset(true);
        s->appendHeaderTaken = false;
        s->fileHasVideo = false;
        s->rebase = true;
        s->timeBase = s->timeOffset = s->lastTimestamp = 0;
        FlvTag mark;
        mark.type = 8;
        std::lock_guard<std::mutex> hold(s->lock);
        s->accept(std::move(mark));
    }
    if (!s->preload)
        s->startSound();
}

void NetStreamEngine::feed(int32_t id, const uint8_t* data, size_t length, double bytesTotal) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayFile || s->downloadEnded)
        return;
    s->bytesTotal = bytesTotal;
    if (!s->download)
        s->download = std::make_unique<MediaFileLoader>();
    if (!s->download->onStreamData(data, length, bytesTotal > 0 ? int64_t(bytesTotal) : -1))
        s->storeFailed = true;
}

void NetStreamEngine::pushMessage(int32_t id, int type, uint32_t timestamp, const uint8_t* data, size_t length) {
    Stream* s = find(id);
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->countMessage(type, length);
    }
    if (s->mode != kPlayServer || !s->playing)
        return;
    FlvTag tag;
    tag.type = uint8_t(type);
    tag.timestamp = timestamp;
    if (type == 8 && s->zeroBuffer() && (length ? Stream::livePlays(data[0]) : s->liveAudio != nullptr)) {
        s->pushLiveAudio(timestamp, data, length);
        return;
    }
    // Sound the live player does not play goes the mixer's way; the clock
    // goes on from that sound's time.
    const bool handOver = type == 8 && length && s->liveAudio;
    if (type == 8 && length)
        s->liveAudio.reset();
    tag.data.assign(data, data + length);
    std::lock_guard<std::mutex> hold(s->lock);
    if (handOver)
        s->rebaseClock = true;
    s->accept(std::move(tag), false);
}

void NetStreamEngine::countMessage(int32_t id, int type, size_t length) {
    if (Stream* s = find(id)) {
        std::lock_guard<std::mutex> hold(s->lock);
        s->countMessage(type, length);
    }
}

void NetStreamEngine::setReportUrl(int32_t id, const std::string& url) {
    if (Stream* s = find(id)) {
        s->reportUrl = url;
        s->reportHasUrl = true;
    }
}

void NetStreamEngine::restartAt(int32_t id) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayServer)
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    s->restartServerPlay();
}

void NetStreamEngine::streamBegin(int32_t id, bool keepLists) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayServer)
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    // Without a buffer what was received waits for nothing: it goes too.
    if (!keepLists || s->zeroBuffer()) {
        s->restartServerPlay();
        return;
    }
    s->ended = false;
    s->flushNotice = false;
    s->stopReported = false;
}

void NetStreamEngine::markTotal(int32_t id, int kind) {
    Stream* s = find(id);
    if (!s)
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    s->arrivedAll.addMark(s->clockMs(), kind);
}

void NetStreamEngine::cutAt(int32_t id, uint32_t time, bool markEnd) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayServer || !s->playing)
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    // The switch has come: what follows it plays. The switch that ends a
    // sequence (44) also names the time a step holds at.
    s->feedHorizon = -1;
    if (markEnd)
        s->stepHoldTime = time;
    if (s->bufferTimeMs <= 0)
        return;
    // The sound thread may be decoding a tag the cut takes.
    s->settleSoundThread();
    double latest = -1;
    for (int kind = 0; kind < 3; ++kind) {
        auto& l = s->lists[kind];
        auto cut = std::find_if(l.begin(), l.end(), [&](const FlvTag& t) { return t.timestamp >= time; });
        l.erase(cut, l.end());
        if (kind == 0)
            s->soundCutTo(l.size());
        if (kind != 2 && !l.empty())
            latest = std::max(latest, double(l.back().timestamp));
    }
    auto& video = s->lists[1];
    if (markEnd && !video.empty() && video.back().videoCodec() == 7) {
        // The cut picture sequence ends at the switch.
        FlvTag end;
        end.type = 9;
        end.timestamp = time;
        end.streamId = video.back().streamId;
        end.data = {0x17, 0x02};
        video.push_back(std::move(end));
        latest = std::max(latest, double(time));
    }
    if (latest >= 0)
        s->latestMs = std::min(s->latestMs, latest);
    else if (s->pcm.empty())
        s->latestMs = -1;
    else
        s->latestMs = std::min(s->latestMs, double(time));
}

void NetStreamEngine::setFeedHorizon(int32_t id, double ms) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayServer)
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    s->feedHorizon = std::isfinite(ms) && ms >= 0 ? std::floor(ms) : -1;
}

// A seek of a server play inside what is buffered: later than the stream
// time and earlier than the latest message, or at the stream time. Pictures
// start again from the last key frame at or before the target (its decoder
// configuration put back before it), sound and data from the target (the
// sound's configuration and the last metadata put back at the target); the
// clock takes the target. Reports the seek and a new start.
bool NetStreamEngine::seekInBuffer(int32_t id, double ms) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayServer || !s->playing || !std::isfinite(ms) || ms < 0)
        return false;
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->bufferTimeMs <= 0)
        return false;
    const double target = std::floor(ms);
    if (!s->recut(target))
        return false;
    s->noteSeek(target);
    s->endSeek();
    s->seekTarget = target;
    return true;
}

bool NetStreamEngine::step(int32_t id, int32_t frames) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayServer || !s->playing || frames == 0)
        return false;
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->bufferTimeMs <= 0 || (frames < 0 && s->backFrameCount() < size_t(-int64_t(frames))))
        return false;
    const double target = s->stepTarget(frames);
    if (target < 0 || !s->recut(target))
        return false;
    s->noteStep();
    s->stepping = true;
    s->beginSeek(target, true);
    return true;
}

double NetStreamEngine::Stream::stepTarget(int32_t frames) const {
    const double reference = lastFrameTime >= 0 ? lastFrameTime : std::floor(timeMs());
    const int kind = !back[1].empty() || !lists[1].empty() ? 1 : 0;
    // The back list and the live list of the kind as one sequence.
    const auto& b = back[kind];
    const auto& l = lists[kind];
    const long total = long(b.size() + l.size());
    auto at = [&](long i) -> const FlvTag& { return i < long(b.size()) ? b[size_t(i)] : l[size_t(i - long(b.size()))]; };
    auto shown = [&](long i) { return double(at(i).presentationTime()); };
    auto real = [&](long i) { return !isAvcHeader(at(i)) && !isAvcEnd(at(i)); };
    // From the back tail backward to the first message shown by the
    // reference: with nothing played kept, no step.
    long pos = long(b.size()) - 1;
    while (pos >= 0 && shown(pos) > reference)
        pos--;
    if (pos < 0)
        return -1;
    const int direction = frames >= 1 ? 1 : -1;
    auto beyond = [&](long i) { return direction > 0 ? shown(i) > reference : shown(i) < reference; };
    // A margin against the direction, for pictures shown out of order.
    for (int i = 0; i < 5 && pos - direction >= 0 && pos - direction < total; i++)
        pos -= direction;
    long count = std::labs(long(frames));
    // The message the walk stopped at when it counted it: the times are
    // collected after it, so that no frame counts twice.
    long from = pos;
    while (count > 5) {
        if (pos + direction < 0 || pos + direction >= total)
            return -1;
        pos += direction;
        if (real(pos) && beyond(pos)) {
            count--;
            from = pos + direction;
        }
    }
    std::vector<double> times;
    for (long i = from; i >= 0 && i < total && times.size() < 10; i += direction)
        if (real(i) && beyond(i))
            times.push_back(shown(i));
    std::sort(times.begin(), times.end());
    if (direction < 0)
        std::reverse(times.begin(), times.end());
    for (double t : times)
        if (--count == 0)
            return t;
    return -1;
}

bool NetStreamEngine::Stream::recut(double target) {
    // The ranges of what is kept, played and waiting.
    auto range = [&](int kind, double& from, double& to) {
        const auto& b = back[kind];
        const auto& l = lists[kind];
        if (b.empty() && l.empty())
            return false;
        from = double((b.empty() ? l.front() : b.front()).timestamp);
        to = double((l.empty() ? b.back() : l.back()).timestamp);
        return true;
    };
    double vFrom = 0, vTo = 0, aFrom = 0, aTo = 0;
    const bool hasVideo = range(1, vFrom, vTo), hasAudio = range(0, aFrom, aTo);
    const double t = std::floor(timeMs());
    // Ahead of the play time only up to what is buffered; back as far as
    // the back buffer reaches.
    const bool ahead = (target > t && target < latestMs) || target == t;
    const bool inBack = target < t && ((hasVideo && target >= vFrom && target <= vTo) ||
                                       (hasAudio && target >= aFrom && target <= aTo));
    if ((!ahead && !inBack) || (lists[0].empty() && lists[1].empty() && !inBack))
        return false;
    // Pictures: from the last key frame shown by the target, with the
    // decoder's configuration in front of it.
    restoreBack(1);
    auto& video = lists[1];
    size_t restart = video.size();
    long header = -1;
    for (size_t i = 0; i < video.size() && double(video[i].presentationTime()) <= target;) {
        if (video[i].frameType() == 5 && video[i].data.size() >= 2) {
            video.erase(video.begin() + ptrdiff_t(i));
            continue;
        }
        if (isAvcHeader(video[i]))
            header = long(i);
        else if (video[i].isKeyFrame() && !isAvcEnd(video[i]))
            restart = i;
        i++;
    }
    if (restart == video.size())
        for (size_t i = 0; i < video.size(); i++)
            if (double(video[i].presentationTime()) > target) {
                restart = i;
                break;
            }
    std::optional<FlvTag> config;
    if (restart < video.size() && header >= 0 && size_t(header) + 1 == restart) {
        restart = size_t(header);
    } else if (restart < video.size() && (header >= 0 || savedVideoConfig)) {
        config = header >= 0 ? video[size_t(header)] : *savedVideoConfig;
        config->savedTimestamp = config->timestamp;
        config->timestamp = video[restart].timestamp;
        if (config->data.size() >= 5)
            config->data[2] = config->data[3] = config->data[4] = 0;
    }
    moveToBack(1, restart);
    if (config)
        video.push_front(std::move(*config));
    if (!video.empty())
        waitKeyFrame = false;
    // Sound and data from the target on, each with the last configuration
    // or metadata before it.
    auto cut = [&](int kind, auto keep, const std::optional<FlvTag>& saved) {
        restoreBack(kind);
        auto& l = lists[kind];
        // The mark an earlier seek put in front of the sound goes.
        if (kind == 0)
            l.erase(std::remove_if(l.begin(), l.end(), [](const FlvTag& t) { return t.data.empty() && t.savedTimestamp >= 0; }),
                    l.end());
        long kept = -1;
        size_t i = 0;
        for (; i < l.size() && double(l[i].timestamp) < target; i++)
            if (keep(l[i]))
                kept = long(i);
        std::optional<FlvTag> again;
        if (kept >= 0)
            again = l[size_t(kept)];
        else if (saved)
            again = *saved;
        moveToBack(kind, i);
        if (again) {
            again->savedTimestamp = again->timestamp;
            again->timestamp = uint32_t(target);
            l.push_front(std::move(*again));
        }
    };
    cut(0, isAacHeader, std::nullopt);
    // The sound starts again at the target itself: an empty message there
    // (marked as put in by the seek) gives silence up to the next sound.
    if (audioSeen) {
        FlvTag mark;
        mark.type = 8;
        mark.timestamp = uint32_t(target);
        mark.savedTimestamp = 0;
        if (!lists[0].empty())
            mark.streamId = lists[0].front().streamId;
        lists[0].push_front(std::move(mark));
    }
    cut(2, isMetadataMessage, savedMetadata);
    latestMs = -1;
    for (int k = 0; k < 2; k++)
        if (!lists[k].empty())
            latestMs = std::max(latestMs, double(lists[k].back().timestamp));
    lastFrameTime = -1;
    decodeAgainAt(target);
    return true;
}

void NetStreamEngine::Stream::decodeAgainAt(double target) {
    Stream* s = this;
    s->pcm.clear();
    s->pcmPushed = s->pcmPopped = 0;
    s->forgetSoundEnd();
    s->uncounted.clear();
    s->cutFrames.clear();
    s->scaler.reset();
    s->scaledDivisor = 0;
    s->restartSoundDecoding();
    if (s->avc)
        s->avc->flush();
    s->baseMs = target;
    s->framesPlayed = 0;
    s->wallStart = -1;
    s->rebaseClock = false;
    s->resumeHorizon = -1;
    // What is buffered stays: a buffer that was full is full again from the
    // target on (a paused stream hears of it as a flush); one still filling
    // goes on filling.
    if (!s->buffering) {
        s->emptyAt = -1;
        if (!s->paused)
            s->fullAt = s->now;
    }
    if (s->paused)
        s->flushNotice = true;
}

void NetStreamEngine::end(int32_t id, bool /*failed*/) {
    Stream* s = find(id);
    if (s && s->mode == kPlayServer) {
        std::lock_guard<std::mutex> hold(s->lock);
        s->markEnded();
        s->checkFull();
        return;
    }
    if (!s || s->mode != kPlayFile || s->downloadEnded)
        return;
    s->downloadEnded = true;
    // A download that ends before any data finds no stream; one cut short
    // by a failure plays what arrived (failed or not, what counts is
    // whether anything came).
    s->downloadFailed = !s->download || !s->download->onStreamEnd() || s->fileAvailable() == 0;
    // Too short for a file header: not a file this stream can play.
    if (s->fileAvailable() < 9)
        s->structureBad = true;
    // The file is as long as what arrived, whatever length was given.
    s->bytesTotal = double(s->fileAvailable());
}

bool NetStreamEngine::appendBytes(int32_t id, const uint8_t* data, size_t length,
                                  std::vector<NetStreamReport>& now) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayAppend)
        return false;
    if (s->parser.failed() || s->appendBlocked)
        return false;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->ended = false;
        s->stopReported = false;
    }
    s->parser.push(data, length);
    FlvTag tag;
    for (;;) {
        FlvRead r = s->parser.next(tag);
        if (r != FlvRead::kOk)
            break;
        if (!s->appendHeaderTaken && s->parser.headerSeen()) {
            s->fileHasVideo = s->parser.header().hasVideo;
            s->appendHeaderTaken = true;
        }
        // Seek points name the file's own time of the tag (its place in
        // what the content appends), not the time the stream plays it at.
        const uint32_t fileTime = tag.timestamp;
        if (s->rebase) {
            s->timeOffset = int64_t(tag.timestamp) - s->timeBase;
            s->rebase = false;
        }
        const int64_t t = int64_t(tag.timestamp) <= s->timeOffset ? 0 : int64_t(tag.timestamp) - s->timeOffset;
        s->lastTimestamp = t;
        tag.timestamp = uint32_t(t);
        if (tag.isVideo() && !tag.data.empty())
            s->lastVideoCodec = tag.videoCodec();
        // A file without video reports every tag as a seek point until its
        // first video tag; after that, the video key frames.
        if (tag.isVideo())
            s->fileHasVideo = true;
        if (!s->fileHasVideo || ((tag.type & 0x1f) == 9 && tag.type == 9 && tag.frameType() == 1)) {
            NetStreamReport p;
            p.kind = NetStreamReport::kSeekPoint;
            p.time = double(fileTime) / 1000;
            p.position = double(tag.position);
            now.push_back(std::move(p));
        }
        std::lock_guard<std::mutex> hold(s->lock);
        s->accept(std::move(tag));
    }
    if (!s->parser.headerSeen() && s->parser.failed())
        return false;
    return true;
}

void NetStreamEngine::appendAction(int32_t id, int action) {
    Stream* s = find(id);
    if (!s || s->mode != kPlayAppend)
        return;
    FlvTag mark;
    mark.type = 8;
    if (action == kEndSequence) {
        if (s->parser.failed())
            return;
        std::lock_guard<std::mutex> hold(s->lock);
        if (s->lastVideoCodec == coreplayer::kVideoCodecH264) {
            FlvTag end;
            end.type = 9;
            end.timestamp = uint32_t(s->lastTimestamp);
            end.data = {0x17, 0x02, 0, 0, 0, 0};
            s->accept(std::move(end));
        }
        mark.timestamp = uint32_t(s->lastTimestamp);
        s->accept(std::move(mark));
        s->parser.reset(false);
        s->markEnded();
        s->checkFull();
        return;
    }
    s->appendBlocked = false;
    if (s->parser.consumed() > 0) {
        s->rebase = true;
        s->timeBase = s->lastTimestamp;
    }
    s->parser.reset(action == kResetBegin);
    if (action == kResetBegin)
        s->appendHeaderTaken = false;
    mark.timestamp = uint32_t(s->lastTimestamp);
    std::lock_guard<std::mutex> hold(s->lock);
    s->accept(std::move(mark));
}

void NetStreamEngine::seek(int32_t id, double ms, std::vector<NetStreamReport>& now) {
    Stream* s = find(id);
    if (!s || !s->playing || !std::isfinite(ms))
        return;
    const double t = std::round(ms);
    if (s->mode == kPlayPlatform) {
        // The platform player says at once whether it can, before the
        // seek's start is told.
        if (s->platform && t >= 0) {
            if (s->platform->seek(t))
                now.push_back(status("NetStream.Seek.Notify", "status"));
            else
                now.push_back(status("NetStream.Seek.InvalidTime", "error"));
        }
    } else if (s->mode == kPlayFile) {
        if (t < 0 || s->pendingSeeks >= kMaxSeeksPerTick) {
            now.push_back(status("NetStream.Seek.Failed", "status"));
            return;
        }
        s->pendingSeeks++;
        s->seekPending = t;
    } else if (s->mode == kPlayAppend) {
        if (t >= 0) {
            std::lock_guard<std::mutex> hold(s->lock);
            s->resetBuffer();
            s->baseMs = t;
            s->rebase = true;
            s->lastTimestamp = s->timeBase = s->timeOffset = 0;
        }
        s->appendBlocked = true;
        NetStreamReport r = status("NetStream.Seek.Notify", "status");
        r.time = t / 1000;
        r.hasSeekPoint = true;
        s->reports.push_back(std::move(r));
    }
    // A server play tells the start of every seek it asks for, also of one
    // before the start (the server answers it).
    if ((t >= 0 || s->mode == kPlayServer) && s->swfVersion >= 12)
        now.push_back(status("NetStream.SeekStart.Notify", "status", "Start Seeking " + decimal(t)));
}

void NetStreamEngine::pause(int32_t id, int how, std::vector<NetStreamReport>& now) {
    Stream* s = find(id);
    if (!s || !s->playing)
        return;
    const bool want = how < 0 ? !s->paused : how == 1;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (want != s->paused) {
            s->paused = want;
            s->fadeOwed = true;
            if (want)
                s->holdAtTick();
            else
                s->heldBackMs = 0;
            s->updateWallClock();
            // A server stops sending while paused and sends again from
            // the last buffered time on resuming: what it sends again of
            // that is dropped.
            if (s->mode == kPlayServer && !want)
                s->resumeHorizon = s->latestMs;
        }
    }
    // A server tells of its pause itself. What the live player holds
    // plays out.
    if (s->mode == kPlayServer) {
        if (want && s->liveAudio)
            s->liveAudio->pushMessage(LiveAudioMessage(), true, &s->xform);
        return;
    }
    if (s->mode == kPlayPlatform && s->platform)
        s->platform->pause(s->paused);
    if (s->swfVersion >= 12 || s->mode == kPlayAppend || s->mode == kPlayPlatform)
        now.push_back(s->paused ? status("NetStream.Pause.Notify", "status", "Pausing")
                                : status("NetStream.Unpause.Notify", "status", "Unpausing"));
}

void NetStreamEngine::close(int32_t id) {
    Stream* s = find(id);
    if (!s)
        return;
    if (platformTraceOn(kReportCategory)) {
        const std::string line = s->reportLine();
        if (!line.empty())
            platformTracef(kReportCategory, "%s", line.c_str());
    }
    s->fpsSum = 0;
    s->fpsSamples = 0;
    s->frameCount = 0;
    s->currentFps = 0;
    s->enginePlayed = false;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->resetStatistics();
    }
    stop(id);
}

void NetStreamEngine::setOwner(int32_t id, const void* player) {
    if (Stream* s = find(id))
        s->owner = player;
}

void NetStreamEngine::closeAllFor(const void* player) {
    // A stream closed already, or never played, has no line to write.
    for (auto& [id, s] : streams_)
        if (player && s->owner == player)
            close(id);
}

void NetStreamEngine::playerResumed(const void* player) {
    for (auto& [id, s] : streams_)
        if (player && s->owner == player && s->avc) {
            std::lock_guard<std::mutex> hold(s->lock);
            s->resumeKeyWait = true;
        }
}

void NetStreamEngine::resetRenderingRate(int32_t id) {
    if (Stream* s = find(id)) {
        s->fpsSum = 0;
        s->fpsSamples = 0;
    }
}

void NetStreamEngine::stop(int32_t id) {
    Stream* s = find(id);
    if (!s)
        return;
    // The platform player's pictures go with it; a decoded one stays.
    s->dropPlay(s->mode != kPlayPlatform);
    s->enginePlayed = s->enginePlayed || s->mode != 0;
    s->playing = false;
    s->mode = 0;
}

void NetStreamEngine::setBackBufferTime(int32_t id, double ms) {
    Stream* s = find(id);
    if (!s)
        return;
    std::lock_guard<std::mutex> hold(s->lock);
    s->backBufferMs = std::isfinite(ms) ? std::clamp(ms, 0.0, 1e9) : 0;
}

void NetStreamEngine::setBufferTime(int32_t id, double ms) {
    if (auto it = publishers_.find(id); it != publishers_.end())
        it->second->setBufferTime(std::isfinite(ms) ? int32_t(std::clamp(ms, 0.0, 1e9)) : 0);
    Stream* s = find(id);
    if (!s)
        return;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->requestedBufferMs = std::max(0.0, ms);
        s->bufferTimeMs = s->effectiveBufferTime();
    }
    if (!s->zeroBuffer())
        s->liveAudio.reset();
}

void NetStreamEngine::setBufferTimeMax(int32_t id, double ms) {
    if (Stream* s = find(id))
        s->bufferTimeMaxMs = std::max(0.0, ms);
}

void NetStreamEngine::setRecorded(int32_t id, bool recorded) {
    if (Stream* s = find(id)) {
        std::lock_guard<std::mutex> hold(s->lock);
        s->recorded = recorded;
    }
}

void NetStreamEngine::setSoundAccess(int32_t id, int32_t verdict, const std::string& url) {
    Stream* s = find(id);
    if (!s)
        return;
    s->soundVerdict = verdict;
    s->soundUrl = url;
    if (s->liveAudio)
        s->liveAudio->output().setAccess(verdict, url);
    if (s->channel)
        if (coreplayer::SoundService* mixer = coreplayer::soundService())
            mixer->setChannelAccess(s->channel, verdict, url);
}

void NetStreamEngine::setSoundTransform(int32_t id, const coreplayer::SoundXform& xform) {
    Stream* s = find(id);
    if (!s)
        return;
    s->xform = xform;
    if (s->platform)
        s->platform->setSoundTransform(xform);
    if (s->liveAudio)
        s->liveAudio->output().setTransform(xform);
    if (s->channel)
        if (coreplayer::SoundService* mixer = coreplayer::soundService())
            mixer->setChannelTransform(s->channel, xform);
}

void NetStreamEngine::endFrame(int32_t id) {
    if (Stream* s = find(id))
        s->pendingSeeks = 0;
}

void NetStreamEngine::tick(int32_t id, double nowMs, std::vector<NetStreamReport>& out) {
    Stream* s = find(id);
    if (!s)
        return;
    s->now = nowMs;
    if (auto it = publishers_.find(id); it != publishers_.end()) {
        std::vector<std::string> notices;
        it->second->flush(notices);
        for (const std::string& code : notices) out.push_back(status(code.c_str(), "status"));
    }
    s->liveNow = int64_t(nowMs);
    if (s->liveAudio && s->liveRestart) {
        s->liveRestart = false;
        s->liveAudio->reset(true);
    }
    if (s->mode == kPlayPlatform) {
        s->tickPlatform(out);
        return;
    }
    if (s->preload) {
        if (s->playing && s->mode == kPlayFile)
            s->tickPreload(out);
        return;
    }
    if (s->playing && s->mode == kPlayFile && s->storeFailed) {
        // What arrived could not be kept: the stream closes.
        s->dropPlay(true);
        s->playing = false;
        s->mode = 0;
        return;
    }
    if (s->playing && s->mode == kPlayFile) {
        // What the download reports, in order: the start, a failure, the
        // seek's outcome.
        size_t got = 0;
        const uint8_t* head = nullptr;
        if (!s->isMp4 && !s->headerRead && (head = s->fileHead(9, got)) && looksLikeMp4(head, got))
            s->isMp4 = true;
        if (!s->isMp4 && !s->isHls && !s->headerRead && (head = s->fileHead(7, got)) && got >= 7 &&
            std::memcmp(head, "#EXTM3U", 7) == 0)
            s->isHls = true;
        if (s->isHls) {
            for (auto& r : s->reports)
                out.push_back(std::move(r));
            s->reports.clear();
            return;
        }
        if (!s->startReported && !s->headerRead && !s->structureBad && !s->isMp4 &&
            (s->fileAvailable() >= 8 || s->downloadEnded)) {
            FlvHeader h;
            head = s->fileHead(9, got);
            const FlvRead r = head ? readFlvHeader(head, got, h) : FlvRead::kNeedMore;
            if (r == FlvRead::kBad)
                s->structureBad = true;
        }
        if (s->seekPending >= 0)
            s->trySeek();
        if (s->seekPending < 0) {
            if (s->isMp4 && !s->startReported) {
                if (s->openMp4(out)) {
                    s->startReported = true;
                    if (!s->mp4Ready) {
                        s->playing = false;
                        s->stopSound();
                    }
                }
            } else if (!s->startReported && (s->fileAvailable() >= 9 || s->downloadEnded)) {
                s->startReported = true;
                if (s->downloadFailed || s->structureBad) {
                    out.push_back(status("NetStream.Play.StreamNotFound", "error"));
                    s->playing = false;
                    s->stopSound();
                } else {
                    out.push_back(status("NetStream.Play.Start", "status"));
                }
            }
            for (auto& r : s->reports)
                out.push_back(std::move(r));
            s->reports.clear();
            if (s->playing && s->startReported)
                s->deliver();
        }
    } else {
        for (auto& r : s->reports)
            out.push_back(std::move(r));
        s->reports.clear();
    }
    if (!s->playing)
        return;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // A stream that played out waits for a new play or seek.
        if (!s->stopReported)
            s->checkFull();
        if (s->undecodable && (!s->buffering || s->ended || !s->holdsMedia())) {
            // Nothing can play what came: the start fails, told as the
            // status of a play that stopped (no buffer notice goes out).
            s->playing = false;
            s->clearLists();
            s->fullAt = s->emptyAt = -1;
        }
        s->updateWallClock();
        s->catchUpWallClock();
    }
    if (!s->playing) {
        s->stopSound();
        out.push_back(status("NetStream.Play.Failed", "status"));
        out.push_back(status("NetStream.Play.Stop", "status"));
        return;
    }
    s->deliverData(out);
    const bool presented = s->presentDue();
    if (presented)
        s->recordFrame(true);
    else if (s->swfVersion > 14 || s->mode == kPlayServer)
        s->recordFrame(false);
    if (s->dimensionChanged) {
        s->dimensionChanged = false;
        out.push_back(status("NetStream.Video.DimensionChange", "status"));
    }
    {
        // A step of a stream without pictures ends with the tick after it.
        std::lock_guard<std::mutex> hold(s->lock);
        if (s->lists[1].empty() && s->back[1].empty())
            s->stepping = false;
        // Without pictures a seek is done once its sound is there, at the
        // time the clock starts from.
        if (s->seekInProgress && !s->knownVideo() && (!s->lists[0].empty() || !s->pcm.empty() || s->ended))
            s->seekReached(std::floor(s->timeMs()));
    }
    // A paused file play keeps its buffer's notices for the resume, but for
    // content after SWF 14.
    if (s->swfVersion > 14 || s->mode != kPlayFile || !s->paused)
        s->deliverNotices(out);
    // A new picture is told as the stream's "render" event.
    if (presented)
        out.push_back(framePresented());
    s->deliverComplete(out);
    bool stop = false;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // Sound that ends before the pictures hands the clock to the wall.
        if (s->audioClock() && s->ended && s->starving && s->lists[0].empty() && s->pcm.empty() &&
            (!s->lists[1].empty() || s->avcPicturesDue())) {
            s->baseMs = s->timeMs();
            s->framesPlayed = 0;
            s->audioSeen = false;
        }
        // Data still due (captions after the last sound) holds the stop.
        const bool drained = s->lists[0].empty() && s->lists[1].empty() && s->pcm.empty() &&
                             (s->lists[2].empty() || !s->ended) && !s->avcPicturesDue();
        if (!s->buffering && !s->paused && drained && (s->starving || !s->audioClock())) {
            // The stop waits for the buffer's notices still to go out.
            if (s->ended && !s->stopReported) {
                if (s->fullAt >= 0 || s->flushNotice) {
                    s->starving = false;
                    return;
                }
                s->stopReported = true;
                stop = s->mode == kPlayFile;
            }
            s->enterBuffering();
        }
        s->starving = false;
        s->updateWallClock();
    }
    if (stop) {
        if (s->swfVersion <= 10)
            out.push_back(status("NetStream.Buffer.Flush", "status"));
        out.push_back(status("NetStream.Play.Stop", "status"));
    }
}

coreplayer::NetStreamFigures NetStreamEngine::figures(int32_t id) {
    coreplayer::NetStreamFigures f;
    Stream* s = find(id);
    if (!s)
        return f;
    // The publisher tells what it sends under its own lock, and the stream
    // counts it under the stream's: its figures are read before.
    StreamPublisher* sender = nullptr;
    if (auto it = publishers_.find(id); it != publishers_.end() && it->second->isPublishing())
        sender = it->second.get();
    const double sentTimeMs = sender ? sender->streamTimeMs() : 0;
    const double sentDropped = sender ? sender->droppedFrames() : 0;
    const double sentBufferedMs = sender ? sender->bufferedMs() : 0;
    // What waits in its publish buffer, by kind.
    double sentBytes[3] = {0, 0, 0}, sentSpans[3] = {0, 0, 0};
    if (sender)
        for (int k = 0; k < 3; k++)
            sender->bufferedOf(k, sentBytes[k], sentSpans[k]);
    std::lock_guard<std::mutex> hold(s->lock);
    f.timeMs = s->shownTimeMs();
    if (s->mode == kPlayPlatform && s->platform) {
        f.timeMs = s->platform->timeMs();
        f.bufferTimeMs = s->bufferTimeMs;
        f.bytesTotal = f.bytesLoaded = s->platform->bytesTotal();
        f.decodedFrames = s->decodedFrames;
        f.latestMs = f.timeMs;
        f.videoCodec = s->platform->hasVideo() ? coreplayer::kVideoCodecH264 : 0;
        f.audioCodec = 10;
        return f;
    }
    f.bufferTimeMs = s->bufferTimeMs;
    f.bufferLengthMs = s->playing ? s->bufferLengthMs() : 0;
    f.bytesLoaded = s->mode == kPlayFile ? double(s->fileAvailable()) : 0;
    f.bytesTotal = s->mode == kPlayFile ? std::max(s->bytesTotal, double(s->fileAvailable())) : 0;
    f.decodedFrames = s->decodedFrames;
    f.currentFps = s->currentFps;
    f.droppedFrames = s->droppedFrames;
    f.latestMs = std::max(s->latestMs, f.timeMs);
    f.audioCodec = s->audioCodec;
    f.videoCodec = s->videoCodec;
    f.audioBytes = s->bytesOf[0];
    f.videoBytes = s->bytesOf[1];
    f.dataBytes = s->bytesOf[2];
    const uint32_t now = s->clockMs();
    f.currentBytesPerSecond = s->arrivedAll.currentRate(now);
    f.maxBytesPerSecond = s->arrivedAll.rateExcludingMarks(now);
    f.audioBytesPerSecond = s->arrived[0].currentRate(now);
    f.videoBytesPerSecond = s->arrived[1].currentRate(now);
    f.dataBytesPerSecond = s->arrived[2].currentRate(now);
    f.playbackBytesPerSecond = s->played.averageRate();
    f.backBufferLengthMs = s->backBufferLength();
    if (s->zeroBuffer())
        f.liveDelayMs = std::max(s->playing ? s->bufferLengthMs() : 0.0, s->liveAudio ? double(s->liveAudio->bufferedMs()) : 0.0);
    for (int k = 0; k < 3; k++) {
        double bytes = 0;
        for (const FlvTag& t : s->lists[k])
            bytes += double(t.data.size());
        // A list's span: 1 ms when its messages have one time (a single
        // message too), a generated command frame at its head left out.
        double span = 0;
        if (!s->lists[k].empty()) {
            const auto& l = s->lists[k];
            size_t head = 0;
            if (k == 1 && l.size() > 1 && l[0].frameType() == 5 && l[0].timestamp == 1)
                head = 1;
            const uint32_t first = l[head].timestamp, last = l.back().timestamp;
            span = first == last || first == 4294967295u ? 1 : double(last) - double(first);
        }
        (k == 0 ? f.audioBufferBytes : k == 1 ? f.videoBufferBytes : f.dataBufferBytes) = bytes;
        (k == 0 ? f.audioBufferMs : k == 1 ? f.videoBufferMs : f.dataBufferMs) = span;
    }
    // A publishing stream's counts and rates hold what it sent beside its
    // commands both ways ("publish", the server's answers); its time is
    // the publish time.
    if (sender) {
        f.timeMs = sentTimeMs;
        f.droppedFrames = sentDropped;
        f.bufferLengthMs = sentBufferedMs;
        f.audioBufferBytes = sentBytes[0];
        f.videoBufferBytes = sentBytes[1];
        f.dataBufferBytes = sentBytes[2];
        f.audioBufferMs = sentSpans[0];
        f.videoBufferMs = sentSpans[1];
        f.dataBufferMs = sentSpans[2];
    }
    return f;
}

uint64_t NetStreamEngine::networkMemoryBytes() {
    uint64_t total = 0;
    for (auto& [id, s] : streams_) {
        if (s->download)
            total += uint64_t(s->download->pendingBytes());
        std::lock_guard<std::mutex> hold(s->lock);
        for (const auto& list : s->lists)
            for (const FlvTag& t : list)
                total += t.data.size();
    }
    return total;
}

std::shared_ptr<coreplayer::VideoFeed> NetStreamEngine::videoFeed(int32_t id) {
    Stream* s = find(id);
    return s ? s->feed : nullptr;
}

bool NetStreamEngine::playPlatform(int32_t id, const std::string& name, const std::string& base) {
    Stream* s = find(id);
    if (!s)
        return false;
    s->dropPlay();
    s->mode = kPlayPlatform;
    s->playing = true;
    s->paused = false;
    s->platform = std::make_unique<PlatformVideoPlayer>();
    s->platform->setSoundTransform(s->xform);
    s->platform->play(name, base);
    return true;
}

StreamPublisher* NetStreamEngine::publisher(int32_t id) {
    if (!find(id))
        return nullptr;
    std::unique_ptr<StreamPublisher>& p = publishers_[id];
    if (!p) {
        p = std::make_unique<StreamPublisher>();
        Stream* s = find(id);
        p->setSentCounter([s](int type, size_t length) {
            std::lock_guard<std::mutex> hold(s->lock);
            s->countMessage(type, length);
        });
        p->setBufferTime(int32_t(std::clamp(s->bufferTimeMs, 0.0, 1e9)));
    }
    return p.get();
}

void NetStreamEngine::publish(int32_t id, bool on) {
    if (StreamPublisher* p = on ? publisher(id) : nullptr) p->setPublishing(true);
    else if (auto it = publishers_.find(id); it != publishers_.end()) it->second->setPublishing(false);
}

void NetStreamEngine::publishTargets(int32_t id, int32_t connection, const std::vector<int32_t>& streams,
                                     const std::vector<uint8_t>& kinds, bool direct) {
    if (StreamPublisher* p = publisher(id)) p->setTargets(connection, streams, kinds, direct);
}

void NetStreamEngine::attachCamera(int32_t id, const void* player, int32_t camera, int32_t snapshotMs) {
    coreplayer::CameraInstance* c = camera ? coreplayer::CameraInstances::shared().instance(player, camera) : nullptr;
    if (!c && publishers_.find(id) == publishers_.end()) return;
    if (StreamPublisher* p = publisher(id)) p->attachCamera(c, snapshotMs, true);
}

void NetStreamEngine::attachMicrophone(int32_t id, int32_t handle) {
    auto* instances = dynamic_cast<MicrophoneInstances*>(coreplayer::microphoneService());
    MicrophoneInstance* m = instances && handle ? instances->find(handle) : nullptr;
    if (!m && publishers_.find(id) == publishers_.end()) return;
    if (StreamPublisher* p = publisher(id)) p->attachMicrophone(m);
}

void NetStreamEngine::publishData(int32_t id, int type, const uint8_t* data, size_t length) {
    if (auto it = publishers_.find(id); it != publishers_.end()) it->second->sendData(type, data, length);
}

void installNetStreamEngine() {
    static NetStreamEngine engine;
    coreplayer::installNetStreamService(&engine);
}

} // namespace qelmedia

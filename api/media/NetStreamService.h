#pragma once
// What the NetStream script class needs of the stream engine, which sits in
// the media library above this one: the engine implements the interface and
// the host installs it at start-up. Without one, streams play nothing.
//
// The script class does the downloading (through the player's own URL
// streams) and hands the bytes over; the engine parses them, buffers, plays
// the sound through the mixer and the pictures through the video sink, and
// reports status codes and data messages back once per tick.

#include <cstdint>
#include <string>
#include <vector>

#include "player/SoundService.h"
#include "player/VideoService.h"

#include <memory>

namespace coreplayer {

struct NetStreamReport {
    // A render state: code the status ("accelerated", "software",
    // "unavailable"), level the colour space, description the codec info.
    // A frame presented: a new picture was shown.
    enum Kind { kStatus = 0, kData = 1, kSeekPoint = 2, kRenderState = 3, kFramePresented = 4 };
    int kind = kStatus;
    std::string code;
    std::string level;
    std::string description;
    // "details" of a status, when not empty.
    std::string details;
    // A data message: its AMF0 values (name first), and the time it was due.
    std::string payload;
    double time = 0;
    // A seek point: its byte position.
    double position = 0;
    // A status that carries "seekPoint" (time, in seconds).
    bool hasSeekPoint = false;
    // A data message for the client alone: no "mediaTypeData" event tells
    // of it (the platform player's metadata).
    bool clientOnly = false;
};

// The figures a script reads off a stream.
struct NetStreamFigures {
    double timeMs = 0;
    double bufferTimeMs = 0;
    double bufferLengthMs = 0;
    double bytesLoaded = 0;
    double bytesTotal = 0;
    double decodedFrames = 0;
    double currentFps = 0;
    int32_t audioCodec = 0;
    int32_t videoCodec = 0;
    double audioBufferMs = 0, videoBufferMs = 0, dataBufferMs = 0;
    double audioBufferBytes = 0, videoBufferBytes = 0, dataBufferBytes = 0;
    double audioBytes = 0, videoBytes = 0, dataBytes = 0;
    // Bytes a second: arriving now (all, sound, pictures, data), the most
    // over the stream's recent history (marked spans left out), and played.
    double currentBytesPerSecond = 0, maxBytesPerSecond = 0;
    double audioBytesPerSecond = 0, videoBytesPerSecond = 0, dataBytesPerSecond = 0;
    double playbackBytesPerSecond = 0;
    // How far back what was played is kept, for seeks and steps back.
    double backBufferLengthMs = 0;
    double droppedFrames = 0;
    // The time of the latest sound or picture buffered (the stream time
    // when none is).
    double latestMs = 0;
    // How far behind the newest sound a play without a buffer is: what
    // waits in its live buffer, or what its live audio player holds when
    // that is more.
    double liveDelayMs = 0;
};

class NetStreamService {
public:
    // kPlayPreload: a file read for its leading data messages alone (no
    // sound, no pictures, no notices); an empty data message ends it.
    enum PlayKind { kPlayFile = 1, kPlayAppend = 2, kPlayServer = 3, kPlayPreload = 5 };
    enum AppendAction { kResetBegin = 1, kResetSeek = 2, kEndSequence = 3 };

    virtual ~NetStreamService() = default;
    // A stream id above 0.
    virtual int32_t create(int swfVersion) = 0;
    virtual void destroy(int32_t id) = 0;
    // Starts a play: of a download that feed() fills, or of appended bytes.
    virtual void play(int32_t id, int kind) = 0;
    // Bytes of the download, in order; end() when it is over (failed: it
    // never delivered, as an HTTP error or a refused connection).
    virtual void feed(int32_t id, const uint8_t* data, size_t length, double bytesTotal) = 0;
    // For a server play, end() tells that the server has sent all.
    virtual void end(int32_t id, bool failed) = 0;
    // A message of a server play (audio 8, video 9, data 18).
    virtual void pushMessage(int32_t id, int type, uint32_t timestamp, const uint8_t* data, size_t length) = 0;
    // A message of the stream that does not come through pushMessage (a
    // command received or sent, what arrives while nothing plays): it
    // counts in the stream's byte counts and rates by its type (8 sound,
    // 9 pictures, any other data).
    virtual void countMessage(int32_t /*id*/, int /*type*/, size_t /*length*/) {}
    // Where the stream comes from, for its report line at the close: the
    // file a play downloads, else the connection's URI.
    virtual void setReportUrl(int32_t /*id*/, const std::string& /*url*/) {}
    // A server play starts again (a seek, a resume): what is buffered goes,
    // and the clock takes the time of the next message.
    virtual void restartAt(int32_t id) = 0;
    // The server says a server play (re)begins: what is buffered goes as in
    // restartAt, or with keepLists it stays and only the end the server
    // announced before is forgotten (so the play buffers on).
    virtual void streamBegin(int32_t, bool /*keepLists*/) {}
    // The server switched streams at `time` (ms): what a server play has
    // buffered from that time on goes (with markEnd, an H.264 picture
    // sequence that is cut ends there). Only while buffering is on.
    virtual void cutAt(int32_t, uint32_t /*time*/, bool /*markEnd*/) {}
    // The server's marks 31 and 32 around a span its maximum rate leaves out.
    virtual void markTotal(int32_t, int /*kind*/) {}
    // Shows the picture `frames` away (back or ahead) from the buffers;
    // false when they do not hold it.
    virtual bool step(int32_t, int32_t /*frames*/) { return false; }
    virtual void setBackBufferTime(int32_t, double /*ms*/) {}
    // A seek of a server play served from what it buffers (the seek and a
    // new start are reported with the next tick); false when the target is
    // not inside the buffer or the play keeps no buffer.
    virtual bool seekInBuffer(int32_t, double /*ms*/) { return false; }
    // A server play plays nothing later than `ms` until the server's switch
    // (cutAt) or a new start; -1 lifts the limit.
    virtual void setFeedHorizon(int32_t, double /*ms*/) {}
    // False when the appended bytes are refused (the stream is not in
    // append mode, or the data was not recognised: appends are ignored
    // until a reset). The seek points of the tags read go to `now`, for the
    // client before the append returns.
    virtual bool appendBytes(int32_t id, const uint8_t* data, size_t length,
                             std::vector<NetStreamReport>& now) = 0;
    virtual void appendAction(int32_t id, int action) = 0;
    // What a seek or a pause reports at once goes to `now`; the rest comes
    // with the ticks.
    virtual void seek(int32_t id, double ms, std::vector<NetStreamReport>& now) = 0;
    // 1 pause, 0 resume, -1 toggle.
    virtual void pause(int32_t id, int how, std::vector<NetStreamReport>& now) = 0;
    // Ends the play. A close of the stream (also the one a publish while
    // playing makes) writes its report line and starts its statistics
    // again; a play stopped otherwise (a server play(false)) keeps them
    // for the close.
    virtual void stop(int32_t id) = 0;
    virtual void close(int32_t id) = 0;
    // The player a stream belongs to. When that player shuts down, every
    // stream of it still open is closed as a close would (its report line
    // is written); nothing of script runs.
    virtual void setOwner(int32_t /*id*/, const void* /*player*/) {}
    virtual void closeAllFor(const void* /*player*/) {}
    // The player came back from a pause (the application's background):
    // a stream of it whose video was decoding passes over its pictures
    // until the next key frame, keeping the picture it showed.
    virtual void playerResumed(const void* /*player*/) {}
    // The stream's playback starts afresh (a play that resets, a file
    // play, a dispose): the rendering rate's samples of the report line
    // start again. A play that appends, a seek or a stop keeps them.
    virtual void resetRenderingRate(int32_t /*id*/) {}
    virtual void setBufferTime(int32_t id, double ms) = 0;
    virtual void setBufferTimeMax(int32_t id, double ms) = 0;
    // The server says the stream a server play plays is recorded (true) or
    // live (false, the default): only a live one catches up to its
    // bufferTimeMax, as appended bytes do.
    virtual void setRecorded(int32_t /*id*/, bool /*recorded*/) {}
    // The verdict the stream's sound carries for the mixer's access checks
    // (0 none; a server stream's 1 with sample access granted, else 4), with
    // the URL a refusal names.
    virtual void setSoundAccess(int32_t /*id*/, int32_t /*verdict*/, const std::string& /*url*/) {}
    virtual void setSoundTransform(int32_t id, const SoundXform& xform) = 0;
    // Advances the stream to the player's clock and appends what it has to
    // report, in order.
    virtual void tick(int32_t id, double nowMs, std::vector<NetStreamReport>& out) = 0;
    // The reports of the frame's tick were raised: a file play takes its
    // ten seeks again.
    virtual void endFrame(int32_t) {}
    virtual NetStreamFigures figures(int32_t id) = 0;
    // The memory the streams hold of the network: their buffered bytes and
    // the downloaded bytes still waiting to be written to a cache file.
    virtual uint64_t networkMemoryBytes() { return 0; }
    // The pictures of the stream for the Video objects that show it.
    virtual std::shared_ptr<VideoFeed> videoFeed(int32_t id) = 0;
    // Hands the name to the platform video player (the stream is shown on a
    // StageVideo plane), resolved against base, the URL of the content that
    // plays it; false when there is none. Its render states come as reports
    // of kind kRenderState.
    virtual bool playPlatform(int32_t /*id*/, const std::string& /*name*/, const std::string& /*base*/) {
        return false;
    }

    // Publishing: the media of the attached camera and microphone go out
    // once the stream publishes (on), stamped by its publish clock, to the
    // stream ids given on the connection (`connection`, an id of the RTMP
    // service): a server stream's own, or each subscriber's of a direct
    // publisher, each with what it takes (`kinds`, one a stream: bit 1
    // sound, bit 2 pictures; data always). The buffer time of setBufferTime
    // applies to a server publisher's sending. What the publish buffer owes ("NetStream.Buffer.Full",
    // "NetStream.Buffer.Empty") comes with the ticks.
    virtual void publish(int32_t /*id*/, bool /*on*/) {}
    virtual void publishTargets(int32_t /*id*/, int32_t /*connection*/, const std::vector<int32_t>& /*streams*/,
                                const std::vector<uint8_t>& /*kinds*/, bool /*direct*/) {}
    // The camera of this player (its script core) by its id, 0 detaching;
    // snapshotMs -1 for a live picture, else one picture.
    virtual void attachCamera(int32_t /*id*/, const void* /*player*/, int32_t /*camera*/, int32_t /*snapshotMs*/) {}
    // The microphone by its handle, 0 detaching.
    virtual void attachMicrophone(int32_t /*id*/, int32_t /*handle*/) {}
    // A data message (type 18) sent in order with the media.
    virtual void publishData(int32_t /*id*/, int /*type*/, const uint8_t* /*data*/, size_t /*length*/) {}
};

void installNetStreamService(NetStreamService* service);
NetStreamService* netStreamService();

} // namespace coreplayer

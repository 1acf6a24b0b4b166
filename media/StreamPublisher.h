#pragma once
// The sending side of a NetStream that publishes: the publish clock that
// stamps what the camera and the microphone hand over, the publish buffer of
// a stream that sends with a buffer time, and the publisher itself, which
// takes coded pictures (on the main thread, from the camera's tick) and
// coded sound (on the microphone's capture thread) and sends them on the
// connection's stream once a tick, on the main thread, where the RTMP
// service lives. A server publisher sends to its own stream; a publisher for
// direct connections sends a copy to each subscribing peer's stream.
#include "api/media/RtmpService.h"
#include "media/codecs/CameraInstance.h"
#include "media/codecs/MicrophoneInstance.h"

#include <cstdint>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qelmedia {

// The milliseconds a publishing stream has been running, in the clock of
// its connection. Until a restart it runs with the clock; restart(-1) holds
// the current value and runs on from the next reading; restart(t) makes it
// t now and runs on with the clock (the microphone does so with the stamp of
// every sound message, so that pictures follow the sound's time).
class PublishClock {
public:
    int32_t elapsed(int32_t now);
    void restart(int32_t start, int32_t now);

private:
    std::recursive_mutex lock_;
    int32_t runStart_ = -1;
    int32_t runBase_ = 0;
    int32_t latched_ = -1;
    int32_t latchBase_ = -1;
};

// Outgoing sound and pictures of a stream that sends with a buffer time:
// held until the connection takes them; when the network falls behind it
// drops disposable frames, then the queued pictures, then everything, and
// owes "NetStream.Buffer.Full" and "NetStream.Buffer.Empty" notices.
class PublishBuffer {
public:
    enum Kind { kAudio = 0, kVideo = 1 };
    PublishBuffer();
    // 0 switches the buffer off; other values below 500 become 500.
    void setBufferTime(int32_t ms);
    int32_t bufferTime() const { return bufferTime_; }
    bool isActive() const { return bufferTime_ != 0; }
    // The stream the messages go to (0: none; nothing is kept then).
    void setStream(int32_t id) { streamId_ = id; }
    void reset();
    void enqueue(int kind, coreplayer::RtmpMessageRecord message, int32_t now);
    // The oldest message of the kind, when the buffer is on.
    bool take(int kind, coreplayer::RtmpMessageRecord& out, int32_t now);
    // The time between the earliest and the latest message kept.
    int32_t timeSpan() const;
    size_t bytesOf(int kind) const;
    // The time between the first and the last message of the kind: 0 when
    // there is none, 1 when they have one time.
    int32_t timeSpanOf(int kind) const;
    // The notices due (at most once a second), oldest first.
    void deliverBufferNotices(int32_t now, std::vector<std::string>& codes);

private:
    void releaseAll() { lists_[0].clear(); lists_[1].clear(); }
    bool waitKeyFrame_ = true;
    int32_t emptyTime_ = -1, fullTime_ = -1;
    int32_t bufferTime_ = 0;
    int32_t lastNoticeTime_ = 0;
    bool noticeTimeSet_ = false;
    int32_t streamId_ = 0;
    std::deque<coreplayer::RtmpMessageRecord> lists_[2];
};

class StreamPublisher final : public coreplayer::CameraStreamSink, public MicrophoneStreamSink {
public:
    StreamPublisher();
    ~StreamPublisher() override;

    // Where the media go: the connection (an id of the RTMP service) and
    // the stream ids (one for a server stream; each subscriber's for a
    // direct publisher, `direct` set), each with the kinds it takes (bit 1
    // sound, bit 2 pictures; data goes to all; a missing entry takes
    // both). An empty list sends nothing.
    void setTargets(int32_t connection, const std::vector<int32_t>& streams, const std::vector<uint8_t>& kinds,
                    bool direct);
    // Publishing starts (the clock runs on from where it stood) or stops.
    void setPublishing(bool on);
    bool isPublishing() const { return publishing_; }
    void setBufferTime(int32_t ms);

    // The capture sources (null detaches). The same source again changes
    // nothing; a new one replaces the old. A microphone change sends an
    // empty sound message so that the far end sees the sound start or stop.
    void attachCamera(coreplayer::CameraInstance* camera, int32_t snapshotMs, bool scriptOwned);
    void attachMicrophone(MicrophoneInstance* microphone);
    coreplayer::CameraInstance* camera() const { return static_cast<coreplayer::CameraInstance*>(cameraSlot_); }
    MicrophoneInstance* microphone() const { return static_cast<MicrophoneInstance*>(microphoneSlot_); }

    // A data message (type 18, or 15 with its leading zero byte).
    void sendData(int type, const uint8_t* data, size_t length);
    // On the main thread, once a tick: what is queued goes to the
    // connection; the buffer's notices come back.
    void flush(std::vector<std::string>& notices);

    // Every message that goes out on the connection (type, body size) is
    // told here, so that the stream counts it beside what it receives: a
    // data message when it is sent, sound and pictures when they leave
    // (past the publish buffer) for the connection; an empty sound or
    // picture message is not told. Called under the publisher's lock, on
    // the main thread.
    void setSentCounter(std::function<void(int, size_t)> counter) {
        std::lock_guard<std::mutex> g(lock_);
        countSent_ = std::move(counter);
    }
    // Figures: pictures dropped, the publish time in ms.
    double droppedFrames() const { std::lock_guard<std::mutex> g(lock_); return droppedFrames_; }
    int32_t publishTime();
    // What waits in the publish buffer, in ms.
    double bufferedMs() const {
        std::lock_guard<std::mutex> g(lock_);
        return buffer_.isActive() ? double(buffer_.timeSpan()) : 0.0;
    }
    // What waits in the publish buffer of a kind (0 sound, 1 pictures, 2
    // data, which it never holds): bytes and time span in ms; 0 while the
    // buffer is off.
    void bufferedOf(int kind, double& bytes, double& ms) const;
    // The stream's time: ms since publishing started (0 when it does not).
    double streamTimeMs();

    // CameraStreamSink (main thread).
    bool publishing() override { return publishing_ && !streams_.empty(); }
    // A server stream without a publish buffer takes a picture only while
    // the connection keeps up; the buffer takes every one (its rules drop
    // what the network cannot carry), and a direct publisher holds each
    // subscriber's pictures back itself.
    bool acceptsVideo() override;
    uint32_t streamId() override { return streams_.empty() ? 0 : uint32_t(streams_.front()); }
    uint32_t publishClock() override { return uint32_t(clock_.elapsed(now())); }
    void sendVideo(coreplayer::FlvMessage* message) override;
    void countDroppedFrame() override { std::lock_guard<std::mutex> g(lock_); droppedFrames_ += 1; }

    // MicrophoneStreamSink (capture thread).
    bool publishingAudio() override { return publishing_; }
    void sendAudio(const std::vector<uint8_t>& payload, uint32_t timestamp) override;

private:
    static int32_t now();
    void queue(int kind, coreplayer::RtmpMessageRecord message);
    void queueLocked(int kind, coreplayer::RtmpMessageRecord message);
    void send(int kind, const coreplayer::RtmpMessageRecord& message);

    mutable std::mutex lock_; // the queue, the targets, the counts
    std::deque<std::pair<int, coreplayer::RtmpMessageRecord>> queue_;
    // What a server stream publishes before the server gave it its id (its
    // metadata, its first pictures): sent once the stream has its target,
    // in order, behind the "publish" command. Bounded.
    std::deque<std::pair<int, coreplayer::RtmpMessageRecord>> waiting_;
    size_t waitingBytes_ = 0;
    int32_t connection_ = 0;
    std::vector<int32_t> streams_;
    std::vector<uint8_t> kinds_;
    bool direct_ = false;
    // Subscribers whose pictures wait for a key frame (their flow was
    // congested).
    std::vector<int32_t> congested_;
    std::atomic<bool> publishing_{false};
    PublishClock clock_;
    int32_t startTime_ = 0; // the clock when publishing started
    PublishBuffer buffer_;
    void* cameraSlot_ = nullptr;     // the camera clears it when it lets go
    void* microphoneSlot_ = nullptr; // likewise the microphone
    double droppedFrames_ = 0;
    std::function<void(int, size_t)> countSent_;
};

} // namespace qelmedia

#include "media/StreamPublisher.h"

#include "net/rtmp/FlvMessage.h"
#include "platform/base/PlatformClock.h"

#include <algorithm>

namespace qelmedia {

using coreplayer::FlvMessage;
using coreplayer::RtmpMessageRecord;

// ---- PublishClock -------------------------------------------------------------

int32_t PublishClock::elapsed(int32_t now) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (runStart_ != -1) return now + runStart_ - runBase_;
    if (latched_ == -1) latched_ = now;
    if (latchBase_ == -1) latchBase_ = now;
    return latched_ + now - latchBase_;
}

void PublishClock::restart(int32_t start, int32_t now) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (start == -1) {
        latched_ = elapsed(now);
        latchBase_ = -1;
    } else {
        runBase_ = now;
    }
    runStart_ = start;
}

// ---- PublishBuffer ------------------------------------------------------------

namespace {

// What a connection may hold unsent or unacknowledged before the publish
// buffer keeps its messages: several seconds of a camera stream at its usual
// rates, and enough in flight for a few megabits a second over a slow route.
constexpr size_t kSendBacklog = coreplayer::RtmpService::kSendBacklogLimit;

// The frame type of a video message: 1 key frame, 2 inter, 3 disposable.
int frameType(const RtmpMessageRecord& m) { return m.payload.empty() ? 0 : uint8_t(m.payload[0]) >> 4; }

} // namespace

PublishBuffer::PublishBuffer() { reset(); }

void PublishBuffer::setBufferTime(int32_t ms) {
    bufferTime_ = ms <= 0 ? 0 : std::max(ms, 500);
    if (!bufferTime_) releaseAll();
}

void PublishBuffer::reset() {
    emptyTime_ = fullTime_ = -1;
    waitKeyFrame_ = true;
    releaseAll();
}

int32_t PublishBuffer::timeSpan() const {
    bool any = false;
    uint32_t first = 0, last = 0;
    for (const auto& l : lists_) {
        if (l.empty()) continue;
        if (!any || l.front().timestamp < first) first = l.front().timestamp;
        if (!any || l.back().timestamp > last) last = l.back().timestamp;
        any = true;
    }
    if (!any) return 0;
    return first == last ? 1 : int32_t(last - first);
}

size_t PublishBuffer::bytesOf(int kind) const {
    size_t n = 0;
    if (kind == kAudio || kind == kVideo)
        for (const auto& m : lists_[kind]) n += m.payload.size();
    return n;
}

int32_t PublishBuffer::timeSpanOf(int kind) const {
    if ((kind != kAudio && kind != kVideo) || lists_[kind].empty()) return 0;
    const uint32_t first = lists_[kind].front().timestamp, last = lists_[kind].back().timestamp;
    if (first == last || first == 4294967295u) return 1;
    return int32_t(last - first);
}

void PublishBuffer::enqueue(int kind, RtmpMessageRecord message, int32_t now) {
    if (!bufferTime_ || !streamId_ || (kind != kAudio && kind != kVideo)) return;
    const int32_t span = timeSpan();
    bool dropDisposable = false;
    if (span > 2 * bufferTime_) {
        releaseAll();
        waitKeyFrame_ = true;
        fullTime_ = now;
    } else if (span > bufferTime_ + bufferTime_ / 2) {
        lists_[kVideo].clear();
        waitKeyFrame_ = true;
        fullTime_ = now;
    } else if (span > bufferTime_) {
        fullTime_ = now;
        dropDisposable = true;
    }
    if (kind == kVideo) {
        const int type = frameType(message);
        if (type == 3 && dropDisposable) return;
        if (waitKeyFrame_) {
            if (type != 1) return;
            waitKeyFrame_ = false;
        }
    }
    lists_[kind].push_back(std::move(message));
}

bool PublishBuffer::take(int kind, RtmpMessageRecord& out, int32_t now) {
    if (!bufferTime_ || (kind != kAudio && kind != kVideo) || lists_[kind].empty()) return false;
    out = std::move(lists_[kind].front());
    lists_[kind].pop_front();
    if (lists_[0].empty() && lists_[1].empty()) emptyTime_ = now;
    return true;
}

void PublishBuffer::deliverBufferNotices(int32_t now, std::vector<std::string>& codes) {
    if (!noticeTimeSet_) {
        lastNoticeTime_ = now;
        noticeTimeSet_ = true;
    }
    if (now - lastNoticeTime_ < 1000) return;
    lastNoticeTime_ = now;
    const bool emptyFirst = emptyTime_ != -1 && (fullTime_ == -1 || emptyTime_ < fullTime_);
    auto empty = [&] {
        if (emptyTime_ != -1) codes.push_back("NetStream.Buffer.Empty");
        emptyTime_ = -1;
    };
    auto full = [&] {
        if (fullTime_ != -1) codes.push_back("NetStream.Buffer.Full");
        fullTime_ = -1;
    };
    if (emptyFirst) {
        empty();
        full();
    } else {
        full();
        empty();
    }
}

// ---- StreamPublisher ------------------------------------------------------------

StreamPublisher::StreamPublisher() = default;

StreamPublisher::~StreamPublisher() {
    attachCamera(nullptr, -1, true);
    attachMicrophone(nullptr);
}

int32_t StreamPublisher::now() { return getTickCountMs(); }

int32_t StreamPublisher::publishTime() { return clock_.elapsed(now()); }

double StreamPublisher::streamTimeMs() {
    return publishing_ ? std::max(0.0, double(clock_.elapsed(now())) - double(startTime_)) : 0.0;
}

void StreamPublisher::bufferedOf(int kind, double& bytes, double& ms) const {
    std::lock_guard<std::mutex> g(lock_);
    bytes = buffer_.isActive() ? double(buffer_.bytesOf(kind)) : 0.0;
    ms = buffer_.isActive() ? double(buffer_.timeSpanOf(kind)) : 0.0;
}

bool StreamPublisher::acceptsVideo() {
    std::lock_guard<std::mutex> g(lock_);
    if (direct_ || buffer_.isActive() || streams_.empty() || !connection_) return true;
    coreplayer::RtmpService* service = coreplayer::rtmpService();
    return !service || service->writable(connection_, streams_.front(), PublishBuffer::kVideo);
}

void StreamPublisher::setTargets(int32_t connection, const std::vector<int32_t>& streams,
                                 const std::vector<uint8_t>& kinds, bool direct) {
    std::lock_guard<std::mutex> g(lock_);
    connection_ = connection;
    streams_ = streams;
    kinds_ = kinds;
    direct_ = direct;
    buffer_.setStream(streams.empty() || direct ? 0 : streams.front());
    if (!streams.empty() && !direct) {
        for (auto& w : waiting_) queueLocked(w.first, std::move(w.second));
    }
    if (!streams.empty() || direct) {
        waiting_.clear();
        waitingBytes_ = 0;
    }
    // A subscriber that left takes its hold with it.
    congested_.erase(std::remove_if(congested_.begin(), congested_.end(),
                                    [&](int32_t id) { return std::find(streams.begin(), streams.end(), id) == streams.end(); }),
                     congested_.end());
}

void StreamPublisher::setPublishing(bool on) {
    if (on && publishing_.load()) {
        // Another publish on a publishing stream: its time counts from it.
        startTime_ = clock_.elapsed(now());
        return;
    }
    if (on == publishing_.load()) return;
    if (on) {
        // A new publish runs on from the clock's current value.
        clock_.restart(-1, now());
        startTime_ = clock_.elapsed(now());
    } else {
        // What was sent without a buffer still goes out (content that
        // sends and then stops in one frame loses nothing); the buffer's
        // media and what waits for a stream id are dropped.
        std::lock_guard<std::mutex> g(lock_);
        for (auto& [kind, m] : queue_) send(kind, m);
        queue_.clear();
        waiting_.clear();
        waitingBytes_ = 0;
        buffer_.reset();
    }
    publishing_ = on;
}

void StreamPublisher::setBufferTime(int32_t ms) {
    std::lock_guard<std::mutex> g(lock_);
    buffer_.setBufferTime(ms);
}

void StreamPublisher::attachCamera(coreplayer::CameraInstance* camera, int32_t snapshotMs, bool scriptOwned) {
    coreplayer::CameraInstance* old = this->camera();
    if (camera && camera == old) return;
    if (old) old->removeStream(this); // clears cameraSlot_
    cameraSlot_ = nullptr;
    snapshotMode = 0;
    snapshotMilliseconds = -1;
    if (!camera) return;
    // A snapshot: one picture (and, after the given time, an empty one);
    // -1 from script asks for none.
    if (snapshotMs != -1 || !scriptOwned) {
        snapshotMode = 1;
        snapshotMilliseconds = snapshotMs;
    }
    encoder.reset();
    lastVideoStamp = 0;
    cameraSlot_ = camera;
    camera->addStream(this, &cameraSlot_);
}

void StreamPublisher::attachMicrophone(MicrophoneInstance* microphone) {
    MicrophoneInstance* old = this->microphone();
    if (microphone != old) {
        if (old) old->removeStream(this);
        microphoneSlot_ = nullptr;
        if (microphone) {
            microphoneSlot_ = microphone;
            microphone->addStream(this, &microphoneSlot_);
        }
        // The far end sees the sound start or stop.
        if (publishing_) {
            RtmpMessageRecord m;
            m.type = 8;
            m.timestamp = uint32_t(now());
            queue(PublishBuffer::kAudio, std::move(m));
        }
    }
    clock_.restart(-1, now());
}

void StreamPublisher::sendData(int type, const uint8_t* data, size_t length) {
    if (!publishing_) return;
    RtmpMessageRecord m;
    m.type = uint8_t(type);
    m.timestamp = uint32_t(clock_.elapsed(now()));
    m.payload.assign(reinterpret_cast<const char*>(data), length);
    queue(2, std::move(m));
}

void StreamPublisher::sendVideo(FlvMessage* message) {
    if (!message) return;
    RtmpMessageRecord m;
    m.type = message->type();
    m.timestamp = message->timestamp();
    m.payload.assign(reinterpret_cast<const char*>(message->data()), message->dataSize());
    FlvMessage::release(message);
    if (publishing_) queue(PublishBuffer::kVideo, std::move(m));
}

void StreamPublisher::sendAudio(const std::vector<uint8_t>& payload, uint32_t timestamp) {
    if (!publishing_) return;
    RtmpMessageRecord m;
    m.type = 8;
    m.timestamp = timestamp;
    m.payload.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
    // Pictures take the sound's time from here on.
    clock_.restart(payload.empty() ? -1 : int32_t(timestamp), now());
    queue(PublishBuffer::kAudio, std::move(m));
}

void StreamPublisher::queue(int kind, RtmpMessageRecord message) {
    std::lock_guard<std::mutex> g(lock_);
    if (streams_.empty()) {
        // A server stream still waiting for its id keeps what it publishes
        // (up to a limit); a direct publisher without subscribers sends
        // nothing.
        constexpr size_t kMaxWaiting = 512, kMaxWaitingBytes = 8u << 20;
        if (!direct_ && waiting_.size() < kMaxWaiting && waitingBytes_ + message.payload.size() <= kMaxWaitingBytes) {
            waitingBytes_ += message.payload.size();
            waiting_.emplace_back(kind, std::move(message));
        }
        return;
    }
    queueLocked(kind, std::move(message));
}

void StreamPublisher::queueLocked(int kind, RtmpMessageRecord message) {
    // A data message counts as it is sent (it goes out with this tick,
    // past the buffer); sound and pictures as they leave for the
    // connection.
    if (kind == 2 && countSent_) countSent_(message.type, message.payload.size());
    if (!direct_ && kind != 2 && buffer_.isActive()) {
        buffer_.enqueue(kind, std::move(message), now());
        return;
    }
    queue_.emplace_back(kind, std::move(message));
}

void StreamPublisher::send(int kind, const RtmpMessageRecord& message) {
    coreplayer::RtmpService* service = coreplayer::rtmpService();
    if (!service || !connection_) return;
    if (countSent_ && kind != 2 && !message.payload.empty()) countSent_(message.type, message.payload.size());
    // A direct publisher's copy goes to each subscriber's stream that takes
    // its kind.
    const bool keyFrame = !message.payload.empty() && (uint8_t(message.payload[0]) >> 4) == 1;
    for (size_t i = 0; i < streams_.size(); i++) {
        if (kind != 2 && i < kinds_.size() && !(kinds_[i] & (1 << kind))) continue;
        if (direct_ && kind == PublishBuffer::kVideo) {
            // While the subscriber's flow takes nothing more, pictures are
            // skipped; the first key frame once it does goes out and ends
            // the hold.
            auto held = std::find(congested_.begin(), congested_.end(), streams_[i]);
            if (!service->writable(connection_, streams_[i], kind)) {
                if (held == congested_.end()) congested_.push_back(streams_[i]);
                continue;
            }
            if (held != congested_.end()) {
                if (!keyFrame) continue;
                congested_.erase(held);
            }
        }
        RtmpMessageRecord copy = message;
        copy.streamId = uint32_t(streams_[i]);
        service->send(connection_, copy);
    }
}

void StreamPublisher::flush(std::vector<std::string>& notices) {
    std::deque<std::pair<int, RtmpMessageRecord>> out;
    std::lock_guard<std::mutex> g(lock_);
    out.swap(queue_);
    // The buffer's messages go in time order, sound before pictures of the
    // same time, while the connection keeps up: what it has not sent yet
    // stays under kSendBacklog, and the rest waits here, where the buffer's
    // drop rules see it.
    const int32_t t = now();
    coreplayer::RtmpService* service = coreplayer::rtmpService();
    auto keepsUp = [&] { return !service || !connection_ || service->backlog(connection_) < kSendBacklog; };
    RtmpMessageRecord a, v;
    bool haveA = false, haveV = false;
    if (keepsUp()) {
        haveA = buffer_.take(PublishBuffer::kAudio, a, t);
        haveV = buffer_.take(PublishBuffer::kVideo, v, t);
    }
    while (haveA || haveV) {
        if (haveA && (!haveV || a.timestamp <= v.timestamp)) {
            send(PublishBuffer::kAudio, a);
            haveA = keepsUp() && buffer_.take(PublishBuffer::kAudio, a, t);
        } else {
            send(PublishBuffer::kVideo, v);
            haveV = keepsUp() && buffer_.take(PublishBuffer::kVideo, v, t);
        }
    }
    for (auto& [kind, m] : out) send(kind, m);
    if (buffer_.isActive()) buffer_.deliverBufferNotices(t, notices);
}

} // namespace qelmedia

// The publish clock, the publish buffer and the sending of a publishing
// stream.
#include "media/StreamPublisher.h"
#include "net/rtmp/FlvMessage.h"

#include <gtest/gtest.h>

#include <algorithm>

using coreplayer::RtmpMessageRecord;
using qelmedia::PublishBuffer;
using qelmedia::PublishClock;

namespace {

RtmpMessageRecord message(uint8_t type, uint32_t time, uint8_t first) {
    RtmpMessageRecord m;
    m.type = type;
    m.timestamp = time;
    m.payload = std::string(1, char(first)) + "xyz";
    return m;
}
RtmpMessageRecord key(uint32_t t) { return message(9, t, 0x12); }
RtmpMessageRecord inter(uint32_t t) { return message(9, t, 0x22); }
RtmpMessageRecord disposable(uint32_t t) { return message(9, t, 0x32); }
RtmpMessageRecord sound(uint32_t t) { return message(8, t, 0x6e); }

size_t count(PublishBuffer& b, int kind) {
    size_t n = 0;
    RtmpMessageRecord m;
    while (b.take(kind, m, 0)) ++n;
    return n;
}

} // namespace

TEST(PublishClock, RunsWithTheClockHoldsOnRestartAndTakesTheSoundsStamps) {
    PublishClock c;
    EXPECT_EQ(c.elapsed(1000), 1000); // until a restart it is the clock
    EXPECT_EQ(c.elapsed(1040), 1040);
    c.restart(-1, 1100);               // held: runs on from the next reading
    EXPECT_EQ(c.elapsed(5000), 1100);
    EXPECT_EQ(c.elapsed(5040), 1140);
    c.restart(5000, 6000);             // a sound message stamped 5000
    EXPECT_EQ(c.elapsed(6040), 5040);
    c.restart(-1, 6100);
    EXPECT_EQ(c.elapsed(9000), 5100);
}

TEST(PublishBuffer, BufferTimeFloorAndOff) {
    PublishBuffer b;
    b.setStream(1);
    b.setBufferTime(200);
    EXPECT_EQ(b.bufferTime(), 500);
    b.enqueue(PublishBuffer::kVideo, key(0), 0);
    b.enqueue(PublishBuffer::kAudio, sound(0), 0);
    EXPECT_GT(b.bytesOf(PublishBuffer::kVideo), 0u);
    b.setBufferTime(0); // off: what was kept goes, and nothing is kept
    EXPECT_FALSE(b.isActive());
    b.enqueue(PublishBuffer::kAudio, sound(10), 0);
    EXPECT_EQ(b.bytesOf(PublishBuffer::kAudio), 0u);
    EXPECT_EQ(b.bytesOf(PublishBuffer::kVideo), 0u);
}

TEST(PublishBuffer, PicturesWaitForAKeyFrame) {
    PublishBuffer b;
    b.setStream(1);
    b.setBufferTime(1000);
    b.enqueue(PublishBuffer::kVideo, inter(0), 0);
    b.enqueue(PublishBuffer::kVideo, key(40), 0);
    b.enqueue(PublishBuffer::kVideo, inter(80), 0);
    EXPECT_EQ(count(b, PublishBuffer::kVideo), 2u);
}

TEST(PublishBuffer, DropsInStepsAsTheQueueGrows) {
    struct Case {
        uint32_t queued; // ms between the first and the last message kept
        size_t audioLeft, videoLeft;
        bool full;
    };
    // Buffer time 1000: past 1000 disposable frames go; past 1500 the
    // pictures and a wait for a key frame; past 2000 everything.
    const Case cases[] = {{900, 2, 3, false}, {1200, 2, 2, true}, {1600, 2, 0, true}, {2100, 0, 0, true}};
    for (const Case& c : cases) {
        PublishBuffer b;
        b.setStream(1);
        b.setBufferTime(1000);
        b.enqueue(PublishBuffer::kVideo, key(0), 0);
        b.enqueue(PublishBuffer::kAudio, sound(0), 0);
        b.enqueue(PublishBuffer::kVideo, inter(c.queued / 2), 0);
        b.enqueue(PublishBuffer::kAudio, sound(c.queued), 0);
        ASSERT_EQ(b.timeSpan(), int32_t(c.queued));
        // The next message finds the queue this long.
        b.enqueue(PublishBuffer::kVideo, disposable(c.queued + 10), 5000);
        b.enqueue(PublishBuffer::kVideo, inter(c.queued + 20), 5000); // no key frame: dropped while waiting
        std::vector<std::string> notices;
        b.deliverBufferNotices(0, notices);
        b.deliverBufferNotices(6000, notices);
        EXPECT_EQ(!notices.empty() && notices.front() == "NetStream.Buffer.Full", c.full) << c.queued;
        const size_t video = count(b, PublishBuffer::kVideo);
        EXPECT_EQ(count(b, PublishBuffer::kAudio), c.audioLeft) << c.queued;
        const size_t wantVideo = c.videoLeft == 3 ? 4 : c.videoLeft == 2 ? 3 : 0;
        EXPECT_EQ(video, wantVideo) << c.queued;
    }
}

TEST(PublishBuffer, EmptyAfterTheLastTakeAndNoticesInTimeOrder) {
    PublishBuffer b;
    b.setStream(1);
    b.setBufferTime(500);
    std::vector<std::string> notices;
    b.deliverBufferNotices(0, notices);
    b.enqueue(PublishBuffer::kAudio, sound(0), 0);
    b.enqueue(PublishBuffer::kAudio, sound(700), 50);
    b.enqueue(PublishBuffer::kAudio, sound(710), 100); // 700 queued > 500: full at 100
    RtmpMessageRecord m;
    while (b.take(PublishBuffer::kAudio, m, 200)) {
    } // empty at 200
    b.deliverBufferNotices(500, notices); // not yet a second since the last pass
    EXPECT_TRUE(notices.empty());
    b.deliverBufferNotices(1000, notices);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "NetStream.Buffer.Full");
    EXPECT_EQ(notices[1], "NetStream.Buffer.Empty");
}

namespace {

// Records what a publisher sends, and lags as much as a test says.
class RecordingService final : public coreplayer::RtmpService {
public:
    int32_t open(const std::string&, int, const coreplayer::RtmpRouteRequest&) override { return 0; }
    int route(int32_t) override { return kDirect; }
    void send(int32_t id, const RtmpMessageRecord& m) override {
        sent.push_back(std::to_string(id) + ":" + std::to_string(m.streamId) + ":" + std::to_string(m.type) + "@" +
                       std::to_string(m.timestamp));
    }
    int poll(int32_t, std::vector<RtmpMessageRecord>&, std::vector<std::string>&, std::string&) override {
        return kOpen;
    }
    void close(int32_t) override {}
    size_t backlog(int32_t) override { return lag; }
    bool writable(int32_t id, int32_t streamId, int kind) override {
        return std::find(blocked.begin(), blocked.end(), streamId) == blocked.end() &&
               RtmpService::writable(id, streamId, kind);
    }
    std::vector<std::string> sent;
    size_t lag = 0;
    std::vector<int32_t> blocked; // streams whose flows take nothing
};

struct ServiceScope {
    coreplayer::RtmpService* was = coreplayer::rtmpService();
    RecordingService service;
    ServiceScope() { coreplayer::installRtmpService(&service); }
    ~ServiceScope() { coreplayer::installRtmpService(was); }
};

coreplayer::FlvMessage* picture(uint32_t time, bool key = true) {
    coreplayer::FlvMessage* m = coreplayer::FlvMessage::create(4);
    m->setType(9);
    m->setTimestamp(time);
    m->append(key ? "\x12xyz" : "\x22xyz", 4);
    return m;
}

} // namespace

// A direct publisher's subscribers each get the kinds they asked for (bit 1
// sound, bit 2 pictures); data reaches all of them.
TEST(StreamPublisher, EachSubscriberGetsTheKindsItTakes) {
    ServiceScope scope;
    qelmedia::StreamPublisher p;
    p.setTargets(7, {11, 12, 13}, {3, 1, 2}, true);
    p.setPublishing(true);
    p.sendAudio({0x6e, 1, 2}, 40);
    p.sendVideo(picture(40));
    const uint8_t data[] = {2, 0, 1, 'x'};
    p.sendData(18, data, sizeof data);
    std::vector<std::string> notices;
    p.flush(notices);
    std::vector<std::string> kinds;
    for (const std::string& s : scope.service.sent) kinds.push_back(s.substr(0, s.find('@')));
    EXPECT_EQ(kinds, (std::vector<std::string>{"7:11:8", "7:12:8", "7:11:9", "7:13:9", "7:11:18", "7:12:18",
                                               "7:13:18"}));
}

// A server publisher with a buffer time sends from its buffer only while
// the connection keeps up; what waits meanwhile counts as its buffer length
// and goes out in time order once the connection catches up.
TEST(StreamPublisher, TheBufferWaitsWhileTheConnectionLags) {
    ServiceScope scope;
    qelmedia::StreamPublisher p;
    p.setTargets(7, {1}, {3}, false);
    p.setBufferTime(1000);
    p.setPublishing(true);
    scope.service.lag = 1 << 20;
    p.sendVideo(picture(0));
    p.sendAudio({0x6e, 1}, 100);
    p.sendVideo(picture(300));
    std::vector<std::string> notices;
    p.flush(notices);
    EXPECT_TRUE(scope.service.sent.empty());
    EXPECT_EQ(p.bufferedMs(), 300.0);
    scope.service.lag = 0;
    p.flush(notices);
    EXPECT_EQ(scope.service.sent, (std::vector<std::string>{"7:1:9@0", "7:1:8@100", "7:1:9@300"}));
    EXPECT_EQ(p.bufferedMs(), 0.0);
}

// A direct publisher skips the pictures of a subscriber whose flow takes
// nothing more, and of that subscriber only; once the flow takes more again
// the first key frame goes out and ends the hold. Sound is never held, and
// a connection whose backlog passes the limit holds every subscriber.
TEST(StreamPublisher, CongestedSubscribersWaitForAKeyFrame) {
    ServiceScope scope;
    qelmedia::StreamPublisher p;
    p.setTargets(7, {11, 12}, {3, 3}, true);
    p.setPublishing(true);
    std::vector<std::string> notices;
    struct Step {
        std::vector<int32_t> blocked;
        size_t lag;
        uint32_t time;
        bool key;
        std::vector<std::string> sent;
    };
    const Step steps[] = {
        {{}, 0, 0, true, {"7:11:9@0", "7:12:9@0"}},
        {{12}, 0, 40, false, {"7:11:9@40"}},
        {{}, 0, 80, false, {"7:11:9@80"}},    // 12 waits for a key frame
        {{}, 0, 120, true, {"7:11:9@120", "7:12:9@120"}},
        {{}, 0, 160, false, {"7:11:9@160", "7:12:9@160"}},
        {{}, 1 << 20, 200, false, {}},        // the whole connection lags
        {{}, 0, 240, false, {}},
        {{}, 0, 280, true, {"7:11:9@280", "7:12:9@280"}},
    };
    for (const Step& step : steps) {
        scope.service.blocked = step.blocked;
        scope.service.lag = step.lag;
        scope.service.sent.clear();
        p.sendVideo(picture(step.time, step.key));
        p.flush(notices);
        EXPECT_EQ(scope.service.sent, step.sent) << "picture at " << step.time;
    }
    scope.service.blocked = {11, 12};
    scope.service.sent.clear();
    p.sendAudio({0x6e, 1}, 300);
    p.flush(notices);
    EXPECT_EQ(scope.service.sent, (std::vector<std::string>{"7:11:8@300", "7:12:8@300"}));
}

// A server stream publishes before the server has given it its id (content
// sends its metadata right after publish): what it sends waits and goes, in
// order, once the stream has its target; stopping drops what waits.
TEST(StreamPublisher, WhatComesBeforeTheStreamIdWaitsForIt) {
    ServiceScope scope;
    qelmedia::StreamPublisher p;
    p.setPublishing(true);
    const uint8_t data[] = {2, 0, 1, 'x'};
    p.sendData(18, data, sizeof data);
    p.sendVideo(picture(40));
    p.sendAudio({0x6e, 1}, 50);
    std::vector<std::string> notices;
    p.flush(notices);
    EXPECT_TRUE(scope.service.sent.empty());
    p.setTargets(7, {1}, {3}, false);
    p.flush(notices);
    std::vector<std::string> kinds;
    for (const std::string& s : scope.service.sent) kinds.push_back(s.substr(0, s.find('@')));
    EXPECT_EQ(kinds, (std::vector<std::string>{"7:1:18", "7:1:9", "7:1:8"}));

    qelmedia::StreamPublisher q;
    q.setPublishing(true);
    q.sendVideo(picture(0));
    q.setPublishing(false);
    q.setPublishing(true);
    q.setTargets(7, {2}, {3}, false);
    scope.service.sent.clear();
    q.flush(notices);
    EXPECT_TRUE(scope.service.sent.empty());
}

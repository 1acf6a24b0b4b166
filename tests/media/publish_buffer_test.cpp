// The publish clock and the publish buffer of a publishing stream.
#include "media/StreamPublisher.h"

#include <gtest/gtest.h>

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

// FLV tags from whole files and from pieces, and the stream engine's seeking
// and notices over a file it is fed.
#include "media/FlvReader.h"
#include "media/NetStreamEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qelmedia;
using coreplayer::NetStreamReport;

namespace {

// An FLV file: header (with `extra` bytes after it), then the tags.
struct FlvWriter {
    std::vector<uint8_t> bytes;
    explicit FlvWriter(uint8_t flags = 5, int extra = 0) {
        const uint32_t offset = 9 + uint32_t(extra);
        bytes = {'F', 'L', 'V', 1, flags, uint8_t(offset >> 24), uint8_t(offset >> 16), uint8_t(offset >> 8),
                 uint8_t(offset)};
        bytes.insert(bytes.end(), size_t(extra), 0xAA);
        bytes.insert(bytes.end(), 4, 0);
    }
    void tag(uint8_t type, uint32_t time, std::vector<uint8_t> data) {
        const uint32_t n = uint32_t(data.size());
        const uint8_t h[11] = {type, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), uint8_t(time >> 16),
                               uint8_t(time >> 8), uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
        bytes.insert(bytes.end(), h, h + 11);
        bytes.insert(bytes.end(), data.begin(), data.end());
        // A previous-tag size that is wrong on purpose: readers skip it.
        bytes.insert(bytes.end(), {0xde, 0xad, 0xbe, 0xef});
    }
};

FlvWriter sampleFile() {
    FlvWriter w(5, 3);
    w.tag(18, 0, {2, 0, 10, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 5});
    w.tag(8, 0, {0x2f, 1, 2, 3});
    w.tag(9, 0, {0x12, 9, 9});
    w.tag(8, 0, {}); // an empty audio tag: a time mark
    w.tag(9, 40, {0x22, 7});
    w.tag(9, 0x01000010, {0x12, 1}); // the extension byte holds bit 24
    return w;
}

std::vector<FlvTag> parseInPieces(const std::vector<uint8_t>& file, const std::vector<size_t>& pattern) {
    FlvStreamParser p;
    p.reset(true);
    std::vector<FlvTag> tags;
    size_t at = 0, i = 0;
    while (at < file.size()) {
        const size_t n = std::min(pattern[i++ % pattern.size()], file.size() - at);
        p.push(file.data() + at, n);
        at += n;
        FlvTag t;
        while (p.next(t) == FlvRead::kOk)
            tags.push_back(t);
    }
    return tags;
}

TEST(FlvStreamParser, AnyPiecesGiveTheTagsOfTheWholeFile) {
    const std::vector<uint8_t> file = sampleFile().bytes;
    const std::vector<FlvTag> whole = parseInPieces(file, {file.size()});
    ASSERT_EQ(whole.size(), 6u);
    EXPECT_EQ(whole[0].type, 18);
    EXPECT_EQ(whole[0].position, 16u); // after the header, its 3 extra bytes and the first size
    EXPECT_TRUE(whole[3].data.empty());
    EXPECT_EQ(whole[5].timestamp, 0x01000010u);
    for (const std::vector<size_t>& pattern :
         std::vector<std::vector<size_t>>{{1}, {2}, {3, 1, 7}, {11}, {15}, {4096}}) {
        const std::vector<FlvTag> pieces = parseInPieces(file, pattern);
        ASSERT_EQ(pieces.size(), whole.size()) << "pattern " << pattern[0];
        for (size_t i = 0; i < whole.size(); i++) {
            EXPECT_EQ(pieces[i].type, whole[i].type);
            EXPECT_EQ(pieces[i].timestamp, whole[i].timestamp);
            EXPECT_EQ(pieces[i].position, whole[i].position);
            EXPECT_EQ(pieces[i].data, whole[i].data);
        }
    }
}

TEST(FlvStreamParser, DataThatIsNotFlvFailsUntilReset) {
    FlvStreamParser p;
    p.reset(true);
    const std::string text = "<html>a page</html>";
    p.push(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    FlvTag t;
    EXPECT_EQ(p.next(t), FlvRead::kBad);
    EXPECT_TRUE(p.failed());
    const std::vector<uint8_t> file = sampleFile().bytes;
    p.push(file.data(), file.size());
    EXPECT_EQ(p.next(t), FlvRead::kBad);
    p.reset(true);
    p.push(file.data(), file.size());
    EXPECT_EQ(p.next(t), FlvRead::kOk);
}

TEST(FlvTag, PresentationTimeAddsTheCompositionOffsetOfAvcOnly) {
    struct Case {
        uint8_t type;
        std::vector<uint8_t> data;
        uint32_t want;
    } cases[] = {
        {9, {0x17, 1, 0xff, 0xff, 0xff}, 999}, // -1
        {9, {0x27, 1, 0x00, 0x00, 0x28}, 1040},
        {9, {0x27, 1, 0x00}, 1000},            // too short for an offset
        {9, {0x12, 0, 0x00, 0x00, 0x28}, 1000}, // Sorenson
        {8, {0xaf, 1, 0x00, 0x00, 0x28}, 1000},
    };
    for (const Case& c : cases) {
        FlvTag t;
        t.type = c.type;
        t.timestamp = 1000;
        t.data = c.data;
        EXPECT_EQ(t.presentationTime(), c.want);
    }
}

// A video-only file: key frames every second, inter frames between, to
// 2900 ms.
std::vector<uint8_t> videoFile() {
    FlvWriter w(1);
    for (uint32_t t = 0; t < 3000; t += 100)
        w.tag(9, t, {uint8_t(t % 1000 == 0 ? 0x12 : 0x22), 0, 0});
    return w.bytes;
}

std::vector<std::string> codes(const std::vector<NetStreamReport>& reports) {
    std::vector<std::string> out;
    for (const NetStreamReport& r : reports)
        if (r.kind != NetStreamReport::kFramePresented)
            out.push_back(r.code + (r.details.empty() ? "" : " " + r.details));
    return out;
}

struct EngineFixture : ::testing::Test {
    NetStreamEngine engine;
    int32_t id = 0;
    double now = 0;
    std::vector<std::string> ticks(int n) {
        std::vector<NetStreamReport> out;
        for (int i = 0; i < n; i++) {
            now += 20;
            engine.tick(id, now, out);
            engine.endFrame(id);
        }
        return codes(out);
    }
    void SetUp() override {
        id = engine.create(13);
        engine.play(id, coreplayer::NetStreamService::kPlayFile);
        const std::vector<uint8_t> file = videoFile();
        engine.feed(id, file.data(), file.size(), double(file.size()));
        engine.end(id, false);
    }
};

TEST_F(EngineFixture, ASeekStartsAtTheKeyFrameAtOrAfterItsTarget) {
    EXPECT_EQ(ticks(10), (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Buffer.Full"}));
    struct Case {
        double target;
        double want;
    } cases[] = {{1500, 2000}, {1000, 1000}, {0, 0}, {1999, 2000}};
    for (const Case& c : cases) {
        std::vector<NetStreamReport> now;
        engine.seek(id, c.target, now);
        EXPECT_EQ(codes(now), std::vector<std::string>{"NetStream.SeekStart.Notify"});
        const std::vector<std::string> after = ticks(1);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0], "NetStream.Seek.Notify");
        EXPECT_EQ(engine.figures(id).timeMs, c.want) << c.target;
    }
}

TEST_F(EngineFixture, SeeksPastTheLastKeyFrameOrNegativeOrTooManyAreRefused) {
    ticks(3);
    std::vector<NetStreamReport> now;
    engine.seek(id, 2500, now);
    EXPECT_EQ(ticks(1), std::vector<std::string>{"NetStream.Seek.InvalidTime 2"});
    now.clear();
    engine.seek(id, -1, now);
    EXPECT_EQ(codes(now), std::vector<std::string>{"NetStream.Seek.Failed"});
    now.clear();
    for (int i = 0; i < 11; i++)
        engine.seek(id, 1000, now);
    std::vector<std::string> got = codes(now);
    EXPECT_EQ(got.size(), 11u);
    EXPECT_EQ(got.back(), "NetStream.Seek.Failed");
    ticks(1);
    now.clear();
    engine.seek(id, 1000, now);
    EXPECT_EQ(codes(now), std::vector<std::string>{"NetStream.SeekStart.Notify"});
}

TEST_F(EngineFixture, APlayedOutFileStopsThenReportsTheEmptyBuffer) {
    const std::vector<std::string> got = ticks(250);
    EXPECT_EQ(got, (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                                             "NetStream.Play.Stop", "NetStream.Buffer.Empty"}));
    EXPECT_NEAR(engine.figures(id).timeMs, 2900, 40);
}

} // namespace

namespace {

// Pictures one pixel wide whose height is the frame's first payload byte
// after the FLV header byte: the feed shows which frame was decoded last.
struct MarkDecoder final : coreplayer::VideoFrameDecoder {
    coreplayer::VideoPicture p;
    std::string error;
    int32_t codecId() const override { return coreplayer::kVideoCodecSorenson; }
    coreplayer::VideoDecodeResult decode(const uint8_t* data, size_t length) override {
        if (length < 1)
            return coreplayer::VideoDecodeResult::kBadData;
        p.width = 1;
        p.height = data[0];
        p.pixels.assign(size_t(p.height), 0xff000000u);
        decoded.push_back(data[0]);
        return coreplayer::VideoDecodeResult::kDecoded;
    }
    bool isKeyFrame(const uint8_t*, size_t) const override { return false; }
    const coreplayer::VideoPicture& picture() const override { return p; }
    const std::string& lastError() const override { return error; }
    std::string describe() const override { return std::string(); }
    static inline std::vector<int> decoded;
};

struct MarkFactory final : coreplayer::VideoDecoderFactory {
    std::unique_ptr<coreplayer::VideoFrameDecoder> create(int32_t codec) override {
        if (codec != coreplayer::kVideoCodecSorenson)
            return nullptr;
        return std::make_unique<MarkDecoder>();
    }
};

TEST(NetStreamEnginePictures, DuePicturesReachTheFeedAndALateStreamSkipsToItsLastKeyFrame) {
    MarkFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    MarkDecoder::decoded.clear();
    // Frames every 100 ms, key frames at 0, 500 and 1000 ms; frame n is
    // marked n + 1.
    FlvWriter w(1);
    for (uint32_t n = 0; n < 15; n++)
        w.tag(9, n * 100, {uint8_t(n % 5 == 0 ? 0x12 : 0x22), uint8_t(n + 1)});
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.setBufferTime(id, 0);
    engine.play(id, coreplayer::NetStreamService::kPlayFile);
    engine.feed(id, w.bytes.data(), w.bytes.size(), double(w.bytes.size()));
    engine.end(id, false);
    std::shared_ptr<coreplayer::VideoFeed> feed = engine.videoFeed(id);
    std::vector<coreplayer::NetStreamReport> out;
    // The first ticks buffer and show the first frame; then one tick far
    // later: frames 2 to 5 are skipped for the key frame at 500 ms.
    double now = 0;
    for (int i = 0; i < 3; i++)
        engine.tick(id, now += 10, out);
    ASSERT_EQ(feed->picture().height, 1);
    const double started = now;
    engine.tick(id, now = started + 620, out);
    EXPECT_EQ(feed->picture().height, 7);
    // The pictures within 100 ms of their time are decoded ahead, on the
    // stream's decoding thread: frame 2 with the first, frame 8 with 7.
    EXPECT_EQ(MarkDecoder::decoded, (std::vector<int>{1, 2, 6, 7, 8}));
    // A closed stream leaves its last picture to the video that shows it.
    engine.close(id);
    EXPECT_EQ(feed->picture().height, 7);
    coreplayer::setVideoDecoderFactory(nullptr);
}

// A server stream played with a buffer time of 0 keeps no buffer: nothing
// fills before the first picture, which shows at once; a picture older than
// the last waiting one starts a new segment (what waits goes, the clock
// takes the new time); running dry buffers nothing and reports nothing. With
// a buffer time the buffer is not full with the first picture.
TEST(NetStreamEnginePictures, AServerStreamWithoutABufferTimeShowsEachPictureWhenItComes) {
    MarkFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    MarkDecoder::decoded.clear();
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.setBufferTime(id, 0);
    engine.play(id, coreplayer::NetStreamService::kPlayServer);
    std::shared_ptr<coreplayer::VideoFeed> feed = engine.videoFeed(id);
    std::vector<coreplayer::NetStreamReport> out;
    double now = 0;
    for (int i = 0; i < 3; i++)
        engine.tick(id, now += 20, out);
    EXPECT_TRUE(codes(out).empty());
    const uint8_t first[] = {0x12, 1}, second[] = {0x22, 2}, third[] = {0x22, 3}, fourth[] = {0x22, 4},
                  fifth[] = {0x12, 5};
    engine.pushMessage(id, 9, 1000, first, 2);
    engine.tick(id, now += 20, out);
    EXPECT_EQ(feed->picture().height, 1);
    for (int i = 0; i < 5; i++) // notices go out at most every 100 ms
        engine.tick(id, now += 20, out);
    EXPECT_EQ(codes(out), (std::vector<std::string>{"NetStream.Video.DimensionChange", "NetStream.Buffer.Full"}));
    engine.pushMessage(id, 9, 1100, second, 2);
    engine.tick(id, now += 100, out);
    EXPECT_EQ(feed->picture().height, 2);
    // 3 and 4 still wait when 5 comes with an earlier time.
    engine.pushMessage(id, 9, 1300, third, 2);
    engine.pushMessage(id, 9, 1400, fourth, 2);
    engine.pushMessage(id, 9, 100, fifth, 2);
    engine.tick(id, now += 20, out);
    EXPECT_EQ(feed->picture().height, 5);
    EXPECT_EQ(MarkDecoder::decoded, (std::vector<int>{1, 2, 5}));
    EXPECT_LT(engine.figures(id).timeMs, 200);
    // Ten seconds without a message: no buffering, no notice.
    out.clear();
    for (int i = 0; i < 100; i++)
        engine.tick(id, now += 100, out);
    EXPECT_TRUE(codes(out).empty()) << codes(out).front();
    EXPECT_EQ(engine.figures(id).bufferTimeMs, 0);
    engine.close(id);

    const int32_t buffered = engine.create(13);
    engine.setBufferTime(buffered, 1000);
    engine.play(buffered, coreplayer::NetStreamService::kPlayServer);
    out.clear();
    engine.pushMessage(buffered, 9, 1000, first, 2);
    for (int i = 0; i < 10; i++)
        engine.tick(buffered, now += 20, out);
    // The first picture shows while the buffer fills; no buffer notice yet.
    EXPECT_EQ(codes(out), (std::vector<std::string>{"NetStream.Video.DimensionChange"}));
    engine.close(buffered);
    coreplayer::setVideoDecoderFactory(nullptr);
}

// Without a buffer, the disposable pictures that are due together with a
// later one are skipped (the last one due is still shown); with a buffer
// time they all show.
TEST(NetStreamEnginePictures, AServerStreamWithoutABufferSkipsDisposablePicturesDueTogether) {
    MarkFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    for (const double bufferMs : {0.0, 100.0}) {
        MarkDecoder::decoded.clear();
        NetStreamEngine engine;
        const int32_t id = engine.create(13);
        engine.setBufferTime(id, bufferMs);
        engine.play(id, coreplayer::NetStreamService::kPlayServer);
        std::vector<coreplayer::NetStreamReport> out;
        double now = 0;
        const uint8_t frames[][2] = {{0x12, 1}, {0x32, 2}, {0x22, 3}, {0x32, 4}, {0x32, 5}, {0x22, 6}};
        for (uint32_t i = 0; i < 6; i++)
            engine.pushMessage(id, 9, 1000 + 40 * i, frames[i], 2);
        engine.tick(id, now += 20, out);
        engine.tick(id, now += 150, out); // 1000 to 1150 due: 2 to 4 together
        engine.tick(id, now += 200, out);
        if (bufferMs == 0) {
            EXPECT_EQ(MarkDecoder::decoded, (std::vector<int>{1, 3, 4, 6}));
            EXPECT_EQ(engine.figures(id).droppedFrames, 2);
        } else {
            EXPECT_EQ(MarkDecoder::decoded, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        }
        engine.close(id);
    }
    coreplayer::setVideoDecoderFactory(nullptr);
}

// A seek inside what a server play buffers starts the pictures again from
// the last key frame at or before the target and the clock at the target; a
// target outside the buffer is not served. A switch point holds the play
// there until the server's switch.
TEST(NetStreamEnginePictures, AServerPlaySeeksInsideItsBufferAndHoldsAtASwitchPoint) {
    MarkFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    MarkDecoder::decoded.clear();
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.setBufferTime(id, 500);
    engine.play(id, coreplayer::NetStreamService::kPlayServer);
    for (uint32_t n = 0; n < 30; n++) {
        const uint8_t frame[] = {uint8_t(n % 5 == 0 ? 0x12 : 0x22), uint8_t(n + 1)};
        engine.pushMessage(id, 9, n * 100, frame, 2);
    }
    std::vector<coreplayer::NetStreamReport> out;
    double now = 0;
    for (int i = 0; i < 3; i++)
        engine.tick(id, now += 10, out);
    // The first picture, and the next one decoded ahead of its time.
    ASSERT_EQ(MarkDecoder::decoded, (std::vector<int>{1, 2}));
    EXPECT_FALSE(engine.seekInBuffer(id, 5000));
    EXPECT_FALSE(engine.seekInBuffer(id, 2900)); // the latest message is not inside
    ASSERT_TRUE(engine.seekInBuffer(id, 1720));
    EXPECT_EQ(engine.figures(id).timeMs, 1720);
    out.clear();
    for (int i = 0; i < 10; i++)
        engine.tick(id, now += 10, out);
    // Key frame 16 at 1500 ms, then 17 and 18 up to 1720 ms (skipped to at once).
    EXPECT_EQ(MarkDecoder::decoded.front(), 1);
    EXPECT_EQ(MarkDecoder::decoded[2], 16);
    std::vector<std::string> seen = codes(out);
    // The first picture's size is told too; the seek's notices are looked at.
    std::erase(seen, "NetStream.Video.DimensionChange");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "NetStream.Seek.Notify");
    EXPECT_EQ(seen[1], "NetStream.Play.Start");
    const auto notify = std::find_if(out.begin(), out.end(), [](const coreplayer::NetStreamReport& r) {
        return r.code == "NetStream.Seek.Notify";
    });
    ASSERT_NE(notify, out.end());
    EXPECT_EQ(notify->description, "Seeking 1720;client-inBufferSeek");
    // Held at 2000 ms until the switch comes.
    engine.setFeedHorizon(id, 2000);
    for (int i = 0; i < 20; i++)
        engine.tick(id, now += 100, out);
    EXPECT_EQ(MarkDecoder::decoded.back(), 21);
    engine.cutAt(id, 2500, false);
    for (int i = 0; i < 5; i++)
        engine.tick(id, now += 100, out);
    EXPECT_EQ(MarkDecoder::decoded.back(), 25);
    engine.close(id);
    coreplayer::setVideoDecoderFactory(nullptr);
}

// A server that sends far ahead of the clock (here: stamps an hour ahead)
// fills a stream's buffer only up to its limit of 64 MiB.
TEST(NetStreamEnginePictures, AServerFillsAStreamOnlyUpToItsLimit) {
    NetStreamEngine engine;
    const int32_t id = engine.create(13);
    engine.setBufferTime(id, 1000);
    engine.play(id, coreplayer::NetStreamService::kPlayServer);
    std::vector<uint8_t> picture(1 << 20, 0);
    picture[0] = 0x12;
    std::vector<coreplayer::NetStreamReport> out;
    for (uint32_t i = 0; i < 120; i++) {
        engine.pushMessage(id, 9, 3600000 + i * 40, picture.data(), picture.size());
        engine.tick(id, 20.0 * i, out);
    }
    const double held = engine.figures(id).videoBufferBytes;
    EXPECT_LE(held, double(64 << 20));
    EXPECT_GT(held, 0.0);
    engine.close(id);
}

} // namespace

// A live server play without sound that holds more than its bufferTimeMax
// runs its clock faster, one millisecond every 16 while it is past it by
// more than twice the room between bufferTime and bufferTimeMax; a recorded
// one, or one without a bufferTimeMax, plays at speed.
TEST(NetStreamEnginePictures, ALiveServerPlayWithoutSoundCatchesUpARecordedOneDoesNot) {
    MarkFactory factory;
    coreplayer::setVideoDecoderFactory(&factory);
    struct Case {
        bool recorded;
        double bufferTimeMax;
        double gained;
    };
    for (const Case c : {Case{false, 1000, 62}, Case{true, 1000, 0}, Case{false, 0, 0}}) {
        NetStreamEngine engine;
        const int32_t id = engine.create(13);
        engine.setBufferTime(id, 2000);
        engine.setBufferTimeMax(id, c.bufferTimeMax);
        engine.setRecorded(id, c.recorded);
        engine.play(id, coreplayer::NetStreamService::kPlayServer);
        for (uint32_t n = 0; n <= 40; n++) {
            const uint8_t frame[] = {uint8_t(n % 10 == 0 ? 0x12 : 0x22), uint8_t(n + 1)};
            engine.pushMessage(id, 9, n * 100, frame, 2);
        }
        std::vector<coreplayer::NetStreamReport> out;
        double now = 0;
        for (int i = 0; i < 5; i++)
            engine.tick(id, now += 10, out);
        const double from = engine.figures(id).timeMs;
        for (int i = 0; i < 100; i++)
            engine.tick(id, now += 10, out);
        EXPECT_NEAR(engine.figures(id).timeMs - from, 1000 + c.gained, 1.5)
            << c.recorded << " " << c.bufferTimeMax;
        engine.close(id);
    }
    coreplayer::setVideoDecoderFactory(nullptr);
}

// A preload reads the data messages ahead of the first sound or picture
// past 0 ms and tells its end with an empty data message; media and AMF3
// data are skipped, no notice is told, the clock does not move. The end
// waits for the tag that makes it (a file fed in two halves) or for the end
// of a file of data alone; a file that is no FLV is not found.
TEST(NetStreamEnginePreload, DataAheadOfTheMediaThenTheEndMark) {
    FlvWriter early;
    early.tag(18, 0, {'a'});
    early.tag(8, 0, {0x2f, 1});
    early.tag(15, 0, {0, 'x'});
    early.tag(9, 0, {0x12, 0});
    early.tag(18, 0, {'b'});
    early.tag(8, 40, {0x2f, 2});
    early.tag(18, 60, {'c'});
    FlvWriter dataOnly;
    dataOnly.tag(18, 0, {'a'});
    dataOnly.tag(18, 500, {'b'});
    const std::vector<uint8_t> notFlv(40, 'z');
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::string> want; // data bodies, "<end>", or status codes
    } cases[] = {
        {"media past 0 ends it", early.bytes, {"a", "b", "<end>"}},
        {"data alone ends at the end", dataOnly.bytes, {"a", "b", "<end>"}},
        {"no FLV", notFlv, {"NetStream.Play.StreamNotFound"}},
    };
    for (const Case& c : cases) {
        NetStreamEngine engine;
        const int32_t id = engine.create(13);
        engine.play(id, coreplayer::NetStreamService::kPlayPreload);
        std::vector<NetStreamReport> out;
        double now = 0;
        auto tick = [&] {
            now += 20;
            engine.tick(id, now, out);
            engine.endFrame(id);
        };
        // The first half alone: what it holds, and no end yet.
        const size_t half = c.file.size() / 2;
        engine.feed(id, c.file.data(), half, double(c.file.size()));
        tick();
        const size_t firstHalf = out.size();
        for (const NetStreamReport& r : out)
            EXPECT_FALSE(r.kind == NetStreamReport::kData && r.payload.empty()) << c.name;
        engine.feed(id, c.file.data() + half, c.file.size() - half, double(c.file.size()));
        engine.end(id, false);
        for (int i = 0; i < 5; i++)
            tick();
        std::vector<std::string> got;
        for (const NetStreamReport& r : out)
            got.push_back(r.kind == NetStreamReport::kData ? (r.payload.empty() ? "<end>" : r.payload) : r.code);
        EXPECT_EQ(got, c.want) << c.name << " (" << firstHalf << " in the first half)";
        EXPECT_EQ(engine.figures(id).timeMs, 0) << c.name;
        // Over: nothing more comes of it.
        out.clear();
        tick();
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

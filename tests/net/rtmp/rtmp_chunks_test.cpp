// The RTMP byte engine: the AMF byte stream, the chunk writer's headers and
// handshake, the reader's framing and limits, and the control plane.
#include "net/rtmp/AmfByteStream.h"
#include "net/rtmp/RtmpChunkStream.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace coreplayer;

namespace {

// Renders bytes as uppercase pairs with single spaces between them and none at the end, so a test
// can compare wire bytes with a literal: {0x00, 0xBF} gives "00 BF".
std::string hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (i)
            s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Fills the payload with a ramp from fill that wraps at 256, so a lost, repeated or shifted byte
// shows up at a known offset. With the default fill, byte 199 is 85 + 199 = 284, stored as 28. The
// caller owns the message until it is handed on or released.
FlvMessage* message(uint8_t type, uint32_t size, uint32_t timestamp, uint32_t streamId, uint8_t fill = 0x55) {
    FlvMessage* m = FlvMessage::create(size);
    m->setType(type);
    m->setDataSize(size);
    m->setTimestamp(timestamp);
    m->setStreamId(streamId);
    for (uint32_t i = 0; i < size; i++)
        m->data()[i] = uint8_t(fill + i);
    return m;
}

// A writer on a byte string, past its handshake, with one queue stream.
struct WriterRig {
    uint32_t now = 0;
    // This lambda, the sink and the source capture this, so a rig must stay at the address where
    // it was built; a copy or move would leave them pointing at the old one.
    RtmpWriter writer{[this] { return now; }};
    std::vector<uint8_t> out;
    std::deque<FlvMessage*> queue;
    RtmpChunkStream* stream = new RtmpChunkStream();
    // The most bytes the sink takes in one call. The default is far above any write made here; a
    // smaller value makes the sink report a partial write.
    int32_t accept = 1 << 30;

    explicit WriterRig(int weight = 10) {
        writer.setSink([this](const uint8_t* b, int32_t n) {
            n = std::min(n, accept);
            out.insert(out.end(), b, b + n);
            return n;
        });
        // Popping passes ownership on: the message goes to the writer and comes back from step()
        // when it is finished. A null return means there is nothing to send now, and a later push
        // is still picked up.
        stream->source = [this]() -> FlvMessage* {
            if (queue.empty())
                return nullptr;
            FlvMessage* m = queue.front();
            queue.pop_front();
            return m;
        };
        writer.addChunkStream(stream, weight, nullptr);
        bool wrote;
        writer.step(wrote); // C0, C1
        std::vector<uint8_t> s1(1536, 7);
        // Hands the writer S1 directly, in place of a reader. Without this event the next step
        // would write nothing, and the handshake would never finish.
        writer.handleReaderEvent(RtmpReader::kS1Complete, nullptr, s1.data(), 0);
        writer.step(wrote); // C2
        // Drops the handshake bytes so that offset 0 of out is the first chunk header in the
        // tests.
        out.clear();
    }
    // Only messages that were never pulled are still in the queue; the rest have passed to the
    // writer.
    ~WriterRig() {
        for (FlvMessage* m : queue)
            FlvMessage::release(m);
    }
    // Steps until nothing more goes out; returns the finished messages.
    int drain() {
        // A step has three outcomes: a message means its last chunk went out, null with wrote set
        // means there is more to do, and null without wrote means the writer is idle or blocked.
        // The step cap ends the loop even if a source never runs dry.
        int finished = 0;
        for (int i = 0; i < 100000; i++) {
            bool wrote;
            FlvMessage* m = writer.step(wrote);
            if (m) {
                finished++;
                FlvMessage::release(m);
            } else if (!wrote) {
                break;
            }
        }
        return finished;
    }
};

// A reader fed from a byte string that begins with S0, S1 and S2.
struct ReaderRig {
    uint32_t now = 0;
    RtmpReader reader{[this] { return now; }};
    std::vector<uint8_t> in;
    // Read position in the input. Bytes are only ever appended to the input, so a test can feed
    // more after a read and the reader carries on from here.
    size_t at = 0;
    std::vector<int> events;
    // With handshake set, the input starts with 1 + 1536 + 1536 = 3073 bytes: version 3, then
    // zeroed S1 and S2. Pass false to supply the version byte yourself.
    explicit ReaderRig(bool handshake = true) {
        if (handshake) {
            in.push_back(3);
            in.insert(in.end(), 3072, 0);
        }
        reader.setSource([this](uint8_t* b, int32_t max, bool& more) {
            int32_t n = int32_t(std::min<size_t>(size_t(max), in.size() - at));
            std::copy(in.begin() + long(at), in.begin() + long(at) + n, b);
            at += size_t(n);
            // Clearing more tells the reader that the input has run dry, so readMessage can return
            // null with a message half read instead of asking again.
            if (at == in.size())
                more = false;
            return n;
        });
        reader.setEventCallback([this](int e, FlvMessage* m, const uint8_t*, uint32_t) {
            events.push_back(e);
            // The message that comes with this event belongs to the callback, so it is released
            // here; the event number stays in events for the tests.
            if (e == RtmpReader::kAckDue)
                FlvMessage::release(m);
            return e != RtmpReader::kPeerVersion || true;
        });
    }
    void feed(const std::vector<uint8_t>& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }
    // Collects messages until the reader returns null and passes them to the caller, who must
    // release them. Since more starts as true on each call, bytes fed after an earlier call are
    // read.
    std::vector<FlvMessage*> readAll() {
        std::vector<FlvMessage*> got;
        bool more = true;
        while (FlvMessage* m = reader.readMessage(more))
            got.push_back(m);
        return got;
    }
};

} // namespace

TEST(AmfByteStream, GrowsReadsShortAndFramesChunks) {
    AmfByteStream w;
    std::vector<int32_t> sizes;
    for (int i = 0; i < 196608; i++) {
        w.writeU8(uint32_t(i));
        if (sizes.empty() || sizes.back() != w.size())
            sizes.push_back(w.size());
    }
    // Capacity doubles from 256 up to 65536 and then grows by 65536 at a time, hence 196608 and
    // not 262144 at the end. The last write fills the buffer exactly, so growth must not come
    // early.
    EXPECT_EQ(sizes, (std::vector<int32_t>{256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 196608}));

    AmfByteStream s;
    s.writeString("", 2);
    // The second argument is the width of the length prefix. A width of 5 must write nothing at
    // all: the position stays at 2.
    s.writeString("abc", 5);
    EXPECT_EQ(hex(s.buffer(), size_t(s.position())), "00 00");

    const uint8_t three[] = {1, 2, 3};
    AmfByteStream r(three, 3);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_TRUE(r.error());
    // A short read still advances by the full width, here to 4 in a 3-byte buffer. The position
    // can therefore lie past the end, and error() is what tells a good read from a bad one.
    EXPECT_EQ(r.position(), 4);

    const uint8_t longer[] = {0, 9, 'a', 'b'};
    AmfByteStream r2(longer, 4);
    // The prefix promises 9 bytes but 2 remain. The result is empty rather than cut short, and the
    // next read gives 0.
    EXPECT_EQ(r2.readString(2), "");
    EXPECT_TRUE(r2.error());
    EXPECT_EQ(r2.readU8(), 0u);

    AmfByteStream c;
    c.beginChunk(2, true);
    for (int i = 0; i < 10; i++)
        c.writeU8(0xEE);
    c.endChunk();
    // The first two bytes hold type and short length: 2 << 6 = 0x80, plus 0x3F in the low six bits
    // to say that a four-byte length follows. 10 would fit in six bits, but passing true selects
    // the long form. endChunk() fills in the length, which beginChunk() cannot know.
    EXPECT_EQ(hex(c.buffer(), 6), "00 BF 00 00 00 0A");
    AmfByteStream back(c.buffer(), c.position());
    int32_t length = 0;
    EXPECT_EQ(back.readChunkHeader(length), 2);
    EXPECT_EQ(length, 10);
    AmfByteStream one(three, 1);
    EXPECT_EQ(one.readChunkHeader(length), -1);
}

TEST(RtmpWriter, HandshakeC1StartsWithTimeAndFiller) {
    RtmpWriter writer([] { return 0u; });
    std::vector<uint8_t> out;
    writer.setSink([&](const uint8_t* b, int32_t n) {
        out.insert(out.end(), b, b + n);
        return n;
    });
    bool wrote;
    writer.step(wrote);
    // One version byte and the 1536 bytes of C1.
    ASSERT_EQ(out.size(), 1537u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(hex(out.data() + 1, 16), "00 00 00 00 00 00 00 00 01 00 76 00 EF 00 3C 00");
    // C2 waits for S1 and echoes it with the receive time in bytes 4-7.
    writer.step(wrote);
    EXPECT_FALSE(wrote);
    std::vector<uint8_t> s1(1536, 9);
    writer.handleReaderEvent(RtmpReader::kS1Complete, nullptr, s1.data(), 0x01020304);
    writer.step(wrote);
    ASSERT_EQ(out.size(), 1537u + 1536u);
    // Bytes 0-3 are still the peer's 09s; only bytes 4-7 are replaced, high byte first.
    EXPECT_EQ(hex(out.data() + 1537, 8), "09 09 09 09 01 02 03 04");
    // The writer counts its side as done once C2 is out; it has been given no S2 here.
    EXPECT_TRUE(writer.handshakeDone());
}

TEST(RtmpWriter, BasicHeadersAndHeaderFormats) {
    // Chunk stream ids in one, two and three bytes.
    struct Case {
        int32_t id;
        const char* header;
    } cases[] = {{2, "02"}, {64, "00 00"}, {319, "00 FF"}, {320, "01 00 01"}};
    for (const Case& c : cases) {
        WriterRig rig;
        // Streams below the wanted id take the ids up to it.
        std::vector<RtmpChunkStream*> fillers;
        // The rig's own stream already holds id 3, so the first filler gets 4 and the last one
        // gets the wanted id.
        for (int32_t id = 4; id <= c.id; id++) {
            auto* f = new RtmpChunkStream();
            rig.writer.addChunkStream(f, 1, nullptr);
            fillers.push_back(f);
        }
        RtmpChunkStream* target = c.id == 2 ? nullptr : (fillers.empty() ? rig.stream : fillers.back());
        if (c.id == 2) {
            // Id 2 carries the control messages and cannot be added as a stream, so a queued
            // control message brings out its header.
            rig.writer.queueSetChunkSize(4096);
        } else {
            // Yields one message and then null; without the flag the drain would go on until its
            // step cap or a block.
            target->source = [done = false]() mutable -> FlvMessage* {
                if (done)
                    return nullptr;
                done = true;
                return message(20, 1, 0, 0);
            };
            rig.stream->source = [] { return nullptr; };
        }
        rig.drain();
        ASSERT_FALSE(rig.out.empty());
        size_t n = c.id == 2 ? 1 : c.id < 320 ? 2 : 3;
        std::string got = hex(rig.out.data(), n);
        // Format 0 bits are clear: the id bytes are the whole basic header.
        EXPECT_EQ(got, c.header) << c.id;
    }

    WriterRig rig;
    rig.queue.push_back(message(20, 10, 100, 1));
    rig.queue.push_back(message(20, 10, 250, 1)); // delta 150: format 2
    rig.queue.push_back(message(20, 10, 400, 1)); // same delta: format 3
    rig.queue.push_back(message(18, 4, 450, 1));  // other type: format 1
    rig.queue.push_back(message(18, 4, 500, 2));  // other stream id: format 0
    EXPECT_EQ(rig.drain(), 5);
    // Format 0 is 12 bytes: basic header, 24-bit timestamp (100 = 0x64), length 10, type 20 =
    // 0x14, then the stream id, low byte first.
    EXPECT_EQ(hex(rig.out.data(), 12), "03 00 00 64 00 00 0A 14 01 00 00 00");
    size_t at = 12 + 10;
    // The top two bits are the format and the low six the chunk stream id: 2 << 6 | 3 = 0x83. The
    // field now holds the delta, 250 - 100 = 150 = 0x96.
    EXPECT_EQ(hex(rig.out.data() + at, 4), "83 00 00 96");
    at += 4 + 10;
    EXPECT_EQ(hex(rig.out.data() + at, 1), "C3");
    at += 1 + 10;
    EXPECT_EQ(hex(rig.out.data() + at, 8), "43 00 00 32 00 00 04 12");
    at += 8 + 4;
    // A new message stream id needs the full header, so the timestamp is absolute again: 500 =
    // 0x1F4, not the delta of 50.
    EXPECT_EQ(hex(rig.out.data() + at, 12), "03 00 01 F4 00 00 04 12 02 00 00 00");
    EXPECT_EQ(rig.out.size(), at + 12 + 4);
}

TEST(RtmpWriter, ExtendedTimestampOnEveryChunk) {
    WriterRig rig;
    rig.queue.push_back(message(20, 200, 0x01000000, 0));
    EXPECT_EQ(rig.drain(), 1);
    // 0x01000000 does not fit in 24 bits, so the field is set to FFFFFF and the real value follows
    // the header in four bytes: 12 + 4 = 16.
    EXPECT_EQ(hex(rig.out.data(), 16), "03 FF FF FF 00 00 C8 14 00 00 00 00 01 00 00 00");
    size_t at = 16 + 128;
    // The continuation chunk repeats the four bytes after its basic header. A receiver that
    // expects them would otherwise take payload for a timestamp.
    EXPECT_EQ(hex(rig.out.data() + at, 5), "C3 01 00 00 00");
    EXPECT_EQ(rig.out.size(), at + 5 + 72);
}

TEST(RtmpReader, FramesLimitsAndVersions) {
    {
        // 200 bytes at chunk size 128: a format-0 chunk of 128 and a format-3 one of 72.
        WriterRig w;
        w.queue.push_back(message(20, 200, 5, 1));
        w.drain();
        ReaderRig r;
        r.feed(w.out);
        std::vector<FlvMessage*> got = r.readAll();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->dataSize(), 200u);
        EXPECT_EQ(got[0]->timestamp(), 5u);
        EXPECT_EQ(got[0]->streamId(), 1u);
        EXPECT_EQ(got[0]->data()[199], uint8_t(0x55 + 199));
        EXPECT_FALSE(r.reader.failed());
        for (FlvMessage* m : got)
            FlvMessage::release(m);
    }
    // The payload length limit.
    struct LengthCase {
        uint32_t length;
        bool fails;
    } lengths[] = {{0xA00000, false}, {0xA00001, true}};
    for (const LengthCase& c : lengths) {
        ReaderRig r;
        // A complete header but only one payload byte, so the length field alone decides. The
        // accepted length leaves the message unfinished, without counting as a failure.
        r.feed({0x03, 0, 0, 0, uint8_t(c.length >> 16), uint8_t(c.length >> 8), uint8_t(c.length), 20, 0, 0, 0, 0, 1});
        r.readAll();
        EXPECT_EQ(r.reader.failed(), c.fails) << c.length;
    }
    // Peer versions: above 3 fails, below 3 ends after event 3, 3 goes on.
    struct VersionCase {
        uint8_t version;
        bool fails;
        bool handshake;
    } versions[] = {{6, true, false}, {2, true, false}, {3, false, true}};
    for (const VersionCase& c : versions) {
        ReaderRig r(false);
        r.feed({c.version});
        // Each case gets a full S1 and S2, so the version byte is the only thing that can stop the
        // handshake.
        r.in.insert(r.in.end(), 3072, 0);
        r.readAll();
        EXPECT_EQ(r.reader.failed(), c.fails) << int(c.version);
        EXPECT_EQ(r.reader.handshakeDone(), c.handshake) << int(c.version);
    }
    // Chunk size 0 and an unknown control type fail; 2^31 is taken as the
    // largest message length and reading goes on.
    struct ControlCase {
        std::vector<uint8_t> bytes;
        bool fails;
    } controls[] = {
        {{0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {{0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0x80, 0, 0, 0}, false},
        {{0x02, 0, 0, 0, 0, 0, 4, 7, 0, 0, 0, 0, 0, 0, 0, 1}, true},
        {{0x02, 0, 0, 0, 0, 0, 4, 20, 0, 0, 0, 0, 0, 0, 0, 1}, true},
    };
    // Each row is a 12-byte header on chunk stream 2 and a 4-byte payload. Type 20 is accepted on
    // chunk stream 3 above, so the last row fails because of where it arrives.
    for (const ControlCase& c : controls) {
        ReaderRig r;
        r.feed(c.bytes);
        r.readAll();
        EXPECT_EQ(r.reader.failed(), c.fails);
    }
}

TEST(RtmpReader, WriterToReaderAtLargeChunkSize) {
    WriterRig w;
    // Queued ahead of the messages so that the reader learns the new size from the byte stream
    // before the first large chunk.
    w.writer.queueSetChunkSize(4096);
    // Lengths run from 1000 to 14300 and pass 4096 from i = 5 on, so both single-chunk and split
    // messages are covered. The fill differs per message, which exposes payloads that were
    // swapped.
    for (uint32_t i = 0; i < 20; i++)
        w.queue.push_back(message(i % 2 ? 9 : 8, 1000 + i * 700, i * 33, 1, uint8_t(i)));
    EXPECT_EQ(w.drain(), 20);
    EXPECT_EQ(w.writer.chunkSize(), 4096u);
    ReaderRig r;
    r.feed(w.out);
    std::vector<FlvMessage*> got = r.readAll();
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(r.reader.chunkSize(), 4096u);
    for (uint32_t i = 0; i < 20; i++) {
        EXPECT_EQ(got[i]->dataSize(), 1000 + i * 700);
        EXPECT_EQ(got[i]->timestamp(), i * 33);
        EXPECT_EQ(got[i]->type(), i % 2 ? 9 : 8);
        EXPECT_EQ(got[i]->data()[got[i]->dataSize() - 1], uint8_t(i + got[i]->dataSize() - 1));
        FlvMessage::release(got[i]);
    }
}

TEST(RtmpControl, AcknowledgementWindow) {
    ReaderRig r;
    // 125000 bytes of payload after the 3073 handshake bytes, then one more message.
    WriterRig w;
    // Sized to land just under the mark: 121915 - 952 = 120963 payload bytes need 945 continuation
    // headers, so the input is 3073 + 12 + 120963 + 945 = 124993 bytes.
    w.queue.push_back(message(18, 125000 - 3073 - 12 - (125000 - 3073 - 12) / 128, 0, 1));
    w.drain();
    r.feed(w.out);
    for (FlvMessage* m : r.readAll())
        FlvMessage::release(m);
    r.reader.checkAcknowledgement(1);
    uint32_t before = r.reader.bytesRead();
    bool due = std::find(r.events.begin(), r.events.end(), int(RtmpReader::kAckDue)) != r.events.end();
    // The expectation follows the measured count, so it holds on either side of the mark.
    EXPECT_EQ(due, before > 125000) << before;
    WriterRig w2;
    // Adds 12 + 2000 + 15 = 2027 bytes, which takes the input to 127020. A fresh writer opens with
    // a full header, so the reader needs nothing from the earlier message to decode it.
    w2.queue.push_back(message(18, 2000, 0, 1));
    w2.drain();
    r.feed(w2.out);
    for (FlvMessage* m : r.readAll())
        FlvMessage::release(m);
    r.reader.checkAcknowledgement(1);
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), int(RtmpReader::kAckDue)), r.events.end());
    // A larger window from the server.
    r.feed({0x02, 0, 0, 0, 0, 0, 4, 5, 0, 0, 0, 0, 0x00, 0x0F, 0x42, 0x40});
    r.readAll();
    EXPECT_EQ(r.reader.window(), 1000000u);
}

TEST(RtmpControl, PeerBandwidthForms) {
    RtmpWriter w([] { return 0u; });
    w.setPeerBandwidth(500, 0, 0);
    // 500 is raised to a floor of 1000; the 3000 below is taken as it is. These calls build on one
    // another, so their order matters.
    EXPECT_EQ(w.peerBandwidth(), 1000);
    w.setPeerBandwidth(3000, 0, 2);
    // Form 2 takes effect here because the call before it used form 0.
    EXPECT_EQ(w.peerBandwidth(), 3000);
    w.setPeerBandwidth(2000000, 0, 1);
    // Form 1 can only lower the limit, so the smaller current value stays.
    EXPECT_EQ(w.peerBandwidth(), 3000);
    w.setPeerBandwidth(5000, 0, 2);
    // The same form 2 is ignored this time, because the last accepted call was form 1.
    EXPECT_EQ(w.peerBandwidth(), 3000);
    // Window 0 and bandwidth 0 change nothing and divide by nothing.
    w.setPeerBandwidth(0, 0, 0);
    EXPECT_EQ(w.peerBandwidth(), 3000);
}

TEST(RtmpControl, AudioRaisesChunkSizeAndClosingAborts) {
    struct Case {
        uint32_t length;
        uint32_t chunkSize;
    } cases[] = {{400, 400}, {5000, 1024}};
    for (const Case& c : cases) {
        WriterRig rig;
        rig.queue.push_back(message(8, c.length, 0, 1));
        rig.queue.push_back(message(8, c.length, 20, 1));
        rig.drain();
        EXPECT_EQ(rig.writer.chunkSize(), c.chunkSize) << c.length;
    }
    {
        WriterRig rig;
        rig.queue.push_back(message(9, 1000, 0, 1));
        bool wrote;
        rig.writer.step(wrote); // first chunk only
        // Closing while 872 of the 1000 bytes are unsent must produce an abort, or the peer would
        // go on waiting for the rest.
        rig.writer.closeChunkStream(rig.stream);
        rig.out.clear();
        rig.drain();
        // Abort Message on chunk stream 2 naming chunk stream 3.
        ASSERT_GE(rig.out.size(), 16u);
        EXPECT_EQ(hex(rig.out.data(), 16), "02 00 00 00 00 00 04 02 00 00 00 00 00 00 00 03");
    }
    {
        WriterRig rig;
        // Nothing is partly sent, so there is nothing to abort and no byte may go out.
        rig.writer.closeChunkStream(rig.stream);
        rig.drain();
        EXPECT_TRUE(rig.out.empty());
    }
}

TEST(RtmpControl, WeightsAndFlowControl) {
    WriterRig rig(10);
    rig.writer.setFlowControl(false);
    std::vector<RtmpChunkStream*> none;
    // Both streams always have data.
    rig.stream->source = [] { return message(18, 128, 0, 1); };
    int control = 0, other = 0;
    // Keep the control queue full.
    for (int i = 0; i < 400; i++)
        rig.writer.queueUserControl(reinterpret_cast<const uint8_t*>("\0\0\0\0\0\0"), 6);
    for (int i = 0; i < 200; i++) {
        size_t before = rig.out.size();
        bool wrote;
        FlvMessage* m = rig.writer.step(wrote);
        FlvMessage::release(m);
        // The first 100 steps are left out of the count, so only the later shares are measured.
        if (i < 100)
            continue;
        // The step's output begins at before; masking off the two format bits leaves the chunk
        // stream id, so 0x02 and 0xC2 both count as control.
        if ((rig.out[before] & 63) == 2)
            control++;
        else
            other++;
    }
    EXPECT_GE(control, 97);
    EXPECT_LE(other, 3);

    // Without acknowledgements the writer stops past 250000 + 10 x 250000 bytes.
    WriterRig flow;
    flow.stream->source = [] { return message(18, 4096, 0, 1); };
    // The source never runs dry, so only the block ends this drain: at about 129 bytes a step it
    // comes after some 21,300 steps, well below the cap.
    flow.drain();
    EXPECT_TRUE(flow.writer.blocked());
    EXPECT_GT(flow.writer.bytesWritten(), 2750000u);
    // A whole message takes at most 4096 + 12 + 31 = 4139 bytes on the wire, so the writer may
    // pass the limit by about one message and no more.
    EXPECT_LT(flow.writer.bytesWritten(), 2750000u + 4200u);
}

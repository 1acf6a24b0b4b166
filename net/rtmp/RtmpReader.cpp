/*
 * Turns a byte stream pulled through a callback into whole RTMP messages: first the handshake,
 * then chunks, which are joined per chunk stream until a message is complete. readMessage is a
 * resumable state machine: when the source runs dry it returns null, and the next call goes on at
 * the same byte, because the position and the half-read header or payload live in members.
 * Messages on chunk stream 2 are consumed here and change the reader's own settings or go out as
 * events; the others are handed to the caller. A failure is final, as the loop does not run again
 * once failed_ is set.
 */
#include "net/rtmp/RtmpChunkStream.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

namespace {

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The message stream id is the one header field stored low byte first.
uint32_t le32(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

} // namespace

RtmpReader::RtmpReader(RtmpClock clock) : clock_(std::move(clock)), handshakeBuffer_(1536) {}

RtmpReader::~RtmpReader() {
    for (RtmpChunkStream* s : streams_)
        delete s;
}

// With no handler set, events count as accepted. An acknowledgement is released here in that case,
// because kAckDue passes ownership of its message to the handler.
bool RtmpReader::raise(int event, FlvMessage* m, const uint8_t* bytes, uint32_t value) {
    if (!event_) {
        if (event == kAckDue)
            FlvMessage::release(m);
        return true;
    }
    return event_(event, m, bytes, value);
}

// Fills dst up to want_ bytes, starting at got_. False means either "not yet" or a failure; on
// "not yet" got_ keeps what has arrived, so the caller must come back with the same dst and want_.
// A want_ equal to got_ succeeds without reading.
bool RtmpReader::pull(uint8_t* dst, bool& more) {
    while (got_ < want_) {
        if (!more || !read_)
            return false;
        int32_t asked = want_ - got_;
        int32_t n = read_(dst + got_, asked, more);
        if (n > asked || n < 0) {
            fail();
            return false;
        }
        if (n == 0)
            return false;
        got_ += n;
        bytesRead_ += uint32_t(n);
    }
    return true;
}

// The table is indexed by chunk stream id and grows on demand, so it may hold null slots between
// the ids in use.
RtmpChunkStream* RtmpReader::streamFor(int32_t id) {
    if (size_t(id) >= streams_.size())
        streams_.resize(size_t(id) + 1, nullptr);
    RtmpChunkStream*& s = streams_[size_t(id)];
    if (!s) {
        s = new RtmpChunkStream();
        s->chunkStreamId = id;
    }
    return s;
}

FlvMessage* RtmpReader::readMessage(bool& more) {
    more = true;
    while (!failed_) {
        // The handshake: version byte, S1, S2.
        if (peerVersion_ == 0) {
            uint8_t v;
            want_ = 1;
            got_ = 0;
            if (!pull(&v, more))
                return nullptr;
            got_ = want_ = 0;
            if (v > 3) {
                fail();
                return nullptr;
            }
            peerVersion_ = v == 0 ? 0xFF : v; // 0 still counts as "read"
            if (!raise(kPeerVersion, nullptr, nullptr, v))
                fail();
            // Versions above 3 were turned away before this, so what matches here is 0, 1 and 2.
            // The old-peer event is raised even if the version event has already failed the
            // reader.
            if (int8_t(v) <= 2) {
                acksEnabled_ = false;
                raise(kOldPeer, nullptr, nullptr, v);
                fail(); // no handshake follows: nothing more to read
                return nullptr;
            }
            continue;
        }
        if (handshakeRemaining_ > 0) {
            bool s1 = handshakeRemaining_ > 1536;
            // Set up once per piece: a call that resumes a half-read piece must not reset got_, or
            // the bytes already stored would be overwritten.
            if (!readingPiece_) {
                got_ = 0;
                want_ = 1536;
                readingPiece_ = true;
            }
            // Taken again on each attempt until the first byte of S1 is in, so the time spent does
            // not include waiting for the peer to begin.
            if (s1 && got_ == 0)
                s1StartTime_ = clock_ ? clock_() : 0;
            if (!pull(handshakeBuffer_.data(), more))
                return nullptr;
            readingPiece_ = false;
            got_ = want_ = 0;
            if (s1) {
                uint32_t spent = (clock_ ? clock_() : 0) - s1StartTime_;
                handshakeRemaining_ = 1536;
                // The buffer is reused for S2, so the handler has to copy S1 during this event.
                if (!raise(kS1Complete, nullptr, handshakeBuffer_.data(), spent))
                    fail();
            } else {
                handshakeRemaining_ = 0;
                if (!raise(kS2Complete, nullptr, handshakeBuffer_.data(), 0))
                    fail();
                handshakeBuffer_.clear();
                handshakeBuffer_.shrink_to_fit();
            }
            continue;
        }

        switch (state_) {
        case 1: // first basic header byte
            if (!readingPiece_) {
                got_ = 0;
                want_ = 1;
                readingPiece_ = true;
            }
            if (!pull(basicHeader_, more))
                return nullptr;
            readingPiece_ = false;
            format_ = basicHeader_[0] >> 6;
            // Low six bits of 2 to 63 are the chunk stream id itself; 0 announces one more id byte
            // and 1 announces two.
            if ((basicHeader_[0] & 63) > 1) {
                current_ = streamFor(basicHeader_[0] & 63);
                state_ = 3;
            } else {
                state_ = 2;
            }
            // The first byte stays in place and the pull continues behind it, up to 2 or 3 bytes
            // in total.
            got_ = 1;
            want_ = (basicHeader_[0] & 63) == 0 ? 2 : 3;
            break;
        case 2: // the rest of the basic header
            if (!pull(basicHeader_, more))
                return nullptr;
            // Long ids are offset by 64, low byte first: bytes 80 and 1 after the marker give 80 +
            // 256 + 64 = 400.
            current_ = streamFor((basicHeader_[0] & 63) == 0 ? basicHeader_[1] + 64
                                                             : basicHeader_[1] + basicHeader_[2] * 256 + 64);
            state_ = 3;
            break;
        case 3: { // message header
            // Formats 1 to 3 send a shorter header, which overwrites the front of the stream's
            // stored one; the fields left out keep their values from the message before.
            static const int32_t sizes[4] = {11, 7, 3, 0};
            if (!readingPiece_) {
                got_ = 0;
                want_ = sizes[format_];
                readingPiece_ = true;
                // Format 0 carries an absolute time. Zeroing the base lets the later addition
                // treat absolute times and deltas alike.
                if (format_ == 0)
                    current_->lastTimestamp = 0;
            }
            if (!pull(current_->header, more))
                return nullptr;
            readingPiece_ = false;
            current_->haveHeader = current_->haveHeader || format_ == 0;
            // Header bytes 11 to 14 hold the extended timestamp. It is read when the 24-bit field
            // is 0xFFFFFF, also for a format 3 chunk, whose stored field still has that marker.
            got_ = 11;
            want_ = be24(current_->header) == 0xFFFFFF ? 15 : 11;
            state_ = 4;
            break;
        }
        case 4: { // extended timestamp, then the message record
            if (!pull(current_->header, more))
                return nullptr;
            RtmpChunkStream* s = current_;
            uint32_t length = be24(s->header + 3);
            // A chunk that continues an open message skips this block, so its time is added once
            // per message, not once per chunk.
            if (!s->message) {
                if (length > kMaxMessageLength) {
                    fail();
                    return nullptr;
                }
                // Room for 64 KiB at first while few messages are open; past
                // that, room for the first chunk only (the buffer grows with
                // the bytes that come), so a peer that opens a message on
                // every chunk stream and sends little of each costs what it
                // sent.
                uint32_t room = partialMessages_ < kRoomyMessages ? 65536 : chunkSize_;
                FlvMessage* m = FlvMessage::create(std::min(length, room));
                if (!m) {
                    fail();
                    return nullptr;
                }
                uint32_t ts = be24(s->header);
                if (ts == 0xFFFFFF)
                    ts = be32(s->header + 11);
                s->lastTimestamp += ts;
                m->setType(s->header[6]);
                m->setTimestamp(s->lastTimestamp);
                m->setStreamId(le32(s->header + 7));
                m->setDataSizeField(length);
                s->message = m;
                s->bytesDone = 0;
                partialMessages_++;
            }
            length = s->message->dataSize();
            got_ = 0;
            // With a chunk size of 128, a 300-byte message arrives as 128, 128 and 44 bytes. An
            // empty message wants 0 bytes and completes at once.
            want_ = int32_t(std::min<uint32_t>(chunkSize_, length - uint32_t(s->bytesDone)));
            state_ = 5;
            break;
        }
        case 5: { // payload
            RtmpChunkStream* s = current_;
            FlvMessage* m = s->message;
            uint32_t needed = uint32_t(s->bytesDone) + uint32_t(want_);
            // Capacity doubles, or jumps to what this chunk needs, but does not pass the declared
            // length. The length is set again after the resize because the completion test below
            // relies on it.
            if (m->capacity() < needed) {
                uint32_t cap = std::max(m->capacity() * 2, needed);
                cap = std::min(cap, m->dataSize());
                uint32_t size = m->dataSize();
                if (!m->resize(cap)) {
                    fail();
                    return nullptr;
                }
                m->setDataSizeField(size);
            }
            if (!pull(m->data() + s->bytesDone, more))
                return nullptr;
            // Counted once the whole chunk is in; until then got_ holds the progress within it.
            s->bytesDone += want_;
            got_ = want_ = 0;
            state_ = 1;
            current_ = nullptr;
            if (uint32_t(s->bytesDone) >= m->dataSize()) {
                s->message = nullptr;
                s->bytesDone = 0;
                partialMessages_--;
                if (s->chunkStreamId == 2) {
                    // Protocol control only; another type there fails the reader.
                    handleControlMessage(m);
                    continue;
                }
                return m;
            }
            break;
        }
        }
    }
    return nullptr;
}

// Takes over the message and releases it at the end, so event handlers may use it during the call
// only. A handler that answers false fails the reader, as does an unexpected type.
void RtmpReader::handleControlMessage(FlvMessage* m) {
    const uint8_t* p = m->data();
    uint32_t size = m->dataSize();
    switch (m->type()) {
    case FlvMessage::kSetChunkSize:
        if (size >= 4) {
            // A size of 0 would make every chunk empty and the reader spin;
            // above the message limit no chunk can be longer than a message.
            uint32_t v = be32(p);
            if (v == 0)
                fail();
            else
                chunkSize_ = std::min(v, kMaxMessageLength);
        }
        break;
    // Drops the half-received message of the named chunk stream; an id without a stream or an open
    // message is ignored.
    case FlvMessage::kAbort:
        if (size >= 4) {
            uint32_t id = be32(p);
            RtmpChunkStream* s = id < streams_.size() ? streams_[id] : nullptr;
            if (s && s->message) {
                FlvMessage::release(s->message);
                s->message = nullptr;
                s->bytesDone = 0;
                partialMessages_--;
            }
        }
        break;
    case FlvMessage::kAcknowledgement:
        if (!raise(kAckReceived, m, nullptr, 0))
            fail();
        break;
    case FlvMessage::kUserControl:
        if (!raise(kUserControl, m, nullptr, 0))
            fail();
        break;
    case FlvMessage::kWindowAckSize:
        if (size >= 4) {
            window_ = be32(p);
            if (!raise(kWindowAckSize, nullptr, nullptr, window_))
                fail();
            // Checks at once against half the new window, since the bytes read so far may already
            // exceed it.
            checkAcknowledgement(1);
        }
        break;
    case FlvMessage::kSetPeerBandwidth:
        if (!raise(kSetPeerBandwidth, m, nullptr, 0))
            fail();
        break;
    default:
        fail();
        break;
    }
    FlvMessage::release(m);
}

// Raises an acknowledgement once more than window_ >> shift bytes came in since the last one: a
// window of 2,500,000 with shift 1 gives a limit of 1,250,000. The handler sets the message's
// type.
void RtmpReader::checkAcknowledgement(int shift) {
    if (!acksEnabled_)
        return;
    uint32_t limit = shift >= 32 ? 0 : window_ >> shift;
    if (bytesRead_ - bytesAtLastAck_ <= limit)
        return;
    // Restarts the counter before it can wrap, keeping the bytes since the last acknowledgement:
    // 0xF0000010 read with 0xEFFFFF00 acknowledged becomes 0x110. The peer sees a sequence lower
    // than the one before.
    if (bytesRead_ >= 0xF0000000u) {
        bytesRead_ -= bytesAtLastAck_;
        bytesAtLastAck_ = bytesRead_;
    }
    bytesAtLastAck_ = bytesRead_;
    FlvMessage* m = FlvMessage::create(4);
    if (!m)
        return;
    m->setDataSize(4);
    uint8_t* d = m->data();
    d[0] = uint8_t(bytesAtLastAck_ >> 24);
    d[1] = uint8_t(bytesAtLastAck_ >> 16);
    d[2] = uint8_t(bytesAtLastAck_ >> 8);
    d[3] = uint8_t(bytesAtLastAck_);
    raise(kAckDue, m, nullptr, bytesAtLastAck_);
}

} // namespace coreplayer

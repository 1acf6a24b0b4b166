/*
 * Cuts outgoing messages into RTMP chunks and shares the connection between chunk streams by
 * weight. Each step sends one piece, a handshake part or a single chunk, through out_; a piece the
 * transport takes only partly is finished before another is built, so chunks never mix on the
 * wire. Control messages travel on their own chunk stream, fed from two queues, and take effect
 * here once they are fully written. Events from the reader come in through handleReaderEvent and
 * supply the handshake reply, due acknowledgements and the peer's limits. One recursive lock
 * guards the queues, streams and counters, as locked methods call one another.
 */
#include "net/rtmp/RtmpChunkStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace coreplayer {

namespace {

uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace

RtmpWriter::RtmpWriter(RtmpClock clock) : clock_(std::move(clock)) {
    lastAckTime_ = clock_ ? clock_() : 0;
    auto* control = new RtmpChunkStream();
    control->chunkStreamId = kControlChunkStream;
    // The source captures this, so the writer must stay at its address as long as the stream
    // lives.
    control->source = [this]() { return controlSource(); };
    addChunkStream(control, 1000, nullptr);
}

RtmpWriter::~RtmpWriter() {
    for (RtmpChunkStream* s : streams_)
        delete s;
    for (FlvMessage* m : controlQueue_)
        FlvMessage::release(m);
    for (FlvMessage* m : userControlQueue_)
        FlvMessage::release(m);
    FlvMessage::release(finishing_);
}

// User control messages wait until the other control queue is empty. The message taken now belongs
// to the caller.
FlvMessage* RtmpWriter::controlSource() {
    std::vector<FlvMessage*>& q = !controlQueue_.empty() ? controlQueue_ : userControlQueue_;
    if (q.empty())
        return nullptr;
    FlvMessage* m = q.front();
    q.erase(q.begin());
    return m;
}

// Counts and ring must be cleared together: each stream's count is the number of its entries in
// the ring.
void RtmpWriter::resetRecent() {
    for (RtmpChunkStream* s : streams_)
        s->recentChunks = 0;
    std::fill(std::begin(recentIds_), std::end(recentIds_), 0);
    recentNext_ = 0;
}

// Takes ownership of the stream and gives it the lowest free id from 3 up, keeping the list sorted
// by id. With 2, 3 and 5 present, the new one gets 4 and goes before 5. A weight below 1 becomes
// 1, because pick divides by it.
void RtmpWriter::addChunkStream(RtmpChunkStream* stream, int32_t weight, void* userData) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    stream->userData = userData;
    stream->weight = weight > 0 ? weight : 1;
    if (stream->chunkStreamId == kControlChunkStream) {
        streams_.insert(streams_.begin(), stream);
    } else {
        int32_t id = 3;
        size_t at = 0;
        for (; at < streams_.size(); at++) {
            if (streams_[at]->chunkStreamId < id)
                continue;
            if (streams_[at]->chunkStreamId == id) {
                id++;
                continue;
            }
            break;
        }
        stream->chunkStreamId = id;
        streams_.insert(streams_.begin() + long(at), stream);
    }
    resetRecent();
    totalWeight_ += stream->weight;
}

// Only marks the stream: pick removes and deletes it between chunks, so the pointer must not be
// used after closing. Its id stays taken until then.
void RtmpWriter::closeChunkStream(RtmpChunkStream* stream) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    stream->closed = true;
}

// Takes ownership. Null is accepted so that a failed makeControl can be passed straight in.
void RtmpWriter::queueControl(FlvMessage* message) {
    if (!message)
        return;
    std::lock_guard<std::recursive_mutex> g(lock_);
    controlQueue_.push_back(message);
}

// A four-byte big-endian value, followed by a fifth byte when extraByte is not negative.
FlvMessage* RtmpWriter::makeControl(uint8_t type, uint32_t value, int extraByte) {
    FlvMessage* m = FlvMessage::create(5);
    if (!m)
        return nullptr;
    m->setType(type);
    m->setDataSize(extraByte >= 0 ? 5 : 4);
    put32(m->data(), value);
    if (extraByte >= 0)
        m->data()[4] = uint8_t(extraByte);
    return m;
}

void RtmpWriter::queueSetChunkSize(uint32_t size) { queueControl(makeControl(FlvMessage::kSetChunkSize, size)); }

void RtmpWriter::queueUserControl(const uint8_t* payload, uint32_t length) {
    FlvMessage* m = FlvMessage::create(length);
    if (!m)
        return;
    m->setType(FlvMessage::kUserControl);
    m->append(payload, length);
    std::lock_guard<std::recursive_mutex> g(lock_);
    userControlQueue_.push_back(m);
}

void RtmpWriter::clearQueues() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    current_ = nullptr;
    for (FlvMessage* m : controlQueue_)
        FlvMessage::release(m);
    for (FlvMessage* m : userControlQueue_)
        FlvMessage::release(m);
    controlQueue_.clear();
    userControlQueue_.clear();
    resetRecent();
}

// Limit type 0 is hard and applies as given, 1 is soft and can only lower the limit, and 2 or more
// counts as hard if the last limit was hard and is ignored otherwise. With 5000 in force, a soft
// 8000 changes nothing while a soft 3000 applies. Values from 1 to 999 are raised to 1000, and
// zero or less leaves that direction alone.
void RtmpWriter::setPeerBandwidth(int32_t bandwidth, int32_t sendBandwidth, int limitType) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (bandwidth > 0) {
        int32_t value = std::max(bandwidth, 1000);
        bool apply;
        if (limitType >= 2) {
            apply = lastLimitHard_ && value != peerBandwidth_;
        } else {
            lastLimit_ = value;
            lastLimitHard_ = limitType == 0;
            apply = limitType == 0 || value < peerBandwidth_;
        }
        if (apply && value != peerBandwidth_) {
            peerBandwidth_ = value;
            // A server may name up to 2^31 - 1: the sum saturates.
            allowance_ = int32_t(std::min<int64_t>(int64_t(allowance_) + value, INT32_MAX));
            // The peer is told the new window, so that it acknowledges often enough for the limit
            // now in force.
            queueControl(makeControl(FlvMessage::kWindowAckSize, uint32_t(value)));
        }
    }
    if (sendBandwidth > 0)
        queueControl(makeControl(FlvMessage::kSetPeerBandwidth, uint32_t(std::max(sendBandwidth, 1000)), limitType));
}

// Sets how far bytesWritten_ may go, from what the peer has confirmed and how fast data went out
// since its last acknowledgement.
void RtmpWriter::onAcknowledgement(uint32_t sequence) {
    uint32_t now = clock_ ? clock_() : 0;
    uint32_t previousWritten = bytesAtLastAck_;
    uint32_t writtenAtAck = bytesWritten_;
    bytesAtLastAck_ = bytesWritten_;
    uint32_t written = bytesWritten_;
    // A lower sequence means the peer restarted its count from its last acknowledgement, as
    // RtmpReader does too; the written count is moved to the same base.
    if (sequence < lastAckSequence_) {
        written = bytesWritten_ - lastAckSequence_;
        bytesWritten_ = written;
        allowance_ = 0;
    }
    lastAckSequence_ = sequence;
    uint32_t elapsed = now - lastAckTime_;
    lastAckTime_ = now;
    int64_t f = peerBandwidth_;
    // The bandwidth minus the bytes still under way; below zero, nothing more is granted.
    int64_t base = int64_t(int32_t(sequence - written)) + f;
    int64_t grant;
    if (base < 0) {
        grant = 0;
    } else {
        int64_t byAck = base - f / 2 + 1;
        uint64_t byTime = uint64_t(f) * elapsed / 1000;
        uint64_t sentSince = uint64_t(writtenAtAck - previousWritten);
        int64_t byRate = sentSince > byTime ? f - int64_t(sentSince - byTime) : f;
        // The more generous of two grants wins. With bandwidth 10000, 50000 written, 48000
        // confirmed and 12000 sent in the last 1000 ms, byAck is 8000 - 5000 + 1 = 3001 and byRate
        // is 10000 - 2000 = 8000, so the allowance becomes 58000.
        grant = std::max(byAck, byRate);
    }
    allowance_ = int32_t(int64_t(written) + grant);
}

// Answers false for events it does not know, which fails the reader for a user control message;
// such events have to be handled before they get here. The kAckDue message is kept and queued,
// while the other messages are only read.
bool RtmpWriter::handleReaderEvent(int event, FlvMessage* message, const uint8_t* bytes, uint32_t value) {
    switch (event) {
    case RtmpReader::kAckDue: {
        message->setType(FlvMessage::kAcknowledgement);
        std::lock_guard<std::recursive_mutex> g(lock_);
        controlQueue_.push_back(message);
        // Lifts flow control until the acknowledgement is out: if both ends held back while
        // waiting for one, neither would move.
        ackPending_ = true;
        return true;
    }
    case RtmpReader::kAckReceived: {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (message->dataSize() >= 4)
            onAcknowledgement(be32(message->data()));
        return true;
    }
    case RtmpReader::kPeerVersion:
        return value > 2;
    case RtmpReader::kS1Complete: {
        std::lock_guard<std::recursive_mutex> g(lock_);
        // C2 is a copy of S1 with bytes 4 to 7 replaced by the time the reader measured. A filled
        // buffer is what lets step leave handshake state 2.
        c2Buffer_.assign(bytes, bytes + 1536);
        put32(c2Buffer_.data() + 4, value);
        return true;
    }
    case RtmpReader::kS2Complete:
        s2Seen_ = true;
        return true;
    case RtmpReader::kSetPeerBandwidth:
        // Masking the top bit keeps the value non-negative as int32_t. The 0 means that no
        // bandwidth request is sent back.
        if (message->dataSize() >= 5)
            setPeerBandwidth(int32_t(be32(message->data()) & 0x7FFFFFFF), 0, message->data()[4]);
        return true;
    case RtmpReader::kWindowAckSize:
        return true;
    default:
        return false;
    }
}

bool RtmpWriter::blocked() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!flowControl_ || ackPending_)
        return false;
    // Writing may run ten times the bandwidth past the allowance: 58000 at a bandwidth of 10000
    // blocks above 158000. The sum is made in 64 bits so it cannot wrap.
    return uint64_t(bytesWritten_) > uint64_t(uint32_t(allowance_)) + 10u * uint64_t(uint32_t(peerBandwidth_));
}

// Chooses the stream for the next chunk and makes sure it has a message; null when no stream has
// anything to send. fresh tells buildChunk that the message is just starting and needs its header
// worked out.
RtmpChunkStream* RtmpWriter::pick(bool& fresh) {
    fresh = false;
    bool removed = false;
    for (size_t i = 0; i < streams_.size();) {
        RtmpChunkStream* s = streams_[i];
        if (!s->closed) {
            i++;
            continue;
        }
        // The peer holds part of this message and will not get the rest, so it is told to drop it.
        if (s->message)
            queueControl(makeControl(FlvMessage::kAbort, uint32_t(s->chunkStreamId)));
        totalWeight_ -= s->weight;
        streams_.erase(streams_.begin() + long(i));
        if (current_ == s)
            current_ = nullptr;
        delete s;
        removed = true;
    }
    if (removed)
        resetRecent();
    for (RtmpChunkStream* s : streams_)
        s->triedThisRound = false;
    for (;;) {
        RtmpChunkStream* best = nullptr;
        float bestScore = 0;
        for (RtmpChunkStream* s : streams_) {
            if (s->triedThisRound)
                continue;
            // The lowest share for its weight wins: at weight 1 with 10 recent chunks against
            // weight 3 with 27, the second goes next, as 27 / 3 is below 10. Ties go to the stream
            // earlier in the list, which puts control first.
            float score = float(s->recentChunks) * float(totalWeight_) / float(s->weight);
            if (!best || score < bestScore) {
                best = s;
                bestScore = score;
            }
        }
        if (!best)
            return nullptr;
        if (!best->message && !best->closed) {
            FlvMessage* m = best->source ? best->source() : nullptr;
            if (!m) {
                best->markDrained();
            } else {
                best->message = m;
                best->bytesDone = 0;
                fresh = true;
            }
        }
        if (!best->message) {
            // A stream with nothing to give is passed over for the rest of this call, so the loop
            // ends once each has been asked.
            best->triedThisRound = true;
            continue;
        }
        best->recentChunks++;
        // The ring holds the ids of the last 100 chunks. The slot about to be reused names the
        // stream whose count drops; 0 marks a slot not used yet.
        int32_t leaving = recentIds_[recentNext_];
        if (leaving)
            for (RtmpChunkStream* s : streams_)
                if (s->chunkStreamId == leaving) {
                    s->recentChunks--;
                    break;
                }
        recentIds_[recentNext_] = best->chunkStreamId;
        recentNext_ = (recentNext_ + 1) % 100;
        return best;
    }
}

void RtmpWriter::buildChunk(RtmpChunkStream* s, bool fresh) {
    FlvMessage* m = s->message;
    out_.clear();
    outDone_ = 0;
    int format = 3;
    uint32_t ts = m->timestamp();
    uint32_t length = m->dataSize();
    if (fresh) {
        uint8_t* h = s->header;
        uint32_t prevField = be24(h);
        uint32_t prevValue = prevField == 0xFFFFFF ? be32(h + 11) : prevField;
        uint32_t prevLength = be24(h + 3);
        uint8_t prevType = h[6];
        uint32_t prevSid = uint32_t(h[7]) | uint32_t(h[8]) << 8 | uint32_t(h[9]) << 16 | uint32_t(h[10]) << 24;
        int64_t delta = int64_t(ts) - int64_t(s->lastTimestamp);
        uint32_t value;
        // A delta needs a known earlier header, the same message stream, a nonzero earlier time
        // and no step back in time; otherwise the full header goes out. For equal length and type,
        // times 40, 60 and 80 give format 0, then 2 with delta 20, then 3, since the delta
        // repeats.
        if (s->haveHeader && prevSid == m->streamId() && s->lastTimestamp != 0 && delta >= 0) {
            value = uint32_t(delta);
            if (prevLength == length && prevType == m->type())
                format = value == prevValue ? 3 : 2;
            else
                format = 1;
        } else {
            format = 0;
            value = ts;
        }
        if (format != 3) {
            // Times from 0xFFFFFF up put the marker in the 24-bit field and the full value in the
            // extended one.
            put24(h, value > 0xFFFFFE ? 0xFFFFFF : value);
            put32(h + 11, value);
            put24(h + 3, length);
            h[6] = m->type();
            uint32_t sid = m->streamId();
            h[7] = uint8_t(sid);
            h[8] = uint8_t(sid >> 8);
            h[9] = uint8_t(sid >> 16);
            h[10] = uint8_t(sid >> 24);
        }
        s->haveHeader = true;
    }
    int32_t id = s->chunkStreamId;
    uint8_t fmt = uint8_t(format << 6);
    // Ids below 64 take one byte, 64 to 319 two and higher ones three. Id 400 is sent as marker 1,
    // then 336 split into 80 and 1.
    if (id < 64) {
        out_.push_back(uint8_t(fmt | id));
    } else if (id >= 320) {
        out_.push_back(uint8_t(fmt | 1));
        out_.push_back(uint8_t((id - 64) % 256));
        out_.push_back(uint8_t((id - 64) / 256));
    } else {
        out_.push_back(fmt);
        out_.push_back(uint8_t(id - 64));
    }
    static const int sizes[4] = {11, 7, 3, 0};
    out_.insert(out_.end(), s->header, s->header + sizes[format]);
    // Repeated on each chunk of the message, because the reading side expects it after a format 3
    // header too.
    if (be24(s->header) == 0xFFFFFF)
        out_.insert(out_.end(), s->header + 11, s->header + 15);
    uint32_t n = std::min(chunkSize_, length - uint32_t(s->bytesDone));
    out_.insert(out_.end(), m->data() + s->bytesDone, m->data() + s->bytesDone + n);
    s->bytesDone += int32_t(n);
    if (uint32_t(s->bytesDone) >= length) {
        s->lastTimestamp = ts;
        // The message is held until its last bytes are written; step hands it back only then.
        finishing_ = m;
        finishingStream_ = s;
        s->message = nullptr;
        s->bytesDone = 0;
    } else if (m->getMediaKind() == 0) {
        uint32_t want = std::min<uint32_t>(length, 1024);
        // A kind 0 message that does not fit in one chunk asks for larger ones: 600 bytes at chunk
        // size 128 request 600, and 5000 bytes request 1024. pendingChunkSize_ keeps the same
        // request from being queued again with each chunk.
        if (chunkSize_ < want && pendingChunkSize_ != want) {
            pendingChunkSize_ = want;
            queueSetChunkSize(want);
        }
    }
}

// False means bytes are left over; outDone_ marks where the next call goes on. Handshake bytes
// count in bytesWritten_ as well.
bool RtmpWriter::flush(bool& wrote) {
    while (outDone_ < out_.size()) {
        int32_t n = write_ ? write_(out_.data() + outDone_, int32_t(out_.size() - outDone_)) : 0;
        if (n <= 0)
            return false;
        n = std::min<int32_t>(n, int32_t(out_.size() - outDone_));
        outDone_ += size_t(n);
        bytesWritten_ += uint32_t(n);
        wrote = true;
    }
    out_.clear();
    outDone_ = 0;
    return true;
}

// Sends at most one new piece. Null does not mean idle, since a handshake part, an unfinished
// message or a control message also returns null; wrote tells whether bytes moved. A returned
// message is completely written and belongs to the caller.
FlvMessage* RtmpWriter::step(bool& wrote) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    wrote = false;
    if (!out_.empty() || outDone_) {
        if (!flush(wrote))
            return nullptr;
    } else if (handshakeState_ == 1) {
        if (!c0Sent_) {
            out_.push_back(version_);
            c0Sent_ = true;
        }
        if (version_ >= 3) {
            size_t at = out_.size();
            out_.resize(at + 1536, 0);
            uint32_t now = clock_ ? clock_() : 0;
            put32(out_.data() + at, now);
            uint8_t d = uint8_t(now);
            // C1 is the clock in four bytes, four zero bytes, then filler on the even offsets,
            // with zeros between.
            for (size_t i = 8; i < 1536; i += 2) {
                d = uint8_t(d * 117 + 1);
                out_[at + i] = d;
            }
        }
        handshakeState_ = 2;
        flush(wrote);
        return nullptr;
    } else if (handshakeState_ == 2) {
        // C2 cannot go out before S1 has arrived. After it, chunks follow without waiting for S2.
        if (c2Buffer_.empty())
            return nullptr;
        out_ = std::move(c2Buffer_);
        c2Buffer_.clear();
        outDone_ = 0;
        handshakeState_ = 3;
        flush(wrote);
        return nullptr;
    } else {
        if (blocked())
            return nullptr;
        bool fresh;
        RtmpChunkStream* s = pick(fresh);
        if (!s)
            return nullptr;
        current_ = s;
        buildChunk(s, fresh);
        if (!flush(wrote))
            return nullptr;
    }
    // The piece is out: a finished message is handed back, control messages
    // take effect here.
    FlvMessage* done = finishing_;
    RtmpChunkStream* from = finishingStream_;
    finishing_ = nullptr;
    finishingStream_ = nullptr;
    current_ = nullptr;
    if (!done)
        return nullptr;
    if (from && from->chunkStreamId == kControlChunkStream) {
        if (done->type() == FlvMessage::kAcknowledgement)
            ackPending_ = false;
        else if (done->type() == FlvMessage::kSetChunkSize && done->dataSize() >= 4) {
            // The new size starts after its announcement has fully left, because the peer cuts
            // everything before it by the old size. Zero is ignored.
            uint32_t v = be32(done->data()) & 0x7FFFFFFF;
            if (v)
                chunkSize_ = v;
            pendingChunkSize_ = 0;
        }
        FlvMessage::release(done);
        return nullptr;
    }
    return done;
}

} // namespace coreplayer

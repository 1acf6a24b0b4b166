/*
 * Builds outgoing RTMFP datagrams and takes received ones apart. A sender calls beginPacket, then
 * beginChunk with its appends, and last sealPacket, which encrypts plain_ into sealed_ and puts
 * the scrambled session ID in front. On receipt, recoverSessionId tells which session's keys
 * apply, and once the rest is decrypted parsePacketHeader gives the offset where ChunkReader
 * starts.
 */
#include "net/rtmfp/Packet.h"

#include <cstring>

namespace coreplayer::rtmfp {

void scrambleSessionId(uint32_t id, const uint8_t* p, size_t n, uint8_t out[4]) {
    for (size_t i = 0; i < 4; ++i) {
        uint8_t b = uint8_t(id >> (8 * i));
        if (i < n)
            b ^= p[i];
        if (i + 4 < n)
            b ^= p[i + 4];
        out[i] = b;
    }
}

// Undoes scrambleSessionId: the second and third words are the same bytes that were mixed into the
// first, so XORing them in again leaves the ID.
uint32_t recoverSessionId(const uint8_t* d, size_t n) {
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint8_t b = 0;
        for (size_t w = 0; w < 3; ++w)
            if (i + 4 * w < n)
                b ^= d[i + 4 * w];
        id |= uint32_t(b) << (8 * i);
    }
    return id;
}

void PacketWriter::beginPacket(size_t limit, bool startup) {
    flags_ = startup ? 0x0B : 0x08;
    limit_ = startup ? kStartupPacketLimit : (limit > kStartupPacketLimit ? kStartupPacketLimit : limit);
    end_ = kChunksAt;
    inChunk_ = false;
    echo_ = 0;
    sealedLength_ = 0;
}

// Writes the type and a zero length that appendToChunk rewrites after every append, so the chunk
// is well formed at each step. Its 3 header bytes must fit in room(), and rollbackChunk can still
// take the whole chunk back.
bool PacketWriter::beginChunk(unsigned type) {
    if (type > 255 || room() < 3)
        return false;
    chunkStart_ = end_;
    plain_[end_++] = uint8_t(type);
    plain_[end_++] = 0;
    plain_[end_++] = 0;
    inChunk_ = true;
    return true;
}

bool PacketWriter::appendToChunk(const void* bytes, size_t length) {
    if (!inChunk_ || length > room())
        return false;
    if (length)
        std::memcpy(plain_ + end_, bytes, length);
    end_ += length;
    size_t value = end_ - chunkStart_ - 3;
    plain_[chunkStart_ + 1] = uint8_t(value >> 8);
    plain_[chunkStart_ + 2] = uint8_t(value);
    return true;
}

bool PacketWriter::appendVluToChunk(uint64_t value) {
    uint8_t b[10];
    return appendToChunk(b, size_t(encodeVlu(value, b)));
}

void PacketWriter::rollbackChunk() {
    if (inChunk_)
        end_ = chunkStart_;
    inChunk_ = false;
}

// Also ends the current chunk: later appendToChunk calls fail until beginChunk opens a new one.
bool PacketWriter::appendRaw(const void* bytes, size_t length) {
    if (length > room())
        return false;
    std::memcpy(plain_ + end_, bytes, length);
    end_ += length;
    inChunk_ = false;
    return true;
}

bool PacketWriter::sealPacket(CryptoAdapter& adapter, SessionCrypto* crypto, uint32_t farSessionId,
                              uint32_t nowMs) {
    // The header is written backwards from the first chunk, so the chunks never move. With an echo
    // it fills offsets 0 to 4; without one, start ends at 2 and encryption begins there.
    size_t start = kChunksAt;
    if (flags_ & packetflag::kTimestampEcho) {
        plain_[--start] = uint8_t(echo_);
        plain_[--start] = uint8_t(echo_ >> 8);
    }
    uint16_t ts = uint16_t(nowMs / 4);
    plain_[--start] = uint8_t(ts);
    plain_[--start] = uint8_t(ts >> 8);
    plain_[--start] = flags_ | packetflag::kTimestamp;
    size_t n = end_ - start;
    size_t sealed = 0;
    if (!adapter.encryptPacket(crypto, plain_ + start, n, sealed_ + 4, &sealed) || sealed > kSealedLimit)
        return false;
    scrambleSessionId(farSessionId, sealed_ + 4, sealed, sealed_);
    sealedLength_ = sealed + 4;
    return true;
}

size_t parsePacketHeader(const uint8_t* packet, size_t length, PacketHeader& out) {
    out = PacketHeader();
    if (length == 0)
        return 0;
    out.flags = packet[0];
    if (out.mode() == 0)
        return 0;
    size_t at = 1;
    if (out.flags & packetflag::kTimestamp) {
        if (length < 3)
            return 0;
        out.hasTimestamp = true;
        out.timestamp = uint16_t(packet[1] << 8 | packet[2]);
        at = 3;
    }
    if (out.flags & packetflag::kTimestampEcho) {
        if (length < at + 2)
            return 0;
        out.hasEcho = true;
        out.echo = uint16_t(packet[at] << 8 | packet[at + 1]);
        at += 2;
    }
    return at;
}

bool ChunkReader::nextChunk(uint8_t& type, const uint8_t*& value, size_t& length) {
    if (end_ - p_ < 3) {
        cleanEnd_ = true;
        type = 0;
        return false;
    }
    type = p_[0];
    length = size_t(p_[1]) << 8 | p_[2];
    if (size_t(end_ - p_ - 3) < length) {
        cleanEnd_ = type == 0x00 || type == 0xFF;
        return false;
    }
    value = p_ + 3;
    p_ += 3 + length;
    return true;
}

} // namespace coreplayer::rtmfp

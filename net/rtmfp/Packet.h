#pragma once
// The RTMFP datagram: a scrambled 4-byte session ID, then the protected part
// (flags, optional timestamp and echo, chunks of type, 16-bit length and
// value). The writer builds and seals packets; the reader walks the chunks
// of a decrypted one.
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <cstddef>
#include <cstdint>

namespace coreplayer::rtmfp {

namespace chunk {
enum : uint8_t {
    kIHello = 0x30,
    kForwardedIHello = 0x0F,
    kRHello = 0x70,
    kRedirect = 0x71,
    kIIKeying = 0x38,
    kRIKeying = 0x78,
    kRHelloCookieChange = 0x79,
    kPing = 0x01,
    kPingReply = 0x41,
    kCloseRequest = 0x0C,
    kCloseAck = 0x4C,
    kUserData = 0x10,
    kNextUserData = 0x11,
    kAckBitmap = 0x50,
    kAckRanges = 0x51,
    kBufferProbe = 0x18,
    kFlowException = 0x5E,
};
}

namespace packetflag {
enum : uint8_t {
    kTimeCritical = 0x80,
    kTimeCriticalReverse = 0x40,
    kTimestamp = 0x08,
    kTimestampEcho = 0x04,
    kModeMask = 0x03,
    kModeInitiator = 1,
    kModeResponder = 2,
    kModeStartup = 3,
};
}

constexpr size_t kSessionPacketLimit = 1195; // chunk bytes of an open session's packet
constexpr size_t kStartupPacketLimit = 5000;
constexpr size_t kSealedLimit = 8188;
constexpr size_t kReceiveBufferSize = 8192;

// The session ID (sent least significant byte first) XOR the first two
// words of the protected part.
void scrambleSessionId(uint32_t id, const uint8_t* protectedPart, size_t protectedLength, uint8_t out[4]);
// Bytes 0..3 XOR 4..7 XOR 8..11; missing bytes count as zero.
uint32_t recoverSessionId(const uint8_t* datagram, size_t length);

class PacketWriter {
public:
    void beginPacket(size_t limit, bool startup);
    bool beginChunk(unsigned type);
    bool appendToChunk(const void* bytes, size_t length);
    bool appendVluToChunk(uint64_t value);
    size_t chunkPayloadLength() const { return inChunk_ ? end_ - chunkStart_ - 3 : 0; }
    void rollbackChunk();
    bool appendRaw(const void* bytes, size_t length);
    size_t chunkBytes() const { return end_ - kChunksAt; }
    size_t room() const { return limit_ - chunkBytes(); }

    // Mode, TC and TCR bits from the sending session.
    void setFlags(uint8_t bits) { flags_ = uint8_t((flags_ & ~packetflag::kModeMask) | bits); }
    void addFlags(uint8_t bits) { flags_ |= bits; }
    uint8_t flags() const { return flags_; }
    void setTimestampEcho(uint16_t echo) {
        flags_ |= packetflag::kTimestampEcho;
        echo_ = echo;
    }
    // Writes TSE, TS (now / 4) and flags in front of the chunks, protects
    // them, and puts the scrambled ID in front: the datagram is then
    // data()/length().
    bool sealPacket(CryptoAdapter& adapter, SessionCrypto* crypto, uint32_t farSessionId, uint32_t nowMs);
    const uint8_t* data() const { return sealed_; }
    size_t length() const { return sealedLength_; }

private:
    static constexpr size_t kChunksAt = 5; // flags, TS, TSE
    uint8_t plain_[kChunksAt + kStartupPacketLimit + CryptoAdapter::kPaddingRoom + 16] = {};
    uint8_t sealed_[4 + kSealedLimit + 32] = {};
    size_t sealedLength_ = 0;
    size_t end_ = kChunksAt;
    size_t chunkStart_ = 0;
    bool inChunk_ = false;
    size_t limit_ = kSessionPacketLimit;
    uint8_t flags_ = 0x08;
    uint16_t echo_ = 0;
};

struct PacketHeader {
    uint8_t flags = 0;
    bool hasTimestamp = false;
    bool hasEcho = false;
    uint16_t timestamp = 0;
    uint16_t echo = 0;
    uint8_t mode() const { return flags & packetflag::kModeMask; }
};

// The offset of the first chunk, or 0 when the packet is to be dropped
// (empty, mode 0, or a flagged timestamp or echo missing).
size_t parsePacketHeader(const uint8_t* packet, size_t length, PacketHeader& out);

class ChunkReader {
public:
    ChunkReader(const uint8_t* chunks, size_t length) : p_(chunks), end_(chunks + length) {}
    // False at the end: fewer than 3 bytes left, or a chunk running past the
    // packet, which is padding for types 0x00 and 0xFF and malformed for any
    // other. Padding chunks that fit are returned like unknown types.
    bool nextChunk(uint8_t& type, const uint8_t*& value, size_t& length);
    // After nextChunk returned false: whether the packet ended cleanly.
    bool endedCleanly() const { return cleanEnd_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool cleanEnd_ = false;
};

} // namespace coreplayer::rtmfp

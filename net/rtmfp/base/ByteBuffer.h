#pragma once
// Byte buffers of the RTMFP library, RFC 7016 variable-length unsigned
// numbers (VLU) and options, and the 16-bit checksum of packet protection.
#include "net/rtmfp/base/RefObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer::rtmfp {

using Bytes = std::vector<uint8_t>;

class ByteBuffer : public RefObject {
public:
    // init flags: wrap the caller's memory, take ownership, may grow, capped.
    enum : uint32_t { kWrap = 1, kOwn = 2, kGrowable = 4, kCapped = 8 };

    ByteBuffer() = default;
    // Aborts when init fails (flag kWrap with no source).
    ByteBuffer(const void* source, uint32_t length, uint32_t initFlags = 0);
    ~ByteBuffer() override;

    // Fails when the buffer has data or kWrap comes without a source. Memory
    // it allocates itself is zeroed, owned and growable.
    virtual bool init(const void* source, uint32_t length, uint32_t initFlags);

    uint8_t* data() const { return data_; }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }

    bool setLength(uint32_t n);
    bool grow(uint32_t n) { return setLength(length_ + n); }
    bool append(const void* source, uint32_t n);
    bool appendBuffer(const ByteBuffer* other);
    bool appendHex(const uint8_t* bytes, uint32_t n);
    bool appendHexOf(const ByteBuffer* other);
    bool appendFromHex(const char* text);

    uint32_t hash() const;
    int compare(const uint8_t* bytes, uint32_t n) const;
    int compareTo(const ByteBuffer* other) const;
    bool equals(const ByteBuffer* other) const { return other && compareTo(other) == 0; }
    bool equalsBytes(const uint8_t* bytes, uint32_t n) const { return compare(bytes, n) == 0; }

private:
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint32_t flags_ = 0;
};

// The byte-buffer hash: h = h * 65587 + (signed byte), modulo 2^32.
uint32_t bufferHash(const uint8_t* bytes, size_t n);

// 0..15 for a hexadecimal digit of either case, else -1.
int hexDigit(char c);

// 1..10 bytes; a null destination only measures.
int encodeVlu(uint64_t value, uint8_t* destination);
// Bytes read, or 0 when the limit comes before the last byte. A value past
// 64 bits yields all ones (its bytes are still consumed).
int decodeVlu64(const uint8_t* position, uint64_t* out, const uint8_t* limit);
int decodeVlu32(const uint8_t* position, uint32_t* out, const uint8_t* limit);
// A length VLU whose value must fit in the bytes after it.
int decodeLengthField(const uint8_t* position, uint64_t* out, const uint8_t* limit);
bool appendVlu(ByteBuffer& buffer, uint64_t value);
// VLU(length of type + value), VLU(type), value; undone on failure.
bool appendOption(ByteBuffer& buffer, uint64_t type, const void* value, uint32_t valueLength);

// One option of a list: the walker below reads VLU length, VLU type, value.
struct Option {
    bool marker = false; // a zero-length option
    uint64_t type = 0;
    const uint8_t* value = nullptr;
    uint32_t length = 0;
};
// Reads the option at *position and advances it; false when the length or
// the type runs past the limit (or at the end).
bool nextOption(const uint8_t*& position, const uint8_t* limit, Option& out);

// Big-endian 16-bit words summed, an odd final byte added as a low-order
// value, carries folded twice, then complemented.
uint16_t internetChecksum(const uint8_t* bytes, size_t n);

} // namespace coreplayer::rtmfp

/*
 * Reads and writes big-endian numbers, length-prefixed strings and tagged chunks over one byte
 * buffer. A stream either owns a buffer that grows as it writes or reads bytes that belong to the
 * caller. In the first case size_ is the capacity and position_ the end of the data; in the second
 * size_ is the length of the data. Writes ask ensure for room first, while reads past the end set
 * error_ and return zero or an empty string.
 */
#include "net/rtmp/AmfByteStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace coreplayer {

AmfByteStream::AmfByteStream() : writeMode_(true) {}

// The bytes are borrowed and must outlive the stream. The cast only lets both modes share one
// field, as ensure refuses to write in this mode.
AmfByteStream::AmfByteStream(const uint8_t* bytes, int32_t length)
    : writeMode_(false), buffer_(const_cast<uint8_t*>(bytes)), size_(length < 0 ? 0 : length) {}

AmfByteStream::~AmfByteStream() {
    if (writeMode_)
        std::free(buffer_);
}

bool AmfByteStream::ensure(int32_t n) {
    if (!writeMode_ || n < 0)
        return false;
    int64_t needed = int64_t(position_) + n;
    if (needed > INT32_MAX)
        return false;
    if (size_ >= needed)
        return true;
    // Capacity starts at 256, doubles up to 131,072 and then grows by 65,536 at a time. A single
    // write of 100,000 bytes into an empty stream gets 101,024.
    int64_t cap = size_;
    if (cap <= 65536)
        cap *= 2;
    else
        cap += 65536;
    if (cap < 256)
        cap = 256;
    if (cap < needed)
        cap = needed + 1024;
    if (cap > INT32_MAX)
        cap = needed;
    // The old buffer is freed only after the copy, so a failed allocation leaves the stream as it
    // was.
    auto* grown = static_cast<uint8_t*>(std::malloc(size_t(cap)));
    if (!grown)
        throw std::bad_alloc();
    if (position_)
        std::memcpy(grown, buffer_, size_t(position_));
    std::free(buffer_);
    buffer_ = grown;
    size_ = int32_t(cap);
    return true;
}

int32_t AmfByteStream::writeU8(uint32_t value) {
    if (!ensure(1))
        return 0;
    int32_t at = position_;
    buffer_[position_++] = uint8_t(value);
    return at;
}

void AmfByteStream::writeU16(uint32_t value) {
    if (!ensure(2))
        return;
    buffer_[position_++] = uint8_t(value >> 8);
    buffer_[position_++] = uint8_t(value);
}

void AmfByteStream::writeU32(uint32_t value) {
    if (!ensure(4))
        return;
    for (int s = 24; s >= 0; s -= 8)
        buffer_[position_++] = uint8_t(value >> s);
}

void AmfByteStream::writeU64(uint64_t value) {
    if (!ensure(8))
        return;
    for (int s = 56; s >= 0; s -= 8)
        buffer_[position_++] = uint8_t(value >> s);
}

void AmfByteStream::writeString(const std::string& text, int kind) {
    size_t n = std::strlen(text.c_str()); // up to the terminating zero
    if (kind == 2) {
        if (n > 0xFFFF)
            n = 0xFFFF;
        // Room for the length and the text is requested together, so a length is not written
        // without its text.
        if (!ensure(int32_t(2 + n)))
            return;
        writeU16(uint32_t(n));
    } else if (kind == 12) {
        if (n > size_t(INT32_MAX - 4) || !ensure(int32_t(4 + n)))
            return;
        writeU32(uint32_t(n));
    } else {
        return;
    }
    writeBytes(text.data(), int32_t(n));
}

int32_t AmfByteStream::writeBytes(const void* bytes, int32_t length) {
    if (!ensure(length))
        return 0;
    if (length)
        std::memcpy(buffer_ + position_, bytes, size_t(length));
    position_ += length;
    return position_;
}

bool AmfByteStream::readable(int32_t n) {
    if (position_ >= 0 && int64_t(position_) + n <= size_)
        return true;
    error_ = true;
    // The position moves on even on failure and may end past size_, so code that subtracts it from
    // the size must test the error first.
    position_ += n;
    return false;
}

uint32_t AmfByteStream::readU8() { return readable(1) ? buffer_[position_++] : 0; }

uint32_t AmfByteStream::readU16() {
    if (!readable(2))
        return 0;
    uint32_t v = uint32_t(buffer_[position_]) << 8 | buffer_[position_ + 1];
    position_ += 2;
    return v;
}

uint32_t AmfByteStream::readU32() {
    if (!readable(4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = v << 8 | buffer_[position_ + i];
    position_ += 4;
    return v;
}

uint64_t AmfByteStream::readU64() {
    if (!readable(8))
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = v << 8 | buffer_[position_ + i];
    position_ += 8;
    return v;
}

std::string AmfByteStream::readString(int kind) {
    int32_t length = kind == 2 ? int32_t(readU16()) : int32_t(readU32());
    // A 32-bit length of 0x80000000 or more turns negative and is refused here. An earlier error
    // also makes the result empty.
    if (length >= 0 && !error_ && int64_t(position_) + length <= size_) {
        std::string s(reinterpret_cast<const char*>(buffer_ + position_), size_t(length));
        position_ += length;
        return s;
    }
    error_ = true;
    if (length > 0)
        position_ += length;
    return std::string();
}

void AmfByteStream::beginChunk(int32_t tag, bool longForm) {
    chunkTag_ = tag;
    chunkStart_ = position_;
    chunkLong_ = longForm;
    // Reserves the header, which endChunk fills in once the length is known. Only one start is
    // remembered, so chunks cannot nest.
    writeU16(0);
    if (longForm)
        writeU32(0);
}

void AmfByteStream::endChunk() {
    if (!writeMode_ || !buffer_)
        return;
    int32_t end = position_;
    int32_t length = end - chunkStart_ - 2 - (chunkLong_ ? 4 : 0);
    // Steps back to write over the reserved bytes, then returns to the end. The length leaves out
    // the header of 2 or 6 bytes.
    position_ = chunkStart_;
    if (chunkLong_) {
        writeU16(uint32_t(chunkTag_) << 6 | 63);
        writeU32(uint32_t(length));
    } else {
        // Tag 9 with 10 bytes gives 9 * 64 + 10 = 0x024A. As 63 marks the long form, the short one
        // serves bodies of up to 62 bytes.
        writeU16(uint32_t(chunkTag_) << 6 | (uint32_t(length) & 63));
    }
    position_ = end;
    chunkTag_ = 0;
}

int32_t AmfByteStream::readChunkHeader(int32_t& length) {
    uint32_t w = readU16();
    if (error_)
        return -1;
    length = int32_t(w & 63);
    if (length == 63) {
        length = int32_t(readU32());
        if (error_)
            return -1;
    }
    // The tag has ten bits, so it cannot be mistaken for the -1 of a failed read.
    return int32_t(w >> 6);
}

} // namespace coreplayer

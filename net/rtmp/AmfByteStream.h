// The byte buffer under the AMF0 coders: a writer that owns a growing buffer,
// or a reader over bytes somebody else owns. Integers are big-endian. A read
// past the end sets the sticky error flag, moves on as if the bytes had been
// there and yields zero, so a caller reads a whole record and tests once.
#pragma once

#include <cstdint>
#include <string>

namespace coreplayer {

class AmfByteStream {
public:
    AmfByteStream();                                   // write mode
    AmfByteStream(const uint8_t* bytes, int32_t length); // read mode, borrowed
    ~AmfByteStream();
    AmfByteStream(const AmfByteStream&) = delete;
    AmfByteStream& operator=(const AmfByteStream&) = delete;

    bool writeMode() const { return writeMode_; }
    bool error() const { return error_; }
    int32_t position() const { return position_; }
    void setPosition(int32_t p) { position_ = p; }
    int32_t size() const { return size_; }
    const uint8_t* buffer() const { return buffer_; }

    // Position of the byte, or 0 when no room could be made.
    int32_t writeU8(uint32_t value);
    void writeU16(uint32_t value);
    void writeU32(uint32_t value);
    void writeU64(uint64_t value);
    // kind 2: u16 length; kind 12: u32 length; other kinds write nothing.
    void writeString(const std::string& text, int kind);
    // The new position, or 0 when no room could be made.
    int32_t writeBytes(const void* bytes, int32_t length);

    uint32_t readU8();
    uint32_t readU16();
    uint32_t readU32();
    uint64_t readU64();
    // kind 2: u16 length, other kinds u32 (taken as signed); "" on error.
    std::string readString(int kind);

    void beginChunk(int32_t tag, bool longForm);
    void endChunk();
    // The tag, with the body length in `length`; -1 when the header is short.
    int32_t readChunkHeader(int32_t& length);

private:
    bool ensure(int32_t n);
    bool readable(int32_t n);

    bool error_ = false;
    bool writeMode_;
    uint8_t* buffer_ = nullptr;
    int32_t position_ = 0;
    int32_t size_ = 0;
    int32_t chunkTag_ = 0;
    int32_t chunkStart_ = 0;
    bool chunkLong_ = false;
};

} // namespace coreplayer

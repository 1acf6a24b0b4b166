#pragma once
// The one reader of SWF data: tag headers, little-endian integers, colours,
// strings and the bit-packed records. Failed reads never throw and never touch
// a byte at or beyond the data present: they set a sticky error flag that the
// owner turns into the player's content-invalid state.
#include <cstdint>
#include <memory>

#include "player/kit/SharedSwfData.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

// SOUNDINFO as kept by a sound channel.
struct SoundInfo {
    struct EnvelopePoint {
        uint32_t position44 = 0;
        uint16_t leftLevel = 0;
        uint16_t rightLevel = 0;
    };
    static constexpr int kMaxEnvelope = 8;

    uint32_t syncFlags = 0; // bit 1 stop, bit 0 no-multiple
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    int32_t loopCount = 0;
    int32_t envelopeCount = 0;
    EnvelopePoint envelope[kMaxEnvelope];
};

class SWFStream {
public:
    static constexpr int32_t kUnboundedEnd = 0x20000000;
    // readTagHeader results other than a tag code.
    static constexpr int kTagIncomplete = -1;
    static constexpr int kTagBad = -2;

    SWFStream() = default;
    ~SWFStream();
    SWFStream(const SWFStream&) = delete;
    SWFStream& operator=(const SWFStream&) = delete;

    // Reads data[0, length) through a new block; a negative length means
    // unbounded data (the caller vouches for every byte read).
    void attach(const uint8_t* data, int32_t start, int32_t length);
    // Shares the source's block and reads [start, end) of it.
    void attachAt(const SWFStream& source, int32_t start, int32_t end);
    // Releases the block; the reader then has no data.
    void detach();

    // Reads a tag header whose tag must end at or before limit. Returns the
    // tag code, kTagIncomplete (position unchanged) or kTagBad.
    int readTagHeader(int32_t limit, int32_t* outLength = nullptr);

    int32_t readBytes(uint8_t* destination, int32_t n);
    void skipBytes(int32_t n);

    // Byte-aligned little-endian integers, checked against the data present
    // and the current end: a missing value reads 0 and sets the error.
    uint8_t readU8();
    uint16_t readU16();
    int16_t readS16() { return static_cast<int16_t>(readU16()); }
    uint32_t readU32();
    int32_t readS32() { return static_cast<int32_t>(readU32()); }
    uint32_t readEncodedU32();

    // Colours. The "unchecked" forms are for tags known to be complete; they
    // still read 0 (and set the error) for bytes beyond the data present.
    void readRGBComponents(WideColor& out, bool withAlpha);
    uint32_t readRGBAsPixel(bool withAlpha);
    uint32_t readRGBAsPixelChecked(bool withAlpha);

    // Bit fields, most significant bit first. Record readers reset the bit
    // buffer first: a bit field never starts on a byte boundary by itself.
    void resetBits() { bitBuffer_ = 0; bitCount_ = 0; }
    uint32_t readFlag() { return readUBitsUnchecked(1); }
    uint32_t readUBits(int n) { return n <= 0 ? 0 : readUBitsUnchecked(n > 32 ? 32 : n); }
    uint32_t readUBitsUnchecked(int n);
    int32_t readSBits(int n);
    void alignToByte();

    void readRect(SRECT& out);
    void readMatrix(MATRIX& out);
    void readMatrixChecked(MATRIX& out);
    void readColorTransform(ColorTransform& out, bool withAlpha);
    void readColorTransformChecked(ColorTransform& out, bool withAlpha);

    // Strings are returned in place; they stay valid while the block lives.
    const char* readString();
    const char* readStringChecked();
    std::unique_ptr<char[]> readStringCopy();
    std::unique_ptr<char[]> readStringDup();
    void skipString();
    void skipStringChecked(bool ignorePositionTest = false);

    void readSoundInfo(SoundInfo* channel);
    bool checkOffsetTable(int32_t count, uint32_t flags);

    // State.
    SharedSwfData* block() const { return block_; }
    const uint8_t* data() const { return block_ ? block_->data : nullptr; }
    int32_t available() const { return block_ ? block_->length : 0; }
    int32_t position() const { return position_; }
    void setPosition(int32_t p) { position_ = p; }
    int32_t tagStart() const { return tagStart_; }
    int32_t end() const { return end_; }
    void setEnd(int32_t e) { end_ = e; }
    uint16_t tagCode() const { return tagCode_; }
    bool error() const { return error_; }
    void setError() { error_ = true; }
    void clearError() { error_ = false; }
    int bitCount() const { return bitCount_; }

private:
    // Whether n bytes at position lie within the data present (and, with
    // toEnd, within the current end).
    bool has(int64_t n, bool toEnd) const;
    uint8_t byteAt(int64_t index) const; // 0 at or beyond the data present
    void advance(int32_t n);
    void refill();

    SharedSwfData* block_ = nullptr;
    int32_t position_ = 0;
    int32_t tagStart_ = 0;
    int32_t end_ = 0;
    uint16_t tagCode_ = 0;
    bool error_ = false;
    uint32_t bitBuffer_ = 0;
    int32_t bitCount_ = 0;
};

} // namespace coreplayer

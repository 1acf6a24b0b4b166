/*
 * Reads SWF field types from a shared, reference-counted block: whole bytes straight at position_,
 * bit fields through a 32-bit buffer that refill loads four bytes at a time. Two limits apply:
 * available() is where the data stops and end_ is where the current tag stops, and methods differ
 * in which one they test. A stream is attached first, then readTagHeader sets end_ for the field
 * readers that follow. A reader that reports failure does so through error_, which stays set until
 * the next attach, so a caller can read several fields and test once.
 */
#include "player/movie/SWFStream.h"

#include <cstring>

namespace coreplayer {

SWFStream::~SWFStream() { detach(); }

void SWFStream::detach() {
    if (block_) block_->release();
    block_ = nullptr;
}

// start and length both count from data, so end_ is the length itself: start 8 with length 100
// leaves 92 bytes to read. A negative length means the size is unknown, and reads are then not
// held to an end.
void SWFStream::attach(const uint8_t* data, int32_t start, int32_t length) {
    SharedSwfData* b = SharedSwfData::create(data, length < 0 ? SharedSwfData::kUnknownLength : length);
    detach();
    block_ = b;
    position_ = start;
    tagStart_ = start;
    end_ = length < 0 ? kUnboundedEnd : length;
    tagCode_ = 0;
    error_ = false;
    resetBits();
}

void SWFStream::attachAt(const SWFStream& source, int32_t start, int32_t end) {
    SharedSwfData* b = source.block_;
    // The reference is taken before detach because source may be this very stream, whose release
    // could otherwise free the block about to be kept.
    if (b) b->addRef();
    detach();
    block_ = b;
    position_ = start;
    tagStart_ = start;
    end_ = end < 0 ? kUnboundedEnd : end;
    // An end beyond the data is pulled back to it; data of unknown length keeps the end as given.
    if (available() != SharedSwfData::kUnknownLength && end_ > available()) end_ = available();
    tagCode_ = 0;
    error_ = false;
    resetBits();
}

// The sum is made in 64 bits so that a position_ near INT32_MAX cannot wrap and pass the test.
// toEnd adds the tag's limit to that of the data.
bool SWFStream::has(int64_t n, bool toEnd) const {
    if (position_ < 0 || n < 0) return false;
    int64_t last = static_cast<int64_t>(position_) + n;
    if (last > available()) return false;
    return !toEnd || last <= end_;
}

void SWFStream::advance(int32_t n) {
    // Saturate rather than wrap: a reader far past its data keeps reading zeros.
    int64_t p = static_cast<int64_t>(position_) + n;
    position_ = p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

// Gives zero outside the data and leaves error_ alone, which lets refill load four bytes even when
// fewer remain.
uint8_t SWFStream::byteAt(int64_t index) const {
    if (index < 0 || index >= available()) return 0;
    return block_->data[index];
}

// The low 6 bits of the header are the length and the upper 10 the code: bytes 43 02 (hex) make
// 0x0243, so code 9 and length 3, and from position 10 the tag ends at 15. Length 0x3F means that
// a 32-bit length follows. kTagIncomplete puts position_ back at the header and leaves end_ alone,
// so the call can be repeated once more bytes are there.
int SWFStream::readTagHeader(int32_t limit, int32_t* outLength) {
    if (position_ < 0 || position_ > available()) {
        error_ = true;
        return kTagBad;
    }
    // Never look past the bytes present, whatever limit the caller gives.
    if (limit > available()) limit = available();
    tagStart_ = position_;
    if (static_cast<int64_t>(limit) - position_ < 2) return kTagIncomplete;
    const uint8_t* p = block_->data + position_;
    uint16_t header = static_cast<uint16_t>(p[0] | p[1] << 8);
    // Until the whole tag is known to fit, tagCode_ holds the raw header; the shifted code
    // replaces it only on success.
    tagCode_ = header;
    position_ += 2;
    int64_t length = header & 0x3F;
    if (length == 0x3F) {
        if (static_cast<int64_t>(limit) - position_ <= 3) {
            position_ = tagStart_;
            return kTagIncomplete;
        }
        p = block_->data + position_;
        uint32_t longLength = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        position_ = tagStart_ + 6;
        if (longLength & 0x80000000u) return kTagBad;
        length = longLength;
    }
    // A long length may reach 0x7FFFFFFF, so the end is computed in 64 bits before it is compared
    // with limit.
    int64_t tagEnd = position_ + length;
    if (tagEnd > limit) {
        position_ = tagStart_;
        return kTagIncomplete;
    }
    end_ = static_cast<int32_t>(tagEnd);
    if (outLength) *outLength = static_cast<int32_t>(length);
    tagCode_ = static_cast<uint16_t>(header >> 6);
    return tagCode_;
}

// A request past the tag is cut short without an error: 10 bytes asked with 4 left before end_
// returns 4. Data that stops before end_ is an error instead, and then nothing is copied.
int32_t SWFStream::readBytes(uint8_t* destination, int32_t n) {
    int64_t room = static_cast<int64_t>(end_) - position_;
    if (n > room) n = static_cast<int32_t>(room < 0 ? 0 : room);
    if (n <= 0) return 0;
    if (!has(n, false)) {
        error_ = true;
        return 0;
    }
    std::memcpy(destination, block_->data + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

// An overlong skip sets error_ and stops at the nearer of end_ and the end of the data, but never
// moves position_ backwards.
void SWFStream::skipBytes(int32_t n) {
    if (n <= 0) return;
    if (!has(n, true)) {
        error_ = true;
        int32_t stop = end_ < available() ? end_ : available();
        if (position_ < stop) position_ = stop;
        return;
    }
    position_ += n;
}

// Byte reads ignore the bit buffer, so alignToByte must have run after any bit fields. On failure
// position_ stays put, and a loop that waits for it to move would not end.
uint8_t SWFStream::readU8() {
    if (!has(1, true)) {
        error_ = true;
        return 0;
    }
    return block_->data[position_++];
}

uint16_t SWFStream::readU16() {
    if (!has(2, true)) {
        error_ = true;
        return 0;
    }
    const uint8_t* p = block_->data + position_;
    position_ += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t SWFStream::readU32() {
    if (!has(4, true)) {
        error_ = true;
        return 0;
    }
    const uint8_t* p = block_->data + position_;
    position_ += 4;
    // Each byte is widened before its shift, as a top byte of 128 or more would overflow a signed
    // int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Seven bits per byte, lowest group first, with the high bit saying that more follow: AC 02 (hex)
// gives 0x2C + (2 << 7) = 300. A failed read returns 0, whose clear high bit also ends the loop.
uint32_t SWFStream::readEncodedU32() {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        uint32_t b = readU8();
        // Four bytes have supplied 28 bits, so only the low 4 of the fifth fit; it ends the number
        // even if its high bit is set.
        if (i == 4) {
            value |= b << 28;
            break;
        }
        value |= (b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
    }
    return value;
}

// Short data gives zeros for the missing components, and position_ still moves the full 3 or 4
// bytes. Only the data's end is tested, not the tag's.
void SWFStream::readRGBComponents(WideColor& out, bool withAlpha) {
    int n = withAlpha ? 4 : 3;
    if (!has(n, false)) error_ = true;
    out.red = byteAt(position_);
    out.green = byteAt(static_cast<int64_t>(position_) + 1);
    out.blue = byteAt(static_cast<int64_t>(position_) + 2);
    out.alpha = withAlpha ? byteAt(static_cast<int64_t>(position_) + 3) : 255;
    advance(n);
}

// Packs alpha, red, green, blue from the top byte down: 12 34 56 (hex) without alpha gives
// 0xFF123456.
uint32_t SWFStream::readRGBAsPixel(bool withAlpha) {
    WideColor c;
    readRGBComponents(c, withAlpha);
    return static_cast<uint32_t>(c.alpha) << 24 | static_cast<uint32_t>(c.red) << 16 |
           static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// Unlike readRGBAsPixel, this moves only over bytes that exist: with 2 left, position_ advances by
// 2 rather than 3.
uint32_t SWFStream::readRGBAsPixelChecked(bool withAlpha) {
    auto one = [this]() -> uint32_t {
        if (!has(1, false)) {
            error_ = true;
            return 0;
        }
        return block_->data[position_++];
    };
    // Separate statements fix the order of the reads; inside one expression the operands could be
    // evaluated in any order.
    uint32_t r = one();
    uint32_t g = one();
    uint32_t b = one();
    uint32_t a = withAlpha ? one() : 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// The first byte goes on top, since bits are taken from the high end. position_ then runs ahead of
// the bits really used, and it counts bytes past the data too, which is how the callers detect an
// overrun.
void SWFStream::refill() {
    int64_t p = position_;
    bitBuffer_ = static_cast<uint32_t>(byteAt(p)) << 24 | static_cast<uint32_t>(byteAt(p + 1)) << 16 |
                 static_cast<uint32_t>(byteAt(p + 2)) << 8 | byteAt(p + 3);
    advance(4);
}

// Takes n from 1 to 32; unread bits always sit at the top of bitBuffer_. The cases for 32 are
// there because shifting a 32-bit value by 32 is undefined.
uint32_t SWFStream::readUBitsUnchecked(int n) {
    if (bitCount_ >= n) {
        uint32_t r = n == 32 ? bitBuffer_ : bitBuffer_ >> (32 - n);
        bitBuffer_ = n == 32 ? 0 : bitBuffer_ << n;
        bitCount_ -= n;
        return r;
    }
    // The value straddles two loads. With 3 bits left and n = 5, those 3 become the high part, 2
    // come from the new word, and 30 remain.
    int rest = n - bitCount_;
    uint32_t high = bitCount_ == 0 ? 0 : bitBuffer_ >> (32 - bitCount_);
    refill();
    uint32_t low = bitBuffer_ >> (32 - rest);
    bitBuffer_ = rest == 32 ? 0 : bitBuffer_ << rest;
    bitCount_ = 32 - rest;
    return rest == 32 ? low : (high << rest) | low;
}

// Width 0 is legal in the format and yields 0 without touching the buffer. Otherwise the top bit
// is the sign: 11101 in 5 bits is 29, and filling the bits above it gives -3.
int32_t SWFStream::readSBits(int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint32_t v = readUBitsUnchecked(n);
    if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
    return static_cast<int32_t>(v);
}

// Hands back the whole bytes that refill took but nobody used. A rectangle of 5 + 4 * 15 = 65 bits
// loads 12 bytes and leaves 31 bits, so position_ goes back 3, to 9 bytes. The under 8 bits left
// over are padding, dropped by the resetBits that opens the next record.
void SWFStream::alignToByte() {
    if (bitCount_ >= 8) {
        position_ -= bitCount_ / 8;
        bitCount_ %= 8;
    }
}

void SWFStream::readRect(SRECT& out) {
    resetBits();
    int nbits = static_cast<int>(readUBitsUnchecked(5));
    out.xmin = readSBits(nbits);
    out.xmax = readSBits(nbits);
    out.ymin = readSBits(nbits);
    out.ymax = readSBits(nbits);
    alignToByte();
    // This test must follow alignToByte, because before it position_ may be past the data merely
    // from reading ahead.
    if (position_ > available()) error_ = true;
}

// Scale and skew are optional, each behind a flag and with its own bit width, while the
// translation is always present. With both flags clear and width 0 the record is 7 bits, one byte,
// and gives the identity.
void SWFStream::readMatrix(MATRIX& out) {
    resetBits();
    out.mode = 0;
    if (readFlag()) {
        int nbits = static_cast<int>(readUBitsUnchecked(5));
        out.a = readSBits(nbits);
        out.d = readSBits(nbits);
    } else {
        // 1.0 in 16.16 fixed point.
        out.a = out.d = 0x10000;
    }
    if (readFlag()) {
        int nbits = static_cast<int>(readUBitsUnchecked(5));
        out.b = readSBits(nbits);
        out.c = readSBits(nbits);
    } else {
        out.b = out.c = 0;
    }
    int nbits = static_cast<int>(readUBitsUnchecked(5));
    out.tx = readSBits(nbits);
    out.ty = readSBits(nbits);
    alignToByte();
    if (position_ > available()) error_ = true;
}

// A start outside the data yields the identity instead of a matrix of zero bits. Running past the
// tag sets error_ too, but out keeps the values read.
void SWFStream::readMatrixChecked(MATRIX& out) {
    if (position_ < 0 || position_ > available()) {
        error_ = true;
        MATRIX::setIdentity(out, false);
        return;
    }
    readMatrix(out);
    if (position_ > end_) error_ = true;
}

// Bit 0 of flags announces the multipliers and bit 1 the addends, with multipliers stored first. A
// multiplier of 256 is 1.0. The width has 4 bits, at most 15, so the casts to int16_t lose
// nothing. An overrun is not reported here; readColorTransformChecked tests for it.
void SWFStream::readColorTransform(ColorTransform& out, bool withAlpha) {
    resetBits();
    uint32_t flags = readUBitsUnchecked(2);
    out.flags = flags;
    int nbits = static_cast<int>(readUBitsUnchecked(4));
    out.aMul = 256;
    out.aAdd = 0;
    if (flags & 1) {
        out.rMul = static_cast<int16_t>(readSBits(nbits));
        out.gMul = static_cast<int16_t>(readSBits(nbits));
        out.bMul = static_cast<int16_t>(readSBits(nbits));
        if (withAlpha) out.aMul = static_cast<int16_t>(readSBits(nbits));
    } else {
        out.rMul = out.gMul = out.bMul = 256;
    }
    if (flags & 2) {
        out.rAdd = static_cast<int16_t>(readSBits(nbits));
        out.gAdd = static_cast<int16_t>(readSBits(nbits));
        out.bAdd = static_cast<int16_t>(readSBits(nbits));
        if (withAlpha) out.aAdd = static_cast<int16_t>(readSBits(nbits));
    } else {
        out.rAdd = out.gAdd = out.bAdd = 0;
    }
    alignToByte();
}

void SWFStream::readColorTransformChecked(ColorTransform& out, bool withAlpha) {
    if (position_ < 0 || position_ > available()) {
        error_ = true;
        ColorTransform::setIdentity(out);
        return;
    }
    readColorTransform(out, withAlpha);
    if (position_ > available() || position_ > end_) error_ = true;
}

// Returns a pointer into the block, not a copy, so it is good only while the block lives. Failure
// is nullptr with error_ untouched; a missing terminator also moves position_ to the end of the
// data. The tag's end is not consulted.
const char* SWFStream::readString() {
    if (!block_ || position_ < 0) return nullptr;
    const char* start = reinterpret_cast<const char*>(block_->data + position_);
    if (available() == SharedSwfData::kUnknownLength) {
        // Unbounded data: the caller vouches for a terminator.
        size_t n = std::strlen(start);
        position_ += static_cast<int32_t>(n + 1);
        return start;
    }
    if (position_ >= available()) return nullptr;
    const void* nul = std::memchr(start, 0, static_cast<size_t>(available() - position_));
    if (!nul) {
        position_ = available();
        return nullptr;
    }
    position_ += static_cast<int32_t>(static_cast<const char*>(nul) - start + 1);
    return start;
}

// Returns "" rather than nullptr on failure, so only error_ tells a failed read from an empty
// string.
const char* SWFStream::readStringChecked() {
    if (!block_ || position_ < 0 || position_ >= available()) {
        error_ = true;
        return "";
    }
    if (available() == SharedSwfData::kUnknownLength) return readString();
    const char* start = reinterpret_cast<const char*>(block_->data + position_);
    size_t room = static_cast<size_t>(available() - position_);
    const void* nul = std::memchr(start, 0, room);
    if (!nul) {
        error_ = true;
        position_ = available();
        return "";
    }
    position_ += static_cast<int32_t>(static_cast<const char*>(nul) - start + 1);
    return start;
}

namespace {
std::unique_ptr<char[]> copyOf(const char* s) {
    size_t n = std::strlen(s);
    std::unique_ptr<char[]> out(new char[n + 1]);
    std::memcpy(out.get(), s, n + 1);
    return out;
}
} // namespace

std::unique_ptr<char[]> SWFStream::readStringCopy() {
    bool before = error_;
    // error_ is cleared to learn whether this read itself failed, then merged with its earlier
    // state so that an older failure is not lost.
    error_ = false;
    const char* s = readStringChecked();
    bool failed = error_;
    error_ = before || failed;
    if (failed) return nullptr;
    return copyOf(s);
}

std::unique_ptr<char[]> SWFStream::readStringDup() {
    const char* s = readString();
    return s ? copyOf(s) : nullptr;
}

void SWFStream::skipString() { readString(); }

// With ignorePositionTest and a start inside the data, a missing terminator is passed over without
// setting error_.
void SWFStream::skipStringChecked(bool ignorePositionTest) {
    if (ignorePositionTest && position_ >= 0 && position_ < available()) {
        readString();
        return;
    }
    readStringChecked();
}

// A null channel still parses, into a scratch record, so that position_ moves on. Fields whose
// flag is clear keep what the caller's record held before.
void SWFStream::readSoundInfo(SoundInfo* channel) {
    uint32_t flags = readU8();
    SoundInfo skipped;
    SoundInfo& info = channel ? *channel : skipped;
    info.syncFlags = flags >> 4;
    if (flags & 1) info.inPoint = readU32();
    if (flags & 2) info.outPoint = readU32();
    if (flags & 4) info.loopCount = readU16();
    if (flags & 8) {
        int count = readU8();
        // Points beyond kMaxEnvelope are dropped. Each takes 8 bytes (4 + 2 + 2), which is what
        // the skip for a null channel counts; with a channel, position_ stops after the last point
        // kept.
        int kept = count < SoundInfo::kMaxEnvelope ? count : SoundInfo::kMaxEnvelope;
        info.envelopeCount = kept;
        for (int i = 0; i < kept; ++i) {
            info.envelope[i].position44 = readU32();
            info.envelope[i].leftLevel = readU16();
            info.envelope[i].rightLevel = readU16();
        }
        // Further points are not read: a SOUNDINFO always ends its tag.
        if (!channel) skipBytes(8 * (count - kept));
    }
}

// Checks the table in place and leaves position_ at its start, from which the offsets count. With
// position_ 100 and three 2-byte entries the table ends at 106, and an offset of 6 points just
// behind it.
bool SWFStream::checkOffsetTable(int32_t count, uint32_t flags) {
    int64_t entry = (flags & 0x08) ? 4 : 2;
    int64_t start = position_;
    int64_t tableEnd = start + entry * (count < 0 ? 0 : count);
    // At least one byte of data must follow the table, even when count is 0.
    if (count < 0 || start < 0 || tableEnd > end_ || tableEnd >= available()) {
        error_ = true;
        return false;
    }
    const uint8_t* p = block_->data + start;
    for (int32_t i = 0; i < count; ++i, p += entry) {
        int64_t off = entry == 4 ? static_cast<int64_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                                       static_cast<uint32_t>(p[2]) << 16 |
                                                       static_cast<uint32_t>(p[3]) << 24)
                                 : static_cast<int64_t>(p[0] | p[1] << 8);
        int64_t at = start + off;
        if (at >= end_ || at >= available()) {
            error_ = true;
            return false;
        }
    }
    return true;
}

} // namespace coreplayer

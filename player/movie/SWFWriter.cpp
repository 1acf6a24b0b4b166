/*
 * Builds a movie's bytes in memory: a tag is opened with a placeholder header, its body is
 * appended, and closing the tag goes back to fill in the length. Whole-byte writes first pad the
 * pending bits, so bit fields and byte values can share one buffer without overlapping. One tag
 * can be open at a time, because the open tag's code, form and start offset are single members.
 */
#include "player/movie/SWFWriter.h"

#include <algorithm>
#include <cstdlib>

namespace coreplayer {

void SWFWriter::beginTag(int code, bool longForm) {
    flushBits();
    tagCode_ = code;
    longForm_ = longForm;
    tagStart_ = out_.size();
    writeU16(0);
    if (longForm) writeU32(0);
}

// With code 9 and a 3-byte body the short header is 9 << 6 | 3 = 0x0243, stored as 43 02. In the
// long form the low six bits hold 63 and the real length follows in four bytes.
void SWFWriter::endTag() {
    flushBits();
    const size_t header = longForm_ ? 6 : 2;
    const size_t body = out_.size() - tagStart_ - header;
    uint8_t* h = out_.data() + tagStart_;
    if (longForm_ || body >= 63) {
        if (!longForm_) {
            // A short header cannot hold the length: make room for the long one.
            out_.insert(out_.begin() + static_cast<long>(tagStart_) + 2, 4, 0);
            // The insert may have moved the vector's storage, so the header pointer is taken
            // again.
            h = out_.data() + tagStart_;
        }
        const uint32_t word = static_cast<uint32_t>(tagCode_ << 6 | 63);
        h[0] = static_cast<uint8_t>(word);
        h[1] = static_cast<uint8_t>(word >> 8);
        for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<uint8_t>(body >> (8 * i));
    } else {
        const uint32_t word = static_cast<uint32_t>(tagCode_ << 6 | body);
        h[0] = static_cast<uint8_t>(word);
        h[1] = static_cast<uint8_t>(word >> 8);
    }
    tagCode_ = 0;
}

void SWFWriter::writeU8(uint32_t v) {
    flushBits();
    out_.push_back(static_cast<uint8_t>(v));
}

void SWFWriter::writeU16(uint32_t v) {
    writeU8(v & 0xFF);
    writeU8((v >> 8) & 0xFF);
}

void SWFWriter::writeU32(uint32_t v) {
    writeU16(v & 0xFFFF);
    writeU16(v >> 16);
}

void SWFWriter::writeBytes(const uint8_t* p, size_t n) {
    flushBits();
    if (n) out_.insert(out_.end(), p, p + n);
}

void SWFWriter::writeBits(int32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        pending_ = static_cast<uint8_t>(pending_ << 1 | ((static_cast<uint32_t>(value) >> i) & 1));
        if (--freeBits_ == 0) {
            out_.push_back(pending_);
            pending_ = 0;
            freeBits_ = 8;
        }
    }
}

void SWFWriter::flushBits() {
    if (freeBits_ < 8) writeBits(0, freeBits_);
}

// The sign bit is counted first, then the bits of the magnitude; ~v lets a negative use its full
// range: 5 gives 4, and -8 becomes 7 and also gives 4.
int SWFWriter::signedBits(int32_t v) {
    uint32_t m = static_cast<uint32_t>(v < 0 ? ~v : v);
    int n = 1;
    while (m) {
        ++n;
        m >>= 1;
    }
    return n;
}

void SWFWriter::writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    flushBits();
    const int n = std::max({15, signedBits(xmin), signedBits(xmax), signedBits(ymin), signedBits(ymax)});
    writeBits(n, 5);
    writeBits(xmin, n);
    writeBits(xmax, n);
    writeBits(ymin, n);
    writeBits(ymax, n);
    flushBits();
}

void SWFWriter::writeStraightEdge(int32_t delta, bool vertical) {
    // 40000 becomes records of 32767 and 7233. A step of 32767 does not enter this loop again, so
    // the recursion is one level deep.
    while (delta > 32767 || delta < -32767) {
        const int32_t step = delta > 0 ? 32767 : -32767;
        writeStraightEdge(step, vertical);
        delta -= step;
    }
    const int n = signedBits(delta);
    writeBits(1, 1); // edge
    writeBits(1, 1); // straight
    writeBits(n - 2, 4);
    writeBits(0, 1); // not a general line
    writeBits(vertical ? 1 : 0, 1);
    writeBits(delta, n);
}

void SWFWriter::writeScaleMatrix() {
    static const uint8_t kMatrix[7] = {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    writeBytes(kMatrix, 7);
}

} // namespace coreplayer

#pragma once
// The growable byte and bit buffer the synthetic movies are written with:
// tag headers whose lengths are patched when the body is done, bit fields
// (most significant bit first), little-endian integers, rectangles, straight
// edges and the bitmap-fill matrix that maps pixels to twips.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class SWFWriter {
public:
    // A tag: the code and a zero 16-bit header (and a 32-bit length in long form).
    void beginTag(int code, bool longForm);
    // Patches the open tag's header with its body length: the short form only
    // for bodies below 63 bytes, the long form otherwise.
    void endTag();
    void writeU8(uint32_t v);
    void writeU16(uint32_t v);
    void writeU32(uint32_t v);
    void writeBytes(const uint8_t* p, size_t n);
    // The low count bits of value; a count of 0 writes nothing.
    void writeBits(int32_t value, int count);
    // Pads the pending bits with zeros to a whole byte.
    void flushBits();
    // A RECT in fields of max(15, bits of the largest magnitude) bits.
    void writeRect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
    // Straight horizontal (vertical false) or vertical edge records; deltas
    // beyond 32767 go as several records. delta is not 0.
    void writeStraightEdge(int32_t delta, bool vertical);
    // Scale 20 on both axes, no rotation or translation.
    void writeScaleMatrix();
    // Bits a signed field needs for v.
    static int signedBits(int32_t v);

    // The bytes written so far (pending bits not included).
    std::vector<uint8_t>& bytes() { return out_; }
    size_t length() const { return out_.size(); }

private:
    std::vector<uint8_t> out_;
    uint8_t pending_ = 0;
    int freeBits_ = 8;
    int tagCode_ = 0;
    size_t tagStart_ = 0;
    bool longForm_ = false;
};

} // namespace coreplayer

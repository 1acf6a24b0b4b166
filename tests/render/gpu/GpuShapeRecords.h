#pragma once
// The styles and shape records of a DefineShape tag walked into the GPU
// shape builder: one GPUShape a style group, with the rasteriser's colour
// order of each group's first fill (fill i of a group is the software
// colour of order base + i).
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/GPUShape.h"
#include "tests/render/gpu/GpuMovieShapes.h"

namespace gputest {

struct BuiltPiece {
    std::unique_ptr<coreplayer::GPUShape> shape;
    int32_t colourBase = 0;
    int32_t fillCount = 0;
};

class RecordReader {
public:
    explicit RecordReader(const std::vector<uint8_t>& d) : data_(d) {}
    bool error() const { return error_; }
    void align() { bit_ = 0; }
    uint32_t u8()
    {
        align();
        if (pos_ >= data_.size()) {
            error_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    uint32_t u16() { const uint32_t lo = u8(); return lo | u8() << 8; }
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos_ >= data_.size()) {
                error_ = true;
                return 0;
            }
            v = v << 1 | ((data_[pos_] >> (7 - bit_)) & 1);
            if (++bit_ == 8)
                bit_ = 0, ++pos_;
        }
        return v;
    }
    int32_t sbits(int n)
    {
        if (n == 0)
            return 0;
        const uint32_t v = bits(n);
        return n < 32 && (v >> (n - 1)) ? int32_t(v | ~((1u << n) - 1)) : int32_t(v);
    }
    void matrix()
    {
        align();
        if (bits(1)) { const int n = int(bits(5)); bits(n); bits(n); }
        if (bits(1)) { const int n = int(bits(5)); bits(n); bits(n); }
        const int n = int(bits(5));
        bits(n);
        bits(n);
        align();
    }

private:
    const std::vector<uint8_t>& data_;
    size_t pos_ = 0;
    int bit_ = 0;
    bool error_ = false;
};

inline bool skipFillStyle(RecordReader& r, int version)
{
    const uint32_t type = r.u8();
    if (type == 0x00) {
        for (int i = 0; i < (version >= 3 ? 4 : 3); ++i) r.u8();
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
        r.matrix();
        const uint32_t n = r.u8() & 15;
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < (version >= 3 ? 5 : 4); ++k) r.u8();
        if (type == 0x13) r.u16();
    } else if (type >= 0x40 && type <= 0x43) {
        r.u16();
        r.matrix();
    } else {
        return false;
    }
    return !r.error();
}

// False: a style the reader does not know (the pieces read so far stay).
inline bool buildShapePieces(const ShapeData& s, std::vector<BuiltPiece>& pieces)
{
    RecordReader r(s.records);
    coreplayer::GPUShapeBuilder builder;
    int32_t colourBase = 0;
    for (;;) {
        uint32_t fills = r.u8();
        if (fills == 0xFF && s.version >= 2) fills = r.u16();
        for (uint32_t i = 0; i < fills; ++i)
            if (!skipFillStyle(r, s.version)) return false;
        uint32_t lines = r.u8();
        if (lines == 0xFF && s.version >= 2) lines = r.u16();
        for (uint32_t i = 0; i < lines; ++i) {
            r.u16();
            if (s.version >= 4) {
                const uint32_t f = r.u8();
                r.u8();
                if (((f >> 4) & 3) == 2) r.u16();
                if (f & 8) {
                    if (!skipFillStyle(r, s.version)) return false;
                } else {
                    for (int k = 0; k < 4; ++k) r.u8();
                }
            } else {
                for (int k = 0; k < (s.version >= 3 ? 4 : 3); ++k) r.u8();
            }
        }
        if (r.error()) return false;
        const uint32_t indexBits = r.u8();
        const int fillBits = int(indexBits >> 4), lineBits = int(indexBits & 15);
        builder.begin(int(fills), int(lines));
        builder.moveTo(0, 0);
        int32_t x = 0, y = 0;
        bool finished = false, newStyles = false;
        while (!r.error()) {
            const uint32_t head = r.bits(6);
            if (head < 32) {
                if (head == 0) { finished = true; break; }
                int32_t f0 = -1, f1 = -1, ln = -1;
                const bool move = head & 1;
                if (move) { const int n = int(r.bits(5)); x = r.sbits(n); y = r.sbits(n); }
                if (head & 2) f0 = int32_t(r.bits(fillBits));
                if (head & 4) f1 = int32_t(r.bits(fillBits));
                if (head & 8) ln = int32_t(r.bits(lineBits));
                if (head & 16) { newStyles = true; break; }
                if (f0 >= 0) builder.setFill0(f0, true);
                if (f1 >= 0) builder.setFill1(f1, true);
                if (ln >= 0) builder.setLineStyle(ln);
                if (move) builder.moveTo(x, y);
            } else {
                const int n = int(head & 15) + 2;
                if (!(head & 16)) {
                    const int32_t cx = x + r.sbits(n), cy = y + r.sbits(n);
                    const int32_t ax = cx + r.sbits(n), ay = cy + r.sbits(n);
                    if (indexBits) builder.curveTo(cx, cy, ax, ay);
                    x = ax, y = ay;
                } else {
                    if (r.bits(1)) { x += r.sbits(n); y += r.sbits(n); }
                    else if (r.bits(1)) y += r.sbits(n);
                    else x += r.sbits(n);
                    if (indexBits) builder.lineTo(x, y);
                }
            }
        }
        BuiltPiece piece;
        piece.shape = builder.end();
        piece.colourBase = colourBase;
        piece.fillCount = int32_t(fills);
        pieces.push_back(std::move(piece));
        colourBase += int32_t(fills + lines);
        if (finished || r.error() || !newStyles) return true;
        r.align();
    }
}

} // namespace gputest

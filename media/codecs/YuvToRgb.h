#pragma once
// YCbCr 4:2:0 to 32-bit ARGB through three lookup tables whose entries hold
// the red, green and blue contributions in three 10-bit lanes of one word:
// one addition forms a pixel, one mask test tells whether any lane left
// 0..255. Luma is clamped to 16..235 and chroma to 16..240 in both ranges.
#include <cstdint>

namespace coreplayer {

// Colour matrices: 0 BT.601 (and any other value), 1 BT.709, 2 SMPTE 240M,
// 3 FCC.
class YuvToRgbTable {
public:
    explicit YuvToRgbTable(int32_t matrix = 0, bool fullRange = false) { setMatrix(matrix, fullRange); }
    // Rebuilds unless built for the same pair already.
    void setMatrix(int32_t matrix, bool fullRange);
    int32_t matrix() const { return matrix_; }
    bool fullRange() const { return fullRange_; }

    // One pixel, 0xFFRRGGBB.
    uint32_t pixel(uint8_t y, uint8_t cb, uint8_t cr) const {
        return finish(luma_[y] + cr_[cr] + cb_[cb] + kBias);
    }
    // The chroma part of a pixel, shared by the four luma samples of a block.
    uint32_t chroma(uint8_t cb, uint8_t cr) const { return cr_[cr] + cb_[cb] + kBias; }
    uint32_t withLuma(uint32_t chromaPart, uint8_t y) const { return finish(luma_[y] + chromaPart); }

    // The same conversion as integer terms, 256 entries each, in the order
    // luma, red of Cr, green of Cr, green of Cb, blue of Cb: a channel is
    // the clamp to 0..255 of luma plus its chroma terms (the GPU renderer
    // converts planes with them).
    const int16_t* terms() const { return terms_[0]; }

    // Each term as a line of its clamped sample: term = (x·m + k) >> shift
    // with x the luma clamped to 16..235 less `base`, or the chroma less 128
    // clamped to -112..112. Found and checked against the terms for every
    // sample when the table is built; `exact` is false when some term has
    // no such line (the picture conversion then goes pixel by pixel).
    struct Line {
        int16_t m = 0, k = 0, base = 0;
        int32_t shift = 0;
    };
    bool linesExact() const { return linesExact_; }
    const Line& line(int term) const { return lines_[term]; }

private:
    static constexpr uint32_t kBias = 0x7FDFF800u;
    static uint32_t finish(uint32_t s) {
        if (s & 0x40100400u) s = clampLanes(s);
        return 0xFF000000u | ((s >> 6) & 0xFF0000u) | ((s >> 4) & 0xFF00u) | ((s >> 2) & 0xFFu);
    }
    static uint32_t clampLanes(uint32_t s);
    void fitLines();

    uint32_t luma_[256];
    uint32_t cr_[256];
    uint32_t cb_[256];
    int16_t terms_[5][256];
    Line lines_[5];
    bool linesExact_ = false;
    int32_t matrix_ = -1;
    bool fullRange_ = false;
};

// The planes of one picture: Y at full size, Cb and Cr at half size each way
// (rounded up), and an optional alpha plane at full size.
struct YuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    const uint8_t* a = nullptr;
    int32_t yStride = 0;
    int32_t cStride = 0;
    int32_t aStride = 0;
};

// Converts width x height pixels into premultiplied ARGB words, rowWords
// apart, top row first. With an alpha plane each colour channel is capped at
// its alpha (alpha 0 gives 0).
void convertYuvPicture(const YuvToRgbTable& table, const YuvPlanes& planes, int32_t width, int32_t height,
                       uint32_t* out, int32_t rowWords);
// The same, pixel by pixel through the packed table words (the form the
// fast path above is checked against).
void convertYuvPicturePlain(const YuvToRgbTable& table, const YuvPlanes& planes, int32_t width, int32_t height,
                            uint32_t* out, int32_t rowWords);

// `count` pixels of row y from column x on; opaque black outside the picture.
void convertYuvSpan(const YuvToRgbTable& table, const YuvPlanes& planes, int32_t width, int32_t height,
                    int32_t x, int32_t y, int32_t count, uint32_t* out);

// RGB to BT.601 studio-range YCbCr 4:2:0 (the encoder's input). `argb` holds
// width x height words rowWords apart; the planes are width16 x height16
// (multiples of 16), luma stride width16, chroma stride width16 / 2; edges
// beyond the source repeat its last column and row.
void rgbToYuv420(const uint32_t* argb, int32_t width, int32_t height, int32_t rowWords, int32_t width16,
                 int32_t height16, uint8_t* y, uint8_t* cb, uint8_t* cr);

} // namespace coreplayer

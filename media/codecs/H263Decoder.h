#pragma once
// The Sorenson variant of H.263 that FLV and SWF video with codec id 2
// carry: its own picture header, I, P and disposable P pictures, baseline
// macroblocks without group headers, and a longer escape for large levels in
// version 1 streams. Motion vectors may point up to 16 samples outside the
// picture (the reference frame's borders are extended before each P picture).
#include "media/codecs/YuvToRgb.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class H263BitReader {
public:
    void reset(const uint8_t* data, size_t length) {
        data_ = data;
        bitLength_ = length * 8;
        position_ = 0;
        error_ = 0;
    }
    // Fewer than n bits left: error 4 and 0.
    uint32_t read(int n);
    // The next n bits (n <= 24) without advancing; bits past the end read 0.
    uint32_t peek(int n) const;
    void skip(int n) { position_ += n; }
    size_t left() const { return position_ >= bitLength_ ? 0 : bitLength_ - position_; }
    size_t position() const { return position_; }
    void fail(int status) {
        if (!error_) error_ = status;
    }
    int error() const { return error_; }

private:
    const uint8_t* data_ = nullptr;
    size_t bitLength_ = 0;
    size_t position_ = 0;
    int error_ = 0;
};

struct H263PictureHeader {
    int32_t version = 0;
    int32_t type = 0; // 0 I, 1 P, 2 disposable P, 3 reserved
    int32_t width = 0;
    int32_t height = 0;
    int32_t quant = 0;
    bool deblocking = false;
};

class H263Decoder {
public:
    enum Status {
        kOk = 0,
        kNoMemory = 1,
        kTruncated = 4,
        kBadStream = 12,
        kSizeChanged = 30,
        kBadMacroblock = 44,
    };

    // A decoder for pictures of this size; false when the size is not
    // positive or memory runs out.
    bool create(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Decodes one picture. On success the output planes hold it; on failure
    // the previous picture stays the output and the reference.
    int decode(const uint8_t* data, size_t length);
    // The header alone (start code, version, size, type); status as decode.
    static int peekHeader(const uint8_t* data, size_t length, H263PictureHeader& out);

    // The last decoded picture (null planes before the first).
    const YuvPlanes& output() const { return output_; }
    int32_t picturesDecoded() const { return pictures_; }

private:
    struct Frame {
        std::vector<uint8_t> memory;
        uint8_t* y = nullptr;
        uint8_t* cb = nullptr;
        uint8_t* cr = nullptr;
    };
    struct Vector {
        int32_t x = 0, y = 0;
    };

    static int parseHeader(H263BitReader& bits, H263PictureHeader& out);
    void extendBorders(Frame& f);
    void decodeIntraMacroblock(int mb, int cbp, int quant, int version, Frame& dst);
    int decodeInterMacroblock(int mb, int type, int cbp, int quant, int version, const Frame& ref, Frame& dst);
    void decodeVectors(int mb, int type);
    Vector predict(int mb, int kind) const;
    Vector blockVector(int mb, int block) const;
    // Decodes a block's coefficients into coeff (raster order, zeroed first);
    // false when its run passed the end of the block.
    bool decodeCoefficients(int start, int quant, int version, int32_t* coeff);
    void copySkipped(int mbx, int mby, const Frame& ref, Frame& dst);

    int32_t width_ = 0, height_ = 0;
    int32_t paddedWidth_ = 0, paddedHeight_ = 0;
    int32_t mbWidth_ = 0, mbHeight_ = 0;
    int32_t lumaStride_ = 0, chromaStride_ = 0;
    int32_t pictures_ = 0;
    int current_ = 0;
    bool firstRow_ = false;
    Frame frames_[2];
    std::vector<int16_t> mbTypes_;
    std::vector<int32_t> mbQuant_;
    std::vector<Vector> mbVectors_; // four per macroblock
    H263BitReader bits_;
    YuvPlanes output_;
};

// The encoder's shared pieces: the inverse transform (IJG's accurate
// integer form: 13-bit constants, two fraction bits between the passes) and
// H.263 inverse quantisation.
void h263InverseTransform(const int32_t* in, int32_t* out);
int32_t h263Dequantise(int32_t quant, int32_t level);
// Half-sample prediction of a w x w block from src (already offset by the
// vector's whole part): hx, hy the half-sample bits.
void h263PredictBlock(const uint8_t* src, int srcStride, int hx, int hy, uint8_t* dst, int dstStride, int w);
// The chroma vector of a macroblock's one luma vector (half samples).
inline int32_t h263ChromaVector(int32_t v) {
    int32_t c = v / 2;
    if (v % 4 != 0 && (c & 1) == 0) c += v < 0 ? -1 : 1;
    return c;
}
extern const uint8_t kH263ZigZag[64];

} // namespace coreplayer

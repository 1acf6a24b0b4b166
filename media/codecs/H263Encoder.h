#pragma once
// Sorenson H.263 pictures from planar or RGB frames, in the syntax the
// decoder reads: version 1 pictures (the long escape), key pictures on
// request, and P pictures (with disposable ones in a fixed pattern) whose
// macroblocks are coded against the co-located reference or skipped. The
// quantiser is the caller's; the picture the encoder reconstructs is what
// a decoder of the stream shows, sample for sample.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/codecs/YuvToRgb.h"

namespace coreplayer {

class H263Encoder {
public:
    // The bit writer of one picture (most significant bit first).
    class Writer;

    // An encoder for pictures of this size; false when a side is not in
    // 1..kMaxVideoSide or memory runs out.
    bool create(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t width16() const { return width16_; }
    int32_t height16() const { return height16_; }
    // Disposable P pictures after each reference picture (0: none).
    void setDisposableInterval(int32_t n) { disposableInterval_ = n < 0 ? 0 : n; }

    // Codes the frame (premultiplied ARGB words, rowWords apart; alpha is
    // ignored) at quantiser 1..31 into out, replacing its contents. Answers
    // the picture type (0 key, 1 P, 2 disposable P), or -1.
    int32_t encode(const uint32_t* argb, int32_t rowWords, bool key, int32_t quant, std::vector<uint8_t>& out);

    // The picture the last encode reconstructed.
    const YuvPlanes& reconstruction() const { return output_; }

private:
    struct Frame {
        std::vector<uint8_t> y, cb, cr;
    };

    void encodeIntraMacroblock(Writer& w, int mbx, int mby, int quant);
    bool encodeInterMacroblock(Writer& w, int mbx, int mby, int quant);

    int32_t width_ = 0, height_ = 0, width16_ = 0, height16_ = 0;
    int32_t temporalReference_ = -1;
    int32_t disposableInterval_ = 0, disposableCounter_ = 0;
    int current_ = 0;
    bool haveReference_ = false;
    std::vector<uint8_t> srcY_, srcCb_, srcCr_;
    Frame frames_[2];
    YuvPlanes output_;
};

// The forward transform the encoder uses (IJG's accurate integer form, with
// the H.263 scaling: a flat block of value v gives DC 8v) and its
// quantisation of one coefficient.
void h263ForwardTransform(const int32_t* in, int32_t* out);
int32_t h263Quantise(int32_t quant, int32_t coefficient);

} // namespace coreplayer

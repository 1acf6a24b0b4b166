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

// How coarse each picture and each macroblock row of the encoder is
// quantised: a fixed quality (no target), or a bit budget per picture with a
// running balance, the quantiser of each row moving toward what the bits
// spent so far call for (by DQUANT steps of at most 2 a macroblock).
class H263RateControl {
public:
    // targetBits 0: quality mode (quality 0..100).
    void setTarget(uint32_t targetBits, int32_t quality);
    // 1 (the default): I pictures start from their own tracked quantiser;
    // 0: from the P pictures'.
    void setIntraQuantMode(int32_t mode) { intraQuantMode_ = mode; }
    // The largest quantiser a quality limit allows (31 without one).
    void setQualityLimit(int32_t qualityLimit);
    // With a target, whether the next picture is dropped (the balance
    // owes more than half a picture); a drop credits the balance.
    bool shouldDrop();
    uint32_t targetBits() const { return targetBits_; }
    int32_t balance() const { return balance_; }
    uint32_t pictureTarget() const { return pictureTarget_; }

    // The encoder's calls, in order, for each picture.
    int32_t beginPicture(bool inter, int32_t macroblocks);
    // The quantiser of the next macroblock and its step (0: none).
    int32_t macroblockQuant(bool fourVectors, int32_t& dquant);
    void undoQuant();
    void endMacroblock();
    void endRow(uint32_t writtenBits);
    void endPicture(uint32_t writtenBits);
    int32_t quant() const { return quant_; }

private:
    static int32_t qualityQuant(int32_t quality);
    int32_t balance_ = 0;
    bool interPicture_ = false;
    bool previousWasInter_ = false;
    int32_t quant_ = 8, dquant_ = 0;
    bool firstPicture_ = true;
    uint32_t targetBits_ = 0, pictureTarget_ = 0;
    int32_t intraQuant_ = 5, interQuant_ = 5, rowQuant_ = 8;
    int32_t codedCount_ = 0, macroblockCount_ = 0, quantSum_ = 0;
    int32_t quality_ = 50, maxQuant_ = 31;
    int32_t picturesCoded_ = 0;
    int32_t intraQuantMode_ = 1;
};

// How alike a picture is to the one before, 0..100 (100: unchanged), from
// the largest sum of absolute luma differences of any 16 x 16 macroblock
// and the divisor of the picture's kind, at the camera's frame rate.
int32_t h263SimilarityScore(int64_t largestDifference, int32_t divisor, float frameRate);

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
    // P macroblocks search for a vector around the zero one (on by default):
    // off, each is coded against the co-located reference or skipped.
    void setMotionSearch(bool on) { motionSearch_ = on; }
    // The frame rate the similarity score is made for (15 by default).
    void setFrameRate(float fps) { frameRate_ = fps; }
    // The similarity score of the last picture coded: a P picture's from
    // the zero-vector differences against its reference; an I picture's
    // against the picture its buffer held (the first scores as all moved).
    int32_t score() const { return score_; }
    // Macroblocks of the last P picture coded intra and with a vector.
    int32_t intraMacroblocks() const { return intraCount_; }
    int32_t movedMacroblocks() const { return movedCount_; }
    int32_t fourVectorMacroblocks() const { return fourVectorCount_; }

    // Codes the frame (premultiplied ARGB words, rowWords apart; alpha is
    // ignored) at quantiser 1..31 into out, replacing its contents. Answers
    // the picture type (0 key, 1 P, 2 disposable P), or -1.
    int32_t encode(const uint32_t* argb, int32_t rowWords, bool key, int32_t quant, std::vector<uint8_t>& out);
    // The same with the quantisers the rate controller chooses.
    int32_t encode(const uint32_t* argb, int32_t rowWords, bool key, H263RateControl& rate, std::vector<uint8_t>& out);

    // The picture the last encode reconstructed.
    const YuvPlanes& reconstruction() const { return output_; }

private:
    struct Frame {
        std::vector<uint8_t> y, cb, cr;
    };

    int32_t encodePicture(const uint32_t* argb, int32_t rowWords, bool key, int32_t quant, H263RateControl* rate,
                          std::vector<uint8_t>& out);
    struct Vector {
        int32_t x = 0, y = 0; // half samples
    };
    // dquant: the step from the quantiser before (0: none), coded as the
    // "+Q" macroblock type. An inter macroblock with nothing to code and
    // the zero vector is skipped (and answers false: its step is not sent).
    void encodeIntraMacroblock(Writer& w, int mbx, int mby, int quant, int dquant, bool inP);
    // v: one vector, or four (one per 8 x 8 luma block) with `four`.
    bool encodeInterMacroblock(Writer& w, int mbx, int mby, int quant, int dquant, const Vector* v, bool four);
    // The reference with its borders, for the vectors that reach outside.
    void prepareReference();
    // The mode of a P macroblock (kInter, kInter4v, kIntra) and its vectors.
    enum Mode { kInter = 0, kInter4v = 2, kIntra = 3 };
    Mode estimateMotion(int mbx, int mby, Vector* v);
    // The sum of absolute differences of the source block of side n at
    // (x, y) and the reference at the half-sample position (hx, hy),
    // stopping after the first row at which it reaches `bound`.
    int32_t sad(int n, int32_t hx, int32_t hy, int x, int y, int32_t bound);
    // The predictor of block `kind`-1 of the macroblock (0: its one vector).
    Vector predictVector(int mbx, int mby, int kind) const;
    void seedRefreshCounters();

    int32_t width_ = 0, height_ = 0, width16_ = 0, height16_ = 0;
    int32_t temporalReference_ = -1;
    int32_t disposableInterval_ = 0, disposableCounter_ = 0;
    int current_ = 0;
    bool haveReference_ = false;
    std::vector<uint8_t> srcY_, srcCb_, srcCr_;
    Frame frames_[2];
    bool motionSearch_ = true;
    static constexpr int kLumaBorder = 32, kChromaBorder = 16;
    int32_t refStride_ = 0, refChromaStride_ = 0;
    std::vector<uint8_t> refY_, refCb_, refCr_; // with borders
    std::vector<Vector> vectors_; // four a macroblock, of the picture being coded
    std::vector<int32_t> refresh_;               // inter codings since intra
    uint32_t random_ = 0;
    int32_t intraCount_ = 0, movedCount_ = 0, fourVectorCount_ = 0;
    int32_t largestZeroSad_ = 0; // of the P picture being coded
    float frameRate_ = 15;
    int32_t score_ = 0;
    YuvPlanes output_;
};

// The forward transform the encoder uses (IJG's accurate integer form, with
// the H.263 scaling: a flat block of value v gives DC 8v) and its
// quantisation of one coefficient.
void h263ForwardTransform(const int32_t* in, int32_t* out);
int32_t h263Quantise(int32_t quant, int32_t coefficient);

} // namespace coreplayer

/*
 * Turns ARGB pictures into Sorenson H.263 video and keeps the same reconstruction a decoder would,
 * so that later pictures are predicted from what the decoder really holds. Each picture is
 * converted to planes, given a type and a quantiser, and walked macroblock by macroblock: motion
 * estimation picks a mode, then an intra or inter routine transforms, quantises, reconstructs and
 * writes the bits. Two frames alternate through current_; a disposable picture does not swap them,
 * so nothing is predicted from it. With rate control, the calls must come in the order picture
 * start, macroblock quantiser, macroblock end, row end, picture end, as each uses sums left by the
 * ones before.
 */
#include "media/codecs/H263Encoder.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/H263Tables.h"
#include "media/codecs/H263VectorPredictor.h"
#include "player/VideoService.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace coreplayer {

using namespace h263;

// Appends bits most significant first. The constructor empties the caller's vector and keeps a
// reference to it, so the vector must outlive the writer.
class H263Encoder::Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i, ++pos_) {
            // A new zero byte is added only when the position crosses into it, so only 1 bits need
            // setting, and the unused tail of the last byte is already 0 without a flush.
            if ((pos_ >> 3) >= out_.size()) out_.push_back(0);
            if ((v >> i) & 1) out_[pos_ >> 3] |= uint8_t(0x80 >> (pos_ & 7));
        }
    }
    void put(const Code& c) { put(c.code, c.length); }
    size_t bits() const { return pos_; }

private:
    std::vector<uint8_t>& out_;
    size_t pos_ = 0;
};

namespace {

// TCOEF symbols by (last, run, |level|); -1 where the table has no code.
struct TcoefIndex {
    int16_t notLast[27][13];
    int16_t last[41][4];
    TcoefIndex() {
        // Filling with 0xFF bytes makes each int16_t entry -1, the "no code" mark. Magnitude 0
        // keeps it too, since the loops below start at 1.
        std::memset(notLast, 0xFF, sizeof notLast);
        std::memset(last, 0xFF, sizeof last);
        // Symbols are numbered by one running counter: all not-last pairs first, by run and then
        // magnitude, then all last ones. The numbers index kTcoef, so its order must match these
        // loops exactly.
        int n = 0;
        for (int run = 0; run < 27; ++run)
            for (int l = 1; l <= kMaxLevelNotLast[run]; ++l) notLast[run][l] = int16_t(n++);
        for (int run = 0; run <= 40; ++run)
            for (int l = 1; l <= maxLevelLast(run); ++l) last[run][l] = int16_t(n++);
    }
    int symbol(bool isLast, int run, int mag) const {
        // The bounds are tested before the arrays are read, because runs can reach 63 and
        // magnitudes 1024, far outside both tables.
        if (isLast) return run <= 40 && mag <= 3 ? last[run][mag] : -1;
        return run <= 26 && mag <= 12 ? notLast[run][mag] : -1;
    }
};

const TcoefIndex& tcoefIndex() {
    // Built on first use and then shared by every call.
    static const TcoefIndex t;
    return t;
}

// One dimension of the 8 x 8 forward transform: inStep moves from one line to the next, elemStep
// along a line. The first pass keeps two fraction bits; the second removes them and a further
// factor of 8. A flat block of 128 gives 8 * 128 * 4 = 4096 per row, then (8 * 4096 + 16) >> 5 =
// 1024, so the DC term is 8 times the mean.
void fdctPass(const int32_t* in, int inStep, int elemStep, int32_t* out, bool first) {
    for (int i = 0; i < 8; ++i) {
        const int32_t* s = in + i * inStep;
        int32_t* d = out + i * inStep;
        auto at = [&](int k) { return s[k * elemStep]; };
        // Sums and differences of mirrored samples: the sums yield the even coefficients, the
        // differences the odd ones.
        const int32_t s07 = at(0) + at(7), s16 = at(1) + at(6), s25 = at(2) + at(5), s34 = at(3) + at(4);
        const int32_t d07 = at(0) - at(7), d16 = at(1) - at(6), d25 = at(2) - at(5), d34 = at(3) - at(4);
        const int32_t e10 = s07 + s34, e13 = s07 - s34, e11 = s16 + s25, e12 = s16 - s25;
        // The constants carry 13 bits, so the first pass shifts by 13 - 2 to leave two fraction
        // bits, and the second by 13 + 2 + 3.
        const int shift = first ? 11 : 18;
        const int32_t round = 1 << (shift - 1);
        auto put = [&](int k, int32_t v) { d[k * elemStep] = v; };
        if (first) {
            put(0, (e10 + e11) * 4);
            put(4, (e10 - e11) * 4);
        } else {
            put(0, (e10 + e11 + 16) >> 5);
            put(4, (e10 - e11 + 16) >> 5);
        }
        const int32_t z1 = (e12 + e13) * 4433;
        put(2, (z1 + e13 * 6270 + round) >> shift);
        put(6, (z1 - e12 * 15137 + round) >> shift);
        const int32_t z5 = (d34 + d16 + d25 + d07) * 9633;
        const int32_t o1 = -(d34 + d07) * 7373, o2 = -(d25 + d16) * 20995;
        const int32_t o3 = z5 - (d34 + d16) * 16069, o4 = z5 - (d25 + d07) * 3196;
        put(7, (d34 * 2446 + o1 + o3 + round) >> shift);
        put(5, (d25 * 16819 + o2 + o4 + round) >> shift);
        put(3, (d16 * 25172 + o2 + o3 + round) >> shift);
        put(1, (d07 * 12299 + o1 + o4 + round) >> shift);
    }
}

uint8_t clampByte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The DQUANT field of a step of -2..2 (not 0).
uint32_t dquantCode(int dquant) { return dquant == -1 ? 0 : dquant == -2 ? 1 : dquant == 1 ? 2 : 3; }

} // namespace

// The passes must run in this order, since the second one's shifts expect the two fraction bits
// that the first leaves in work.
void h263ForwardTransform(const int32_t* in, int32_t* out) {
    int32_t work[64];
    fdctPass(in, 8, 1, work, true);   // rows
    fdctPass(work, 1, 8, out, false); // columns
}

// Divides by a step of 2 * quant after taking off quant / 2, which widens the range that becomes
// 0. With quant 10, -57 gives (57 - 5) / 20 = 2, so -2, while magnitudes up to 24 give 0. quant
// must be at least 1, or the division is by zero.
int32_t h263Quantise(int32_t quant, int32_t c) {
    c = std::clamp(c, -2048, 2047);
    const int32_t mag = c < 0 ? -c : c;
    int32_t level = (mag - quant / 2) / (2 * quant);
    level = c < 0 ? -level : level;
    return std::clamp(level, -1024, 1023);
}

namespace {

// Writes one block as (last, run, level) events in zigzag order. start is 1 for intra blocks,
// whose DC is sent separately, and 0 for inter blocks. A block without levels writes nothing, not
// even an end mark, so callers come here only when the block's cbp bit is set.
void writeCoefficients(H263Encoder::Writer& w, const int32_t* levels, int start) {
    // The last non-zero position has to be known first, because the event at that position itself
    // carries the "last" flag.
    int lastPos = -1;
    for (int p = start; p < 64; ++p)
        if (levels[kH263ZigZag[p]]) lastPos = p;
    int run = 0;
    for (int p = start; p <= lastPos; ++p) {
        const int32_t level = levels[kH263ZigZag[p]];
        if (!level) {
            ++run;
            continue;
        }
        const bool isLast = p == lastPos;
        const int mag = level < 0 ? -level : level;
        const int sym = tcoefIndex().symbol(isLast, run, mag);
        if (sym >= 0) {
            w.put(kTcoef[sym]);
            w.put(level < 0 ? 1 : 0, 1);
        } else {
            // Escape form for events without a symbol: a width bit, the last flag, six bits of
            // run, then the level in two's complement. -5 goes out in 7 bits as 123; -70 does not
            // fit there and goes out in 11 bits as 1978.
            w.put(kTcoef[kTcoefEscape]);
            const bool wide = level > 63 || level < -64;
            w.put(wide ? 1 : 0, 1);
            w.put(isLast ? 1 : 0, 1);
            w.put(uint32_t(run), 6);
            w.put(uint32_t(level) & (wide ? 0x7FFu : 0x7Fu), wide ? 11 : 7);
        }
        run = 0;
    }
}

} // namespace

// Allocates for sides rounded up to whole macroblocks (a width of 100 becomes 112) and resets the
// picture state. When memory runs out the sizes return to 0, which makes encodePicture answer -1.
bool H263Encoder::create(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxVideoSide || height > kMaxVideoSide) return false;
    width_ = width;
    height_ = height;
    width16_ = (width + 15) & ~15;
    height16_ = (height + 15) & ~15;
    const size_t luma = size_t(width16_) * size_t(height16_), chroma = luma / 4;
    try {
        srcY_.assign(luma, 0);
        srcCb_.assign(chroma, 0);
        srcCr_.assign(chroma, 0);
        for (Frame& f : frames_) {
            f.y.assign(luma, 0);
            f.cb.assign(chroma, 0);
            f.cr.assign(chroma, 0);
        }
    } catch (const std::bad_alloc&) {
        width_ = height_ = 0;
        return false;
    }
    try {
        refresh_.assign(size_t(width16_ / 16) * size_t(height16_ / 16), 0);
        // Four vectors per macroblock, one for each 8 x 8 luma block, even when the macroblock has
        // a single vector.
        vectors_.assign(refresh_.size() * 4, Vector{});
    } catch (const std::bad_alloc&) {
        width_ = height_ = 0;
        return false;
    }
    random_ = 0;
    // It is advanced before it is written, so the first picture carries 0.
    temporalReference_ = -1;
    disposableCounter_ = 0;
    current_ = 0;
    haveReference_ = false;
    output_ = YuvPlanes{};
    return true;
}

// Codes a macroblock without prediction. All six blocks are transformed and reconstructed before
// any bit is written, because the macroblock header states which blocks have coefficients.
void H263Encoder::encodeIntraMacroblock(Writer& w, int mbx, int mby, int quant, int dquant, bool inP) {
    Frame& dst = frames_[current_];
    int32_t levels[6][64], dcs[6];
    int cbp = 0;
    for (int blk = 0; blk < 6; ++blk) {
        const uint8_t* src;
        uint8_t* rec;
        int stride;
        if (blk < 4) {
            stride = width16_;
            const size_t o = size_t(mby * 16 + (blk >> 1) * 8) * stride + mbx * 16 + (blk & 1) * 8;
            src = srcY_.data() + o;
            rec = dst.y.data() + o;
        } else {
            stride = width16_ / 2;
            const size_t o = size_t(mby * 8) * stride + mbx * 8;
            src = (blk == 4 ? srcCb_ : srcCr_).data() + o;
            rec = (blk == 4 ? dst.cb : dst.cr).data() + o;
        }
        int32_t samples[64], coeff[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) samples[y * 8 + x] = src[y * stride + x];
        h263ForwardTransform(samples, coeff);
        // The DC term is 8 times the block's mean, so this is the rounded mean. Limiting it to 254
        // keeps 255 free, which stands for 128 in the stream.
        dcs[blk] = std::clamp((coeff[0] + 4) >> 3, 1, 254);
        bool any = false;
        levels[blk][0] = 0;
        for (int k = 1; k < 64; ++k) {
            levels[blk][k] = h263Quantise(quant, coeff[k]);
            any |= levels[blk][k] != 0;
        }
        // With no AC levels the inverse transform would give a flat block of the DC value, so it
        // is filled directly and its cbp bit stays clear.
        if (!any) {
            for (int y = 0; y < 8; ++y) std::memset(rec + y * stride, dcs[blk], 8);
            continue;
        }
        // Block 0 owns bit 32 and block 5 bit 1. Coefficients in blocks 1 and 4 give 16 + 2 = 18:
        // the low two bits (2) go into the chroma part of the header and the upper four (4) into
        // the luma pattern.
        cbp |= 32 >> blk;
        int32_t dq[64], pixels[64];
        dq[0] = dcs[blk] * 8;
        // Reconstruction starts from the quantised levels, not from coeff, as these are all the
        // decoder receives. Using the exact values would make the two drift apart with each
        // predicted picture.
        for (int k = 1; k < 64; ++k) dq[k] = h263Dequantise(quant, levels[blk][k]);
        h263InverseTransform(dq, pixels);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) rec[y * stride + x] = clampByte(pixels[y * 8 + x]);
    }
    if (inP) {
        w.put(0, 1);
        w.put(kInterMcbpc[(dquant ? 16 : 12) + (cbp & 3)]); // INTRA or INTRA+Q
    } else {
        w.put(kIntraMcbpc[(dquant ? 4 : 0) + (cbp & 3)]);
    }
    w.put(kCbpy[cbp >> 2]);
    if (dquant) w.put(dquantCode(dquant), 2);
    for (int blk = 0; blk < 6; ++blk) {
        w.put(dcs[blk] == 128 ? 255u : uint32_t(dcs[blk]), 8);
        if (cbp & (32 >> blk)) writeCoefficients(w, levels[blk], 1);
    }
}

// Codes a macroblock as a motion-compensated prediction plus residual. Returns false when it was
// written as skipped, in which case no quantiser step went into the stream and the caller must
// take the step back. prepareReference must have run for this picture.
bool H263Encoder::encodeInterMacroblock(Writer& w, int mbx, int mby, int quant, int dquant, const Vector* v,
                                        bool four) {
    Frame& dst = frames_[current_];
    // The prediction: luma at the vector (16 x 16) or at each block's (8 x
    // 8), chroma at the chroma vector, read from the bordered reference.
    uint8_t predY[256], predC[2][64];
    auto lumaAt = [&](int x, int y, Vector u) {
        // Vectors count half samples. The arithmetic shift rounds down, so -3 becomes whole part
        // -2 with half bit 1, that is -1.5; rounding towards zero would be wrong for negative
        // vectors.
        return refY_.data() + size_t(kLumaBorder + y + (u.y >> 1)) * refStride_ + kLumaBorder + x + (u.x >> 1);
    };
    Vector c;
    if (four) {
        for (int k = 0; k < 4; ++k)
            h263PredictBlock(lumaAt(mbx * 16 + (k & 1) * 8, mby * 16 + (k >> 1) * 8, v[k]), refStride_, v[k].x & 1,
                             v[k].y & 1, predY + (k >> 1) * 8 * 16 + (k & 1) * 8, 16, 8);
        auto chroma4 = [](int32_t sum) {
            const int32_t a = sum < 0 ? -sum : sum;
            // A sum of 16 is a mean of 4 half luma samples, or 2 whole ones; chroma has half the
            // resolution, so that is 1 whole chroma sample, or 2 half samples. The table rounds
            // the remainder, and the sign is put back afterwards so both directions round alike.
            const int32_t r = 2 * (a / 16) + kChromaRound[a % 16];
            return sum < 0 ? -r : r;
        };
        c = {chroma4(v[0].x + v[1].x + v[2].x + v[3].x), chroma4(v[0].y + v[1].y + v[2].y + v[3].y)};
    } else {
        h263PredictBlock(lumaAt(mbx * 16, mby * 16, v[0]), refStride_, v[0].x & 1, v[0].y & 1, predY, 16, 16);
        c = {h263ChromaVector(v[0].x), h263ChromaVector(v[0].y)};
    }
    for (int k = 0; k < 2; ++k)
        h263PredictBlock((k ? refCr_ : refCb_).data() + size_t(kChromaBorder + mby * 8 + (c.y >> 1)) * refChromaStride_ +
                             kChromaBorder + mbx * 8 + (c.x >> 1),
                         refChromaStride_, c.x & 1, c.y & 1, predC[k], 8, 8);
    int32_t levels[6][64];
    int cbp = 0;
    for (int blk = 0; blk < 6; ++blk) {
        const uint8_t *src, *pred;
        int stride, predStride;
        size_t o;
        if (blk < 4) {
            stride = width16_;
            o = size_t(mby * 16 + (blk >> 1) * 8) * stride + mbx * 16 + (blk & 1) * 8;
            src = srcY_.data() + o;
            pred = predY + (blk >> 1) * 8 * 16 + (blk & 1) * 8;
            predStride = 16;
        } else {
            stride = width16_ / 2;
            o = size_t(mby * 8) * stride + mbx * 8;
            src = (blk == 4 ? srcCb_ : srcCr_).data() + o;
            pred = predC[blk - 4];
            predStride = 8;
        }
        uint8_t* rec = (blk < 4 ? dst.y : blk == 4 ? dst.cb : dst.cr).data() + o;
        int32_t diff[64], coeff[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) diff[y * 8 + x] = src[y * stride + x] - pred[y * predStride + x];
        h263ForwardTransform(diff, coeff);
        bool any = false;
        for (int k = 0; k < 64; ++k) {
            levels[blk][k] = h263Quantise(quant, coeff[k]);
            any |= levels[blk][k] != 0;
        }
        // The prediction is stored first, so a block without residual is already finished, and a
        // skipped macroblock ends up as a copy of the reference.
        for (int y = 0; y < 8; ++y) std::memcpy(rec + y * stride, pred + y * predStride, 8);
        if (!any) continue;
        cbp |= 32 >> blk;
        int32_t dq[64], residual[64];
        for (int k = 0; k < 64; ++k) dq[k] = h263Dequantise(quant, levels[blk][k]);
        h263InverseTransform(dq, residual);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) rec[y * stride + x] = clampByte(pred[y * predStride + x] + residual[y * 8 + x]);
    }
    const size_t mb = size_t(mby) * size_t(width16_ / 16) + size_t(mbx);
    Vector* stored = &vectors_[mb * 4];
    // Skipping is possible only with no coefficients and one zero vector. The stored zero vectors
    // then serve as predictors for the neighbours.
    if (!four && !cbp && !v[0].x && !v[0].y) {
        w.put(1, 1); // skipped: the decoder copies the reference, as done above
        std::fill_n(stored, 4, Vector{});
        return false;
    }
    w.put(0, 1);
    if (four) w.put(kInterMcbpc[8 + (cbp & 3)]); // INTER4V (its quantiser stays)
    else w.put(kInterMcbpc[(dquant ? 4 : 0) + (cbp & 3)]); // INTER or INTER+Q
    // The luma pattern is inverted for inter macroblocks, unlike the intra case: with no coded
    // luma block, 15 is looked up.
    w.put(kCbpy[(cbp >> 2) ^ 15]);
    if (dquant && !four) w.put(dquantCode(dquant), 2);
    // Each vector as its difference from the median the decoder predicts;
    // a block's predictor may use the macroblock's blocks before it.
    for (int k = 0; k < (four ? 4 : 1); ++k) {
        const Vector p = predictVector(mbx, mby, four ? k + 1 : 0);
        // The horizontal difference goes first, then the vertical. Its magnitude selects the code
        // and a non-zero difference adds one sign bit, 1 for negative.
        for (int32_t d : {v[k].x - p.x, v[k].y - p.y}) {
            const Code m = kMvdMagnitude[d < 0 ? -d : d];
            if (d) w.put(uint32_t(m.code) << 1 | (d < 0 ? 1u : 0u), m.length + 1);
            else w.put(m);
        }
        // Stored inside the loop, because the next block's predictor may read this vector.
        if (four) stored[k] = v[k];
        else std::fill_n(stored, 4, v[0]);
    }
    for (int blk = 0; blk < 6; ++blk)
        if (cbp & (32 >> blk)) writeCoefficients(w, levels[blk], 0);
    return true;
}

// Looks up neighbours by macroblock offset and block number. kind is 0 for a single vector and 1
// to 4 for the blocks of a four-vector macroblock.
H263Encoder::Vector H263Encoder::predictVector(int mbx, int mby, int kind) const {
    // A macroblock with one vector holds it in all four slots.
    const int columns = width16_ / 16;
    const size_t mb = size_t(mby) * size_t(columns) + size_t(mbx);
    return h263::predictMotionVector(mbx, columns, mby == 0, kind, [&](int dx, int dy, int block) {
        return vectors_[(mb + size_t(dy * columns + dx)) * 4 + size_t(block)];
    });
}

void H263Encoder::prepareReference() {
    const Frame& ref = frames_[1 - current_];
    auto extend = [](const std::vector<uint8_t>& plane, int w, int h, int border, std::vector<uint8_t>& out,
                     int32_t& stride) {
        stride = w + 2 * border;
        out.resize(size_t(stride) * size_t(h + 2 * border));
        for (int y = 0; y < h; ++y) {
            uint8_t* row = out.data() + size_t(y + border) * stride + border;
            std::memcpy(row, plane.data() + size_t(y) * w, size_t(w));
            std::memset(row - border, row[0], size_t(border));
            std::memset(row + w, row[w - 1], size_t(border));
        }
        // Whole rows are copied, side borders included, so the corners are filled as well. This
        // must therefore follow the loop that fills the sides.
        for (int y = 0; y < border; ++y) {
            std::memcpy(out.data() + size_t(y) * stride, out.data() + size_t(border) * stride, size_t(stride));
            std::memcpy(out.data() + size_t(h + border + y) * stride, out.data() + size_t(h + border - 1) * stride,
                        size_t(stride));
        }
    };
    extend(ref.y, width16_, height16_, kLumaBorder, refY_, refStride_);
    extend(ref.cb, width16_ / 2, height16_ / 2, kChromaBorder, refCb_, refChromaStride_);
    extend(ref.cr, width16_ / 2, height16_ / 2, kChromaBorder, refCr_, refChromaStride_);
}

namespace {

// A block's sum of absolute differences, rows of a fixed width (so that
// the compiler can take a row at once), stopping after the first row at
// which it reaches `bound`.
template <int N>
int32_t sadBlock(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int32_t bound) {
    int32_t sum = 0;
    for (int r = 0; r < N; ++r) {
        int32_t row = 0;
        for (int c = 0; c < N; ++c) row += std::abs(int32_t(a[r * aStride + c]) - int32_t(b[r * bStride + c]));
        sum += row;
        // A result at or above bound may be a partial sum, so it only tells that the candidate
        // lost.
        if (sum >= bound) break;
    }
    return sum;
}

} // namespace

// Compares the n x n source block at (x, y) with the reference at (hx, hy). These are absolute
// positions in half samples, not vectors, so the zero vector is (2 * x, 2 * y).
int32_t H263Encoder::sad(int n, int32_t hx, int32_t hy, int x, int y, int32_t bound) {
    const uint8_t* at = refY_.data() + size_t(kLumaBorder + (hy >> 1)) * refStride_ + kLumaBorder + (hx >> 1);
    const uint8_t* src = srcY_.data() + size_t(y) * width16_ + x;
    uint8_t pred[256];
    const uint8_t* p = at;
    int32_t stride = refStride_;
    if ((hx | hy) & 1) { // half samples: interpolated first
        h263PredictBlock(at, refStride_, hx & 1, hy & 1, pred, 16, n);
        p = pred;
        stride = 16;
    }
    return n == 16 ? sadBlock<16>(src, width16_, p, stride, bound) : sadBlock<8>(src, width16_, p, stride, bound);
}

// Chooses the coding mode of a macroblock and fills all four vectors, with zeros for intra. Costs
// are sums of absolute luma differences; each more expensive choice must win by a margin.
H263Encoder::Mode H263Encoder::estimateMotion(int mbx, int mby, Vector* v) {
    const size_t mb = size_t(mby) * size_t(width16_ / 16) + size_t(mbx);
    std::fill_n(v, 4, Vector{});
    // Every macroblock is coded intra at least once in 132 inter codings.
    const int x = mbx * 16, y = mby * 16;
    if (++refresh_[mb] >= 132) {
        refresh_[mb] = 0;
        // The zero-vector difference is still measured here, because the picture's similarity
        // score uses the largest one over all macroblocks. The bound 0x20000 lies above 256 * 255,
        // so this sum is never cut short.
        largestZeroSad_ = std::max(largestZeroSad_, sad(16, 2 * x, 2 * y, x, y, 0x20000));
        return kIntra;
    }
    const int32_t z = sad(16, 2 * x, 2 * y, x, y, 0x20000);
    largestZeroSad_ = std::max(largestZeroSad_, z);
    // Another vector must beat the zero one by more than 100. At z = 40 the cost is -60, which no
    // sum can undercut, so zero stays.
    int32_t best = z - 100; // the zero vector is favoured
    Mode mode = kInter;
    int32_t cost = best;
    if (motionSearch_) {
        const int x0 = std::max(x - 4, -8), x1 = std::min(x + 3, width16_ - 8);
        const int y0 = std::max(y - 4, -8), y1 = std::min(y + 3, height16_ - 8);
        // Full samples, then half samples around the best, inside a window;
        // a strictly smaller cost wins.
        auto search = [&](int n, int bx, int by, int wx0, int wx1, int wy0, int wy1, int32_t start, int skipX,
                          int skipY, int32_t& bestCost) {
            bestCost = start;
            int fx = bx, fy = by;
            for (int Y = wy0; Y <= wy1; ++Y)
                for (int X = wx0; X <= wx1; ++X) {
                    // The starting position's cost is already in start, so measuring it again
                    // would be wasted work.
                    if (X == skipX && Y == skipY) continue;
                    const int32_t s = sad(n, 2 * X, 2 * Y, bx, by, bestCost);
                    if (s < bestCost) {
                        bestCost = s;
                        fx = X;
                        fy = Y;
                    }
                }
            // The half-sample step stays inside the same window; if nothing improves, the
            // full-sample match is returned.
            Vector h{2 * fx, 2 * fy};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((!dx && !dy) || fx + dx < wx0 || fx + dx > wx1 || fy + dy < wy0 || fy + dy > wy1) continue;
                    const int32_t s = sad(n, 2 * fx + dx, 2 * fy + dy, bx, by, bestCost);
                    if (s < bestCost) {
                        bestCost = s;
                        h = {2 * fx + dx, 2 * fy + dy};
                    }
                }
            return h;
        };
        const Vector h = search(16, x, y, x0, x1, y0, y1, best, x, y, best);
        const int fullX = h.x >> 1, fullY = h.y >> 1;
        v[0] = {h.x - 2 * x, h.y - 2 * y};
        // Each 8 x 8 block near the macroblock's full-sample match (not
        // needed when no four costs can come 100 below the best).
        Vector blocks[4];
        int64_t four = best > 100 ? 0 : INT64_MAX;
        for (int k = 0; k < 4 && best > 100; ++k) {
            const int ox = (k & 1) * 8, oy = (k >> 1) * 8;
            const int bx = fullX + ox, by = fullY + oy;
            // Only the match itself and its neighbours one sample left and above are tried,
            // clipped to the macroblock's window moved to this block.
            const int wx0 = std::max(bx - 1, x0 + ox), wx1 = std::min(bx, x1 + ox);
            const int wy0 = std::max(by - 1, y0 + oy), wy1 = std::min(by, y1 + oy);
            int32_t c = 0;
            // INT32_MIN never equals a position, so no candidate is left out, and the INT32_MAX
            // start accepts the first one.
            const Vector b = search(8, x + ox, y + oy, wx0, wx1, wy0, wy1, INT32_MAX, INT32_MIN, INT32_MIN, c);
            blocks[k] = {b.x - 2 * (x + ox), b.y - 2 * (y + oy)};
            four += c;
        }
        // Four vectors must pay for their extra bits. If the zero vector led with z = 900, best is
        // 800 and the four blocks together must stay below 700.
        if (four < int64_t(best) - 100) {
            mode = kInter4v;
            cost = int32_t(four);
            std::copy_n(blocks, 4, v);
        } else {
            cost = best;
            std::fill_n(v + 1, 3, v[0]);
        }
    }
    // Intra when the blocks' own deviation is well below the best match.
    int32_t d = 0;
    for (int b = 0; b < 4; ++b) {
        const uint8_t* p = srcY_.data() + size_t(y + (b >> 1) * 8) * width16_ + x + (b & 1) * 8;
        int32_t sum = 0;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) sum += p[r * width16_ + c];
        // The block's rounded mean over 64 samples. The deviation from it estimates what intra
        // coding would have to spend beyond the DC.
        const int32_t m = (sum + 32) >> 6;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) d += std::abs(int32_t(p[r * width16_ + c]) - m);
    }
    // A cost of 3000 turns to intra only for a deviation below 2500. The refresh counter restarts,
    // since the macroblock is now free of prediction.
    if (int64_t(d) < int64_t(cost) - 500) {
        std::fill_n(v, 4, Vector{});
        refresh_[mb] = 0;
        return kIntra;
    }
    return mode;
}

// Gives counters at 0 a value from 0 to 131, so that forced intra macroblocks spread over many
// pictures instead of falling due together. A value of 131 falls due at the next predicted
// picture. Counters already running are left alone.
void H263Encoder::seedRefreshCounters() {
    for (int32_t& c : refresh_)
        if (c == 0) {
            random_ = random_ * 1103515245u + 12345u; // a fixed sequence: runs repeat
            c = int32_t((random_ >> 16) % 132u);
        }
}

int32_t H263Encoder::encode(const uint32_t* argb, int32_t rowWords, bool key, int32_t quant, std::vector<uint8_t>& out) {
    return encodePicture(argb, rowWords, key, quant, nullptr, out);
}

int32_t H263Encoder::encode(const uint32_t* argb, int32_t rowWords, bool key, H263RateControl& rate,
                            std::vector<uint8_t>& out) {
    return encodePicture(argb, rowWords, key, 0, &rate, out);
}

// Codes one picture and returns its type (0 I, 1 P, 2 disposable P), or -1 without a successful
// create or a source. rate may be null; quant then holds for the whole picture.
int32_t H263Encoder::encodePicture(const uint32_t* argb, int32_t rowWords, bool key, int32_t quant,
                                   H263RateControl* rate, std::vector<uint8_t>& out) {
    if (width_ <= 0 || !argb) return -1;
    rgbToYuv420(argb, width_, height_, rowWords, width16_, height16_, srcY_.data(), srcCb_.data(), srcCr_.data());
    if (!haveReference_) key = true;
    int32_t type = 0;
    if (key) {
        disposableCounter_ = 0;
    } else if (disposableCounter_ < disposableInterval_) {
        type = 2;
        ++disposableCounter_;
    } else {
        type = 1;
        disposableCounter_ = 0;
    }
    temporalReference_ = (temporalReference_ + 1) & 255;
    const int32_t columns = width16_ / 16, rows = height16_ / 16;
    if (rate) quant = rate->beginPicture(type != 0, columns * rows);
    // The header has five bits for the quantiser, and 0 would divide by zero in h263Quantise.
    quant = std::clamp(quant, 1, 31);
    intraCount_ = movedCount_ = fourVectorCount_ = 0;
    largestZeroSad_ = 0;
    if (type == 0) {
        // Against the picture the new one replaces; the first has none.
        int32_t largest = 65280;
        if (haveReference_) {
            largest = 0;
            // This has to be read before coding starts, as the new reconstruction is written over
            // this frame.
            const uint8_t* old = frames_[current_].y.data();
            for (int32_t y = 0; y < height16_; y += 16)
                for (int32_t x = 0; x < width16_; x += 16) {
                    const size_t at = size_t(y) * size_t(width16_) + size_t(x);
                    largest = std::max(largest, sadBlock<16>(srcY_.data() + at, width16_, old + at, width16_, 0x20000));
                }
        }
        score_ = h263SimilarityScore(largest, 65280, frameRate_);
    }
    if (type != 0) {
        prepareReference();
        // Vectors left from the previous picture must not act as predictors in this one.
        std::fill(vectors_.begin(), vectors_.end(), Vector{});
    }
    Writer w(out);
    w.put(33, 22); // start code and version 1
    w.put(uint32_t(temporalReference_), 8);
    struct Size {
        int32_t w, h, code;
    };
    static constexpr Size kSizes[] = {{128, 96, 4}, {160, 120, 6}, {176, 144, 3}, {320, 240, 5}, {352, 288, 2}};
    int code = -1;
    for (const Size& s : kSizes)
        if (s.w == width_ && s.h == height_) code = s.code;
    if (code >= 0) {
        // The true size is sent, not the padded one: a 3-bit code for the listed sizes, otherwise
        // code 0 with 8-bit sides or code 1 with 16-bit sides.
        w.put(uint32_t(code), 3);
    } else if (width_ < 256 && height_ < 256) {
        w.put(0, 3);
        w.put(uint32_t(width_), 8);
        w.put(uint32_t(height_), 8);
    } else {
        w.put(1, 3);
        w.put(uint32_t(width_), 16);
        w.put(uint32_t(height_), 16);
    }
    w.put(uint32_t(type), 2);
    w.put(0, 1); // deblocking
    w.put(uint32_t(quant), 5);
    w.put(0, 1); // no extra information
    for (int mby = 0; mby < rows; ++mby) {
        for (int mbx = 0; mbx < columns; ++mbx) {
            Vector v[4];
            // The mode is settled before the quantiser is asked for, because a four-vector
            // macroblock cannot carry a quantiser step.
            const Mode mode = type == 0 ? kIntra : estimateMotion(mbx, mby, v);
            int32_t dquant = 0, q = quant;
            if (rate) q = rate->macroblockQuant(mode == kInter4v, dquant);
            if (type == 0) {
                encodeIntraMacroblock(w, mbx, mby, q, dquant, false);
            } else if (mode == kIntra) {
                encodeIntraMacroblock(w, mbx, mby, q, dquant, true);
                std::fill_n(&vectors_[size_t(mby * columns + mbx) * 4], 4, Vector{});
                ++intraCount_;
            } else {
                movedCount_ += std::any_of(v, v + 4, [](Vector u) { return u.x || u.y; }) ? 1 : 0;
                fourVectorCount_ += mode == kInter4v ? 1 : 0;
                if (!encodeInterMacroblock(w, mbx, mby, q, dquant, v, mode == kInter4v) && rate && dquant)
                    rate->undoQuant(); // a skipped macroblock carries no step
            }
            // Comes after any undoQuant, so that the running average counts the quantiser really
            // in force.
            if (rate) rate->endMacroblock();
        }
        if (rate) rate->endRow(uint32_t(w.bits()));
    }
    if (rate) rate->endPicture(uint32_t(w.bits()));
    if (type != 0) score_ = h263SimilarityScore(largestZeroSad_, 56064, frameRate_);
    if (type == 0 || intraCount_ * 10 > columns * rows * 3) seedRefreshCounters();
    const Frame& f = frames_[current_];
    // The planes point into the encoder's own frame and are not copied, so a later encode
    // overwrites them. Set before the swap below, while current_ still names this picture.
    output_ = YuvPlanes{f.y.data(), f.cb.data(), f.cr.data(), nullptr, width16_, width16_ / 2, 0};
    haveReference_ = true;
    // The swap makes this picture the next reference. After a disposable one the old reference
    // stays, and the next picture overwrites this frame.
    if (type != 2) current_ = 1 - current_;
    return type;
}

// Maps the largest macroblock difference to 0..100, where 100 means unchanged, and raises low
// scores at low frame rates. Half the divisor at 25 frames per second gives 50 + 50 * 4.2 / 25 =
// 58. A difference above the divisor counts as 0, and rates below 10 count as 10.
int32_t h263SimilarityScore(int64_t largest, int32_t divisor, float frameRate) {
    const int32_t s = std::max(0, int32_t((1.0 - double(largest) / double(divisor)) * 100.0));
    const int32_t score = int32_t(double(s) + double(100 - s) * 30.0 * 0.14 / std::max(double(frameRate), 10.0));
    return std::clamp(score, 0, 100);
}

// ---- H263RateControl -----------------------------------------------------------

namespace {

int32_t roundHalfUp(double x) { return int32_t(x + 0.5); }

} // namespace

// Maps quality 100 to quantiser 1, 50 to 16 and 0 to 31. The guard keeps the result at 1 for
// qualities above 104.
int32_t H263RateControl::qualityQuant(int32_t quality) {
    const int32_t n = 3050 - 30 * quality;
    return n < -99 ? 1 : n / 100 + 1;
}

// A target of 0 bits switches to constant quality, where only quality_ and the limit set the
// quantiser.
void H263RateControl::setTarget(uint32_t targetBits, int32_t quality) {
    targetBits_ = targetBits;
    quality_ = std::clamp(quality, 0, 100);
}

// The limit is the worst quality allowed, so it caps the quantiser: a limit of 50 allows none
// above 16.
void H263RateControl::setQualityLimit(int32_t qualityLimit) {
    maxQuant_ = std::clamp(qualityQuant(std::clamp(qualityLimit, 0, 100)), 1, 31);
    quant_ = std::min(quant_, maxQuant_);
}

// Tells whether to leave out a picture because more than half a picture's bits are owed, and
// credits the bits saved. With a target of 10000 and a balance of -12000 it drops one picture,
// leaving -2000, and then no more.
bool H263RateControl::shouldDrop() {
    if (!targetBits_ || int64_t(balance_) >= -int64_t(targetBits_ >> 1)) return false;
    balance_ += int32_t(targetBits_);
    return true;
}

// Sets the picture's bit target and starting quantiser and clears the per-picture sums.
int32_t H263RateControl::beginPicture(bool inter, int32_t macroblocks) {
    interPicture_ = inter;
    macroblockCount_ = std::max(1, macroblocks);
    quantSum_ = codedCount_ = 0;
    dquant_ = 0;
    if (!targetBits_) {
        quant_ = std::min(qualityQuant(quality_), maxQuant_);
        rowQuant_ = quant_;
        return quant_;
    }
    if (inter) {
        // An inter picture takes over the balance but never gets less than half the target: with
        // 10000, a balance of -3000 gives 7000 and one of -8000 gives 5000.
        pictureTarget_ = double(balance_) < -0.5 * double(targetBits_) ? targetBits_ / 2
                                                                       : uint32_t(std::max<int64_t>(1, int64_t(targetBits_) + balance_));
        quant_ = interQuant_;
    } else {
        if (firstPicture_) {
            intraQuant_ = interQuant_ = 5;
            firstPicture_ = false;
        }
        quant_ = intraQuantMode_ ? intraQuant_ : interQuant_;
        pictureTarget_ = targetBits_;
    }
    quant_ = std::clamp(quant_, 1, maxQuant_);
    rowQuant_ = quant_;
    return quant_;
}

// Moves towards the row's quantiser by at most 2, the largest step the stream can express. From 10
// to 15 it goes 12, 14, 15 over three macroblocks; four-vector macroblocks in between leave it
// unchanged.
int32_t H263RateControl::macroblockQuant(bool fourVectors, int32_t& dquant) {
    dquant_ = 0;
    if (targetBits_ && !fourVectors && quant_ != rowQuant_) {
        dquant_ = std::clamp(rowQuant_ - quant_, -2, 2);
        quant_ += dquant_;
    }
    dquant = dquant_;
    return quant_;
}

// Returns to the quantiser the decoder still holds after a skipped macroblock; the next one can
// try the step again.
void H263RateControl::undoQuant() {
    quant_ -= dquant_;
    dquant_ = 0;
}

void H263RateControl::endMacroblock() {
    quantSum_ += quant_;
    ++codedCount_;
}

void H263RateControl::endRow(uint32_t writtenBits) {
    if (!targetBits_ || !codedCount_) return;
    int32_t q = quant_;
    if (interPicture_ && pictureTarget_) {
        const double share = double(codedCount_) / double(macroblockCount_) * double(pictureTarget_);
        const double average = double(quantSum_) / double(codedCount_);
        q = std::clamp(roundHalfUp(average * ((double(writtenBits) - share) * 1.2 / double(pictureTarget_) + 1)), 1, 31);
    }
    rowQuant_ = std::clamp(q, 1, maxQuant_);
}

// Books the picture's bits against the target and derives the starting quantisers for the next
// picture from this one's average.
void H263RateControl::endPicture(uint32_t writtenBits) {
    if (!targetBits_) return;
    balance_ = int32_t(std::clamp<int64_t>(int64_t(balance_) + int64_t(targetBits_) - int64_t(writtenBits),
                                           INT32_MIN / 2, INT32_MAX / 2));
    const double a = double(quantSum_) / double(macroblockCount_);
    intraQuant_ = interQuant_ = std::clamp(roundHalfUp(a), 1, 31);
    if (interPicture_) {
        intraQuant_ = std::max(1, roundHalfUp(roundHalfUp(a) * 0.5));
    } else if (picturesCoded_ > 0 && !previousWasInter_ && pictureTarget_) {
        intraQuant_ = std::clamp(
            roundHalfUp(a * ((double(writtenBits) - double(pictureTarget_)) * 1.2 / double(pictureTarget_) + 1)), 1, 31);
    }
    previousWasInter_ = interPicture_;
    ++picturesCoded_;
}

} // namespace coreplayer

#include "media/codecs/H263Encoder.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/H263Tables.h"
#include "player/VideoService.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace coreplayer {

using namespace h263;

class H263Encoder::Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i, ++pos_) {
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
        std::memset(notLast, 0xFF, sizeof notLast);
        std::memset(last, 0xFF, sizeof last);
        int n = 0;
        for (int run = 0; run < 27; ++run)
            for (int l = 1; l <= kMaxLevelNotLast[run]; ++l) notLast[run][l] = int16_t(n++);
        for (int run = 0; run <= 40; ++run)
            for (int l = 1; l <= maxLevelLast(run); ++l) last[run][l] = int16_t(n++);
    }
    int symbol(bool isLast, int run, int mag) const {
        if (isLast) return run <= 40 && mag <= 3 ? last[run][mag] : -1;
        return run <= 26 && mag <= 12 ? notLast[run][mag] : -1;
    }
};

const TcoefIndex& tcoefIndex() {
    static const TcoefIndex t;
    return t;
}

void fdctPass(const int32_t* in, int inStep, int elemStep, int32_t* out, bool first) {
    for (int i = 0; i < 8; ++i) {
        const int32_t* s = in + i * inStep;
        int32_t* d = out + i * inStep;
        auto at = [&](int k) { return s[k * elemStep]; };
        const int32_t s07 = at(0) + at(7), s16 = at(1) + at(6), s25 = at(2) + at(5), s34 = at(3) + at(4);
        const int32_t d07 = at(0) - at(7), d16 = at(1) - at(6), d25 = at(2) - at(5), d34 = at(3) - at(4);
        const int32_t e10 = s07 + s34, e13 = s07 - s34, e11 = s16 + s25, e12 = s16 - s25;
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

void h263ForwardTransform(const int32_t* in, int32_t* out) {
    int32_t work[64];
    fdctPass(in, 8, 1, work, true);   // rows
    fdctPass(work, 1, 8, out, false); // columns
}

int32_t h263Quantise(int32_t quant, int32_t c) {
    c = std::clamp(c, -2048, 2047);
    const int32_t mag = c < 0 ? -c : c;
    int32_t level = (mag - quant / 2) / (2 * quant);
    level = c < 0 ? -level : level;
    return std::clamp(level, -1024, 1023);
}

namespace {

void writeCoefficients(H263Encoder::Writer& w, const int32_t* levels, int start) {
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
    temporalReference_ = -1;
    disposableCounter_ = 0;
    current_ = 0;
    haveReference_ = false;
    output_ = YuvPlanes{};
    return true;
}

void H263Encoder::encodeIntraMacroblock(Writer& w, int mbx, int mby, int quant, int dquant) {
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
        dcs[blk] = std::clamp((coeff[0] + 4) >> 3, 1, 254);
        bool any = false;
        levels[blk][0] = 0;
        for (int k = 1; k < 64; ++k) {
            levels[blk][k] = h263Quantise(quant, coeff[k]);
            any |= levels[blk][k] != 0;
        }
        if (!any) {
            for (int y = 0; y < 8; ++y) std::memset(rec + y * stride, dcs[blk], 8);
            continue;
        }
        cbp |= 32 >> blk;
        int32_t dq[64], pixels[64];
        dq[0] = dcs[blk] * 8;
        for (int k = 1; k < 64; ++k) dq[k] = h263Dequantise(quant, levels[blk][k]);
        h263InverseTransform(dq, pixels);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) rec[y * stride + x] = clampByte(pixels[y * 8 + x]);
    }
    w.put(kIntraMcbpc[(dquant ? 4 : 0) + (cbp & 3)]); // INTRA or INTRA+Q
    w.put(kCbpy[cbp >> 2]);
    if (dquant) w.put(dquantCode(dquant), 2);
    for (int blk = 0; blk < 6; ++blk) {
        w.put(dcs[blk] == 128 ? 255u : uint32_t(dcs[blk]), 8);
        if (cbp & (32 >> blk)) writeCoefficients(w, levels[blk], 1);
    }
}

bool H263Encoder::encodeInterMacroblock(Writer& w, int mbx, int mby, int quant, int dquant) {
    Frame& dst = frames_[current_];
    const Frame& ref = frames_[1 - current_];
    int32_t levels[6][64];
    int cbp = 0;
    for (int blk = 0; blk < 6; ++blk) {
        const uint8_t *src, *pred;
        int stride;
        size_t o;
        if (blk < 4) {
            stride = width16_;
            o = size_t(mby * 16 + (blk >> 1) * 8) * stride + mbx * 16 + (blk & 1) * 8;
            src = srcY_.data() + o;
            pred = ref.y.data() + o;
        } else {
            stride = width16_ / 2;
            o = size_t(mby * 8) * stride + mbx * 8;
            src = (blk == 4 ? srcCb_ : srcCr_).data() + o;
            pred = (blk == 4 ? ref.cb : ref.cr).data() + o;
        }
        uint8_t* rec = (blk < 4 ? dst.y : blk == 4 ? dst.cb : dst.cr).data() + o;
        int32_t diff[64], coeff[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) diff[y * 8 + x] = src[y * stride + x] - pred[y * stride + x];
        h263ForwardTransform(diff, coeff);
        bool any = false;
        for (int k = 0; k < 64; ++k) {
            levels[blk][k] = h263Quantise(quant, coeff[k]);
            any |= levels[blk][k] != 0;
        }
        for (int y = 0; y < 8; ++y) std::memcpy(rec + y * stride, pred + y * stride, 8);
        if (!any) continue;
        cbp |= 32 >> blk;
        int32_t dq[64], residual[64];
        for (int k = 0; k < 64; ++k) dq[k] = h263Dequantise(quant, levels[blk][k]);
        h263InverseTransform(dq, residual);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) rec[y * stride + x] = clampByte(pred[y * stride + x] + residual[y * 8 + x]);
    }
    if (!cbp) {
        w.put(1, 1); // skipped: the decoder copies the reference, as done above
        return false;
    }
    w.put(0, 1);
    w.put(kInterMcbpc[(dquant ? 4 : 0) + (cbp & 3)]); // INTER or INTER+Q
    w.put(kCbpy[(cbp >> 2) ^ 15]);
    if (dquant) w.put(dquantCode(dquant), 2);
    w.put(kMvdMagnitude[0]); // the zero vector, predicted as zero
    w.put(kMvdMagnitude[0]);
    for (int blk = 0; blk < 6; ++blk)
        if (cbp & (32 >> blk)) writeCoefficients(w, levels[blk], 0);
    return true;
}

int32_t H263Encoder::encode(const uint32_t* argb, int32_t rowWords, bool key, int32_t quant, std::vector<uint8_t>& out) {
    return encodePicture(argb, rowWords, key, quant, nullptr, out);
}

int32_t H263Encoder::encode(const uint32_t* argb, int32_t rowWords, bool key, H263RateControl& rate,
                            std::vector<uint8_t>& out) {
    return encodePicture(argb, rowWords, key, 0, &rate, out);
}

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
    quant = std::clamp(quant, 1, 31);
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
            int32_t dquant = 0, q = quant;
            if (rate) q = rate->macroblockQuant(false, dquant);
            if (type == 0) {
                encodeIntraMacroblock(w, mbx, mby, q, dquant);
            } else if (!encodeInterMacroblock(w, mbx, mby, q, dquant) && rate && dquant) {
                rate->undoQuant(); // a skipped macroblock carries no step
            }
            if (rate) rate->endMacroblock();
        }
        if (rate) rate->endRow(uint32_t(w.bits()));
    }
    if (rate) rate->endPicture(uint32_t(w.bits()));
    const Frame& f = frames_[current_];
    output_ = YuvPlanes{f.y.data(), f.cb.data(), f.cr.data(), nullptr, width16_, width16_ / 2, 0};
    haveReference_ = true;
    if (type != 2) current_ = 1 - current_;
    return type;
}

// ---- H263RateControl -----------------------------------------------------------

namespace {

int32_t roundHalfUp(double x) { return int32_t(x + 0.5); }

} // namespace

int32_t H263RateControl::qualityQuant(int32_t quality) {
    const int32_t n = 3050 - 30 * quality;
    return n < -99 ? 1 : n / 100 + 1;
}

void H263RateControl::setTarget(uint32_t targetBits, int32_t quality) {
    targetBits_ = targetBits;
    quality_ = std::clamp(quality, 0, 100);
}

void H263RateControl::setQualityLimit(int32_t qualityLimit) {
    maxQuant_ = std::clamp(qualityQuant(std::clamp(qualityLimit, 0, 100)), 1, 31);
    quant_ = std::min(quant_, maxQuant_);
}

bool H263RateControl::shouldDrop() {
    if (!targetBits_ || int64_t(balance_) >= -int64_t(targetBits_ >> 1)) return false;
    balance_ += int32_t(targetBits_);
    return true;
}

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
        pictureTarget_ = double(balance_) < -0.5 * double(targetBits_) ? targetBits_ / 2
                                                                       : uint32_t(std::max<int64_t>(1, int64_t(targetBits_) + balance_));
        quant_ = interQuant_;
    } else {
        if (firstPicture_) {
            intraQuant_ = interQuant_ = 5;
            firstPicture_ = false;
        }
        quant_ = interQuant_; // the intra quantiser mode is not set by the camera
        pictureTarget_ = targetBits_;
    }
    quant_ = std::clamp(quant_, 1, maxQuant_);
    rowQuant_ = quant_;
    return quant_;
}

int32_t H263RateControl::macroblockQuant(bool fourVectors, int32_t& dquant) {
    dquant_ = 0;
    if (targetBits_ && !fourVectors && quant_ != rowQuant_) {
        dquant_ = std::clamp(rowQuant_ - quant_, -2, 2);
        quant_ += dquant_;
    }
    dquant = dquant_;
    return quant_;
}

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

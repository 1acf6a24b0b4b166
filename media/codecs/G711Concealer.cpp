#include "media/codecs/G711Concealer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qelmedia {

namespace {

constexpr int kCorrelationLength = 640;
constexpr int kCorrelationBuffer = 700;
constexpr int kPitchRange = 40;
constexpr int kPitchMax = 60;
constexpr int kOverlapStep = 16;

int16_t clampTruncate(double v) { return int16_t(std::trunc(std::clamp(v, -32768.0, 32767.0))); }

void overlapAdd(const int16_t* left, const int16_t* right, int16_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const double w = double(i + 1) / n;
        out[i] = clampTruncate((1 - w) * left[i] + w * right[i]);
    }
}

} // namespace

uint8_t linearToAlaw(int16_t sample) {
    static const int16_t kEnds[8] = {31, 63, 127, 255, 511, 1023, 2047, 4095};
    int v = sample >> 3;
    uint8_t mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        v = -v - 1;
    }
    int seg = 0;
    while (seg < 8 && kEnds[seg] < v) ++seg;
    if (seg == 8) return uint8_t(0x7F ^ mask);
    const int code = seg << 4 | (((seg < 2) ? (v >> 1) : (v >> seg)) & 0x0F);
    return uint8_t(code ^ mask);
}

uint8_t linearToMulaw(int16_t sample) {
    static const int16_t kEnds[8] = {63, 127, 255, 511, 1023, 2047, 4095, 8191};
    int v = sample >> 2;
    uint8_t mask = 0xFF;
    if (v < 0) {
        mask = 0x7F;
        v = -v;
    }
    v = v < 8160 ? v + 33 : 8192;
    int seg = 0;
    while (seg < 8 && kEnds[seg] < v) ++seg;
    if (seg == 8) return uint8_t(0x7F ^ mask);
    return uint8_t((seg << 4 | ((v >> (seg + 1)) & 0x0F)) ^ mask);
}

void G711Concealer::init(int16_t frameSize) {
    eraseCount_ = overlap_ = pitchOffset_ = pitch_ = pitchLength_ = 0;
    pitchStart_ = 0;
    std::memset(pitchBuffer_, 0, sizeof(pitchBuffer_));
    std::memset(lastQuarter_, 0, sizeof(lastQuarter_));
    std::memset(history_, 0, sizeof(history_));
    frameSize_ = std::clamp<int16_t>(frameSize, 1, kHistory - kDelay);
    attenuationStep_ = 0.2 / (2.0 * frameSize_);
    pitchEnd_ = kHistory;
}

void G711Concealer::setFrameSize(int16_t frameSize) {
    frameSize_ = std::clamp<int16_t>(frameSize, 1, kHistory - kDelay);
    attenuationStep_ = 0.2 / (2.0 * frameSize_);
}

void G711Concealer::saveSpeech(int16_t* frame) {
    const int n = frameSize_;
    std::memmove(history_, history_ + n, size_t(kHistory - n) * 2);
    std::memcpy(history_ + kHistory - n, frame, size_t(n) * 2);
    std::memcpy(frame, history_ + kHistory - kDelay - n, size_t(n) * 2);
}

void G711Concealer::getSynthetic(int16_t* out, int count) {
    while (count > 0) {
        const int n = std::min(count, pitchLength_ - pitchOffset_);
        std::memcpy(out, pitchBuffer_ + pitchStart_ + pitchOffset_, size_t(n) * 2);
        out += n;
        count -= n;
        pitchOffset_ = int16_t(pitchOffset_ + n);
        if (pitchOffset_ >= pitchLength_) pitchOffset_ = 0;
    }
}

void G711Concealer::findPitch() {
    const int16_t* r = pitchBuffer_ + pitchEnd_ - kCorrelationLength;
    const int16_t* w = pitchBuffer_ + pitchEnd_ - kCorrelationBuffer;
    auto score = [](double c, double e) { return c * c / std::max(e, 250.0); };
    // Coarse: every other sample, the energy slid along.
    double energy = 0, corr = 0;
    for (int i = 0; i < kCorrelationLength; i += 2) {
        energy += double(w[i]) * w[i];
        corr += double(r[i]) * w[i];
    }
    double best = score(corr, energy);
    int bestShift = 0;
    for (int shift = 2; shift <= kPitchRange; shift += 2) {
        energy -= double(w[shift - 2]) * w[shift - 2];
        energy += double(w[shift - 2 + kCorrelationLength]) * w[shift - 2 + kCorrelationLength];
        corr = 0;
        for (int i = 0; i < kCorrelationLength; i += 2) corr += double(r[i]) * w[i + shift];
        const double s = score(corr, energy);
        if (s >= best) {
            best = s;
            bestShift = shift;
        }
    }
    // Fine: every sample, around the coarse best.
    const int from = std::max(bestShift - 1, 0), to = std::min(bestShift + 1, kPitchRange);
    energy = 0;
    corr = 0;
    for (int i = 0; i < kCorrelationLength; ++i) {
        energy += double(w[i + from]) * w[i + from];
        corr += double(r[i]) * w[i + from];
    }
    best = score(corr, energy);
    bestShift = from;
    for (int shift = from + 1; shift <= to; ++shift) {
        energy -= double(w[shift - 1]) * w[shift - 1];
        energy += double(w[shift - 1 + kCorrelationLength]) * w[shift - 1 + kCorrelationLength];
        corr = 0;
        for (int i = 0; i < kCorrelationLength; ++i) corr += double(r[i]) * w[i + shift];
        const double s = score(corr, energy);
        if (s > best) {
            best = s;
            bestShift = shift;
        }
    }
    pitch_ = int16_t(kPitchMax - bestShift);
}

// The repeating part's end joins its start: the saved last quarter is
// faded into the samples a period earlier.
void G711Concealer::joinPeriod() {
    pitchStart_ = pitchEnd_ - pitchLength_;
    overlapAdd(lastQuarter_, pitchBuffer_ + pitchStart_ - overlap_, pitchBuffer_ + pitchEnd_ - overlap_, overlap_);
}

void G711Concealer::scaleSpeech(int16_t* out) {
    double gain = 1 - (eraseCount_ - 1) * 0.2;
    for (int i = 0; i < frameSize_; ++i) {
        out[i] = int16_t(std::trunc(out[i] * gain));
        gain -= attenuationStep_;
    }
}

void G711Concealer::concealFrame(int16_t* out) {
    if (eraseCount_ == 0) {
        std::memcpy(pitchBuffer_, history_, sizeof(history_));
        findPitch();
        overlap_ = int16_t(pitch_ >> 2);
        std::memcpy(lastQuarter_, pitchBuffer_ + pitchEnd_ - overlap_, size_t(overlap_) * 2);
        pitchOffset_ = 0;
        pitchLength_ = pitch_;
        joinPeriod();
        std::memcpy(history_ + kHistory - overlap_, pitchBuffer_ + pitchEnd_ - overlap_, size_t(overlap_) * 2);
        getSynthetic(out, frameSize_);
    } else if (eraseCount_ == 1 || eraseCount_ == 2) {
        // The signal read on from where the last frame ended, to be faded
        // into this one; the longer repetition starts from there too.
        int16_t tail[kDelay];
        int16_t offset = pitchOffset_;
        getSynthetic(tail, overlap_);
        while (offset > pitch_) offset = int16_t(offset - pitch_);
        pitchOffset_ = offset;
        pitchLength_ = int16_t(pitchLength_ + pitch_);
        joinPeriod();
        getSynthetic(out, frameSize_);
        overlapAdd(tail, out, out, std::min<int>(overlap_, frameSize_));
        scaleSpeech(out);
    } else if (eraseCount_ < 6) {
        getSynthetic(out, frameSize_);
        scaleSpeech(out);
    } else {
        std::memset(out, 0, size_t(frameSize_) * 2);
    }
    eraseCount_ = int16_t(std::min(eraseCount_ + 1, 6));
    saveSpeech(out);
}

void G711Concealer::addGoodFrame(int16_t* samples) {
    if (eraseCount_ > 0) {
        const int n = std::min<int>(overlap_ + (eraseCount_ - 1) * kOverlapStep, frameSize_);
        int16_t synthetic[kHistory];
        getSynthetic(synthetic, n);
        const double g = std::max(0.0, 1 - (eraseCount_ - 1) * 0.2);
        for (int i = 0; i < n; ++i) {
            const double w = double(i + 1) / n;
            samples[i] = clampTruncate((1 - w) * g * synthetic[i] + w * samples[i]);
        }
        eraseCount_ = 0;
    }
    saveSpeech(samples);
}

} // namespace qelmedia

/*
 * Shortens 16-bit audio either by dropping frames or by passing it through TimeScaleCore in fixed
 * blocks. A core collects input until it has l_ samples, builds n_ output samples at the front of
 * history_, and keeps any surplus behind them as the carry for the next block. TimeScaler picks
 * rate and ratio, and runs one core for mono or two for stereo, where the mid must go first
 * because it records the cuts that the side follows. Input short of a block stays in the core
 * between calls, so a call may return more or fewer frames than its ratio suggests.
 */
#include "media/codecs/TimeScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/codecs/SoundDecoder.h"

namespace qelmedia {

namespace {

constexpr int32_t kMaxFrames = TimeScaler::kMaxInputFrames;
constexpr size_t kHistory = 6000;

int32_t outputBlockFor(int32_t rate) {
    switch (rate) {
    case 8000:
    case 10000: return 270;
    case 11000:
    case 11025: return 360;
    case 12000: return 370;
    case 16000: return 510;
    case 22000:
    case 22050: return 730;
    case 44000: return 1200;
    case 44100: return 1480;
    // Other rates get a block in proportion, 48000 giving 1567; the floor of 1 keeps the block
    // from being empty.
    default: return std::max<int32_t>(1, int32_t(rate / 30.625));
    }
}

// Truncates toward zero and limits symmetrically, so -32768 is never produced.
int16_t clamp16(double v) { return int16_t(std::clamp<double>(std::trunc(v), -32767, 32767)); }

} // namespace

// Drops the first frame of each group of divisor frames: with divisor 4, frames 0 and 4 of 8 go
// and 6 remain. A divisor of 1 drops everything. Working in place is possible because the write
// position never passes the read position.
int32_t FrameDropScaler::process(int16_t* samples, int32_t frames, int divisor, int32_t, int32_t format) {
    if (divisor <= 0 || frames <= 0) return std::max(frames, 0);
    const int channels = soundStereo(format) ? 2 : 1;
    int32_t kept = 0;
    for (int32_t f = 0; f < frames; ++f) {
        if (f % divisor == 0) continue;
        for (int c = 0; c < channels; ++c) samples[kept * channels + c] = samples[f * channels + c];
        ++kept;
    }
    return kept;
}

TimeScaleCore::TimeScaleCore() : history_(kHistory) { setRate(8000); }

void TimeScaleCore::setRate(int32_t rate) {
    rate_ = rate;
    n_ = outputBlockFor(rate);
    setRatio(ratio_);
}

// Resizes the input block and discards both pending input and carry, as they were laid out for the
// old block size. With n_ 270 and a ratio of 4/3, l_ is 360. The tiny addend stops a product just
// below a whole number from losing a sample to truncation.
void TimeScaleCore::setRatio(double ratio) {
    ratio_ = std::clamp(ratio, 0.5, 2.0);
    l_ = std::max<int32_t>(1, int32_t(n_ * ratio_ + 1e-9));
    pendingBuf_.assign(size_t(l_) + 512, 0);
    pendingCount_ = 0;
    carry_ = 0;
}

void TimeScaleCore::dropPending(int32_t count) {
    count = std::clamp(count, 0, pendingCount_);
    std::memmove(pendingBuf_.data(), pendingBuf_.data() + count, size_t(pendingCount_ - count) * 2);
    pendingCount_ -= count;
}

// Appends input while carry and block fit in two output blocks, and otherwise cuts. With n 270 and
// l 360 the carry grows 0, 90, 180, 270; the next block would make 630, above 540, so it is cut
// and the carry falls to 90 less the offset. The carry therefore never exceeds n, and the fade
// always has room to finish.
void TimeScaleCore::compress(const double* in, std::vector<int32_t>& cuts, size_t& cutIndex, bool follow) {
    const int32_t n = n_, l = l_, c = carry_;
    double* h = history_.data();
    if (2 * n < l + c) {
        // Cut where the input best continues what is carried over, and fade
        // the carry into it.
        int32_t offset = 0;
        if (follow && cutIndex < cuts.size()) {
            offset = std::clamp(cuts[cutIndex++], 0, std::max(0, l - n));
        } else {
            // Scores each offset by the sum of products with the carry. Ties keep the earliest
            // offset, so silence is cut at 0.
            double best = -INFINITY;
            for (int32_t i = 0; i < l - n; ++i) {
                double sum = 0;
                for (int32_t j = 0; j < c && i + j < l; ++j) sum += h[n + j] * in[i + j];
                if (sum > best) {
                    best = sum;
                    offset = i;
                }
            }
            // Recorded only when not following, so that the list the side reads holds just the
            // mid's cuts.
            if (!follow) cuts.push_back(offset);
        }
        const int32_t fade = std::min(c, l - offset);
        for (int32_t j = 0; j < fade; ++j) {
            // The weight falls from 1 toward 0 along a half cosine, moving from the carry to the
            // new input without a step. c is above 0 here, because l is at most 2 * n.
            const double w = (std::cos(M_PI * j / c) + 1) / 2;
            h[j] = h[n + j] * w + in[offset + j] * (1 - w);
        }
        for (int32_t k = offset + fade; k < l; ++k) h[k - offset] = in[k];
        carry_ = l - offset - n;
    } else {
        std::memmove(h, h + n, size_t(c) * sizeof(double));
        std::memcpy(h + c, in, size_t(l) * sizeof(double));
        carry_ = c + l - n;
    }
}

// Handles ratios below 1, where a block of input is shorter than the output. If carry and input
// already fill n samples, they are only joined; otherwise part of the input is repeated.
void TimeScaleCore::stretch(const double* in) {
    const int32_t n = n_, l = l_;
    int32_t c = carry_;
    double* h = history_.data();
    std::memmove(h, h + n, size_t(c) * sizeof(double));
    c = std::max(c, 0);
    if (c + l >= n) {
        std::memcpy(h + c, in, size_t(l) * sizeof(double));
        carry_ = c + l - n;
        return;
    }
    // Repeat a pitch period of the block, cross-faded, until the output
    // block is full.
    const double d = double(l) / n;
    // The shortest lag to try. For d of 0.66 and up it is exactly what is missing, so one pass
    // fills the block: with n 270, l 202 and no carry it is 68. Smaller d starts lower and relies
    // on further passes.
    int32_t start = d >= 0.66 ? n - l - c : d >= 0.61 ? (2 * l - n) / 2 : d >= 0.55 ? int32_t((2.3 * l - n) / 3)
                                                                                      : int32_t((2.8 * l - n) / 3.3);
    int32_t at = c;
    std::memcpy(h + at, in, size_t(l) * sizeof(double));
    at += l;
    for (int pass = 0; pass < 3 && at < n; ++pass) {
        start = std::clamp(start, 1, l - 1);
        int32_t lag = start;
        double best = -INFINITY;
        // Picks the lag at which the block best matches itself, so that the repeat lines up with
        // the waveform.
        for (int32_t k = start; k < l; ++k) {
            double sum = 0;
            for (int32_t j = k; j < l; ++j) sum += in[j] * in[j - k];
            if (sum > best) {
                best = sum;
                lag = k;
            }
        }
        // A lag longer than a 60 Hz period is rejected for the shortest one; at 8000 Hz that means
        // lags from 134 up.
        if (rate_ / double(lag) < 60) lag = start;
        // The input again from lag on, faded over the overlap.
        const int32_t from = at - (l - lag);
        for (int32_t i = 0; i < l - lag; ++i) {
            const double w = (std::cos(M_PI * i / (l - lag)) + 1) / 2;
            h[from + i] = h[from + i] * w + in[i] * (1 - w);
        }
        for (int32_t i = l - lag; i < l && from + i < int32_t(kHistory); ++i) h[from + i] = in[i];
        at = std::min<int32_t>(from + l, int32_t(kHistory));
        start = int32_t(start * (d >= 0.55 ? 1 + 1 / 2.2 : 1.3));
    }
    carry_ = std::max(0, at - n);
}

// Whichever branch runs, it leaves the finished block in history_[0, n_) and the carry from n_ on.
// The next block and drain both depend on that layout.
void TimeScaleCore::block(const double* in, int16_t* out, std::vector<int32_t>& cuts, size_t& cutIndex, bool follow) {
    double* h = history_.data();
    if (l_ > n_) {
        compress(in, cuts, cutIndex, follow);
    } else if (l_ < n_) {
        stretch(in);
    } else if (carry_ == 0) {
        std::memcpy(h, in, size_t(l_) * sizeof(double));
    } else {
        std::memmove(h, h + n_, size_t(carry_) * sizeof(double));
        std::memcpy(h + carry_, in, size_t(l_) * sizeof(double));
    }
    for (int32_t i = 0; i < n_; ++i) out[i] = clamp16(h[i]);
}

// The carry precedes the pending input in time, so it goes out first. Whatever does not fit in
// room is lost, since both counts are reset.
int32_t TimeScaleCore::drain(int16_t* out, int32_t room) {
    const int32_t carried = std::clamp(std::min(carry_, room), 0, int32_t(history_.size()) - n_);
    for (int32_t i = 0; i < carried; ++i) out[i] = clamp16(history_[size_t(n_ + i)]);
    const int32_t pending = std::clamp(room - carried, 0, pendingCount_);
    std::memcpy(out + carried, pendingBuf_.data(), size_t(pending) * 2);
    carry_ = 0;
    pendingCount_ = 0;
    return carried + pending;
}

bool TimeScaleCore::process(const int16_t* input, int32_t count, int16_t* output, int32_t& room, bool flush,
                            std::vector<int32_t>& cuts, bool follow) {
    const int32_t total = count + pendingCount_;
    const int32_t blocks = total / l_;
    int32_t need = n_ * blocks;
    if (flush) need += int32_t((total - l_ * blocks) / ratio_);
    // Checked before any state changes, so after a refusal the same input can be passed again with
    // more room.
    if (room < need) {
        room = need;
        return false;
    }
    size_t cutIndex = 0;
    double in[3000];
    int32_t produced = 0, i = 0;
    auto run = [&](const int16_t* from, int16_t* to) {
        for (int32_t k = 0; k < l_; ++k) in[k] = from[k];
        block(in, to, cuts, cutIndex, follow);
    };
    // Held-back samples are older than the input and must complete their block first. With l_ 360,
    // 100 pending and 1000 new samples, 260 top up the first block, two more blocks take 720, and
    // 20 are held back; at n_ 270 that writes 810.
    if (pendingCount_ > 0) {
        const int32_t take = std::min(l_ - pendingCount_, count);
        std::memcpy(pendingBuf_.data() + pendingCount_, input, size_t(take) * 2);
        pendingCount_ += take;
        i += take;
        if (pendingCount_ == l_) {
            run(pendingBuf_.data(), output + produced);
            produced += n_;
            pendingCount_ = 0;
        }
    }
    for (; count - i >= l_; i += l_) {
        run(input + i, output + produced);
        produced += n_;
    }
    if (i < count) {
        std::memcpy(pendingBuf_.data() + pendingCount_, input + i, size_t(count - i) * 2);
        pendingCount_ += count - i;
    }
    if (flush && pendingCount_ > 0) {
        // The last short block is padded with silence, and only the share of the output that
        // matches real input is copied.
        std::fill(pendingBuf_.begin() + pendingCount_, pendingBuf_.begin() + l_, int16_t(0));
        std::vector<int16_t> scratch(static_cast<size_t>(n_));
        run(pendingBuf_.data(), scratch.data());
        const int32_t part = std::min(need - produced, n_);
        std::memcpy(output + produced, scratch.data(), size_t(std::max(part, 0)) * 2);
        produced += std::max(part, 0);
        pendingCount_ = 0;
    }
    room = produced;
    return true;
}

int32_t TimeScaler::process(int16_t* samples, int32_t frames, int divisor, int32_t capacity, int32_t format) {
    const int32_t codec = soundCodec(format);
    const int32_t rate = codec == kCodecSpeex || codec == kCodecNelly16                          ? 16000
                         : codec == kCodecNelly8 || codec == kCodecAlaw || codec == kCodecMulaw ? 8000
                                                                                                : soundRate(format);
    // Without cores, divisor 0 leaves the samples untouched. Once cores exist it still goes
    // through them at ratio 1, so input continues to be held back in blocks.
    if (divisor == 0 && !mid_) return frames;
    const double ratio = ratioFor(divisor);
    const bool stereo = soundStereo(format);
    // New cores start empty, so a change of rate or channel count discards what the old ones held.
    if (!mid_ || rate != rate_ || stereo != bool(side_)) {
        rate_ = rate;
        ratio_ = ratio;
        mid_ = std::make_unique<TimeScaleCore>();
        mid_->setRatio(ratio);
        mid_->setRate(rate);
        side_.reset();
        if (stereo) {
            side_ = std::make_unique<TimeScaleCore>();
            side_->setRatio(ratio);
            side_->setRate(rate);
        }
    } else if (ratio != ratio_) {
        ratio_ = ratio;
        mid_->setRatio(ratio);
        if (side_) side_->setRatio(ratio);
    }
    if (frames > kMaxFrames || frames < 0) return 0;
    midIn_.resize(kMaxFrames);
    midOut_.resize(kMaxFrames);
    cuts_.clear();
    if (!stereo) {
        // The input is copied because output can overtake it: with 350 of 360 samples pending, 10
        // new ones already release 270 in the same buffer.
        std::memcpy(midIn_.data(), samples, size_t(frames) * 2);
        // Capacity is in bytes and must allow for whole output blocks, even when few frames come
        // in; too little gives 0 frames.
        int32_t room = capacity / 2;
        if (!mid_->process(midIn_.data(), frames, samples, room, false, cuts_, false)) return 0;
        return room;
    }
    sideOut_.resize(kMaxFrames);
    // Halving keeps both signals within 16 bits at the cost of rounding: left 5 and right 2 give
    // mid 3 and side 1, which return as 4 and 2.
    for (int32_t f = 0; f < frames; ++f) midIn_[f] = int16_t((samples[2 * f] + samples[2 * f + 1]) / 2);
    int32_t room = std::min(capacity / 4, kMaxFrames);
    if (!mid_->process(midIn_.data(), frames, midOut_.data(), room, false, cuts_, false)) return 0;
    // The side is always fed, so that both hold the same input back, and
    // cut where the mid was.
    for (int32_t f = 0; f < frames; ++f) midIn_[f] = int16_t((samples[2 * f] - samples[2 * f + 1]) / 2);
    int32_t sideRoom = room;
    side_->process(midIn_.data(), frames, sideOut_.data(), sideRoom, false, cuts_, true);
    for (int32_t f = 0; f < room; ++f) {
        const int32_t m = midOut_[f], s = f < sideRoom ? sideOut_[f] : 0;
        samples[2 * f] = int16_t(std::clamp(m + s, -32767, 32767));
        samples[2 * f + 1] = int16_t(std::clamp(m - s, -32767, 32767));
    }
    return room;
}

// Hands out carry and pending input without scaling, and leaves the cores in place but empty.
// Stereo needs four bytes a frame, mono two.
int32_t TimeScaler::flush(int16_t* samples, int32_t capacity, int32_t format) {
    if (!mid_) return 0;
    const bool stereo = soundStereo(format) && side_;
    const int32_t room = std::min(capacity / (stereo ? 4 : 2), kMaxFrames);
    if (!stereo) return mid_->drain(samples, room);
    midOut_.resize(kMaxFrames);
    sideOut_.resize(kMaxFrames);
    // The side follows the mid's cuts, so both hold as much back.
    const int32_t n = mid_->drain(midOut_.data(), room);
    const int32_t sides = side_->drain(sideOut_.data(), room);
    for (int32_t f = 0; f < n; ++f) {
        const int32_t m = midOut_[f], s = f < sides ? sideOut_[f] : 0;
        samples[2 * f] = int16_t(std::clamp(m + s, -32767, 32767));
        samples[2 * f + 1] = int16_t(std::clamp(m - s, -32767, 32767));
    }
    return n;
}

// Takes pending input only; the carry stays for flush. The samples are copied before dropPending
// shifts the buffer, and the side drops the same count so that both cores stay in step.
int32_t TimeScaler::takeLeftover(int16_t* out, int32_t frames) {
    if (!mid_) return 0;
    const int32_t n = std::min(frames, mid_->pending());
    std::memcpy(out, mid_->pendingSamples(), size_t(std::max(n, 0)) * 2);
    mid_->dropPending(n);
    if (side_) side_->dropPending(n);
    return std::max(n, 0);
}

} // namespace qelmedia

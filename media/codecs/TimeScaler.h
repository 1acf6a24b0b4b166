#pragma once
// Streamed audio that falls behind plays slightly faster without a change of
// pitch. The speed is a divisor n: the audio is shortened by 1/n; 0 leaves it
// as it is. FrameDropScaler drops every n-th frame; TimeScaler cuts and
// cross-fades blocks where the waveform is most alike (stereo as mid and
// side, cut at the same places so that the image stays).
#include <cstdint>
#include <memory>
#include <vector>

namespace qelmedia {

class AudioScaler {
public:
    virtual ~AudioScaler() = default;
    // Scales frames 16-bit samples in place (capacity bytes of room); answers
    // the frames out.
    virtual int32_t process(int16_t* samples, int32_t frames, int divisor, int32_t capacity, int32_t format) = 0;
    // Input still held back, handed out unscaled (frames).
    virtual int32_t takeLeftover(int16_t*, int32_t) { return 0; }
    // At the end of the data: what is still held back (output the last
    // block carries over, then the input short of a block) comes out as it
    // is into samples (capacity bytes of room); answers the frames out.
    virtual int32_t flush(int16_t*, int32_t, int32_t) { return 0; }
};

class FrameDropScaler final : public AudioScaler {
public:
    int32_t process(int16_t* samples, int32_t frames, int divisor, int32_t capacity, int32_t format) override;
};

// One channel: input blocks of L samples become output blocks of N.
class TimeScaleCore {
public:
    TimeScaleCore();
    void setRate(int32_t rate);
    void setRatio(double ratio);
    int32_t outputBlock() const { return n_; }
    int32_t inputBlock() const { return l_; }
    int32_t pending() const { return pendingCount_; }
    const int16_t* pendingSamples() const { return pendingBuf_.data(); }
    void dropPending(int32_t count);
    // The output carried over from the last block and then the pending
    // input, up to room samples; both are emptied.
    int32_t drain(int16_t* out, int32_t room);
    // Scales count samples into output; room is the output's room in
    // samples, and on return what was written (or, answering false, what
    // is needed). Every block cut records its offset in cuts; with follow
    // the cuts given are used instead of searched (the side channel
    // follows the mid).
    bool process(const int16_t* input, int32_t count, int16_t* output, int32_t& room, bool flush,
                 std::vector<int32_t>& cuts, bool follow);

private:
    void block(const double* in, int16_t* out, std::vector<int32_t>& cuts, size_t& cutIndex, bool follow);
    void compress(const double* in, std::vector<int32_t>& cuts, size_t& cutIndex, bool follow);
    void stretch(const double* in);
    int32_t rate_ = 8000;
    int32_t n_ = 270, l_ = 270;
    int32_t carry_ = 0;
    std::vector<double> history_;
    std::vector<int16_t> pendingBuf_;
    double ratio_ = 1.0;
    int32_t pendingCount_ = 0;
};

class TimeScaler final : public AudioScaler {
public:
    int32_t process(int16_t* samples, int32_t frames, int divisor, int32_t capacity, int32_t format) override;
    int32_t takeLeftover(int16_t* out, int32_t frames) override;
    int32_t flush(int16_t* samples, int32_t capacity, int32_t format) override;
    // The cores' ratio for a divisor; a new ratio starts their blocks
    // afresh (what they held back is dropped unless flushed first).
    static double ratioFor(int divisor) { return divisor >= 2 ? double(divisor) / (divisor - 1) : 1.0; }
    // The longest input it takes: a longer one gives nothing.
    static constexpr int32_t kMaxInputFrames = 4096;

private:
    std::unique_ptr<TimeScaleCore> mid_, side_;
    int32_t rate_ = 0;
    double ratio_ = 1.0;
    std::vector<int16_t> midIn_, midOut_, sideOut_;
    std::vector<int32_t> cuts_;
};

} // namespace qelmedia

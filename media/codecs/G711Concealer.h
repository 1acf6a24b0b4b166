#pragma once
// G.711 packet-loss concealment by pitch-period repetition: a lost frame is
// made from the last pitch period(s) of what was played, joined by
// overlap-add and faded out over the losses; the next good frame fades in.
// Every frame passes through a history, so output runs 30 samples late.
#include <cstdint>

namespace qelmedia {

class G711Concealer {
public:
    G711Concealer() { init(80); }
    void init(int16_t frameSize);
    // Takes frames of another size from now on, keeping what has played
    // (the history and the samples still held back), so that a change of
    // block size neither drops those samples nor inserts silence.
    void setFrameSize(int16_t frameSize);
    int16_t frameSize() const { return frameSize_; }
    // One decoded frame of frameSize samples, replaced in place by the
    // output frame.
    void addGoodFrame(int16_t* samples);
    // frameSize synthetic samples for a lost frame.
    void concealFrame(int16_t* out);

    static constexpr int kHistory = 990;
    static constexpr int kDelay = 30;

private:
    void saveSpeech(int16_t* frame);
    void getSynthetic(int16_t* out, int count);
    void findPitch();
    void joinPeriod();
    void scaleSpeech(int16_t* out);

    int16_t eraseCount_ = 0, overlap_ = 0, pitchOffset_ = 0, pitch_ = 0, pitchLength_ = 0;
    int pitchEnd_ = 0, pitchStart_ = 0;
    int16_t pitchBuffer_[kHistory] = {};
    int16_t lastQuarter_[kDelay] = {};
    int16_t history_[kHistory] = {};
    int16_t frameSize_ = 80;
    double attenuationStep_ = 0;
};

// The G.711 encoders (the decoders are alawToLinear and mulawToLinear).
uint8_t linearToAlaw(int16_t sample);
uint8_t linearToMulaw(int16_t sample);

} // namespace qelmedia

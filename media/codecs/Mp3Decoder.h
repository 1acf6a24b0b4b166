#pragma once
// MP3 sound data decoded with libmad, converted to the rate and channel
// count the sound declares.
#include <vector>

#include "media/codecs/SoundDecoder.h"

namespace qelmedia {

class Mp3Decoder final : public SoundDecoder {
public:
    Mp3Decoder();
    ~Mp3Decoder() override;
    void attach(SoundInput* input, bool restart, bool measure) override;
    void reattach(SoundInput* input) override { attach(input, true, false); }
    int32_t decode(uint8_t* out, int32_t frames) override;
    int state() const override { return status_; }

    // The rate and channels of the MP3 frames (after the first decode).
    double mp3Rate() const { return mp3Rate_; }
    int mp3Channels() const { return mp3Channels_; }

private:
    struct Mad;
    void resetStream();
    // Decodes the next frame into pcm_; false when no more can come now.
    bool decodeFrame();
    std::unique_ptr<Mad> mad_;
    // Bytes handed to libmad (the unconsumed tail stays at the front), with
    // guard bytes after the data once the input is complete.
    std::vector<uint8_t> bytes_;
    size_t consumed_ = 0;
    int32_t fed_ = 0;          // input bytes taken into bytes_
    const uint8_t* fedFrom_ = nullptr;
    bool guarded_ = false;
    // The last frame before an end was decoded against guard bytes, which
    // leave libmad no bit reservoir for the frames after it: its state
    // from before is put back, and once data follows, that frame is decoded
    // again (its PCM already given out) with the next frame behind it.
    struct Saved;
    std::unique_ptr<Saved> saved_;
    bool redecode_ = false;
    int status_ = 0;
    double mp3Rate_ = 44100;
    int mp3Channels_ = 2;
    // Decoded frames at the MP3's rate, interleaved stereo.
    std::vector<int16_t> pcm_;
    size_t pcmRead_ = 0;
    int32_t dropFrames_ = 0;
    double phase_ = 0;
    int16_t held_[2] = {0, 0};
};

} // namespace qelmedia

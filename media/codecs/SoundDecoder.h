#pragma once
// Sound data and the decoders that turn it into 16-bit or 8-bit PCM frames.
// A format word is the FLV audio header byte widened: bit 0 stereo, bit 1
// 16-bit, bits 2-3 the rate code (5512, 11025, 22050, 44100 Hz), bits 4 and
// up the codec.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qelmedia {

enum SoundCodec : int32_t {
    kCodecRawNative = 0x00,
    kCodecAdpcm = 0x10,
    kCodecMp3 = 0x20,
    kCodecRawLittle = 0x30,
    kCodecNelly16 = 0x40,
    kCodecNelly8 = 0x50,
    kCodecNelly = 0x60,
    kCodecAlaw = 0x70,
    kCodecMulaw = 0x80,
    kCodecAac = 0xa0,
    kCodecSpeex = 0xb0,
    kCodecDynamic = 0x100,
};

inline int32_t soundCodec(int32_t format) { return format & 0xfff0; }
inline bool soundStereo(int32_t format) { return format & 1; }
inline bool sound16Bit(int32_t format) { return format & 2; }
// Halvings below 44100 Hz: 3, 2, 1, 0 for the rate codes 0 to 3.
inline int soundRateShift(int32_t format) { return 3 - ((format >> 2) & 3); }
inline int32_t soundRate(int32_t format) { return 44100 >> soundRateShift(format); }
inline int soundBytesPerFrame(int32_t format) { return (sound16Bit(format) ? 2 : 1) * (soundStereo(format) ? 2 : 1); }
// One frame of decoded sound in `format` as a 16-bit stereo pair (8-bit
// samples are unsigned, 16-bit ones in the machine's order).
inline void soundFramePair(const uint8_t* f, int32_t format, int16_t& l, int16_t& r)
{
    const bool stereo = soundStereo(format);
    if (sound16Bit(format)) {
        std::memcpy(&l, f, 2);
        if (stereo) std::memcpy(&r, f + 2, 2);
        else r = l;
    } else {
        l = int16_t((int(f[0]) - 128) << 8);
        r = stereo ? int16_t((int(f[1]) - 128) << 8) : l;
    }
}

// Widening decoded sound to 44100 Hz stereo 16-bit as the mixer does:
// while below 44100 Hz the frames are doubled from the end backwards, each
// new frame the mean of its two neighbours (per side, toward zero) in the
// sound's own sample size, the frame before the first taken from the last
// call; then 8-bit samples become 16-bit and mono both sides.
struct SoundWidening {
    bool previousValid = false;
    int32_t previous[2] = {0, 0};
    void reset() { previousValid = false; }
};
// `frames` frames of `format` from `in` to `out` (room for frames << the
// rate shift stereo frames; doublings that would pass `room` frames are
// not done); L and R are scratch of `room` values each. Answers the
// frames written.
int32_t widenSoundFrames(SoundWidening& state, const uint8_t* in, int32_t frames, int32_t format, int32_t* L,
                         int32_t* R, int32_t room, int16_t* out);

// The FLV audio codecs a sound may carry (9 and 12 to 15 are not codecs).
bool isSupportedAudioFormat(int headerByte);

struct SoundInput {
    int32_t format = 0;
    int32_t sampleCount = 0; // frames of the whole sound, or per block for a stream
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t leadingFrames = 0;
    bool complete = true;
    bool buffering = false;
    int32_t framesPerTimelineFrame = 0;
    uint8_t measure = 0;
    double measuredFrames = 0;
    uint8_t dataMayMove = 0;
    int32_t limit = 0x7fffffff;
    // A stream's data has stopped coming (a frame without a block): its
    // decoder gives what it still holds.
    bool streamEnded = false;

    // The sample count lowered to what the data can hold.
    void validateSampleCount();
};

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    virtual void attach(SoundInput* input, bool restart, bool measure);
    virtual void reattach(SoundInput*) {}
    // Frames produced; a null out skips that many frames.
    virtual int32_t decode(uint8_t* out, int32_t frames) = 0;
    // 3 and 4 mean the end of the data.
    virtual int state() const { return 0; }
    virtual int32_t conceal(uint8_t*, int32_t) { return 0; }
    // At the end of the data: up to frames of what the decoder still holds
    // back (a delay line), which would otherwise never play; 0 when none.
    virtual int32_t drain(uint8_t*, int32_t) { return 0; }
    // How active the speech last decoded was, 0 (quiet) to 100; a decoder
    // that does not measure it answers 0.
    virtual int32_t activity() const { return 0; }

protected:
    virtual void onAttach(SoundInput*, bool) {}
    SoundInput* input_ = nullptr;
    const uint8_t* read_ = nullptr;
};

// A new decoder for the codec (format & 0xfff0), or null for one that has none.
std::unique_ptr<SoundDecoder> createSoundDecoder(int32_t codec);

// The speech codecs of streams (Nellymoser 8 and 16 kHz, G.711, Speex)
// decode at their own 8000 or 16000 Hz, whatever the rate bits of the
// stream's audio byte say, and play stretched to 11025 or 22050 Hz: that
// rate, or 0 for a format of another codec.
int32_t speechPlaybackRate(int32_t format);
// The packet attached to the decoder (of a speech codec), decoded whole
// and stretched linearly to its playback rate: its 16-bit frames (stereo
// G.711 in pairs, the others mono) are appended to out; answers how many.
int32_t decodeSpeechPacket(SoundDecoder& decoder, int32_t format, std::vector<int16_t>& out);

// G.711 code expansion to 16-bit linear samples.
int16_t alawToLinear(uint8_t code);
int16_t mulawToLinear(uint8_t code);

} // namespace qelmedia

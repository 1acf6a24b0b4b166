// The sound decoders by codec: raw PCM, the SWF ADPCM format, Nellymoser,
// G.711 and Speex. MP3 lives in Mp3Decoder.cpp, the Nellymoser codec itself
// in Nellymoser.cpp.
#include "media/codecs/SoundDecoder.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/codecs/G711Concealer.h"
#include "media/codecs/Mp3Decoder.h"
#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/Nellymoser.h"
#include "player/movie/SyntheticMovie.h"

namespace qelmedia {

bool isSupportedAudioFormat(int headerByte) {
    const int codec = (headerByte >> 4) & 15;
    return codec <= 8 || codec == 10 || codec == 11;
}

void SoundInput::validateSampleCount() {
    double frames = -1;
    const int32_t codec = soundCodec(format);
    if (!data || length <= 0) {
        frames = 0;
    } else if (codec == kCodecRawNative || codec == kCodecRawLittle) {
        frames = length / soundBytesPerFrame(format);
    } else if (codec == kCodecAdpcm) {
        const int bits = (data[0] >> 6) + 2;
        frames = double(length) * 8 / bits / (soundStereo(format) ? 2 : 1);
    } else if (codec == kCodecMp3) {
        frames = 0;
        coreplayer::Mp3FrameInfo f;
        for (int32_t at = 0; at + 4 <= length;) {
            if (!coreplayer::parseMp3FrameHeader(data + at, length - at, f)) {
                ++at;
                continue;
            }
            frames += double(f.samples) * soundRate(format) / f.sampleRate;
            at += f.bytes;
        }
    } else if (codec >= kCodecNelly16 && codec <= kCodecNelly) {
        frames = double(length) * 4;
    }
    if (frames >= 0 && frames < sampleCount) sampleCount = int32_t(frames + 0.5);
}

void SoundDecoder::attach(SoundInput* input, bool restart, bool) {
    input_ = input;
    read_ = input ? input->data : nullptr;
    onAttach(input, restart);
}

namespace {

// Raw PCM in the sound's format (8-bit unsigned or 16-bit little-endian).
class RawPcmDecoder final : public SoundDecoder {
public:
    int32_t decode(uint8_t* out, int32_t frames) override {
        if (!input_ || frames <= 0) return 0;
        if (total_ >= 0) frames = std::max<int32_t>(0, std::min<int64_t>(frames, total_ - position_));
        if (!input_->data) return 0;
        const int64_t at = int64_t(position_) * bytesPerFrame_;
        const int64_t want = int64_t(frames) * bytesPerFrame_;
        const int64_t have = std::max<int64_t>(0, std::min<int64_t>(want, int64_t(input_->length) - at));
        if (out) {
            if (have > 0) std::memcpy(out, input_->data + at, size_t(have));
            if (have < want) std::memset(out + have, sound16Bit(input_->format) ? 0 : 128, size_t(want - have));
        }
        position_ += frames;
        return frames;
    }

private:
    void onAttach(SoundInput* input, bool) override {
        bytesPerFrame_ = input ? soundBytesPerFrame(input->format) : 1;
        position_ = 0;
        total_ = input && input->sampleCount >= 0 ? input->sampleCount : -1;
    }
    int bytesPerFrame_ = 1;
    int32_t position_ = 0;
    int32_t total_ = -1;
};

const int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t kIndex2[2] = {-1, 2};
const int8_t kIndex3[4] = {-1, -1, 2, 4};
const int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int8_t* const kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

// The SWF ADPCM format: a 2-bit code size, then packets of 4096 frames whose
// first frame carries each channel's initial sample and step index.
class AdpcmDecoder final : public SoundDecoder {
public:
    int32_t decode(uint8_t* out, int32_t frames) override {
        if (!input_ || frames <= 0) return 0;
        int16_t scratch[1024];
        int16_t* to = reinterpret_cast<int16_t*>(out);
        const int perFrame = stereo_ ? 2 : 1;
        int32_t done = 0;
        if (!out) {
            // Whole packets are passed by their bit length.
            if (codeBits_ == 0 && !readCodeSize()) return 0;
            while (frameIndex_ % 4096 == 0 && frames - done >= 4096) {
                const int64_t bits = int64_t(codeBits_ * 4095 + 22) * perFrame;
                if (!skipBits(bits)) return done;
                done += 4096;
                frameIndex_ += 4096;
            }
            while (done < frames) {
                const int32_t n = std::min<int32_t>(frames - done, 1024 / perFrame);
                const int32_t got = decodeFrames(scratch, n);
                done += got;
                if (got < n) break;
            }
            return done;
        }
        return decodeFrames(to, frames);
    }

private:
    void onAttach(SoundInput* input, bool) override {
        stereo_ = input && soundStereo(input->format);
        predictor_[0] = predictor_[1] = 0;
        index_[0] = index_[1] = 0;
        codeBits_ = 0;
        frameIndex_ = 0;
        bitBuffer_ = 0;
        bitCount_ = 0;
        next_ = input ? input->data : nullptr;
        end_ = input && input->data ? input->data + std::max<int32_t>(0, input->length) : nullptr;
    }
    void fill() {
        while (bitCount_ <= 24 && next_ && next_ < end_) {
            bitBuffer_ |= uint32_t(*next_++) << (24 - bitCount_);
            bitCount_ += 8;
        }
    }
    // False when the data ran out.
    bool readBits(int n, uint32_t& value) {
        fill();
        if (bitCount_ < n) return false;
        value = bitBuffer_ >> (32 - n);
        bitBuffer_ <<= n;
        bitCount_ -= n;
        return true;
    }
    bool skipBits(int64_t n) {
        const int64_t buffered = std::min<int64_t>(n, bitCount_);
        bitBuffer_ = buffered >= 32 ? 0 : bitBuffer_ << buffered;
        bitCount_ -= int(buffered);
        n -= buffered;
        if (n == 0) return true;
        const int64_t left = end_ - next_;
        if (n > left * 8) {
            next_ = end_;
            return false;
        }
        next_ += n / 8;
        uint32_t ignored;
        return n % 8 == 0 || readBits(int(n % 8), ignored);
    }
    bool readCodeSize() {
        uint32_t v;
        if (!readBits(2, v)) return false;
        codeBits_ = int(v) + 2;
        return true;
    }
    int32_t decodeFrames(int16_t* out, int32_t frames) {
        if (codeBits_ == 0 && !readCodeSize()) return 0;
        const int channels = stereo_ ? 2 : 1;
        const uint32_t signBit = 1u << (codeBits_ - 1);
        const int8_t* indexTable = kIndexTables[codeBits_ - 2];
        int32_t done = 0;
        for (; done < frames; ++done) {
            if (frameIndex_ % 4096 == 0) {
                uint32_t sample[2] = {0, 0}, index[2] = {0, 0};
                for (int c = 0; c < channels; ++c)
                    if (!readBits(16, sample[c]) || !readBits(6, index[c])) return done;
                for (int c = 0; c < channels; ++c) {
                    predictor_[c] = int16_t(sample[c]);
                    index_[c] = int(index[c] > 88 ? 88 : index[c]);
                    out[done * channels + c] = int16_t(predictor_[c]);
                }
            } else {
                uint32_t code[2] = {0, 0};
                for (int c = 0; c < channels; ++c)
                    if (!readBits(codeBits_, code[c])) return done;
                for (int c = 0; c < channels; ++c) {
                    int32_t step = kImaSteps[index_[c]];
                    int32_t diff = 0;
                    for (uint32_t bit = signBit >> 1; bit; bit >>= 1) {
                        if (code[c] & bit) diff += step;
                        step >>= 1;
                    }
                    diff += step;
                    int32_t p = predictor_[c] + ((code[c] & signBit) ? -diff : diff);
                    predictor_[c] = std::clamp(p, -32768, 32767);
                    index_[c] = std::clamp(index_[c] + indexTable[code[c] & (signBit - 1)], 0, 88);
                    out[done * channels + c] = int16_t(predictor_[c]);
                }
            }
            ++frameIndex_;
        }
        return done;
    }

    bool stereo_ = false;
    int32_t predictor_[2] = {0, 0};
    int index_[2] = {0, 0};
    int codeBits_ = 0;
    int64_t frameIndex_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
};

// G.711 A-law or mu-law, one code byte per 16-bit sample.
class G711Decoder final : public SoundDecoder {
public:
    explicit G711Decoder(bool alaw) : alaw_(alaw) {}
    int32_t decode(uint8_t* out, int32_t frames) override {
        if (!input_ || !input_->data || frames <= 0) return 0;
        const int channels = soundStereo(input_->format) ? 2 : 1;
        const int64_t left = (int64_t(input_->length) - position_) / channels;
        const int32_t n = int32_t(std::max<int64_t>(0, std::min<int64_t>(frames, left)));
        if (out) {
            int16_t* to = reinterpret_cast<int16_t*>(out);
            const uint8_t* from = input_->data + position_;
            for (int32_t i = 0; i < n * channels; ++i) to[i] = alaw_ ? alawToLinear(from[i]) : mulawToLinear(from[i]);
            if (channels == 1 && n > 0) {
                passThroughConcealer(to, n);
                held_ = std::min<int32_t>(G711Concealer::kDelay, held_ + n);
            }
        }
        position_ += int64_t(n) * channels;
        return n;
    }
    // The last decoded samples still in the concealer's delay come out by
    // pushing silence after them (a loop's restart keeps them: the next
    // play follows on without a gap).
    int32_t drain(uint8_t* out, int32_t frames) override {
        if (!out || frames <= 0 || held_ <= 0) return 0;
        const int32_t n = std::min(frames, held_);
        int16_t* to = reinterpret_cast<int16_t*>(out);
        std::fill(to, to + n, int16_t(0));
        passThroughConcealer(to, n);
        held_ -= n;
        return n;
    }
    // A missing packet: a frame made from what played before it.
    int32_t conceal(uint8_t* out, int32_t frames) override {
        if (!out || frames <= 0) return 0;
        int16_t frame[G711Concealer::kHistory];
        concealer_.concealFrame(frame);
        const int32_t n = std::min<int32_t>(frames, concealer_.frameSize());
        std::memcpy(out, frame, size_t(n) * 2);
        return n;
    }

private:
    // Decoded samples go through the concealer's history (which the
    // concealment repeats from), in frames it can hold; a frame of another
    // size goes through the same history, so the samples held back come
    // out in order.
    void passThroughConcealer(int16_t* samples, int32_t n) {
        constexpr int32_t kMaxFrame = G711Concealer::kHistory - G711Concealer::kDelay;
        // Parts of the rounded-up share: none is longer than the history
        // allows, the last takes what is left.
        const int32_t parts = (n + kMaxFrame - 1) / kMaxFrame, size = (n + parts - 1) / parts;
        for (int32_t at = 0; at < n; at += size) {
            const int32_t len = std::min(size, n - at);
            if (len != concealer_.frameSize()) concealer_.setFrameSize(int16_t(len));
            concealer_.addGoodFrame(samples + at);
        }
    }
    void onAttach(SoundInput*, bool) override { position_ = 0; }
    bool alaw_;
    int64_t position_ = 0;
    int32_t held_ = 0; // decoded samples still in the concealer's delay
    G711Concealer concealer_;
};

// Nellymoser: 64-byte blocks of 256 mono samples.
class NellymoserDecoder final : public SoundDecoder {
public:
    NellymoserDecoder() { nellyCreateDecoder(&codec_); }
    ~NellymoserDecoder() override { nellyDestroyDecoder(codec_); }
    int32_t decode(uint8_t* out, int32_t frames) override {
        if (!input_ || !input_->data || frames <= 0 || !codec_) return 0;
        int16_t* to = reinterpret_cast<int16_t*>(out);
        int32_t done = 0;
        while (done < frames) {
            if (used_ >= kNellyBlockSamples) {
                // The frames already given stay given when the data ends
                // inside the request.
                if (int64_t(input_->length) - offset_ < kNellyBlockBytes) return done;
                const int32_t left = frames - done;
                if (out || left <= kNellyBlockSamples) {
                    NellyRequest r;
                    r.samples = block_;
                    // The decoder only reads the bytes.
                    r.data = const_cast<uint8_t*>(input_->data + offset_);
                    r.dataSize = kNellyBlockBytes;
                    nellyDecode(codec_, &r);
                    used_ = 0;
                } else {
                    // Larger skips pass whole blocks undecoded.
                    offset_ += kNellyBlockBytes;
                    done += kNellyBlockSamples;
                    continue;
                }
                offset_ += kNellyBlockBytes;
            }
            const int32_t n = std::min(frames - done, kNellyBlockSamples - used_);
            if (to) std::memcpy(to + done, block_ + used_, size_t(n) * 2);
            used_ += n;
            done += n;
        }
        return done;
    }

private:
    void onAttach(SoundInput*, bool restart) override {
        offset_ = 0;
        used_ = kNellyBlockSamples;
        if (restart && codec_) {
            nellyDestroyDecoder(codec_);
            nellyCreateDecoder(&codec_);
        }
    }
    NellyHandle* codec_ = nullptr;
    int16_t block_[kNellyBlockSamples] = {};
    int32_t used_ = kNellyBlockSamples;
    int64_t offset_ = 0;
};

// Speex: wide-band frames of 320 samples (16 kHz), with perceptual
// enhancement. Packets that were laid end to end (an event sound's data)
// each end with the terminator's padding to a whole byte, which is passed
// over so that the next frame is read from its start. A sound that
// declares 44100 Hz (the timeline's Speex characters) is interpolated to
// that rate, 441 frames for every 160 decoded.
class SpeexDecoder final : public SoundDecoder {
public:
    SpeexDecoder() {
        state_ = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        int on = 1;
        if (state_) speex_decoder_ctl(state_, SPEEX_SET_ENH, &on);
        speex_bits_init(&bits_);
    }
    ~SpeexDecoder() override {
        speex_bits_destroy(&bits_);
        if (state_) speex_decoder_destroy(state_);
    }
    int32_t decode(uint8_t* out, int32_t frames) override {
        if (!input_ || frames <= 0 || !state_) return 0;
        if (!read_ && input_->data && input_->length > 0) {
            // The whole packet goes into the bit buffer once; one longer
            // than the buffer Speex made gets a buffer of its size.
            if (input_->length > bits_.buf_size) {
                storage_.resize(size_t(input_->length));
                speex_bits_destroy(&bits_);
                speex_bits_init_buffer(&bits_, storage_.data(), input_->length);
            }
            speex_bits_read_from(&bits_, reinterpret_cast<const char*>(input_->data), input_->length);
            read_ = input_->data;
        }
        int16_t* to = reinterpret_cast<int16_t*>(out);
        // A whole sound is read on over many calls; of a stream's packet
        // more than 10000 bits left unread are dropped.
        if (soundRateShift(input_->format) == 0) return interpolate(to, frames);
        const int32_t done = copyFrames(to, frames);
        if (speex_bits_remaining(&bits_) > 10000) speex_bits_reset(&bits_);
        return done;
    }
    int32_t conceal(uint8_t* out, int32_t frames) override {
        if (!state_ || frames <= 0) return 0;
        // A frame decoded from no bits is Speex's own loss concealment.
        speex_decode_int(state_, nullptr, frame_);
        const int32_t n = std::min(frames, kFrame);
        if (out) std::memcpy(out, frame_, size_t(n) * 2);
        used_ = kFrame;
        return n;
    }
    int32_t activity() const override {
        spx_int32_t level = 0;
        if (state_) speex_decoder_ctl(state_, SPEEX_GET_ACTIVITY, &level);
        return level;
    }

private:
    static constexpr int32_t kFrame = 320;
    void onAttach(SoundInput*, bool) override {
        // The packet is read into the bits at the first decode.
        speex_bits_reset(&bits_);
        read_ = nullptr;
        used_ = kFrame;
        padded_ = false;
        frameStart_ = 0;
        held_ = 0;
        decoded_ = 0;
        outAt_ = 0;
        endedAt_ = -1;
    }
    // The next frame into frame_; false at the end of the data or on a
    // decoder error. A quiet frame of silence suppression is a few bits
    // (two bytes with the header's); fewer than 5 bits hold no frame.
    bool nextFrame() {
        if (speex_bits_remaining(&bits_) < 5) return false;
        if (speex_decode_int(state_, &bits_, frame_) != 0) return false;
        skipPadding();
        return true;
    }
    // The terminator pads a packet with a 0 and then 1s up to the byte's
    // end. Two bits or more of that are no frame's start; a single 0 is
    // taken as padding once a longer padding has shown the packets whole.
    void skipPadding() {
        const int k = (8 - bits_.bitPtr) & 7;
        if (k == 0 || speex_bits_remaining(&bits_) < k) return;
        SpeexBits peek = bits_;
        const unsigned v = speex_bits_unpack_unsigned(&peek, k);
        if (v != (1u << (k - 1)) - 1) return;
        if (k == 1 && !padded_) return;
        padded_ = true;
        bits_ = peek;
    }
    int32_t copyFrames(int16_t* to, int32_t frames) {
        int32_t done = 0;
        while (done < frames) {
            if (used_ >= kFrame) {
                if (!nextFrame()) break;
                used_ = 0;
            }
            const int32_t n = std::min(frames - done, kFrame - used_);
            if (to) std::memcpy(to + done, frame_ + used_, size_t(n) * 2);
            used_ += n;
            done += n;
        }
        return done;
    }
    // Output frame j lies at 16 kHz frame j * 160 / 441, between the
    // decoded frames around it; the last one decoded is held at the end.
    int32_t interpolate(int16_t* to, int32_t frames) {
        int32_t done = 0;
        while (done < frames) {
            const int64_t num = outAt_ * 160, at = num / 441, frac = num % 441;
            while (at + 1 >= frameStart_ + decoded_ && !dataEnded()) {
                if (decoded_ > 0) held_ = frame_[decoded_ - 1];
                frameStart_ += decoded_;
                decoded_ = nextFrame() ? kFrame : 0;
                if (decoded_ == 0) endedAt_ = frameStart_;
            }
            if (at >= frameStart_ + decoded_) break;
            const int32_t a = sampleAt(at);
            const int32_t b = at + 1 < frameStart_ + decoded_ ? sampleAt(at + 1) : a;
            if (to) to[done] = int16_t(a + (b - a) * frac / 441);
            ++outAt_;
            ++done;
        }
        return done;
    }
    bool dataEnded() const { return endedAt_ >= 0 && frameStart_ >= endedAt_; }
    int32_t sampleAt(int64_t i) const { return i < frameStart_ ? held_ : frame_[i - frameStart_]; }

    void* state_ = nullptr;
    SpeexBits bits_;
    std::vector<char> storage_; // the bit buffer, once a packet outgrew Speex's own
    int16_t frame_[kFrame] = {};
    int32_t used_ = kFrame;
    bool padded_ = false;
    // The 44.1 kHz output: the 16 kHz frame index of frame_[0], the
    // sample before it, the samples decoded into frame_, the next output
    // frame, and where the data ended (-1 while it has not).
    int64_t frameStart_ = 0;
    int32_t held_ = 0;
    int32_t decoded_ = 0;
    int64_t outAt_ = 0;
    int64_t endedAt_ = -1;
};

} // namespace

int32_t speechPlaybackRate(int32_t format) {
    switch (soundCodec(format)) {
    case kCodecNelly8:
    case kCodecAlaw:
    case kCodecMulaw: return 11025;
    case kCodecNelly16:
    case kCodecSpeex: return 22050;
    default: return 0;
    }
}

int32_t decodeSpeechPacket(SoundDecoder& decoder, int32_t format, std::vector<int16_t>& out) {
    const int32_t codec = soundCodec(format);
    const int channels = (codec == kCodecAlaw || codec == kCodecMulaw) && soundStereo(format) ? 2 : 1;
    std::vector<int16_t> pcm;
    int16_t chunk[4096 * 2];
    // A packet holds a few hundred milliseconds at most; the guard bounds
    // a decoder that would go on.
    for (int guard = 0; guard < 64; ++guard) {
        const int32_t got = decoder.decode(reinterpret_cast<uint8_t*>(chunk), 4096);
        if (got <= 0) break;
        pcm.insert(pcm.end(), chunk, chunk + size_t(got) * channels);
    }
    const int32_t frames = int32_t(pcm.size() / size_t(channels));
    if (frames == 0) return 0;
    // 8000 to 11025 Hz and 16000 to 22050 Hz are the same stretch.
    const int32_t stretched = int32_t(int64_t(frames) * 11025 / 8000);
    std::vector<int16_t> side(static_cast<size_t>(stretched));
    const size_t at = out.size();
    out.resize(at + size_t(stretched) * channels);
    for (int c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < frames; ++i) side[size_t(i)] = pcm[size_t(i) * channels + c];
        resampleLinear(side.data(), frames, stretched);
        for (int32_t i = 0; i < stretched; ++i) out[at + size_t(i) * channels + c] = side[size_t(i)];
    }
    return stretched;
}

int32_t widenSoundFrames(SoundWidening& state, const uint8_t* in, int32_t frames, int32_t format, int32_t* L,
                         int32_t* R, int32_t room, int16_t* out) {
    const bool stereo = soundStereo(format), wide = sound16Bit(format);
    const int shift = soundRateShift(format);
    frames = std::min(frames, room);
    if (stereo && wide && shift == 0) {
        std::memcpy(out, in, size_t(frames) * 4);
        return frames;
    }
    for (int32_t i = 0; i < frames; ++i) {
        if (wide) {
            int16_t v[2];
            std::memcpy(v, in + size_t(i) * (stereo ? 4 : 2), stereo ? 4 : 2);
            L[i] = v[0];
            R[i] = stereo ? v[1] : v[0];
        } else {
            L[i] = in[size_t(i) * (stereo ? 2 : 1)];
            R[i] = stereo ? in[size_t(i) * 2 + 1] : L[i];
        }
    }
    if (frames <= 0) return 0;
    const int32_t last[2] = {L[frames - 1], R[frames - 1]};
    if (!state.previousValid) {
        state.previous[0] = L[0];
        state.previous[1] = R[0];
    }
    int32_t n = frames;
    for (int s = 0; s < shift && n * 2 <= room; ++s) {
        for (int32_t k = n - 1; k >= 0; --k) {
            const int32_t pl = k > 0 ? L[k - 1] : state.previous[0];
            const int32_t pr = k > 0 ? R[k - 1] : state.previous[1];
            L[2 * k + 1] = L[k];
            R[2 * k + 1] = R[k];
            L[2 * k] = (pl + L[k]) / 2;
            R[2 * k] = (pr + R[k]) / 2;
        }
        n *= 2;
    }
    state.previous[0] = last[0];
    state.previous[1] = last[1];
    state.previousValid = true;
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = int16_t(wide ? L[i] : (L[i] - 128) * 256);
        out[2 * i + 1] = int16_t(wide ? R[i] : (R[i] - 128) * 256);
    }
    return n;
}

int16_t alawToLinear(uint8_t code) {
    code ^= 0x55;
    const int exponent = (code >> 4) & 7;
    int magnitude = ((code & 15) << 4) + 8;
    if (exponent) magnitude = (magnitude + 0x100) << (exponent - 1);
    return int16_t((code & 0x80) ? magnitude : -magnitude);
}

int16_t mulawToLinear(uint8_t code) {
    code = uint8_t(~code);
    const int exponent = (code >> 4) & 7;
    const int magnitude = ((((code & 15) << 3) + 0x84) << exponent) - 0x84;
    return int16_t((code & 0x80) ? -magnitude : magnitude);
}

std::unique_ptr<SoundDecoder> createSoundDecoder(int32_t codec) {
    switch (codec) {
    case kCodecRawNative:
    case kCodecRawLittle: return std::make_unique<RawPcmDecoder>();
    case kCodecAdpcm: return std::make_unique<AdpcmDecoder>();
    case kCodecMp3: return std::make_unique<Mp3Decoder>();
    case kCodecNelly16:
    case kCodecNelly8:
    case kCodecNelly: return std::make_unique<NellymoserDecoder>();
    case kCodecSpeex: return std::make_unique<SpeexDecoder>();
    case kCodecAlaw: return std::make_unique<G711Decoder>(true);
    case kCodecMulaw: return std::make_unique<G711Decoder>(false);
    default: return nullptr;
    }
}

} // namespace qelmedia

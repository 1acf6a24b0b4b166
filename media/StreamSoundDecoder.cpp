#include "media/StreamSoundDecoder.h"

#include <algorithm>

namespace qelmedia {

int64_t DecodedSoundTag::frames() const {
    int64_t n = 0;
    for (const auto& p : pieces) n += int64_t(p.size() / 2);
    return n;
}

StreamSoundDecoder::StreamSoundDecoder() = default;
StreamSoundDecoder::~StreamSoundDecoder() = default;

void StreamSoundDecoder::decode(const FlvTag& tag, DecodedSoundTag& out) {
    if (tag.freshSound)
        restart();
    const int header = tag.data[0];
    const int codec = header >> 4;
    if (codec == 10) {
        out.namesCodec = true;
        out.header = header;
        out.codec = codec;
        header_ = header;
        if (!aac_) aac_ = std::make_unique<PlatformAacDecoder>();
        // Each AAC frame gives its sound with it (or none: a frame before
        // the configuration, or a damaged one).
        out.pieces.emplace_back();
        aac_->decode(tag.data.data(), tag.data.size(), out.pieces.back());
        return;
    }
    const bool mp3 = codec == 2 || codec == 14;
    // MP3 comes out at 44100 Hz stereo; the others in their own format,
    // widened here.
    const int32_t format = mp3 ? (kCodecMp3 | 0xf) : header;
    // The decoders of MP3, Nellymoser and Speex carry their state from
    // packet to packet (Nellymoser's transform overlaps its blocks).
    const bool restart = header != header_ || !(mp3 || codec == 4 || codec == 5 || codec == 6 || codec == 11);
    if (header != header_) {
        widening_.reset();
        decoder_ = createSoundDecoder(format & 0xfff0);
        header_ = header;
        out.namesCodec = true;
        out.header = header;
        out.codec = codec;
    }
    if (!decoder_) return;
    out.holdsBack = mp3;
    input_ = SoundInput();
    input_.format = format;
    input_.data = tag.data.data() + 1;
    input_.length = int32_t(tag.data.size() - 1);
    input_.complete = !mp3;
    input_.sampleCount = 0x7fffffff;
    if (!mp3) input_.validateSampleCount();
    const int32_t speechRate = speechPlaybackRate(format);
    if (speechRate) {
        // Decoded at the codec's own rate, whatever the rate bits say.
        input_.format = format & ~0xc;
        decoder_->attach(&input_, restart, false);
        speech_.clear();
        const int32_t frames = decodeSpeechPacket(*decoder_, format, speech_);
        const bool stereo = speech_.size() != size_t(frames);
        // 16-bit frames at 11025 or 22050 Hz.
        const int32_t speechFormat = 2 | (stereo ? 1 : 0) | (speechRate == 22050 ? 8 : 4);
        widen(reinterpret_cast<const uint8_t*>(speech_.data()), frames, speechFormat, out);
    } else {
        decoder_->attach(&input_, restart, false);
        decodeAvailable(format, out);
    }
    input_.data = nullptr;
    input_.length = 0;
}

bool StreamSoundDecoder::flush(DecodedSoundTag& out) {
    if (!decoder_ || (header_ >> 4 != 2 && header_ >> 4 != 14) || input_.complete) return false;
    input_.data = nullptr;
    input_.length = 0;
    input_.complete = true;
    decoder_->attach(&input_, false, false);
    decodeAvailable(input_.format, out);
    return true;
}

void StreamSoundDecoder::restart() {
    decoder_.reset();
    header_ = -1;
    if (aac_) aac_->flush();
}

void StreamSoundDecoder::drop() { aac_.reset(); }

// Everything the decoder can give now.
void StreamSoundDecoder::decodeAvailable(int32_t format, DecodedSoundTag& out) {
    scratch_.resize(size_t(4096) * 4);
    for (int guard = 0; guard < 4096; guard++) {
        const int32_t got = decoder_->decode(scratch_.data(), 4096);
        if (got <= 0) break;
        widen(scratch_.data(), got, format, out);
    }
}

// Decoded frames of `format` widened to 44100 Hz stereo (the mean of two
// neighbours between them at each doubling).
void StreamSoundDecoder::widen(const uint8_t* frames, int32_t count, int32_t format, DecodedSoundTag& out) {
    constexpr int32_t kPiece = 4096;
    const int bpf = soundBytesPerFrame(format);
    const int32_t room = kPiece << soundRateShift(format);
    widenLeft_.resize(size_t(room));
    widenRight_.resize(size_t(room));
    for (int32_t at = 0; at < count; at += kPiece) {
        const int32_t n = std::min(kPiece, count - at);
        std::vector<int16_t>& piece = out.pieces.emplace_back(size_t(room) * 2);
        const int32_t made = widenSoundFrames(widening_, frames + size_t(at) * bpf, n, format, widenLeft_.data(),
                                              widenRight_.data(), room, piece.data());
        piece.resize(size_t(made) * 2);
    }
}

} // namespace qelmedia

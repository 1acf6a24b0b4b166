// MP3 through libmad: the input's bytes go into one buffer whose unconsumed
// tail is kept between calls (the next stream block is appended to it), and
// the frames come out at the MP3's rate before the conversion to the rate
// and channels the sound declares.
#include "media/codecs/Mp3Decoder.h"

#include <mad.h>

#include "player/movie/SyntheticMovie.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qelmedia {

struct Mp3Decoder::Mad {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    Mad() {
        mad_stream_init(&stream);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
    }
    ~Mad() {
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&stream);
    }
};

// libmad's decoding state that one frame changes: the bit reservoir, the
// overlap of the transform and the synthesis filter.
struct Mp3Decoder::Saved {
    bool decoded = false; // the guarded frame came out
    unsigned int mdLen = 0;
    unsigned char mainData[MAD_BUFFER_MDLEN];
    bool hasOverlap = false;
    mad_fixed_t overlap[2][32][18];
    mad_synth synth;
};

namespace {

int16_t toSample(mad_fixed_t v) {
    const int32_t s = (v + 4096) >> 13;
    return int16_t(std::clamp(s, -32768, 32767));
}

} // namespace

Mp3Decoder::Mp3Decoder() : mad_(std::make_unique<Mad>()) {}

Mp3Decoder::~Mp3Decoder() = default;

void Mp3Decoder::resetStream() {
    mad_ = std::make_unique<Mad>();
    bytes_.clear();
    consumed_ = 0;
    guarded_ = false;
    redecode_ = false;
    if (saved_) saved_->decoded = false;
    pcm_.clear();
    pcmRead_ = 0;
    phase_ = 0;
    held_[0] = held_[1] = 0;
}

void Mp3Decoder::attach(SoundInput* input, bool restart, bool measure) {
    input_ = input;
    read_ = input ? input->data : nullptr;
    fed_ = 0;
    fedFrom_ = read_;
    if (restart) {
        resetStream();
        status_ = 0;
        dropFrames_ = input ? std::max(0, input->leadingFrames) : 0;
    }
    if (measure && input && input->data && input->length > 4) {
        // The frames from the start at the first frame's rate: a frame of
        // another rate ends the sound's count.
        double frames = 0;
        int32_t rate = 0;
        coreplayer::Mp3FrameInfo f;
        for (int32_t at = 0; at + 4 <= input->length;) {
            if (!coreplayer::parseMp3FrameHeader(input->data + at, input->length - at, f)) {
                ++at;
                continue;
            }
            if (rate && f.sampleRate != rate) break;
            rate = f.sampleRate;
            frames += f.samples;
            at += f.bytes;
        }
        if (rate > 0) input->sampleCount = int32_t(std::lround(frames * soundRate(input->format) / rate));
        input->measuredFrames = input->sampleCount;
    }
}

bool Mp3Decoder::decodeFrame() {
    if (!mad_ || !input_) return false;
    for (;;) {
        // Take in what the input holds beyond what was fed.
        const bool moreInput = input_->data && fed_ < input_->length;
        const bool ended = input_->framesPerTimelineFrame == 0 ? input_->complete : input_->streamEnded;
        const bool wantGuard = !moreInput && ended && !guarded_;
        if (moreInput && guarded_ && saved_ && saved_->decoded) {
            // Data after a guarded end: libmad goes back to before the
            // guarded frame, which is decoded again with the new data after it.
            bytes_.resize(bytes_.size() - std::min<size_t>(bytes_.size(), MAD_BUFFER_GUARD));
            mad_->stream.md_len = saved_->mdLen;
            if (mad_->stream.main_data && saved_->mdLen) std::memcpy(*mad_->stream.main_data, saved_->mainData, saved_->mdLen);
            if (mad_->frame.overlap) {
                if (saved_->hasOverlap)
                    std::memcpy(*mad_->frame.overlap, saved_->overlap, sizeof saved_->overlap);
                else
                    std::memset(*mad_->frame.overlap, 0, sizeof saved_->overlap);
            }
            mad_->synth = saved_->synth;
            mad_stream_buffer(&mad_->stream, bytes_.data(), bytes_.size());
            consumed_ = 0;
            saved_->decoded = false;
            redecode_ = true;
        }
        if (moreInput || wantGuard) {
            const size_t keep = mad_->stream.buffer ? size_t(mad_->stream.next_frame - mad_->stream.buffer) : consumed_;
            bytes_.erase(bytes_.begin(), bytes_.begin() + std::min(keep, bytes_.size()));
            if (moreInput) {
                bytes_.insert(bytes_.end(), input_->data + fed_, input_->data + input_->length);
                fed_ = input_->length;
                // Data after an end (a looping stream's next pass): its own
                // end needs the guard again to give out its last frame.
                guarded_ = false;
            } else {
                bytes_.insert(bytes_.end(), MAD_BUFFER_GUARD, 0);
                guarded_ = true;
            }
            consumed_ = 0;
            mad_stream_buffer(&mad_->stream, bytes_.data(), bytes_.size());
            if (wantGuard) {
                if (!saved_) saved_ = std::make_unique<Saved>();
                saved_->decoded = false;
                saved_->mdLen = mad_->stream.main_data ? std::min<unsigned>(mad_->stream.md_len, MAD_BUFFER_MDLEN) : 0;
                if (saved_->mdLen) std::memcpy(saved_->mainData, *mad_->stream.main_data, saved_->mdLen);
                saved_->hasOverlap = mad_->frame.overlap != nullptr;
                if (saved_->hasOverlap) std::memcpy(saved_->overlap, *mad_->frame.overlap, sizeof saved_->overlap);
                saved_->synth = mad_->synth;
            }
        }
        if (!mad_->stream.buffer) {
            status_ = 1;
            return false;
        }
        // The header first: what is not a frame (junk, lost
        // synchronisation) is passed over.
        if (mad_header_decode(&mad_->frame.header, &mad_->stream) != 0) {
            if (mad_->stream.error == MAD_ERROR_BUFLEN) {
                if (input_->data && fed_ < input_->length) continue;
                if (!guarded_ && (input_->framesPerTimelineFrame == 0 ? input_->complete : input_->streamEnded))
                    continue;
                status_ = 1;
                return false;
            }
            if (MAD_RECOVERABLE(mad_->stream.error)) continue;
            status_ = 3;
            mad_.reset();
            return false;
        }
        // A frame with a header still sounds when its data is damaged (a
        // bad check sum, a bit reservoir lost with the junk before it), so
        // that the sound keeps its timing: a recoverable error synthesises
        // what the frame holds, another one gives the frame as silence.
        bool silent = false;
        if (mad_frame_decode(&mad_->frame, &mad_->stream) != 0) {
            if (mad_->stream.error == MAD_ERROR_BUFLEN) {
                status_ = 1;
                return false;
            }
            silent = !MAD_RECOVERABLE(mad_->stream.error);
        }
        if (silent)
            mad_frame_mute(&mad_->frame);
        mad_synth_frame(&mad_->synth, &mad_->frame);
        if (redecode_) {
            // The frame given out before the end, decoded again.
            redecode_ = false;
            continue;
        }
        if (guarded_ && saved_) saved_->decoded = true;
        const mad_pcm& pcm = mad_->synth.pcm;
        mp3Rate_ = pcm.samplerate;
        mp3Channels_ = pcm.channels;
        if (pcm.length == 0) {
            status_ = 4;
            return false;
        }
        pcm_.erase(pcm_.begin(), pcm_.begin() + std::min(pcmRead_, pcm_.size()));
        pcmRead_ = 0;
        for (unsigned i = 0; i < pcm.length; ++i) {
            const int16_t l = toSample(pcm.samples[0][i]);
            pcm_.push_back(l);
            pcm_.push_back(pcm.channels > 1 ? toSample(pcm.samples[1][i]) : l);
        }
        status_ = 0;
        return true;
    }
}

int32_t Mp3Decoder::decode(uint8_t* out, int32_t frames) {
    if (!input_ || frames <= 0) return 0;
    const bool stereo = soundStereo(input_->format);
    const double declared = soundRate(input_->format);
    int16_t* to = reinterpret_cast<int16_t*>(out);
    int32_t done = 0;
    const auto emit = [&](int16_t l, int16_t r) {
        if (dropFrames_ > 0) {
            --dropFrames_;
            return;
        }
        if (to) {
            if (stereo) {
                to[done * 2] = l;
                to[done * 2 + 1] = r;
            } else {
                to[done] = mp3Channels_ == 2 ? int16_t((int32_t(l) + r) / 2) : l;
            }
        }
        ++done;
    };
    while (done < frames) {
        // At another rate the frame taken last is written while the phase
        // is negative, also when no PCM follows it (the end of the data).
        if (phase_ < 0) {
            phase_ += mp3Rate_;
            emit(held_[0], held_[1]);
            continue;
        }
        if (pcmRead_ >= pcm_.size() && !decodeFrame()) break;
        const bool direct = mp3Rate_ == declared && (mp3Channels_ == 2) == stereo;
        while (done < frames && pcmRead_ < pcm_.size()) {
            if (direct) {
                emit(pcm_[pcmRead_], pcm_[pcmRead_ + 1]);
                pcmRead_ += 2;
                continue;
            }
            if (phase_ < 0) break;
            held_[0] = pcm_[pcmRead_];
            held_[1] = pcm_[pcmRead_ + 1];
            pcmRead_ += 2;
            phase_ -= declared;
        }
    }
    return done;
}

} // namespace qelmedia

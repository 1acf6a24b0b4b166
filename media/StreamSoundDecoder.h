#pragma once
// The sound decoding of a stream's play: one decoder for the codec its audio
// tags name, a tag at a time in their order, each tag's sound widened to
// 44100 Hz stereo 16-bit as the mixer widens a sound of its format. A file,
// appended or server play runs it on the stream's sound thread ahead of the
// mix; whoever decodes holds `lock`.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/FlvReader.h"
#include "media/PlatformDecoders.h"
#include "media/codecs/SoundDecoder.h"

namespace qelmedia {

// What one audio tag gave.
struct DecodedSoundTag {
    // Its sound, in the pieces the widening made (at most 4096 of the
    // codec's own frames each), 44100 Hz stereo interleaved.
    std::vector<std::vector<int16_t>> pieces;
    // The tag named a codec afresh (a change of its header byte, or AAC):
    // its header byte and codec.
    bool namesCodec = false;
    int header = -1, codec = 0;
    // A decoder that may hold the tag's sound back took it (MP3).
    bool holdsBack = false;
    int64_t frames() const;
};

class StreamSoundDecoder {
public:
    StreamSoundDecoder();
    ~StreamSoundDecoder();
    StreamSoundDecoder(const StreamSoundDecoder&) = delete;
    StreamSoundDecoder& operator=(const StreamSoundDecoder&) = delete;

    // One audio tag of at least 2 bytes, after the tags before it (or
    // afresh, when the tag begins another encoding).
    void decode(const FlvTag& tag, DecodedSoundTag& out);
    // At the end of the sound: the frame an MP3 decoder holds back while
    // more data may follow. False when it has none to give.
    bool flush(DecodedSoundTag& out);
    // The next tag starts a decoder afresh (a seek, a buffer started again).
    void restart();
    // A new play: the AAC decoder goes too.
    void drop();

    std::mutex lock;

private:
    std::unique_ptr<SoundDecoder> decoder_;
    std::unique_ptr<PlatformAacDecoder> aac_;
    int header_ = -1;
    SoundInput input_;
    SoundWidening widening_;
    std::vector<uint8_t> scratch_;
    std::vector<int16_t> speech_; // one speech packet at its playback rate
    std::vector<int32_t> widenLeft_, widenRight_;
    void decodeAvailable(int32_t format, DecodedSoundTag& out);
    void widen(const uint8_t* frames, int32_t count, int32_t format, DecodedSoundTag& out);
};

} // namespace qelmedia

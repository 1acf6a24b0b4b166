#pragma once
// FLV audio messages of raw 16-bit PCM for the live audio tests: `frames`
// frames of one value under the header byte given.
#include <cstring>

#include "media/codecs/LiveAudioStream.h"

namespace qelmedia {

inline LiveAudioMessage pcm(int header, uint32_t ts, int32_t frames, int16_t value = 1000) {
    LiveAudioMessage m;
    m.timestamp = ts;
    const int channels = (header & 1) ? 2 : 1;
    m.data.resize(1 + size_t(frames) * channels * 2);
    m.data[0] = uint8_t(header);
    for (size_t i = 0; i < size_t(frames) * channels; ++i) std::memcpy(&m.data[1 + 2 * i], &value, 2);
    return m;
}

} // namespace qelmedia

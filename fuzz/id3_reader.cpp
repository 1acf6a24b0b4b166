// ID3 tags of random bytes: the version 2 header and every frame the reader
// gives, the version 1 tag, with and without a plausible header in front;
// reads stay inside the data, texts are bounded by it, reading ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/movie/Id3Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<uint8_t> bytes(data, data + size);
        if (variant == 1 && bytes.size() >= 10) {
            // A well-formed start, so the frames are reached: "ID3", a known
            // version, flags from the input's own known bits, the size of
            // what follows.
            const uint32_t rest = uint32_t(bytes.size() - 10);
            bytes[0] = 'I', bytes[1] = 'D', bytes[2] = '3';
            bytes[3] = uint8_t(3 + (bytes[3] & 1));
            bytes[5] &= 0xD0;
            bytes[6] = uint8_t((rest >> 21) & 0x7F), bytes[7] = uint8_t((rest >> 14) & 0x7F);
            bytes[8] = uint8_t((rest >> 7) & 0x7F), bytes[9] = uint8_t(rest & 0x7F);
        }
        coreplayer::Id3Reader reader;
        const int64_t tag = reader.readHeader(bytes.data(), bytes.size());
        if (tag > int64_t(bytes.size())) abort();
        std::string id, text;
        size_t frames = 0;
        while (tag > 0 && reader.nextFrame(id, text)) {
            // Each frame takes at least its 10-byte header; an inflated one
            // is bounded by the reader's limit, 6 bytes a character at most.
            if (++frames > bytes.size() / 10 || id.size() != 4) abort();
            if (text.size() > 6 * size_t(coreplayer::Id3Reader::kMaxFrame)) abort();
        }
        coreplayer::Id3V1 v1;
        if (coreplayer::readId3V1(bytes.data(), bytes.size(), v1) && v1.title.size() > 60) abort();
    }
    return 0;
}

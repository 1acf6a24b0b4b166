// Decodes damaged sound data with every decoder: no crash, hang or
// unbounded output. The first byte picks the codec and the format bits; MP3
// inputs are seeded with frame headers so that libmad gets past the sync.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/codecs/SoundDecoder.h"
#include "player/movie/SyntheticMovie.h"

using namespace qelmedia;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    static const int32_t kCodecs[] = {kCodecRawNative, kCodecAdpcm, kCodecMp3,   kCodecRawLittle, kCodecAlaw,
                                      kCodecMulaw,    kCodecNelly8, kCodecNelly, kCodecSpeex};
    const int32_t codec = kCodecs[data[0] % 9];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (codec == kCodecMp3 && (data[0] & 0x80))
        for (size_t i = 0; i + 4 <= bytes.size(); i += 417) {
            bytes[i] = 0xFF;
            bytes[i + 1] = 0xFB;
            bytes[i + 2] = uint8_t(0x90 | (bytes[i + 2] & 0x0C & 0x08));
        }
    // Every header the parser takes has a sane size.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        coreplayer::Mp3FrameInfo f;
        if (coreplayer::parseMp3FrameHeader(bytes.data() + i, int32_t(bytes.size() - i), f) &&
            (f.bytes <= 4 || f.bytes > 6000 || f.samples <= 0 || f.sampleRate < 8000))
            std::abort();
    }
    SoundInput in;
    in.format = codec | (data[0] >> 4 & 0xF);
    in.data = bytes.data();
    in.length = int32_t(bytes.size());
    in.sampleCount = 0x7FFFFFFF;
    in.validateSampleCount();
    std::unique_ptr<SoundDecoder> d = createSoundDecoder(codec);
    if (!d) return 0;
    d->attach(&in, true, false);
    std::vector<int16_t> out(4096 * 2);
    int64_t total = 0;
    const int32_t chunk = 1 + (data[size - 1] % 4096);
    for (int i = 0; i < 1000; ++i) {
        const int32_t got = d->decode(i % 3 == 2 ? nullptr : reinterpret_cast<uint8_t*>(out.data()), chunk);
        if (got < 0 || got > chunk) std::abort();
        // A lost packet now and then (G.711 and Speex make one up).
        if (i % 5 == 4) {
            const int32_t made = d->conceal(reinterpret_cast<uint8_t*>(out.data()), chunk);
            if (made < 0 || made > chunk) std::abort();
        }
        total += got;
        if (got == 0) break;
    }
    // Each input byte gives at most 4 frames (2-bit ADPCM, Nellymoser),
    // Speex at most 320 per 20 bits, MP3 at most a frame of 1152 per 4 bytes
    // scanned.
    if (total > int64_t(bytes.size()) * 1152 + 4096) std::abort();
    return 0;
}

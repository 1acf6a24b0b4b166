// Compares the mix of a movie (a 44100 Hz stereo 16-bit WAV file) with an
// independent decode of the stream it played (raw samples of the same
// form): the stream's sound must be in the mix whole, at one offset, at a
// signal-to-noise ratio of 60 dB or more. With GAIN the stream's sound is
// in the mix at that level (the reference is scaled by it).
//   check_stream_wav MIX.wav REFERENCE.raw [GAIN]
#include "tests/support/Pcm16Samples.h"
#include "tests/support/ToolUsage.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using qeltest::loadPcm16;

// The first frame of the sound, past the noise floor of the decodes.
static long firstLoud(const std::vector<int16_t>& s) { return qeltest::firstLoudFrame(s, 64); }

int main(int argc, char** argv) {
    if (int status = qeltest::checkToolArguments(argc, argv, argc >= 3, "netstream_check_wav MIX.wav REFERENCE.raw [GAIN]");
        status >= 0)
        return status;
    const std::vector<int16_t> mix = loadPcm16(argv[1], 44);
    std::vector<int16_t> ref = loadPcm16(argv[2], 0);
    if (argc > 3) {
        const double gain = std::atof(argv[3]);
        for (int16_t& v : ref) v = int16_t(std::lround(v * gain));
    }
    const long mixFrames = long(mix.size() / 2), refFrames = long(ref.size() / 2);
    const long m0 = firstLoud(mix), r0 = firstLoud(ref);
    if (m0 < 0 || r0 < 0 || refFrames < 4096) {
        std::printf("no sound in the %s\n", m0 < 0 ? "mix" : "reference");
        return 1;
    }
    // The offset: the best match of a window of the reference near the
    // first loud frames.
    const long guess = m0 - r0, window = 8192, from = std::min(r0 + 2048, refFrames - window);
    long best = guess;
    double bestError = INFINITY;
    for (long lag = guess - 3000; lag <= guess + 3000; lag++) {
        if (from + lag < 0 || from + window + lag > mixFrames)
            continue;
        double e = 0;
        for (long i = from; i < from + window && e < bestError; i++)
            for (int c = 0; c < 2; c++) {
                const double d = double(mix[size_t(2 * (i + lag) + c)]) - ref[size_t(2 * i + c)];
                e += d * d;
            }
        if (e < bestError) {
            bestError = e;
            best = lag;
        }
    }
    if (best + refFrames > mixFrames || best < 0) {
        std::printf("the mix holds %ld frames from the stream's start, the stream has %ld\n", mixFrames - best,
                    refFrames);
        return 1;
    }
    double signal = 0, noise = 0;
    for (long i = 0; i < refFrames; i++)
        for (int c = 0; c < 2; c++) {
            const double r = ref[size_t(2 * i + c)], d = double(mix[size_t(2 * (i + best) + c)]) - r;
            signal += r * r;
            noise += d * d;
        }
    const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 200;
    std::printf("stream sound at frame %ld of the mix, SNR %.1f dB\n", best, snr);
    return snr >= 60 ? 0 : 1;
}

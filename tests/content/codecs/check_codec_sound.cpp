// Compares the mix of a movie (a 44100 Hz stereo 16-bit WAV file) with the
// sound it must hold (raw samples of the same form, made from ffmpeg's
// decoding): the whole reference must be in the mix at one offset, at a
// signal-to-noise ratio of at least MIN_DB over all of it.
//   check_codec_sound MIX.wav REFERENCE.raw MIN_DB [FROM]
// With FROM, the SNR counts the reference from that frame on (a stream
// sound fades in over its first mixing buffer).
// Prints "snr <dB> offset <frames>"; fails below MIN_DB.
#include "tests/support/Pcm16Samples.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using qeltest::loadPcm16;

// The first frame of the sound, past the noise floor of the decodes.
static long firstLoud(const std::vector<int16_t>& s) { return qeltest::firstLoudFrame(s, 256); }

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: check_codec_sound MIX.wav REFERENCE.raw MIN_DB\n");
        return 2;
    }
    const std::vector<int16_t> mix = loadPcm16(argv[1], 44), ref = loadPcm16(argv[2], 0);
    const double minDb = std::atof(argv[3]);
    const long from = argc > 4 ? std::atol(argv[4]) : 0;
    const long mixFrames = long(mix.size() / 2), refFrames = long(ref.size() / 2);
    const long m0 = firstLoud(mix), r0 = firstLoud(ref);
    if (m0 < 0 || r0 < 0) {
        std::printf("no sound in the %s\n", m0 < 0 ? "mix" : "reference");
        return 1;
    }
    // The offset: the best match of the reference's first loud stretch
    // (from FROM on) near the mix's first loud frames.
    const long start = std::max(r0, from);
    const long guess = m0 - r0, window = std::min<long>(8192, refFrames - start);
    long best = guess;
    double bestError = INFINITY;
    for (long lag = guess - 6000; lag <= guess + 6000; lag++) {
        if (start + lag < 0 || start + window + lag > mixFrames)
            continue;
        double e = 0;
        for (long i = start; i < start + window && e < bestError; i++)
            for (int c = 0; c < 2; c++) {
                const double d = double(mix[size_t(2 * (i + lag) + c)]) - ref[size_t(2 * i + c)];
                e += d * d;
            }
        if (e < bestError) {
            bestError = e;
            best = lag;
        }
    }
    double signal = 0, noise = 0;
    long missing = 0;
    for (long i = from; i < refFrames; i++)
        for (int c = 0; c < 2; c++) {
            const double r = ref[size_t(2 * i + c)];
            const long j = i + best;
            const double m = j >= 0 && j < mixFrames ? mix[size_t(2 * j + c)] : 0;
            if (j >= mixFrames && c == 0 && r != 0)
                missing++;
            signal += r * r;
            noise += (m - r) * (m - r);
        }
    const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 200;
    std::printf("snr %.1f dB offset %ld reference %ld frames, mix %ld frames\n", snr, best, refFrames, mixFrames);
    if (missing > 0)
        std::printf("the mix ends %ld frames before the reference\n", missing);
    return snr >= minDb && missing == 0 ? 0 : 1;
}

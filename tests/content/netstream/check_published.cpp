// Checks a published camera and microphone stream as ffmpeg decoded it:
// every picture (raw RGB24 frames of the given size) against the pattern
// camera's picture of the frame number read from its top band, and the
// sound (raw signed 16-bit mono at the given rate) for its strongest
// frequency. Prints the figures; fails when a picture scores below the
// PSNR floor, when fewer than the wanted pictures came, or when the
// sound's peak is not within 10 Hz of the tone.
//   check_published VIDEO.rgb W H MIN_FRAMES MIN_PSNR [AUDIO.s16 RATE TONE_HZ]
#include "tests/support/ToolUsage.h"
#include "media/codecs/CameraSources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

static std::vector<unsigned char> readAll(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
    if (int status = qeltest::checkToolArguments(argc, argv, argc == 6 || argc == 9,
                                                 "netstream_check_published VIDEO W H MIN_FRAMES MIN_PSNR [AUDIO RATE TONE]");
        status >= 0)
        return status;
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    const int minFrames = std::atoi(argv[4]);
    const double minPsnr = std::atof(argv[5]);
    const std::vector<unsigned char> video = readAll(argv[1]);
    const size_t frameBytes = size_t(w) * size_t(h) * 3;
    int frames = 0, unread = 0, backwards = 0;
    double worst = 1e9, sum = 0;
    int64_t last = -1;
    std::vector<uint32_t> got(size_t(w) * size_t(h)), want(got.size());
    for (size_t at = 0; frameBytes && at + frameBytes <= video.size(); at += frameBytes) {
        const unsigned char* p = &video[at];
        for (size_t i = 0; i < got.size(); ++i)
            got[i] = 0xFF000000u | uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | p[i * 3 + 2];
        const int64_t n = coreplayer::readCameraPattern(got.data(), w, h, w);
        if (n < 0) {
            ++unread;
            continue;
        }
        if (n < last) ++backwards;
        last = n;
        coreplayer::drawCameraPattern(want.data(), w, h, n);
        double se = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (int s = 0; s < 24; s += 8) {
                const double d = double((got[i] >> s) & 255) - double((want[i] >> s) & 255);
                se += d * d;
            }
        const double mse = se / (double(got.size()) * 3);
        const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
        worst = std::min(worst, psnr);
        sum += psnr;
        ++frames;
    }
    bool ok = frames >= minFrames && unread == 0 && backwards == 0 && worst >= minPsnr;
    std::printf("pictures %d (unreadable %d, out of order %d), PSNR worst %.1f mean %.1f dB: %s\n", frames, unread,
                backwards, frames ? worst : 0.0, frames ? sum / frames : 0.0, ok ? "ok" : "FAILED");
    if (argc == 9) {
        const std::vector<unsigned char> audio = readAll(argv[6]);
        const double rate = std::atof(argv[7]), tone = std::atof(argv[8]);
        const size_t count = audio.size() / 2;
        // The middle second (or what there is), scanned 50..2000 Hz in 1 Hz steps.
        const size_t n = std::min<size_t>(count, size_t(rate));
        const size_t from = (count - n) / 2;
        double best = 0, bestHz = 0, energy = 0;
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = double(int16_t(audio[2 * (from + i)] | audio[2 * (from + i) + 1] << 8));
            energy += x[i] * x[i];
        }
        for (int hz = 50; hz <= 2000 && n; ++hz) {
            double re = 0, im = 0;
            const double step = 2 * M_PI * hz / rate;
            for (size_t i = 0; i < n; ++i) {
                re += x[i] * std::cos(step * double(i));
                im += x[i] * std::sin(step * double(i));
            }
            const double m = re * re + im * im;
            if (m > best) {
                best = m;
                bestHz = hz;
            }
        }
        const bool soundOk = n >= size_t(rate / 2) && energy > 0 && std::fabs(bestHz - tone) <= 10;
        std::printf("sound %.2f s, peak at %.0f Hz: %s\n", double(count) / rate, bestHz, soundOk ? "ok" : "FAILED");
        ok = ok && soundOk;
    }
    return ok ? 0 : 1;
}

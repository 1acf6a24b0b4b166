// Compares the WAV that qel wrote for a sound family movie with the mix the
// movie's sounds must give.
//   sound_check_wav <Name> <file.wav> <frames expected> [trace]
// StreamPacing's WAV is checked block by block, and its trace ("frame F at
// T ms") against the block the WAV holds at T.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/content/sound/Signals.h"

namespace {

int16_t saturate(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The raw 8-bit mono ramp at 44.1 kHz stereo: padded with silence to the end
// of its last mixing buffer (256 frames), doubled twice with the first frame
// as the one before it, widened.
std::vector<int32_t> widenedRamp() {
    const std::vector<uint8_t> ramp = soundfamily::narrowRamp();
    std::vector<int32_t> s(ramp.begin(), ramp.end());
    const int32_t first = s[0];
    s.resize((s.size() + 255) / 256 * 256, 128);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int32_t> d(s.size() * 2);
        for (size_t k = 0; k < s.size(); ++k) {
            d[2 * k + 1] = s[k];
            d[2 * k] = ((k ? s[k - 1] : first) + s[k]) / 2;
        }
        s.swap(d);
    }
    for (int32_t& v : s) v = (v - 128) * 256;
    return s;
}

std::vector<int16_t> expectedMix(const std::string& name) {
    std::vector<int16_t> out;
    if (name == "EventSounds") {
        const std::vector<int16_t> saw = soundfamily::stereoSaw();
        const std::vector<int32_t> ramp = widenedRamp();
        const size_t frames = std::max(saw.size() / 2 * 3, ramp.size());
        out.assign(frames * 2, 0);
        for (size_t f = 0; f < frames; ++f) {
            for (int c = 0; c < 2; ++c) {
                int32_t v = f < saw.size() / 2 * 3 ? saw[(f % (saw.size() / 2)) * 2 + c] : 0;
                if (f < ramp.size()) v += ramp[f];
                out[f * 2 + c] = saturate(v);
            }
        }
    }
    if (name == "ScriptSounds") {
        // Two periods of the sawtooth, three loops, volume 0.5 and pan -1:
        // the left gain is the square root of 2 in whole hundredths (141),
        // the right side silent.
        const std::vector<int16_t> saw = soundfamily::stereoSaw();
        const size_t period = saw.size() / 2, frames = period * 2 * 3;
        out.assign(frames * 2, 0);
        for (size_t f = 0; f < frames; ++f) out[f * 2] = saturate(int32_t(50 * (141 * int64_t(saw[(f % period) * 2])) / 10000));
    }
    if (name == "StreamSound") {
        // The blocks in order; the first buffer of 1024 frames fades in.
        out = soundfamily::streamSaw();
        for (int32_t f = 0; f < 1024; ++f)
            for (int c = 0; c < 2; ++c) out[f * 2 + c] = int16_t((int64_t(32768) * f / 1024 * out[f * 2 + c]) >> 15);
    }
    if (name == "NestedTransforms") {
        // The left input on the right only, at half volume.
        out.assign(4410 * 2, 0);
        for (size_t f = 0; f < 4410; ++f) out[f * 2 + 1] = 4000;
    }
    if (name == "RootSoundTransform") {
        // At the document's half volume all through.
        out.assign(8820 * 2, 4000);
    }
    if (name == "DynamicSound") {
        // The sine the listeners wrote as 32-bit floats, made 16-bit as the
        // mixer does, with no gap: 107 calls of 4096 frames and one of 100.
        const size_t frames = 107 * 4096 + 100;
        out.assign(frames * 2, 0);
        for (size_t n = 0; n < frames; ++n) {
            const float v = float(0.5 * std::sin(2 * M_PI * 440 * double(n) / 44100));
            out[n * 2] = out[n * 2 + 1] = int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        }
    }
    return out;
}

} // namespace

// Every block of the paced stream sounds whole, in order, 1764 frames
// (40 ms) after the one before; each frame of the trace shows while the
// block before it sounds, give or take one frame.
int checkPacing(const std::vector<int16_t>& left, const char* tracePath) {
    constexpr long kBlock = soundfamily::kPacedBlockFrames * 4;
    auto markOf = [](int block) { return int16_t((soundfamily::pacedMark(block) - 128) * 256); };
    // The first block fades in over the first buffer; the second starts
    // where the first would have ended. Doubling puts one frame between.
    long first = -1;
    for (long i = 1024; i < long(left.size()) && first < 0; ++i)
        if (left[i] == markOf(1)) first = i - kBlock - 3;
    if (first < 0) {
        std::fprintf(stderr, "the second block never sounds\n");
        return 1;
    }
    int failures = 0;
    // The timeline stops on its last frame, and with it the last blocks.
    const int blocks = int(std::min<long>(soundfamily::kPacedBlocks - 2, (long(left.size()) - first) / kBlock));
    for (int b = 1; b < blocks && failures < 10; ++b)
        for (long i = first + b * kBlock + 4; i < first + (b + 1) * kBlock; ++i)
            if (left[i] != markOf(b)) {
                std::fprintf(stderr, "frame %ld: %d, expected block %d (%d)\n", i, left[i], b, markOf(b));
                ++failures;
                break;
            }
    if (blocks < soundfamily::kPacedBlocks - 2) {
        std::fprintf(stderr, "only %d blocks sound\n", blocks);
        ++failures;
    }
    std::ifstream trace(tracePath);
    std::string line;
    int lines = 0;
    while (std::getline(trace, line)) {
        int frame = 0, ms = 0;
        if (std::sscanf(line.c_str(), "frame %d at %d ms", &frame, &ms) != 2) continue;
        ++lines;
        const long sounding = long(std::floor((ms * 44.1 - first) / kBlock));
        if (std::labs(sounding - (frame - 1)) > 1) {
            std::fprintf(stderr, "frame %d shows at %d ms while block %ld sounds\n", frame, ms, sounding);
            ++failures;
        }
    }
    if (lines < 25) {
        std::fprintf(stderr, "%s holds %d frame lines\n", tracePath, lines);
        ++failures;
    }
    return failures;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <Name> <file.wav> <frames> [trace]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), {});
    if (wav.size() < 44 || std::string(wav.begin(), wav.begin() + 4) != "RIFF") {
        std::fprintf(stderr, "%s is no WAV file\n", argv[2]);
        return 1;
    }
    const size_t frames = (wav.size() - 44) / 4;
    const uint32_t declared = wav[40] | wav[41] << 8 | wav[42] << 16 | uint32_t(wav[43]) << 24;
    const long want = std::atol(argv[3]);
    int failures = 0;
    if (long(frames) != want || declared != frames * 4) {
        std::fprintf(stderr, "the WAV holds %zu frames (header %u bytes), expected %ld\n", frames, declared, want);
        ++failures;
    }
    if (argc == 5) {
        std::vector<int16_t> left(frames);
        for (size_t f = 0; f < frames; ++f) left[f] = int16_t(wav[44 + 4 * f] | wav[45 + 4 * f] << 8);
        return failures + checkPacing(left, argv[4]) ? 1 : 0;
    }
    const std::vector<int16_t> mix = expectedMix(argv[1]);
    for (size_t i = 0; i < frames * 2 && failures < 10; ++i) {
        const int16_t got = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        const int16_t exp = i < mix.size() ? mix[i] : 0;
        if (got != exp) {
            std::fprintf(stderr, "frame %zu channel %zu: %d, expected %d\n", i / 2, i % 2, got, exp);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}

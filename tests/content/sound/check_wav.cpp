// Compares the WAV that qel wrote for a sound family movie with the mix the
// movie's sounds must give.
//   sound_check_wav <Name> <file.wav> <frames expected> [trace]
// StreamPacing's WAV is checked block by block, and its trace ("frame F at
// T ms") against the block the WAV holds at T.
#include "tests/support/ToolUsage.h"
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


// loadPCMFromByteArray's conversion to 44100 Hz, computed here from its
// definition: a 32-frame history (silent at first), and at other rates
// than 44100 the sum of the history under the row of 32 taps for the
// phase, a windowed sinc (Kaiser, beta 16) scaled to a sum of 1.
std::vector<int16_t> pcmAt44100(const std::vector<double>& in, double rate) {
    const int phases = (rate == 11025 || rate == 22050 || rate == 88200) ? 4 : 64;
    const double cutoff = std::min(44100.0 / rate, 1.0);
    std::vector<std::vector<double>> rows(size_t(phases) + 1, std::vector<double>(32));
    for (int p = 0; p <= phases; ++p) {
        const double f = double(p % phases) / phases;
        double sum = 0;
        for (int i = 0; i < 32; ++i) {
            const double x = i - 15 - f, a = x * cutoff * 3.14159265;
            const double y = 8 * std::sqrt(1 - (x / 16) * (x / 16));
            double bessel = 0, term = 1;
            for (int k = 0;; ++k) {
                if (k) term *= y / k;
                bessel += term * term;
                if (term * term <= 1e-21 * bessel) break;
            }
            rows[size_t(p)][size_t(i)] = float((std::fabs(a) < 1.8e-8 ? 1 : std::sin(a) / a) * bessel);
            sum += rows[size_t(p)][size_t(i)];
        }
        for (double& t : rows[size_t(p)]) t /= sum;
    }
    const size_t frames = size_t(std::floor(double(in.size()) * 44100 / rate));
    std::vector<int16_t> out(frames);
    double history[32] = {};
    size_t h = 0;
    double phase = 0;
    for (size_t k = 0; k < frames; ++k) {
        while (phase >= 0 && h < in.size()) {
            history[h % 32] = in[h];
            ++h;
            phase -= 44100;
        }
        if (phase >= 0) break;
        double v = history[h % 32];
        if (rate != 44100) {
            const std::vector<double>& row = rows[size_t(std::lround((phase + 44100) * phases / 44100))];
            v = 0;
            for (size_t j = 0; j < 32; ++j) v += row[j] * history[(h + j) % 32];
        }
        out[k] = saturate(int32_t(std::nearbyint(v)));
        phase += rate;
    }
    return out;
}

// The host's ticks at 24 frames per second fall on the whole millisecond
// after each frame's time: tick k (the start tick is 0) at 42, 84, 126,
// 167, 209 ms and so on.
long tickMs(int k) { return long(std::floor(k * 1000.0 / 24)) + 1; }

// What a tick starts, stops or changes is heard from the first mixing
// buffer (1024 frames) that begins at or after the tick's time: the buffer
// that time falls in was mixed before the tick. The first frame's timeline
// sounds start in the start tick (time 0) and the document's constructor
// runs in the next one, so what it does is heard from heardFrom(1) = 2048;
// every later frame f plays in tick f.
size_t heardFrom(int tick) {
    const long at = std::lround(tickMs(tick) * 44.1);
    // The output queue opens with the run: its silence (1024 frames, then
    // 32) plays first, so the mixes are heard from 1056 + 1024 k. Mix 0 is
    // made when the first buffer comes back (frame 1024), mix k after it
    // when the one before has played (32 + 1024 k): a tick's change is in
    // the first mix made after its time.
    const long k = at < 1024 ? 0 : (at - 32) / 1024 + 1;
    return size_t(1056 + 1024 * k);
}

// The mix moved later by frames of silence.
std::vector<int16_t> startingAt(std::vector<int16_t> mix, size_t frames) {
    mix.insert(mix.begin(), frames * 2, int16_t(0));
    return mix;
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
        // the right side silent; the constructor starts it.
        const std::vector<int16_t> saw = soundfamily::stereoSaw();
        const size_t period = saw.size() / 2, frames = period * 2 * 3;
        out.assign(frames * 2, 0);
        for (size_t f = 0; f < frames; ++f) out[f * 2] = saturate(int32_t(50 * (141 * int64_t(saw[(f % period) * 2])) / 10000));
        out = startingAt(out, heardFrom(1));
    }
    if (name == "StreamSound") {
        // The blocks in order; the first buffer of 1024 frames fades in.
        out = soundfamily::streamSaw();
        for (int32_t f = 0; f < 1024; ++f)
            for (int c = 0; c < 2; ++c) out[f * 2 + c] = int16_t((int64_t(32768) * f / 1024 * out[f * 2 + c]) >> 15);
    }
    if (name == "StreamLateSound") {
        // StreamSound's mix, with the sawtooth event sound that frame 4
        // starts: the feeder meets it as the mixer asks for that frame's
        // block (stream frame 3 x 1764 = 5292), in the buffer of 1024 frames
        // then being mixed; an event sound started there sounds from the
        // next buffer, frame 6144.
        out = expectedMix("StreamSound");
        const std::vector<int16_t> saw = soundfamily::stereoSaw();
        const size_t from = heardFrom(0) + (3 * soundfamily::kStreamBlockFrames + 1023) / 1024 * 1024;
        if (out.size() < (from + saw.size() / 2) * 2) out.resize((from + saw.size() / 2) * 2, 0);
        for (size_t i = 0; i < saw.size(); ++i) out[from * 2 + i] = saturate(int32_t(out[from * 2 + i]) + saw[i]);
    }
    if (name == "PcmRates") {
        // The 22050 Hz shorts on the left, the 48000 Hz floats (as the
        // array reads them, times 32767) on the right.
        std::vector<double> shorts(11025), floats(24000);
        for (size_t i = 0; i < shorts.size(); ++i)
            shorts[i] = double(int16_t(std::floor(12000 * std::sin(2 * M_PI * 1000 * double(i) / 22050) +
                                                  3000 * std::sin(2 * M_PI * 7000 * double(i) / 22050) + 0.5)));
        for (size_t i = 0; i < floats.size(); ++i)
            floats[i] = double(float(0.4 * std::sin(2 * M_PI * 440 * double(i) / 48000) +
                                     0.1 * std::sin(2 * M_PI * 15000 * double(i) / 48000))) * 32767;
        const std::vector<int16_t> l = pcmAt44100(shorts, 22050), r = pcmAt44100(floats, 48000);
        out.assign(std::max(l.size(), r.size()) * 2, 0);
        for (size_t f = 0; f < l.size(); ++f) out[f * 2] = l[f];
        for (size_t f = 0; f < r.size(); ++f) out[f * 2 + 1] = r[f];
        // The constructor plays them.
        out = startingAt(out, heardFrom(1));
    }
    // The timeline sounds below start with the first frame, before the
    // constructor's transforms: until those are heard, the input as it is
    // (8000 on the left, or on both sides). Each is built from its own
    // start, which is heard from heardFrom(0) (after the silence at open).
    if (name == "NestedTransforms") {
        // The left input on the right only, at half volume.
        out.assign(4410 * 2, 0);
        for (size_t f = 0; f < 4410; ++f) out[f * 2 + 1] = 4000;
        for (size_t f = 0; f < (heardFrom(1) - heardFrom(0)); ++f) out[f * 2] = 8000, out[f * 2 + 1] = 0;
    }
    if (name == "ScriptSpriteTransform") {
        // The left input on the right only, at a quarter: two sprites made
        // by script halve it and send it across.
        out.assign(4410 * 2, 0);
        for (size_t f = 0; f < 4410; ++f) out[f * 2 + 1] = 2000;
        for (size_t f = 0; f < (heardFrom(1) - heardFrom(0)); ++f) out[f * 2] = 8000, out[f * 2 + 1] = 0;
    }
    if (name == "RootSoundTransform") {
        // At the document's half volume all through.
        out.assign(8820 * 2, 4000);
        std::fill(out.begin(), out.begin() + (heardFrom(1) - heardFrom(0)) * 2, int16_t(8000));
    }
    if (name == "RemovedClipSound") {
        // At the document's half volume until the clip leaves (the second
        // frame, tick 2), at full volume while its detached timeline lives
        // on (until the tick after the fourth frame's collection, tick 5),
        // then at half volume again to the end.
        out.assign(13230 * 2, 4000);
        std::fill(out.begin(), out.begin() + (heardFrom(1) - heardFrom(0)) * 2, int16_t(8000));
        std::fill(out.begin() + (heardFrom(2) - heardFrom(0)) * 2, out.begin() + (heardFrom(5) - heardFrom(0)) * 2, int16_t(8000));
    }
    if (name == "RemovedClipSound@4") {
        // The same, with the collection's effect heard from the tick it ran
        // in: whether the freed timeline is noticed within that tick or at
        // the next depends on when the collector finishes its sweep.
        out.assign(13230 * 2, 4000);
        std::fill(out.begin(), out.begin() + (heardFrom(1) - heardFrom(0)) * 2, int16_t(8000));
        std::fill(out.begin() + (heardFrom(2) - heardFrom(0)) * 2, out.begin() + (heardFrom(4) - heardFrom(0)) * 2, int16_t(8000));
    }
    if (name == "SoundTiming") {
        // Each sound from the buffer after the tick of the frame that
        // starts it (frames 2 and 3), the left one until the buffer after
        // the tick of the frame that stops it (frame 4).
        out.assign((heardFrom(3) + 4410) * 2, 0);
        for (size_t f = heardFrom(2); f < heardFrom(4); ++f) out[f * 2] = 8000;
        for (size_t f = heardFrom(3); f < heardFrom(3) + 4410; ++f) out[f * 2 + 1] = 4000;
    }
    if (name == "DynamicSound") {
        // The sine the listeners wrote as 32-bit floats, made 16-bit as the
        // sample ring keeps them (times 32768, to the nearest), with no gap:
        // 107 calls of 4096 frames and one of 100.
        const size_t frames = 107 * 4096 + 100;
        out.assign(frames * 2, 0);
        for (size_t n = 0; n < frames; ++n) {
            const float v = float(0.5 * std::sin(2 * M_PI * 440 * double(n) / 44100));
            out[n * 2] = out[n * 2 + 1] = int16_t(std::clamp(std::nearbyint(double(v) * 32768), -32768.0, 32767.0));
        }
        // The constructor plays it.
        out = startingAt(out, heardFrom(1));
    }
    // The sounds the first frame starts are heard after the silence at open.
    for (const char* first : {"EventSounds", "StreamSound", "NestedTransforms", "ScriptSpriteTransform",
                              "RootSoundTransform", "RemovedClipSound", "RemovedClipSound@4"})
        if (name == first) out = startingAt(out, heardFrom(0));
    return out;
}

} // namespace

// Every block of the paced stream sounds whole, in order, 1764 frames
// (40 ms) after the one before; each frame of the trace shows while the
// block before it is the one the pacing counts as sounding, give or take
// one frame.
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
        // The frames follow the sound the output has played, counted from
        // the start of the last buffer it gave back: the one it plays now
        // counts whole, a buffer (1024 frames) beyond what is heard.
        const long sounding = long(std::floor((ms * 44.1 + 1024 - first) / kBlock));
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

// An event sound of compressed data against an independent decode of it
// (16-bit stereo raw at 44.1 kHz): it must start at the mix's first frame,
// match at an SNR of minDb or more, and end where the reference ends.
int checkAgainstReference(const std::vector<int16_t>& mix, const char* refPath, double minDb) {
    std::ifstream in(refPath, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> ref(bytes.size() / 2);
    for (size_t i = 0; i < ref.size(); ++i) ref[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    const long refFrames = long(ref.size() / 2), mixFrames = long(mix.size() / 2);
    if (refFrames < 8192 || mixFrames < refFrames) {
        std::fprintf(stderr, "the reference holds %ld frames, the mix %ld\n", refFrames, mixFrames);
        return 1;
    }
    // The lag of the best correlation over a window after the start.
    long best = 0;
    double bestCorr = -INFINITY;
    for (long lag = -2000; lag <= 2000; ++lag) {
        double c = 0;
        for (long i = 2048; i < 2048 + 4096; ++i)
            if (i + lag >= 0 && i + lag < mixFrames) c += double(ref[size_t(2 * i)]) * mix[size_t(2 * (i + lag))];
        if (c > bestCorr) {
            bestCorr = c;
            best = lag;
        }
    }
    double signal = 0, noise = 0;
    for (long i = 0; i < refFrames * 2; ++i) {
        const double d = double(mix[size_t(i)]) - ref[size_t(i)];
        signal += double(ref[size_t(i)]) * ref[size_t(i)];
        noise += d * d;
    }
    const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 200;
    long lastLoud = -1;
    for (long f = 0; f < mixFrames; ++f)
        if (std::abs(mix[size_t(2 * f)]) > 64 || std::abs(mix[size_t(2 * f + 1)]) > 64) lastLoud = f;
    const long refLast = [&] {
        long l = -1;
        for (long f = 0; f < refFrames; ++f)
            if (std::abs(ref[size_t(2 * f)]) > 64 || std::abs(ref[size_t(2 * f + 1)]) > 64) l = f;
        return l;
    }();
    int failures = 0;
    if (best != 0) {
        std::fprintf(stderr, "the sound lies %ld frames from where the reference has it\n", best);
        ++failures;
    }
    if (snr < minDb) {
        std::fprintf(stderr, "SNR %.1f dB, below %.0f dB\n", snr, minDb);
        ++failures;
    }
    if (std::labs(lastLoud - refLast) > 2) {
        std::fprintf(stderr, "the mix sounds up to frame %ld, the reference up to %ld\n", lastLoud, refLast);
        ++failures;
    }
    std::printf("lag %ld, SNR %.1f dB, last sound at %ld (reference %ld)\n", best, snr, lastLoud, refLast);
    return failures;
}

int main(int argc, char** argv) {
    if (int status = qeltest::checkToolArguments(argc, argv, argc == 4 || argc == 5,
                                                 "sound_check_wav <Name> <file.wav> <frames> [trace]");
        status >= 0)
        return status;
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
    if (argc == 5 && std::string(argv[1]) == "SpeexEvent") {
        std::vector<int16_t> mix(frames * 2);
        for (size_t i = 0; i < mix.size(); ++i) mix[i] = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        // The first frame's sound, heard after the silence at open.
        const size_t open = std::min(heardFrom(0), frames);
        if (std::any_of(mix.begin(), mix.begin() + ptrdiff_t(open * 2), [](int16_t v) { return v != 0; })) {
            std::fprintf(stderr, "sound within the %zu frames of silence at open\n", open);
            ++failures;
        }
        mix.erase(mix.begin(), mix.begin() + ptrdiff_t(open * 2));
        return failures + checkAgainstReference(mix, argv[4], 40) ? 1 : 0;
    }
    if (argc == 5) {
        std::vector<int16_t> left(frames);
        for (size_t f = 0; f < frames; ++f) left[f] = int16_t(wav[44 + 4 * f] | wav[45 + 4 * f] << 8);
        return failures + checkPacing(left, argv[4]) ? 1 : 0;
    }
    // The filter's sums may round the other way by one step (the order
    // and width of the additions are the implementer's).
    const int slack = std::string(argv[1]) == "PcmRates" ? 1 : 0;
    // A mix may have a second acceptable form (named "<Name>@..."); the
    // differences reported are the first form's.
    std::vector<std::string> forms{argv[1]};
    if (forms[0] == "RemovedClipSound") forms.push_back("RemovedClipSound@4");
    std::string report;
    for (size_t k = 0; k < forms.size(); ++k) {
        const std::vector<int16_t> mix = expectedMix(forms[k]);
        int differences = 0;
        std::string lines;
        for (size_t i = 0; i < frames * 2 && differences < 10; ++i) {
            const int16_t got = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
            const int16_t exp = i < mix.size() ? mix[i] : 0;
            if (std::abs(got - exp) > slack) {
                char line[96];
                std::snprintf(line, sizeof line, "frame %zu channel %zu: %d, expected %d\n", i / 2, i % 2, got, exp);
                lines += line;
                ++differences;
            }
        }
        if (differences == 0) return failures ? 1 : 0;
        if (k == 0) report = lines;
    }
    std::fputs(report.c_str(), stderr);
    return 1;
}

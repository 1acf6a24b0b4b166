#pragma once
// Reference audio for the codec tests: ffmpeg writes the streams and decodes
// them; the comparisons align two sample runs by cross-correlation and
// measure the signal-to-noise ratio of the overlap.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace audioref {

inline bool haveFfmpeg() { return std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") == 0; }

inline std::string scratchDir() {
    char name[] = "/tmp/qel-audio-XXXXXX";
    const char* d = mkdtemp(name);
    return d ? d : "/tmp";
}

// Runs ffmpeg quietly with the arguments; true on success.
inline bool ffmpeg(const std::string& args) {
    return std::system(("ffmpeg -hide_banner -loglevel error -y " + args + " < /dev/null").c_str()) == 0;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<int16_t> readS16(const std::string& path) {
    std::vector<uint8_t> b = readFile(path);
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

// The payloads of an FLV file's tags of one type (8 audio, 9 video), each
// from byte `skip` of the tag's data on.
inline std::vector<std::vector<uint8_t>> flvTagPayloads(const std::vector<uint8_t>& flv, int tagType, size_t skip) {
    std::vector<std::vector<uint8_t>> out;
    if (flv.size() < 13 || flv[0] != 'F') return out;
    size_t at = (size_t(flv[5]) << 24 | flv[6] << 16 | flv[7] << 8 | flv[8]) + 4;
    while (at + 11 <= flv.size()) {
        const int type = flv[at] & 0x1f;
        const size_t size = size_t(flv[at + 1]) << 16 | flv[at + 2] << 8 | flv[at + 3];
        if (at + 11 + size > flv.size()) break;
        if (type == tagType && size > skip) out.emplace_back(flv.begin() + long(at + 11 + skip), flv.begin() + long(at + 11 + size));
        at += 11 + size + 4;
    }
    return out;
}

// The payloads of an FLV file's audio tags, each without its audio header byte.
inline std::vector<std::vector<uint8_t>> flvAudioPayloads(const std::vector<uint8_t>& flv) {
    return flvTagPayloads(flv, 8, 1);
}

// FLV ADPCM tags joined into one event-sound stream: the first tag's code
// size, then every tag's packet bits (a packet of 4096 frames except the last).
inline std::vector<uint8_t> joinAdpcm(const std::vector<std::vector<uint8_t>>& tags, int channels) {
    std::vector<uint8_t> out;
    uint64_t bitsOut = 0;
    auto put = [&](int bit) {
        if (bitsOut % 8 == 0) out.push_back(0);
        if (bit) out.back() |= uint8_t(0x80 >> (bitsOut % 8));
        ++bitsOut;
    };
    if (tags.empty()) return out;
    const int codeBits = (tags[0][0] >> 6) + 2;
    put(tags[0][0] & 0x80);
    put(tags[0][0] & 0x40);
    const uint64_t packetBits = uint64_t(22 + 4095 * codeBits) * channels;
    for (size_t t = 0; t < tags.size(); ++t) {
        const uint64_t have = uint64_t(tags[t].size()) * 8 - 2;
        const uint64_t take = t + 1 < tags.size() ? std::min(packetBits, have) : have;
        for (uint64_t b = 2; b < 2 + take; ++b) put(tags[t][b / 8] & (0x80 >> (b % 8)));
    }
    return out;
}

struct Match {
    long lag = 0;         // got[i + lag * channels] lines up with ref[i]
    double snrDb = 0;
    size_t compared = 0;  // samples in the overlap
    size_t differing = 0; // samples not equal in the overlap
};

// Finds the lag in [-maxLag, maxLag] frames with the largest correlation,
// then compares the overlap.
inline Match align(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, int channels, long maxLag) {
    Match best;
    double bestCorr = -INFINITY;
    const long refFrames = long(ref.size()) / channels, gotFrames = long(got.size()) / channels;
    const long window = std::min<long>(std::min(refFrames, gotFrames), 8192);
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double corr = 0;
        for (long f = 0; f < window; ++f) {
            const long g = f + lag;
            if (g < 0 || g >= gotFrames) continue;
            for (int c = 0; c < channels; ++c) corr += double(ref[f * channels + c]) * got[g * channels + c];
        }
        if (corr > bestCorr) {
            bestCorr = corr;
            best.lag = lag;
        }
    }
    double signal = 0, noise = 0;
    for (long f = 0; f < refFrames; ++f) {
        const long g = f + best.lag;
        if (g < 0 || g >= gotFrames) continue;
        for (int c = 0; c < channels; ++c) {
            const double r = ref[f * channels + c], d = r - got[g * channels + c];
            signal += r * r;
            noise += d * d;
            ++best.compared;
            best.differing += d != 0;
        }
    }
    best.snrDb = noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
    return best;
}

// The amplitude of one frequency in mono samples at a rate (Goertzel).
inline double toneAmplitude(const std::vector<int16_t>& v, double hz, double rate = 44100) {
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (int16_t x : v) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) * 2 / double(v.size());
}

} // namespace audioref

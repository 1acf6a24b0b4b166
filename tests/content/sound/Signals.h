#pragma once
// The sounds of the sound family's movies and the mix they must give: the
// movie writer puts them in, the checker computes the expected output.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace soundfamily {

// 44.1 kHz 16-bit stereo, raw little-endian: 2205 frames of a sawtooth.
inline std::vector<int16_t> stereoSaw() {
    std::vector<int16_t> s;
    for (int i = 0; i < 2205; ++i) {
        const int l = (i * 37) % 20000 - 10000;
        s.push_back(int16_t(l));
        s.push_back(int16_t(-l / 2));
    }
    return s;
}

// The stream sound: 10 blocks of 1764 frames (a 25 fps timeline), 44.1 kHz
// 16-bit stereo raw little-endian, a sawtooth that runs on across blocks.
constexpr int kStreamBlocks = 10, kStreamBlockFrames = 1764;
inline std::vector<int16_t> streamSaw() {
    std::vector<int16_t> s;
    for (int i = 0; i < kStreamBlocks * kStreamBlockFrames; ++i) {
        s.push_back(int16_t((i * 53) % 30000 - 15000));
        s.push_back(int16_t(7000 - (i * 17) % 14000));
    }
    return s;
}

// The paced stream: a minute of 40 ms blocks (441 frames of 11025 Hz 8-bit
// mono) under a 30 fps timeline; every sample of block k holds its mark, so
// that the WAV shows which block sounds where.
constexpr int kPacedBlocks = 1500, kPacedBlockFrames = 441;
inline uint8_t pacedMark(int block) { return uint8_t(138 + block % 100); }

// 11025 Hz 8-bit mono: 1000 unsigned samples.
inline std::vector<uint8_t> narrowRamp() {
    std::vector<uint8_t> s;
    for (int i = 0; i < 1000; ++i) s.push_back(uint8_t((i * 13) % 256));
    return s;
}

inline std::vector<uint8_t> bytesOf(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b;
    for (int16_t v : s) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return b;
}

} // namespace soundfamily

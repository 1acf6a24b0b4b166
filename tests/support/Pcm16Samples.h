// Raw 16-bit samples of a file (a WAV file's data after its 44-byte header,
// or a raw decode), for the tools that compare a movie's mix with a
// reference decode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qeltest {

// The file's 16-bit samples from byte `skip` on; empty when it cannot be read.
inline std::vector<int16_t> loadPcm16(const char* path, long skip) {
    std::vector<int16_t> samples;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return samples;
    std::fseek(f, skip, SEEK_SET);
    int16_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 2, 4096, f)) > 0)
        samples.insert(samples.end(), buffer, buffer + n);
    std::fclose(f);
    return samples;
}

// The first stereo frame with a sample louder than `level`, or -1.
inline long firstLoudFrame(const std::vector<int16_t>& s, int level) {
    for (size_t i = 0; i < s.size(); i++)
        if (std::abs(s[i]) > level)
            return long(i / 2);
    return -1;
}

} // namespace qeltest

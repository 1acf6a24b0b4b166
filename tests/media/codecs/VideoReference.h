#pragma once
// Reference pictures for the video decoder tests: ffmpeg encodes the
// streams (FLV files) and decodes them again into raw planes, which the
// tests compare with ours, exactly or by PSNR.
#include "AudioReference.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace videoref {

using audioref::ffmpeg;
using audioref::haveFfmpeg;
using audioref::readFile;

inline std::string scratchDir() {
    char name[] = "/tmp/qel-video-XXXXXX";
    const char* d = mkdtemp(name);
    return d ? d : "/tmp";
}

// The payloads of an FLV file's video tags, each from its first byte (frame
// type and codec) on.
inline std::vector<std::vector<uint8_t>> flvVideoMessages(const std::vector<uint8_t>& flv) {
    return audioref::flvTagPayloads(flv, 9, 0);
}

// PSNR in dB of two equally long byte runs (infinity when equal).
inline double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    if (se == 0) return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

} // namespace videoref

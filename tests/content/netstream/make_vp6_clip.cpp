// Writes an FLV file of VP6 pictures from the test writer, four seconds at
// 25 pictures a second, a key picture every 25, for the NetStream movies to
// play and ffmpeg to decode beside them (ffmpeg writes no VP6).
//   make_vp6_clip OUT.flv [QUANTISER]
#include "tests/support/Vp6Writer.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_vp6_clip OUT.flv [QUANTISER]\n");
        return 2;
    }
    const int quantiser = argc > 2 ? std::atoi(argv[2]) : 63;
    if (quantiser < 0 || quantiser > 63) {
        std::fprintf(stderr, "quantiser %s: 0 to 63\n", argv[2]);
        return 2;
    }
    // At quantiser 30 the random payloads give residuals of several hundred.
    std::vector<std::vector<uint8_t>> messages;
    for (const vp6writer::ClipPicture& p : vp6writer::clip(quantiser, 51))
        messages.push_back(vp6writer::message(p.key, p.data));
    const std::vector<uint8_t> file = vp6writer::flv(messages);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

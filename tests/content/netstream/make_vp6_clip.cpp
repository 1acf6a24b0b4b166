// Writes an FLV file of VP6 pictures from the test writer, four seconds at
// 25 pictures a second, a key picture every 25, for the NetStream movies to
// play and ffmpeg to decode beside them (ffmpeg writes no VP6).
//   make_vp6_clip OUT.flv [QUANTISER]
#include "tests/support/ToolUsage.h"
#include "tests/support/Vp6Writer.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* usage = "netstream_make_vp6_clip OUT.flv [QUANTISER (0 to 63, default 63)]";
    if (int status = qeltest::checkToolArguments(argc, argv, argc == 2 || argc == 3, usage); status >= 0)
        return status;
    char* end = nullptr;
    const long quantiser = argc > 2 ? std::strtol(argv[2], &end, 10) : 63;
    if (argc > 2 && (end == argv[2] || *end || quantiser < 0 || quantiser > 63))
        return qeltest::checkToolArguments(1, argv, false, usage);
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

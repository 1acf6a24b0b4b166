// Damaged YUV4MPEG2 camera files: opening one and reading its frames never
// crashes, hangs or takes more memory than the declared picture. With the
// first byte odd the input follows a valid header, so mutations reach the
// frame headers and the planes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "media/codecs/CameraSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    static const std::string path = "/tmp/qel-fuzz-camera-" + std::to_string(getpid()) + ".y4m";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    static const char kHeaders[][48] = {"YUV4MPEG2 W8 H6 F15:1 C420jpeg\n", "YUV4MPEG2 W5 H3 C444\n",
                                        "YUV4MPEG2 W7 H4 C422 Ip\n", "YUV4MPEG2 W3 H3 Cmono\n"};
    if (data[0] & 1) std::fputs(kHeaders[(data[0] >> 1) & 3], f);
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    coreplayer::Y4mFile file;
    std::string error, warning;
    if (file.open(path, error, warning)) {
        if (file.width() <= 0 || file.height() <= 0 || file.frameCount() == 0) std::abort();
        std::vector<uint32_t> out;
        for (size_t i = 0; i < file.frameCount() + 1; ++i)
            if (file.readFrame(i, out) && out.size() != size_t(file.width()) * size_t(file.height())) std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}

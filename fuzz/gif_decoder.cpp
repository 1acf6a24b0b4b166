// Decodes damaged GIF files: no crash, hang or unbounded memory, and a
// decoded picture has the logical screen's size. Inputs either are the file
// or follow a fixed valid header and screen (so the LZW walk is reached).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/bitmap/GIFDecoder.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    std::vector<uint8_t> gif;
    if (data[0] & 0x80) {
        gif.assign(data + 1, data + size);
    } else {
        // 21 x 13 screen, 8 global colours, an image covering it, code size from the input
        gif = {'G', 'I', 'F', '8', '9', 'a', 21, 0, 13, 0, 0x82, 3, 0};
        for (int i = 0; i < 24; ++i) gif.push_back(uint8_t(i * 11));
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 21, 0, 13, 0, uint8_t(data[0] & 0x40), uint8_t(2 + (data[0] & 7))});
        gif.insert(gif.end(), data + 1, data + size);
    }
    GIFDecoder d(gif.data(), gif.size());
    IndexedImage out;
    if (d.readHeader()) {
        d.decode(out);
        if (!out.indices.empty() && out.indices.size() != size_t(out.width) * size_t(out.height)) std::abort();
    }
    return 0;
}

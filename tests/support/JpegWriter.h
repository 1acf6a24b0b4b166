#pragma once
// Small JPEG files made with libjpeg for fuzz seeds and benches: sample(x, y,
// c) gives component c of pixel (x, y).
#include <cstdint>
#include <cstdlib>
#include <vector>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace qeltest {

template <class Sample>
std::vector<uint8_t> writeJpeg(int width, int height, int components, bool progressive, int quality, Sample sample) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    while (c.next_scanline < c.image_height) {
        int y = int(c.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k) row[size_t(x * components + k)] = uint8_t(sample(x, y, k));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> v(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return v;
}

} // namespace qeltest

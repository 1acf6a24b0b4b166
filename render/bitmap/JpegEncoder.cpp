/*
 * Feeds a surface rectangle to libjpeg row by row and hands back the finished file as a byte
 * vector. encodeJPEG checks the sizes and sets up the error handlers; compress then drives the
 * library in its required order. A library error jumps back into compress, which destroys the
 * compressor and reports failure.
 */
#include "render/bitmap/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace coreplayer {

namespace {

// Only plain C data lives between the setjmp and a library error's jump, so
// the jump skips no destructor.
struct EncodeState {
    jpeg_error_mgr err;
    jmp_buf jump;
};

// The library requires that this handler never return; its default one would end the process.
[[noreturn]] void errorExit(j_common_ptr c) { std::longjmp(static_cast<EncodeState*>(c->client_data)->jump, 1); }
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

// Returns the library's buffer (malloc'd) or none.
bool compress(EncodeState& s, jpeg_compress_struct& c, const SurfacePixels& surface, const SRECT& rect, int quality,
              unsigned char** buffer, unsigned long* size) {
    if (setjmp(s.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, buffer, size);
    c.image_width = JDIMENSION(rect.xmax - rect.xmin);
    c.image_height = JDIMENSION(rect.ymax - rect.ymin);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    // Needs in_color_space set already, since the file's colour space is chosen from it, and
    // resets the quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, FALSE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(surface.row(rect.ymin + int32_t(c.next_scanline)) + rect.xmin);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

} // namespace

bool encodeJPEG(const SurfacePixels& surface, const SRECT& rect, int32_t quality, std::vector<uint8_t>& out) {
    int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    if (surface.empty() || w <= 0 || h <= 0 || w > 65500 || h > 65500 || surface.width > 65500 ||
        surface.height > 65500)
        return false;
    EncodeState s;
    jpeg_compress_struct c;
    // Zeroed so that jpeg_destroy_compress finds no memory manager to free if creation itself
    // fails.
    std::memset(&c, 0, sizeof c);
    c.err = jpeg_std_error(&s.err);
    s.err.error_exit = errorExit;
    s.err.emit_message = emitMessage;
    s.err.output_message = outputMessage;
    c.client_data = &s;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = compress(s, c, surface, rect, quality < 0 ? 0 : quality > 100 ? 100 : quality, &buffer, &size);
    // The previous contents of out are replaced on success and kept on failure.
    if (ok)
        out.assign(buffer, buffer + size);
    std::free(buffer);
    return ok;
}

} // namespace coreplayer

/*
 * Drives libjpeg from a memory buffer and packs its rows into ARGB words. open sets up the error
 * and source callbacks and reads the first header or tables; setStream can then switch to other
 * data, and decode reads a header if none is pending. State ties these together: the callbacks
 * reach it through client_data, and fatal errors jump back into guarded, which turns them into
 * return codes. Images to be deblocked take a detour through bordered YCbCr or grey planes before
 * they become pixels.
 */
#include "render/bitmap/JPEGDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "render/bitmap/JpegDeblock.h"
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace coreplayer {

struct JPEGDecoder::State {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_source_mgr src{};
    jmp_buf jump{};
    int code = 0;
    bool badHuffman = false; // the last failure was a bad Huffman table
    bool created = false;
    bool plainPath = false;
    // Borrowed, not copied: the caller's buffer must stay alive while the decoder reads from it.
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t fed = 0;        // bytes handed to libjpeg so far
    bool supplied = false; // the buffer holds the supplied end-of-image marker
    size_t end = 0;        // stream position left by the term step
    bool terminated = false;
};

namespace {

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

JPEGDecoder::State* stateOf(j_common_ptr c) { return static_cast<JPEGDecoder::State*>(c->client_data); }

// Fatal errors leave through the jump with the negated message number;
// warnings and messages are dropped.
[[noreturn]] void errorExit(j_common_ptr c) {
    JPEGDecoder::State* s = stateOf(c);
    s->code = -c->err->msg_code;
    // guarded returns this code, and 0 there means success, so it must not be 0 after a failure.
    if (s->code == 0) s->code = -1;
    // libjpeg's own dimension limit is ours: one code for both.
    if (c->err->msg_code == JERR_IMAGE_TOO_BIG) s->code = JPEGDecoder::kTooLarge;
    // Message numbers differ between libjpeg builds: a bad Huffman table
    // always reports the same code.
    s->badHuffman = c->err->msg_code == JERR_BAD_HUFF_TABLE;
    if (s->badHuffman) s->code = JPEGDecoder::kBadHuffmanTable;
    std::longjmp(s->jump, 1);
}
// Warnings are neither shown nor counted, so damage that libjpeg only warns about does not fail a
// decode.
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}
void formatMessage(j_common_ptr, char* buffer) { buffer[0] = 0; }
void resetErrors(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

// Hands over the rest of the data at once; past its end, an end-of-image
// marker, so a truncated stream still completes.
boolean fillInput(j_decompress_ptr c) {
    JPEGDecoder::State* s = stateOf(reinterpret_cast<j_common_ptr>(c));
    if (s->fed < s->length) {
        c->src->next_input_byte = s->data + s->fed;
        c->src->bytes_in_buffer = s->length - s->fed;
        s->fed = s->length;
        s->supplied = false;
    } else {
        c->src->next_input_byte = kEndOfImage;
        c->src->bytes_in_buffer = 2;
        s->supplied = true;
    }
    // TRUE in every case, so libjpeg never suspends for lack of input.
    return TRUE;
}

void skipInput(j_decompress_ptr c, long n) {
    if (n <= 0) return;
    // A skip may run past the data, where every refill gives 2 bytes. With 4 bytes left and n =
    // 10, n goes 6, 4, 2 over three refills, and the last 2 empty the buffer.
    while (size_t(n) > c->src->bytes_in_buffer) {
        n -= long(c->src->bytes_in_buffer);
        fillInput(c);
    }
    c->src->next_input_byte += n;
    c->src->bytes_in_buffer -= size_t(n);
}

size_t consumed(const JPEGDecoder::State& s) {
    // The buffer's remainder is not consumed yet: 1000 bytes fed with 40 left give 960. Once the
    // supplied marker is in use, the remainder no longer describes the data, so the whole length
    // counts.
    return s.supplied ? s.length : s.fed - s.cinfo.src->bytes_in_buffer;
}

// Leaves the stream after the image and any APPn segments that follow it.
void termSource(j_decompress_ptr c) {
    JPEGDecoder::State* s = stateOf(reinterpret_cast<j_common_ptr>(c));
    size_t at = consumed(*s);
    while (at + 4 <= s->length && s->data[at] == 0xFF && s->data[at + 1] >= 0xE0 && s->data[at + 1] <= 0xEF) {
        // The big-endian length includes its own two bytes but not the marker: 00 10 is 16, so the
        // next segment starts 18 bytes on. A segment that does not fit in the data is not passed
        // over.
        size_t n = size_t(s->data[at + 2]) << 8 | s->data[at + 3];
        if (n < 2 || at + 2 + n > s->length) break;
        at += 2 + n;
    }
    s->end = at;
    s->terminated = true;
}

// Runs libjpeg calls so that a fatal error returns its code here. The jump is valid only while
// this frame is live, so a call that can fail must not be made outside it. The jump skips
// destructors, so f must not own anything that needs one.
template <class F>
int guarded(JPEGDecoder::State& s, F&& f) {
    s.code = 0;
    s.badHuffman = false;
    if (setjmp(s.jump)) return s.code;
    f();
    return 0;
}

} // namespace

JPEGDecoder::JPEGDecoder() : s_(new State) {}

// libjpeg's own allocations have to be released before State goes. The destructor is defined here
// because State is incomplete in the header.
JPEGDecoder::~JPEGDecoder() { close(); }

void JPEGDecoder::setStream(const uint8_t* data, size_t length) {
    // A stream that starts with an end-of-image marker before its start
    // marker (written so by old tools, and before the file of an image
    // loaded in place of a movie) is read from the start marker, once.
    if (length >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8) {
        // FF D9 FF D8 FF D8 becomes FF D8: first the end marker goes, then the doubled start
        // marker. Positions reported later count from this adjusted start.
        data += 2;
        length -= 2;
        if (length >= 4 && data[2] == 0xFF && data[3] == 0xD8) {
            data += 2;
            length -= 2;
        }
    }
    s_->data = data;
    s_->length = length;
    s_->fed = 0;
    s_->supplied = false;
    s_->terminated = false;
    s_->end = 0;
    if (s_->created) {
        // An empty buffer makes the next read go through fillInput, which then starts on the new
        // data.
        s_->cinfo.src->next_input_byte = nullptr;
        s_->cinfo.src->bytes_in_buffer = 0;
    }
}

bool JPEGDecoder::open(const uint8_t* data, size_t length, bool* badHuffman) {
    close();
    State& s = *s_;
    s.cinfo.err = jpeg_std_error(&s.err);
    s.err.error_exit = errorExit;
    s.err.emit_message = emitMessage;
    s.err.output_message = outputMessage;
    s.err.format_message = formatMessage;
    s.err.reset_error_mgr = resetErrors;
    // errorExit finds State through this pointer, so it must be set before the first guarded call.
    s.cinfo.client_data = &s;
    error_ = guarded(s, [&] { jpeg_create_decompress(&s.cinfo); });
    if (error_ != 0) return false;
    s.created = true;
    // Lying headers must not make libjpeg allocate without bound.
    s.cinfo.mem->max_memory_to_use = long(maxPixelBytes_ * 2 + (size_t(16) << 20));
    s.src.init_source = initSource;
    s.src.fill_input_buffer = fillInput;
    s.src.skip_input_data = skipInput;
    s.src.resync_to_restart = jpeg_resync_to_restart;
    s.src.term_source = termSource;
    s.cinfo.src = &s.src;
    // APP14 segments are kept (libjpeg still reads its own from them): one
    // may carry the file's deblocking factor.
    error_ = guarded(s, [&] { jpeg_save_markers(&s.cinfo, JPEG_APP0 + 14, 0xFFFF); });
    if (error_ != 0) return false;
    setStream(data, length);
    int rc = 0;
    // FALSE accepts a stream holding only tables: open then succeeds with width and height 0, and
    // the tables stay for the data setStream gives next.
    error_ = guarded(s, [&] { rc = jpeg_read_header(&s.cinfo, FALSE); });
    if (error_ == 0 && rc == JPEG_HEADER_OK) {
        width_ = int32_t(s.cinfo.image_width);
        height_ = int32_t(s.cinfo.image_height);
    }
    // Only ever set to true, so the caller has to start it as false.
    if (s.badHuffman && badHuffman) *badHuffman = true;
    return error_ == 0;
}

bool JPEGDecoder::readInfo() {
    State& s = *s_;
    if (!s.created) return false;
    // Keeps the header open has read from being read twice. After a finished or aborted decode the
    // state differs, and a new header is read from where the stream stands.
    if (s.cinfo.global_state == 202 /* header read, image not started */) return true;
    error_ = guarded(s, [&] { jpeg_read_header(&s.cinfo, TRUE); });
    if (error_ != 0) return false;
    width_ = int32_t(s.cinfo.image_width);
    height_ = int32_t(s.cinfo.image_height);
    return true;
}

namespace {

// The 8.8 factor of an APP14 segment "Tevix", two zero bytes, factor.
bool fileDeblockFactor(const jpeg_decompress_struct& c, uint32_t& factor) {
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 14 && m->data_length >= 9 && std::memcmp(m->data, "Tevix\0\0", 7) == 0) {
            // Big-endian 8.8: the bytes 01 80 give 0x180, a factor of 1.5.
            factor = uint32_t(m->data[7]) << 8 | m->data[8];
            return true;
        }
    return false;
}

const uint16_t* quantTable(const jpeg_decompress_struct& c, int i) {
    return c.quant_tbl_ptrs[i] ? c.quant_tbl_ptrs[i]->quantval : nullptr;
}

// Planes of the deblocked decode: each component's samples inside an
// 8-sample border, widths and heights multiples of 8.
struct DeblockPlanes {
    int32_t width = 0, height = 0, components = 0;
    std::vector<uint8_t> planes, scratch;
    uint8_t* plane(int k) { return planes.data() + size_t(k) * size_t(width) * size_t(height); }
};

} // namespace

bool JPEGDecoder::decode(ImagePixels& out, int reduction, uint32_t deblockFactor) {
    out = ImagePixels();
    State& s = *s_;
    if (!readInfo()) return false;
    jpeg_decompress_struct& c = s.cinfo;
    c.scale_num = 1;
    // Any other reduction decodes at full size.
    c.scale_denom = unsigned(reduction == 2 || reduction == 4 || reduction == 8 ? reduction : 1);
    const J_COLOR_SPACE in = c.jpeg_color_space;
    const bool cmyk = in == JCS_CMYK || in == JCS_YCCK;
    const bool grey = in == JCS_GRAYSCALE;
    uint32_t fileFactor = 0;
    const bool fileHasFactor = fileDeblockFactor(c, fileFactor);
    const uint32_t factor = combinedDeblockFactor(deblockFactor, fileHasFactor, fileFactor);
    const bool deblock = (deblockFactor != 0 || fileFactor != 0) && (grey || in == JCS_YCbCr);
    // The direct path lets libjpeg write the words itself: B, G, R, A bytes form an ARGB word on a
    // little-endian machine.
    const bool direct = !cmyk && !grey && !s.plainPath && !deblock;
    // The output space has to be chosen before the dimensions are calculated, because
    // out_color_components, which sizes the row and the planes, follows from it.
    c.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : deblock ? JCS_YCbCr : direct ? JCS_EXT_BGRA : JCS_RGB;
    error_ = guarded(s, [&] { jpeg_calc_output_dimensions(&c); });
    if (error_ != 0) return false;
    if (c.output_width > unsigned(kMaxSide) || c.output_height > unsigned(kMaxSide)) {
        error_ = kTooLarge;
        jpeg_abort_decompress(&c);
        return false;
    }
    const size_t w = c.output_width, h = c.output_height;
    // The limit covers the final pixels only, not the deblocking planes. At the default of 256 MB,
    // 8192 x 8192 just fits.
    if (w * h * 4 > maxPixelBytes_) {
        error_ = kOutOfMemory;
        jpeg_abort_decompress(&c);
        return false;
    }
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> row;
    DeblockPlanes db;
    try {
        pixels.assign(w * h, 0xFF000000u);
        if (!direct) row.resize(w * size_t(c.out_color_components > 0 ? c.out_color_components : 4));
        if (deblock) {
            // Leaves 8 samples before the row and 16 to 23 after it: w = 100 gives 128, that is 8
            // + 100 + 20.
            db.width = int32_t((w + 31) & ~size_t(7));
            db.height = int32_t((h + 31) & ~size_t(7));
            db.components = c.out_color_components;
            db.planes.assign(size_t(db.components) * size_t(db.width) * size_t(db.height), 0);
            db.scratch.assign(size_t(db.width) * size_t(db.height), 0);
        }
    } catch (const std::bad_alloc&) {
        error_ = kOutOfMemory;
        jpeg_abort_decompress(&c);
        return false;
    }
    // Nothing with a destructor lives inside the guarded calls: a libjpeg
    // failure jumps out of them.
    uint32_t* const base = pixels.data();
    uint8_t* const line = row.data();
    const int components = c.out_color_components;
    error_ = guarded(s, [&] {
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            const size_t y = c.output_scanline;
            uint32_t* dst = base + y * w;
            JSAMPROW target = direct ? reinterpret_cast<JSAMPROW>(dst) : line;
            if (jpeg_read_scanlines(&c, &target, 1) != 1) break;
            if (direct) continue;
            if (deblock) {
                for (int k = 0; k < components; ++k) {
                    uint8_t* prow = db.plane(k) + (y + 8) * size_t(db.width);
                    for (size_t x = 0; x < w; ++x) prow[8 + x] = line[x * size_t(components) + size_t(k)];
                    // The side borders repeat the row's first and last samples, so they can be
                    // filled only after the row is in place.
                    std::memset(prow, prow[8], 8);
                    std::memset(prow + 8 + w, prow[7 + w], size_t(db.width) - 8 - w);
                }
                continue;
            }
            if (components == 4) {
                for (size_t x = 0; x < w; ++x) {
                    // The samples are inverted, 255 being no ink, so each colour is its sample
                    // times K, divided by about 255: C = K = 255 gives r = 255, and C = 128 with K
                    // = 255 gives 128.
                    uint32_t C = line[4 * x], M = line[4 * x + 1], Y = line[4 * x + 2], K = line[4 * x + 3];
                    uint32_t r = ((C * K * 257 + 256) >> 16) & 0xFF;
                    uint32_t g = ((M * K + M * K / 256 + 1) >> 8) & 0xFF;
                    uint32_t b = ((Y * K + Y * K / 256 + 1) >> 8) & 0xFF;
                    dst[x] = 0xFF000000u | r << 16 | g << 8 | b;
                }
            } else if (components == 3) {
                for (size_t x = 0; x < w; ++x)
                    dst[x] = 0xFF000000u | uint32_t(line[3 * x]) << 16 | uint32_t(line[3 * x + 1]) << 8 | line[3 * x + 2];
            } else {
                // Multiplying copies the grey value into all three channels: 0x80 becomes
                // 0x808080.
                for (size_t x = 0; x < w; ++x) dst[x] = 0xFF000000u | uint32_t(line[x]) * 0x010101u;
            }
        }
        jpeg_finish_decompress(&c);
    });
    if (error_ != 0) {
        jpeg_abort_decompress(&c);
        return false;
    }
    if (deblock) {
        int32_t luma, chroma;
        // The quantisation tables belong to the decompressor rather than to the image, so they
        // outlast jpeg_finish_decompress.
        deblockStrengths(quantTable(c, 0), quantTable(c, 1), factor, luma, chroma);
        const size_t W = size_t(db.width);
        for (int k = 0; k < db.components; ++k) {
            uint8_t* p = db.plane(k);
            // The top and bottom borders copy whole rows, side borders included, which fills the
            // corners as well.
            for (size_t yy = 0; yy < 8; ++yy) std::memcpy(p + yy * W, p + 8 * W, W);
            for (size_t yy = h + 8; yy < size_t(db.height); ++yy) std::memcpy(p + yy * W, p + (h + 7) * W, W);
            deblockPlane(p, db.scratch.data(), db.width, db.height, k == 0 ? luma : chroma);
        }
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                const size_t at = (y + 8) * W + x + 8;
                const int32_t Y = db.plane(0)[at];
                if (db.components < 3) {
                    pixels[y * w + x] = 0xFF000000u | uint32_t(Y) * 0x010101u;
                    continue;
                }
                // Chroma is centred on 128 and the factors are 16.16 fixed point. Y = 100, Cb =
                // 128, Cr = 178 gives r = 100 + 70, g = 100 - 35 and b = 100; sums outside 0 to
                // 255 are clamped.
                const int32_t cb = db.plane(1)[at] - 128, cr = db.plane(2)[at] - 128;
                auto limit = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
                uint32_t r = limit(Y + ((cr * 91881) >> 16)), b = limit(Y + ((cb * 116130) >> 16));
                uint32_t g = limit(Y - ((cb * 22554 + cr * 46802) >> 16));
                pixels[y * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
    }
    // out is filled only here, so every earlier return leaves it empty.
    out.width = int32_t(w);
    out.height = int32_t(h);
    out.argb = std::move(pixels);
    return true;
}

void JPEGDecoder::usePlainPath(bool plain) { s_->plainPath = plain; }

size_t JPEGDecoder::position() const {
    // After a finished decode the recorded end counts, as it includes the APPn segments passed
    // over. It holds until setStream clears it, even through close.
    if (s_->terminated) return s_->end;
    if (!s_->created || !s_->cinfo.src) return 0;
    return consumed(*s_);
}

void JPEGDecoder::close() {
    // created guards against destroying a decompressor twice or one that was never made, so close
    // can be called repeatedly.
    if (s_->created) jpeg_destroy_decompress(&s_->cinfo);
    s_->created = false;
    width_ = height_ = 0;
}

} // namespace coreplayer

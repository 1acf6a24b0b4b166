#include "render/bitmap/JPEGDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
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
    bool created = false;
    bool plainPath = false;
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
    if (s->code == 0) s->code = -1;
    // libjpeg's own dimension limit is ours: one code for both.
    if (c->err->msg_code == JERR_IMAGE_TOO_BIG) s->code = JPEGDecoder::kTooLarge;
    std::longjmp(s->jump, 1);
}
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
    return TRUE;
}

void skipInput(j_decompress_ptr c, long n) {
    if (n <= 0) return;
    while (size_t(n) > c->src->bytes_in_buffer) {
        n -= long(c->src->bytes_in_buffer);
        fillInput(c);
    }
    c->src->next_input_byte += n;
    c->src->bytes_in_buffer -= size_t(n);
}

size_t consumed(const JPEGDecoder::State& s) {
    return s.supplied ? s.length : s.fed - s.cinfo.src->bytes_in_buffer;
}

// Leaves the stream after the image and any APPn segments that follow it.
void termSource(j_decompress_ptr c) {
    JPEGDecoder::State* s = stateOf(reinterpret_cast<j_common_ptr>(c));
    size_t at = consumed(*s);
    while (at + 4 <= s->length && s->data[at] == 0xFF && s->data[at + 1] >= 0xE0 && s->data[at + 1] <= 0xEF) {
        size_t n = size_t(s->data[at + 2]) << 8 | s->data[at + 3];
        if (n < 2 || at + 2 + n > s->length) break;
        at += 2 + n;
    }
    s->end = at;
    s->terminated = true;
}

template <class F>
int guarded(JPEGDecoder::State& s, F&& f) {
    s.code = 0;
    if (setjmp(s.jump)) return s.code;
    f();
    return 0;
}

} // namespace

JPEGDecoder::JPEGDecoder() : s_(new State) {}

JPEGDecoder::~JPEGDecoder() { close(); }

void JPEGDecoder::setStream(const uint8_t* data, size_t length) {
    // A stream that starts with an end-of-image marker before its start
    // marker (written so by old tools) is read from the start marker.
    if (length >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8) {
        data += 2;
        length -= 2;
    }
    s_->data = data;
    s_->length = length;
    s_->fed = 0;
    s_->supplied = false;
    s_->terminated = false;
    s_->end = 0;
    if (s_->created) {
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
    setStream(data, length);
    int rc = 0;
    error_ = guarded(s, [&] { rc = jpeg_read_header(&s.cinfo, FALSE); });
    if (error_ == 0 && rc == JPEG_HEADER_OK) {
        width_ = int32_t(s.cinfo.image_width);
        height_ = int32_t(s.cinfo.image_height);
    }
    if (error_ == kBadHuffmanTable && badHuffman) *badHuffman = true;
    return error_ == 0;
}

bool JPEGDecoder::readInfo() {
    State& s = *s_;
    if (!s.created) return false;
    if (s.cinfo.global_state == 202 /* header read, image not started */) return true;
    error_ = guarded(s, [&] { jpeg_read_header(&s.cinfo, TRUE); });
    if (error_ != 0) return false;
    width_ = int32_t(s.cinfo.image_width);
    height_ = int32_t(s.cinfo.image_height);
    return true;
}

bool JPEGDecoder::decode(ImagePixels& out, int reduction) {
    out = ImagePixels();
    State& s = *s_;
    if (!readInfo()) return false;
    jpeg_decompress_struct& c = s.cinfo;
    c.scale_num = 1;
    c.scale_denom = unsigned(reduction == 2 || reduction == 4 || reduction == 8 ? reduction : 1);
    const J_COLOR_SPACE in = c.jpeg_color_space;
    const bool cmyk = in == JCS_CMYK || in == JCS_YCCK;
    const bool grey = in == JCS_GRAYSCALE;
    const bool direct = !cmyk && !grey && !s.plainPath;
    c.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : direct ? JCS_EXT_BGRA : JCS_RGB;
    error_ = guarded(s, [&] { jpeg_calc_output_dimensions(&c); });
    if (error_ != 0) return false;
    if (c.output_width > unsigned(kMaxSide) || c.output_height > unsigned(kMaxSide)) {
        error_ = kTooLarge;
        jpeg_abort_decompress(&c);
        return false;
    }
    const size_t w = c.output_width, h = c.output_height;
    if (w * h * 4 > maxPixelBytes_) {
        error_ = kOutOfMemory;
        jpeg_abort_decompress(&c);
        return false;
    }
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> row;
    try {
        pixels.assign(w * h, 0xFF000000u);
        if (!direct) row.resize(w * size_t(c.out_color_components > 0 ? c.out_color_components : 4));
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
            if (components == 4) {
                for (size_t x = 0; x < w; ++x) {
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
                for (size_t x = 0; x < w; ++x) dst[x] = 0xFF000000u | uint32_t(line[x]) * 0x010101u;
            }
        }
        jpeg_finish_decompress(&c);
    });
    if (error_ != 0) {
        jpeg_abort_decompress(&c);
        return false;
    }
    out.width = int32_t(w);
    out.height = int32_t(h);
    out.argb = std::move(pixels);
    return true;
}

void JPEGDecoder::usePlainPath(bool plain) { s_->plainPath = plain; }

size_t JPEGDecoder::position() const {
    if (s_->terminated) return s_->end;
    if (!s_->created || !s_->cinfo.src) return 0;
    return consumed(*s_);
}

void JPEGDecoder::close() {
    if (s_->created) jpeg_destroy_decompress(&s_->cinfo);
    s_->created = false;
    width_ = height_ = 0;
}

} // namespace coreplayer

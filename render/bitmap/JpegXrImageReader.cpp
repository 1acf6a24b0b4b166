#include "render/bitmap/JpegXrImageReader.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <JXRGlue.h>

#include "render/bitmap/JxrLib.h"
// The codec's headers define these as macros.
#undef min
#undef max

namespace coreplayer {

namespace {

PKImageDecode* codec(void* p) { return static_cast<PKImageDecode*>(p); }

uint8_t toByte(double x) {
    if (!(x > 0)) return 0; // also NaN
    if (x >= 255) return 255;
    return static_cast<uint8_t>(std::lround(x));
}

// Linear light 0..1 to an sRGB byte.
uint8_t encodeSrgb(double x) {
    const double e = x > 0.003130805 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x;
    return toByte(e * 255);
}

uint8_t linearByte(double x) { return toByte(x * 255); }

double halfToFloat(uint16_t h) {
    const int sign = h >> 15, exponent = h >> 10 & 31, mantissa = h & 1023;
    double v;
    if (exponent == 0) v = std::ldexp(mantissa, -24);
    else if (exponent == 31) v = mantissa ? NAN : INFINITY;
    else v = std::ldexp(mantissa | 1024, exponent - 25);
    return sign ? -v : v;
}

uint32_t premultiply(uint32_t c, uint32_t a) { return (c * a + 127) / 255; }

// Integer Y, Cb, Cr (chroma about 128) to an opaque red, green, blue word.
uint32_t yccWord(int y, int cb, int cr) {
    const int u = 128 - cb, v = cr - 128;
    const int g = y - (u >> 1); // floor
    const int r = g + u - ((v + 1) >> 1); // ceil
    const int b = r + v; // from red before clamping
    return 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

uint16_t load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
uint32_t load32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// The codec asserts on some tag values of the container instead of failing:
// its directory is checked here first. True when every entry lies inside
// the file and the values the codec takes on trust are in range.
bool containerLooksSound(const uint8_t* d, size_t n) {
    if (n < 8) return false;
    const uint32_t at = load32(d + 4);
    if (at < 8 || at > n || n - at < 2) return false;
    const uint32_t count = load16(d + at);
    if (count == 0 || (n - at - 2) / 12 < count) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = d + at + 2 + 12 * i;
        const uint16_t tag = load16(e);
        // A single small value fills the word with zeros after it, whatever
        // its type: the word is checked whole.
        const uint32_t value = load32(e + 8);
        switch (tag) {
        case 0xBC02: // orientation: one of the eight flips and turns
            if (value >= 8) return false;
            break;
        case 0xBCC4: // image and alpha data discard levels
        case 0xBCC5:
            if (value >= 4) return false;
            break;
        default: break;
        }
    }
    return true;
}

} // namespace

JpegXrImageReader::~JpegXrImageReader() { release(); }

void JpegXrImageReader::release() {
    if (!decoder_) return;
    PKImageDecode* d = codec(decoder_);
    jxrLib()->decodeRelease(&d);
    decoder_ = nullptr;
}

bool JpegXrImageReader::fail(std::string message) {
    error_ = std::move(message);
    release();
    return false;
}

bool JpegXrImageReader::readHeader(bool* hasAlphaPlane) {
    release();
    if (!data_ || !isSignature(data_, length_)) return fail("not a JPEG XR file");
    if (!containerLooksSound(data_, length_)) return fail("a corrupt JPEG XR container");
    // Opened here, before any child: a child's load would end with it.
    if (!jxrLib()) return fail("no JPEG XR codec on this system");
    // The container parser also asserts on values no check here can list
    // ahead (found by fuzzing: a metadata entry of a type it does not
    // expect), so a child process opens the container first and only a
    // file it opened is opened here.
    bool started = false;
    const bool opened = inChild([](JpegXrImageReader& r, void*) { return r.openContainer(); }, *this, nullptr,
                                int64_t(5000) * 1000, started);
    if (!opened) return fail(started ? "a corrupt JPEG XR container" : "no process to read the JPEG XR file in");
    if (!openContainer()) return false;
    PKImageDecode* d = codec(decoder_);
    const WmpDEMisc& misc = d->WMP.wmiDEMisc;
    const uint64_t imageEnd = uint64_t(misc.uImageOffset) + misc.uImageByteCount;
    if (misc.uImageByteCount == 0 || imageEnd > length_) return fail("the JPEG XR image data runs past the end of the file");
    // The codec's alpha byte count runs to the end of the stream; the plane's
    // own reads stop there.
    if (misc.uAlphaOffset >= length_) return fail("the JPEG XR alpha data lies past the end of the file");
    I32 w = 0, h = 0;
    d->GetSize(d, &w, &h);
    if (w <= 0 || h <= 0) return fail("a JPEG XR image without pixels");
    if (uint32_t(w) > maxSide_ || uint32_t(h) > maxSide_ || uint64_t(w) * uint64_t(h) * 4 > maxPixelBytes_)
        return fail("JPEG XR bitmap too large");
    PKPixelFormatGUID guid;
    d->GetPixelFormat(d, &guid);
    PKPixelInfo info{};
    info.pGUIDPixFmt = &guid;
    // The codec's table lacks some formats (indexed colour, CMYK-direct,
    // YCC with alpha or above 8 bits subsampled): it cannot decode them.
    if (Failed(jxrLib()->pixelFormatLookup(&info, LOOKUP_FORWARD)))
        return fail("JPEG XR pixel format " + std::to_string(guid.Data4[7]) + " is not known to the codec");
    format_ = guid.Data4[7];
    colourFormat_ = info.cfColorFormat;
    bitDepth_ = info.bdBitDepth;
    bitsPerPixel_ = static_cast<int>(info.cbitUnit);
    bgr_ = (info.grBit & PK_pixfmtBGR) != 0;
    premultiplied_ = (info.grBit & PK_pixfmtPreMul) != 0;
    hasAlpha_ = (info.grBit & PK_pixfmtHasAlpha) != 0;
    channels_ = static_cast<int>(info.cChannel) - (hasAlpha_ ? 1 : 0);
    // Without this the codec leaves alpha channels (interleaved or planar) at 0.
    d->WMP.wmiSCP.uAlphaMode = hasAlpha_ ? 2 : 0;
    if (colourFormat_ == CF_RGBE) channels_ = 3;
    bool supported;
    switch (colourFormat_) {
    case Y_ONLY: supported = channels_ == 1 && !hasAlpha_; break;
    case CF_RGB: supported = channels_ == 3 && (bitDepth_ != BD_10 || bitsPerPixel_ == 32); break;
    case CMYK: supported = channels_ == 4 && (bitDepth_ == BD_8 || bitDepth_ == BD_16); break;
    case CF_RGBE: supported = !hasAlpha_; break;
    // Any number of channels: the first three are red, green and blue, one
    // alone is grey, two give nothing to show.
    case NCOMPONENT: supported = channels_ >= 1 && channels_ <= 8; break;
    // Y, Cb, Cr of each pixel (4:4:4), integers.
    case YUV_444: supported = channels_ == 3 && (bitDepth_ == BD_8 || bitDepth_ == BD_16); break;
    // Y, Cb, Cr with one chroma pair per 2 x 2 pixels (4:2:0) or per two
    // pixels of a row (4:2:2); the codec knows them in 8 bits only.
    case YUV_420:
    case YUV_422: supported = channels_ == 3 && bitDepth_ == BD_8 && !hasAlpha_; break;
    default: supported = false;
    }
    // One-bit images are grey only.
    if ((bitDepth_ == BD_1 || bitDepth_ == BD_1alt) && (colourFormat_ != Y_ONLY || bitsPerPixel_ != 1)) supported = false;
    if (!supported || bitsPerPixel_ <= 0 || bitsPerPixel_ > 144)
        return fail("JPEG XR pixel format " + std::to_string(format_) + " is not supported");
    width_ = w;
    height_ = h;
    if ((colourFormat_ == YUV_420 || colourFormat_ == YUV_422) && !subsampledCopy(nullptr, nullptr, nullptr))
        return fail("a JPEG XR image with subsampled chroma whose coded size cannot be made even");
    if (hasAlphaPlane && misc.uAlphaOffset != 0) *hasAlphaPlane = true;
    return true;
}

// The codec is not safe on damaged coded data (it reads and writes out of
// bounds there), so it decodes in a child process: the pixels come back
// through a shared mapping, and a child that crashes, hangs or fails leaves
// this process untouched.
bool JpegXrImageReader::openContainer() {
    PKImageDecode* d = nullptr;
    if (Failed(jxrLib()->decodeCreate(&d)) || !d) return fail("no memory for a JPEG XR decoder");
    decoder_ = d;
    struct WMPStream* stream = nullptr;
    // The codec reads the memory stream only; it never writes to it.
    if (Failed(jxrLib()->createMemoryStream(&stream, const_cast<uint8_t*>(data_), length_)) || !stream)
        return fail("no memory for a JPEG XR stream");
    d->fStreamOwner = 1;
    if (Failed(d->Initialize(d, stream))) {
        // Initialize did not take the stream over when it failed early.
        if (!d->pStream) jxrLib()->closeMemoryStream(&stream);
        return fail("a corrupt JPEG XR container");
    }
    return true;
}

bool JpegXrImageReader::inChild(bool (*work)(JpegXrImageReader&, void*), JpegXrImageReader& self, void* arg,
                                int64_t limitUs, bool& started) {
    const pid_t child = fork();
    if (child == 0) {
        // A fault in the child is an expected outcome on damaged data: it
        // ends the child, not through the crash handlers (a crash reporter,
        // a sanitizer's) it inherited from this process.
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, SIG_DFL);
        _exit(work(self, arg) ? 0 : 1);
    }
    started = child > 0;
    if (!started) return false;
    int status = 0;
    for (int64_t waited = 0, step = 20;;) {
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR) return false;
        if (waited > limitUs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        usleep(static_cast<useconds_t>(step));
        waited += step;
        step = std::min<int64_t>(step * 2, 2000);
    }
}

bool JpegXrImageReader::decode(ImagePixels& out) {
    out = ImagePixels();
    if (!decoder_) return fail(error_.empty() ? "no JPEG XR header read" : error_);
    const size_t bytes = size_t(width_) * size_t(height_) * 4;
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return fail("JPEG XR bitmap too large for memory");
    bool started = false;
    // Far more than any image this size takes to decode.
    const int64_t limitUs = (20000 + int64_t(bytes / 4000)) * 1000;
    const bool ok = inChild([](JpegXrImageReader& r, void* to) { return r.decodeInto(static_cast<uint32_t*>(to)); },
                            *this, shared, limitUs, started);
    if (ok) {
        try {
            out.argb.assign(static_cast<const uint32_t*>(shared), static_cast<const uint32_t*>(shared) + bytes / 4);
            out.width = width_;
            out.height = height_;
        } catch (const std::bad_alloc&) {
            out = ImagePixels();
            munmap(shared, bytes);
            return fail("JPEG XR bitmap too large for memory");
        }
    }
    munmap(shared, bytes);
    if (!ok) return fail(!started ? "no process to decode the JPEG XR image in" : "corrupt JPEG XR image data");
    release();
    return true;
}

// Where the coded image header's size fields and margins lie: "WMPHOTO", a
// zero, three bytes of flags, the output format, then width and height less
// one, each 16 bits with the short-header flag, else 32, most significant
// byte first. A tiled image follows them with its 12-bit vertical and
// horizontal tile counts less one and the widths and heights in macroblocks
// less one of its tiles but the last across and down (8 bits each with the
// short-header flag, else 16); a windowed one then with its four 6-bit
// margins (top, left, bottom, right; the macroblocks cover the image and
// its margins).
bool JpegXrImageReader::codedHeader(CodedHeader& h) const {
    const size_t at = codec(decoder_)->WMP.wmiDEMisc.uImageOffset;
    if (at > length_ || length_ - at < 24 || std::memcmp(data_ + at, "WMPHOTO", 8) != 0) return false;
    const uint8_t flags = data_[at + 10];
    h.windowed = flags & 0x20;
    h.tiled = data_[at + 9] & 0x80;
    h.sizeBytes = (flags & 0x80) ? 2 : 4;
    h.width = at + 12;
    h.height = h.width + h.sizeBytes;
    h.margins = h.height + h.sizeBytes;
    if (h.tiled) {
        const uint32_t counts = uint32_t(data_[h.margins]) << 16 | uint32_t(data_[h.margins + 1]) << 8 | data_[h.margins + 2];
        h.margins += 3 + ((counts >> 12) + (counts & 0xFFF)) * (h.sizeBytes / 2);
    }
    h.top = h.left = h.bottom = h.right = 0;
    if (h.windowed) {
        if (h.margins > length_ || length_ - h.margins < 3) return false;
        const uint32_t m = uint32_t(data_[h.margins]) << 16 | uint32_t(data_[h.margins + 1]) << 8 | data_[h.margins + 2];
        h.top = m >> 18, h.left = m >> 12 & 63, h.bottom = m >> 6 & 63, h.right = m & 63;
    }
    return true;
}

// The codec reads past its tables of unit addresses (and writes the units
// wherever those reads point) when a subsampled image has an odd width, or a
// 4:2:0 one an odd height; it fails on a left margin of a window and places
// a 4:2:0 image's rows by twice its top margin. So such an image is decoded
// from a copy whose coded header has the left and top margins taken into
// the image, and an odd width (4:2:0: or height) one more, from the right
// (bottom) margin or, without a window, from the padding of the last
// macroblock (an odd size is never a whole number of macroblocks): the
// macroblocks stay the same and the chroma of each pixel that of its coded
// position. The image is then the copy's from (cropX, cropY). False when the
// header cannot be rewritten; without copy, only whether it can.
bool JpegXrImageReader::subsampledCopy(std::vector<uint8_t>* copy, int32_t* cropX, int32_t* cropY) const {
    CodedHeader h;
    if (!codedHeader(h)) return false;
    uint64_t width = uint64_t(width_) + h.left, height = uint64_t(height_) + h.top;
    uint32_t right = h.right, bottom = h.bottom;
    if (width & 1) {
        if (h.windowed && right-- == 0) return false; // margins not filling whole macroblocks
        ++width;
    }
    if ((height & 1) && colourFormat_ == YUV_420) {
        if (h.windowed && bottom-- == 0) return false;
        ++height;
    }
    if (h.sizeBytes == 2 && (width > 0x10000 || height > 0x10000)) return false;
    if (cropX) *cropX = int32_t(h.left);
    if (cropY) *cropY = int32_t(h.top);
    if (!copy || (width == uint64_t(width_) && height == uint64_t(height_))) return true;
    copy->assign(data_, data_ + length_);
    auto put = [&](size_t field, uint64_t v) {
        for (size_t i = h.sizeBytes; i-- > 0; v >>= 8) (*copy)[field + i] = uint8_t(v);
    };
    put(h.width, width - 1);
    put(h.height, height - 1);
    if (h.windowed) {
        const uint32_t m = bottom << 6 | right;
        (*copy)[h.margins] = 0, (*copy)[h.margins + 1] = uint8_t(m >> 8), (*copy)[h.margins + 2] = uint8_t(m);
    }
    return true;
}

bool JpegXrImageReader::decodeInto(uint32_t* pixels) {
    // This runs in the child: the decoder may be replaced there freely.
    std::vector<uint8_t> even;
    int32_t cropX = 0, cropY = 0;
    const bool subsampled = colourFormat_ == YUV_420 || colourFormat_ == YUV_422;
    // A header this cannot read is the codec's to refuse.
    CodedHeader header{};
    if (!codedHeader(header)) header = CodedHeader{};
    if (subsampled) {
        if (!subsampledCopy(&even, &cropX, &cropY)) return false;
        if (!even.empty()) {
            release();
            data_ = even.data();
            length_ = even.size();
            if (!openContainer()) return false;
            codec(decoder_)->WMP.wmiSCP.uAlphaMode = 0;
        }
    }
    PKImageDecode* d = codec(decoder_);
    I32 codedWidth = width_, codedHeight = height_;
    d->GetSize(d, &codedWidth, &codedHeight);
    if (codedWidth < width_ + cropX || codedHeight < height_ + cropY) return false;
    // One band of sixteen rows in the native format, rows padded to whole
    // macroblocks so the codec never writes past it.
    const size_t paddedWidth = (size_t(codedWidth) + 15) & ~size_t(15);
    const size_t paddedHeight = (size_t(codedHeight) + 15) & ~size_t(15);
    // 4:2:0 comes in units of 2 x 2 pixels (the format's unit size), one row
    // of units a stride. The codec places the units of a band after the
    // first at the wrong address (past the buffer), so that format is copied
    // whole in one band; so is an image with a top margin (the codec fails
    // on bands of it, aligned to its macroblocks or not) and one decoded
    // from a copy (the image lies at an offset in it).
    const bool quarter = colourFormat_ == YUV_420;
    const bool whole = quarter || header.top || cropX || cropY;
    const size_t stride = quarter ? (paddedWidth / 2 * 6 + 15) & ~size_t(15)
                                  : ((paddedWidth * size_t(bitsPerPixel_) + 7) / 8 + 15) & ~size_t(15);
    const int32_t bandRows = whole ? int32_t(paddedHeight) : 16;
    std::vector<uint8_t> band;
    try {
        band.resize(quarter ? stride * paddedHeight / 2 : stride * size_t(bandRows));
    } catch (const std::bad_alloc&) {
        return false;
    }

    const bool floating = bitDepth_ == BD_16S || bitDepth_ == BD_16F || bitDepth_ == BD_32S ||
                          bitDepth_ == BD_32F || colourFormat_ == CF_RGBE;
    const size_t bytesPerPixel = size_t(bitsPerPixel_) / 8;

    // One sample as a float (floating classes) or as 0..255 (integer ones).
    auto sample = [&](const uint8_t* px, int slot) -> double {
        switch (bitDepth_) {
        case BD_8: return px[slot];
        case BD_16: return load16(px + 2 * slot) >> 8;
        case BD_16S: return static_cast<int16_t>(load16(px + 2 * slot)) / 8192.0;
        case BD_16F: return halfToFloat(load16(px + 2 * slot));
        case BD_32S: return static_cast<int32_t>(load32(px + 4 * slot)) / 16777216.0;
        case BD_32F: { float f; std::memcpy(&f, px + 4 * slot, 4); return f; }
        default: return 0;
        }
    };

    for (int32_t top = 0; top < height_; top += bandRows) {
        const int32_t rows = std::min<int32_t>(bandRows, height_ - top);
        // The codec's own size (one more column or row for a rewritten copy).
        PKRect rect{0, top, codedWidth, std::min<int32_t>(bandRows, codedHeight - top)};
        if (Failed(d->Copy(d, &rect, band.data(), static_cast<U32>(stride)))) return false;
        if (colourFormat_ == YUV_420 || colourFormat_ == YUV_422) {
            // The codec's layouts: 4:2:0 in units of 2 x 2 pixels, six bytes
            // (the top row's two lumas, the bottom row's, Cb, Cr), one row of
            // units per stride; 4:2:2 in units of two pixels of a row, four
            // bytes (Cb, left luma, Cr, right luma).
            for (int32_t y = 0; y < rows; ++y) {
                uint32_t* dst = pixels + size_t(top + y) * size_t(width_);
                const int32_t sy = y + cropY;
                const uint8_t* units = band.data() + size_t(quarter ? sy >> 1 : sy) * stride;
                for (int32_t x = 0; x < width_; ++x) {
                    const int32_t sx = x + cropX;
                    if (quarter) {
                        const uint8_t* u = units + 6 * size_t(sx >> 1);
                        dst[x] = yccWord(u[(sy & 1) * 2 + (sx & 1)], u[4], u[5]);
                    } else {
                        const uint8_t* u = units + 4 * size_t(sx >> 1);
                        dst[x] = yccWord(u[1 + 2 * (sx & 1)], u[0], u[2]);
                    }
                }
            }
            continue;
        }
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = band.data() + size_t(y) * stride;
            uint32_t* dst = pixels + size_t(top + y) * size_t(width_);
            for (int32_t x = 0; x < width_; ++x) {
                uint32_t r = 0, g = 0, b = 0, a = 255;
                if (bitDepth_ == BD_1 || bitDepth_ == BD_1alt) {
                    // The format's bits: 1 is white, 0 black (the codec
                    // turns the file's other convention into this one).
                    r = g = b = (row[size_t(x) >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
                } else if (bitDepth_ == BD_10) {
                    // Three 10-bit fields of a word, blue in the low bits.
                    const uint32_t v = load32(row + 4 * size_t(x));
                    r = (v >> 20 & 1023) >> 2, g = (v >> 10 & 1023) >> 2, b = (v & 1023) >> 2;
                } else if (bitDepth_ == BD_5 || bitDepth_ == BD_565) {
                    const uint32_t v = load16(row + 2 * size_t(x));
                    auto e5 = [](uint32_t s) { return s << 3 | s >> 2; };
                    if (bitDepth_ == BD_5) {
                        r = e5(v >> 10 & 31), g = e5(v >> 5 & 31), b = e5(v & 31);
                    } else {
                        r = e5(v >> 11 & 31), g = (v >> 5 & 63) << 2 | (v >> 9 & 3), b = e5(v & 31);
                    }
                } else if (colourFormat_ == CF_RGBE) {
                    const uint8_t* px = row + 4 * size_t(x);
                    double c[3] = {0, 0, 0};
                    if (px[3]) for (int i = 0; i < 3; ++i) c[i] = std::ldexp(px[i], px[3] - 136);
                    r = encodeSrgb(c[0]), g = encodeSrgb(c[1]), b = encodeSrgb(c[2]);
                } else {
                    const uint8_t* px = row + bytesPerPixel * size_t(x);
                    double c[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                    for (int i = 0; i < channels_; ++i) c[i] = sample(px, i);
                    double alpha = hasAlpha_ ? sample(px, channels_) : (floating ? 1.0 : 255.0);
                    if (colourFormat_ == NCOMPONENT && channels_ == 2) {
                        c[0] = c[1] = 0; // two channels show nothing
                        alpha = 0;
                    }
                    if (colourFormat_ == YUV_444 && !floating) {
                        const uint32_t w = yccWord(int(c[0]), int(c[1]), int(c[2]));
                        c[0] = w >> 16 & 255, c[1] = w >> 8 & 255, c[2] = w & 255;
                    } else if (colourFormat_ == CMYK) {
                        // Integers only (8 and 16 bits): subtractive with black.
                        const double k = c[3];
                        for (int i = 0; i < 3; ++i) c[i] = std::max(0.0, 255 - c[i] - k);
                    } else if (colourFormat_ == Y_ONLY || (colourFormat_ == NCOMPONENT && channels_ == 1)) {
                        c[1] = c[2] = c[0];
                    } else if (bgr_) {
                        std::swap(c[0], c[2]);
                    }
                    if (floating) {
                        a = linearByte(alpha);
                        // Premultiplied floats are linear: the colour is
                        // encoded unpremultiplied and premultiplied again below.
                        const double unmul = premultiplied_ ? (alpha > 0 ? 1 / alpha : 0) : 1;
                        r = encodeSrgb(c[0] * unmul), g = encodeSrgb(c[1] * unmul), b = encodeSrgb(c[2] * unmul);
                        if (premultiplied_) r = premultiply(r, a), g = premultiply(g, a), b = premultiply(b, a);
                    } else {
                        a = static_cast<uint32_t>(alpha);
                        r = static_cast<uint32_t>(c[0]), g = static_cast<uint32_t>(c[1]), b = static_cast<uint32_t>(c[2]);
                        if (premultiplied_) r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
                    }
                    if (hasAlpha_ && !premultiplied_ && !keepStraight_ && a != 255)
                        r = premultiply(r, a), g = premultiply(g, a), b = premultiply(b, a);
                }
                dst[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
    }
    return true;
}

} // namespace coreplayer

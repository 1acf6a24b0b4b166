// swfrender: draws one shape or morph-shape character of a movie, fills
// (solid, gradient and lossless bitmap) and strokes, into a PNG file through the shape parser, the shape edges, the line
// stroker and the software rasteriser, on an opaque background.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/bitmap/PngEncoder.h"
#include "render/bitmap/PngFileSink.h"
#include "tools/swfrender/MovieBitmaps.h"
#include "tools/swfrender/ShapeRender.h"

using namespace coreplayer;

namespace {

// 256u << 20 is 268435456 bytes. loadMovie checks the length declared in the header against this
// before it allocates a buffer of that size.
constexpr uint32_t kMaxMovieBytes = 256u << 20;

// Returns 1, so a caller can report the problem and set the exit status in one `return fail(...)`.
int fail(const std::string& message) {
    std::fprintf(stderr, "swfrender: %s\n", message.c_str());
    return 1;
}

// The usage on standard error, or on standard output for --help.
void usage(FILE* out = stderr) {
    std::fprintf(out, "Usage: swfrender in.swf --character ID [--scale S] [--aa N] [--background RRGGBB] -o out.png\n");
}

// Lets encodePNG read the rasterised picture in place. It keeps a reference to the RSurface and
// copies nothing, so the surface and the pixels behind it must outlive this object. The pixels are
// ordinary memory, which is why locking has nothing to do.
class PixelSurface : public PngSurface {
public:
    PixelSurface(const RSurface& s) : s_(s) {}
    bool lockBits() override { return true; }
    void unlockBits() override {}
    int32_t format() const override { return 1; }
    // The row stride comes first, then four bytes per pixel: with rowBytes 400, pixel (3, 2)
    // starts at byte 2 * 400 + 3 * 4 = 812.
    const uint8_t* pixelAddress(int32_t x, int32_t y) const override { return s_.pixels + y * s_.rowBytes + x * 4; }
    int32_t rowBytes() const override { return s_.rowBytes; }

private:
    const RSurface& s_;
};

// The movie's bytes with an uncompressed body; empty and message set on error.
std::vector<uint8_t> loadMovie(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return {};
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || (std::memcmp(file.data(), "FWS", 3) != 0 && std::memcmp(file.data(), "CWS", 3) != 0)) {
        // The size is tested again because files shorter than the three signature bytes also reach
        // this branch.
        error = file.size() >= 3 && std::memcmp(file.data(), "ZWS", 3) == 0 ? "LZMA movies are not supported"
                                                                           : "not a SWF movie";
        return {};
    }
    // The length is little-endian and counts the whole movie with its 8-byte header: bytes 10 02
    // 00 00 give 0x210, or 528. That is why a length below 8 is refused.
    uint32_t length = uint32_t(file[4]) | uint32_t(file[5]) << 8 | uint32_t(file[6]) << 16 | uint32_t(file[7]) << 24;
    if (length < 8 || length > kMaxMovieBytes) {
        error = "bad movie length";
        return {};
    }
    if (file[0] == 'F') {
        if (file.size() < length) {
            error = "truncated movie";
            return {};
        }
        // Bytes after the declared length are dropped, so the returned size equals the length in
        // the header.
        file.resize(length);
        return file;
    }
    // The header is never compressed, so it is copied as it stands and its first letter becomes
    // 'F', which makes the result match its now uncompressed body.
    std::vector<uint8_t> out(length);
    std::memcpy(out.data(), file.data(), 8);
    out[0] = 'F';
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "zlib failed";
        return {};
    }
    z.next_in = file.data() + 8;
    z.avail_in = static_cast<uInt>(file.size() - 8);
    z.next_out = out.data() + 8;
    z.avail_out = length - 8;
    // One call must do all the work, since the output buffer already has the full declared size. A
    // stream that holds more than that fills the buffer and is accepted, because the test below
    // looks at the bytes produced and not at `rc`.
    int rc = inflate(&z, Z_FINISH);
    // With a length of 100 and 30 bytes of output left unused, this gives 8 + (92 - 30) = 70,
    // which counts as truncated.
    size_t produced = 8 + (length - 8 - z.avail_out);
    inflateEnd(&z);
    if (produced < length) {
        error = rc == Z_STREAM_END || rc == Z_BUF_ERROR ? "truncated movie" : "corrupt compressed movie";
        return {};
    }
    return out;
}

// The number must take up the whole string: "12x" fails because strtod stops at the x. Infinities
// and NaN are refused too, so the callers' range tests see finite values.
bool parseNumber(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == 0 && std::isfinite(out);
}

} // namespace

int main(int argc, char** argv) {
    std::string input, output;
    long character = -1;
    double scale = 1.0;
    int aa = 4;
    uint32_t background = 0xFFFFFF;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps `i` onto the option's argument, so the loop does not read that argument as an
        // option of its own. Null means the command line ended after the option.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--character") {
            const char* v = value();
            double d;
            // The value is parsed as a double, so "1e3" is taken as 1000, while "1.5" fails the
            // comparison with its floor.
            if (!v || !parseNumber(v, d) || d < 0 || d > 65535 || d != std::floor(d)) return usage(), fail("bad --character");
            character = static_cast<long>(d);
        } else if (a == "--scale") {
            const char* v = value();
            if (!v || !parseNumber(v, scale) || scale <= 0 || scale > 1000) return usage(), fail("bad --scale");
        } else if (a == "--aa") {
            const char* v = value();
            double d;
            if (!v || !parseNumber(v, d) || (d != 1 && d != 2 && d != 4 && d != 8 && d != 16))
                return usage(), fail("--aa must be 1, 2, 4, 8 or 16");
            aa = static_cast<int>(d);
        } else if (a == "--background") {
            const char* v = value();
            char* end = nullptr;
            // The comma expression converts first and then tests `*end`: "12G456" stops at the G
            // and is refused. The null and length tests must come first, since strtoul reads from
            // `v`.
            if (!v || std::strlen(v) != 6 || (background = static_cast<uint32_t>(std::strtoul(v, &end, 16)), *end))
                return usage(), fail("bad --background (RRGGBB)");
        } else if (a == "-o") {
            const char* v = value();
            if (!v) return usage(), fail("-o needs a file name");
            output = v;
        } else if (input.empty() && a[0] != '-') {
            input = a;
        } else {
            return usage(), fail("unknown argument " + a);
        }
    }
    if (input.empty() || output.empty() || character < 0) return usage(), 1;

    std::string error;
    std::vector<uint8_t> swf = loadMovie(input, error);
    // An empty vector is loadMovie's failure signal; a loaded movie has at least its 8 header
    // bytes.
    if (swf.empty()) return fail(error);
    swfrender::RenderedShape picture;
    swfrender::MovieBitmaps bitmaps(swf);
    if (!swfrender::renderShape(swf, character, scale, aa, background, picture, error,
                                [&bitmaps](uint16_t id) { return bitmaps.find(id); }))
        return fail(error);
    for (const std::string& w : bitmaps.warnings) std::fprintf(stderr, "swfrender: %s\n", w.c_str());
    int width = picture.width, height = picture.height;
    RSurface surface;
    // The surface borrows the pixels of `picture`, which must therefore stay alive and unresized
    // until encodePNG has finished.
    surface.pixels = reinterpret_cast<uint8_t*>(picture.pixels.data());
    surface.rowBytes = width * 4;
    surface.width = width;
    surface.height = height;
    surface.format = 1;
    PixelSurface png(surface);
    PngFileSink sink(output);
    // Both horizontal limits come before both vertical ones.
    SRECT all{0, width, 0, height};
    if (!encodePNG(png, all, sink, false)) return fail("cannot write " + output);
    return 0;
}

/*
 * Decodes the fixed start of a SWF file and serves it as a movie that only counts frames. create
 * passes the bytes to readSwfHeader, which inflates a short prefix when the body is
 * zlib-compressed, and builds the movie from the filled header.
 */
#include "player/SwfHeaderMovie.h"

#include <zlib.h>

namespace coreplayer {

// Enough of the body for the largest stage rectangle, rate and count.
static constexpr size_t kHeaderBody = 17 + 4;

// Stops once kHeaderBody bytes are out. Input that runs dry earlier ends in a zlib error and is
// reported as corrupt; a stream that ends early succeeds with a shorter `out`, left to the
// caller's length checks.
static bool inflatePrefix(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = "cannot start decompression";
        return false;
    }
    out.resize(kHeaderBody);
    zs.next_in = const_cast<uint8_t*>(data);
    zs.avail_in = uInt(size);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = Z_OK;
    while (zs.avail_out > 0 && rc == Z_OK)
        rc = inflate(&zs, Z_NO_FLUSH);
    out.resize(out.size() - zs.avail_out);
    inflateEnd(&zs);
    if (rc != Z_OK && rc != Z_STREAM_END) {
        error = "corrupt compressed movie data";
        return false;
    }
    return true;
}

bool readSwfHeader(const std::vector<uint8_t>& bytes, SwfHeader& h, std::string& error) {
    if (bytes.size() < 8 || !(bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') || bytes[1] != 'W' ||
        bytes[2] != 'S') {
        error = "not a SWF movie";
        return false;
    }
    // These three fields are set before the body is read, so a later failure leaves h partly
    // filled.
    h.signature = char(bytes[0]);
    h.version = bytes[3];
    h.fileLength = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    std::vector<uint8_t> body;
    if (h.signature == 'F') {
        body.assign(bytes.begin() + 8, bytes.end());
    } else if (h.signature == 'C') {
        if (!inflatePrefix(bytes.data() + 8, bytes.size() - 8, body, error))
            return false;
    } else {
        error = "LZMA-compressed movies are read by the movie loader only";
        return false;
    }
    // RECT: 5 bits of field width, then four signed fields.
    if (body.empty()) {
        error = "truncated movie header";
        return false;
    }
    int nbits = body[0] >> 3;
    // Rounded up to whole bytes: 15-bit fields take 65 bits, so 9 bytes; the widest, 31 bits, take
    // 17.
    size_t rectBytes = (5 + 4 * size_t(nbits) + 7) / 8;
    // Covers the rectangle and the four bytes after it, so the reads below need no checks of their
    // own.
    if (body.size() < rectBytes + 4) {
        error = "truncated movie header";
        return false;
    }
    size_t bit = 5;
    // Reads highest bit first and moves the shared `bit`, so the order of the four calls is the
    // file order. A set top bit means negative: 11111 in 5 bits is 31 - 32 = -1.
    auto field = [&]() {
        int32_t v = 0;
        for (int i = 0; i < nbits; i++, bit++)
            v = (v << 1) | ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
        if (nbits > 0 && (v & (1 << (nbits - 1))))
            v -= int32_t(1u << nbits);
        return v;
    };
    h.xmin = field();
    h.xmax = field();
    h.ymin = field();
    h.ymax = field();
    const uint8_t* p = body.data() + rectBytes;
    // Low byte first: bytes 0 and 24 give 6144, which is 24 frames a second.
    h.frameRate88 = uint16_t(p[0] | p[1] << 8);
    h.frameCount = uint16_t(p[2] | p[3] << 8);
    return true;
}

std::unique_ptr<PlayerMovie> SwfHeaderMovie::create(CorePlayer&, std::vector<uint8_t>&& bytes, const std::string&,
                                                    std::string& error) {
    SwfHeader h;
    if (!readSwfHeader(bytes, h, error))
        return nullptr;
    return std::make_unique<SwfHeaderMovie>(h);
}

// Milliseconds per frame: 6144 gives about 41.67.
double SwfHeaderMovie::frameInterval() const {
    // A rate of 0 plays as fast as the frame clock allows.
    return header_.frameRate88 ? 256000.0 / header_.frameRate88 : 1.0;
}

void SwfHeaderMovie::advanceFrame() {
    // Wraps to frame 0 after the last; the test avoids a modulo by zero.
    if (header_.frameCount > 0)
        frame_ = (frame_ + 1) % header_.frameCount;
}

} // namespace coreplayer

/*
 * Turns a rectangle of a locked surface into PNG chunks on a byte sink. Each row is converted to
 * straight RGB or RGBA, filtered, and fed to one deflate stream, whose output IdatWriter passes on
 * while it keeps the checksum and byte count. All image data goes into a single IDAT chunk; its
 * length is known only at the end, so a zero is written first and patched by seeking back. The
 * sink therefore sees begin, writes, two seeks and more writes, and finish only if all went well.
 */
#include "render/bitmap/PngEncoder.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <zlib.h>

namespace coreplayer {

namespace {

uint32_t crcTable[256];
std::once_flag crcOnce;

// Each entry is the checksum effect of one byte, found by eight shifts. Entry 128 shifts down to 1
// in seven steps, and the eighth gives 0xEDB88320.
void buildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Picks whichever of left, above and upper-left lies nearest to a + b - c. Ties go to a, then b,
// the order a PNG decoder also uses. With 10, 20, 12 the estimate is 18, so 20 wins.
int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// A filtered byte's cost: its distance from zero read as signed.
inline uint32_t cost(uint8_t v) { return v < 128 ? v : 256u - v; }

// Streams deflate output to the sink, folding it into the IDAT CRC.
struct IdatWriter {
    // Zeroed, so that zlib finds null allocator hooks and uses its own.
    z_stream z{};
    std::vector<uint8_t> out;
    PngByteSink& sink;
    uint32_t crc;
    // Wider than the chunk's length field, so that an oversized stream can be noticed at the end.
    uint64_t total = 0;
    bool ok = true;
    bool ended = false;

    IdatWriter(PngByteSink& s, size_t bufferSize) : out(bufferSize), sink(s) {
        static const uint8_t type[4] = {'I', 'D', 'A', 'T'};
        // A chunk's checksum covers its type and data but not its length.
        crc = pngCrcUpdate(0xFFFFFFFFu, type, 4);
    }
    void drain(size_t produced) {
        if (produced == 0) return;
        // A failed write sticks in ok; compress itself reports only deflate errors.
        ok = sink.write(out.data(), produced) && ok;
        crc = pngCrcUpdate(crc, out.data(), produced);
        total += produced;
    }
    // Returns false on a deflate error.
    bool compress(const uint8_t* data, size_t length, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(length);
        for (;;) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            int r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) return false;
            drain(out.size() - z.avail_out);
            if (r == Z_STREAM_END) {
                ended = true;
                return true;
            }
            // No progress possible: only a finishing call can get here with room left.
            if (r == Z_BUF_ERROR) return flush != Z_FINISH;
            // Room left means deflate has taken all the input. A full buffer may hide pending
            // output, so the loop goes round again; a finishing call runs on to Z_STREAM_END.
            if (z.avail_out != 0 && flush != Z_FINISH) break;
        }
        return true;
    }
};

} // namespace

uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* bytes, size_t length) {
    std::call_once(crcOnce, buildCrcTable);
    for (size_t i = 0; i < length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool writePNGChunk(const char type[4], const uint8_t* data, uint32_t length, PngByteSink& sink) {
    uint8_t head[8];
    putBE32(head, length);
    std::memcpy(head + 4, type, 4);
    // Starts at the type, past the length, which the checksum leaves out.
    uint32_t crc = pngCrcUpdate(0xFFFFFFFFu, head + 4, 4);
    if (length) crc = pngCrcUpdate(crc, data, length);
    uint8_t tail[4];
    putBE32(tail, ~crc);
    if (!sink.write(head, 8)) return false;
    if (length && !sink.write(data, length)) return false;
    return sink.write(tail, 4);
}

int32_t encodePNG(PngSurface& surface, const SRECT& rect, PngByteSink& sink, bool fast) {
    std::call_once(crcOnce, buildCrcTable);
    // Subtracted in 64 bits, since extreme corners would overflow 32.
    int64_t width64 = int64_t{rect.xmax} - rect.xmin, height64 = int64_t{rect.ymax} - rect.ymin;
    if (width64 <= 0 || height64 <= 0 || width64 > 0x7FFFFFFF / 4 || height64 > 0x7FFFFFFF) return 0;
    const int32_t width = int32_t(width64), height = int32_t(height64);
    // From here until the rows are done, each early return has to unlock first.
    if (!surface.lockBits()) return 0;
    const int32_t format = surface.format();
    if (format != 1 && format != 2) {
        surface.unlockBits();
        return 0;
    }
    const uint8_t* first = surface.pixelAddress(rect.xmin, rect.ymin);
    const int64_t stride = surface.rowBytes();
    auto row = [&](int32_t y) { return first + stride * y; };

    bool alpha = false;
    if (format == 2) {
        // Fast mode takes alpha for granted instead of scanning. Otherwise one pixel that is not
        // opaque is enough, and a fully opaque picture is stored as RGB.
        alpha = fast;
        for (int32_t y = 0; y < height && !alpha; ++y) {
            const uint8_t* p = row(y);
            for (int32_t x = 0; x < width; ++x)
                if (p[4 * x + 3] != 255) {
                    alpha = true;
                    break;
                }
        }
    }
    const int bpp = alpha ? 4 : 3;

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t ihdr[13];
    putBE32(ihdr, uint32_t(width));
    putBE32(ihdr + 4, uint32_t(height));
    ihdr[8] = 8;
    // Colour type 6 is RGBA, 2 is RGB.
    ihdr[9] = alpha ? 6 : 2;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    if (!sink.begin(surface) || !sink.write(signature, 8) || !writePNGChunk("IHDR", ihdr, 13, sink)) {
        surface.unlockBits();
        return 0;
    }

    // One extra byte holds the row's filter type: 10 RGB pixels take 31 bytes.
    const size_t rowLength = size_t(width) * bpp + 1;
    // Previous raw row, then the raw row (filter 0) and the four candidates.
    std::vector<uint8_t> buffers(rowLength * 6, 0);
    // Starts as zeros, which PNG prescribes as the row above the first.
    uint8_t* previous = buffers.data();
    uint8_t* rows[5];
    for (int i = 0; i < 5; ++i) {
        rows[i] = buffers.data() + rowLength * (i + 1);
        // The index of a candidate is also its PNG filter type.
        rows[i][0] = uint8_t(i);
    }

    IdatWriter idat(sink, rowLength * 2);
    bool ok = deflateInit2(&idat.z, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!ok) {
        surface.unlockBits();
        return 0;
    }
    const int64_t idatAt = sink.position();
    static const uint8_t placeholder[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    ok = sink.write(placeholder, 8);

    for (int32_t y = 0; y < height && ok; ++y) {
        const uint8_t* src = row(y);
        uint8_t* raw = rows[0] + 1;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2], a = src[4 * x + 3];
            uint8_t* d = raw + size_t(x) * bpp;
            // Undoes premultiplication, capped at 255: with alpha 128, 64 becomes 128, while 128
            // would give 256 and is capped. Alpha 0 is left out, as it would divide by zero.
            if (alpha && a != 0 && a != 255) {
                auto un = [a](uint8_t c) { return uint8_t(std::min<uint32_t>(255, (uint32_t{c} * 256) / a)); };
                r = un(r);
                g = un(g);
                b = un(b);
            }
            d[0] = r;
            d[1] = g;
            d[2] = b;
            if (alpha) d[3] = a;
        }
        int chosen = 0;
        if (!fast) {
            const uint8_t* above = previous + 1;
            uint32_t sums[5] = {0, 0, 0, 0, 0};
            const size_t n = rowLength - 1;
            for (size_t i = 0; i < n; ++i) {
                int x = raw[i];
                // The first pixel has no left neighbour, so zeros stand in for it.
                int a = i >= size_t(bpp) ? raw[i - bpp] : 0;
                int b = above[i];
                int c = i >= size_t(bpp) ? above[i - bpp] : 0;
                // Differences wrap modulo 256, and the decoder's addition wraps back: 5 - 10 is
                // stored as 251 and costs 5.
                uint8_t f1 = uint8_t(x - a), f2 = uint8_t(x - b), f3 = uint8_t(x - ((a + b) >> 1));
                uint8_t f4 = uint8_t(x - paeth(a, b, c));
                rows[1][i + 1] = f1;
                rows[2][i + 1] = f2;
                rows[3][i + 1] = f3;
                rows[4][i + 1] = f4;
                sums[0] += cost(uint8_t(x));
                sums[1] += cost(f1);
                sums[2] += cost(f2);
                sums[3] += cost(f3);
                sums[4] += cost(f4);
            }
            for (int i = 1; i < 5; ++i)
                if (sums[i] < sums[chosen]) chosen = i;
        }
        ok = idat.compress(rows[chosen], rowLength, Z_NO_FLUSH);
        // Keeps the unfiltered row, because predictions work on raw bytes whichever filter was
        // chosen.
        std::memcpy(previous, rows[0], rowLength);
    }
    surface.unlockBits();
    if (ok && !idat.ended) ok = idat.compress(nullptr, 0, Z_FINISH);
    // Runs after a failure too, to free the deflate state.
    deflateEnd(&idat.z);
    ok = ok && idat.ok && idat.total <= 0xFFFFFFFFu;
    if (!ok) return 0;

    const int64_t endAt = sink.position();
    uint8_t header[8];
    putBE32(header, uint32_t(idat.total));
    std::memcpy(header + 4, "IDAT", 4);
    // Goes back over the placeholder with the real length, then returns to the end for the
    // checksum.
    sink.seek(idatAt);
    ok = sink.write(header, 8);
    sink.seek(endAt);
    uint8_t crc[4];
    putBE32(crc, ~idat.crc);
    ok = ok && sink.write(crc, 4);
    buffers.clear();
    if (!ok || !writePNGChunk("IEND", nullptr, 0, sink)) return 0;
    return sink.finish();
}

} // namespace coreplayer

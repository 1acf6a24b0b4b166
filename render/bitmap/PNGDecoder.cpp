/*
 * Turns a PNG held in memory into one word per pixel, walking the chunks twice. readHeader checks
 * the signature and header and scans ahead for transparency; decode calls it again, then inflates
 * the image data into one buffer that holds the rows of all passes back to back, undoes the row
 * filters in place and hands each finished pixel to the store lambda. readChunk leaves pos_ at the
 * chunk's data, so its caller must skip the data and CRC. Palette, colour key and gamma table are
 * gathered during decode's walk and applied to pixels after it.
 */
#include "render/bitmap/PNGDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace coreplayer {

namespace {

// Packs the first letter into the top byte, the order be32 reads, so a type from the file compares
// as one integer.
constexpr uint32_t chunkType(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
constexpr uint32_t kIHDR = chunkType('I', 'H', 'D', 'R'), kIDAT = chunkType('I', 'D', 'A', 'T'),
                   kIEND = chunkType('I', 'E', 'N', 'D'), kPLTE = chunkType('P', 'L', 'T', 'E'),
                   kTRNS = chunkType('t', 'R', 'N', 'S'), kGAMA = chunkType('g', 'A', 'M', 'A');

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Adam7 by pass; pass 0 is a plain image.
const int kXStep[8] = {1, 8, 8, 4, 4, 2, 2, 1}, kXStart[8] = {0, 0, 4, 0, 2, 0, 1, 0};
// Pass 7, for example, has x step 1 from 0 and y step 2 from 1: the whole rows 1, 3, 5 and so on.
const int kYStep[8] = {1, 8, 8, 8, 4, 4, 2, 2}, kYStart[8] = {0, 0, 0, 4, 0, 2, 0, 1};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A sample of depth bits expanded to 8 by replication.
uint32_t expand(uint32_t v, int depth) {
    // Replication takes the largest sample to 255 at each depth: at depth 2 the value 2 becomes 2
    // + 8 + 32 + 128 = 170, and 3 becomes 255.
    switch (depth) {
    case 1: return v ? 255 : 0;
    case 2: return v | v << 2 | v << 4 | v << 6;
    case 4: return v | v << 4;
    default: return v;
    }
}

struct PassGeometry {
    uint64_t pixels = 0, rows = 0, rowBytes = 0;
};

PassGeometry geometry(int pass, int32_t w, int32_t h, int bitsPerPixel) {
    PassGeometry g;
    // Counts the columns start, start + step and so on below w, rounding up. Width 10 in pass 1
    // (step 8 from 0) gives (10 + 7) / 8 = 2, columns 0 and 8. The test on w keeps the unsigned
    // subtraction from wrapping.
    if (w > kXStart[pass]) g.pixels = (uint64_t(w) - kXStart[pass] + kXStep[pass] - 1) / kXStep[pass];
    if (h > kYStart[pass]) g.rows = (uint64_t(h) - kYStart[pass] + kYStep[pass] - 1) / kYStep[pass];
    g.rowBytes = (g.pixels * uint64_t(bitsPerPixel) + 7) / 8;
    // A pass without columns has no filter bytes in the stream either. At width 4, pass 2 would
    // start at column 4; counting its rows would put every later pass at a wrong offset.
    if (g.pixels == 0) g.rows = 0;
    return g;
}

int channels(int colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

} // namespace

// Keeps only the pointer, so the bytes must stay alive and unchanged while the decoder is in use.
PNGDecoder::PNGDecoder(const uint8_t* data, size_t size, int swfVersion)
    : data_(data), size_(size), swfVersion_(swfVersion) {}

int64_t PNGDecoder::readChunk(uint32_t& type) {
    if (pos_ + 8 > size_) return -1;
    uint32_t length = be32(data_ + pos_);
    type = be32(data_ + pos_ + 4);
    // data and CRC, and at least one byte after them
    if (uint64_t(length) + 4 >= size_ - pos_ - 8) return -1;
    // The CRC covers the type and the data but not the length field, hence the start at pos_ + 4
    // and the 4 extra bytes.
    uint32_t crc = uint32_t(crc32(0, data_ + pos_ + 4, uInt(length) + 4));
    if (crc != be32(data_ + pos_ + 8 + length) || type == kIEND) return -1;
    // Steps over length and type only; the caller adds the returned length + 4 for data and CRC. A
    // return of -1 leaves pos_ where it was.
    pos_ += 8;
    return length;
}

bool PNGDecoder::readHeader() {
    pos_ = 0;
    hasAlpha_ = false;
    if (size_ < 8 || std::memcmp(data_, kSignature, 8) != 0) return false;
    pos_ = 8;
    uint32_t type = 0;
    if (readChunk(type) != 13 || type != kIHDR) return false;
    const uint8_t* h = data_ + pos_;
    uint32_t w = be32(h), ht = be32(h + 4);
    if (w == 0 || ht == 0 || w > 0x7FFFFFFF || ht > 0x7FFFFFFF) return false;
    // With both sides below 2^31 the product times 4 stays under 2^64, so this check cannot wrap.
    if (uint64_t(w) * ht * 4 > maxPixelBytes_) return false;
    width_ = int32_t(w);
    height_ = int32_t(ht);
    depth_ = h[8];
    colourType_ = h[9];
    interlace_ = h[12];
    bool ok = false;
    switch (colourType_) {
    case 0: ok = depth_ == 1 || depth_ == 2 || depth_ == 4 || depth_ == 8 || depth_ == 16; break;
    case 2: ok = depth_ == 8 || depth_ == 16; break;
    case 3: ok = depth_ == 1 || depth_ == 2 || depth_ == 4 || depth_ == 8; break;
    case 4:
    case 6:
        ok = depth_ == 8 || depth_ == 16;
        hasAlpha_ = true;
        break;
    default: break;
    }
    if (!ok || h[10] != 0 || h[11] != 0 || interlace_ > 1) return false;
    pos_ += 13 + 4;
    afterHeader_ = pos_;
    // Looks for tRNS through the rest of the chunks so that hasAlpha() is right before any pixel
    // is decoded, then returns to the first chunk after the header.
    for (int64_t n; (n = readChunk(type)) >= 0;) {
        if (type == kTRNS) hasAlpha_ = true;
        pos_ += size_t(n) + 4;
    }
    pos_ = afterHeader_;
    return true;
}

bool PNGDecoder::decode(ImagePixels& out) {
    out = ImagePixels();
    if (!readHeader()) return false;
    const int chans = channels(colourType_);
    const int bitsPerPixel = depth_ * chans;
    // The distance in bytes to the same byte of the pixel on the left, as the row filters need it:
    // 6 for 16-bit RGB, 1 for depths under 8. At depths 8 and 16 it is also the pixel stride.
    const int bpp = std::max(1, (depth_ + 7) / 8 * chans);
    const int firstPass = interlace_ ? 1 : 0, lastPass = interlace_ ? 7 : 0;
    uint64_t total = 0;
    for (int p = firstPass; p <= lastPass; ++p) {
        PassGeometry g = geometry(p, width_, height_, bitsPerPixel);
        // The extra byte in each row is its filter type.
        total += g.rows * (g.rowBytes + 1);
    }
    // A lying header must not make a huge buffer: the inflated data is at
    // most a few bytes per pixel more than the pixels themselves.
    if (total > maxPixelBytes_ * 2 + 64) return false;
    std::vector<uint8_t> buffer;
    try {
        // The zero fill decides what a stream that ends early leaves behind: filter type 0 and
        // zero samples.
        buffer.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    z_stream z{};
    bool zStarted = false, sawData = false, sawPalette = false;
    uint64_t inflated = 0;
    bool failed = false;
    uint32_t type = 0;
    for (int64_t n; !failed && (n = readChunk(type)) >= 0; pos_ += size_t(n) + 4) {
        const uint8_t* c = data_ + pos_;
        const uint32_t len = uint32_t(n);
        if (type == kIDAT) {
            // All IDAT chunks together are one zlib stream, so the inflater starts at the first
            // and keeps its state across the others.
            if (!zStarted) {
                if (inflateInit(&z) != Z_OK) {
                    failed = true;
                    break;
                }
                zStarted = true;
            }
            sawData = true;
            z.next_in = const_cast<Bytef*>(c);
            z.avail_in = len;
            while (z.avail_in > 0 && inflated < total) {
                z.next_out = buffer.data() + inflated;
                uint64_t room = total - inflated;
                // avail_out is a 32-bit count, so a larger room is handed over in steps of 2^30
                // bytes.
                z.avail_out = uInt(room > (1u << 30) ? (1u << 30) : room);
                uInt before = z.avail_out;
                int rc = inflate(&z, Z_SYNC_FLUSH);
                inflated += before - z.avail_out;
                if (rc == Z_STREAM_END) break;
                if (rc != Z_OK) {
                    // Z_BUF_ERROR only says that no progress was possible with this input; the
                    // next chunk may carry on. Other codes refuse the image.
                    failed = rc != Z_BUF_ERROR;
                    break;
                }
            }
        } else if (type == kPLTE) {
            if (len % 3 != 0 || len > 768) {
                failed = true;
                break;
            }
            // Listed entries start opaque and a later tRNS chunk replaces their alpha; indices
            // past the table give transparent black.
            for (int i = 0; i < 256; ++i)
                palette_[i] = uint32_t(i) < len / 3 ? 0xFF000000u | uint32_t(c[3 * i]) << 16 | uint32_t(c[3 * i + 1]) << 8 | c[3 * i + 2]
                                                   : 0;
            sawPalette = true;
        } else if (type == kGAMA) {
            if (len != 4) {
                failed = true;
                break;
            }
            double g = be32(c) / 100000.0;
            if (g > 0) {
                // A stored 45455 gives g = 0.45455 and a power of about 1, which versions above 12
                // round to exactly 1 when within 0.05. The older formula divides by 256, so 255
                // maps to 254 even at power 1.
                double power = 1.0 / (g * 2.2);
                for (int i = 0; i < 256; ++i) {
                    double v;
                    if (swfVersion_ > 12)
                        v = 255.0 * std::pow(i / 255.0, std::fabs(power - 1) < 0.05 ? 1.0 : power);
                    else
                        v = 255.0 * std::pow(i / 256.0, power);
                    gamma_[i] = uint8_t(std::min(255.0, std::max(0.0, std::floor(v))));
                }
                // A table that would turn 255 into 0 is left unused.
                gammaActive_ = gamma_[255] != 0;
            }
        } else if (type == kTRNS) {
            hasAlpha_ = true;
            if (colourType_ == 0) {
                if (len != 2) {
                    failed = true;
                    break;
                }
                uint32_t g = uint32_t(c[0]) << 8 | c[1];
                // The key is reduced to 8 bits just as the samples are, so the two can be compared
                // in store.
                g = depth_ == 16 ? g >> 8 : expand(g & ((1u << depth_) - 1), depth_) & 0xFF;
                // The 0xFF on top marks the key as set: a black key would otherwise be 0, which
                // store takes for no key.
                colourKey_ = 0xFF000000u | g * 0x010101u;
            } else if (colourType_ == 2) {
                if (len != 6) {
                    failed = true;
                    break;
                }
                // Each key value takes two bytes. At depth 16 the high byte is kept, at depth 8
                // the value sits in the low one.
                int o = depth_ == 16 ? 0 : 1;
                colourKey_ = 0xFF000000u | uint32_t(c[o]) << 16 | uint32_t(c[2 + o]) << 8 | c[4 + o];
            } else if (colourType_ == 3) {
                if (len > 256) {
                    failed = true;
                    break;
                }
                for (uint32_t i = 0; i < len; ++i) palette_[i] = (palette_[i] & 0xFFFFFF) | uint32_t(c[i]) << 24;
            }
        }
    }
    if (zStarted) inflateEnd(&z);
    if (failed) return false;
    if (!sawData) return true;
    if (colourType_ == 3 && !sawPalette) return false;

    out.width = width_;
    out.height = height_;
    try {
        out.argb.assign(size_t(width_) * size_t(height_), 0);
    } catch (const std::bad_alloc&) {
        out = ImagePixels();
        return false;
    }
    auto store = [&](int pass, uint64_t px, uint64_t py, uint32_t v) {
        uint64_t x = kXStart[pass] + px * kXStep[pass], y = kYStart[pass] + py * kYStep[pass];
        if (x >= uint64_t(width_) || y >= uint64_t(height_)) return;
        // The key is in the file's own values, so it is compared before gamma changes the colour.
        if (colourKey_ && (v & 0xFFFFFF) == (colourKey_ & 0xFFFFFF)) {
            out.argb[y * size_t(width_) + x] = 0;
            return;
        }
        if (gammaActive_)
            v = (v & 0xFF000000u) | uint32_t(gamma_[v >> 16 & 0xFF]) << 16 | uint32_t(gamma_[v >> 8 & 0xFF]) << 8 |
                gamma_[v & 0xFF];
        // Premultiplying shifts by 8, so colour 255 at alpha 128 becomes 127. Alpha 255 skips it,
        // since 255 * 255 >> 8 is 254 and opaque pixels would darken.
        uint32_t a = v >> 24;
        if (a == 0)
            v = 0;
        else if (a != 255)
            v = a << 24 | ((v >> 16 & 0xFF) * a >> 8) << 16 | ((v >> 8 & 0xFF) * a >> 8) << 8 | ((v & 0xFF) * a >> 8);
        out.argb[y * size_t(width_) + x] = v;
    };

    uint8_t* row = buffer.data();
    const int hi = depth_ == 16 ? 2 : 1; // bytes per sample; the high byte is used
    for (int p = firstPass; p <= lastPass; ++p) {
        PassGeometry g = geometry(p, width_, height_, bitsPerPixel);
        // Each pass is filtered as an image of its own, so its first row sees zeros above it.
        const uint8_t* above = nullptr;
        for (uint64_t y = 0; y < g.rows; ++y) {
            const int filter = row[0];
            uint8_t* b = row + 1;
            for (uint64_t i = 0; i < g.rowBytes; ++i) {
                // The row is unfiltered in place from left to right: a, up and ul must already be
                // final bytes. Sums wrap modulo 256.
                int a = i >= uint64_t(bpp) ? b[i - bpp] : 0;
                int up = above ? above[i] : 0;
                int ul = above && i >= uint64_t(bpp) ? above[i - bpp] : 0;
                switch (filter) {
                case 1: b[i] = uint8_t(b[i] + a); break;
                case 2: b[i] = uint8_t(b[i] + up); break;
                case 3: b[i] = uint8_t(b[i] + ((a + up) >> 1)); break;
                case 4: {
                    // Picks the neighbour nearest to a + up - ul, ties going to a, then up. With a
                    // = 10, up = 20 and ul = 15 the estimate is 15, the distances are 5, 5 and 0,
                    // and ul is added.
                    int pr = a + up - ul, pa = std::abs(pr - a), pb = std::abs(pr - up), pc = std::abs(pr - ul);
                    b[i] = uint8_t(b[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? up : ul));
                    break;
                }
                default: break;
                }
            }
            // The row is unfiltered: convert its pixels.
            if (depth_ < 8) {
                const int per = 8 / depth_;
                const uint32_t mask = (1u << depth_) - 1;
                for (uint64_t x = 0; x < g.pixels; ++x) {
                    // The leftmost pixel sits in the highest bits: at depth 2, x = 1 shifts right
                    // by 8 - 2 * 2 = 4.
                    uint32_t s = b[x / per] >> (8 - depth_ * (int(x % per) + 1)) & mask;
                    store(p, x, y, colourType_ == 3 ? palette_[s] : 0xFF000000u | expand(s, depth_) * 0x010101u);
                }
            } else {
                for (uint64_t x = 0; x < g.pixels; ++x) {
                    const uint8_t* s = b + x * uint64_t(bpp);
                    uint32_t v;
                    switch (colourType_) {
                    case 0: v = 0xFF000000u | uint32_t(s[0]) * 0x010101u; break;
                    case 2: v = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[hi]) << 8 | s[2 * hi]; break;
                    case 3: v = palette_[s[0]]; break;
                    case 4: v = uint32_t(s[hi]) << 24 | uint32_t(s[0]) * 0x010101u; break;
                    default: v = uint32_t(s[3 * hi]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[hi]) << 8 | s[2 * hi]; break;
                    }
                    store(p, x, y, v);
                }
            }
            above = b;
            row += g.rowBytes + 1;
        }
    }
    return true;
}

} // namespace coreplayer

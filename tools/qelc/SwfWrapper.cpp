/*
 * Packs bytecode blocks into an SWF movie and reads movies back into tags, blocks and symbol
 * names. wrapSwf builds the body first, because the header states its length, and then appends it
 * plain or compressed. readSwf checks the header, inflates the body if needed and splits it into
 * tags, which abcBlocks and symbolClasses decode further. Integers are little-endian, while the
 * frame rectangle is packed bit by bit from the high end. Malformed input is reported by throwing
 * AbcError.
 */
#include "tools/qelc/SwfWrapper.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tools/qelc/AbcError.h"

namespace qelc::swf {

namespace {

// Movies larger than this are refused when read (a compressed movie can
// claim any length).
constexpr size_t kMaxMovieBytes = size_t(512) << 20;

[[noreturn]] void bad(const std::string& what) { throw AbcError(0, "bad SWF: " + what); }

void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
}

// The header holds the code above a six-bit length: code 9 with a 3-byte body gives 0x0243,
// written as 43 02. Length 0x3F announces a 32-bit length, so a body of exactly 63 bytes must
// already use the long form.
void putTag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body) {
    if (body.size() >= 0x3F) {
        // readSwf rejects lengths with bit 31 set, so the writer stops at the same limit.
        if (body.size() > 0x7FFFFFFF) throw AbcError(0, "SWF tag too large");
        putU16(out, static_cast<uint16_t>((code << 6) | 0x3F));
        putU32(out, static_cast<uint32_t>(body.size()));
    } else {
        putU16(out, static_cast<uint16_t>((code << 6) | body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

void putCString(std::vector<uint8_t>& out, const std::string& s) {
    // A NUL inside the text would end the name early; the text is cut there.
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(strnlen(s.data(), s.size())));
    out.push_back(0);
}

// Bit-packed RECT with the smallest field width that holds all four values.
void putRect(std::vector<uint8_t>& out, const SwfRect& r) {
    const int32_t v[4] = {r.xmin, r.xmax, r.ymin, r.ymax};
    int nbits = 1;
    for (int32_t x : v) {
        // Counts the magnitude bits plus one sign bit: 100 needs 7 + 1 = 8. A negative x is mapped
        // to -x - 1, so -100 is measured as 99 and also needs 8, while 0 and -1 need 1. The 64-bit
        // step keeps the smallest int32_t from overflowing.
        int need = 1;
        int64_t m = x < 0 ? -(int64_t)x - 1 : x;
        while (m >> (need - 1)) ++need;
        if (need > nbits) nbits = need;
    }
    if (nbits > 31) nbits = 31;
    uint64_t acc = 0;
    int filled = 0;
    auto push = [&](uint32_t value, int bits) {
        // Bits leave from the highest down, the order in which BitReader::bits takes them.
        for (int i = bits - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++filled == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                filled = 0;
            }
        }
    };
    push(static_cast<uint32_t>(nbits), 5);
    for (int32_t x : v) push(static_cast<uint32_t>(x), nbits);
    // Pads the last byte with zero bits, because what follows starts on a byte boundary. With
    // 15-bit fields, 5 + 4 * 15 = 65 bits take 9 bytes, the last with 7 bits of padding.
    if (filled) out.push_back(static_cast<uint8_t>(acc << (8 - filled)));
}

// Reads bit fields from the high end of each byte, beginning at byte pos. Running out of data
// throws before the byte is read.
class BitReader {
public:
    BitReader(const uint8_t* d, size_t n, size_t pos) : d_(d), n_(n), pos_(pos) {}
    uint32_t bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= n_) bad("truncated movie header");
            v = (v << 1) | ((d_[pos_] >> (7 - bit_)) & 1);
            if (++bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
        }
        return v;
    }
    int32_t sbits(int count) {
        uint32_t v = bits(count);
        // Copies the sign bit into the upper bits: the four bits 1011 read as 11 and become -5. A
        // count of 32 needs no extension, and shifting by 32 would be undefined.
        if (count > 0 && count < 32 && (v & (1u << (count - 1)))) v |= ~0u << count;
        return static_cast<int32_t>(v);
    }
    // A partly read byte counts as used, which skips the padding that putRect writes.
    size_t alignedPos() const { return bit_ ? pos_ + 1 : pos_; }

private:
    const uint8_t* d_;
    size_t n_;
    size_t pos_;
    int bit_ = 0;
};

// Inflates at most `expected` bytes; the output grows with what the stream
// really produces, so a false length claim costs nothing.
std::vector<uint8_t> inflateBody(const uint8_t* data, size_t length, size_t expected) {
    std::vector<uint8_t> out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) bad("zlib initialisation failed");
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(std::min<size_t>(length, 0xFFFFFFFFu));
    int rc = Z_OK;
    while (out.size() < expected && rc == Z_OK) {
        size_t have = out.size();
        // Starts with 64 KiB and then doubles the buffer, but does not go beyond expected.
        size_t step = std::min<size_t>(expected - have, std::max<size_t>(have, 1 << 16));
        out.resize(have + step);
        zs.next_out = out.data() + have;
        zs.avail_out = static_cast<uInt>(step);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Trims the buffer to the bytes inflate delivered, so out.size() is the true output length
        // when the loop tests it.
        out.resize(have + (step - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // input ended early
    }
    inflateEnd(&zs);
    // Runs after inflateEnd so that the throw does not leak the zlib state. Input that ends early
    // is no error here: the partial output is returned, and readSwf fails later if a header or tag
    // is cut off.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) bad("decompression failed");
    return out;
}

}  // namespace

// Checks the signature only and accepts a null pointer. Z counts as a movie here, although readSwf
// then refuses it with a message of its own.
bool isSwf(const uint8_t* data, size_t length) {
    return data && length >= 3 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' &&
           data[2] == 'S';
}

std::vector<uint8_t> wrapSwf(const std::vector<AbcBlock>& blocks, const SwfOptions& options) {
    if (options.version == 0) throw AbcError(0, "SWF version 0 is invalid");
    std::vector<uint8_t> body;
    // The rectangle is in twips, 20 to the pixel: a width of 550 gives an xmax of 11000.
    SwfRect frame{0, static_cast<int32_t>(std::min<uint32_t>(options.widthPx, 0x3FFFFFF) * 20), 0,
                  static_cast<int32_t>(std::min<uint32_t>(options.heightPx, 0x3FFFFFF) * 20)};
    putRect(body, frame);
    putU16(body, options.frameRate88);
    // The frame count, matching the single ShowFrame tag written below.
    putU16(body, 1);

    std::vector<uint8_t> tag;
    putU32(tag, options.fileAttributes);
    putTag(body, kTagFileAttributes, tag);
    for (const AbcBlock& b : blocks) {
        tag.clear();
        putU32(tag, b.flags);
        putCString(tag, b.name);
        tag.insert(tag.end(), b.bytes.begin(), b.bytes.end());
        putTag(body, kTagDoABC2, tag);
    }
    // One entry with character id 0, which names the class of the main timeline. It precedes
    // ShowFrame so that it belongs to the first frame.
    if (!options.documentClass.empty()) {
        tag.clear();
        putU16(tag, 1);
        putU16(tag, 0);
        putCString(tag, options.documentClass);
        putTag(body, kTagSymbolClass, tag);
    }
    putTag(body, kTagShowFrame, {});
    putTag(body, kTagEnd, {});

    // The header states the uncompressed length including its own 8 bytes, also when the body is
    // compressed.
    uint64_t total = 8 + uint64_t(body.size());
    if (total > 0xFFFFFFFFu) throw AbcError(0, "SWF movie too large");
    std::vector<uint8_t> out = {static_cast<uint8_t>(options.compress ? 'C' : 'F'), 'W', 'S', options.version};
    putU32(out, static_cast<uint32_t>(total));
    if (!options.compress) {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // compressBound gives the worst case; compress2 then sets packed to the real size, so only
    // that many bytes are appended.
    uLongf packed = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, body.data(), static_cast<uLong>(body.size()), 9) != Z_OK)
        throw AbcError(0, "zlib compression failed");
    out.insert(out.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(packed));
    return out;
}

SwfMovie readSwf(const uint8_t* data, size_t length) {
    if (!isSwf(data, length)) bad("no FWS or CWS signature");
    if (length < 8) bad("truncated header");
    SwfMovie movie;
    movie.signature = static_cast<char>(data[0]);
    movie.version = data[3];
    movie.fileLength = uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) |
                       (uint32_t(data[7]) << 24);
    if (movie.signature == 'Z') bad("LZMA-compressed movies are not supported");
    if (movie.version == 0) bad("version 0");
    // Must come before the subtraction below, which would wrap around for a smaller value.
    if (movie.fileLength < 8) bad("file length below 8");
    // Tested before inflating, so a huge claimed length is refused before any output is allocated.
    if (movie.fileLength - 8 > kMaxMovieBytes) bad("movie too large");

    std::vector<uint8_t> inflated;
    const uint8_t* body = data + 8;
    // The smaller of claimed and present bytes counts, so data after the stated end is ignored and
    // a short file does not lead to reads past its end.
    size_t bodyLen = std::min<size_t>(length - 8, movie.fileLength - 8);
    if (movie.signature == 'C') {
        inflated = inflateBody(data + 8, length - 8, movie.fileLength - 8);
        // body now points into inflated, which must stay unchanged until the tags have been copied
        // out.
        body = inflated.data();
        bodyLen = inflated.size();
    }

    BitReader br(body, bodyLen, 0);
    int nbits = static_cast<int>(br.bits(5));
    movie.frame.xmin = br.sbits(nbits);
    movie.frame.xmax = br.sbits(nbits);
    movie.frame.ymin = br.sbits(nbits);
    movie.frame.ymax = br.sbits(nbits);
    size_t pos = br.alignedPos();
    // Frame rate and frame count need four more bytes. Testing bodyLen first keeps the subtraction
    // from wrapping.
    if (bodyLen < 4 || pos > bodyLen - 4) bad("truncated movie header");
    movie.frameRate88 = static_cast<uint16_t>(body[pos] | (body[pos + 1] << 8));
    movie.frameCount = static_cast<uint16_t>(body[pos + 2] | (body[pos + 3] << 8));
    pos += 4;

    // Stops at an End tag or at the end of the body, so a movie without an End tag is accepted.
    while (pos < bodyLen) {
        if (bodyLen - pos < 2) bad("truncated tag header");
        uint16_t header = static_cast<uint16_t>(body[pos] | (body[pos + 1] << 8));
        pos += 2;
        SwfTag tag;
        // Reverses putTag: 0x0243 gives code 9 and length 3.
        tag.code = header >> 6;
        uint32_t len = header & 0x3F;
        if (len == 0x3F) {
            if (bodyLen - pos < 4) bad("truncated tag header");
            len = uint32_t(body[pos]) | (uint32_t(body[pos + 1]) << 8) | (uint32_t(body[pos + 2]) << 16) |
                  (uint32_t(body[pos + 3]) << 24);
            pos += 4;
            if (len & 0x80000000u) bad("tag length of 2^31 or more");
        }
        // pos does not exceed bodyLen here, so the difference cannot wrap, whereas pos + len could
        // overflow where size_t has 32 bits.
        if (len > bodyLen - pos) bad("truncated tag (code " + std::to_string(tag.code) + ")");
        tag.body.assign(body + pos, body + pos + len);
        pos += len;
        // Read before the tag is moved into the list.
        bool end = tag.code == kTagEnd;
        movie.tags.push_back(std::move(tag));
        if (end) break;
    }
    return movie;
}

std::vector<AbcBlock> abcBlocks(const SwfMovie& movie) {
    std::vector<AbcBlock> out;
    for (const SwfTag& t : movie.tags) {
        // This older tag is bytecode from its first byte; it has no flags or name, so the name
        // stays empty.
        if (t.code == kTagDoABC) {
            AbcBlock b;
            b.flags = 0;
            b.bytes = t.body;
            out.push_back(std::move(b));
        } else if (t.code == kTagDoABC2) {
            if (t.body.size() < 4) bad("DoABC2 tag too short");
            AbcBlock b;
            b.flags = uint32_t(t.body[0]) | (uint32_t(t.body[1]) << 8) | (uint32_t(t.body[2]) << 16) |
                      (uint32_t(t.body[3]) << 24);
            // Flags take the first four bytes and a NUL-terminated name follows. The bytecode
            // begins after the NUL and may be empty.
            size_t p = 4;
            while (p < t.body.size() && t.body[p] != 0) b.name.push_back(static_cast<char>(t.body[p++]));
            if (p >= t.body.size()) bad("DoABC2 name not terminated");
            b.bytes.assign(t.body.begin() + static_cast<std::ptrdiff_t>(p + 1), t.body.end());
            out.push_back(std::move(b));
        }
    }
    return out;
}

std::vector<SymbolClassEntry> symbolClasses(const SwfMovie& movie) {
    std::vector<SymbolClassEntry> out;
    for (const SwfTag& t : movie.tags) {
        if (t.code != kTagSymbolClass) continue;
        if (t.body.size() < 2) bad("SymbolClass tag too short");
        size_t count = t.body[0] | (t.body[1] << 8);
        size_t p = 2;
        for (size_t i = 0; i < count; ++i) {
            // p cannot pass the end of the body, because the name check below requires a NUL at p
            // before stepping over it; the subtraction therefore does not wrap.
            if (t.body.size() - p < 2) bad("SymbolClass entry truncated");
            SymbolClassEntry e;
            e.id = static_cast<uint16_t>(t.body[p] | (t.body[p + 1] << 8));
            p += 2;
            while (p < t.body.size() && t.body[p] != 0) e.name.push_back(static_cast<char>(t.body[p++]));
            if (p >= t.body.size()) bad("SymbolClass name not terminated");
            ++p;
            out.push_back(std::move(e));
        }
    }
    return out;
}

}  // namespace qelc::swf

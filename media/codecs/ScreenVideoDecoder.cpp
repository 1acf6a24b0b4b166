/*
 * Decodes screen video packets, in which a picture is a grid of blocks that are compressed one by
 * one, and paints the result as 32-bit pixels. A packet's header sets up the grid, the block data
 * is inflated into per-block BGR buffers, and the picture is then rebuilt from those buffers.
 * Blocks keep their pixels between packets, so a packet need carry only what changed and packets
 * must be decoded in stream order. Version 2 streams add a palette, bands of rows, and blocks
 * whose compression refers back to earlier data of the same block. The scratch buffers and the
 * palette belong to the decoder and are shared by its blocks.
 */
#include "media/codecs/ScreenVideoDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace coreplayer {

namespace {

// The colours of version 2 streams until a palette arrives, 0x00RRGGBB.
constexpr uint32_t kDefaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000,
    0xFF0000, 0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC,
    0x0000FF, 0x333300, 0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC,
    0x00FFFF, 0x330033, 0x660066, 0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC,
    0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF, 0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66,
    0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC, 0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC,
    0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699, 0x99CC99, 0x99FF99, 0x339999, 0x669999,
    0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366, 0x669966, 0x66CC66, 0x66FF66,
    0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF, 0x336633, 0x339933,
    0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033, 0x006633,
    0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99,
    0x111111, 0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE,
};

uint32_t readU16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Inflates a whole zlib (or, with raw, headerless deflate) stream into out
// (capacity room); the priming data, when given, fills the window first.
// Answers the bytes written or -1.
long inflateAll(const uint8_t* in, size_t inLength, uint8_t* out, size_t room, bool raw,
                const std::vector<uint8_t>* prime) {
    z_stream z{};
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK) return -1;
    // The window holds what reading the priming data would leave in it:
    // its last 32 KiB.
    const size_t window = prime ? std::min<size_t>(prime->size(), 32768) : 0;
    // Only a headerless stream takes its dictionary up front like this; with raw false the priming
    // data is ignored, so callers may pass it either way.
    if (raw && window && inflateSetDictionary(&z, prime->data() + (prime->size() - window), uInt(window)) != Z_OK) {
        inflateEnd(&z);
        return -1;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(inLength);
    z.next_out = out;
    z.avail_out = uInt(room);
    // Z_FINISH asks for the whole stream in one call. Input that ends early with room to spare
    // gives Z_BUF_ERROR and counts as a failure, while a stream that ends properly but short is
    // accepted, and the bytes after it keep what the caller put there.
    const int r = inflate(&z, Z_FINISH);
    const long written = long(room - z.avail_out);
    inflateEnd(&z);
    // A stream that fills the block exactly may still owe its end marker.
    if (r == Z_STREAM_END || (r == Z_BUF_ERROR && z.avail_out == 0) || (r == Z_OK && written > 0)) return written;
    return -1;
}

} // namespace

// Keeps the grid while the sizes stay the same, since its blocks hold the pixels and priming data
// later packets rely on. Any change of size starts again with empty blocks.
bool ScreenVideoBlockDecoder::setupGrid(int32_t width, int32_t height, int32_t bw, int32_t bh) {
    if (width == width_ && height == height_ && bw == blockWidth_ && bh == blockHeight_ && !blocks_.empty()) return true;
    // Rounded up, so a partial block at the edge gets a cell of its own: width 100 in blocks of 32
    // gives 131 / 32 = 4 columns, the last one 100 - 96 = 4 pixels wide.
    const int32_t columns = (width + bw - 1) / bw, rows = (height + bh - 1) / bh;
    try {
        std::vector<Block> blocks(size_t(columns) * size_t(rows));
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                Block& b = blocks[size_t(c + r * columns)];
                b.width = c == columns - 1 ? width - c * bw : bw;
                b.height = r == rows - 1 ? height - r * bh : bh;
            }
        blocks_ = std::move(blocks);
    } catch (const std::bad_alloc&) {
        blocks_.clear();
        // With the size zeroed and no blocks left, the next packet cannot take the early return
        // and builds the grid anew.
        width_ = height_ = 0;
        return false;
    }
    width_ = width;
    height_ = height;
    blockWidth_ = bw;
    blockHeight_ = bh;
    columns_ = columns;
    rows_ = rows;
    return true;
}

// Answers the bytes to skip, or -1 when not even the length field fits. A length of zero or past
// the end skips just the two length bytes and keeps the current palette; so does an unusable
// palette, though its bytes are skipped too.
long ScreenVideoBlockDecoder::readPalette(const uint8_t* data, size_t length) {
    if (length < 2) return -1;
    const size_t size = readU16(data);
    if (size == 0 || size > length - 2) return 2;
    // One byte more than the 384 of 128 colours, so that a longer palette yields 385 and is told
    // apart from an exact one.
    uint8_t colours[385];
    // Only a palette of exactly 128 colours replaces the one in use.
    if (inflateAll(data + 2, size, colours, sizeof colours, false, nullptr) == 384) {
        palette_.resize(128);
        for (int i = 0; i < 128; ++i)
            palette_[size_t(i)] = uint32_t(colours[3 * i]) << 16 | uint32_t(colours[3 * i + 1]) << 8 | colours[3 * i + 2];
    }
    return long(size + 2);
}

// Writes pixels as blue, green, red and stops at whichever ends first, the input or the room.
// Missing pixels keep what out held before; false means a two-byte colour was cut in half.
bool ScreenVideoBlockDecoder::expandHybrid(const uint8_t* in, size_t count, std::vector<uint8_t>& out, size_t offset,
                                          size_t room) const {
    size_t o = offset;
    const size_t end = offset + room;
    for (size_t i = 0; i < count && o + 3 <= end; ++i) {
        uint32_t rgb;
        if (in[i] & 0x80) {
            if (i + 1 >= count) return false;
            // The top bit marks a two-byte colour of five bits per channel: FC 00 gives c =
            // 0x7C00, red 31, and so 0xF80000. A byte below 0x80 is a palette index, which is why
            // 128 entries cover every case.
            const uint32_t c = uint32_t(in[i] & 0x7F) << 8 | in[i + 1];
            ++i;
            rgb = ((c >> 10) & 31) << 19 | ((c >> 5) & 31) << 11 | (c & 31) << 3;
        } else {
            rgb = (palette_.empty() ? kDefaultPalette : palette_.data())[in[i]];
        }
        out[o++] = uint8_t(rgb);
        out[o++] = uint8_t(rgb >> 8);
        out[o++] = uint8_t(rgb >> 16);
    }
    return true;
}

// The format byte steers everything: bit 0 asks for priming, bit 2 for a band, bits 3 and 4 give
// the colour depth. 0x10 is thus a whole, unprimed block at depth 2.
bool ScreenVideoBlockDecoder::decodeBlockV2(Block& block, const uint8_t* data, size_t size) {
    if (size < 1) return false;
    const uint8_t format = data[0];
    size_t at = 1;
    const int depth = (format >> 3) & 3;
    if (depth != 0 && depth != 2) return false;
    const size_t rowBytes = size_t(block.width) * 3;
    const size_t blockBytes = rowBytes * size_t(block.height);
    int32_t bandStart = 0, bandRows = block.height;
    if (format & 4) {
        if (size < 3) return false;
        bandStart = data[1];
        bandRows = data[2];
        at = 3;
        // Keeps the band inside the block, as the offsets below are not checked again: in a block
        // of 32 rows, start 24 with 8 rows passes and with 9 fails.
        if (bandRows == 0 || bandStart + bandRows > block.height) return false;
    }
    const bool primed = (format & 1) != 0;
    // Priming must match the bytes the compressor saw: packed colours for depth 2, expanded BGR
    // for depth 0.
    const std::vector<uint8_t>* prime = depth == 2 ? &block.primeData : &block.previous;
    if (primed && prime->empty()) return false;
    // Decoded into a buffer of the decoder's own (no allocation once it is
    // large enough), then copied into the block: a failing block keeps its
    // content. A band leaves the other rows as they were.
    std::vector<uint8_t>& next = next_;
    // The rows around a band come from the last whole, unprimed block, or are zero if there is
    // none of this size.
    if ((format & 4) && block.previous.size() == blockBytes)
        next.assign(block.previous.begin(), block.previous.end());
    else
        next.assign(blockBytes, 0);
    const size_t bandOffset = size_t(bandStart) * rowBytes, bandBytes = size_t(bandRows) * rowBytes;
    const uint8_t* in = data + at;
    const size_t inLength = size - at;
    if (depth == 0) {
        if (inflateAll(in, inLength, next.data() + bandOffset, bandBytes, primed, prime) < 0) return false;
    } else {
        // 15/7-bit colours take one or two bytes a pixel.
        std::vector<uint8_t>& packed = packed_;
        // Two bytes a pixel is the most the packed form needs: 16 rows of 32 pixels are 1536 bytes
        // of BGR, so 1024 + 16 here.
        packed.resize(bandBytes * 2 / 3 + 16);
        const long n = inflateAll(in, inLength, packed.data(), packed.size(), primed, prime);
        if (n < 0) return false;
        if (!expandHybrid(packed.data(), size_t(n), next, bandOffset, bandBytes)) return false;
        if (!(format & 7)) block.primeData.assign(packed.begin(), packed.begin() + n);
    }
    // Only a whole, unprimed block becomes the priming data of the blocks
    // that follow: primed and banded blocks refer back to it.
    if (!(format & 7)) block.previous.assign(next.begin(), next.end());
    block.pixels.assign(next.begin(), next.end());
    block.updated = true;
    return true;
}

// Reads one entry per block in grid order, a two-byte length and then the data, and answers the
// bytes used so that a second set can follow. On -1 the blocks before the bad one stay decoded.
long ScreenVideoBlockDecoder::parseBlocks(const uint8_t* data, size_t length, int32_t codec) {
    size_t at = 0;
    for (Block& block : blocks_) {
        if (at + 2 > length) return -1;
        const size_t size = readU16(data + at);
        at += 2;
        if (size > length - at) return -1;
        // An empty entry means the block is unchanged; its pixels remain.
        if (size == 0) continue;
        if (codec == kVideoCodecScreen2) {
            if (!decodeBlockV2(block, data + at, size)) return -1;
        } else {
            const size_t blockBytes = size_t(block.width) * size_t(block.height) * 3;
            next_.assign(blockBytes, 0);
            if (inflateAll(data + at, size, next_.data(), blockBytes, false, nullptr) < 0) return -1;
            block.pixels.assign(next_.begin(), next_.end());
            block.updated = true;
        }
        at += size;
    }
    return long(at);
}

// Packets refused before the blocks are read leave the picture alone. Once parsing starts the
// picture is painted even on failure, from the blocks decoded so far and the older content of the
// rest.
VideoDecodeResult ScreenVideoBlockDecoder::decodePacket(const uint8_t* data, size_t length, VideoPicture& picture) {
    // More than six bytes guarantees the five header bytes and the flags byte read below.
    if (!data || length <= 6 || data[0] < 16) return fail(VideoDecodeResult::kBadData, "short screen video packet");
    const int32_t codec = data[0] & 15;
    // Each 16-bit field holds the block size in its top four bits and the picture size in the
    // other twelve: 0x1140 means blocks of (1 + 1) * 16 = 32 and a width of 320.
    const int32_t bw = int32_t((data[1] >> 4) + 1) * 16, bh = int32_t((data[3] >> 4) + 1) * 16;
    const int32_t width = int32_t(readU16(data + 1) & 0xFFF), height = int32_t(readU16(data + 3) & 0xFFF);
    if (width == 0 || height == 0) return fail(VideoDecodeResult::kTooLarge, "screen video picture of no size");
    if (!setupGrid(width, height, bw, bh)) return fail(VideoDecodeResult::kTooLarge, "no memory for the block grid");
    const uint8_t* p = data + 5;
    size_t left = length - 5;
    bool ok = true;
    if (codec != kVideoCodecScreen2) {
        ok = parseBlocks(p, left, codec) >= 0;
    } else {
        const uint8_t flags = p[0];
        ++p;
        --left;
        for (Block& b : blocks_) b.updated = false;
        if (flags & 1) {
            const long used = readPalette(p, left);
            if (used < 0) {
                ok = false;
            } else {
                p += used;
                left -= size_t(used);
            }
        }
        long used = ok ? parseBlocks(p, left, codec) : -1;
        ok = used >= 0;
        // A second set of blocks may follow the first and is decoded over it, so it can prime from
        // what the first set just stored. The marks are cleared in between and end up telling of
        // the second set alone.
        if (ok && (flags & 2) && size_t(used) < left) {
            p += used;
            left -= size_t(used);
            for (Block& b : blocks_) b.updated = false;
            ok = parseBlocks(p, left, codec) >= 0;
        }
    }
    paint(picture);
    if (!ok) return fail(VideoDecodeResult::kBadData, "malformed screen video block");
    error_.clear();
    return VideoDecodeResult::kDecoded;
}

void ScreenVideoBlockDecoder::paint(VideoPicture& picture) const {
    picture.width = width_;
    picture.height = height_;
    picture.hasAlpha = false;
    picture.pixels.resize(size_t(width_) * size_t(height_));
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u);
    for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < columns_; ++c) {
            const Block& b = blocks_[size_t(c + r * columns_)];
            // A block that has had no data yet stays opaque black.
            if (b.pixels.size() < size_t(b.width) * size_t(b.height) * 3) continue;
            for (int32_t k = 0; k < b.height; ++k) {
                const int32_t y = height_ - 1 - (r * blockHeight_ + k);
                uint32_t* out = picture.pixels.data() + size_t(y) * size_t(width_) + size_t(c * blockWidth_);
                const uint8_t* in = b.pixels.data() + size_t(k) * size_t(b.width) * 3;
                for (int32_t x = 0; x < b.width; ++x)
                    out[x] = 0xFF000000u | uint32_t(in[3 * x + 2]) << 16 | uint32_t(in[3 * x + 1]) << 8 | in[3 * x];
            }
        }
}

} // namespace coreplayer

/*
 * Turns a texture container that starts with "VXF" into one output buffer: a header followed by
 * every mip level of every face, in blocks of the requested target or as 32-bit pixels. parse
 * checks the container's header, sizes and zeroes the buffer, then walks faces and levels, handing
 * each level to the pixel, raw or packed reader by format. Those readers share a cursor over the
 * input and must consume each section, even an unwanted one, so that the next level starts in the
 * right place. For the pixel target, raw and packed blocks pass through the software decoders. The
 * level queries answer only after a successful parse.
 */
#include "render/stage3d/CompressedTextureReader.h"

#include "render/bitmap/JpegXrImageReader.h"

#include <LzmaDec.h>
#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace coreplayer {

namespace {

// Blocks along one side, used for heights as well as widths. PVRTC keeps at least 2, so a side of
// 4 gives 2 blocks there and 1 in the other formats.
int32_t blocksAcross(int32_t w, bool pvrtc) { return pvrtc && w < 8 ? 2 : std::max(1, w / 4); }

// Writes the lowest byte first whatever the byte order of the machine; word32 reads it back.
void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// 5:6:5 to blue, green, red, alpha bytes by bit replication.
void expand565(uint16_t c, uint8_t out[4])
{
    // Replicating the top bits makes full scale exact: 31 becomes 248 | 7 = 255, and 16 becomes
    // 128 | 4 = 132.
    const uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    out[0] = uint8_t(b << 3 | b >> 2);
    out[1] = uint8_t(g << 2 | g >> 4);
    out[2] = uint8_t(r << 3 | r >> 2);
    out[3] = 255;
}

// Decodes the 8-byte colour half shared by DXT1 and DXT5 into 16 BGRA pixels, row by row. It
// writes alpha too, which decodeDXT5Block then replaces.
void decodeColours(const uint8_t* block, bool threeColourMode, uint8_t out[64])
{
    const uint16_t a = uint16_t(block[0] | block[1] << 8), b = uint16_t(block[2] | block[3] << 8);
    uint8_t palette[4][4];
    expand565(a, palette[0]);
    expand565(b, palette[1]);
    // The order of the two raw 5:6:5 words selects the palette. With threeColourMode off, as for
    // DXT5, four colours are used whatever their order.
    if (!threeColourMode || a > b) {
        for (int c = 0; c < 3; c++) {
            // Adding 1 before dividing by 3 rounds to nearest: from 0 and 255 the two mixes are
            // 256 / 3 = 85 and 511 / 3 = 170.
            palette[2][c] = uint8_t((2 * palette[0][c] + palette[1][c] + 1) / 3);
            palette[3][c] = uint8_t((palette[0][c] + 2 * palette[1][c] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int c = 0; c < 3; c++)
            palette[2][c] = uint8_t((palette[0][c] + palette[1][c]) / 2);
        palette[2][3] = 255;
        // In three-colour mode index 3 is transparent black, the only way a DXT1 pixel gets alpha
        // 0.
        std::memset(palette[3], 0, 4);
    }
    // Two bits a pixel, lowest first, so pixel 5 (second row, second column) takes bits 10 and 11.
    const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; i++)
        std::memcpy(out + i * 4, palette[indices >> (2 * i) & 3], 4);
}

} // namespace

void decodeDXT1Block(const uint8_t block[8], uint8_t out[64]) { decodeColours(block, true, out); }

void decodeDXT5Block(const uint8_t block[16], uint8_t out[64])
{
    // The colour half comes last in the block but is decoded first, because it fills all four
    // channels and the loop at the end must overwrite its alpha.
    decodeColours(block + 8, false, out);
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t alpha[8] = {uint8_t(a0), uint8_t(a1)};
    // With a0 above a1 there are six blends between them: 255 and 0 give (6 * 255 + 3) / 7 = 219
    // for index 2. Otherwise there are four blends, and the last two indices mean 0 and 255.
    if (a0 > a1) {
        for (int k = 2; k < 8; k++)
            alpha[k] = uint8_t(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    } else {
        for (int k = 2; k < 6; k++)
            alpha[k] = uint8_t(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // The 16 alpha indices are 3 bits each, 48 bits in all, and some straddle byte boundaries, so
    // they are gathered into one 64-bit word first. Pixel 15 uses bits 45 to 47.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; i++)
        out[i * 4 + 3] = alpha[bits >> (3 * i) & 7];
}

// Blocks lie in plain rows. The function has no length argument: blocks must hold all bw x bh
// blocks and pixels must have room for width x height x 4 bytes. Sides are powers of two when they
// come from parse, so only sides below 4 are not whole blocks.
void decodeS3TC(const uint8_t* blocks, bool dxt5, int32_t width, int32_t height, uint8_t* pixels)
{
    const int32_t bw = std::max(1, width / 4), bh = std::max(1, height / 4);
    const size_t blockBytes = dxt5 ? 16 : 8;
    uint8_t decoded[64];
    for (int32_t by = 0; by < bh; by++)
        for (int32_t bx = 0; bx < bw; bx++) {
            const uint8_t* block = blocks + (size_t(by) * size_t(bw) + size_t(bx)) * blockBytes;
            if (dxt5)
                decodeDXT5Block(block, decoded);
            else
                decodeDXT1Block(block, decoded);
            // Clips a block that is larger than the level: a 2 x 1 level still has one block, of
            // which only the first two pixels are copied.
            for (int y = 0; y < 4 && by * 4 + y < height; y++)
                for (int x = 0; x < 4 && bx * 4 + x < width; x++)
                    std::memcpy(pixels + (size_t(by * 4 + y) * size_t(width) + size_t(bx * 4 + x)) * 4,
                                decoded + (y * 4 + x) * 4, 4);
        }
}

void decodeETC1Block(const uint8_t block[8], uint8_t out[64])
{
    static const int kIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    int base[2][3]; // per sub-block: red, green, blue
    // Byte 3 holds the control bits: differential mode in bit 1, flip in bit 0 and the two
    // intensity table numbers above them.
    const bool differential = (block[3] & 2) != 0, flip = (block[3] & 1) != 0;
    for (int c = 0; c < 3; c++) {
        const int v = block[c];
        if (differential) {
            // The low three bits are a signed difference from -4 to 3. For v = 0xA6, first is 20
            // and the bits 6 mean -2, so second is 18; widened, the bases are 165 and 148.
            const int first = v >> 3, delta = (v & 7) >= 4 ? (v & 7) - 8 : (v & 7);
            // The mask keeps the sum within five bits, so 31 + 1 wraps to 0.
            const int second = (first + delta) & 31;
            base[0][c] = first << 3 | first >> 2;
            base[1][c] = second << 3 | second >> 2;
        } else {
            // Multiplying by 17 repeats the four bits, so 0xA becomes 0xAA and 15 becomes 255.
            base[0][c] = (v >> 4) * 17;
            base[1][c] = (v & 15) * 17;
        }
    }
    const int table[2] = {block[3] >> 5, block[3] >> 2 & 7};
    // This word is read highest byte first, unlike the index word of the DXT blocks.
    const uint32_t bits = uint32_t(block[4]) << 24 | uint32_t(block[5]) << 16 | uint32_t(block[6]) << 8 | block[7];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const int i = x * 4 + y; // indices run down the columns
            // Flip splits the block into an upper and a lower half; without it the halves are left
            // and right.
            const int sub = flip ? (y >= 2) : (x >= 2);
            // Each index is split over two 16-bit planes. The upper plane's bit gives the sign and
            // the lower one's picks the larger step: with table 0, indices 0 to 3 mean 2, 8, -2
            // and -8.
            const int index = int(bits >> (i + 16) & 1) << 1 | int(bits >> i & 1);
            const int step = kIntensity[table[sub]][index & 1];
            const int modifier = index & 2 ? -step : step;
            uint8_t* p = out + (y * 4 + x) * 4;
            // The bases are held red first and the pixels blue first, hence 2 - c. Clamping stops
            // a base near 0 or 255 from wrapping round when the step is added.
            for (int c = 0; c < 3; c++)
                p[2 - c] = uint8_t(std::clamp(base[sub][c] + modifier, 0, 255));
            p[3] = 255;
        }
}

// With alpha, blocks must hold 2 x bw x bh blocks: the colour picture, then the alpha picture. As
// in decodeS3TC, nothing here checks lengths.
void decodeETC1(const uint8_t* blocks, bool alpha, int32_t width, int32_t height, uint8_t* pixels)
{
    const int32_t bw = std::max(1, width / 4), bh = std::max(1, height / 4);
    uint8_t colour[64], grey[64];
    for (int32_t by = 0; by < bh; by++)
        for (int32_t bx = 0; bx < bw; bx++) {
            decodeETC1Block(blocks + (size_t(by) * size_t(bw) + size_t(bx)) * 8, colour);
            // With alpha, the blocks of the second half of the rows hold it
            // as a grey picture.
            if (alpha) {
                decodeETC1Block(blocks + (size_t(by + bh) * size_t(bw) + size_t(bx)) * 8, grey);
                // The alpha is taken from the red byte of the decoded grey pixel.
                for (int i = 0; i < 16; i++)
                    colour[i * 4 + 3] = grey[i * 4 + 2];
            }
            for (int y = 0; y < 4 && by * 4 + y < height; y++)
                for (int x = 0; x < 4 && bx * 4 + x < width; x++)
                    std::memcpy(pixels + (size_t(by * 4 + y) * size_t(width) + size_t(bx * 4 + x)) * 4,
                                colour + (y * 4 + x) * 4, 4);
        }
}

uint32_t pvrtcBlockIndex(uint32_t x, uint32_t y, uint32_t across, uint32_t down)
{
    // Bits of y and x interleaved (y lowest) over the smaller side; the high
    // bits of the longer side's coordinate above them.
    const uint32_t smaller = std::min(across, down);
    uint32_t index = 0, bit = 1, out = 1, shift = 0;
    for (; bit < smaller; bit <<= 1, out <<= 2, ++shift) {
        if (y & bit)
            index |= out;
        if (x & bit)
            index |= out << 1;
    }
    return index | ((across > down ? x : y) >> shift) << (2 * shift);
}

namespace {

struct PVRColour {
    int32_t r, g, b, a; // 5-bit colours, 4-bit alpha
};

// Colour A (low half of the colour word) or B (high half): opaque 5:5:5
// (A's blue of 4 bits) or translucent 3:4:4:4 (A's blue of 3 bits), widened
// to 5 bits and 4 bits of alpha by bit replication.
PVRColour pvrColour(uint32_t word, bool second)
{
    const uint32_t c = second ? word >> 16 : word & 0xffff;
    PVRColour out;
    // The top bit of each half marks the opaque layout, so colours A and B of one block can differ
    // in kind.
    if (c & 0x8000) {
        out.r = int32_t(c >> 10 & 31);
        out.g = int32_t(c >> 5 & 31);
        // Bit 0 of colour A's half is not colour: decodePVRTC reads it as the punch-through flag.
        // A's blue therefore starts at bit 1, and its four bits 1000 widen to 10001, or 17.
        const uint32_t b = second ? c & 31 : (c >> 1 & 15) << 1 | (c >> 4 & 1);
        out.b = int32_t(b);
        out.a = 15;
    } else {
        const uint32_t r = c >> 8 & 15, g = c >> 4 & 15;
        // Three bits are shifted up with a zero below, so a translucent colour reaches at most 14;
        // only the opaque layout gives 15.
        out.a = int32_t((c >> 12 & 7) << 1);
        out.r = int32_t(r << 1 | r >> 3);
        out.g = int32_t(g << 1 | g >> 3);
        const uint32_t b = second ? c & 15 : c >> 1 & 7;
        out.b = int32_t(second ? (b << 1 | b >> 3) : (b << 2 | b >> 1));
    }
    return out;
}

uint32_t word32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

// Each pixel blends colours A and B of the four nearest blocks bilinearly, then mixes the two
// results by the modulation bits of its own block. Because of the neighbours, a block cannot be
// decoded alone. blocks must hold the whole grid, at least 2 x 2, in the order of pvrtcBlockIndex.
void decodePVRTC(const uint8_t* blocks, int32_t width, int32_t height, uint8_t* pixels)
{
    const int32_t bw = blocksAcross(width, true), bh = blocksAcross(height, true);
    auto block = [&](int32_t x, int32_t y) {
        // Block coordinates wrap round, so border pixels blend with the opposite edge. The extra +
        // bw is needed because % keeps the sign in C++: with bw = 2, -1 must become 1.
        x = (x % bw + bw) % bw;
        y = (y % bh + bh) % bh;
        return blocks + size_t(pvrtcBlockIndex(uint32_t(x), uint32_t(y), uint32_t(bw), uint32_t(bh))) * 8;
    };
    for (int32_t py = 0; py < height; py++)
        for (int32_t px = 0; px < width; px++) {
            // The four blocks whose centres surround the pixel.
            const int32_t gx = px - 2, gy = py - 2;
            // Division truncates towards zero, so -2 / 4 would give 0; the block before the first
            // is therefore chosen explicitly. For px = 0, gx is -2, bx0 is -1 and fx is 2.
            const int32_t bx0 = gx >= 0 ? gx / 4 : -1, by0 = gy >= 0 ? gy / 4 : -1;
            const int32_t fx = gx - bx0 * 4, fy = gy - by0 * 4;
            const uint8_t* corner[4] = {block(bx0, by0), block(bx0 + 1, by0), block(bx0, by0 + 1), block(bx0 + 1, by0 + 1)};
            // The four weights add up to 16. Pixel (0, 0) has fx = fy = 2 and so takes 4 from each
            // block; pixel (2, 2) takes all 16 from its own.
            const int32_t weight[4] = {(4 - fx) * (4 - fy), fx * (4 - fy), (4 - fx) * fy, fx * fy};
            int32_t ends[2][4] = {};
            for (int e = 0; e < 2; e++) {
                int32_t sum[4] = {};
                for (int k = 0; k < 4; k++) {
                    // The colour word is the last four bytes of a block; the first four are
                    // modulation bits.
                    const PVRColour c = pvrColour(word32(corner[k] + 4), e == 1);
                    sum[0] += weight[k] * c.b;
                    sum[1] += weight[k] * c.g;
                    sum[2] += weight[k] * c.r;
                    sum[3] += weight[k] * c.a;
                }
                // Sixteenths of 5-bit colours and 4-bit alpha to 8 bits.
                for (int k = 0; k < 3; k++)
                    ends[e][k] = (sum[k] >> 6) + (sum[k] >> 1);
                // Full scale stays exact: alpha 15 sums to 240 and gives 15 + 240 = 255, and
                // colour 31 sums to 496 and gives 7 + 248 = 255.
                ends[e][3] = (sum[3] >> 4) + sum[3];
            }
            // Modulation is not interpolated: it comes from the block that contains the pixel, two
            // bits each in row order.
            const uint8_t* own = block(px / 4, py / 4);
            const uint32_t bits = word32(own) >> (2 * ((py & 3) * 4 + (px & 3))) & 3;
            const bool punchThrough = (own[4] & 1) != 0;
            // Weights of colour B in eighths. The punch-through row replaces 3 and 5 with two
            // halves, the second of which also clears alpha.
            static const int32_t kWeights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};
            const int32_t m = kWeights[punchThrough][bits];
            uint8_t* out = pixels + (size_t(py) * size_t(width) + size_t(px)) * 4;
            for (int k = 0; k < 4; k++)
                out[k] = uint8_t((ends[0][k] * (8 - m) + ends[1][k] * m) / 8);
            // Only alpha is cleared; the colour bytes keep the half-and-half mix.
            if (punchThrough && bits == 2)
                out[3] = 0;
        }
}

// The input is read through the pointer given, not copied, so it must stay in place until parse
// has returned. A null pointer counts as length 0, which parse rejects before reading anything.
CompressedTextureReader::CompressedTextureReader(const uint8_t* bytes, size_t length, bool allowAlphaFormats)
    : input_(bytes), length_(bytes ? length : 0), allowAlpha_(allowAlphaFormats)
{
}

// The byte size of one level of one face in a given target. It sizes the output, steps through it
// and is the length a raw section must match, so these uses have to agree. An 8 x 8 level is 32
// bytes in ETC1 and 64 with alpha.
size_t CompressedTextureReader::levelSizeFor(int32_t target, int32_t level) const
{
    // The shorter side reaches 1 first and stays there: a 16 x 4 texture has a 2 x 1 level 3.
    const int32_t w = std::max(1, (1 << log2Width_) >> level), h = std::max(1, (1 << log2Height_) >> level);
    if (format_ <= 1 || target == kTargetPixels)
        return size_t(w) * size_t(h) * 4;
    const bool pvrtc = target == kTargetPVRTC;
    const size_t blocks = size_t(blocksAcross(w, pvrtc)) * size_t(blocksAcross(h, pvrtc));
    if (target == kTargetDXT)
        return blocks * (hasAlpha() ? 16 : 8);
    if (target == kTargetETC1 && hasAlpha())
        return blocks * 16; // the doubled block rows
    return blocks * 8;
}

// Gives 0 until a parse has succeeded, and again after one fails.
size_t CompressedTextureReader::levelSize(int32_t level) const
{
    return target_ < 0 ? 0 : levelSizeFor(target_, level);
}

bool CompressedTextureReader::readLength(uint32_t* length)
{
    // The cursor never passes the end, so the subtraction cannot wrap. The length is three bytes,
    // highest first, and the result is also false when fewer bytes than that remain.
    if (length_ - cursor_ < 3)
        return false;
    *length = uint32_t(input_[cursor_]) << 16 | uint32_t(input_[cursor_ + 1]) << 8 | input_[cursor_ + 2];
    cursor_ += 3;
    return length_ - cursor_ >= *length;
}

// Hands out a pointer into the input, not a copy, and moves the cursor past the section. A length
// of 0 is a valid, empty section, which the level readers treat as no data.
bool CompressedTextureReader::readSection(const uint8_t** data, uint32_t* length)
{
    if (!readLength(length))
        return false;
    *data = input_ + cursor_;
    cursor_ += *length;
    return true;
}

// Needs output_ at its final size, since the fields are written into it and the data length is
// taken from it; target_, format_ and the level count must be set as well.
void CompressedTextureReader::writeHeader()
{
    uint32_t type, bits = 4, r = ~0u, g = ~0u, b = ~0u, a = 0;
    if (format_ == 1) {
        type = 0x12, bits = 32, r = g = b = a = 0xff;
    } else if (format_ == 0 || target_ == kTargetPixels) {
        type = 0x15, bits = 32, r = g = b = 0xff;
    } else if (target_ == kTargetDXT) {
        type = hasAlpha() ? 0x24 : 0x20;
        bits = hasAlpha() ? 8 : 4;
        a = hasAlpha() ? ~0u : 0;
    } else if (target_ == kTargetPVRTC) {
        type = 0x19 | 0x200 | 0x10000;
        a = hasAlpha() ? ~0u : 0;
    } else {
        type = 0x36 | 0x10000;
        bits = hasAlpha() ? 8 : 4;
        a = hasAlpha() ? ~0u : 0;
    }
    if (levels_ > 1)
        type |= 0x100;
    if (cube_)
        type |= 0x1000;
    // Height comes before width, and the level count excludes the first level. The data length
    // covers all faces and levels but not the header itself.
    const uint32_t fields[13] = {uint32_t(kHeaderSize), uint32_t(1) << log2Height_, uint32_t(1) << log2Width_,
                                 uint32_t(levels_ - 1), type, uint32_t(output_.size() - kHeaderSize), bits, r, g, b, a,
                                 0x21525650u, 1};
    for (int i = 0; i < 13; i++)
        put32(output_.data() + i * 4, fields[i]);
}

// The three raw parts of a level: DXT, PVRTC and ETC1 blocks. The target's
// part is copied (or, for the software target, the first present part is
// decoded); the others are skipped by their lengths.
bool CompressedTextureReader::readRawLevel(int32_t level, uint8_t* out, bool* absent)
{
    const int32_t w = std::max(1, (1 << log2Width_) >> level), h = std::max(1, (1 << log2Height_) >> level);
    bool decoded = false;
    *absent = true;
    // The part number doubles as the target constant in the comparisons and size calls below. The
    // loop runs through all three parts even once one is used, because the cursor must end at the
    // next level.
    for (int32_t part = 0; part < 3; part++) {
        const uint8_t* data;
        uint32_t length;
        if (!readSection(&data, &length))
            return false;
        if (length == 0)
            continue;
        // Compared with the size for the part's own format, not the target's. The decoders and the
        // copy below depend on this check for their bounds.
        if (length != levelSizeFor(part, level))
            return false;
        if (target_ == kTargetPixels) {
            // The first part with data wins, in the order DXT, PVRTC, ETC1; later ones are still
            // read and length-checked.
            if (decoded)
                continue;
            if (part == kTargetDXT)
                decodeS3TC(data, hasAlpha(), w, h, out);
            else if (part == kTargetPVRTC)
                decodePVRTC(data, w, h, out);
            else
                decodeETC1(data, hasAlpha(), w, h, out);
            decoded = true;
            *absent = false;
        } else if (part == target_) {
            std::memcpy(out, data, length);
            *absent = false;
        }
    }
    return true;
}

// A JPEG XR picture of the level: 24-bit BGR for format 0, 32-bit BGRA
// (straight alpha) for format 1, no larger than the level; what it does not
// cover stays zero.
bool CompressedTextureReader::readPixelLevel(int32_t level, uint8_t* out, bool* absent)
{
    const int32_t w = std::max(1, (1 << log2Width_) >> level), h = std::max(1, (1 << log2Height_) >> level);
    const uint8_t* data;
    uint32_t length;
    if (!readSection(&data, &length))
        return false;
    *absent = length == 0;
    // An empty section is a success: the level stays zero and is reported as absent.
    if (length == 0)
        return true;
    JpegXrImageReader image(data, length);
    image.setMaxSide(uint32_t(std::max(w, h)));
    image.setKeepStraightAlpha(true);
    ImagePixels pixels;
    // The format and size are checked before decoding. The copy below places the picture in rows
    // of w pixels, so one larger than the level would run past its space.
    if (!image.readHeader() || image.pixelFormat() != (format_ == 0 ? 0x0C : 0x0F) || image.width() > w ||
        image.height() > h || !image.decode(pixels))
        return false;
    for (int32_t y = 0; y < pixels.height; y++)
        for (int32_t x = 0; x < pixels.width; x++) {
            const uint32_t c = pixels.argb[size_t(y) * size_t(pixels.width) + size_t(x)];
            // Rows are spaced by the level's width, not the picture's, so a smaller picture lands
            // in the top left corner.
            uint8_t* p = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
            p[3] = format_ == 0 ? 255 : uint8_t(c >> 24);
        }
    return true;
}

namespace {

void* lzmaAlloc(void*, size_t size) { return std::malloc(size); }
void lzmaFree(void*, void* address) { std::free(address); }

// An LZMA section: 5 property bytes and a stream that decodes to exactly
// the bytes asked for (with or without its end mark).
bool decodeLzma(const uint8_t* data, uint32_t length, std::vector<uint8_t>& out, size_t expected)
{
    if (length < LZMA_PROPS_SIZE)
        return false;
    out.assign(expected, 0);
    // Both counts go in as the room and the input available and come back as the bytes written and
    // read.
    SizeT produced = expected, consumed = length - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    ISzAlloc alloc = {lzmaAlloc, lzmaFree};
    const SRes result = LzmaDecode(out.data(), &produced, data + LZMA_PROPS_SIZE, &consumed, data, LZMA_PROPS_SIZE,
                                   LZMA_FINISH_ANY, &status, &alloc);
    // The status alone is not enough: a stream that ends early at its end mark still gives SZ_OK,
    // so the byte count has to match too.
    return result == SZ_OK && produced == expected && status != LZMA_STATUS_NEEDS_MORE_INPUT;
}

// An LZMA section of each bytes a block, copied into every block (stride
// bytes apart) at offset.
bool scatterLzma(const uint8_t* data, uint32_t length, size_t blocks, size_t each, uint8_t* target, size_t stride,
                 size_t offset)
{
    std::vector<uint8_t> bytes;
    if (!decodeLzma(data, length, bytes, blocks * each))
        return false;
    // Copies over whatever was there. With each 4, stride 16 and offset 12, as for the colour
    // indices of DXT5 blocks, entry 2 goes to bytes 44 to 47.
    for (size_t b = 0; b < blocks; b++)
        std::memcpy(target + b * stride + offset, bytes.data() + b * each, each);
    return true;
}

// A JPEG XR endpoint image of the pixel format (last GUID byte) no larger
// than across x down pixels, as 8-bit ARGB words.
bool decodeEndpoints(const uint8_t* data, uint32_t length, uint8_t format, int32_t across, int32_t down, ImagePixels& out)
{
    JpegXrImageReader image(data, length);
    image.setMaxSide(uint32_t(std::max(across, down)));
    image.setKeepStraightAlpha(true);
    // The size limits let callers turn image coordinates into block positions without checks of
    // their own. The image may be smaller, so they loop over its real width and height.
    return image.readHeader() && image.pixelFormat() == format && image.width() <= across && image.height() <= down &&
           image.decode(out);
}

// 8-bit samples back to the field widths of the endpoint formats.
inline uint32_t bits5(uint32_t v) { return (v * 31 + 127) / 255; }
// Rounding to nearest undoes the widening by bit replication: the 6-bit value 32 widens to 130,
// and (130 * 63 + 127) / 255 is 32 again.
inline uint32_t bits6(uint32_t v) { return (v * 63 + 127) / 255; }

} // namespace

// The DXT part: colour indices and 5:6:5 endpoints, and for DXT5 the alpha
// indices and endpoints, into blocks of 8 or 16 bytes in rows.
bool CompressedTextureReader::packedDXT(const Section* dxt, int32_t w, int32_t h, uint8_t* target)
{
    const int32_t bw = blocksAcross(w, false), bh = blocksAcross(h, false);
    const size_t blocks = size_t(bw) * size_t(bh);
    const bool alpha = format_ == 4;
    const size_t blockBytes = alpha ? 16 : 8;
    std::vector<uint8_t> bytes;
    ImagePixels image;
    // Colour indices and endpoints, at this offset in each block.
    const size_t colour = alpha ? 8 : 0;
    // Format 4 puts its two alpha sections first, which moves the colour sections from 0 and 1 to
    // 2 and 3.
    const Section& indices = dxt[alpha ? 2 : 0];
    const Section& endpoints = dxt[alpha ? 3 : 1];
    // The colour indices (bytes 4 to 7 of each colour block) are unpacked on
    // a thread of their own while the endpoint image decodes here; the
    // endpoints fill bytes 0 to 3, so the two write apart.
    bool indicesDone = true;
    std::thread unpacking;
    if (indices.length) {
        auto unpack = [&] { indicesDone = scatterLzma(indices.data, indices.length, blocks, 4, target, blockBytes, colour + 4); };
        try {
            unpacking = std::thread(unpack);
        } catch (const std::system_error&) {
            // If no thread can be started, the same work is done here, only without the overlap.
            unpack();
        }
    }
    const bool endpointsDone = !endpoints.length || decodeEndpoints(endpoints.data, endpoints.length, 0x0A, bw, 2 * bh, image);
    // The join must come before indicesDone is read and before either return, because the thread
    // writes to that local and to target by reference.
    if (unpacking.joinable())
        unpacking.join();
    if (!indicesDone || !endpointsDone)
        return false;
    if (endpoints.length) {
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < image.width; x++) {
                const uint32_t c = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
                const uint32_t word = bits5(c & 255) | bits6(c >> 8 & 255) << 5 | bits5(c >> 16 & 255) << 11;
                // The endpoint image stacks two pictures of bh rows, first endpoints above second
                // ones. With bh = 4, image row 5 holds the second endpoints of block row 1.
                const bool second = y >= bh;
                uint8_t* block = target + (size_t(second ? y - bh : y) * size_t(bw) + size_t(x)) * blockBytes + colour;
                // The bits are ORed in, which relies on target having been zeroed by the caller.
                block[second ? 2 : 0] |= uint8_t(word);
                block[second ? 3 : 1] |= uint8_t(word >> 8);
            }
    }
    // The six bytes of alpha indices follow the two alpha endpoints in each block, hence offset 2.
    if (alpha && dxt[0].length && !scatterLzma(dxt[0].data, dxt[0].length, blocks, 6, target, blockBytes, 2))
        return false;
    if (alpha && dxt[1].length) {
        if (!decodeEndpoints(dxt[1].data, dxt[1].length, 0x08, bw, 2 * bh, image))
            return false;
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < image.width; x++) {
                const bool second = y >= bh;
                uint8_t* block = target + (size_t(second ? y - bh : y) * size_t(bw) + size_t(x)) * blockBytes;
                block[second ? 1 : 0] = uint8_t(image.argb[size_t(y) * size_t(image.width) + size_t(x)] >> 16);
            }
    }
    return true;
}

// The PVRTC part: flag bits and modulation words in the blocks' (Morton)
// order, and 5:5:5 endpoints as colours A and B, opaque without alpha.
bool CompressedTextureReader::packedPVRTC(const Section* pvr, int32_t w, int32_t h, uint8_t* target)
{
    const int32_t bw = blocksAcross(w, true), bh = blocksAcross(h, true);
    const size_t blocks = size_t(bw) * size_t(bh);
    const bool rgb = format_ == 2;
    std::vector<uint8_t> bytes;
    if (pvr[0].length) {
        if (!decodeLzma(pvr[0].data, pvr[0].length, bytes, blocks))
            return false;
        // The stream is already in the block order of the target, so b is the block's position;
        // only the endpoint image below needs pvrtcBlockIndex.
        for (size_t b = 0; b < blocks; b++) {
            uint8_t* block = target + b * 8;
            const uint8_t f = bytes[b];
            // Bit 0 becomes the punch-through flag, and bits 1 and 2 become the opaque flags of
            // colours A and B, bits 15 and 31 of the colour word. A flag byte of 5 sets
            // punch-through and makes B opaque.
            block[4] |= f & 1;
            block[5] |= uint8_t((f >> 1 & 1) << 7);
            block[7] |= uint8_t((f >> 2 & 1) << 7);
        }
    }
    if (pvr[1].length && !scatterLzma(pvr[1].data, pvr[1].length, blocks, 4, target, 8, 0))
        return false;
    if (pvr[2].length) {
        ImagePixels image;
        if (!decodeEndpoints(pvr[2].data, pvr[2].length, 0x09, bw, 2 * bh, image))
            return false;
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < image.width; x++) {
                const uint32_t c = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
                const uint32_t c0 = bits5(c & 255), c1 = bits5(c >> 8 & 255), c2 = bits5(c >> 16 & 255);
                const bool second = y >= bh;
                uint8_t* block = target + size_t(pvrtcBlockIndex(uint32_t(x), uint32_t(second ? y - bh : y),
                                                                 uint32_t(bw), uint32_t(bh))) * 8;
                // The word may already hold flag bits, so colours are ORed into it. Colour A's
                // lowest blue bit is masked off with 0x1e because that position is the
                // punch-through flag.
                uint32_t word = word32(block + 4);
                if (second)
                    word |= c0 << 16 | c1 << 21 | c2 << 26 | (rgb ? 0x80000000u : 0);
                else
                    word |= c2 << 10 | c1 << 5 | (c0 & 0x1e) | (rgb ? 0x8000u : 0);
                put32(block + 4, word);
            }
    }
    return true;
}

// The ETC1 part (with alpha: twice the block rows): control bytes and pixel
// indices, and 5:5:5 endpoints as base colours, differential (the second
// as its difference from the first, -4 to 3) or individual (4 bits each).
bool CompressedTextureReader::packedETC1(const Section* etc, int32_t w, int32_t h, uint8_t* target)
{
    // With alpha the second half of the rows is the grey picture that decodeETC1 reads as alpha;
    // both halves are rebuilt alike.
    const int32_t bw = blocksAcross(w, false), rows = blocksAcross(h, false) * (format_ == 4 ? 2 : 1);
    const size_t blocks = size_t(bw) * size_t(rows);
    std::vector<uint8_t> bytes;
    if (etc[0].length) {
        if (!decodeLzma(etc[0].data, etc[0].length, bytes, blocks))
            return false;
        // Control bytes go in before the endpoints, since the loop below reads the differential
        // bit from them to choose how base colours are packed.
        for (size_t b = 0; b < blocks; b++)
            target[b * 8 + 3] |= bytes[b];
    }
    if (etc[1].length && !scatterLzma(etc[1].data, etc[1].length, blocks, 4, target, 8, 4))
        return false;
    if (etc[2].length) {
        ImagePixels image;
        if (!decodeEndpoints(etc[2].data, etc[2].length, 0x09, bw, 2 * rows, image))
            return false;
        for (int32_t y = 0; y < image.height; y++)
            for (int32_t x = 0; x < image.width; x++) {
                const uint32_t c = image.argb[size_t(y) * size_t(image.width) + size_t(x)];
                const uint32_t c0 = bits5(c & 255), c1 = bits5(c >> 8 & 255), c2 = bits5(c >> 16 & 255);
                const bool second = y >= rows;
                uint8_t* block = target + (size_t(second ? y - rows : y) * size_t(bw) + size_t(x)) * 8;
                uint32_t word = word32(block);
                // Bit 25 of the little-endian word is bit 1 of byte 3, the same bit
                // decodeETC1Block tests.
                const bool differential = (word >> 25 & 1) != 0;
                if (!second) {
                    word |= differential ? c0 << 19 | c1 << 11 | c2 << 3
                                         : (c0 >> 1) << 20 | (c1 >> 1) << 12 | (c2 >> 1) << 4;
                } else if (!differential) {
                    // Individual mode keeps the top four of five bits, so 19 becomes 9. The first
                    // colour takes the high half of each byte and the second the low half.
                    word |= (c0 >> 1) << 16 | (c1 >> 1) << 8 | (c2 >> 1);
                } else {
                    // The first colour is read back from the block, so the upper half of the image
                    // must be handled before the lower, as the row loop does.
                    const int32_t first[3] = {int32_t(word >> 19 & 31), int32_t(word >> 11 & 31), int32_t(word >> 3 & 31)};
                    const int32_t now[3] = {int32_t(c0), int32_t(c1), int32_t(c2)};
                    const int shifts[3] = {16, 8, 0};
                    // A difference outside -4 to 3 is clamped, so the stored colour can only
                    // approximate the wanted one. From 20, a second value of 18 is stored as -2 &
                    // 7 = 6, while 27 is limited to 3 and decodes as 23.
                    for (int k = 0; k < 3; k++)
                        word |= uint32_t(std::clamp(now[k] - first[k], -4, 3) & 7) << shifts[k];
                }
                put32(block, word);
            }
    }
    return true;
}

// The parts of a packed level (formats 2 and 4), each a run of sections
// behind their lengths: DXT (LZMA indices and JPEG XR endpoints), PVRTC
// (LZMA flag bits and modulation, endpoints) and ETC1 (LZMA control bytes
// and pixel indices, endpoints). The target's part is rebuilt into blocks
// (the software target: the first part with data, then decoded); the
// others are skipped by their lengths.
bool CompressedTextureReader::readPackedLevel(int32_t level, uint8_t* out, bool* absent)
{
    const int32_t w = std::max(1, (1 << log2Width_) >> level), h = std::max(1, (1 << log2Height_) >> level);
    const bool alpha = format_ == 4;
    *absent = true;
    // DXT: format 2 indices, endpoints; format 4 alpha indices, alpha
    // endpoints, colour indices, colour endpoints. PVRTC and ETC1: three
    // sections each.
    Section parts[3][4];
    const int counts[3] = {alpha ? 4 : 2, 3, 3};
    for (int part = 0; part < 3; part++)
        for (int i = 0; i < counts[part]; i++)
            if (!readSection(&parts[part][i].data, &parts[part][i].length))
                return false;
    // One non-empty section is enough for a part to count. Its empty sections are skipped by the
    // builders and leave zero bits in the blocks.
    auto present = [&](int part) {
        for (int i = 0; i < counts[part]; i++)
            if (parts[part][i].length)
                return true;
        return false;
    };
    int32_t part = target_;
    if (target_ == kTargetPixels) {
        part = -1;
        for (int p = 0; p < 3 && part < 0; p++)
            if (present(p))
                part = p;
        // No part has data: the level counts as read and stays zero and absent. The cursor is
        // already past it, since all sections were collected above.
        if (part < 0)
            return true;
    }
    if (!present(part))
        return true;
    *absent = false;
    // Other targets are built straight into the output. The software target builds into blocks_,
    // zeroed for each level because the builders OR bits in, and decodes from there.
    uint8_t* target = out;
    if (target_ == kTargetPixels) {
        blocks_.assign(levelSizeFor(part, level), 0);
        target = blocks_.data();
    }
    const bool built = part == kTargetDXT     ? packedDXT(parts[0], w, h, target)
                       : part == kTargetPVRTC ? packedPVRTC(parts[1], w, h, target)
                                              : packedETC1(parts[2], w, h, target);
    if (!built)
        return false;
    if (target_ == kTargetPixels) {
        if (part == kTargetDXT)
            decodeS3TC(blocks_.data(), alpha, w, h, out);
        else if (part == kTargetPVRTC)
            decodePVRTC(blocks_.data(), w, h, out);
        else
            decodeETC1(blocks_.data(), alpha, w, h, out);
    }
    return true;
}

bool CompressedTextureReader::parse(int32_t target)
{
    // Clears the results of an earlier parse, so the reader can be run again for another target
    // and a failure leaves no old level available.
    output_.clear();
    absent_.clear();
    target_ = -1;
    cursor_ = 0;
    if (target < kTargetDXT || target > kTargetPixels || length_ < 7 || std::memcmp(input_, "VXF", 3) != 0)
        return false;
    dataLength_ = uint32_t(input_[3]) << 16 | uint32_t(input_[4]) << 8 | input_[5];
    cube_ = (input_[6] & 0x80) != 0;
    format_ = input_[6] & 0x7f;
    // Clearing bit 0 treats the formats in pairs: 4 and 5 both give 4 and pass, while 6 gives 6
    // and fails, so 0 to 5 remain. Ten bytes cover the three size fields read next.
    if ((format_ & 0x7e) > 5 || length_ < 10)
        return false;
    log2Width_ = input_[7];
    log2Height_ = input_[8];
    levels_ = input_[9];
    // Sides go up to 2048, and 12 levels take that side down to 1.
    if (log2Width_ > 11 || log2Height_ > 11 || levels_ == 0 || levels_ > 12)
        return false;
    // The chain may run until the longer side reaches 1 but no further: an 8 x 2 texture has at
    // most 4 levels.
    if (levels_ - 1 > log2Width_ && levels_ - 1 > log2Height_)
        return false;
    if (format_ >= 2 && log2Width_ == 11 && levels_ < 2)
        return false;
    if (hasAlpha() && !allowAlpha_)
        return false;

    // Set only once the header has passed, because the queries take a negative target to mean
    // there is no result.
    target_ = target;
    size_t total = kHeaderSize;
    for (int32_t level = 0; level < levels_; level++)
        total += levelSizeFor(target, level) * size_t(faces());
    // The zero fill matters: absent levels and pixels outside a smaller picture are never written,
    // and the packed builders OR into these bytes.
    output_.assign(total, 0);
    absent_.assign(size_t(faces()) * size_t(levels_), 0);
    writeHeader();
    cursor_ = 10;
    uint8_t* out = output_.data() + kHeaderSize;
    // All levels of one face come before the next face, both in the input and in the output;
    // levelDataOffset relies on the same order.
    for (int32_t face = 0; face < faces(); face++)
        for (int32_t level = 0; level < levels_; level++) {
            bool absent;
            const bool read = format_ <= 1 ? readPixelLevel(level, out, &absent)
                              : format_ == 3 || format_ == 5 ? readRawLevel(level, out, &absent)
                                                             : readPackedLevel(level, out, &absent);
            if (!read) {
                // output_ may be partly filled by now; resetting the target makes the level
                // queries report nothing.
                target_ = -1;
                return false;
            }
            absent_[size_t(face) * size_t(levels_) + size_t(level)] = absent;
            // Advances for an absent level too, so each level keeps its fixed position.
            out += levelSizeFor(target, level);
        }
    return true;
}

// Returns a pointer into output_, or null for a bad level or face or without a successful parse.
// The next parse makes it invalid.
const uint8_t* CompressedTextureReader::levelDataOffset(int32_t level, int32_t face) const
{
    if (target_ < 0 || level < 0 || level >= levels_ || face < 0 || face >= faces())
        return nullptr;
    // Whole chains of the earlier faces come first, then the earlier levels of this one: face 2,
    // level 1 lies after the header, two full chains and one level 0.
    size_t offset = kHeaderSize;
    for (int32_t l = 0; l < levels_; l++)
        offset += levelSizeFor(target_, l) * size_t(face);
    for (int32_t l = 0; l < level; l++)
        offset += levelSizeFor(target_, l);
    return output_.data() + offset;
}

// A level or face out of range counts as absent, as does everything before a successful parse.
bool CompressedTextureReader::levelAbsent(int32_t level, int32_t face) const
{
    if (target_ < 0 || level < 0 || level >= levels_ || face < 0 || face >= faces())
        return true;
    return absent_[size_t(face) * size_t(levels_) + size_t(level)] != 0;
}

bool CompressedTextureReader::allAbsent() const
{
    return target_ < 0 || std::all_of(absent_.begin(), absent_.end(), [](uint8_t a) { return a != 0; });
}

} // namespace coreplayer
